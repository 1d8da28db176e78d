// The single-instance channel between two starts: private to the user, one per settings folder; and the
// event filter of real-time playback.
#include "engine/mp_settings.h"
#include "model/services/HandOffFolder.h"
#include "program/HDRApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kKey = "OK_CHANNEL_TEST";
// A user id that is not the test's.
const uid_t kOtherUser = 65534;

void setEnv(const char* name, const QByteArray& value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

// The runtime, temporary and cache folders of the test's own while it lives: the runtime folder private
// (0700), the temporary one as /tmp is, the cache folder not made yet.
class ScopedChannelFolders {
  public:
    ScopedChannelFolders()
        : previousRuntime_(qgetenv("XDG_RUNTIME_DIR")), previousTmp_(qgetenv("TMPDIR")),
          previousCache_(qgetenv("XDG_CACHE_HOME")) {
        runtime = root_.path() + "/runtime";
        tmp = root_.path() + "/tmp";
        cache = root_.path() + "/cache";
        ::mkdir(QFile::encodeName(runtime).constData(), 0700);
        ::mkdir(QFile::encodeName(tmp).constData(), 01777);
        ::chmod(QFile::encodeName(tmp).constData(), 01777);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    }
    ~ScopedChannelFolders() {
        setEnv("XDG_RUNTIME_DIR", previousRuntime_);
        setEnv("TMPDIR", previousTmp_);
        setEnv("XDG_CACHE_HOME", previousCache_);
    }
    QString runtime;
    QString tmp;
    QString cache;

  private:
    QTemporaryDir root_;
    QByteArray previousRuntime_;
    QByteArray previousTmp_;
    QByteArray previousCache_;
};

// Lets the owner's event loop take what the senders wrote until n messages came (or 5 s passed), then
// returns every message emitted.
QStringList receive(CInstanceChannel& owner, int n) {
    QStringList got;
    auto connection = QObject::connect(&owner, &CInstanceChannel::messageAvailable,
                                       [&](const QString& message) { got << message; });
    QElapsedTimer clock;
    clock.start();
    while (got.size() < n && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        owner.poll();
    }
    // Anything beyond the n expected would show here.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    owner.poll();
    QObject::disconnect(connection);
    return got;
}

sockaddr_un address(const QString& path) {
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(a.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    return a;
}

// Writes raw bytes to the channel as a sender that keeps to no rule would.
void sendRaw(const QString& path, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = address(path);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// Runs body in a child process and returns the byte it writes to the pipe (-1 when it wrote none). The
// child makes only plain system calls.
template <typename Body>
int inChild(Body body, const std::function<void(int readyFd)>& whileRunning = nullptr) {
    int result[2];
    int ready[2];
    if (::pipe(result) != 0 || ::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        ::close(ready[0]);
        const char answer = body(ready[1]);
        [[maybe_unused]] const ssize_t n = ::write(result[1], &answer, 1);
        ::_exit(0);
    }
    ::close(result[1]);
    ::close(ready[1]);
    if (whileRunning)
        whileRunning(ready[0]);
    char answer = 0;
    const ssize_t n = ::read(result[0], &answer, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(result[0]);
    ::close(ready[0]);
    return n == 1 ? int(answer) : -1;
}

// Waits for the child's "ready" byte.
bool waitReady(int fd) {
    pollfd p {fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1;
}

// An owner and senders of one channel in this process.
class ChannelTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ = CInstanceChannel::endpoint(kKey, settings_.path());
        ASSERT_FALSE(path_.isEmpty());
        ASSERT_TRUE(path_.startsWith(folders_.runtime + "/"));
        ASSERT_TRUE(owner_.open(path_));
    }
    bool send(const QString& message) { return CInstanceChannel::send(path_, message); }

    ScopedChannelFolders folders_;
    QTemporaryDir settings_;
    QString path_;
    CInstanceChannel owner_;
};

TEST_F(ChannelTest, MessagesArriveInTheirOrderAsTheSenderWroteThem) {
    // Nothing waiting: nothing emitted.
    EXPECT_TRUE(receive(owner_, 0).isEmpty());

    // An empty hand-over is still a message.
    ASSERT_TRUE(send(QString()));
    EXPECT_EQ(receive(owner_, 1), QStringList{QString()});

    // Two starts within one poll period: both arrive, in their order.
    ASSERT_TRUE(send("/d/first.jpg"));
    ASSERT_TRUE(send("/d/second.jpg"));
    EXPECT_EQ(receive(owner_, 2), (QStringList{"/d/first.jpg", "/d/second.jpg"}));

    // Non-ASCII text survives as UTF-8.
    ASSERT_TRUE(send(QString::fromUtf8("/Bilder/Übersicht ä.jpg")));
    EXPECT_EQ(receive(owner_, 1), QStringList{QString::fromUtf8("/Bilder/Übersicht ä.jpg")});

    // A message longer than the channel is cut at its size.
    ASSERT_TRUE(send(QString(5000, QLatin1Char('x'))));
    EXPECT_EQ(receive(owner_, 1), QStringList{QString(CInstanceChannel::kSize - 1, QLatin1Char('x'))});

    // Any state byte but "0" is a message; "0" is none; the text ends at its NUL.
    sendRaw(path_, QByteArray("0xyz"));
    sendRaw(path_, QByteArray("7abc\0tail", 9));
    EXPECT_EQ(receive(owner_, 1), QStringList{"abc"});
}

TEST_F(ChannelTest, EachSettingsFolderHasItsOwnChannel) {
    // The same folder, however it is spelled, gives the same channel.
    QTemporaryDir links;
    ASSERT_TRUE(QFile::link(settings_.path(), links.path() + "/linked"));
    EXPECT_EQ(CInstanceChannel::endpoint(kKey, settings_.path() + "/./"), path_);
    EXPECT_EQ(CInstanceChannel::endpoint(kKey, links.path() + "/linked/"), path_);

    // A second instance of the same user with another settings folder has a channel of its own.
    QTemporaryDir otherSettings;
    const QString otherPath = CInstanceChannel::endpoint(kKey, otherSettings.path());
    ASSERT_FALSE(otherPath.isEmpty());
    EXPECT_NE(otherPath, path_);
    CInstanceChannel other;
    ASSERT_TRUE(other.open(otherPath));

    // Twenty hand-overs, alternating: each arrives at its own instance, none is lost.
    QStringList mine, theirs;
    for (int i = 0; i < 20; ++i) {
        const QString text = QString("/p/%1.jpg").arg(i);
        ASSERT_TRUE(CInstanceChannel::send(i % 2 ? otherPath : path_, text));
        (i % 2 ? theirs : mine) << text;
    }
    EXPECT_EQ(receive(owner_, 10), mine);
    EXPECT_EQ(receive(other, 10), theirs);
}

// Without a private runtime folder nothing of the channel or of the hand-off folder lies in the shared
// temporary folder: the names a fallback there would take, taken first by another user, block nothing.
TEST(InstanceChannel, NamesTakenInTheTemporaryFolderBlockNothing) {
    QTemporaryDir settings;
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    for (const bool runtimeSet : {false, true}) {
        SCOPED_TRACE(runtimeSet ? "runtime folder open to others" : "no runtime folder");
        ScopedChannelFolders folders;
        if (runtimeSet)
            ::chmod(QFile::encodeName(folders.runtime).constData(), 0755);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QStringList planted = {"orvane-kestova-" + QString::number(::geteuid()),
                                     "runtime-" + QString::fromLocal8Bit(me->pw_name)};
        for (const QString& name : planted) {
            const QByteArray folder = QFile::encodeName(folders.tmp + "/" + name);
            ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
            ASSERT_EQ(::chown(folder.constData(), kOtherUser, kOtherUser), 0);
        }

        QString why;
        const QString path = CInstanceChannel::endpoint(kKey, settings.path(), &why);
        ASSERT_TRUE(path.startsWith(folders.cache + "/orvane-kestova/")) << path.toStdString() << why.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folders.cache + "/orvane-kestova").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        CInstanceChannel owner;
        ASSERT_TRUE(owner.open(path, &why)) << why.toStdString();
        EXPECT_TRUE(CInstanceChannel::send(path, "/p/ok.jpg", &why)) << why.toStdString();
        EXPECT_EQ(receive(owner, 1), QStringList{"/p/ok.jpg"});

        // The hand-off folder (and the frame folders made in it) lies beside the channel.
        EXPECT_EQ(HandOffFolder::path(), folders.cache + "/orvane-kestova/ORVANEKestovaExport/");
        EXPECT_EQ(QDir(folders.tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name),
                  [&] {
                      QStringList sorted = planted;
                      sorted.sort();
                      return sorted;
                  }());
    }
}

TEST(InstanceChannel, AForeignOrOpenEndpointIsRefused) {
    QTemporaryDir settings;
    const QString key = QStringLiteral("OK_FOREIGN_TEST");

    // No private runtime folder: the channel goes into a folder of the user's own in the user's cache
    // folder. One found there taken by another user, or left open to others, or a link, is refused; so is a
    // cache folder that others may write to.
    struct FolderCase {
        const char* name;
        std::function<void(const QString& cache, const QString& folder)> plant;
        const char* reason;
    } folderCases[] = {
        {"another user's folder",
         [](const QString&, const QString& f) {
             ::mkdir(QFile::encodeName(f).constData(), 0700);
             ASSERT_EQ(::chown(QFile::encodeName(f).constData(), kOtherUser, kOtherUser), 0);
         },
         "belongs to another user"},
        {"a folder open to all",
         [](const QString&, const QString& f) {
             ::mkdir(QFile::encodeName(f).constData(), 0777);
             ::chmod(QFile::encodeName(f).constData(), 0777);
         },
         "is open to other users"},
        {"a link to a private folder",
         [](const QString&, const QString& f) {
             QDir().mkpath(f + "-target");
             QFile::setPermissions(f + "-target", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::link(f + "-target", f);
         },
         "is no folder"},
        {"a cache folder others may write to",
         [](const QString& cache, const QString&) { ::chmod(QFile::encodeName(cache).constData(), 0777); },
         "is open to other users"},
        {"another user's cache folder",
         [](const QString& cache, const QString&) {
             ASSERT_EQ(::chown(QFile::encodeName(cache).constData(), kOtherUser, kOtherUser), 0);
         },
         "belongs to another user"},
    };
    for (const FolderCase& c : folderCases) {
        SCOPED_TRACE(c.name);
        ScopedChannelFolders folders;
        // The runtime folder is open to others: not used.
        ::chmod(QFile::encodeName(folders.runtime).constData(), 0755);
        ::mkdir(QFile::encodeName(folders.cache).constData(), 0700);
        const QString folder = folders.cache + "/orvane-kestova";
        c.plant(folders.cache, folder);
        QString why;
        EXPECT_TRUE(CInstanceChannel::endpoint(key, settings.path(), &why).isEmpty());
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        EXPECT_FALSE(QFileInfo(folder + "-target").exists() && !QDir(folder + "-target").isEmpty())
            << "nothing is made in the folder a link points to";
    }

    ScopedChannelFolders folders;
    const QString path = CInstanceChannel::endpoint(key, settings.path());
    ASSERT_FALSE(path.isEmpty());
    const QByteArray encoded = QFile::encodeName(path);

    // Something at the channel's place that is not the user's socket: no owner takes it, no sender talks
    // to it.
    {
        QFile plain(path);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        CInstanceChannel owner;
        QString why;
        EXPECT_FALSE(owner.open(path, &why));
        EXPECT_FALSE(CInstanceChannel::send(path, "/p/x.jpg", &why, 200));
        ASSERT_TRUE(QFile::remove(path));
    }
    {
        // Another user's socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un a = address(path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)), 0);
        ASSERT_EQ(::listen(fd, 4), 0);
        ASSERT_EQ(::chown(encoded.constData(), kOtherUser, kOtherUser), 0);
        CInstanceChannel owner;
        QString why;
        EXPECT_FALSE(owner.open(path, &why));
        EXPECT_TRUE(why.contains("not this user's channel")) << why.toStdString();
        EXPECT_FALSE(CInstanceChannel::send(path, "/p/x.jpg", &why, 200));
        pollfd p {fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 100), 0) << "no sender connected";
        ::close(fd);
        ASSERT_TRUE(QFile::remove(path));
    }

    // A program of another user listening at the channel (its socket file planted as the user's): the
    // sender sees who listens and hands it nothing. The children make plain system calls only.
    const sockaddr_un a = address(path);
    const int bytesSeen = inChild(
        [&](int readyFd) -> char {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0)
                return 'b';
            // The identity a connecting sender sees is the listener's at listen().
            if (::syscall(SYS_setresuid, -1, kOtherUser, -1) != 0 || ::listen(fd, 4) != 0)
                return 'u';
            [[maybe_unused]] const ssize_t w = ::write(readyFd, "r", 1);
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1)
                return 't';
            const int c = ::accept(fd, nullptr, nullptr);
            char buffer[256];
            int total = 0;
            for (;;) {
                pollfd q {c, POLLIN, 0};
                if (::poll(&q, 1, 5000) != 1)
                    break;
                const ssize_t n = ::read(c, buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                total += int(n);
            }
            return char('0' + (total > 9 ? 9 : total));
        },
        [&](int readyFd) {
            ASSERT_TRUE(waitReady(readyFd));
            QString why;
            EXPECT_FALSE(CInstanceChannel::send(path, "/home/me/private.jpg", &why));
            EXPECT_TRUE(why.contains("another user's")) << why.toStdString();
        });
    EXPECT_EQ(bytesSeen, int('0')) << "the other user's program read nothing";
    QFile::remove(path);

    // Another user's sender reaching the owner's socket (with the folder's checks out of its way): the owner
    // takes nothing from it.
    CInstanceChannel owner;
    ASSERT_TRUE(owner.open(path));
    const int sent = inChild([&](int) -> char {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Another user's identity, but the file access of the test's: only the peer check can refuse it.
        if (fd < 0 || ::syscall(SYS_setresuid, -1, kOtherUser, -1) != 0)
            return 'u';
        ::syscall(SYS_setfsuid, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0)
            return 'c';
        const char message[] = "1/tmp/planted.jpg";
        if (::write(fd, message, sizeof(message)) != ssize_t(sizeof(message)))
            return 'w';
        ::close(fd);
        return 's';
    });
    ASSERT_EQ(sent, int('s'));
    // The user's own start, coming after it, is the only message.
    EXPECT_TRUE(CInstanceChannel::send(path, "/p/mine.jpg"));
    EXPECT_EQ(receive(owner, 1), QStringList{"/p/mine.jpg"});
}

TEST(InstanceChannel, ACrashedOwnersSocketIsTakenOverAndNoOwnerMeansNoDelivery) {
    ScopedChannelFolders folders;
    QTemporaryDir settings;
    const QString path = CInstanceChannel::endpoint("OK_STALE_TEST", settings.path());
    ASSERT_FALSE(path.isEmpty());
    QString why;
    // Without an owner a sender delivers nothing and says why.
    EXPECT_FALSE(CInstanceChannel::send(path, "x", &why, 200));
    EXPECT_FALSE(why.isEmpty());
    {
        // A socket of the user's that nobody listens at any more, as a crashed owner leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un a = address(path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)), 0);
        ::close(fd);
    }
    EXPECT_FALSE(CInstanceChannel::send(path, "x", &why, 200));
    CInstanceChannel owner;
    ASSERT_TRUE(owner.open(path, &why)) << why.toStdString();
    EXPECT_TRUE(CInstanceChannel::send(path, "new"));
    EXPECT_EQ(receive(owner, 1), QStringList{"new"});
}

// ---- the playback filter -----------------------------------------------------------------------------------

// A line edit that records the keys it receives.
class KeyRecorder : public QLineEdit {
  public:
    QList<int> keys;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys << event->key();
        QLineEdit::keyPressEvent(event);
    }
};

// Applies the application's playback filter to every event of this test application.
class PlaybackFilter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override { return HDRApplication::filterPlaybackEvent(event); }
};

class PlaybackTest : public testing::Test {
  protected:
    void SetUp() override {
        MP_UI_SetPlayback(0);
        MP_UI_SetPlaybackStop(0);
        edit_ = new KeyRecorder;
        edit_->resize(200, 30);
        edit_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit_));
        edit_->activateWindow();
        edit_->setFocus();
        QApplication::processEvents();
        qApp->installEventFilter(&filter_);
    }
    void TearDown() override {
        qApp->removeEventFilter(&filter_);
        MP_UI_SetPlayback(0);
        MP_UI_SetPlaybackStop(0);
        delete edit_;
    }
    PlaybackFilter filter_;
    KeyRecorder* edit_ = nullptr;
};

TEST_F(PlaybackTest, DuringPlaybackOnlyKeysPaintingAndQueuedWorkPass) {
    MP_UI_SetPlayback(1);
    QWindow* window = edit_->windowHandle();

    // Escape stops the playback and does not reach the focused widget; other keys do.
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_EQ(edit_->text(), "a");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(MP_UI_GetPlaybackStop(), 1);
    EXPECT_EQ(edit_->keys, QList<int>{Qt::Key_A});

    // Mouse clicks are lost: a click that would move the cursor leaves it where it is.
    edit_->setText("abcdef");
    edit_->setCursorPosition(6);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 15));
    EXPECT_EQ(edit_->cursorPosition(), 6);

    // Timers stand still.
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    QTest::qWait(50);
    EXPECT_FALSE(fired);

    // A worker's queued call (a pixmap request, a progress message) is delivered.
    bool delivered = false;
    QObject receiver;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    }));
    worker->start();
    worker->wait();
    QTRY_VERIFY_WITH_TIMEOUT(delivered, 2000);

    // Painting passes: a repaint reaches the widget's paint handler.
    QPointer<QLineEdit> alive(edit_);
    edit_->repaint();
    EXPECT_TRUE(alive);

    // With playback off, everything passes again: the timer that stood still now fires.
    MP_UI_SetPlayback(0);
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 15));
    EXPECT_LT(edit_->cursorPosition(), 6);
}

TEST(PlaybackFilterTable, WhichEventsPass) {
    struct Case {
        QEvent::Type type;
        bool dropped;
    } cases[] = {{QEvent::Paint, false},        {QEvent::Resize, false},        {QEvent::Close, false},
                 {QEvent::UpdateRequest, false}, {QEvent::UpdateLater, false},   {QEvent::MetaCall, false},
                 {QEvent::DeferredDelete, false}, {QEvent::Timer, true},         {QEvent::MouseButtonPress, true},
                 {QEvent::Wheel, true},          {QEvent::KeyRelease, true},     {QEvent::FocusIn, true},
                 {QEvent::DragEnter, false},     {QEvent::DragMove, false},      {QEvent::DragLeave, false},
                 {QEvent::Drop, false}};
    MP_UI_SetPlayback(1);
    for (const Case& c : cases) {
        QEvent event(c.type);
        EXPECT_EQ(HDRApplication::filterPlaybackEvent(&event), c.dropped) << "event type " << int(c.type);
    }
    MP_UI_SetPlayback(0);
    for (const Case& c : cases) {
        QEvent event(c.type);
        EXPECT_FALSE(HDRApplication::filterPlaybackEvent(&event)) << "event type " << int(c.type);
    }
}

} // namespace
