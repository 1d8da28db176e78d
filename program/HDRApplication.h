// The program's application object: one running instance per user, the channel over which a later start
// hands its command line to the running one, and the event filter of real-time playback.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QLockFile>
#include <QSharedMemory>
#include <QString>

#include <memory>

class QTimer;

// The single-instance channel: a 4096-byte shared segment. Byte 0 is the state ("0" idle, anything else a
// message waiting); from byte 1 on the message in UTF-8, ended by a NUL byte or by the end of the segment.
class CInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kSize = 4096;

    explicit CInstanceChannel(QObject* parent = nullptr);
    ~CInstanceChannel() override;

    // The owner attaches to a segment a crashed owner left behind, or creates one, and marks it idle.
    bool open(const QString& nativeKey);
    // A sender attaches to the owner's segment (when it already exists).
    bool attach(const QString& nativeKey);
    bool isAttached() const { return m_memory.isAttached(); }

    // Writes "1" + the message + NUL from the start of the segment, cut at its capacity; never waits.
    bool send(const QString& message);
    // Polls once: a waiting message is emitted as messageAvailable and the state set back to idle. True
    // when a message was picked up.
    bool poll();

signals:
    void messageAvailable(QString message);

private:
    QSharedMemory m_memory;
};

class HDRApplication : public QApplication {
    Q_OBJECT
public:
    // key: the program's single-instance key. The per-user lock file "instance.lock" in lockFolder decides
    // who owns the channel: its holder receives, every other start is a sender.
    HDRApplication(int& argc, char** argv, const QString& key, const QString& lockFolder);
    ~HDRApplication() override;

    bool isRunning() const { return m_bRunning; }
    // False, writing nothing, when no other instance runs (or its channel cannot be reached).
    bool sendMessage(const QString& message);
    // Starts the 100 ms poll of the channel (owner only). A hand-over that arrived earlier waits in the
    // segment until then.
    void startPolling();

    // The segment name of a key for the current user: key + "_" + the user id.
    static QString segmentKey(const QString& key);
    // True when the event is to be dropped while real-time playback runs; Escape also raises the stop flag.
    static bool filterPlaybackEvent(QEvent* event);

signals:
    void messageAvailable(QString message);

public slots:
    void checkForMessage();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_bRunning = false;
    QString m_sSegmentKey;
    std::unique_ptr<QLockFile> m_lock;
    CInstanceChannel* m_pChannel = nullptr;
    QTimer* m_pPollTimer = nullptr;
};
