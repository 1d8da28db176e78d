// The per-user settings folder: "Orvane Kestova Pro" in the user's configuration folder ($XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config). It belongs to the user alone: the folder is 0700, the files
// in it 0600. Every reader and writer of a per-user file takes the folder from path().
#pragma once

#include <QString>
#include <QStringList>

namespace SettingsFolder {

// The folder's name inside the configuration folder.
QString name();
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else home + "/.config".
// No trailing "/".
QString configBase();
// The settings folder, ending in "/". Nothing is created.
QString path();
// Where earlier versions kept the settings: home + "/Orvane Kestova Pro/".
QString legacyPath();

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else home + "/.cache". No trailing
// "/".
QString cacheBase();
// The folder of the program's private working files (the single-instance channel, the hand-off folder and
// the frame folders in it): $XDG_RUNTIME_DIR when it names a real folder of the user's that nobody else may
// enter; else "orvane-kestova" in the user's cache folder, made with mode 0700 (and the cache folder with
// it when missing). Only a folder of the user's that nobody else may enter, in a cache folder of the user's
// that nobody else may write to, is taken: no name in a shared folder is involved, so another user can
// neither take it first nor plant anything in it. No trailing "/". Empty, with the reason in why, when there
// is no such folder.
QString privateWorkFolder(QString* why = nullptr);

// Creates the settings folder when it is missing, mode 0700, together with any missing configuration
// folder above it (also 0700). True when the folder exists afterwards.
bool ensure();

// Moves a settings folder left at the legacy place to path() when there is none there yet, whole (a rename,
// or a copy checked file by file and then the removal of the old folder when the two lie on different file
// systems). Nothing is lost: a move that fails leaves the old folder as it was. Returns the console lines
// that tell what happened (none when there was nothing to move).
QStringList migrateLegacy();

// Makes the folder private: the folder and its subfolders 0700, its files 0600, and a default access list
// on the folders where the file system keeps one, so that files made later are 0600 whatever the umask.
// Only entries of the user's own are changed; links are not followed.
void makePrivate();

} // namespace SettingsFolder
