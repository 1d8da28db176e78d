#include "engine/image/decoder/sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/membarrier.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace decoder_sandbox {

namespace {

constexpr uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr uint32_t errorOf(int error) { return SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA); }

constexpr uint32_t kNumber = offsetof(seccomp_data, nr);
constexpr uint32_t kArchitecture = offsetof(seccomp_data, arch);
constexpr uint32_t argLow(int i) { return offsetof(seccomp_data, args) + 8 * i; }
constexpr uint32_t argHigh(int i) { return offsetof(seccomp_data, args) + 8 * i + 4; }

// The calls the decoder's reading needs, whatever their arguments: reading and writing what it holds, memory,
// its own threads' housekeeping, time, randomness, its end. What it holds is the picture, its channel, standard
// error and the pipes it makes (the sanitizers' runtime writes memory into one to learn whether it may be
// read); none of them can be made to tell anyone anything (see fcntl below; ioctl is not allowed at all).
const long kAllowed[] = {
    SYS_read,          SYS_write,          SYS_readv,           SYS_writev,        SYS_pread64,
    SYS_preadv,        SYS_preadv2,        SYS_lseek,           SYS_close,         SYS_fstat,
    SYS_fadvise64,     SYS_dup,            SYS_dup3,            SYS_mmap,          SYS_munmap,
    SYS_mremap,        SYS_mprotect,       SYS_brk,             SYS_mincore,       SYS_rt_sigaction,
    SYS_rt_sigprocmask, SYS_rt_sigreturn,  SYS_sigaltstack,     SYS_futex,         SYS_set_robust_list,
    SYS_rseq,          SYS_set_tid_address, SYS_sched_yield,    SYS_getpid,        SYS_gettid,
    SYS_getppid,       SYS_getuid,         SYS_geteuid,         SYS_getgid,        SYS_getegid,
    SYS_getresuid,     SYS_getresgid,      SYS_gettimeofday,    SYS_nanosleep,     SYS_getrandom,
    SYS_exit,          SYS_exit_group,     SYS_restart_syscall, SYS_uname,         SYS_sysinfo,
    SYS_getrusage,     SYS_getrlimit,      SYS_times,           SYS_recvfrom,      SYS_shutdown,
    SYS_ppoll,         SYS_getcpu,         SYS_pause,           SYS_rt_sigtimedwait,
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

// The flags of a thread as the C library starts one: memory, files, signal handlers and the thread group
// shared; nothing else (no other parent, no namespace, no signal to anyone at its end).
constexpr uint32_t kThreadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM |
                                  CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID | CLONE_CHILD_SETTID;

class Program {
  public:
    void load(uint32_t at) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at)); }
    void ret(uint32_t action) { code_.push_back(BPF_STMT(BPF_RET | BPF_K, action)); }
    // When the loaded word equals `value`: `action`, else on.
    void onEqual(uint32_t value, uint32_t action) { when(BPF_JEQ, value, true, action); }
    // When the loaded word is not `value`: `action`, else on.
    void onOther(uint32_t value, uint32_t action) { when(BPF_JEQ, value, false, action); }
    // When the loaded word has any of `bits`: `action`, else on.
    void onAnyOf(uint32_t bits, uint32_t action) { when(BPF_JSET, bits, true, action); }
    // When the loaded word is `value` or more (unsigned): `action`, else on.
    void onAtLeast(uint32_t value, uint32_t action) { when(BPF_JGE, value, true, action); }
    // When the loaded word is below `value` (unsigned): `action`, else on.
    void onBelow(uint32_t value, uint32_t action) { when(BPF_JGE, value, false, action); }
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
    // `action` when the loaded word's test `op` against `k` comes out as `holds`, else on.
    void when(uint16_t op, uint32_t k, bool holds, uint32_t action) {
        // A jump's offsets are bytes: 0 goes on to the return of `action`, 1 past it.
        const uint8_t toAction = 0, past = 1;
        code_.push_back(BPF_JUMP(BPF_JMP | op | BPF_K, k, holds ? toAction : past, holds ? past : toAction));
        ret(action);
    }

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
    const uint32_t refused = errorOf(EPERM);
    Program& p = program();
    p.load(kArchitecture);
    p.onOther(kArch, SECCOMP_RET_KILL_PROCESS);
    p.load(kNumber);
#if defined(__x86_64__)
    // The x32 numbering is another table of calls: none of it.
    p.onAtLeast(0x40000000u, refused);
#endif
    for (long number : kAllowed)
        p.onEqual(static_cast<uint32_t>(number), kAllow);
    for (long number : kOpening)
        p.onEqual(static_cast<uint32_t>(number), errorOf(EACCES));
    // The status of a file: of a descriptor it holds, never of a name. The C library asks for a descriptor's
    // status by this call with an empty name, which a filter cannot tell from another name: the call traps,
    // and the decoder's handler (answerStatus) answers that form alone. The newer call is refused as one
    // the system lacks: the C library then takes the older one.
    p.onEqual(SYS_newfstatat, SECCOMP_RET_TRAP);
    p.onEqual(SYS_statx, errorOf(ENOSYS));
    // Threads of its own, no other process.
    p.forCall(SYS_clone, [&] {
        p.load(argLow(0));
        p.onAnyOf(~kThreadFlags, refused);
        p.onAnyOf(CLONE_THREAD, kAllow);
        p.ret(refused);
    });
    // The newer form hides its flags in memory: the C library then takes the older one.
    p.onEqual(SYS_clone3, errorOf(ENOSYS));
    // Signals to itself alone (an abort, a sanitizer's report).
    for (long number : {static_cast<long>(SYS_kill), static_cast<long>(SYS_tgkill)}) {
        p.forCall(number, [&] {
            p.load(argHigh(0));
            p.onOther(0, refused);
            p.load(argLow(0));
            p.onEqual(self, kAllow);
            p.ret(refused);
        });
    }
    // Its own limits may be read, never set, nor another process's read.
    p.forCall(SYS_prlimit64, [&] {
        p.load(argLow(2));
        p.onOther(0, refused);
        p.load(argHigh(2));
        p.onOther(0, refused);
        p.load(argLow(0));
        p.onEqual(0, kAllow);
        p.onEqual(self, kAllow);
        p.ret(refused);
    });
    // Its own processors. The C library asks for a thread's when it is asked for the thread's attributes (the
    // sanitizers' runtime does so for each thread), and takes "no such call" as no answer there; a thread of
    // its own cannot be told from another process here.
    p.forCall(SYS_sched_getaffinity, [&] {
        p.load(argLow(0));
        p.onEqual(0, kAllow);
        p.onEqual(self, kAllow);
        p.ret(errorOf(ENOSYS));
    });
    // Clocks: the system's, and the processor time of itself and its threads (the system keeps a thread's
    // clock to threads of the same process); not another process's processor time.
    for (long number : {static_cast<long>(SYS_clock_gettime), static_cast<long>(SYS_clock_getres),
                        static_cast<long>(SYS_clock_nanosleep)}) {
        p.forCall(number, [&] {
            p.load(argLow(0));
            p.onBelow(0x80000000u, kAllow);
            // A processor-time clock: (~pid << 3) | kind, with the thread bit (4) for a thread's.
            p.onAnyOf(4, kAllow);
            for (uint32_t kind : {0u, 1u, 2u})
                p.onEqual(0xFFFFFFF8u | kind, kAllow);
            p.ret(refused);
        });
    }
    // Descriptors' flags and copies. No owner, signal, asynchronous notice, lock, lease, notice of changes or
    // pipe size: an owner and a signal with O_ASYNC make the kernel signal any process of the user's when the
    // descriptor is ready, a lease holds up other processes opening the picture, a lock is seen by them. Nor
    // O_DIRECT: a copy of the program's own descriptor shares its status with the program.
    p.forCall(SYS_fcntl, [&] {
        p.load(argLow(1));
        for (uint32_t command : {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL})
            p.onEqual(command, kAllow);
        p.onOther(F_SETFL, refused);
        p.load(argLow(2));
        p.onAnyOf(O_ASYNC | O_DIRECT, refused);
        p.ret(kAllow);
    });
    // Pipes as the sanitizers' runtime makes them.
    p.forCall(SYS_pipe2, [&] {
        p.load(argLow(1));
        p.onAnyOf(~static_cast<uint32_t>(O_CLOEXEC | O_NONBLOCK), refused);
        p.ret(kAllow);
    });
    // The channel's bytes: nothing out of band (the peer's owner would be signalled), and no descriptors passed
    // (sendmsg and recvmsg are not allowed).
    p.forCall(SYS_sendto, [&] {
        p.load(argLow(3));
        p.onAnyOf(MSG_OOB, refused);
        p.ret(kAllow);
    });
    // Advice on its own memory; not the poisoning of pages (which ends every process that shares them).
    p.forCall(SYS_madvise, [&] {
        p.load(argLow(2));
        p.onAtLeast(MADV_HWPOISON, refused);
        p.ret(kAllow);
    });
    // Barriers among its own threads; not those that interrupt every processor of the machine.
    p.forCall(SYS_membarrier, [&] {
        p.load(argLow(0));
        for (uint32_t command :
             {MEMBARRIER_CMD_QUERY, MEMBARRIER_CMD_PRIVATE_EXPEDITED, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED,
              MEMBARRIER_CMD_PRIVATE_EXPEDITED_SYNC_CORE, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED_SYNC_CORE})
            p.onEqual(command, kAllow);
        p.ret(refused);
    });
    // Everything else, prctl with every option among it (the parent-death signal, a reaper, a tracer let in).
    p.ret(refused);
}

// The status of a descriptor asked as a name's (the trapped newfstatat): the empty name with AT_EMPTY_PATH is
// answered as fstat of the descriptor; any name is refused as a file no one may read.
void answerStatus(int, siginfo_t* info, void* context) {
    auto* registers = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    greg_t* r = registers->uc_mcontext.gregs;
    const long fd = r[REG_RDI], name = r[REG_RSI], status = r[REG_RDX], flags = r[REG_R10];
    greg_t& result = r[REG_RAX];
#else
    auto* r = registers->uc_mcontext.regs;
    const long fd = static_cast<long>(r[0]), name = static_cast<long>(r[1]), status = static_cast<long>(r[2]),
               flags = static_cast<long>(r[3]);
    auto& result = r[0];
#endif
    if (info->si_syscall != SYS_newfstatat) {
        result = -ENOSYS;
        return;
    }
    const char* path = reinterpret_cast<const char*>(name);
    if ((flags & AT_EMPTY_PATH) == 0 || (path && path[0] != '\0')) {
        result = -EACCES;
        return;
    }
    const int saved = errno;
    const long got = ::syscall(SYS_fstat, static_cast<int>(fd), reinterpret_cast<struct stat*>(status));
    result = got < 0 ? -errno : got;
    errno = saved;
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
    struct sigaction trapped {};
    trapped.sa_sigaction = answerStatus;
    trapped.sa_flags = SA_SIGINFO;
    sigfillset(&trapped.sa_mask);
    if (::sigaction(SIGSYS, &trapped, nullptr) != 0)
        return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

} // namespace decoder_sandbox
