// The pieces of start-up that main runs before the window exists: the per-user files that sibling programs
// and the export module read, the language-only mode, the start-up log, the first-start page, the OpenCL
// start-up and the command line.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class HDRMainWindow;
class QUrl;

namespace Startup {

// The single-instance key, "TIJTDX_NCBCMWY_1_3_69W83H5F".
QString programKey();
// "1.14.2132".
QString programVersion();
// The per-user settings folder (SettingsFolder::path), ending in "/".
QString settingsFolder();

// The program's name as windows, message boxes and the desktop show it ("Orvane Kestova Pro" once the
// translation is loaded); made the application's display name by ApplyDisplayName.
QString programDisplayName();
void ApplyDisplayName();

// Writes home + "/Kestova Series/Orvane Kestova Pro.ini": the program folder, the last program of the folder
// (name order) whose name holds "kestova", and the version numbers.
void RegisterInSeries(const QString& programFolder);
// The language-only mode: "-Lang_DE", "-Lang_EN" and "-Lang_FR" store their locale in "language.ini";
// anything else stores nothing.
void StoreLanguageArgument(const QString& argument);

// Points the process's standard output at "startup.log" in the settings folder (emptied first), at the file
// descriptor, so every writer of standard output lands there. False when the log cannot be opened; standard
// output is then left as it was.
bool OpenStartupLog();
// Puts standard output back and closes the log.
void CloseStartupLog();

// The first-start page: the address in the program folder's "settings/link_orvane.ini" opens on the first
// two starts that find one ("oem.ini" counts them). Only http and https addresses are opened. opener null:
// the desktop's handler.
void FirstStartPage(const QString& programFolder, const std::function<void(const QUrl&)>& opener = nullptr);

// FreeImage's message callback: the message on the process's standard output (never into the start-up log),
// framed by "***" lines.
void FreeImageMessage(int format, const char* message);

// The OpenCL start-up with its console lines; 0 when OpenCL may be used, -1 after any failure, which forces
// the engine to the CPU. probeResult is the probe program's result.
int StartOpenCL(int probeResult);

// The arguments as main hands them on: every argument that does not begin with "-" made absolute against the
// starting folder.
QStringList AbsoluteArguments(int argc, char** argv, const QString& startFolder);
// The arguments joined by single blanks.
QString JoinedCommandLine(const QStringList& arguments);

// The shutdown after the event loop up to the window: the engine's buffers, the settings object, the OpenCL
// manager and the input capture go first, then the window (and the series with it). What main owns besides
// goes after this, the application object last.
void ShutDown(std::unique_ptr<HDRMainWindow>& window);

} // namespace Startup
