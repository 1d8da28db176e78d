// The tests' decoder started by its second name (kWithoutUserNamespace, a link to it beside it) finds no user
// namespace, as a decoder does in a container whose filter refuses them: before any of its own code runs, it
// puts on a filter that refuses a new user namespace (unshare and clone with CLONE_NEWUSER) with EPERM and the
// newer clone as a call the system lacks (its flags lie in memory, where a filter cannot read them), so that
// the decoder's code meets the refusal as it comes from such a system. The decoder the program ships has
// neither the name nor the filter.
#include "engine/image/decoder/sandbox.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char* kWithoutUserNamespace = "trial_decoder-without-user-namespace";

constexpr unsigned kRefused = SECCOMP_RET_ERRNO | EPERM;
constexpr unsigned kLacked = SECCOMP_RET_ERRNO | ENOSYS;

__attribute__((constructor)) void refuseUserNamespaces() {
    if (std::strcmp(program_invocation_short_name, kWithoutUserNamespace) != 0)
        return;
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, decoder_sandbox::kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kLacked),
        // unshare: to the flags; clone: to the flags; else allowed.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unshare, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
        // The flags are the first argument's low word (either call).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_NEWUSER, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefused),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        // A decoder that took a namespace after all would pass for one without: none starts.
        std::perror("the tests' decoder without a user namespace");
        ::_exit(125);
    }
}

} // namespace
