// Output files in folders another user may write: his links at the target's name are never written through
// (the result picture, the depth map and the batch results all save through this road), his file's
// permissions are not taken over, and a series that cannot take every name takes none.
#include "model/services/StagedFile.h"
#include "model/test_exposure_support.h"
#include "operator_fixture.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/OutputFile.h"
#include "support/acting_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace output_users_test {

using oktest::ActingUser;
using oktest::kOtherUser;
using oktest::kSavingUser;
using oktest::ModelProgressRecorder;

QByteArray enc(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void putFile(const QString& path, const QByteArray& bytes, uid_t owner, unsigned mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::chown(enc(path).constData(), owner, owner), 0);
    ASSERT_EQ(::chmod(enc(path).constData(), mode), 0); // after chown, which clears the set-id bits
}

void putFolder(const QString& path, unsigned mode, uid_t owner) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chown(enc(path).constData(), owner, owner), 0);
    ASSERT_EQ(::chmod(enc(path).constData(), mode), 0);
}

void putLink(const QString& text, const QString& path, uid_t owner) {
    ASSERT_EQ(::symlink(enc(text).constData(), enc(path).constData()), 0);
    ASSERT_EQ(::lchown(enc(path).constData(), owner, owner), 0);
}

bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(enc(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(enc(path).constData(), &st);
    return st;
}

QStringList hiddenIn(const QString& folder) {
    return QDir(folder).entryList(QStringList() << ".*", QDir::AllEntries | QDir::Hidden | QDir::System |
                                                             QDir::NoDotAndDotDot);
}

std::vector<quint16> picture(int w, int h, quint16 level) {
    return std::vector<quint16>(std::size_t(w) * h * 3, level);
}

class OutputOtherUsersTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(::geteuid(), 0u) << "the other users are real uids given their files by root";
        ASSERT_EQ(::chmod(enc(dir_.path()).constData(), 0755), 0); // the saving user passes through it
    }
    QString at(const QString& name) const { return dir_.path() + "/" + name; }
    bool save(const QString& path, quint16 level = 30000) {
        auto px = picture(16, 8, level);
        testing::internal::CaptureStdout();
        const bool ok = writeImageFile(path, px.data(), 90, false, 16, 8, QString(), nullptr);
        testing::internal::GetCapturedStdout();
        return ok;
    }
    bool saveAt(const OutputTarget& target, quint16 level) {
        auto px = picture(16, 8, level);
        testing::internal::CaptureStdout();
        const bool ok = writeImageFile(target, px.data(), 90, false, 16, 8, QString(), nullptr);
        testing::internal::GetCapturedStdout();
        return ok;
    }
    QTemporaryDir dir_;
};

} // namespace output_users_test

using namespace output_users_test;

// Another user left links at the names of a shared sticky folder: "Result.jpg" to the user's private text,
// "Result2.jpg" to a name in the user's home. Saving there never writes the private text and never makes the
// file the dangling link names; root replaces the links as names, a user without privileges cannot replace
// another user's entry of a sticky folder at all and is told the save failed. The user's own link there is
// followed, as the kernel would.
TEST_F(OutputOtherUsersTest, AnotherUsersLinksAtTheResultsNameAreNeverWrittenThrough) {
    struct Case {
        const char* what;
        uid_t user;
        bool saved; // the links' names then hold the new pictures
    };
    const Case cases[] = {
        {"the user is root", 0, true},
        {"the user has no privileges", kSavingUser, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base = at(QString::number(n++));
        putFolder(base, 0755, 0);
        const QString shared = base + "/shared", home = base + "/home";
        putFolder(shared, 01777, 0);
        putFolder(home, 0700, c.user);
        putFile(home + "/private.txt", "the user's private text", c.user, 0600);
        putLink(home + "/private.txt", shared + "/Result.jpg", kOtherUser);
        putLink(home + "/new.jpg", shared + "/Result2.jpg", kOtherUser);
        putLink("Result4.jpg", shared + "/Result3.jpg", c.user);
        {
            ActingUser user(c.user);
            ASSERT_TRUE(c.user == 0 || user.ok());
            for (const char* name : {"Result.jpg", "Result2.jpg"}) {
                ModelProgressRecorder rec;
                EXPECT_EQ(save(shared + "/" + name), c.saved) << name;
                // The refusal names whose the name is, not a folder the user may well write.
                if (!c.saved && !rec.messages.empty()) {
                    EXPECT_EQ(rec.messages.back().text.toStdString(),
                              ("Dateifehler: " + shared + "/" + name + " konnte nicht erstellt werden: „" + name +
                               "“ gehört einem anderen Benutzer, und in diesem Ordner darf nur er es ersetzen")
                                  .toStdString());
                }
                EXPECT_TRUE(c.saved || !rec.messages.empty()) << name;
            }
            EXPECT_TRUE(save(shared + "/Result3.jpg")) << "the user's own link is followed";
        }
        EXPECT_EQ(bytesOf(home + "/private.txt"), "the user's private text");
        EXPECT_FALSE(QFileInfo::exists(home + "/new.jpg") || isLink(home + "/new.jpg"));
        for (const char* name : {"Result.jpg", "Result2.jpg"}) {
            SCOPED_TRACE(name);
            const QString path = shared + "/" + name;
            EXPECT_EQ(isLink(path), !c.saved);
            if (c.saved) {
                EXPECT_TRUE(bytesOf(path).startsWith("\xFF\xD8")) << "a picture of the user's own";
                EXPECT_EQ(statOf(path).st_uid, c.user);
            } else {
                EXPECT_EQ(statOf(path).st_uid, kOtherUser);
            }
        }
        EXPECT_TRUE(isLink(shared + "/Result3.jpg"));
        EXPECT_TRUE(bytesOf(shared + "/Result4.jpg").startsWith("\xFF\xD8"));
        EXPECT_TRUE(hiddenIn(shared).isEmpty()) << hiddenIn(shared).join(' ').toStdString();
        EXPECT_TRUE(hiddenIn(home).isEmpty()) << hiddenIn(home).join(' ').toStdString();
    }
}

// A new picture in place of a file takes that file's permissions only when it is the user's own: another
// user's file open to everyone (4777) does not make the user's new TIFF writable by everyone or his.
TEST_F(OutputOtherUsersTest, ANewOutputTakesPermissionsOnlyFromTheUsersOwnFile) {
    putFolder(at("shared"), 01777, 0);
    for (const oktest::ReplacedFile& c : oktest::replacedFiles(QStringLiteral("tiff"))) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = at("shared/") + c.name;
        putFile(path, "old", c.owner, c.mode);
        EXPECT_TRUE(save(path));
        const struct stat st = statOf(path);
        EXPECT_EQ(st.st_uid, 0u) << "the new file is the user's";
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_NE(bytesOf(path), "old");
    }
}

// A five-picture series answered "Replace" over an older one: when the third file cannot take its name, the
// series fails and the older series stays whole. In a sticky folder where another user owns the third name,
// that is known before any file is placed; when the third file is lost on the way (its new file gone before
// it is placed), the two placed before it are taken back and the older files have their names again.
TEST_F(OutputOtherUsersTest, AFailedSeriesWritesNoneOfItsFiles) {
    struct Case {
        const char* what;
        uid_t thirdOwner;
        bool loseThird;
    };
    const Case cases[] = {
        {"another user owns the third name", kOtherUser, false},
        {"the third file is lost before it is placed", kSavingUser, true},
    };
    const char* names[] = {"shot_01.tiff", "shot_02.tiff", "shot_03.tiff", "shot_04.tiff", "shot_05.tiff"};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shared = at("shared" + QString::number(n++));
        putFolder(shared, 01777, 0);
        for (const char* name : names) {
            const bool third = QByteArray(name) == "shot_03.tiff";
            putFile(shared + "/" + name, QByteArray("older ") + name, third ? c.thirdOwner : kSavingUser, 0644);
        }
        {
            ActingUser user(kSavingUser);
            ASSERT_TRUE(user.ok());
            const int fd = ::open(enc(shared).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            {
                OutputBatch batch;
                quint16 level = 10000;
                for (const char* name : names) {
                    const QStringList before = hiddenIn(shared);
                    ASSERT_TRUE(saveAt(OutputTarget::inFolder(fd, shared, name, &batch), level += 5000));
                    if (c.loseThird && QByteArray(name) == "shot_03.tiff") {
                        for (const QString& staged : hiddenIn(shared)) {
                            if (!before.contains(staged)) {
                                ASSERT_TRUE(QFile::remove(shared + "/" + staged));
                            }
                        }
                    }
                }
                QString failed;
                EXPECT_FALSE(batch.place(&failed));
                EXPECT_EQ(failed, shared + "/shot_03.tiff");
            }
            ::close(fd);
        }
        for (const char* name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(bytesOf(shared + "/" + name), QByteArray("older ") + name);
        }
        EXPECT_TRUE(hiddenIn(shared).isEmpty()) << hiddenIn(shared).join(' ').toStdString();
    }
}

// A preset exported into a folder others may write (no sticky bit) takes nothing of another user's file or
// link at its name: the new file is the user's own with the mode a new file of his gets (not the 0777 of
// the file it replaces), and the private file a link there names keeps its bytes and its mode.
TEST_F(OutputOtherUsersTest, APresetWrittenWhereOthersMayWriteTakesNothingOfTheirs) {
    const QString shared = at("group"), home = at("home");
    putFolder(shared, 0777, 0);
    putFolder(home, 0700, kSavingUser);
    putFile(home + "/private.txt", "the user's private text", kSavingUser, 0600);
    putFile(shared + "/Open.ini", "his", kOtherUser, 0777);
    putLink(home + "/private.txt", shared + "/Linked.ini", kOtherUser);
    CPostProcessing stack;
    stack.m_operators.push_back(oktest::makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}}));
    // The user's private working folder, for the settings class's copy.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", enc(home));
    const unsigned fresh = newFileMode();
    {
        ActingUser user(kSavingUser);
        ASSERT_TRUE(user.ok());
        for (const char* name : {"Open.ini", "Linked.ini"})
            EXPECT_TRUE(stack.saveAs(shared + "/" + name)) << name << ": " << stack.lastError().toStdString();
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    for (const char* name : {"Open.ini", "Linked.ini"}) {
        SCOPED_TRACE(name);
        const struct stat st = statOf(shared + "/" + name);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, kSavingUser);
        EXPECT_EQ(st.st_mode & 07777, fresh);
        EXPECT_TRUE(bytesOf(shared + "/" + name).contains("MP_calcPixelSharpen"));
    }
    EXPECT_EQ(bytesOf(home + "/private.txt"), "the user's private text");
    EXPECT_EQ(statOf(home + "/private.txt").st_mode & 07777, 0600u);
    EXPECT_TRUE(hiddenIn(shared).isEmpty()) << hiddenIn(shared).join(' ').toStdString();
}
