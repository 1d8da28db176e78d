#include "engine/mp_program_file.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The address where the main program's first segment with content of its file is mapped. The main program
// is the first object the dynamic linker reports, also when the loader was started with the program as its
// argument (the loader then maps the program itself). 0 when it has no such segment.
int firstFileSegment(dl_phdr_info* info, size_t, void* data) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& part = info->dlpi_phdr[i];
        if (part.p_type == PT_LOAD && part.p_filesz > 0) {
            *static_cast<uintptr_t*>(data) = info->dlpi_addr + part.p_vaddr;
            break;
        }
    }
    return 1; // the first object only
}

// The name /proc/self/maps gives the file mapped at `address`: the last field of its line ("start-end
// permissions offset device inode name"), which may hold spaces. Empty when no line holds the address or the
// mapping has no file.
std::string fileMappedAt(const std::string& maps, uintptr_t address) {
    for (size_t at = 0; at < maps.size();) {
        size_t end = maps.find('\n', at);
        if (end == std::string::npos)
            end = maps.size();
        const std::string line = maps.substr(at, end - at);
        at = end + 1;
        char* rest = nullptr;
        const unsigned long long start = std::strtoull(line.c_str(), &rest, 16);
        if (*rest != '-')
            continue;
        const unsigned long long stop = std::strtoull(rest + 1, &rest, 16);
        if (address < start || address >= stop)
            continue;
        size_t field = 0;
        for (int skipped = 0; skipped < 5 && field != std::string::npos; ++skipped) {
            field = line.find(' ', field);
            if (field != std::string::npos)
                field = line.find_first_not_of(' ', field);
        }
        return field == std::string::npos ? std::string() : line.substr(field);
    }
    return std::string();
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file /proc/self/exe names; empty when it names none.
std::string executableLink() {
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || n >= static_cast<ssize_t>(self.size()) || self.front() != '/')
        return std::string();
    self.resize(static_cast<size_t>(n));
    return self;
}

std::string findProgramFile() {
    // Started by the system, /proc/self/exe names the program. Started through the dynamic loader (which then
    // has no loader of its own), it names the loader: the program is the file its first segment is mapped
    // from. The kernel names the mapped file by its absolute path, the same one /proc/self/exe names on a
    // plain start. Its device and inode there are those of the file the kernel maps, which on a stacked file
    // system (overlay) are the layer's underneath, not those stat() gives for the name: the name is taken
    // when it is a regular file. A file deleted or replaced since ("... (deleted)") or a name the kernel had
    // to escape is none.
    if (::getauxval(AT_BASE) != 0)
        return executableLink();
    uintptr_t segment = 0;
    ::dl_iterate_phdr(firstFileSegment, &segment);
    if (segment != 0) {
        const std::string mapped = fileMappedAt(MP_SystemFileText("/proc/self/maps"), segment);
        if (!mapped.empty() && mapped.front() == '/' && isRegularFile(mapped))
            return mapped;
    }
    return executableLink();
}

} // namespace

const std::string& MP_ProgramFile() {
    static const std::string file = findProgramFile();
    return file;
}

const std::string& MP_ProgramFolder() {
    static const std::string folder = [] {
        const std::string& file = MP_ProgramFile();
        const size_t slash = file.rfind('/');
        if (slash == std::string::npos)
            return std::string();
        return slash == 0 ? std::string("/") : file.substr(0, slash);
    }();
    return folder;
}

QString MP_ProgramFilePath() {
    return QFile::decodeName(MP_ProgramFile().c_str());
}

QString MP_ProgramFolderPath() {
    return QFile::decodeName(MP_ProgramFolder().c_str());
}

std::string MP_SystemFileText(const char* name) {
    std::string text;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}
