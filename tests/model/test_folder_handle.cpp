// The folder handle: folders and files reached by descriptor, the link rule for shared folders, reads that
// never block and never take more than asked, removal that never leaves the folder it was given.
#include "model/services/FolderHandle.h"
#include "model/services/MountTable.h"
#include "model/services/StagedFile.h"
#include "support/acting_user.h"
#include "support/exfat_disk.h"
#include "support/gvfs_share.h"
#include "support/small_tmpfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace folder_handle_test {

// The second user of the shared-folder cases (the tests run as root, which gives entries away with lchown).
constexpr uid_t kOtherUser = 65534;

QByteArray enc(const QString& path) {
    return QFile::encodeName(path);
}

bool writeText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A folder at `path` with `mode`, belonging to `owner`.
void makeFolder(const QString& path, unsigned mode, uid_t owner) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(enc(path).constData(), mode), 0);
    ASSERT_EQ(::chown(enc(path).constData(), owner, owner), 0);
}

// A link at `path` naming `text`, belonging to `owner`.
void makeLink(const QString& text, const QString& path, uid_t owner) {
    ASSERT_EQ(::symlink(enc(text).constData(), enc(path).constData()), 0);
    ASSERT_EQ(::lchown(enc(path).constData(), owner, owner), 0);
}

class FolderHandleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(::geteuid(), 0u) << "the other-user cases give entries away as root";
    }
    QString at(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
};

} // namespace folder_handle_test

using namespace folder_handle_test;

TEST_F(FolderHandleTest, LinksAreFollowedOnlyWhereTheKernelsStickyRuleWould) {
    const uid_t me = ::geteuid();
    struct Case {
        const char* what;
        unsigned folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"the user's link in a shared sticky folder", 01777, me, me, true},
        {"another user's link in a shared sticky folder", 01777, me, kOtherUser, false},
        {"another user's link in another user's sticky folder", 01777, kOtherUser, kOtherUser, false},
        {"another user's link in a group folder", 02775, me, kOtherUser, false},
        {"the folder owner's link in his group folder", 02775, kOtherUser, kOtherUser, false},
        {"another user's link in the user's private folder", 0755, me, kOtherUser, false},
        {"the folder owner's link in a folder only he may write", 0755, kOtherUser, kOtherUser, true},
        {"the user's link in another user's group folder", 02775, kOtherUser, me, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = at(QString::number(n++));
        makeFolder(folder, c.folderMode, c.folderOwner);
        makeLink(at("private.txt"), folder + "/Result.jpg", c.linkOwner);
        makeLink(at("no-such-file"), folder + "/Result2.jpg", c.linkOwner);
        ASSERT_TRUE(writeText(folder + "/plain.jpg", "x"));
        QString problem;
        const FolderHandle handle = FolderHandle::open(folder, &problem);
        ASSERT_TRUE(handle.isValid()) << problem.toStdString();
        EXPECT_EQ(handle.owner(), c.folderOwner);
        EXPECT_EQ(handle.mode(), c.folderMode);
        EXPECT_EQ(handle.ownedByUser(), c.folderOwner == me);
        EXPECT_EQ(handle.othersMayWrite(), (c.folderMode & 022) != 0);
        EXPECT_EQ(handle.sticky(), (c.folderMode & 01000) != 0);
        EXPECT_EQ(handle.mayFollowLinkAt("Result.jpg"), c.followed);
        EXPECT_EQ(handle.mayFollowLinkAt("Result2.jpg"), c.followed) << "a dangling link is met the same way";
        EXPECT_FALSE(handle.mayFollowLinkAt("plain.jpg")) << "no link, nothing to follow";
        EXPECT_FALSE(handle.mayFollowLinkAt("missing.jpg"));
        EXPECT_EQ(handle.linkText("Result.jpg"), at("private.txt"));
    }
}

TEST_F(FolderHandleTest, AFolderIsOpenedOnlyAtItsOwnNameAndAUsersOwnLinkOnlyWhenAsked) {
    makeFolder(at("real"), 0755, ::geteuid());
    makeFolder(at("shared"), 01777, ::geteuid());
    makeLink(at("real"), at("shared/mine"), ::geteuid());
    makeLink(at("real"), at("shared/planted"), kOtherUser);
    ASSERT_TRUE(writeText(at("file"), "x"));
    using L = FolderHandle::LastLink;
    struct Case {
        QString path;
        L lastLink;
        bool opened;
    };
    const Case cases[] = {
        {at("real"), L::Refuse, true},
        {at("shared/mine"), L::Refuse, false},
        {at("shared/mine"), L::FollowAsKernel, true},
        {at("shared/planted"), L::Refuse, false},
        {at("shared/planted"), L::FollowAsKernel, false},
        {at("file"), L::FollowAsKernel, false},
        {at("missing"), L::FollowAsKernel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString problem;
        const FolderHandle handle = FolderHandle::open(c.path, &problem, c.lastLink);
        EXPECT_EQ(handle.isValid(), c.opened);
        EXPECT_EQ(problem.isEmpty(), c.opened) << "a refusal says why";
    }
    const FolderHandle shared = FolderHandle::open(at("shared"));
    ASSERT_TRUE(shared.isValid());
    EXPECT_FALSE(shared.subFolder("mine").isValid()) << "a sub-folder is never reached through a link";
    EXPECT_FALSE(shared.subFolder("../real").isValid()) << "one name, never a path";
    EXPECT_FALSE(shared.subFolder("..").isValid());
}

TEST_F(FolderHandleTest, ReadsTakeOnlyRegularFilesWithinTheirBoundAndNeverBlock) {
    const FolderHandle folder = FolderHandle::open(dir_.path());
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(writeText(at("small.dat"), "12345678"));
    ASSERT_TRUE(writeText(at("private.txt"), "secret"));
    {
        const int fd = ::open(enc(at("sparse.dat")).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 31), 0); // 2 GB, holding nothing
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo(enc(at("pipe.dat")).constData(), 0600), 0);
    ASSERT_EQ(::mknod(enc(at("zero.dat")).constData(), S_IFCHR | 0600, makedev(1, 5)), 0);
    ASSERT_EQ(::symlink(enc(at("private.txt")).constData(), enc(at("link.dat")).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(at("folder.dat")));
    struct Case {
        const char* name;
        qint64 bound;
        bool read;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"small.dat", 8, true, "12345678"},
        {"small.dat", -1, true, "12345678"},
        {"small.dat", 7, false, {}},
        {"sparse.dat", 1 << 20, false, {}},
        {"pipe.dat", 1 << 20, false, {}},
        {"zero.dat", 1 << 20, false, {}},
        {"link.dat", 1 << 20, false, {}},
        {"folder.dat", 1 << 20, false, {}},
        {"missing.dat", 1 << 20, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out = "untouched";
        QString problem;
        EXPECT_EQ(folder.readFile(c.name, c.bound, &out, &problem), c.read);
        EXPECT_EQ(out, c.read ? c.bytes : QByteArray("untouched"));
        EXPECT_EQ(problem.isEmpty(), c.read);
        // A streaming reader gets the same answer and a descriptor that reads.
        struct stat st {};
        const int fd = folder.openForRead(c.name, c.bound, nullptr, &st);
        EXPECT_EQ(fd >= 0, c.read);
        if (fd >= 0) {
            EXPECT_EQ(st.st_size, c.bytes.size());
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            ::close(fd);
        }
    }
}

TEST_F(FolderHandleTest, NewFilesAndFoldersAreMadeOnlyUnderFreeNamesAndNeverThroughALink) {
    makeFolder(at("shared"), 01777, ::geteuid());
    makeFolder(at("home"), 0700, ::geteuid());
    ASSERT_TRUE(writeText(at("home/private.txt"), "secret"));
    makeLink(at("home/private.txt"), at("shared/Result.jpg"), kOtherUser);
    makeLink(at("home/new.jpg"), at("shared/Result2.jpg"), kOtherUser);
    makeLink(at("home"), at("shared/data"), kOtherUser);
    const FolderHandle shared = FolderHandle::open(at("shared"));
    ASSERT_TRUE(shared.isValid());

    for (const char* name : {"Result.jpg", "Result2.jpg", "data"}) {
        SCOPED_TRACE(name);
        QString problem;
        EXPECT_LT(shared.createFile(name, 0600, &problem), 0);
        EXPECT_FALSE(problem.isEmpty());
        EXPECT_FALSE(shared.makeSubFolder(name, 0700, &problem).isValid());
    }
    EXPECT_EQ(readText(at("home/private.txt")), "secret");
    EXPECT_FALSE(QFileInfo::exists(at("home/new.jpg"))) << "nothing appears where a dangling link points";

    const int fd = shared.createFile("fresh.jpg", 0640);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_TRUE(shared.sameEntry("fresh.jpg", st));
    EXPECT_FALSE(shared.sameEntry("Result.jpg", st));

    FolderHandle made = shared.makeSubFolder("made", 0700);
    ASSERT_TRUE(made.isValid());
    EXPECT_TRUE(made.ownedByUser());
    EXPECT_EQ(made.path(), at("shared/made"));
    EXPECT_EQ(made.pathOf("x.jpg"), at("shared/made/x.jpg"));
    const int inner = made.createFile("inner.dat", 0600);
    ASSERT_GE(inner, 0);
    ::close(inner);
    EXPECT_EQ(shared.entries().size(), 5);
}

TEST_F(FolderHandleTest, TheHandleKeepsItsFolderWhenTheNameIsTakenOverMeanwhile) {
    makeFolder(at("work"), 0755, ::geteuid());
    makeFolder(at("elsewhere"), 0755, ::geteuid());
    const FolderHandle work = FolderHandle::open(at("work"));
    ASSERT_TRUE(work.isValid());
    struct stat held {};
    ASSERT_EQ(::stat(enc(at("work")).constData(), &held), 0);
    // Renamed away, and a link to another folder put in its place.
    ASSERT_EQ(::rename(enc(at("work")).constData(), enc(at("moved")).constData()), 0);
    ASSERT_EQ(::symlink(enc(at("elsewhere")).constData(), enc(at("work")).constData()), 0);

    const int fd = work.createFile("new.dat", 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(QFileInfo::exists(at("moved/new.dat")));
    EXPECT_FALSE(QFileInfo::exists(at("elsewhere/new.dat")));
    const FolderHandle parent = FolderHandle::open(dir_.path());
    EXPECT_FALSE(parent.sameEntry("work", held)) << "the name no longer is the folder held";
    EXPECT_TRUE(parent.sameEntry("moved", held));
}

TEST_F(FolderHandleTest, RenamesReplaceOnlyWhereAskedAndSwapsTakeOneStep) {
    const FolderHandle folder = FolderHandle::open(dir_.path());
    makeFolder(at("other"), 0755, ::geteuid());
    const FolderHandle other = FolderHandle::open(at("other"));
    ASSERT_TRUE(writeText(at("a"), "A"));
    ASSERT_TRUE(writeText(at("b"), "B"));
    QString problem;
    EXPECT_FALSE(folder.renameTo("a", folder, "b", &problem, false));
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_EQ(readText(at("a")), "A");
    EXPECT_EQ(readText(at("b")), "B");
    EXPECT_TRUE(folder.exchange("a", folder, "b"));
    EXPECT_EQ(readText(at("a")), "B");
    EXPECT_EQ(readText(at("b")), "A");
    EXPECT_TRUE(folder.renameTo("a", other, "c", nullptr, false));
    EXPECT_EQ(readText(at("other/c")), "B");
    EXPECT_TRUE(folder.renameTo("b", other, "c"));
    EXPECT_EQ(readText(at("other/c")), "A");
    EXPECT_FALSE(QFileInfo::exists(at("a")) || QFileInfo::exists(at("b")));
    EXPECT_FALSE(folder.renameTo("../x", other, "c"));
}

// On file systems without the rename that never replaces (FUSE drivers, network shares), with or without second
// links (exFAT, FAT): a file or a folder is renamed to a free name, never over a file or a folder that has the name,
// and a folder never through a second name of its own. The file moved shows the number it showed before, also where
// a second name of a file would show another (sshfs).
TEST_F(FolderHandleTest, RenamesThatMustNotReplaceTakeAnotherRoadWhereTheFileSystemLacksOne) {
    const struct {
        const char* name;
        FileSystemAnswers answers;
    } rows[] = {{"no rename that never replaces", {0, EINVAL, 0, 0, 0}},
                {"neither that rename nor second links", {EPERM, EINVAL, 0, 0, 0}},
                {"an old kernel, which knows no such rename", {0, ENOSYS, 0, 0, 0}},
                {"sshfs: no such rename, each name of a file under a number of its own",
                 {0, EINVAL, EINVAL, 0, 0, -1, /*linksApart*/ true}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FolderHandle::answerAs(row.answers);
        const QString sub = at("r");
        ASSERT_TRUE(QDir(sub).removeRecursively() && QDir().mkpath(sub + "/d/in") && QDir().mkpath(sub + "/taken"));
        ASSERT_TRUE(writeText(sub + "/f", "F") && writeText(sub + "/g", "G") && writeText(sub + "/taken/x", "X"));
        const FolderHandle folder = FolderHandle::open(sub);
        for (const auto& [from, to] : std::vector<std::pair<QString, QString>>{{"f", "g"}, {"f", "taken"},
                                                                              {"d", "g"}, {"d", "taken"}}) {
            SCOPED_TRACE((from + " onto " + to).toStdString());
            errno = 0;
            EXPECT_FALSE(folder.renameTo(from, folder, to, nullptr, false));
            EXPECT_EQ(errno, EEXIST);
        }
        EXPECT_EQ(readText(sub + "/g"), "G");
        EXPECT_EQ(readText(sub + "/taken/x"), "X");
        struct stat before {}, after {};
        ASSERT_TRUE(folder.statAt("f", &before));
        EXPECT_TRUE(folder.renameTo("f", folder, "f2", nullptr, false));
        EXPECT_TRUE(folder.renameTo("d", folder, "d2", nullptr, false));
        ASSERT_TRUE(folder.statAt("f2", &after));
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file keeps the number it showed, by which its mover knows it";
        EXPECT_EQ(readText(sub + "/f2"), "F");
        EXPECT_TRUE(QFileInfo(sub + "/d2/in").isDir());
        EXPECT_FALSE(QFileInfo::exists(sub + "/f") || QFileInfo::exists(sub + "/d"));
        struct stat st {};
        ASSERT_EQ(::stat(enc(sub + "/f2").constData(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << "one name left";
        // Swaps the file system cannot make fail as such, and nothing moves.
        FolderHandle::answerAs({0, 0, EINVAL, 0, 0});
        errno = 0;
        EXPECT_FALSE(folder.exchange("f2", folder, "g"));
        EXPECT_TRUE(FolderHandle::lacksCall(errno));
        EXPECT_EQ(readText(sub + "/f2"), "F");
    }
    FolderHandle::answerAs({});
}

// Whose an entry is, on a disk that keeps owners and on one that keeps none (every entry shows one owner that is
// not the user's, files he makes included): on the first only what shows his uid is his, also in a folder of
// another user's he may write; on the second everything that shows the disk's one owner. The question leaves
// nothing behind in the folder, and where the user may not write, the owners shown stand.
TEST_F(FolderHandleTest, WhatIsTheUsersOwnDependsOnWhetherTheDiskKeepsOwners) {
    makeFolder(at("shared"), 0777, kOtherUser);
    makeFolder(at("shared/his"), 0755, kOtherUser);
    makeFolder(at("shared/mine"), 0700, 0);
    makeFolder(at("closed"), 0755, kOtherUser);
    ASSERT_EQ(::chmod(enc(dir_.path()).constData(), 0711), 0); // the saving user reaches the folders
    const struct {
        const char* name;
        const char* folder;
        long long owner; // the seam's one owner (-1: the disk's own owners)
        bool asUser;     // asked by the saving user instead of root
        bool keeps, his, mine;
    } rows[] = {
        {"a disk that keeps owners, another user's folder open to all", "shared", -1, false, true, false, true},
        {"a disk that keeps no owners", "shared", 4242, false, false, true, true},
        {"a folder the user may not write", "closed", -1, true, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FileSystemAnswers answers;
        answers.owner = row.owner;
        FolderHandle::answerAs(answers);
        const QStringList before = QDir(at(row.folder)).entryList(QDir::AllEntries | QDir::Hidden);
        {
            std::unique_ptr<oktest::ActingUser> user;
            if (row.asUser)
                user = std::make_unique<oktest::ActingUser>(oktest::kSavingUser);
            const FolderHandle folder = FolderHandle::open(at(row.folder));
            ASSERT_TRUE(folder.isValid());
            EXPECT_EQ(folder.keepsOwners(), row.keeps);
            EXPECT_EQ(folder.ownedByUser(), !row.keeps);
            struct stat st {};
            if (folder.statAt("his", &st)) {
                EXPECT_EQ(folder.usersOwn(st), row.his);
                EXPECT_EQ(folder.subFolder("his").ownedByUser(), row.his);
            }
            if (folder.statAt("mine", &st)) {
                EXPECT_EQ(folder.usersOwn(st), row.mine);
            }
            if (!row.asUser) {
                // A folder made here is the user's in either case.
                const FolderHandle made = folder.makeSubFolder("made", 0700);
                EXPECT_TRUE(made.isValid());
                EXPECT_TRUE(made.ownedByUser());
                EXPECT_TRUE(folder.removeFolder("made"));
            }
        }
        EXPECT_EQ(QDir(at(row.folder)).entryList(QDir::AllEntries | QDir::Hidden), before) << "left behind";
    }
    FolderHandle::answerAs({});
}

TEST_F(FolderHandleTest, RemovingATreeNeverLeavesItThroughALink) {
    makeFolder(at("outside"), 0755, ::geteuid());
    ASSERT_TRUE(writeText(at("outside/keep.txt"), "keep"));
    makeFolder(at("tree/a/b"), 0755, ::geteuid());
    ASSERT_TRUE(writeText(at("tree/a/b/f"), "x"));
    ASSERT_TRUE(writeText(at("tree/a/g"), "x"));
    makeFolder(at("tree/theirs"), 0700, kOtherUser);
    makeLink(at("outside"), at("tree/a/link"), kOtherUser);
    makeLink(at("outside/keep.txt"), at("tree/file-link"), ::geteuid());
    ASSERT_EQ(::mkfifo(enc(at("tree/a/pipe")).constData(), 0600), 0);

    const FolderHandle folder = FolderHandle::open(dir_.path());
    QString problem;
    EXPECT_TRUE(folder.removeTree("tree", &problem)) << problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(at("tree")));
    EXPECT_EQ(readText(at("outside/keep.txt")), "keep");
    EXPECT_TRUE(folder.removeTree("tree")) << "a name already gone is gone";
    EXPECT_FALSE(folder.remove("outside/keep.txt")) << "one name, never a path";
    EXPECT_FALSE(folder.remove("outside")) << "remove() takes no folder";
    EXPECT_TRUE(QFileInfo::exists(at("outside/keep.txt")));
}

// The staged writer gives its new file the permissions of the file it replaces only when that is the user's
// own: another user's file open to everyone (4777) leaves the user's new file with a new file's mode.
TEST_F(FolderHandleTest, AStagedFileTakesPermissionsOnlyFromTheUsersOwnFile) {
    makeFolder(at("shared"), 01777, 0);
    for (const oktest::ReplacedFile& c : oktest::replacedFiles(QStringLiteral("dat"))) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = at("shared/") + c.name;
        ASSERT_TRUE(writeText(path, "old"));
        ASSERT_EQ(::chown(enc(path).constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(enc(path).constData(), c.mode), 0);
        {
            StagedFile file(path);
            ASSERT_TRUE(file.isOpen());
            ASSERT_TRUE(file.write("new", 3));
            ASSERT_TRUE(file.commit());
        }
        struct stat st {};
        ASSERT_EQ(::lstat(enc(path).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "the new file is the user's";
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(readText(path), "new");
    }
}

// The staged writer renames only the file it made and removes only that one: another user's file (or a link)
// put under its hidden name in a shared folder neither takes the target's name nor goes with the writer.
TEST_F(FolderHandleTest, AStagedFileLeavesAFilePutUnderItsHiddenNameAlone) {
    makeFolder(at("shared"), 01777, 0);
    const QString path = at("shared/keys.ini");
    for (const bool link : {false, true}) {
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(QStringLiteral("link %1, commit %2").arg(link).arg(commit).toStdString());
            ASSERT_TRUE(writeText(path, "old"));
            QString hidden;
            {
                StagedFile file(path);
                ASSERT_TRUE(file.isOpen());
                hidden = file.stagingPath();
                ASSERT_TRUE(file.write("new", 3));
                ASSERT_EQ(::unlink(enc(hidden).constData()), 0);
                if (link) {
                    makeLink(at("elsewhere"), hidden, kOtherUser);
                } else {
                    ASSERT_TRUE(writeText(hidden, "theirs"));
                    ASSERT_EQ(::chown(enc(hidden).constData(), kOtherUser, kOtherUser), 0);
                }
                if (commit) {
                    EXPECT_FALSE(file.commit());
                }
            }
            EXPECT_EQ(readText(path), "old") << "the target is untouched";
            struct stat st {};
            ASSERT_EQ(::lstat(enc(hidden).constData(), &st), 0) << "what was put there stays";
            EXPECT_EQ(st.st_uid, kOtherUser);
            EXPECT_EQ(S_ISLNK(st.st_mode), link);
            ASSERT_EQ(::unlink(enc(hidden).constData()), 0);
        }
    }
}

// A disk that numbers its entries as it loads them (exFAT, FAT) numbers what nobody holds open anew when the kernel
// drops its caches: the staged writer holds its new file from its creation, so that a drop between its write and its
// commit (as a large save's side files meet on a slow card) neither fails the commit nor leaves the file behind when
// it is not committed. Dropped on the seam, which spares what the process holds open as the kernel does.
TEST_F(FolderHandleTest, AStagedFileTheDiskNumbersAnewMeanwhileIsCommittedOrRemovedAllTheSame) {
    const QString path = at("side.dat");
    quint64 drops = 0;
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "not committed");
        ASSERT_TRUE(writeText(path, "old"));
        FolderHandle::answerAs({0, 0, 0, 0, 0x51});
        QString hidden;
        {
            StagedFile file(path);
            ASSERT_TRUE(file.isOpen());
            hidden = file.stagingPath();
            FolderHandle::renumberUnheld(0x9e3779b97f4a7c15ull * ++drops);
            ASSERT_TRUE(file.write("new", 3));
            ASSERT_TRUE(file.finish());
            FolderHandle::renumberUnheld(0x9e3779b97f4a7c15ull * ++drops);
            if (commit) {
                EXPECT_TRUE(file.commit()) << file.problem().toStdString();
            }
        }
        FolderHandle::answerAs({});
        EXPECT_EQ(readText(path), commit ? "new" : "old");
        EXPECT_FALSE(QFileInfo::exists(hidden)) << "the new file under its hidden name";
    }
}

// A held folder tells when its disk has gone, which its status read from the kernel's caches does not: here the
// system took the disk's mount away while the folder was held (as a desktop does, lazily, for a card pulled out).
// A folder on a disk still there has not.
TEST_F(FolderHandleTest, AHeldFolderTellsWhenItsDiskHasGone) {
    oktest::SmallTmpfs disk(at("card"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    ASSERT_TRUE(QDir().mkpath(at("card/DCIM")));
    const FolderHandle onCard = FolderHandle::open(at("card/DCIM"));
    const FolderHandle here = FolderHandle::open(dir_.path());
    ASSERT_TRUE(onCard.isValid() && here.isValid());
    EXPECT_FALSE(onCard.diskGone());
    ASSERT_EQ(::umount2(enc(at("card")).constData(), MNT_DETACH), 0);
    struct stat cached {};
    EXPECT_EQ(FolderHandle::statFd(onCard.fd(), &cached), 0) << "the status alone does not tell";
    EXPECT_TRUE(onCard.diskGone());
    EXPECT_FALSE(here.diskGone());
}

// What lasts of where a file stands: the name of the disk it is on and its path there. A card put in again keeps both;
// another card, another folder on the card and another name do not; a bind mount of a folder of the card shows the
// card's own paths, whatever folder it is mounted on (a mount point with a blank and an umlaut among them). A card
// keeps no numbers, the home disk does, and so does no disk the tests' answers renumber or give no second links.
TEST_F(FolderHandleTest, WhatLastsOfAPlaceIsTheDisksNameAndThePathOnIt) {
    const FolderHandle home = FolderHandle::open(dir_.path());
    ASSERT_TRUE(home.isValid());
    EXPECT_TRUE(home.keepsNumbers());
    FolderHandle::answerAs({0, 0, 0, 0, 0x51});
    EXPECT_FALSE(home.keepsNumbers()) << "numbers given anew";
    FolderHandle::answerAs({EPERM, 0, 0, 0, 0});
    EXPECT_FALSE(home.keepsNumbers()) << "no second links";
    FolderHandle::answerAs({});

    oktest::ExfatDisk card(dir_.path());
    if (!card.mounted())
        GTEST_SKIP() << card.skipReason();
    ASSERT_TRUE(QDir().mkpath(card.path() + "/DCIM/Reise"));
    const auto placeOf = [](const QString& folder, const QString& name) {
        const FolderHandle held = FolderHandle::open(folder);
        QString disk, path;
        EXPECT_TRUE(held.isValid() && held.placeOnDisk(name, &disk, &path)) << folder.toStdString();
        return std::make_pair(disk, path);
    };
    const auto first = placeOf(card.path() + "/DCIM", "Trip.orvaneProject");
    EXPECT_EQ(first.second, "/DCIM/Trip.orvaneProject");
    EXPECT_TRUE(first.first.contains("exfat.img")) << first.first.toStdString();
    EXPECT_FALSE(FolderHandle::open(card.path() + "/DCIM").keepsNumbers());
    EXPECT_NE(placeOf(card.path() + "/DCIM/Reise", "Trip.orvaneProject").second, first.second);
    EXPECT_NE(placeOf(card.path() + "/DCIM", "Trip2.orvaneProject").second, first.second);
    ASSERT_TRUE(card.remount());
    EXPECT_EQ(placeOf(card.path() + "/DCIM", "Trip.orvaneProject"), first) << "the card put in again";

    const QString bound = at("Karten Übersicht");
    ASSERT_TRUE(QDir().mkpath(bound));
    ASSERT_EQ(::mount(enc(card.path() + "/DCIM").constData(), enc(bound).constData(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(placeOf(bound, "Trip.orvaneProject"), first) << "a folder of the card bound elsewhere";
    ASSERT_EQ(::umount2(enc(bound).constData(), MNT_DETACH), 0);

    QTemporaryDir elsewhere;
    oktest::ExfatDisk other(elsewhere.path());
    ASSERT_TRUE(other.mounted()) << other.skipReason();
    ASSERT_TRUE(QDir().mkpath(other.path() + "/DCIM"));
    const auto copy = placeOf(other.path() + "/DCIM", "Trip.orvaneProject");
    EXPECT_EQ(copy.second, first.second);
    EXPECT_NE(copy.first, first.first) << "another card";
}

// The name of a disk and the path on it, as the mount table shows a mount and a path on it: a share the
// desktop opened through GVfs is named by its folder on GVfs's one FUSE mount of the login, whatever device
// number that mount has, at the path below that folder; other mounts as before.
TEST(MountTable, AShareOpenedThroughTheDesktopIsNamedByItsServerAndShare) {
    const auto gvfs = [](unsigned minor) {
        MountEntry entry;
        entry.major = 0;
        entry.minor = minor;
        entry.root = "/";
        entry.mountPoint = "/run/user/1000/gvfs";
        entry.type = "fuse.gvfsd-fuse";
        entry.source = "gvfsd-fuse";
        return entry;
    };
    MountEntry sshfs = gvfs(41);
    sshfs.type = "fuse.sshfs";
    sshfs.source = "host:/srv/photos";
    MountEntry memory = gvfs(42);
    memory.type = "tmpfs";
    memory.source = "tmpfs";
    const struct {
        const char* what;
        MountEntry entry;
        const char* path; // on the mount
        const char* disk;
        const char* onDisk;
    } rows[] = {
        {"a folder of a share", gvfs(40), "/smb-share:server=nas,share=fotos/2024/Reise",
         "fuse.gvfsd-fuse smb-share:server=nas,share=fotos", "/2024/Reise"},
        {"the same after a new login", gvfs(43), "/smb-share:server=nas,share=fotos/2024/Reise",
         "fuse.gvfsd-fuse smb-share:server=nas,share=fotos", "/2024/Reise"},
        {"the share's top", gvfs(40), "/smb-share:server=nas,share=fotos",
         "fuse.gvfsd-fuse smb-share:server=nas,share=fotos", "/"},
        {"another share of the server", gvfs(40), "/smb-share:server=nas,share=archiv/2024/Reise",
         "fuse.gvfsd-fuse smb-share:server=nas,share=archiv", "/2024/Reise"},
        {"a share on another port, with a blank", gvfs(40),
         "/smb-share:port=4445,server=nas,share=Fotos alt/x",
         "fuse.gvfsd-fuse smb-share:port=4445,server=nas,share=Fotos alt", "/x"},
        {"GVfs's top itself", gvfs(40), "/", "fuse.gvfsd-fuse gvfsd-fuse 0:40", "/"},
        {"sshfs", sshfs, "/2024/Reise", "fuse.sshfs host:/srv/photos", "/2024/Reise"},
        {"a memory disk", memory, "/2024/Reise", "tmpfs tmpfs 0:42", "/2024/Reise"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QString path = row.path;
        EXPECT_EQ(DiskNameOf(row.entry, &path).toStdString(), row.disk);
        EXPECT_EQ(path.toStdString(), row.onDisk);
    }
}

// On a real SMB share of a samba of the test's own, mounted through GVfs by a plain user: a folder of the
// share keeps the name of its disk and its path there once the user's GVfs daemons and their D-Bus bus were
// started anew (as at his next login, GVfs's FUSE mount then under another device number); the same folder of
// another share of the server, mounted beside it, is on another disk.
TEST(FolderHandleShareTest, AShareOpenedThroughTheDesktopKeepsItsNameAcrossLogins) {
    QTemporaryDir work;
    oktest::GvfsShare share(work.path(), "fotos", {"archiv"});
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    for (const QString& folder : {share.folder() + "/Reise", work.path() + "/archiv/Reise"}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(enc(folder).constData(), share.uid(), share.gid()), 0);
    }
    // The disk's name and the path on it.
    const auto placeOf = [&](const QString& folder) {
        QString disk, path;
        bool found = false;
        EXPECT_TRUE(share.asUser([&] {
            const FolderHandle held = FolderHandle::open(folder);
            found = held.isValid() && held.placeOnDisk("Trip.orvaneProject", &disk, &path);
        }));
        EXPECT_TRUE(found) << folder.toStdString();
        return std::make_pair(disk.toStdString(), path.toStdString());
    };
    const auto first = placeOf(share.path() + "/Reise");
    EXPECT_EQ(first.second, "/Reise/Trip.orvaneProject");
    EXPECT_TRUE(QString::fromStdString(first.first).endsWith("server=127.0.0.1,share=fotos")) << first.first;

    QString other;
    if (!share.mountOther("archiv", &other))
        GTEST_SKIP() << share.skipReason();
    const auto archive = placeOf(other + "/Reise");
    EXPECT_EQ(archive.second, first.second);
    EXPECT_NE(archive.first, first.first) << "another share";

    if (!share.restart())
        GTEST_SKIP() << share.skipReason();
    EXPECT_EQ(placeOf(share.path() + "/Reise"), first) << "the user's GVfs started anew";
}
