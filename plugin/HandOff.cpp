/*
 * Builds the path an export is written to and starts the main program on the finished file.
 * BuildExportPath joins a checked, emptied private folder with a name derived from the document
 * and leaves the result in the globals; since it deletes the folder's files, it has to run before
 * the export file is created. LaunchMainProgram takes the program's folder from
 * ReadApplicationPath, which loads the settings text into the process-wide INI reader and
 * unescapes one value. That reader is shared state: each Load overwrites the text that earlier
 * Lookup results point into.
 */
#include "plugin/HandOff.h"

#include "plugin/ConvertBuffer.h"
#include "plugin/ExportFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; LaunchMainProgram passes it on so the child
// inherits the environment.
extern char** environ;

// A const at namespace scope is internal by default; the header's extern declaration is what lets
// other sources link to it.
const char kMainProgramName[] = "orvane-kestova-professional";

namespace {

const char kImportFolderName[] = "TarvikImport";
const char kSettingsFolderName[] = "Orvane Kestova Pro";

// Null and empty text give false, so getenv results can be passed in directly.
bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// Opens the folder without following a link in its last component; -1 when it is not a folder.
int OpenFolder(const std::string& folder) {
    // The caller closes the descriptor; O_CLOEXEC keeps it out of a spawned program.
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// closedir also closes the descriptor its stream was built on, so the listing runs on a duplicate
// and folderFd stays open for the caller.
void RemovePlainFilesAt(int folderFd) {
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    // Names are collected before anything is unlinked, because removing entries while readdir is
    // still walking the folder may disturb the listing.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The entry itself is examined, so a link to a folder does not count as a folder: the link
        // is removed and its target stays.
        struct stat st;
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names)
        ::unlinkat(folderFd, name.c_str(), 0); // a file that cannot be removed is skipped
}

} // namespace

// --- paths ---------------------------------------------------------------------------------------------------

std::string WithTrailingSlash(const std::string& path) {
    // An empty path stays empty, so joining it with "a" gives the relative "a" and not "/a".
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

std::string WithoutTrailingSlash(const std::string& path) {
    // The root "/" is kept, as cutting it would leave an empty path.
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) { return WithTrailingSlash(folder) + name; }

bool PathExists(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st;
    // With a trailing slash lstat would follow a link, so the slash goes first. A dangling link
    // therefore counts as existing.
    return ::lstat(WithoutTrailingSlash(path).c_str(), &st) == 0;
}

// Callers read errno after a failure to tell EEXIST from real errors, so nothing may change it in
// between.
bool MakeFolder(const std::string& path) { return !path.empty() && ::mkdir(path.c_str(), 0700) == 0; }

void RemovePlainFiles(const std::string& folder) {
    const int fd = OpenFolder(folder);
    if (fd < 0)
        return;
    RemovePlainFilesAt(fd);
    ::close(fd);
}

bool ProfileFolder(std::string& folder) {
    folder.clear();
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        folder = home;
        return true;
    }
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, hence both tests. The
    // entry's strings live in buffer, so pw_dir is copied before it goes out of scope.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !IsAbsolute(found->pw_dir))
        return false;
    folder = found->pw_dir;
    return true;
}

namespace {

// A folder of the user's that an XDG variable names when it holds an absolute path, else the profile's
// folder of the given name.
bool UserFolder(const char* variable, const char* inProfile, std::string& folder) {
    folder.clear();
    const char* named = std::getenv(variable);
    if (IsAbsolute(named)) {
        folder = named;
        return true;
    }
    std::string profile;
    if (!ProfileFolder(profile))
        return false;
    folder = JoinPath(profile, inProfile);
    return true;
}

} // namespace

bool PrivateBaseFolder(std::string& folder) {
    folder.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsolute(runtime)) {
        struct stat st;
        // No permission bit may be set for group or others: 0700 & 077 is 0 and passes, 0750 & 077
        // is 050 and falls through to the cache folder.
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0) {
            folder = runtime;
            return true;
        }
    }
    if (!UserFolder("XDG_CACHE_HOME", ".cache", folder))
        return false;
    // EEXIST is accepted because another process may create the folder between the check and
    // mkdir.
    if (!PathExists(folder) && !MakeFolder(folder) && errno != EEXIST)
        return false;
    return true;
}

// --- import folder and export file ---------------------------------------------------------------------------

bool PrepareImportFolder(std::string& folder, bool removeFiles) {
    folder.clear();
    std::string base;
    if (!PrivateBaseFolder(base))
        return false;
    const std::string path = JoinPath(base, kImportFolderName);
    if (!PathExists(path) && !MakeFolder(path) && errno != EEXIST)
        return false;
    // lstat refuses a link standing at the path; the device and inode recorded here are compared
    // with those of the opened folder below.
    struct stat seen;
    if (::lstat(path.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid())
        return false;
    // The folder opened is the one checked: no link, still a folder of the user's.
    const int fd = OpenFolder(path);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_dev == seen.st_dev && st.st_ino == seen.st_ino;
    // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both reset.
    // Going through the descriptor avoids resolving the path again.
    if (ok && (st.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    if (ok && removeFiles)
        RemovePlainFilesAt(fd);
    ::close(fd);
    if (ok)
        folder = path;
    return ok;
}

bool BuildExportFileName(const ExportRecord* record, std::string& name) {
    if (!record)
        throw EErrorInternal;
    // The first byte is the length. "a/b.c.psd" with length 9 loses its folder, then its last
    // extension, giving "b.c"; the remaining dot becomes an underscore and the result is "b_c.ppm"
    // or "b_c.pfm".
    name.assign(reinterpret_cast<const char*>(record->filename + 1), record->filename[0]);
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    static const char kKept[] = "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ0123456789+-()_";
    for (char& c : name) {
        // strchr also matches the terminator, so a NUL needs its own test. Bytes are replaced
        // singly: a two-byte UTF-8 character becomes two underscores.
        if (c == '\0' || !std::strchr(kKept, c))
            c = '_';
    }
    const int fileKind = FileKindOf(ClassifyImage(record));
    if (name.empty() || fileKind == 0)
        name.clear();
    else
        name += fileKind == 2 ? ".pfm" : ".ppm";
    return !name.empty();
}

int16_t BuildExportPath(PluginGlobals* globals) {
    if (!globals || !globals->exportRecord)
        throw EErrorInternal;
    // Cleared first, so a refusal below leaves the path all zero, the state that means not built.
    std::memset(globals->path, 0, sizeof(globals->path));
    std::string folder;
    std::string name;
    // The folder is emptied before the name is built, so a refused name still costs the old files.
    if (!PrepareImportFolder(folder, true) || !BuildExportFileName(globals->exportRecord, name))
        return okplugin::ResultParameterError;
    const std::string path = JoinPath(folder, name);
    // A cut path would name another file: refused.
    if (path.size() >= sizeof(globals->path))
        return okplugin::ResultParameterError;
    // The size test leaves at most 259 bytes, so the terminator copied along fits into the 260.
    std::memcpy(globals->path, path.c_str(), path.size() + 1);
    return okplugin::ResultOk;
}

// --- INI reader ----------------------------------------------------------------------------------------------

CIniReader::CIniReader() { Clear(); }

// m_opened is left alone: Load clears again after a failed parse, and Opened must still report
// that the file was there.
void CIniReader::Clear() {
    m_length = 0;
    m_count = 0;
    for (IniEntry& e : m_entries)
        e = {0, -1, -1};
    std::memset(m_text, 0, sizeof(m_text));
}

bool CIniReader::Load(const char* path) {
    Clear();
    m_opened = false;
    int fd = -1;
    if (!FileOpen(fd, path, false, false))
        return false;
    m_opened = true;
    bool ok = false;
    const long long length = FileLength(fd);
    // At most 1022 bytes are read into the 1024, which leaves room for the terminator.
    if (length >= 1 && length <= kTextSize - 2) {
        if (FileRead(fd, m_text, static_cast<unsigned>(length))) {
            m_length = static_cast<int>(length);
            m_text[m_length] = '\0';
            ok = Parse();
        }
    }
    FileClose(fd);
    if (!ok)
        Clear();
    return ok;
}

bool CIniReader::Valid(const IniEntry& entry) {
    return entry.name != -1 && (entry.kind == 1 || (entry.kind == 2 && entry.value != -1));
}

// Blanks are overwritten with NULs in place and the offset of the first kept character is
// returned: "  key " at 0 gives 2. An all-blank text gives the offset of an empty string.
int CIniReader::Trim(int start) {
    int end = start + static_cast<int>(std::strlen(m_text + start));
    while (start < end && (m_text[start] == ' ' || m_text[start] == '\t'))
        m_text[start++] = '\0';
    while (end > start && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t'))
        m_text[--end] = '\0';
    return start;
}

// Brackets become blanks so that Trim strips them: "[General]" at offset 0 yields the name
// "General" at offset 1.
CIniReader::IniEntry CIniReader::ParseSection(int line) {
    char* open = std::strchr(m_text + line, '[');
    char* close = std::strchr(m_text + line, ']');
    if (!open || !close)
        return {0, -1, -1};
    *open = ' ';
    *close = ' ';
    return {1, Trim(line), -1};
}

// Only the first equals sign splits, so "a=b=c" has the key "a" and the value "b=c".
CIniReader::IniEntry CIniReader::ParseKeyValue(int line) {
    char* equals = std::strchr(m_text + line, '=');
    if (!equals)
        return {0, -1, -1};
    *equals = '\0';
    const int value = static_cast<int>(equals - m_text) + 1;
    const int key = Trim(line);
    return {2, key, Trim(value)};
}

bool CIniReader::Parse() {
    int cursor = 0;
    while (m_count < kMaxEntries && cursor < m_length) {
        // Only text ended by a line feed is parsed. Replacing that line feed with a NUL keeps the
        // string searches below within one line.
        const char* lineEnd = static_cast<const char*>(std::memchr(m_text + cursor, '\n', m_length - cursor));
        if (!lineEnd)
            break;
        const int end = static_cast<int>(lineEnd - m_text);
        m_text[end] = '\0';
        // Drops the carriage return of a CRLF ending; the first test keeps an empty line from
        // touching the byte before it.
        if (end > cursor && m_text[end - 1] == '\r')
            m_text[end - 1] = '\0';
        IniEntry entry = ParseSection(cursor);
        if (!Valid(entry))
            entry = ParseKeyValue(cursor);
        if (Valid(entry))
            m_entries[m_count++] = entry;
        cursor = end + 1;
    }
    return m_count > 0;
}

// The lower bound rejects the -1 of an absent name; the comparison is case-sensitive.
bool CIniReader::NameEquals(int offset, const char* name) const {
    return offset >= 0 && offset < m_length && std::strcmp(m_text + offset, name) == 0;
}

// The returned pointer leads into m_text and holds only until the next Load. A key with nothing
// after its equals sign gives an empty string, not the fallback.
const char* CIniReader::Lookup(const char* section, const char* key, const char* fallback) const {
    if (!section || !key || m_length == 0 || m_count == 0)
        throw EErrorInternal;
    bool inSection = false;
    for (int i = 0; i < m_count; ++i) {
        const IniEntry& e = m_entries[i];
        if (!inSection) {
            inSection = NameEquals(e.name, section);
            continue;
        }
        if (NameEquals(e.name, key))
            return e.kind == 2 && e.value >= 0 && e.value <= m_length ? m_text + e.value : fallback;
    }
    return fallback;
}

CIniReader& IniReader() {
    static CIniReader reader;
    return reader;
}

// --- the program ---------------------------------------------------------------------------------------------

bool UnescapeSettingsValue(const std::string& raw, std::string& value) {
    value.clear();
    size_t begin = 0;
    size_t end = raw.size();
    // Outer quotes are dropped only as a pair; a lone one stays in the range and is refused below.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        ++begin;
        --end;
    }
    for (size_t i = begin; i < end; ++i) {
        const char c = raw[i];
        if (c == '"')
            return false; // a bare quote is no value the writer produces
        if (c != '\\') {
            value += c;
            continue;
        }
        // The closing quote lies outside the range, so a backslash right before it has nothing to
        // escape and fails.
        if (i + 1 >= end || (raw[i + 1] != '\\' && raw[i + 1] != '"'))
            return false;
        value += raw[++i];
    }
    return true;
}

bool SettingsFolderPath(std::string& folder) {
    std::string base;
    if (!UserFolder("XDG_CONFIG_HOME", ".config", base))
        return false;
    folder = JoinPath(base, kSettingsFolderName);
    return true;
}

bool ReadApplicationPath(std::string& folder) {
    folder.clear();
    std::string settings;
    if (!SettingsFolderPath(settings))
        return false;
    CIniReader& reader = IniReader();
    // The program writes the lower-case name; the other spelling is read only when that one cannot be opened.
    bool loaded = reader.Load(JoinPath(settings, "plugin.ini").c_str());
    if (!loaded && !reader.Opened())
        loaded = reader.Load(JoinPath(settings, "Plugin.ini").c_str());
    // Lookup throws when nothing is loaded, so this return must come first.
    if (!loaded)
        return false;
    const char* raw = reader.Lookup("General", "ApplicationPath", nullptr);
    std::string value;
    // The null fallback marks a missing key; an empty value fails the absolute-path test.
    if (!raw || !UnescapeSettingsValue(raw, value) || !IsAbsolute(value.c_str()))
        return false;
    folder = WithTrailingSlash(value);
    return true;
}

int16_t LaunchMainProgram(const std::string& exportPath) {
    int16_t result = okplugin::ResultLaunchFailed;
    std::string folder;
    if (exportPath.empty() || !ReadApplicationPath(folder))
        return result;
    const std::string program = JoinPath(folder, kMainProgramName);
    struct stat st;
    // stat follows links, so a link to an executable file is accepted. The mode bits show that
    // someone may execute it, access that this user may.
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0 ||
        ::access(program.c_str(), X_OK) != 0)
        return result;
    // argv takes pointers to writable characters, so both strings are copied into terminated
    // buffers that outlive the call.
    std::vector<char> programArg(program.begin(), program.end());
    programArg.push_back('\0');
    std::vector<char> pathArg(exportPath.begin(), exportPath.end());
    pathArg.push_back('\0');
    char* argv[] = {programArg.data(), pathArg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0)
        result = okplugin::ResultOk;
    return result;
}
