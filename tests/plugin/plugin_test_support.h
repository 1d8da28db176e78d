// Shared helpers of the export module's tests: a private environment per test (HOME, the runtime and cache
// folders in a fresh temporary folder), file helpers, the settings file the program writes, and the expected
// bytes of an export.
#pragma once

#include "plugin/ConvertBuffer.h"
#include "plugin/HandOff.h"
#include "plugin/PluginPlatform.h"
#include "plugin/host/SimulatedHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace oktest {

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool isDirectory(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline void removeTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            ::closedir(dir);
            for (const std::string& n : names)
                removeTree(path + "/" + n);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// An environment variable set for the test's lifetime.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Every test runs with HOME, XDG_RUNTIME_DIR (a private folder) and XDG_CACHE_HOME inside a fresh temporary
// folder, so the import folder and the settings file are the test's own.
class PluginEnvTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/okplugin-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        home_ = root_ + "/home";
        runtime_ = root_ + "/runtime";
        ASSERT_EQ(::mkdir(home_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
        env_.emplace_back(std::make_unique<ScopedEnv>("HOME", home_));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", std::nullopt));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", std::nullopt));
    }
    void TearDown() override {
        env_.clear();
        removeTree(root_);
    }

    std::string importFolder() const { return runtime_ + "/TarvikImport"; }
    // The program's settings folder: in the configuration folder, ~/.config while XDG_CONFIG_HOME is unset.
    std::string settingsFolder() const { return home_ + "/.config/Orvane Kestova Pro"; }
    void makeSettingsFolder() const {
        ::mkdir((home_ + "/.config").c_str(), 0700);
        ::mkdir(settingsFolder().c_str(), 0700);
    }

    // "plugin.ini" as the program's settings writer stores it.
    void writeSettings(const std::string& content, const std::string& name = "plugin.ini") {
        makeSettingsFolder();
        writeFileBytes(settingsFolder() + "/" + name, content);
    }

    // A program folder holding the stub under the program's name.
    std::string makeProgramFolder(const std::string& name) {
        const std::string folder = root_ + "/" + name;
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        writeFileBytes(folder + "/" + kMainProgramName, readFileBytes(OK_LAUNCH_STUB));
        EXPECT_EQ(::chmod((folder + "/" + kMainProgramName).c_str(), 0755), 0);
        return folder;
    }

    std::string root_;
    std::string home_;
    std::string runtime_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Collects the About texts the module shows.
struct AboutCapture {
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    static int present(void*, const char* text) {
        texts().emplace_back(text);
        return 0;
    }
    AboutCapture() {
        texts().clear();
        previous_ = okplugin::SetAboutPresenter(&AboutCapture::present);
        previousWarning_ = okplugin::SetWarningPresenter([](const char* text) { texts().emplace_back(text); });
    }
    ~AboutCapture() {
        okplugin::SetAboutPresenter(previous_);
        okplugin::SetWarningPresenter(previousWarning_);
    }
    okplugin::AboutPresenter previous_;
    okplugin::WarningPresenter previousWarning_;
};

// The bytes the module must write for a document: header, then rows (PPM from the top, PFM from the bottom).
inline std::string expectedExport(const okhost::Document& d) {
    const bool pfm = d.depth == 32;
    const bool rgb = d.mode == okplugin::ModeRGB || d.mode == okplugin::ModeRGB48 || d.mode == okplugin::ModeRGB96;
    std::string out = (pfm ? "PF\n" : "P6\n") + std::to_string(d.width) + "\n" + std::to_string(d.height) + "\n" +
                      (pfm ? "-1.0000\n" : "65535\n");
    for (int32_t k = 0; k < d.height; ++k) {
        const int32_t y = pfm ? d.height - 1 - k : k;
        for (int32_t x = 0; x < d.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int plane = rgb ? c : 0;
                if (pfm) {
                    const float v = d.get<float>(x, y, plane);
                    char b[4];
                    std::memcpy(b, &v, 4);
                    out.append(b, 4);
                    continue;
                }
                unsigned v;
                if (d.depth == 8) {
                    v = d.get<uint8_t>(x, y, plane) * 257u;
                } else {
                    const double s = d.get<uint16_t>(x, y, plane) / 32768.0;
                    v = static_cast<unsigned>((s > 1.0 ? 1.0 : s) * 65535.0);
                }
                out.push_back(static_cast<char>(v >> 8));
                out.push_back(static_cast<char>(v & 0xFF));
            }
        }
    }
    return out;
}

// Waits for every child the module started and returns how many there were.
inline int reapChildren() {
    int n = 0;
    int status = 0;
    while (::waitpid(-1, &status, 0) > 0)
        ++n;
    return n;
}

} // namespace oktest
