/*
 * Carries out the separate steps of start-up and the shutdown as free functions that main calls
 * one by one. Small ini files carry what outlasts the process: the series registration, the chosen
 * language and the count of first starts. The start-up log works by swapping the descriptor behind
 * standard output, so the console lines of StartOpenCL land in it while it is open. The two
 * descriptors kept for that swap are the state shared by OpenStartupLog, CloseStartupLog and
 * FreeImageMessage.
 */
#include "program/ProgramStartup.h"

#include "engine/mp_settings.h"
#include "engine/mp_settings_folder.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "model/services/CApplicationSettings.h"
#include "program/HDRMainWindow.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QUrl>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Startup {

namespace {

// The standard output saved while it points at the log, and the log's descriptor.
int g_savedStdout = -1;
// Both descriptors are -1 while no log is open and both are set while one is; this one is what the
// open and close calls test.
int g_logFd = -1;

QString seriesFolder() { return QDir::homePath() + "/Kestova Series/"; }

// Flushes after each line, so the text reaches the descriptor at once and keeps its order with
// output written there directly.
void line(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* const kUnderline = "_____________________________________________________________";

} // namespace

QString programKey() { return QString("TIJTDX_NCBCMWY_%1_%2_69W83H5F").arg(1).arg(3); }

QString programDisplayName() {
    return QCoreApplication::translate("Program", "VERSION_NAME ORVANE") + QLatin1Char(' ') +
           QCoreApplication::translate("Program", "ORVANE VERSION_PRO");
}

// The name is translated at the moment of this call, so a translator installed later changes
// nothing until it is called again.
void ApplyDisplayName() { QGuiApplication::setApplicationDisplayName(programDisplayName()); }

QString programVersion() { return QString("%1.%2.%3").arg(1).arg(14).arg(2132); }

QString settingsFolder() { return SettingsFolder::path(); }

void RegisterInSeries(const QString& programFolder) {
    QSettings ini(seriesFolder() + "Orvane" + " Kestova" + " Pro" + ".ini", QSettings::IniFormat);
    ini.setValue("Path", programFolder);
    // The program files of the folder; the last whose name holds "kestova" is the one siblings start.
    const QFileInfoList entries =
        QDir(programFolder).entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    // Each match overwrites the one before, which is how the last in name order wins. Without a
    // match, Display_Name and Application keep the values of an earlier run.
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.contains("kestova", Qt::CaseInsensitive))
            continue;
        QString display = name;
        if (display.endsWith(".exe", Qt::CaseInsensitive))
            display.chop(4);
        ini.setValue("Display_Name", display);
        ini.setValue("Application", programFolder + "/" + name);
    }
    ini.setValue("Version_Family", 2);
    ini.setValue("Version_Version", 3);
    // The same numbers stand as literals in programVersion, so both places have to change
    // together.
    ini.setValue("Version_Major", 1);
    ini.setValue("Version_Minor", 14);
    ini.setValue("Version_Build", 2132);
}

void StoreLanguageArgument(const QString& argument) {
    QString locale;
    if (argument == "-Lang_DE")
        locale = "de_DE";
    else if (argument == "-Lang_EN")
        locale = "en_GB";
    else if (argument == "-Lang_FR")
        locale = "fr_FR";
    // An unknown argument leaves before the ini file is touched, so a locale stored earlier stays.
    // The comparison is exact, including upper and lower case.
    if (locale.isEmpty())
        return;
    QSettings ini(settingsFolder() + "language.ini", QSettings::IniFormat);
    ini.setValue("locale", locale);
}

bool OpenStartupLog() {
    // A second call must not go on: it would save the log's own descriptor as the standard output
    // to return to, and the real one would be lost.
    if (g_logFd >= 0)
        return true;
    QDir().mkpath(settingsFolder());
    const int fd = ::open(QFile::encodeName(settingsFolder() + "startup.log").constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Text still buffered belongs to the old output; unflushed, it would come out in the log after
    // the swap.
    std::fflush(stdout);
    g_savedStdout = ::dup(STDOUT_FILENO);
    if (g_savedStdout < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
        if (g_savedStdout >= 0)
            ::close(g_savedStdout);
        // Back to -1, so that FreeImageMessage writes to the untouched standard output and not to
        // a closed descriptor.
        g_savedStdout = -1;
        ::close(fd);
        return false;
    }
    g_logFd = fd;
    return true;
}

void CloseStartupLog() {
    if (g_logFd < 0)
        return;
    // Has to come before the descriptor is put back, or the last buffered lines would miss the
    // log.
    std::fflush(stdout);
    ::dup2(g_savedStdout, STDOUT_FILENO);
    ::close(g_savedStdout);
    ::close(g_logFd);
    g_savedStdout = -1;
    g_logFd = -1;
}

void FirstStartPage(const QString& programFolder, const std::function<void(const QUrl&)>& opener) {
    const QString linkFile = programFolder + "/settings/link_orvane.ini";
    if (!QFileInfo(linkFile).isFile())
        return;
    const QString address = QSettings(linkFile, QSettings::IniFormat).value("openbrowserpage").toString();
    if (address.isEmpty())
        return;
    const QString oemFile = settingsFolder() + "oem.ini";
    QSettings oem(oemFile, QSettings::IniFormat);
    bool open = true;
    // Without oem.ini the count starts at 1 and the page opens. The second start raises it to 2
    // and still opens; the third makes it 3, and 3 <= 2 fails.
    if (QFileInfo(oemFile).exists()) {
        const uint loaded = oem.value("loaded").toUInt();
        oem.setValue("loaded", loaded + 1);
        open = loaded + 1 <= 2;
    } else {
        oem.setValue("loaded", 1);
    }
    // The count is written before the address is checked, so a start whose address is refused
    // below is counted too.
    oem.sync();
    if (!open)
        return;
    // A data file names the page: only web addresses reach the desktop.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") {
        line("URL not opened: " + address);
        return;
    }
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
}

void FreeImageMessage(int format, const char* message) {
    QByteArray text = "\n*** ";
    if (format != FIF_UNKNOWN) {
        const char* name = FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format));
        text += QByteArray(name ? name : "") + " Format\n";
    }
    text += QByteArray(message ? message : "") + "\n ***\n";
    // The process's own standard output, also while the start-up log stands in for it.
    std::fflush(stdout);
    // Writes to the descriptor directly because stdout may lead to the log at this moment; the
    // saved descriptor is the real output.
    const int fd = g_savedStdout >= 0 ? g_savedStdout : STDOUT_FILENO;
    // write may take only part of the text, so the loop goes on from what was taken; an error
    // drops the rest of the message.
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
}

// Each step runs only while none before it failed, and every path ends in the common part below,
// which sets the engine's mode and returns 0 or -1.
int StartOpenCL(int probeResult) {
    OpenCLManager* manager = OpenCLManager::instance();
    bool failed = false;
    line(QString("OpenCLCheck.exe = %1").arg(probeResult));
    // A positive answer counts as a failure just like a negative one. OpenCLProbeCache keeps
    // answers of 0 or more, so a kept 1 leads to the CPU on later starts until the installation
    // changes.
    if (probeResult != 0)
        failed = true;
    if (!failed && !manager->loadLibrary())
        failed = true;
    if (!failed) {
        const int err = manager->setMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU);
        line(QString("g_OpenCLManager.setMaxMemAllocSize finished, error: %1").arg(err));
        failed = err != 0;
    }
    if (!failed) {
        line("call MP_UI_SetCalcMode(MP_CALCMODE_OPENCL_GPU)");
        MP_UI_SetCalcMode(MP_CALCMODE_OPENCL_GPU);
        std::printf("OpenCL GPU -> possible maximum picture size: %g Megapixel\n",
                    MP_UI_GetMaxPictureSize(MP_CALCMODE_OPENCL_GPU));
        std::fflush(stdout);
        line("call MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU,0.0)");
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
        line("call g_OpenCLManager.init(MP_CALCMODE_OPENCL_GPU)");
        failed = manager->init(MP_CALCMODE_OPENCL_GPU) != 0;
    }
    const int error = failed ? -1 : 0;
    line(QString("siErrorFlag: %1").arg(error));
    if (failed) {
        line("OpenCL init failed");
        // The steps above may have chosen the GPU before init failed, so the limits of both OpenCL
        // modes are set to 0.0 and the CPU is forced.
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
        line("call MP_UI_SetCalcForceMode(MP_CALCMODE_CPU)");
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    } else {
        line("OpenCL init successful");
        line("call MP_UI_SetCalcForceMode(MP_CALCMODE_NONE)");
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    }
    line(kUnderline);
    line("OpenCL initialisation finished");
    return error;
}

QStringList AbsoluteArguments(int argc, char** argv, const QString& startFolder) {
    QStringList arguments;
    const QDir start(startFolder);
    for (int i = 1; i < argc; ++i) {
        QString argument = QString::fromLocal8Bit(argv[i]);
        // Options and empty arguments pass unchanged, so the order and number of arguments stay.
        // From "/home/a", "../b/x.tif" becomes "/home/b/x.tif".
        if (!argument.isEmpty() && !argument.startsWith('-') && QDir::isRelativePath(argument))
            argument = QDir::cleanPath(start.absoluteFilePath(argument));
        arguments << argument;
    }
    return arguments;
}

QString JoinedCommandLine(const QStringList& arguments) { return arguments.join(' '); }

// Takes the caller's pointer by reference: the window is destroyed inside this call, at its end,
// and the caller is left with a null pointer.
void ShutDown(std::unique_ptr<HDRMainWindow>& window) {
    MP_UI_Shutdown();
    CApplicationSettings::destroyInstance();
    OpenCLManager::destroyInstance();
    CGlobalState::Remove();
    window.reset();
}

} // namespace Startup
