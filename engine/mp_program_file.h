// The running program's own executable file and its folder, alike whether the system started the program or
// the dynamic loader was started with the program as its first argument (as some launchers and bundles do).
// Started so, /proc/self/exe names the loader, and with it QCoreApplication::applicationFilePath() and
// applicationDirPath(): everything looked for beside the program (the decoder program, "OpenCLCheck",
// settings/, translations/, help/, images/) and the program's path written for sibling programs take the
// folder from here instead.
#pragma once

#include <QString>

#include <string>

// The running program's executable file by its absolute path, in the file system's encoding: the one
// /proc/self/exe names, or started through the dynamic loader, the file the main program's first loaded
// segment is mapped from, as /proc/self/maps names it (/proc/self/exe where that cannot be read). Empty when
// neither names a file. Found once, at the first call, and kept: main() calls it
// first thing.
const std::string& MP_ProgramFile();

// The folder of MP_ProgramFile(), without a final "/" (but "/" for a program in the root folder); empty when
// the file is not known.
const std::string& MP_ProgramFolder();

// The same two as Qt texts (decoded as QFile::decodeName does), in the place of
// QCoreApplication::applicationFilePath() and applicationDirPath().
QString MP_ProgramFilePath();
QString MP_ProgramFolderPath();

// The whole text of a file of the system's (/proc, /sys); empty when it cannot be read.
std::string MP_SystemFileText(const char* name);
