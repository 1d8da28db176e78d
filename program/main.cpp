// The program's entry: start-up, the event loop and the shutdown in their fixed order.
#include "engine/image/mp_load.h"
#include "engine/mp_large_pages.h"
#include "engine/mp_program_file.h"
#include "engine/mp_settings.h"
#include "engine/mp_settings_folder.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "gui/tools/crop_window.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/widget_kit.h"
#include "model/services/CApplicationSettings.h"
#include "model/threads/CImageLoader.h"
#include "program/HDRApplication.h"
#include "program/HDRMainWindow.h"
#include "program/OpenCLProbeCache.h"
#include "program/ProgramStartup.h"
#include "program/RunPidFile.h"
#include "program/WindowsRegistryHelper.h"

#include <FreeImage.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QSettings>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#ifdef OK_TEST_HOOKS
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/operators/operator_lists.h"

#include <QPushButton>
#endif

namespace {

const char* const kUnderline = "_____________________________________________________________";

void printLine(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void freeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
    Startup::FreeImageMessage(static_cast<int>(format), message);
}

// SIGTERM and SIGINT reach the event loop through a socket pair and close the window as "Beenden" does.
int g_signalSockets[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &byte, 1);
}

// The window the signals close; null until it is built. A signal that comes earlier is kept and acted on
// as soon as the window exists.
HDRMainWindow* g_signalWindow = nullptr;
bool g_signalPending = false;
bool g_signalRetryArmed = false;

// Ends the program in whatever state a signal finds it. The window closes as "Beenden" closes it, but a
// signal cannot wait for an answer: the close asks no question about saving (as after opening pictures), a
// progress window that keeps its error open for "continue" is continued, playback is stopped. While the
// window cannot close yet (it is still being built, a calculation runs), the close is tried again every
// 100 ms; once it closed, the loop ends even while the splash screen still shows.
void closeOnSignal() {
    g_signalPending = true;
    if (MP_UI_GetPlayback() == 1)
        MP_UI_SetPlaybackStop(1);
    HDRProgressThread::continueEveryWait();
    // The notifier fires also in the event pump of a running operation, on the interface thread between and
    // inside its kernel runs, and between the steps of a real-time preview, which the stop above ends at its
    // next step. The window closes once that operation has ended: its close ends the current
    // progress window, clears the undo store and stores the window's state, none of which may happen in the
    // middle of an operation (the operation goes on after it).
    static const char closeAfterOperation = 0;
    if (HDROperationGate::busy()) {
        HDROperationGate::whenFree(nullptr, closeOnSignal, &closeAfterOperation);
        return;
    }
    if (g_signalWindow) {
        const int projectFlag = MP_UI_GetProjectFlag();
        MP_UI_SetProjectFlag(0);
        if (g_signalWindow->close()) {
            QCoreApplication::quit();
            return;
        }
        MP_UI_SetProjectFlag(projectFlag);
    } else if (QWidget* box = QApplication::activeModalWidget()) {
        // A message the window shows while it is being built (a refused project on the command line) waits
        // for its click inside the building; closed, the building ends and the window closes at the retry.
        box->close();
    }
    if (!g_signalRetryArmed) {
        g_signalRetryArmed = true;
        QTimer::singleShot(100, [] {
            g_signalRetryArmed = false;
            closeOnSignal();
        });
    }
}

void installSignalClose(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, owner);
    // Also during a real-time preview, which it stops.
    HDRApplication::passDuringPlayback(notifier);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalSockets[1], &byte, 1);
        closeOnSignal();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The C library gives every thread that allocates while others do an arena of its own, up to eight per core,
// and each arena keeps what was freed in it. The load threads and the kernels' threads of opens that follow
// one another quickly would each keep theirs, and the program's memory would grow over a session; two arenas
// keep it level. The bound holds only when set before the threads made their arenas: the library fixes its
// limit for good once there are more than eight.
constexpr int kMemoryArenas = 2;

#ifdef OK_TEST_HOOKS
// In test builds OK_TEST_PLAY_PREVIEW starts the real-time preview of the current stack's first slider once the
// window shows, and holds it at its second step until it is asked to stop: a preview that lasts, as the
// program's own tests meet it. The console says when it holds and when it ends.
void playHeldPreview(HDRMainWindow* window) {
    auto* dock = qobject_cast<HDRPostProcessingDockWidget*>(window->m_pPostProcessingDockWidget);
    QPushButton* play = nullptr;
    for (int row = 0; dock && !play && row < dock->m_pChosenList->count(); ++row) {
        const int t = dock->operatorIndexOfRow(row);
        if (t >= 0 && !dock->m_arrOperatorControls[t].sliderButtons.isEmpty()) {
            dock->m_pChosenList->setCurrentRow(row);
            play = dock->m_arrOperatorControls[t].sliderButtons.first();
        }
    }
    if (!play) {
        printLine("Preview: no slider to play");
        return;
    }
    HDRPostProcessingDockWidget::setPlaybackStepHook([](int step, bool last) {
        if (last) {
            printLine("Preview ended");
        } else if (step == 1) {
            printLine("Preview held");
            while (MP_UI_GetPlayback() == 1 && MP_UI_GetPlaybackStop() == 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    });
    play->click();
}
#endif

} // namespace

int main(int argc, char** argv) {
    // Large pages for the allocator's large blocks (a decoded picture among them): the program starts itself
    // again with them when it was started without.
    MP_StartWithLargePages(argv);
    // The program's own file, found once now: also started through the dynamic loader, which /proc/self/exe
    // and Qt's application paths name then, everything beside the program is looked for in its folder.
    MP_ProgramFile();
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, kMemoryArenas);
#endif
    // 1-2: the start time and the single-instance key.
    const double started = MP_TimeNow();
    const QString key = Startup::programKey();
    // Relative paths name files of the folder the program was started from, which step 10 leaves.
    const QStringList arguments = Startup::AbsoluteArguments(argc, argv, QDir::currentPath());

    // The settings folder of earlier versions moves into the configuration folder, once.
    for (const QString& line : SettingsFolder::migrateLegacy())
        printLine(line);
    SettingsFolder::ensure();

    // 3: the application object decides whether this start owns the channel of its settings folder.
    auto app = std::make_unique<HDRApplication>(argc, argv, key, Startup::settingsFolder());
    const bool initializeOnly = argc >= 2 && std::string(argv[1]) == "-InitializeAndExit";

    // 9, before anything is written: a later start hands its command line over and ends. It leaves the
    // running program's files and settings alone; its lines go to its own console.
    const QString commandLine = Startup::JoinedCommandLine(arguments);
    if (app->isRunning() && !initializeOnly) {
        printLine("Programm-ID: " + key);
        printLine("Programm-Version: " + Startup::programVersion());
        printLine("Application already running: terminating");
        printLine("SendMessage: " + commandLine);
        if (!app->sendMessage(commandLine)) {
            printLine("SendMessage failed: " + app->channelProblem());
            return 1;
        }
        return 0;
    }

    // The owner's settings folder and its files are the user's alone.
    SettingsFolder::makePrivate();
    const QString programFolder = MP_ProgramFolderPath();

    // 4-5: the files sibling programs and the export module read.
    Startup::RegisterInSeries(programFolder);
    auto pluginIni = std::make_unique<QSettings>(Startup::settingsFolder() + "plugin.ini", QSettings::IniFormat);
    pluginIni->setValue("ApplicationPath", programFolder);
    pluginIni->sync();

    // 6: the language-only mode.
    if (initializeOnly) {
        if (argc >= 3)
            Startup::StoreLanguageArgument(QString::fromLocal8Bit(argv[2]));
        return 0;
    }

    // This start keeps the window: under `make run` its id goes to the file the build named.
    writeRunPidFile();
    // Pictures are read by decoders the decoder program starts: it starts now, beside the rest of start-up.
    MP_LoadPrepareDecoders();

    // 7-8: the log.
    Startup::OpenStartupLog();
    printLine("Programm-ID: " + key);
    printLine("Programm-Version: " + Startup::programVersion());
    if (!app->channelProblem().isEmpty())
        printLine("Single instance: this program receives no hand-overs (" + app->channelProblem() + ")");

    // SIGTERM and SIGINT close the window as "Beenden" does, also when they come during start-up.
    installSignalClose(app.get());

    // 10: the settings folder, and the program folder as the current one.
    QDir().mkpath(Startup::settingsFolder());
    QDir::setCurrent(programFolder);
    InitWidgetKit();
    static CCropSubtitlePainter subtitlePainter;
    installSubtitlePainter(&subtitlePainter);

    // 11-12: the project file type and the first-start page.
    WindowsRegistryHelper().registerFileType(
        "Orvane Kestova.Project", QCoreApplication::translate("WindowsRegistryHelper", "Orvane Kestova Projektdatei"),
        ".orvaneProject", 1);
    Startup::FirstStartPage(programFolder);

    // 13: the translation.
    CApplicationSettings* settings = CApplicationSettings::instance();
    settings->loadTranslation();
    QCoreApplication::installTranslator(&settings->translator);
    QCoreApplication::installTranslator(&settings->qtTranslator);
    Startup::ApplyDisplayName();
    printLine(QString());

    // Until the window shows, no other window that closes (the splash screen, the progress window of what
    // the command line or a hand-over opens) is taken for the program's last window: the program ends only
    // with its window.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // 14: the splash screen.
    auto splashPicture = std::make_unique<QPixmap>(QDir::currentPath() + "/images/" + "orvane" + "startuppro.png");
    auto splash = std::make_unique<QSplashScreen>(*splashPicture);
    splash->show();
    splash->showMessage(QCoreApplication::translate("SplashScreen", "Initialisiere System") + "  ",
                        Qt::AlignRight | Qt::AlignBottom, QColor(0, 13, 59));
    QCoreApplication::processEvents();

    // 15-17: the system, the engine and the CPU's limits.
    printLine(QSysInfo::prettyProductName() + " (64-Bit)");
    MP_UI_Init(QFile::encodeName(QDir::currentPath() + "/textures/").constData(), QThread::idealThreadCount());
    printLine(QString("Setting IdealThreadCount: %1").arg(MP_UI_GetThreadCount()));
    printLine(kUnderline);
    printLine("Checking availability of calculation methods");
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_CPU, 1073741824.0);
    std::printf("CPU -> possible maximum picture size: %g Megapixel\n", MP_UI_GetMaxPictureSize(MP_CALCMODE_CPU));
    std::fflush(stdout);

    // 18-20: OpenCL, FreeImage's messages, the kernel speeds.
    const int openClError = Startup::StartOpenCL(OpenCLProbeCache::keptProbeResult());
    FreeImage_SetOutputMessage(freeImageMessage);
    if (openClError == 0) {
        OpenCLManager* manager = OpenCLManager::instance();
        if (!manager->loadKernelIni()) {
            manager->checkKernelSpeeds();
            manager->saveKernelIni();
        }
        manager->calcPixelPerKernelPack();
    }

    // 21-23: the window, which opens what the command line names, and the hand-overs of later starts.
    printLine(QString("Argc: %1 Argv: ").arg(argc) + commandLine);
    auto window = std::make_unique<HDRMainWindow>(commandLine);
    QObject::connect(app.get(), &HDRApplication::messageAvailable, window.get(), &HDRMainWindow::receiveMessage);
    app->startPolling();
    g_signalWindow = window.get();

    // 24-26: splash and window change places in 2500 ms; the log ends.
    QTimer::singleShot(2500, splash.get(), &QSplashScreen::close);
    QTimer::singleShot(2500, window.get(), [shown = window.get()] {
        shown->show();
        QGuiApplication::setQuitOnLastWindowClosed(true);
#ifdef OK_TEST_HOOKS
        if (qEnvironmentVariableIsSet("OK_TEST_PLAY_PREVIEW"))
            HDROperationGate::whenFree(shown, [shown] {
                // Clicked from the event loop, as the mouse clicks, not from inside the gate's run.
                QTimer::singleShot(0, shown, [shown] { playHeldPreview(shown); });
            });
#endif
    });
    printLine(kUnderline);
    printLine("Starting...");
    Startup::CloseStartupLog();
    printLine(QString("Startup-Time: %1 ms").arg(static_cast<long long>(MP_TimeSince(started))));

    // 27: the event loop (not entered when a signal asked to end during start-up).
    if (g_signalPending)
        QTimer::singleShot(0, app.get(), closeOnSignal);
    const int result = QCoreApplication::exec();
    g_signalWindow = nullptr;

    // Shutdown.
    Startup::ShutDown(window);
    splash.reset();
    splashPicture.reset();
    pluginIni.reset();
    // Files written during the run are private too where the file system keeps no default access list.
    SettingsFolder::makePrivate();
    app.reset();
    // A picture decode that a cancelled load gave up may still run: it is waited for a short while only.
    if (!CImageLoader::waitForAbandonedLoads(2000)) {
        std::fflush(nullptr);
        ::_exit(result);
    }
    return result;
}
