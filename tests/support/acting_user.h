// A step of a test done as another user. The tests run as root; in the scope of an ActingUser the calling
// thread alone has the given user's identity (its files are his, the kernel's permission and sticky-folder
// rules are applied to him), and gets root's back at the end of the scope. Other threads stay root.
#pragma once

#include <QString>

#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace oktest {

// Uids of the tests' users besides root: the user who saves, and another user of a shared folder.
constexpr uid_t kSavingUser = 65533;
constexpr uid_t kOtherUser = 65534;

class ActingUser {
  public:
    explicit ActingUser(uid_t uid) {
        // The raw system calls change this thread's identity only (the C library's wrappers change every
        // thread's).
        ok_ = ::syscall(SYS_setresgid, -1, gid_t(uid), -1) == 0 && ::syscall(SYS_setresuid, -1, uid, -1) == 0;
    }
    ~ActingUser() {
        ::syscall(SYS_setresuid, -1, 0, -1);
        ::syscall(SYS_setresgid, -1, 0, -1);
    }
    ActingUser(const ActingUser&) = delete;
    ActingUser& operator=(const ActingUser&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// The files a save replaces in a shared folder, as cases of the permissions its new file takes over: another
// user's file open to everyone (4777) or private, and the user's own (root's) private or group file.
// `expected` is the mode the user's new file must get: the old one's only when it was the user's own, else a
// new file's (0666 less the umask). The names end in `extension`.
struct ReplacedFile {
    QString name;
    uid_t owner;
    unsigned mode;
    unsigned expected;
};

inline std::vector<ReplacedFile> replacedFiles(const QString& extension) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const unsigned fresh = 0666u & ~unsigned(mask);
    return {
        {QStringLiteral("theirs-open.") + extension, kOtherUser, 04777, fresh},
        {QStringLiteral("theirs-private.") + extension, kOtherUser, 0600, fresh},
        {QStringLiteral("mine-private.") + extension, 0, 0600, 0600},
        {QStringLiteral("mine-group.") + extension, 0, 0660, 0660},
    };
}

} // namespace oktest
