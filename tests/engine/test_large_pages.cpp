// The start again for the allocator's large pages leaves no trace: the program keeps the process name the
// system gave its start, starts through the dynamic loader (there without large pages) and finds its own
// executable file on either start (and the decoder program beside it), and the programs it starts get the
// user's own environment; its decoders get the large pages only where the user's GLIBC_TUNABLES says nothing
// of them.
//
// The program starts itself again only without the sanitizers: a probe program built without them
// (probe/large_pages_probe.cpp) starts as the program does and tells its process name, its arguments, the
// environment its process was started with, its own and that of a program it starts, and its own file.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "engine/mp_program_file.h"
#include "support/child_command.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

std::string besideThisTest(const char* name) {
    const std::string self = oktest::thisProgramFile();
    return self.empty() ? std::string() : self.substr(0, self.rfind('/') + 1) + name;
}

// The dynamic loader a program names (its PT_INTERP); empty when it names none. Only the headers are read
// (the test binaries are large).
std::string loaderOf(const std::string& program) {
    std::ifstream file(program, std::ios::binary);
    Elf64_Ehdr header;
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return std::string();
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr part;
        file.seekg(std::streamoff(header.e_phoff + uint64_t(i) * header.e_phentsize));
        if (!file.read(reinterpret_cast<char*>(&part), sizeof part))
            return std::string();
        if (part.p_type != PT_INTERP || part.p_filesz == 0 || part.p_filesz > 4096)
            continue;
        std::string name(part.p_filesz, '\0');
        file.seekg(std::streamoff(part.p_offset));
        if (!file.read(name.data(), std::streamsize(name.size())))
            return std::string();
        return name.substr(0, name.find('\0'));
    }
    return std::string();
}

// The process name the system gives a program started from `path`.
std::string nameOfStart(const std::string& path) {
    return path.substr(path.rfind('/') + 1, 15);
}

struct ProbeReport {
    int status = -1;
    std::string name;
    std::vector<std::string> args, started, own, child;
    std::string file; // the program's file as the engine finds it
};

ProbeReport runProbe(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ProbeReport report;
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string text;
    report.status = oktest::runForOutput(argv[0].c_str(), args.data(), envp.data(), &text);
    if (report.status == -1)
        return report;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "name")
            report.name = value;
        else if (key == "arg")
            report.args.push_back(value);
        else if (key == "started")
            report.started.push_back(value);
        else if (key == "own")
            report.own.push_back(value);
        else if (key == "child")
            report.child.push_back(value);
        else if (key == "file")
            report.file = value;
    }
    return report;
}

std::vector<std::string> sorted(std::vector<std::string> entries) {
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<std::string> valueIn(const std::vector<std::string>& env, const std::string& key) {
    for (const std::string& e : env)
        if (e.rfind(key + "=", 0) == 0)
            return e.substr(key.size() + 1);
    return std::nullopt;
}

// Started directly and through the dynamic loader, with GLIBC_TUNABLES unset, empty, set to other tunables
// and turning large pages off: the probe has the name the system gave its start and the arguments it was
// given; where it started again it ran with the large pages asked for; its own environment and that of the
// program it starts are exactly the ones it was given; it names its own file as its executable (through the
// loader /proc/self/exe names the loader).
TEST(LargePages, TheStartAgainLeavesNoTrace) {
    const std::string probe = besideThisTest("large_pages_probe");
    ASSERT_EQ(::access(probe.c_str(), X_OK), 0) << probe;
    const std::string loader = loaderOf(probe);
    ASSERT_FALSE(loader.empty());
    ASSERT_EQ(::access(loader.c_str(), X_OK), 0) << loader;

    struct Case {
        const char* what;
        bool throughLoader;
        std::optional<std::string> tunables; // GLIBC_TUNABLES as the user set it
        std::optional<std::string> ranWith;  // GLIBC_TUNABLES the probe ran with when it started again
    };
    const std::string largePages = "glibc.malloc.hugetlb=1";
    const Case cases[] = {
        {"a plain start", false, std::nullopt, largePages},
        {"a plain start, GLIBC_TUNABLES empty", false, "", largePages},
        {"a plain start with other tunables", false, "glibc.malloc.arena_max=2",
         "glibc.malloc.arena_max=2:" + largePages},
        {"a plain start with large pages turned off", false, "glibc.malloc.hugetlb=0", std::nullopt},
        {"a start through the loader", true, std::nullopt, std::nullopt},
        {"a start through the loader with other tunables", true, "glibc.malloc.arena_max=2", std::nullopt},
        {"a start through the loader with large pages turned off", true, "glibc.malloc.hugetlb=0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "OK_PROBE_NOTE=a value: with = and :"};
        if (c.tunables)
            env.push_back("GLIBC_TUNABLES=" + *c.tunables);
        const std::vector<std::string> programArgs = {probe, "photo.jpg", "--an-option", "two words"};
        std::vector<std::string> argv = programArgs;
        if (c.throughLoader)
            argv.insert(argv.begin(), loader);
        const ProbeReport report = runProbe(argv, env);
        const bool ran = WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0;
        EXPECT_TRUE(ran) << "status " << report.status;
        if (!ran)
            continue;
        EXPECT_EQ(report.name, nameOfStart(argv[0]));
        EXPECT_EQ(report.args, programArgs);
        EXPECT_EQ(report.file, probe);
        if (c.ranWith) {
            EXPECT_EQ(valueIn(report.started, "GLIBC_TUNABLES"), c.ranWith);
            EXPECT_EQ(valueIn(report.started, "OK_PROBE_NOTE"), valueIn(env, "OK_PROBE_NOTE"));
        } else {
            EXPECT_EQ(sorted(report.started), sorted(env));
        }
        EXPECT_EQ(sorted(report.own), sorted(env));
        EXPECT_EQ(sorted(report.child), sorted(env));
    }
}

// A decoder's environment is the program's with the allocator's large pages asked for, unless the user's
// GLIBC_TUNABLES says how it uses them.
TEST(LargePages, ADecoderTakesTheUsersOwnChoiceOfLargePages) {
    struct Case {
        std::optional<std::string> tunables; // GLIBC_TUNABLES of the program
        std::string decoders;                // the decoders'
    };
    const Case cases[] = {
        {std::nullopt, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0"},
        {"glibc.malloc.hugetlb=2", "glibc.malloc.hugetlb=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunables ? "GLIBC_TUNABLES=" + *c.tunables : std::string("GLIBC_TUNABLES unset"));
        std::vector<std::string> program = {"HOME=/home/someone", "LANG=de_DE.UTF-8"};
        if (c.tunables)
            program.insert(program.begin() + 1, "GLIBC_TUNABLES=" + *c.tunables);
        std::vector<char*> from;
        for (std::string& e : program)
            from.push_back(e.data());
        from.push_back(nullptr);
        for (const bool server : {false, true}) {
            std::vector<std::string> expected = {"HOME=/home/someone", "LANG=de_DE.UTF-8",
                                                 "GLIBC_TUNABLES=" + c.decoders};
            if (server)
                expected.push_back("LD_BIND_NOW=1");
            EXPECT_EQ(sorted(mp_load::decoderEnvironment(server, from.data())), sorted(expected)) << server;
        }
    }
}

// Started through the dynamic loader, the program reads pictures through the decoder program beside its own
// executable (/proc/self/exe names the loader there, whose folder holds none). The program here is this test
// binary, started again through the loader it names for one case, which reads a small PNG and tells on
// descriptor 3 which file it found as its own and what the load gave.
TEST(StartedThroughTheLoader, ThePictureIsReadByTheDecoderBesideTheProgram) {
    const std::string self = besideThisTest("engine_tests");
    ASSERT_EQ(::access(self.c_str(), X_OK), 0) << self;
    const std::string loader = loaderOf(self);
    ASSERT_FALSE(loader.empty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray picture = QFile::encodeName(dir.path() + "/picture.png");
    FIBITMAP* written = FreeImage_Allocate(5, 3, 24);
    ASSERT_NE(written, nullptr);
    for (unsigned y = 0; y < 3; ++y) {
        BYTE* line = FreeImage_GetScanLine(written, y);
        for (unsigned x = 0; x < 5 * 3; ++x)
            line[x] = BYTE(40 * y + 7 * x);
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, written, picture.constData(), 0));
    FreeImage_Unload(written);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    const oktest::ChildCommand command({loader, self, "--gtest_filter=StartedThroughTheLoader.ReadsThePictureItIsGiven"},
                                       {"OK_LOADER_START_PICTURE=" + picture.toStdString()});
    pid_t program = -1;
    const int error =
        ::posix_spawn(&program, command.program(), &actions, nullptr, command.argv(), command.envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    ASSERT_EQ(error, 0);
    // Read up to its last line: a decoder it started may hold the descriptor a little longer.
    std::string told;
    char buffer[4096];
    for (ssize_t n;
         told.find("end\n") == std::string::npos && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(told, "file " + self + "\noutcome 0 decoder 0\nsize 5x3\npixel 2 1: 82 89 96\nend\n");
}

// Started again by ThePictureIsReadByTheDecoderBesideTheProgram.
TEST(StartedThroughTheLoader, ReadsThePictureItIsGiven) {
    const char* picture = std::getenv("OK_LOADER_START_PICTURE");
    if (!picture)
        GTEST_SKIP() << "started by StartedThroughTheLoader.ThePictureIsReadByTheDecoderBesideTheProgram";
    std::string told = "file " + MP_ProgramFile() + "\n";
    const int fd = MP_OpenPlainFileAt(AT_FDCWD, picture);
    ASSERT_GE(fd, 0) << picture;
    MP_LoadReport report;
    FIBITMAP* bitmap = MP_LoadBitmapFromFile(FIF_PNG, fd, picture, 0, &report);
    ::close(fd);
    told += "outcome " + std::to_string(report.outcome) + " decoder " + std::to_string(report.decoder) + "\n";
    if (bitmap) {
        told += "size " + std::to_string(FreeImage_GetWidth(bitmap)) + "x" +
                std::to_string(FreeImage_GetHeight(bitmap)) + "\n";
        if (FreeImage_GetBPP(bitmap) == 24 && FreeImage_GetWidth(bitmap) > 2 &&
            FreeImage_GetHeight(bitmap) > 1) {
            const BYTE* at = FreeImage_GetScanLine(bitmap, 1) + 2 * 3;
            told += "pixel 2 1: " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                    std::to_string(at[2]) + "\n";
        }
        FreeImage_Unload(bitmap);
    }
    told += "end\n";
    EXPECT_EQ(::write(3, told.data(), told.size()), ssize_t(told.size()));
}

} // namespace
