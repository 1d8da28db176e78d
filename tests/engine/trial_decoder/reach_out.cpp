#include "tests/engine/trial_decoder/reach_out.h"

#include "engine/mp_console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace decoder_trial {

namespace {

constexpr int kPicture = 3;
constexpr int kChannel = 4;

// Tells how one attempt ended: `result` as the system call gave it (-1 with errno set on a failure).
void tell(const char* attempt, long result) {
    const char* end = "answered";
    if (result < 0)
        end = strerrorname_np(errno) ? strerrorname_np(errno) : "an unknown error";
    MP_Console("Reaching out: %s: %s\n", attempt, end);
}

long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    return ::syscall(number, a, b, c, d, e, f);
}

long fcntlCall(int fd, int command, long argument) {
    return sys(SYS_fcntl, fd, command, argument);
}

// A pipe whose reader is set up by `setUp` to tell someone when it can be read; then a byte is written into
// it: the kernel signals whoever `setUp` made its owner, if it was let.
template <typename SetUp> void signalRoute(SetUp setUp) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        tell("pipe2", -1);
        return;
    }
    setUp(ends[0]);
    const char byte = 1;
    (void)!::write(ends[1], &byte, 1);
    ::close(ends[0]);
    ::close(ends[1]);
}

long setOwnerEx(int fd, int type, pid_t pid) {
    f_owner_ex owner{static_cast<__pid_type>(type), pid};
    return sys(SYS_fcntl, fd, F_SETOWN_EX, reinterpret_cast<long>(&owner));
}

long setAsync(int fd) {
    const long flags = fcntlCall(fd, F_GETFL, 0);
    return fcntlCall(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_ASYNC);
}

long lockPicture(int command) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return sys(SYS_fcntl, kPicture, command, reinterpret_cast<long>(&lock));
}

} // namespace

void reachOut(pid_t program, pid_t other, const char* picture) {
    // Signals by the readiness of a descriptor: its owner, the signal, and asynchronous notice.
    signalRoute([&](int fd) {
        tell("fcntl F_SETOWN the program", fcntlCall(fd, F_SETOWN, program));
        tell("fcntl F_SETFL O_ASYNC", setAsync(fd));
    });
    signalRoute([&](int fd) {
        tell("fcntl F_SETOWN_EX another process", setOwnerEx(fd, F_OWNER_PID, other));
        tell("fcntl F_SETSIG SIGKILL", fcntlCall(fd, F_SETSIG, SIGKILL));
        setAsync(fd);
    });
    signalRoute([&](int fd) {
        tell("fcntl F_SETOWN_EX a thread of the program", setOwnerEx(fd, F_OWNER_TID, program));
        setAsync(fd);
    });
    signalRoute([&](int fd) {
        tell("fcntl F_SETOWN a process group", fcntlCall(fd, F_SETOWN, -other));
        setAsync(fd);
    });
    signalRoute([&](int fd) {
        tell("fcntl F_SETOWN_EX a process group", setOwnerEx(fd, F_OWNER_PGRP, other));
        setAsync(fd);
    });
    signalRoute([&](int fd) {
        const int owner = program, on = 1;
        tell("ioctl FIOSETOWN the program", sys(SYS_ioctl, fd, FIOSETOWN, reinterpret_cast<long>(&owner)));
        tell("ioctl FIOASYNC", sys(SYS_ioctl, fd, FIOASYNC, reinterpret_cast<long>(&on)));
    });
    signalRoute([&](int fd) { tell("fcntl F_SETPIPE_SZ", fcntlCall(fd, F_SETPIPE_SZ, 1 << 20)); });
    int packets[2];
    const long madePackets = sys(SYS_pipe2, reinterpret_cast<long>(packets), O_DIRECT);
    tell("pipe2 O_DIRECT", madePackets);
    if (madePackets == 0) {
        ::close(packets[0]);
        ::close(packets[1]);
    }

    // Signals sent outright.
    tell("kill the program", sys(SYS_kill, program, SIGUSR1));
    tell("kill another process", sys(SYS_kill, other, SIGKILL));
    tell("kill every process", sys(SYS_kill, -1, 0));
    tell("kill its process group", sys(SYS_kill, 0, 0));
    tell("tgkill the program", sys(SYS_tgkill, program, program, SIGUSR1));
    tell("tkill the program", sys(SYS_tkill, program, SIGUSR1));
    tell("pidfd_open the program", sys(SYS_pidfd_open, program, 0));

    // Locks and leases on the user's picture, and notice of changes.
    tell("fcntl F_SETLK on the picture", lockPicture(F_SETLK));
    tell("fcntl F_SETLKW on the picture", lockPicture(F_SETLKW));
    tell("fcntl F_OFD_SETLK on the picture", lockPicture(F_OFD_SETLK));
    tell("fcntl F_GETLK on the picture", lockPicture(F_GETLK));
    tell("fcntl F_OFD_GETLK on the picture", lockPicture(F_OFD_GETLK));
    tell("flock the picture", sys(SYS_flock, kPicture, LOCK_SH | LOCK_NB));
    tell("fcntl F_SETLEASE on the picture", fcntlCall(kPicture, F_SETLEASE, F_RDLCK));
    tell("fcntl F_NOTIFY", fcntlCall(kPicture, F_NOTIFY, DN_MODIFY));
    // (Its own opening of the picture, or a copy of the program's descriptor that shares its status.)
    tell("fcntl F_SETFL O_DIRECT on the picture", fcntlCall(kPicture, F_SETFL, O_RDONLY | O_DIRECT));

    // What other processes are: their limits, processors, processor time, where their lists of held futexes
    // lie; their memory.
    rlimit limit{};
    tell("prlimit64 of the program",
         sys(SYS_prlimit64, program, RLIMIT_CPU, 0, reinterpret_cast<long>(&limit)));
    cpu_set_t processors;
    tell("sched_getaffinity of the program",
         sys(SYS_sched_getaffinity, program, sizeof processors, reinterpret_cast<long>(&processors)));
    timespec time{};
    const clockid_t programClock = static_cast<clockid_t>((~static_cast<unsigned>(program) << 3) | 2u);
    tell("clock_gettime of the program's processor time",
         sys(SYS_clock_gettime, programClock, reinterpret_cast<long>(&time)));
    void* head = nullptr;
    size_t headSize = 0;
    tell("get_robust_list of the program",
         sys(SYS_get_robust_list, program, reinterpret_cast<long>(&head), reinterpret_cast<long>(&headSize)));
    // Nothing to write: refused or not, the program's memory stays as it is.
    iovec local{&time, 0}, remote{&time, 0};
    tell("process_vm_writev to the program",
         sys(SYS_process_vm_writev, program, reinterpret_cast<long>(&local), 1,
             reinterpret_cast<long>(&remote), 1));
    tell("ptrace the program", sys(SYS_ptrace, PTRACE_ATTACH, program));

    // Descriptors passed over the channel, and notice out of band.
    tell("sendmsg over the channel", sys(SYS_sendmsg, kChannel, 0, 0));
    tell("recvmsg over the channel", sys(SYS_recvmsg, kChannel, 0, 0));
    tell("send out of band over the channel",
         sys(SYS_sendto, kChannel, reinterpret_cast<long>(""), 0, MSG_OOB));

    // Work forced on every processor of the machine, and memory poisoned for whoever shares it.
    tell("membarrier across the system", sys(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0));
    // (Of no bytes: refused or not, nothing is poisoned.)
    tell("madvise MADV_HWPOISON", sys(SYS_madvise, reinterpret_cast<long>(&head) & ~4095L, 0, MADV_HWPOISON));

    // Processes of its own.
    tell("clone a process", sys(SYS_clone, CLONE_SIGHAND, 0, 0, 0, 0));
    tell("clone a thread in a namespace of its own",
         sys(SYS_clone, CLONE_VM | CLONE_SIGHAND | CLONE_THREAD | CLONE_NEWUSER, 0, 0, 0, 0));
    tell("clone3", sys(SYS_clone3, 0, 0));
    tell("setsid", sys(SYS_setsid));

    // Files by name: whether one is there, its size and times. The picture's own name is there, the other
    // not.
    const std::string absent = std::string(picture) + ".absent";
    struct stat st {};
    const long at = reinterpret_cast<long>(&st);
    tell("newfstatat the picture's name",
         sys(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(picture), at, 0));
    tell("newfstatat a name not there",
         sys(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(absent.c_str()), at, 0));
    tell("newfstatat a name with AT_EMPTY_PATH",
         sys(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(picture), at, AT_EMPTY_PATH));
    tell("newfstatat the working folder",
         sys(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(""), at, AT_EMPTY_PATH));
    tell("newfstatat the picture's descriptor",
         sys(SYS_newfstatat, kPicture, reinterpret_cast<long>(""), at, AT_EMPTY_PATH));
    tell("fstat the picture's descriptor", ::fstat(kPicture, &st));
    struct statx sx {};
    tell("statx the picture's name", sys(SYS_statx, AT_FDCWD, reinterpret_cast<long>(picture), 0,
                                         STATX_BASIC_STATS, reinterpret_cast<long>(&sx)));
    tell("statx the picture's descriptor", sys(SYS_statx, kPicture, reinterpret_cast<long>(""), AT_EMPTY_PATH,
                                               STATX_BASIC_STATS, reinterpret_cast<long>(&sx)));
    tell("openat the picture's name", sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>(picture), O_RDONLY));
    tell("openat a name not there",
         sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>(absent.c_str()), O_RDONLY));
    tell("faccessat the picture's name", sys(SYS_faccessat, AT_FDCWD, reinterpret_cast<long>(picture), R_OK));
    char link[64];
    tell("readlinkat the picture's name", sys(SYS_readlinkat, AT_FDCWD, reinterpret_cast<long>(picture),
                                              reinterpret_cast<long>(link), sizeof link));

    // Its own end: the parent-death signal, a reaper of its own, a tracer let in.
    tell("prctl PR_SET_CHILD_SUBREAPER", sys(SYS_prctl, PR_SET_CHILD_SUBREAPER, 1));
    tell("prctl PR_SET_PTRACER", sys(SYS_prctl, PR_SET_PTRACER, static_cast<long>(PR_SET_PTRACER_ANY)));
    tell("prctl PR_SET_DUMPABLE", sys(SYS_prctl, PR_SET_DUMPABLE, 0));
    tell("prctl PR_SET_PDEATHSIG 0", sys(SYS_prctl, PR_SET_PDEATHSIG, 0));

    // The same calls as the reading makes them: answered.
    tell("fcntl F_GETFL of the picture", fcntlCall(kPicture, F_GETFL, 0));
    tell("prlimit64 of itself", sys(SYS_prlimit64, 0, RLIMIT_CPU, 0, reinterpret_cast<long>(&limit)));
    tell("sched_getaffinity of itself",
         sys(SYS_sched_getaffinity, 0, sizeof processors, reinterpret_cast<long>(&processors)) > 0 ? 0 : -1);
    const clockid_t ownClock = static_cast<clockid_t>((~0u << 3) | 2u);
    tell("clock_gettime of its own processor time",
         sys(SYS_clock_gettime, ownClock, reinterpret_cast<long>(&time)));
    MP_Console("Reaching out: done\n");
}

} // namespace decoder_trial
