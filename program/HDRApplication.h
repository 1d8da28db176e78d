// The program's application object: one running instance per user and settings folder, the channel over
// which a later start hands its command line to the running one, and the event filter of real-time playback.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// The single-instance channel: a local socket in a folder only the user can enter, named after the program's
// key and the settings folder. A sender connects, writes "1" + the message in UTF-8 + NUL (at most kSize
// bytes, the rest cut) and disconnects. The owner takes each connection's bytes as one message: byte 0 is
// the state ("0" nothing, any other byte a message), then the text up to the first NUL or the end. Messages
// wait in their order until the next poll. Both ends refuse a peer that runs as another user.
class CInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kSize = 4096;

    explicit CInstanceChannel(QObject* parent = nullptr);
    ~CInstanceChannel() override;

    // The folder the channels lie in: the program's private working folder ($XDG_RUNTIME_DIR when it is a
    // folder of the user's that nobody else may enter, else a 0700 folder in the user's cache folder, never
    // a name in the shared temporary folder). Empty, with the reason in why, otherwise.
    static QString privateFolder(QString* why = nullptr);
    // The channel's path for the program's key and a settings folder, in privateFolder(). Empty, with the
    // reason in why, when there is no such folder or the path is too long for a local socket.
    static QString endpoint(const QString& key, const QString& settingsFolder, QString* why = nullptr);
    // The user id of the process at the other end of a connected local socket; -1 when it cannot be read.
    static long long peerUid(qintptr socketDescriptor);

    // The owner listens at the path. A socket of the user's that a crashed owner left there is replaced;
    // anything else there (another user's, or no socket) is refused.
    bool open(const QString& path, QString* why = nullptr);
    bool isOpen() const { return m_listenFd >= 0; }
    // Hands one message to the owner listening at the path. Waits at most timeoutMs for an owner that is
    // still starting. False when nothing was delivered: no owner, or an endpoint or owner of another user.
    static bool send(const QString& path, const QString& message, QString* why = nullptr, int timeoutMs = 5000);
    // Emits messageAvailable once for each message that arrived since the last poll, in their order. True
    // when one was emitted.
    bool poll();

signals:
    void messageAvailable(QString message);
    // A message has arrived whole and waits for poll().
    void messageWaiting();

private:
    struct Incoming {
        QSocketNotifier* notifier = nullptr;
        QByteArray bytes;
    };
    void acceptConnections();
    void readFrom(int fd);
    void finish(int fd);
    void close();

    int m_listenFd = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::map<int, Incoming> m_incoming;
    QStringList m_waiting;
};

class HDRApplication : public QApplication {
    Q_OBJECT
public:
    // key: the program's single-instance key. The lock file "instance.lock" in lockFolder (the settings
    // folder) decides who owns the channel of that folder: its holder receives, every other start with the
    // same folder is a sender.
    HDRApplication(int& argc, char** argv, const QString& key, const QString& lockFolder);
    ~HDRApplication() override;

    bool isRunning() const { return m_bRunning; }
    // False, writing nothing, when no other instance runs or its channel cannot be reached safely.
    bool sendMessage(const QString& message);
    // Why this start has no channel (it then receives no hand-overs, or cannot hand its command line over);
    // empty while the channel works.
    QString channelProblem() const { return m_sChannelProblem; }
    // Starts the 100 ms poll of the channel (owner only). A hand-over that arrived earlier waits until then.
    void startPolling();

    // True when the event is to be dropped while real-time playback runs; Escape also raises the stop flag.
    // Events whose receiver passes (below) are never dropped.
    static bool filterPlaybackEvent(QEvent* event, QObject* receiver = nullptr);
    // The events of the object and of its children pass while real-time playback runs: what must go on during
    // a preview, the single-instance channel (its connections and its poll, so that a hand-over joins the
    // queue of what opens when it comes) and the signal's close. Forgotten when the object is destroyed.
    // Called on the interface thread.
    static void passDuringPlayback(QObject* object);

signals:
    void messageAvailable(QString message);

public slots:
    void checkForMessage();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_bRunning = false;
    QString m_sEndpoint;
    QString m_sChannelProblem;
    std::unique_ptr<QLockFile> m_lock;
    CInstanceChannel* m_pChannel = nullptr;
    QTimer* m_pPollTimer = nullptr;
};
