#include "program/HDRApplication.h"

#include "engine/mp_settings.h"
#include "engine/mp_settings_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The objects whose events pass during real-time playback; interface thread only.
std::vector<QObject*> g_passDuringPlayback;

bool passesDuringPlayback(const QObject* receiver) {
    if (!receiver)
        return false;
    const QObject* parent = receiver->parent();
    for (const QObject* object : g_passDuringPlayback)
        if (object == receiver || object == parent)
            return true;
    return false;
}

// Gives the reason to the caller that asked for one; false.
bool refuse(QString* why, const QString& problem) {
    if (why)
        *why = problem;
    return false;
}

bool socketAddress(const QString& path, sockaddr_un* address) {
    const QByteArray encoded = QFile::encodeName(path);
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (size_t(encoded.size()) >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    return true;
}

// Waits until the descriptor is ready for the events or the time is up.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, qMax(0, timeoutMs));
    } while (n < 0 && errno == EINTR);
    return n == 1 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

} // namespace

// ---- the channel --------------------------------------------------------------------------------------------

CInstanceChannel::CInstanceChannel(QObject* parent) : QObject(parent) {}

CInstanceChannel::~CInstanceChannel() { close(); }

QString CInstanceChannel::privateFolder(QString* why) { return SettingsFolder::privateWorkFolder(why); }

QString CInstanceChannel::endpoint(const QString& key, const QString& settingsFolder, QString* why) {
    const QString folder = privateFolder(why);
    if (folder.isEmpty())
        return QString();
    // One channel per settings folder, as there is one lock per settings folder.
    QString canonical = QFileInfo(settingsFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(settingsFolder).absolutePath());
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex().left(16);
    const QString path = folder + '/' + key + '-' + QString::fromLatin1(digest);
    if (size_t(QFile::encodeName(path).size()) >= sizeof(sockaddr_un{}.sun_path)) {
        if (why)
            *why = path + " is too long for a local socket";
        return QString();
    }
    return path;
}

long long CInstanceChannel::peerUid(qintptr socketDescriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (socketDescriptor < 0 ||
        ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return -1;
    return static_cast<long long>(credentials.uid);
}

bool CInstanceChannel::open(const QString& path, QString* why) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return refuse(why, path + " is too long for a local socket");
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
            return refuse(why, path + " is taken by something that is not this user's channel");
        // A crashed owner's socket; the lock says no owner runs.
        ::unlink(encoded.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return refuse(why, path + ": " + systemError());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(encoded.constData(), 0600) != 0 || ::lstat(encoded.constData(), &st) != 0 ||
        ::listen(fd, 16) != 0) {
        const QString problem = path + ": " + systemError();
        ::close(fd);
        return refuse(why, problem);
    }
    m_listenFd = fd;
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &CInstanceChannel::acceptConnections);
    return true;
}

void CInstanceChannel::close() {
    for (auto& entry : m_incoming) {
        delete entry.second.notifier;
        ::close(entry.first);
    }
    m_incoming.clear();
    if (m_listenFd < 0)
        return;
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    ::close(m_listenFd);
    m_listenFd = -1;
    // The socket file goes with the channel, unless another owner's has taken its place since.
    const QByteArray encoded = QFile::encodeName(m_path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(encoded.constData());
}

void CInstanceChannel::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Only the user's own starts may hand over.
        if (peerUid(fd) != static_cast<long long>(::geteuid())) {
            std::fputs("Hand-over refused: the sender is another user\n", stdout);
            std::fflush(stdout);
            ::close(fd);
            continue;
        }
        Incoming& incoming = m_incoming[fd];
        incoming.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(incoming.notifier, &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        readFrom(fd);
    }
}

void CInstanceChannel::readFrom(int fd) {
    auto it = m_incoming.find(fd);
    if (it == m_incoming.end())
        return;
    QByteArray& bytes = it->second.bytes;
    for (;;) {
        char buffer[kSize];
        const ssize_t n = ::read(fd, buffer, size_t(kSize - bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // more to come
        if (n > 0)
            bytes.append(buffer, int(n));
        // A message ends at its NUL, at the channel's size, or when the sender closes.
        if (n <= 0 || bytes.size() >= kSize || bytes.indexOf('\0', 1) > 0) {
            finish(fd);
            return;
        }
    }
}

void CInstanceChannel::finish(int fd) {
    auto it = m_incoming.find(fd);
    if (it == m_incoming.end())
        return;
    const QByteArray bytes = it->second.bytes;
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    m_incoming.erase(it);
    ::close(fd);
    if (bytes.isEmpty() || bytes.at(0) == '0')
        return;
    const qsizetype end = bytes.indexOf('\0', 1);
    m_waiting << QString::fromUtf8(bytes.constData() + 1, (end < 0 ? bytes.size() : end) - 1);
    emit messageWaiting();
}

bool CInstanceChannel::send(const QString& path, const QString& message, QString* why, int timeoutMs) {
    QByteArray bytes = "1" + message.toUtf8();
    bytes.append('\0');
    bytes.truncate(kSize);
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return refuse(why, path + " is too long for a local socket");
    const QByteArray encoded = QFile::encodeName(path);
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    QString problem;
    for (;;) {
        struct stat st {};
        if (::lstat(encoded.constData(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
                return refuse(why, path + " is not this user's channel");
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return refuse(why, path + ": " + systemError());
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                // The command line goes to a program of the user's only.
                if (peerUid(fd) != static_cast<long long>(::geteuid())) {
                    ::close(fd);
                    return refuse(why, "the program listening at " + path + " is another user's");
                }
                qsizetype done = 0;
                while (done < bytes.size()) {
                    const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
                    if (n > 0) {
                        done += n;
                    } else if (n < 0 && errno == EINTR) {
                        continue;
                    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && remaining() > 0) {
                        waitFor(fd, POLLOUT, remaining());
                    } else {
                        break;
                    }
                }
                const QString error = systemError();
                ::close(fd);
                if (done < bytes.size())
                    return refuse(why, path + ": " + error);
                return true;
            }
            // No owner listens yet (it has just taken the lock), or its queue is full.
            problem = path + ": " + systemError();
            ::close(fd);
        } else if (errno != ENOENT) {
            return refuse(why, path + ": " + systemError());
        } else {
            problem = "no running program listens at " + path;
        }
        if (remaining() <= 0)
            return refuse(why, problem);
        QThread::msleep(50);
    }
}

bool CInstanceChannel::poll() {
    if (m_waiting.isEmpty())
        return false;
    // Receivers may run event loops that poll again: each message is taken before it is announced.
    while (!m_waiting.isEmpty())
        emit messageAvailable(m_waiting.takeFirst());
    return true;
}

// ---- the application ----------------------------------------------------------------------------------------

HDRApplication::HDRApplication(int& argc, char** argv, const QString& key, const QString& lockFolder)
    : QApplication(argc, argv) {
    installEventFilter(this);
    QDir().mkpath(lockFolder);
    m_lock = std::make_unique<QLockFile>(QDir(lockFolder).filePath("instance.lock"));
    m_lock->setStaleLockTime(0);
    QString why;
    m_sEndpoint = CInstanceChannel::endpoint(key, lockFolder, &why);
    if (!m_lock->tryLock(0)) {
        // Another start holds the lock: this one only hands over its command line.
        m_bRunning = true;
        if (m_sEndpoint.isEmpty())
            m_sChannelProblem = why;
        return;
    }
    m_bRunning = false;
    m_pChannel = new CInstanceChannel(this);
    connect(m_pChannel, &CInstanceChannel::messageAvailable, this, &HDRApplication::messageAvailable);
    if (m_sEndpoint.isEmpty() || !m_pChannel->open(m_sEndpoint, &why)) {
        qDebug("Unable to create single instance.");
        m_sChannelProblem = why;
        return;
    }
    m_pPollTimer = new QTimer(this);
    m_pPollTimer->setInterval(100);
    connect(m_pPollTimer, &QTimer::timeout, this, &HDRApplication::checkForMessage);
    // Once polling runs, a hand-over is announced as soon as it has arrived whole, from the event loop: it
    // joins the queue of what opens in its place before a later drop, also during a real-time preview.
    connect(
        m_pChannel, &CInstanceChannel::messageWaiting, this,
        [this] {
            if (m_pPollTimer->isActive())
                checkForMessage();
        },
        Qt::QueuedConnection);
    passDuringPlayback(m_pChannel);
    passDuringPlayback(m_pPollTimer);
}

HDRApplication::~HDRApplication() {
    removeEventFilter(this);
    delete m_pChannel;
    m_pChannel = nullptr;
    if (m_lock)
        m_lock->unlock();
}

bool HDRApplication::sendMessage(const QString& message) {
    if (!m_bRunning || m_sEndpoint.isEmpty())
        return false;
    QString why;
    if (CInstanceChannel::send(m_sEndpoint, message, &why))
        return true;
    m_sChannelProblem = why;
    return false;
}

void HDRApplication::startPolling() {
    if (m_pPollTimer && !m_pPollTimer->isActive())
        m_pPollTimer->start();
}

void HDRApplication::checkForMessage() {
    if (m_pChannel)
        m_pChannel->poll();
}

bool HDRApplication::event(QEvent* event) {
    // Files reach a running instance only through the channel.
    if (event->type() == QEvent::FileOpen) {
        event->accept();
        return true;
    }
    return QApplication::event(event);
}

bool HDRApplication::eventFilter(QObject* watched, QEvent* event) {
    if (filterPlaybackEvent(event, watched))
        return true;
    return QApplication::eventFilter(watched, event);
}

void HDRApplication::passDuringPlayback(QObject* object) {
    if (!object || std::find(g_passDuringPlayback.begin(), g_passDuringPlayback.end(), object) !=
                       g_passDuringPlayback.end())
        return;
    g_passDuringPlayback.push_back(object);
    QObject::connect(object, &QObject::destroyed, [object] {
        g_passDuringPlayback.erase(std::remove(g_passDuringPlayback.begin(), g_passDuringPlayback.end(), object),
                                   g_passDuringPlayback.end());
    });
}

bool HDRApplication::filterPlaybackEvent(QEvent* event, QObject* receiver) {
    if (MP_UI_GetPlayback() != 1)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            MP_UI_SetPlaybackStop(1);
            return true;
        }
        return false;
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Close:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    // Queued calls and deferred deletes carry a worker's pixmap request and progress messages: dropping
    // them would leave the worker waiting for ever.
    case QEvent::MetaCall:
    case QEvent::DeferredDelete:
    // A drag from another program is taken as it is at any other time (what is dropped opens once the
    // preview has ended); dropped here, the drag would be refused and snap back.
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return false;
    default:
        // Only what the channel and the signal's close are told (their notifiers and timers) passes besides.
        return !passesDuringPlayback(receiver);
    }
}
