#include "hdr_progress.h"

#include "widget_host.h"

#include "engine/mp_tasks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWriteLocker>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>

namespace {

// The current progress thread. The atomic lets a report without a progress thread cost one load; the
// lock keeps a progress thread from going away while a sender on another thread uses it.
QReadWriteLock g_currentLock;
std::atomic<HDRProgressThread*> g_current{nullptr};
// Set once the program ends by a signal: no progress window waits for "continue" any more.
std::atomic<bool> g_continueEveryWait{false};

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

const char* const kLogSheet =
    "QTextEdit { border: 1px solid #STYLE_BORDERCOLOR; "
    "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #STYLE_BACKGROUND+3, "
    "stop: 1 #STYLE_BACKGROUND+2); } "
    "QScrollBar:vertical { width: 11px; margin: 22px 0px 22px 0px; } "
    "QScrollBar::handle:vertical { min-height: 20px; background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, "
    "stop: 0 #STYLE_MAINCOLOR-2, stop: 0.5 #STYLE_MAINCOLOR, stop: 1 #STYLE_MAINCOLOR-1); } "
    "QScrollBar::handle:vertical:hover { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, "
    "stop: 0 #STYLE_MAINCOLOR, stop: 0.5 #STYLE_MAINCOLOR+3, stop: 1 #STYLE_MAINCOLOR+1); } "
    "QScrollBar::add-line:vertical { height: 20px; subcontrol-position: bottom; subcontrol-origin: margin; } "
    "QScrollBar::sub-line:vertical { height: 20px; subcontrol-position: top; subcontrol-origin: margin; } "
    "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { width: 3px; height: 3px; "
    "background: white; }";

const char* const kBarSheet =
    "QProgressBar { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #STYLE_BACKGROUND, "
    "stop: 0.5 #STYLE_BACKGROUND+1, stop: 1 #STYLE_BACKGROUND); border: 1px solid #STYLE_BORDERCOLOR; "
    "border-radius: STYLE_BORDERRADIUS; font-weight: bold; font-size: 11px; text-align: center; "
    "color: #STYLE_PROBARTEXTCOL; } "
    "QProgressBar::chunk { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
    "stop: 0 #STYLE_MAINCOLOR-1, stop: 0.5 #STYLE_MAINCOLOR+3, stop: 1 #STYLE_MAINCOLOR-2); "
    "border-radius: STYLE_BORDERRADIUS-2; margin: 2px; }";

const char* const kButtonSheet =
    "QPushButton { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #STYLE_BACKGROUND+3, "
    "stop: 1 #STYLE_BACKGROUND+2); border: 1px solid #STYLE_BORDERCOLOR; border-radius: STYLE_BORDERRADIUS-1; } "
    "QPushButton:disabled { background-color: #STYLE_BACKGROUND; border: 1px solid #STYLE_BORDERCOLOR; } "
    "QPushButton:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #STYLE_MAINCOLOR-2, "
    "stop: 1 #STYLE_MAINCOLOR-2); border: 1px solid #STYLE_MAINCOLOR+3; } "
    "QPushButton:hover:checked { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
    "stop: 0 #STYLE_MAINCOLOR, stop: 1 #STYLE_MAINCOLOR-1); border: 1px solid #STYLE_MAINCOLOR+3; } "
    "QPushButton:checked { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
    "stop: 0 #STYLE_MAINCOLOR-1, stop: 1 #STYLE_MAINCOLOR-2); border: 1px solid #STYLE_MAINCOLOR; } "
    "QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
    "stop: 0 #STYLE_MAINCOLOR-2, stop: 1 #STYLE_MAINCOLOR); border: 1px solid #STYLE_MAINCOLOR+3; }";

} // namespace

// ---- window

HDRProgressWindow::HDRProgressWindow(HDRProgressThread* owner) : QWidget(nullptr), m_pOwner(owner) {
    // A title bar without system buttons, always on top.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 5, 10, 5);
    auto* logRow = new QHBoxLayout;
    logRow->setContentsMargins(0, 0, 0, 0);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    column->addLayout(logRow);
    column->addLayout(barRow);

    m_pLog = new QTextEdit(this);
    m_pLog->setReadOnly(true);
    m_pLog->setFixedHeight(200);
    m_pLog->setStyleSheet(WidgetHost::resolveStyleSheet(kLogSheet));
    // The line colours by kind: light green, yellow and red where they read on the log (the dark styles);
    // the style engine gives darker (or lighter) tones of the same hues where they would not. Without a style
    // engine the colours stay the light ones.
    const struct {
        const char* placeholder;
        QColor light;
    } kinds[3] = {{"#STYLE_LOGINFO", QColor(128, 255, 128)},
                  {"#STYLE_LOGWARNING", QColor(255, 255, 128)},
                  {"#STYLE_LOGERROR", QColor(255, 128, 128)}};
    for (int k = 0; k < 3; ++k) {
        const QColor resolved(WidgetHost::resolveStyleSheet(QString::fromLatin1(kinds[k].placeholder)).trimmed());
        m_logColours[size_t(k)] = resolved.isValid() ? resolved : kinds[k].light;
    }
    m_pLog->hide();
    logRow->addWidget(m_pLog);

    m_pProgressBar = new QProgressBar(this);
    m_pProgressBar->setFixedWidth(400);
    m_pProgressBar->setRange(0, 100);
    m_pProgressBar->setValue(0);
    m_pProgressBar->setTextVisible(true);
    m_pProgressBar->setStyleSheet(WidgetHost::resolveStyleSheet(kBarSheet));
    barRow->addWidget(m_pProgressBar);

    m_pWaitIcon = new QLabel(this);
    m_pWaitIcon->setPixmap(QIcon::fromTheme("ProgressWait").pixmap(32));
    m_pWaitIcon->setAlignment(Qt::AlignCenter);
    m_pWaitIcon->setScaledContents(false);
    m_pWaitIcon->setFixedSize(34, 34);
    barRow->addWidget(m_pWaitIcon);

    const QString buttonSheet = WidgetHost::resolveStyleSheet(kButtonSheet);
    m_pContinueButton = new QPushButton(this);
    m_pContinueButton->setIcon(QIcon::fromTheme("ProgressContinue"));
    m_pContinueButton->setFixedSize(34, 34);
    m_pContinueButton->setToolTip(toolTipText(tr("Fortfahren")));
    m_pContinueButton->setStyleSheet(buttonSheet);
    m_pContinueButton->hide();
    barRow->addWidget(m_pContinueButton);

    m_pCancelButton = new QPushButton(this);
    m_pCancelButton->setIcon(QIcon::fromTheme("ProgressStop"));
    m_pCancelButton->setFixedSize(34, 34);
    m_pCancelButton->setToolTip(toolTipText(tr("Abbrechen")));
    m_pCancelButton->setStyleSheet(buttonSheet);
    m_pCancelButton->setEnabled(false);
    m_pCancelButton->hide();
    barRow->addWidget(m_pCancelButton);

    centerOnMainWindow();
}

HDRProgressWindow::~HDRProgressWindow() = default;

void HDRProgressWindow::setBaseTitle(const QString& title) {
    m_baseTitle = title;
    setWindowTitle(title);
}

void HDRProgressWindow::centerOnMainWindow() {
    // The window keeps a fixed size, but that size follows the content: when the log or a button appears,
    // the window grows to show it instead of squeezing it.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    CenterOnMainWindow(this);
    setFixedSize(size());
}

void HDRProgressWindow::receiveMessage(SMessage sMessage, f32 fOverallProgress) {
    if (!sMessage.text.isEmpty()) {
        const QColor colour = m_logColours[sMessage.kind == 1 ? 1 : sMessage.kind == 2 ? 2 : 0];
        // Appended as a plain-text paragraph: file names and messages are never read as markup.
        QTextCursor cursor(m_pLog->document());
        cursor.movePosition(QTextCursor::End);
        if (!m_pLog->document()->isEmpty())
            cursor.insertBlock();
        QTextCharFormat format;
        format.setForeground(colour);
        cursor.insertText(sMessage.text, format);
        m_pLog->verticalScrollBar()->setValue(m_pLog->verticalScrollBar()->maximum());
    }
    // The overall progress only rises; a report computed earlier on another thread but delivered later
    // must not move the bar back.
    if (fOverallProgress > 0.0f)
        m_pProgressBar->setValue(std::max(m_pProgressBar->value(), int(fOverallProgress * 100.0f)));
    m_uHighestKind = std::max(m_uHighestKind, unsigned(sMessage.kind));
}

void HDRProgressWindow::showPainted() {
    show();
    // The window system exposes a new window a moment after it is mapped; wait for that (a short while at
    // most), then paint.
    QElapsedTimer waited;
    waited.start();
    const QPointer<HDRProgressWindow> self(this);
    while (self && !testAttribute(Qt::WA_Mapped) && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (self)
        paintNow();
}

void HDRProgressWindow::paintNow() {
    if (isVisible())
        repaint();
}

void HDRProgressWindow::updateWindowTitle(QString WindowTitle) { setWindowTitle(m_baseTitle + " " + WindowTitle); }

QPushButton* HDRProgressWindow::showCancelButton(bool showLog) {
    m_pWaitIcon->hide();
    m_pContinueButton->hide();
    m_pCancelButton->setEnabled(true);
    m_pCancelButton->show();
    if (showLog)
        m_pLog->show();
    centerOnMainWindow();
    return m_pCancelButton;
}

void HDRProgressWindow::showErrorState() {
    m_pWaitIcon->hide();
    m_pContinueButton->show();
    SMessage line;
    line.step = 0;
    line.text = tr("Es ist ein Fehler aufgetreten, Protokoll oder fortfahren");
    line.kind = 2;
    line.progress = -1.0f;
    m_pOwner->sendOwn(line);
    m_pLog->show();
    centerOnMainWindow();
}

void HDRProgressWindow::closeEvent(QCloseEvent* event) {
    // The window goes only with its progress thread.
    event->ignore();
}

// ---- progress thread

HDRProgressThread::HDRProgressThread(int stepCount, int showDelayMs)
    : m_uSteps(unsigned(std::max(stepCount, 0))), m_iShowDelay(std::max(showDelayMs, 0)) {
    const QString baseTitle = tr("Fortschritt");

    m_pWindow = new HDRProgressWindow(this);
    m_pWindow->setBaseTitle(baseTitle);
    m_pWindow->setStyleSheet(WidgetHost::resolveStyleSheet("QWidget { background-color: #STYLE_BACKGROUND; }"));

    connect(this, &HDRProgressThread::showWindow, m_pWindow, &HDRProgressWindow::showPainted, Qt::QueuedConnection);
    connect(this, &HDRProgressThread::repaintWindow, m_pWindow, &HDRProgressWindow::paintNow, Qt::QueuedConnection);
    connect(this, &HDRProgressThread::sendMessage, m_pWindow, &HDRProgressWindow::receiveMessage,
            Qt::QueuedConnection);
    connect(this, &HDRProgressThread::updateWindowTitle, m_pWindow, &HDRProgressWindow::updateWindowTitle,
            Qt::QueuedConnection);
    connect(m_pWindow->continueButton(), &QPushButton::clicked, this, &HDRProgressThread::continueClicked,
            Qt::QueuedConnection);

    qRegisterMetaType<SMessage>("SMessage");
    qRegisterMetaType<f32>("f32");

    // Current only once the window can receive: a report from another thread is never lost in between.
    {
        QWriteLocker lock(&g_currentLock);
        g_current.store(this, std::memory_order_release);
    }

    if (m_iShowDelay == 0) {
        emit showWindow();
        emit repaintWindow();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    start(QThread::InheritPriority);
}

HDRProgressThread::~HDRProgressThread() {
    finish();
    {
        QWriteLocker lock(&g_currentLock);
        g_current.store(nullptr, std::memory_order_release);
    }
    delete m_pWindow;
    m_pWindow = nullptr;
    HDROperationGate::operationEnded();
}

HDRProgressThread* HDRProgressThread::current() { return g_current.load(std::memory_order_acquire); }

void HDRProgressThread::registerStep(int step, bool closeList) {
    if (!g_current.load(std::memory_order_acquire))
        return;
    QReadLocker lock(&g_currentLock);
    HDRProgressThread* self = g_current.load(std::memory_order_acquire);
    if (!self)
        return;
    std::lock_guard<std::mutex> registering(self->m_registerMutex);
    if (self->m_bStepListClosed.load())
        return;
    const int n = self->m_stepCount.load(std::memory_order_relaxed);
    bool known = false;
    for (int i = 0; i < n && !known; ++i)
        known = self->m_steps[i].step == step;
    if (!known && n < kMaxSteps) {
        self->m_steps[n].step = step;
        self->m_steps[n].progress.store(0.0f, std::memory_order_relaxed);
        self->m_stepCount.store(n + 1, std::memory_order_release);
    }
    self->m_bStepListClosed.store(closeList);
}

void HDRProgressThread::message(int step, const QString& text, int kind) {
    if (!g_current.load(std::memory_order_acquire))
        return;
    SMessage m;
    m.step = step;
    m.text = text;
    m.kind = kind;
    m.progress = -1.0f;
    send(m);
}

void HDRProgressThread::message(int step, const QString& text, int kind, float value) {
    if (!g_current.load(std::memory_order_acquire))
        return;
    SMessage m;
    m.step = step;
    m.text = text;
    m.kind = kind;
    m.progress = value;
    send(m);
}

void HDRProgressThread::progress(int step, float value) {
    if (!g_current.load(std::memory_order_acquire))
        return;
    SMessage m;
    m.step = step;
    m.kind = 0;
    m.progress = value;
    send(m);
}

void HDRProgressThread::reportProgress(int step, float value) { progress(step, value); }

void HDRProgressThread::setTitle(const QString& text, const QString& suffix) {
    if (!g_current.load(std::memory_order_acquire))
        return;
    QReadLocker lock(&g_currentLock);
    if (HDRProgressThread* self = g_current.load(std::memory_order_acquire)) {
        emit self->updateWindowTitle(text + suffix);
        emit self->repaintWindow();
    }
}

void HDRProgressThread::finishCurrent() {
    // Called on the interface thread, which owns every progress thread, so none can go away meanwhile.
    if (HDRProgressThread* self = g_current.load(std::memory_order_acquire))
        self->finish();
}

float HDRProgressThread::stepProgress(int step) const {
    const int n = m_stepCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (m_steps[i].step == step)
            return m_steps[i].progress.load(std::memory_order_relaxed);
    return -1.0f;
}

void HDRProgressThread::send(const SMessage& message) {
    {
        QReadLocker lock(&g_currentLock);
        HDRProgressThread* self = g_current.load(std::memory_order_acquire);
        if (!self)
            return;
        self->sendLocked(message);
    }
    // No lock is held here: the events may run anything, including the end of the progress thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HDRProgressThread::sendOwn(const SMessage& message) {
    sendLocked(message);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HDRProgressThread::sendLocked(const SMessage& message) {
    const int n = m_stepCount.load(std::memory_order_acquire);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        if (m_steps[i].step != message.step)
            continue;
        found = true;
        // A step's progress only rises; negative values and NaN leave it alone.
        const float v = message.progress;
        if (v >= 0.0f) {
            float stored = m_steps[i].progress.load(std::memory_order_relaxed);
            while (v >= stored && !m_steps[i].progress.compare_exchange_weak(stored, v, std::memory_order_relaxed)) {
            }
        }
        break;
    }
    if (!found && m_bStepListClosed.load())
        return;

    float overall = 0.0f;
    const float divisor = float(m_uSteps);
    for (int i = 0; i < n; ++i)
        overall += m_steps[i].progress.load(std::memory_order_relaxed) / divisor;
    if (!(overall >= 0.0f)) // NaN from a step count of 0
        overall = 0.0f;
    overall = std::min(overall, 1.0f);

    // The highest kind is kept here as well as in the window: finishing must not depend on whether the
    // window has already received the message.
    const unsigned kind = unsigned(message.kind);
    unsigned highest = m_uHighestKind.load();
    while (kind > highest && !m_uHighestKind.compare_exchange_weak(highest, kind)) {
    }

    emit sendMessage(message, overall);
    emit repaintWindow();
}

void HDRProgressThread::continueEveryWait() {
    g_continueEveryWait.store(true);
    QReadLocker lock(&g_currentLock);
    if (HDRProgressThread* self = g_current.load(std::memory_order_acquire))
        self->continueClicked();
}

bool HDRProgressThread::endingBySignal() { return g_continueEveryWait.load(); }

void HDRProgressThread::continueClicked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bWaitingForContinue = false;
    m_condition.notify_all();
}

void HDRProgressThread::finish() {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_bFinishDone) {
            // Finished before (finishCurrent, then the owner's destruction): nothing is asked twice.
            lock.unlock();
            wait();
            std::lock_guard<std::mutex> ended(m_mutex);
            return;
        }
        m_bFinishDone = true;
    }
    // Messages already sent but not yet delivered to the window are delivered first, so the log is complete
    // when it is shown. Only queued calls: no user input.
    if (m_pWindow && QThread::currentThread() == m_pWindow->thread())
        QCoreApplication::sendPostedEvents(m_pWindow, QEvent::MetaCall);
    bool error = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bFinished = true;
        const unsigned highest = std::max(m_uHighestKind.load(), m_pWindow ? m_pWindow->highestKind() : 0u);
        error = highest >= 2 && !g_continueEveryWait.load();
        if (error)
            m_bWaitingForContinue = true;
        m_condition.notify_all();
    }
    if (error) {
        // The continue button only appears here, so continueClicked cannot run before the flag is set; the
        // mutex is not held while the window changes and events are processed.
        m_pWindow->showErrorState();
        // Keep the interface responsive (user input included) until continue is pressed.
        while (isRunning()) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_bWaitingForContinue)
                    m_condition.wait_for(lock, std::chrono::milliseconds(50));
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    wait();
    // The thread's last unlock of the mutex comes after its last access to this object; taking the mutex
    // once more makes that order visible to thread checkers, which cannot see inside QThread::wait.
    std::lock_guard<std::mutex> ended(m_mutex);
}

void HDRProgressThread::run() {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_bFinished && !m_bWaitingForContinue)
            return;
        // Finishing wakes the wait at once.
        m_condition.wait_for(lock, std::chrono::milliseconds(m_iShowDelay), [this] { return m_bFinished; });
        // An operation that ended before its show delay never shows the window.
        if (m_bFinished && !m_bWaitingForContinue)
            return;
    }
    emit showWindow();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bFinished)
        m_condition.wait_for(lock, std::chrono::milliseconds(250));
    while (m_bWaitingForContinue)
        m_condition.wait_for(lock, std::chrono::milliseconds(250));
}

// ---- operation gate

namespace {

struct KeptWork {
    QPointer<QObject> context;
    bool hadContext = false;
    std::function<void()> work;
    const void* key = nullptr;
    bool waitsForDialogs = false;
};

// Used on the interface thread only.
std::deque<KeptWork> g_keptWork;
bool g_retryArmed = false;
bool g_runningKept = false;
int g_holds = 0;

bool onInterfaceThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void keep(KeptWork kept) {
    if (kept.key)
        for (KeptWork& earlier : g_keptWork)
            if (earlier.key == kept.key && earlier.context == kept.context) {
                earlier.work = std::move(kept.work);
                return;
            }
    g_keptWork.push_back(std::move(kept));
}

} // namespace

bool HDROperationGate::busy() {
    if (MP_RunLock::heldByThisThread())
        return true;
    // The real-time slider preview runs on the interface thread and processes events between its steps.
    if (onInterfaceThread() && g_holds > 0)
        return true;
    if (!g_current.load(std::memory_order_acquire))
        return false;
    QReadLocker lock(&g_currentLock);
    HDRProgressThread* current = g_current.load(std::memory_order_acquire);
    return current && current->window() && current->window()->thread() == QThread::currentThread();
}

int HDROperationGate::waiting() { return int(g_keptWork.size()); }

HDROperationGate::Hold::Hold() { ++g_holds; }

HDROperationGate::Hold::~Hold() {
    if (--g_holds == 0)
        operationEnded();
}

void HDROperationGate::operationEnded() {
    // What the operation kept waiting follows from the event loop, after what it still does on its way out.
    if (!g_keptWork.empty())
        scheduleRetry(0);
}

void HDROperationGate::whenFree(QObject* context, std::function<void()> work, const void* key) {
    if (!work)
        return;
    keep(KeptWork{context, context != nullptr, std::move(work), key, false});
    runWaiting();
}

void HDROperationGate::whenFreeOfDialogs(QObject* context, std::function<void()> work) {
    if (!work)
        return;
    keep(KeptWork{context, context != nullptr, std::move(work), nullptr, true});
    runWaiting();
}

void HDROperationGate::scheduleRetry(int delayMs) {
    if (g_retryArmed || !QCoreApplication::instance())
        return;
    g_retryArmed = true;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [] {
        g_retryArmed = false;
        runWaiting();
    });
}

void HDROperationGate::runWaiting() {
    // Work that opens a dialog or a progress window of its own lets the event loop run: what is given
    // meanwhile waits behind it, and the loop below takes it in order once that work has returned.
    if (g_runningKept)
        return;
    g_runningKept = true;
    while (!g_keptWork.empty() && !busy()) {
        // An opening waits while a modal dialog is open; the rest passes it.
        const bool dialogOpen = QApplication::activeModalWidget() != nullptr;
        auto next = std::find_if(g_keptWork.begin(), g_keptWork.end(),
                                 [dialogOpen](const KeptWork& kept) { return !(dialogOpen && kept.waitsForDialogs); });
        if (next == g_keptWork.end())
            break;
        KeptWork kept = std::move(*next);
        g_keptWork.erase(next);
        if (kept.hadContext && !kept.context)
            continue;
        // The program is ending by a signal, whose close waits in this queue too: what would open from
        // outside is not opened (its question about unsaved work could hold the end for ever).
        if (kept.waitsForDialogs && HDRProgressThread::endingBySignal())
            continue;
        kept.work();
    }
    g_runningKept = false;
    // Still kept: looked at again a moment later (each look costs a check; an operation that ends calls
    // at once).
    if (!g_keptWork.empty())
        scheduleRetry(20);
}
