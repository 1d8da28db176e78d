// A step of a test done as another user. The tests run as root; in the scope of an ActingUser the calling
// thread alone has the given user's identity (its files are his, the kernel's permission and sticky-folder
// rules are applied to him), and gets root's back at the end of the scope. Other threads stay root.
#pragma once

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

} // namespace oktest
