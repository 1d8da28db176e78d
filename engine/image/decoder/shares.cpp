#include "engine/image/decoder/shares.h"

#include "engine/mp_program_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder_shares {

namespace {

// Whether the process limit counts this process's tasks alone (its own user namespace, on a system that counts
// apart there).
bool g_countedAlone = false;
// The tasks of its user's that bound() counted.
rlim_t g_counted = 0;

bool writeText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// The system's unprivileged user or group (`which` "uid" or "gid"): the id the system shows for one it cannot
// name, 65534 ("nobody") unless it was set otherwise.
unsigned unprivilegedId(const char* which) {
    const std::string text = MP_SystemFileText((std::string("/proc/sys/kernel/overflow") + which).c_str());
    const unsigned long id = text.empty() ? 0 : std::strtoul(text.c_str(), nullptr, 10);
    return id > 0 && id < 0xFFFFFFFFul ? static_cast<unsigned>(id) : 65534u;
}

enum class Entered {
    No,       // outside any namespace of its own, as it was
    Yes,      // in its own, as the user asked for
    Unmapped, // in its own, but without the ids asked for (it is the administrator still)
};

// Writes the ids of the user namespace of process `pid`, which has just entered it: the unprivileged user and
// group alone.
bool writeIds(pid_t pid) {
    const std::string at = "/proc/" + std::to_string(pid) + "/";
    const std::string uid = std::to_string(unprivilegedId("uid")), gid = std::to_string(unprivilegedId("gid"));
    return writeText(at + "uid_map", uid + " " + uid + " 1\n") && writeText(at + "gid_map", gid + " " + gid + " 1\n");
}

// Enters a user namespace of its own as the system's unprivileged user and group, for the administrator, who
// owns the namespace. The ids of a namespace are written from outside it by one who may take them: the server
// that made this process, asked over `server` (writeIdsFor); else a helper, started before the namespace is
// entered, which writes them and ends.
Entered enterAsUnprivileged(int server) {
    bool entered = false, mapped = false;
    if (server >= 0) {
        entered = ::unshare(CLONE_NEWUSER) == 0;
        const char asked = entered ? 'i' : 'n';
        char result = 0;
        mapped = ::send(server, &asked, 1, MSG_NOSIGNAL) == 1 && entered && ::recv(server, &result, 1, 0) == 1 &&
                 result == '1';
    } else {
        int ask[2], told[2];
        if (::pipe2(ask, O_CLOEXEC) != 0)
            return Entered::No;
        if (::pipe2(told, O_CLOEXEC) != 0) {
            ::close(ask[0]);
            ::close(ask[1]);
            return Entered::No;
        }
        const pid_t self = ::getpid();
        const pid_t helper = ::fork();
        if (helper == 0) {
            // It holds nothing of the decoder's but its two pipes: a socket of the decoder's it held on would
            // keep the decoder's end open after the decoder ended.
            const int low = std::min(ask[0], told[1]), high = std::max(ask[0], told[1]);
            ::close_range(3, static_cast<unsigned>(low) - 1, 0);
            ::close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
            ::close_range(static_cast<unsigned>(high) + 1, ~0u, 0);
            char byte = 0;
            const char result = ::read(ask[0], &byte, 1) == 1 && byte == 1 && writeIds(self) ? 1 : 0;
            (void)!::write(told[1], &result, 1);
            ::_exit(0);
        }
        ::close(ask[0]);
        ::close(told[1]);
        entered = helper > 0 && ::unshare(CLONE_NEWUSER) == 0;
        const char byte = entered ? 1 : 0;
        (void)!::write(ask[1], &byte, 1);
        ::close(ask[1]);
        char result = 0;
        mapped = ::read(told[0], &result, 1) == 1 && result == 1;
        ::close(told[0]);
        if (helper > 0) {
            // (Where the end of children is not waited for, this returns once it has ended.)
            while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (!entered)
        return Entered::No;
    const gid_t gid = unprivilegedId("gid");
    const uid_t uid = unprivilegedId("uid");
    if (!mapped || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return Entered::Unmapped;
    return Entered::Yes;
}

void dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    ::syscall(SYS_capset, &header, none);
}

// Sets the process limit (soft and hard, so that it stays), within what the limit allows already.
void limitTasks(rlim_t most) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0)
        return;
    limit.rlim_cur = limit.rlim_max = std::min(most, limit.rlim_max);
    ::setrlimit(RLIMIT_NPROC, &limit);
}

// Whether a thread starts under the limit: one that ends at once, on a stack of its own, started directly
// by the system (the C library's threads cost a large stack each).
alignas(64) char g_probeStack[16 << 10];

bool threadStarts() {
    constexpr int kThread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    return ::clone([](void*) { return 0; }, g_probeStack + sizeof g_probeStack, kThread, nullptr) > 0;
}

// The number after `key` in `text` (a line of a process's status), or `otherwise` when it has none.
unsigned long statusNumber(const char* text, const char* key, unsigned long otherwise) {
    const char* at = std::strstr(text, key);
    return at ? std::strtoul(at + std::strlen(key), nullptr, 10) : otherwise;
}

// The tasks of user `uid` now as the process limit counts them (every thread of each process whose real user it
// is), as far as /proc shows them; 0 when it shows none. One read of each process's status: a process that ends
// meanwhile is not counted, one that starts after the folder was read is not either.
rlim_t tasksOfUser(uid_t uid) {
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return 0;
    const int proc = ::dirfd(processes);
    rlim_t tasks = 0;
    char name[sizeof(dirent::d_name) + 8], text[4096];
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::snprintf(name, sizeof name, "%s/status", entry->d_name);
        const int fd = ::openat(proc, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        text[n] = '\0';
        // "Uid:" names the real, effective, saved and file system users, in that order.
        if (statusNumber(text, "\nUid:", ~0ul) == uid)
            tasks += statusNumber(text, "\nThreads:", 1);
    }
    ::closedir(processes);
    return tasks;
}

} // namespace

bool administrator() {
    return ::getuid() == 0 || ::geteuid() == 0;
}

bool writeIdsFor(pid_t copy, int socket) {
    char asked = 0;
    if (::recv(socket, &asked, 1, 0) != 1)
        return false;
    if (asked != 'i')
        return true;
    const char result = writeIds(copy) ? '1' : '0';
    return ::send(socket, &result, 1, MSG_NOSIGNAL) == 1;
}

void prepare(unsigned threads, int server) {
    Entered entered = Entered::No;
    if (administrator()) {
        ::setgroups(0, nullptr);
        entered = enterAsUnprivileged(server);
        if (entered == Entered::No) {
            // Without a namespace of its own: the unprivileged user of the system's. (Where the system does not
            // let the administrator change their user, they stay, and no limit binds.)
            const gid_t gid = unprivilegedId("gid");
            const uid_t uid = unprivilegedId("uid");
            if (::setresgid(gid, gid, gid) == 0)
                (void)!::setresuid(uid, uid, uid);
        }
    } else if (::unshare(CLONE_NEWUSER) == 0) {
        entered = Entered::Yes;
    }
    dropCapabilities();
    if (entered != Entered::Yes)
        return;
    // A system that counts a user's tasks in all namespaces together starts no thread under this limit.
    rlimit before{};
    ::getrlimit(RLIMIT_NPROC, &before);
    limitTasks(1 + rlim_t(threads));
    g_countedAlone = threadStarts();
    if (!g_countedAlone)
        ::setrlimit(RLIMIT_NPROC, &before);
}

void bound(unsigned threads) {
    if (g_countedAlone)
        return;
    // The limit counts every task of the user's: its own, those of the user's other programs, and theirs count
    // against it alike. It takes `threads` more than the user has now, never more than the user's own limit as
    // this process started with it (soft and hard alike, so that it cannot be raised again). The administrator
    // who stayed so is bound by no limit.
    const uid_t user = ::getuid();
    if (user == 0)
        return;
    rlimit started{};
    if (::getrlimit(RLIMIT_NPROC, &started) != 0)
        return;
    const rlim_t tasks = tasksOfUser(user);
    g_counted = tasks;
    limitTasks(tasks > 0 ? std::min(started.rlim_cur, tasks + threads) : started.rlim_cur);
}

unsigned long counted() {
    return static_cast<unsigned long>(g_counted);
}

} // namespace decoder_shares
