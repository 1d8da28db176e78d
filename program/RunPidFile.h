// The process id file of a start through `make run`: the build passes the file's path in the environment, and
// only the start that keeps the window (the owner of the single-instance channel) writes its id there, so a
// later start that hands its file over and ends never replaces it.
#pragma once

#include <QString>

// The environment variable that names the file.
extern const char* const kRunPidFileVariable;

// Writes this process's id to the absolute path the variable names, through the staged writer, and takes the
// variable out of the environment (the programs this one starts never see it). Nothing without the variable;
// a relative path or a folder at the name writes nothing. True when the file was written.
bool writeRunPidFile();
