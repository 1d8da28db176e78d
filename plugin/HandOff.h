// Hand-off to the main program: the private import folder the document is written into, the export file's
// name, the program's folder read from the "plugin.ini" the program writes at every start, and the start of
// the program with the file's path.
#pragma once

#include "plugin/PluginGlobals.h"

#include <cstdint>
#include <string>

// The executable's name in the program folder.
extern const char kMainProgramName[];

// --- paths ("/" separated) -------------------------------------------------------------------------------
std::string WithTrailingSlash(const std::string& path);
std::string WithoutTrailingSlash(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
bool PathExists(const std::string& path);
// One folder level, mode 0700.
bool MakeFolder(const std::string& path);
// Unlinks every entry of the folder that is not a folder, never following a link; failures are skipped.
void RemovePlainFiles(const std::string& folder);

// The user's profile folder: $HOME when it is an absolute path, else the password entry's.
bool ProfileFolder(std::string& folder);
// The per-user base of the import folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder owned by
// the user and closed to others, else $XDG_CACHE_HOME (absolute) or the profile's ".cache", created when
// missing.
bool PrivateBaseFolder(std::string& folder);

// "TarvikImport" in the private base: created with mode 0700, and accepted only when it is a real folder of
// the user's, whose mode then becomes 0700. With removeFiles its plain files are removed.
bool PrepareImportFolder(std::string& folder, bool removeFiles);
// The document's cleaned name with ".ppm" or ".pfm"; false when it comes out empty.
bool BuildExportFileName(const ExportRecord* record, std::string& name);
// Empties the import folder and puts the export file's full path into the globals: 0, or -50 (also when the
// path would be longer than 259 bytes).
int16_t BuildExportPath(PluginGlobals* globals);

// A minimal INI reader of at most 1022 bytes and 16 entries.
class CIniReader {
  public:
    CIniReader();
    // True when the file could be read and parsing stored at least one entry.
    bool Load(const char* path);
    // True when the last Load could open its file.
    bool Opened() const { return m_opened; }
    // The key's value in the first entry named `key` after the section `section`, else fallback. A null
    // section or key, or nothing loaded, throws EError.
    const char* Lookup(const char* section, const char* key, const char* fallback) const;

    static constexpr int kMaxEntries = 16;
    static constexpr int kTextSize = 1024;

  private:
    struct IniEntry {
        int kind; // 0 none, 1 section, 2 key
        int name; // offsets into the text, -1 for none
        int value;
    };

    void Clear();
    bool Parse();
    IniEntry ParseSection(int line);
    IniEntry ParseKeyValue(int line);
    int Trim(int start);
    static bool Valid(const IniEntry& entry);
    bool NameEquals(int offset, const char* name) const;

    int m_length = 0;
    int m_count = 0;
    IniEntry m_entries[kMaxEntries];
    char m_text[kTextSize];
    bool m_opened = false;
};

// The process-wide reader.
CIniReader& IniReader();

// A value as the program's settings writer stores it: double quotes removed, "\\" and "\"" undone; any other
// escape gives false.
bool UnescapeSettingsValue(const std::string& raw, std::string& value);
// The program's settings folder: "Orvane Kestova Pro" in $XDG_CONFIG_HOME when that is an absolute path, else
// in the profile's ".config", as the program finds it.
bool SettingsFolderPath(std::string& folder);
// The program's folder from "plugin.ini" (else "Plugin.ini") of the program's settings folder, with a trailing
// slash; false when it cannot be had or is not an absolute path.
bool ReadApplicationPath(std::string& folder);
// Starts the program with the export path as its one argument, without a shell and without waiting: 0, or
// -30901 when the folder is unknown or the program is not an executable regular file, or the start failed.
int16_t LaunchMainProgram(const std::string& exportPath);
