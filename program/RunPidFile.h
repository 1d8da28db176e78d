// The process id file of a start through `make run`: the build passes the file's path in the environment, and
// only the start that keeps the window (the owner of the single-instance channel) writes its id there, so a
// later start that hands its file over and ends never replaces it. The start that wrote it removes it again
// when it ends, so that no script later signals another process that got the same number.
#pragma once

#include <QString>

// The environment variable that names the file.
extern const char* const kRunPidFileVariable;

// Writes this process's id to the absolute path the variable names, through the staged writer, and takes the
// variable out of the environment (the programs this one starts never see it). Nothing without the variable;
// a relative path or a folder at the name writes nothing. True when the file was written. The file's folder
// stays held open, and removeRunPidFile() runs when the process ends normally (returns from main or calls
// exit()).
bool writeRunPidFile();

// Removes the file writeRunPidFile() wrote, in the folder it holds open, but only while the name still is
// that very file: one that another start has put there meanwhile stays. Nothing when none was written; once
// only. True when this process's file was removed.
bool removeRunPidFile();
