#include "program/HDRApplication.h"

#include "engine/mp_settings.h"

#include <QDir>
#include <QKeyEvent>
#include <QTimer>

#include <cstring>
#include <unistd.h>

// ---- the channel --------------------------------------------------------------------------------------------

CInstanceChannel::CInstanceChannel(QObject* parent) : QObject(parent) {}

CInstanceChannel::~CInstanceChannel() {
    if (m_memory.isAttached())
        m_memory.detach();
}

bool CInstanceChannel::open(const QString& key) {
    m_memory.setKey(key);
    // A segment that survives a crashed owner is taken over; otherwise a new one is made.
    if (!m_memory.attach(QSharedMemory::ReadWrite) && !m_memory.create(kSize, QSharedMemory::ReadWrite))
        return false;
    if (m_memory.size() < 1) {
        m_memory.detach();
        return false;
    }
    m_memory.lock();
    static_cast<char*>(m_memory.data())[0] = '0';
    m_memory.unlock();
    return true;
}

bool CInstanceChannel::attach(const QString& key) {
    if (m_memory.isAttached())
        return true;
    m_memory.setKey(key);
    if (!m_memory.attach(QSharedMemory::ReadWrite))
        return false;
    if (m_memory.size() < 1) {
        m_memory.detach();
        return false;
    }
    return true;
}

bool CInstanceChannel::send(const QString& message) {
    if (!m_memory.isAttached())
        return false;
    QByteArray bytes = "1" + message.toUtf8();
    bytes.append('\0');
    m_memory.lock();
    const qsizetype capacity = m_memory.size();
    std::memcpy(m_memory.data(), bytes.constData(), static_cast<size_t>(qMin(capacity, bytes.size())));
    m_memory.unlock();
    return true;
}

bool CInstanceChannel::poll() {
    if (!m_memory.isAttached())
        return false;
    m_memory.lock();
    const QByteArray copy(static_cast<const char*>(m_memory.constData()), m_memory.size());
    m_memory.unlock();
    if (copy.isEmpty() || copy.at(0) == '0')
        return false;
    const qsizetype end = copy.indexOf('\0', 1);
    const QString text = QString::fromUtf8(copy.constData() + 1, (end < 0 ? copy.size() : end) - 1);
    // Idle again before the receivers run: a start during their work leaves its message for the next poll.
    m_memory.lock();
    static_cast<char*>(m_memory.data())[0] = '0';
    m_memory.unlock();
    emit messageAvailable(text);
    return true;
}

// ---- the application ----------------------------------------------------------------------------------------

HDRApplication::HDRApplication(int& argc, char** argv, const QString& key, const QString& lockFolder)
    : QApplication(argc, argv) {
    installEventFilter(this);
    m_pChannel = new CInstanceChannel(this);
    connect(m_pChannel, &CInstanceChannel::messageAvailable, this, &HDRApplication::messageAvailable);
    QDir().mkpath(lockFolder);
    m_lock = std::make_unique<QLockFile>(QDir(lockFolder).filePath("instance.lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Another start holds the lock: this one only hands over its command line.
        m_bRunning = true;
        m_sSegmentKey = segmentKey(key);
        m_pChannel->attach(m_sSegmentKey);
        return;
    }
    m_bRunning = false;
    if (!m_pChannel->open(segmentKey(key))) {
        qDebug("Unable to create single instance.");
        return;
    }
    m_pPollTimer = new QTimer(this);
    m_pPollTimer->setInterval(100);
    connect(m_pPollTimer, &QTimer::timeout, this, &HDRApplication::checkForMessage);
}

HDRApplication::~HDRApplication() {
    removeEventFilter(this);
    delete m_pChannel;
    m_pChannel = nullptr;
    if (m_lock)
        m_lock->unlock();
}

QString HDRApplication::segmentKey(const QString& key) { return key + "_" + QString::number(::getuid()); }

bool HDRApplication::sendMessage(const QString& message) {
    if (!m_bRunning || !m_pChannel)
        return false;
    // The owner makes its segment right after taking the lock; a start in between attaches now.
    if (!m_pChannel->isAttached() && !m_pChannel->attach(m_sSegmentKey))
        return false;
    return m_pChannel->send(message);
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
    if (filterPlaybackEvent(event))
        return true;
    return QApplication::eventFilter(watched, event);
}

bool HDRApplication::filterPlaybackEvent(QEvent* event) {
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
        return false;
    default:
        return true;
    }
}
