// The program-wide progress interface and its window. The operation that starts a user action creates an
// HDRProgressThread; everything it calls reports through the static operations, from any thread. The window
// appears only when the operation outlasts the show delay, and an error line keeps it open at the end until
// the user presses continue.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QThread>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The program's name for float in signal signatures.
typedef float f32;

// One progress message; copied across threads by queued signals.
struct SMessage {
    int step = -1;
    QString text;
    int kind = 0;           // 0 info, 1 warning, 2 error
    float progress = -1.0f; // new progress of the step in 0..1, -1 for none
};
Q_DECLARE_METATYPE(SMessage)

class HDRProgressThread;

class HDRProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit HDRProgressWindow(HDRProgressThread* owner);
    ~HDRProgressWindow() override;

    void setBaseTitle(const QString& title);
    // Shows the log and an enabled cancel button instead of the busy picture and returns the button, whose
    // clicked() the caller connects to its own cancel request.
    QPushButton* showCancelButton(bool showLog);
    // Keeps the window open for the user: log shown, the error line added, continue button shown.
    void showErrorState();
    unsigned highestKind() const { return m_uHighestKind; }

    QTextEdit* log() const { return m_pLog; }
    // The colour of a log line of kind 0 (info), 1 (warning) or 2 (error) under the current style.
    QColor logColour(int kind) const { return m_logColours[size_t(kind == 1 ? 1 : kind == 2 ? 2 : 0)]; }
    QProgressBar* progressBar() const { return m_pProgressBar; }
    QLabel* waitIcon() const { return m_pWaitIcon; }
    QPushButton* continueButton() const { return m_pContinueButton; }
    QPushButton* cancelButton() const { return m_pCancelButton; }

public slots:
    void receiveMessage(SMessage sMessage, f32 fOverallProgress);
    void updateWindowTitle(QString WindowTitle);
    // Shows the window and paints it at once: the work that follows on the interface thread may hold the
    // event loop, and a window shown without its first paint stays an empty rectangle until then.
    void showPainted();
    // Paints the window now when it is shown.
    void paintNow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void centerOnMainWindow();

    HDRProgressThread* m_pOwner;
    QTextEdit* m_pLog = nullptr;
    QProgressBar* m_pProgressBar = nullptr;
    QLabel* m_pWaitIcon = nullptr;
    QPushButton* m_pContinueButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    unsigned m_uHighestKind = 0;
    QString m_baseTitle;
    std::array<QColor, 3> m_logColours;
};

class HDRProgressThread : public QThread {
    Q_OBJECT
public:
    // Created on the interface thread; becomes the current progress thread. With a show delay of 0 the
    // window is on screen when the constructor returns.
    HDRProgressThread(int stepCount, int showDelayMs);
    // Finishes (waiting for continue after an error), leaves no current progress thread, deletes the window.
    ~HDRProgressThread() override;

    // Static operations; each does nothing when no progress thread is current.
    static void registerStep(int step, bool closeList);
    static void message(int step, const QString& text, int kind);
    static void message(int step, const QString& text, int kind, float value);
    static void progress(int step, float value);
    // The engine's kernels report through this one.
    static void reportProgress(int step, float value);
    // Window title = base title + " " + text + suffix.
    static void setTitle(const QString& text, const QString& suffix = QString());
    // Finishes the current progress thread without destroying it (the main window closes).
    static void finishCurrent();
    // The program is ending (a signal): the window that waits for "continue" now, and every one that would
    // wait later, continues at once.
    static void continueEveryWait();
    // True once continueEveryWait was called: the program is ending by a signal.
    static bool endingBySignal();

    static HDRProgressThread* current();

    HDRProgressWindow* window() const { return m_pWindow; }
    // Stored progress of a registered step, -1 when the step is not registered.
    float stepProgress(int step) const;
    // Sends a message to this progress thread's own window (the error line of the error state).
    void sendOwn(const SMessage& message);

signals:
    void showWindow();
    void repaintWindow();
    void sendMessage(SMessage, f32);
    void updateWindowTitle(QString Title);

public slots:
    void continueClicked();

protected:
    void run() override;

private:
    struct StepEntry {
        int step = 0;
        std::atomic<float> progress{0.0f};
    };
    // Steps are few (one per kind of operation); the table has room for all of them and never moves, so
    // senders read it without a lock while registration appends.
    static constexpr int kMaxSteps = 64;

    static void send(const SMessage& message);
    void sendLocked(const SMessage& message);
    void finish();

    std::array<StepEntry, kMaxSteps> m_steps;
    std::atomic<int> m_stepCount{0};   // entries of m_steps in use
    std::mutex m_registerMutex;        // serialises registration
    unsigned m_uSteps;                 // divisor of the overall progress
    std::atomic<bool> m_bStepListClosed{false};
    std::atomic<unsigned> m_uHighestKind{0};

    // Guards the flags below and pairs with the condition. Standard primitives, so that thread checkers
    // see the waits.
    std::mutex m_mutex;
    bool m_bFinished = false;
    bool m_bWaitingForContinue = false;
    bool m_bFinishDone = false;
    int m_iShowDelay;
    std::condition_variable m_condition;
    HDRProgressWindow* m_pWindow = nullptr;
};

// An operation (everything a user action computes under its progress window) pumps the event loop for that
// window on its own thread, between its kernel runs and inside them: timers, socket notifiers and queued calls
// are delivered there. So does the real-time slider preview between its steps. A slot reached from there that
// starts work of its own would run inside the running operation, on the engine's and the pipeline's shared
// buffers. Such slots ask the gate first and put their work off until the operation has ended. What waits
// forms one queue, run in the order it came.
class HDROperationGate {
public:
    // True while an operation runs on the calling thread: a progress window of this thread is current, the
    // engine's run lock is held here (a kernel runs beneath), or, on the interface thread, the real-time
    // slider preview runs (a Hold lives).
    static bool busy();
    // Runs work at once when no operation runs on the calling thread and nothing kept waits before it;
    // otherwise keeps it and runs it on this thread once the operation has ended, unless context is gone by
    // then. Kept work runs in the order it came; work given again under the same non-null key while its
    // earlier form still waits replaces that one in its place (a refresh is needed once, with the latest
    // state). Work given while kept work runs (from a dialog or a progress window it opens) follows it.
    // Called on the interface thread.
    static void whenFree(QObject* context, std::function<void()> work, const void* key = nullptr);
    // As whenFree, for what opens something from outside (a later start's command line, a drop): it waits
    // also while a modal dialog is open, so that nothing is opened underneath a question. Work that does not
    // wait for dialogs passes it meanwhile; among themselves such openings keep their order. Once the program
    // is ending by a signal, such work still waiting is dropped.
    static void whenFreeOfDialogs(QObject* context, std::function<void()> work);
    // The number of works kept.
    static int waiting();

    // The interface thread counts as busy while one lives: the real-time slider preview holds one from its
    // click until the click returns, also through its last step, when its playback has ended but it still
    // processes events and computes its last frame. What waits follows from the event loop once the last
    // one has gone.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

private:
    friend class HDRProgressThread;
    // An operation has ended (a progress window, the last Hold).
    static void operationEnded();
    static void runWaiting();
    static void scheduleRetry(int delayMs);
};
