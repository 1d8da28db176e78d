#include "engine/image/decoder/sandbox.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace decoder_sandbox {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the decoder's filter knows no system calls of this architecture"
#endif

constexpr uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr uint32_t errorOf(int error) { return SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA); }

constexpr uint32_t kNumber = offsetof(seccomp_data, nr);
constexpr uint32_t kArchitecture = offsetof(seccomp_data, arch);
constexpr uint32_t argLow(int i) { return offsetof(seccomp_data, args) + 8 * i; }
constexpr uint32_t argHigh(int i) { return offsetof(seccomp_data, args) + 8 * i + 4; }

// The calls the decoder's reading needs, as they are: reading and writing what it holds, memory, its own
// threads' housekeeping, time, randomness for the snapshot's key, its end. A pipe reaches no one: the
// sanitizers' runtime writes memory into one to learn whether it may be read.
const long kAllowed[] = {
    SYS_read,          SYS_write,          SYS_readv,           SYS_writev,        SYS_pread64,
    SYS_preadv,        SYS_preadv2,        SYS_lseek,           SYS_close,         SYS_fstat,
    SYS_newfstatat,    SYS_statx,          SYS_fadvise64,       SYS_fcntl,         SYS_dup,
    SYS_dup3,          SYS_mmap,           SYS_munmap,          SYS_mremap,        SYS_mprotect,
    SYS_madvise,       SYS_brk,            SYS_mincore,         SYS_rt_sigaction,  SYS_rt_sigprocmask,
    SYS_rt_sigreturn,  SYS_sigaltstack,    SYS_futex,           SYS_set_robust_list, SYS_get_robust_list,
    SYS_rseq,          SYS_set_tid_address, SYS_sched_yield,    SYS_sched_getaffinity, SYS_getpid,
    SYS_gettid,        SYS_getppid,        SYS_getuid,          SYS_geteuid,       SYS_getgid,
    SYS_getegid,       SYS_getresuid,      SYS_getresgid,       SYS_clock_gettime, SYS_clock_getres,
    SYS_gettimeofday,  SYS_nanosleep,      SYS_clock_nanosleep, SYS_getrandom,     SYS_exit,
    SYS_exit_group,    SYS_restart_syscall, SYS_uname,          SYS_sysinfo,       SYS_getrusage,
    SYS_getrlimit,     SYS_times,          SYS_sendto,          SYS_recvfrom,      SYS_sendmsg,
    SYS_recvmsg,       SYS_shutdown,       SYS_ppoll,           SYS_membarrier,    SYS_getcpu,
    SYS_prctl,         SYS_pause,          SYS_rt_sigtimedwait, SYS_pipe2,
#if defined(__x86_64__)
    SYS_poll,          SYS_time,           SYS_arch_prctl,      SYS_dup2,          SYS_pipe,
#endif
};

// Calls that open a file by name: refused as a file no one may read.
const long kOpening[] = {
    SYS_openat,
#if defined(__x86_64__)
    SYS_open,          SYS_creat,
#endif
#ifdef SYS_openat2
    SYS_openat2,
#endif
};

class Program {
  public:
    void load(uint32_t at) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at)); }
    void ret(uint32_t action) { code_.push_back(BPF_STMT(BPF_RET | BPF_K, action)); }
    // When the loaded word equals `value`: `action`, else on.
    void onEqual(uint32_t value, uint32_t action) {
        code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
        ret(action);
    }
    // For call `number`: the action of `body`, which ends in returns of its own.
    template <typename Body>
    void forCall(long number, Body body) {
        const size_t jump = code_.size();
        code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 0));
        body();
        code_[jump].jf = static_cast<uint8_t>(code_.size() - jump - 1);
        load(kNumber);
    }
    std::vector<sock_filter>& code() { return code_; }

  private:
    std::vector<sock_filter> code_;
};

// The process's own id in the filter: a word the filter compares with, set by confine() for the process
// that installs it.
constexpr uint32_t kSelfMark = 0xFFFFFFFEu;

Program& program() {
    static Program p;
    return p;
}

void make() {
    const uint32_t self = kSelfMark;
    Program& p = program();
    p.load(kArchitecture);
    p.code().push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    p.ret(SECCOMP_RET_KILL_PROCESS);
    p.load(kNumber);
#if defined(__x86_64__)
    // The x32 numbering is another table of calls: none of it.
    p.code().push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    p.ret(errorOf(EPERM));
#endif
    for (long number : kAllowed)
        p.onEqual(static_cast<uint32_t>(number), kAllow);
    for (long number : kOpening)
        p.onEqual(static_cast<uint32_t>(number), errorOf(EACCES));
    // Threads of its own, no other process.
    p.forCall(SYS_clone, [&] {
        p.load(argLow(0));
        p.code().push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
        p.ret(kAllow);
        p.ret(errorOf(EPERM));
    });
    // The newer form hides its flags in memory: the C library then takes the older one.
    p.onEqual(SYS_clone3, errorOf(ENOSYS));
    // Signals to itself alone (an abort, a sanitizer's report).
    for (long number : {static_cast<long>(SYS_kill), static_cast<long>(SYS_tgkill)}) {
        p.forCall(number, [&] {
            p.load(argHigh(0));
            p.code().push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
            p.load(argLow(0));
            p.code().push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, self, 0, 1));
            p.ret(kAllow);
            p.ret(errorOf(EPERM));
        });
    }
    // Its limits may be read, never set.
    p.forCall(SYS_prlimit64, [&] {
        p.load(argLow(2));
        p.code().push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
        p.load(argHigh(2));
        p.code().push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
        p.ret(kAllow);
        p.ret(errorOf(EPERM));
    });
    p.ret(errorOf(EPERM));
}

} // namespace

void prepare() {
    if (program().code().empty())
        make();
}

bool confine() {
    prepare();
    const uint32_t self = static_cast<uint32_t>(::getpid());
    std::vector<sock_filter>& code = program().code();
    for (sock_filter& f : code)
        if (f.code == (BPF_JMP | BPF_JEQ | BPF_K) && f.k == kSelfMark)
            f.k = self;
    sock_fprog filter{static_cast<unsigned short>(code.size()), code.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

} // namespace decoder_sandbox
