// Whole exports through the simulated host: the requests the module makes, the bytes of the file it writes,
// and how a failing step of Start ends (file state, launch, reported code).
#include "plugin_test_support.h"

#include "plugin/ExportFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

namespace {

using oktest::readFileBytes;
using okhost::Document;
using okhost::SimulatedHost;

class PluginExport : public oktest::PluginEnvTest {
  protected:
    // The files of the import folder.
    std::vector<std::string> importFiles() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(importFolder().c_str())) {
            while (const dirent* e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            ::closedir(dir);
        }
        return names;
    }
    // Descriptors open in this process that point into the import folder.
    int openImportFiles() const {
        int n = 0;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (const dirent* e = ::readdir(dir)) {
                char target[4096] = {};
                const std::string link = std::string("/proc/self/fd/") + e->d_name;
                if (::readlink(link.c_str(), target, sizeof(target) - 1) > 0 &&
                    std::string(target).rfind(importFolder() + "/", 0) == 0)
                    ++n;
            }
            ::closedir(dir);
        }
        return n;
    }
};

// 8-bit RGB with alpha: chunks of 7500 pixels over the planes 0..3, and the alpha never reaches the file.
TEST_F(PluginExport, ChunksFollowThePlaneCountAndAlphaStaysOut) {
    struct Row {
        int16_t planes;
        int32_t width;
        std::vector<int32_t> chunkWidths;
    };
    for (const Row& r : {Row{4, 16000, {7500, 7500, 1000}}, Row{5, 12001, {6000, 6000, 1}},
                         Row{8, 3750, {3750}}, Row{3, 25000, {10000, 10000, 5000}}}) {
        SimulatedHost host;
        Document d = okhost::PatternDocument(okplugin::ModeRGB, 8, r.planes, r.width, 2);
        host.setDocument(d);
        ASSERT_EQ(host.exportDocument(), okplugin::ResultLaunchFailed) << r.planes; // no program here
        ASSERT_EQ(host.badRequests, 0);
        ASSERT_EQ(host.requests.size(), 2 * r.chunkWidths.size());
        int32_t left = 0;
        for (size_t i = 0; i < r.chunkWidths.size(); ++i) {
            const auto& q = host.requests[i];
            EXPECT_EQ(q.rect.top, 0);
            EXPECT_EQ(q.rect.bottom, 1);
            EXPECT_EQ(q.rect.left, left);
            EXPECT_EQ(q.rect.right - q.rect.left, r.chunkWidths[i]) << r.planes << " chunk " << i;
            EXPECT_EQ(q.loPlane, 0);
            EXPECT_EQ(q.hiPlane, r.planes - 1);
            left = q.rect.right;
        }
        // The alpha plane of every pixel differs from R, G and B, so any alpha sample in the file shows here.
        EXPECT_EQ(readFileBytes(importFolder() + "/Bild.ppm"), oktest::expectedExport(d)) << r.planes;
        EXPECT_EQ(host.progress.size(), 2u);
        EXPECT_EQ(host.progress[0], std::make_pair(0, 2));
        EXPECT_EQ(host.progress[1], std::make_pair(1, 2));
        EXPECT_EQ(host.record().maxData, 524288);
    }
}

TEST_F(PluginExport, FileBytesForEveryDepthAndColourKind) {
    struct Row {
        int16_t mode;
        int16_t depth;
        int16_t planes;
        const char* file;
    };
    using namespace okplugin;
    for (const Row& r : {Row{ModeRGB, 8, 3, "Bild.ppm"}, Row{ModeRGB48, 16, 3, "Bild.ppm"},
                         Row{ModeRGB96, 32, 3, "Bild.pfm"}, Row{ModeGrayScale, 8, 2, "Bild.ppm"},
                         Row{ModeGray16, 16, 1, "Bild.ppm"}, Row{ModeGray32, 32, 2, "Bild.pfm"}}) {
        SimulatedHost host;
        Document d = okhost::PatternDocument(r.mode, r.depth, r.planes, 37, 5, 7);
        host.setDocument(d);
        ASSERT_EQ(host.exportDocument(), ResultLaunchFailed);
        const std::string bytes = readFileBytes(importFolder() + "/" + r.file);
        EXPECT_EQ(bytes, oktest::expectedExport(d)) << r.mode << "/" << r.depth;
        // The header exactly, then nothing but samples.
        const std::string header = r.depth == 32 ? "PF\n37\n5\n-1.0000\n" : "P6\n37\n5\n65535\n";
        EXPECT_EQ(bytes.substr(0, header.size()), header);
        EXPECT_EQ(bytes.size(), header.size() + 37u * 5u * 3u * (r.depth == 32 ? 4u : 2u));
    }
}

// Rows of a PFM go bottom first, of a PPM top first: a document whose rows hold their own index shows it.
TEST_F(PluginExport, RowOrderOfBothFormats) {
    for (int16_t depth : {16, 32}) {
        Document d;
        d.mode = depth == 32 ? okplugin::ModeRGB96 : okplugin::ModeRGB48;
        d.depth = depth;
        d.planes = 3;
        d.width = 2;
        d.height = 3;
        d.resize();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c) {
                    if (depth == 32)
                        d.set<float>(x, y, c, static_cast<float>(y));
                    else
                        d.set<uint16_t>(x, y, c, static_cast<uint16_t>(y * 8192));
                }
        SimulatedHost host;
        host.setDocument(d);
        host.exportDocument();
        const std::string bytes = readFileBytes(importFolder() + (depth == 32 ? "/Bild.pfm" : "/Bild.ppm"));
        const size_t header = depth == 32 ? std::string("PF\n2\n3\n-1.0000\n").size() : std::string("P6\n2\n3\n65535\n").size();
        const size_t rowBytes = 2 * 3 * (depth == 32 ? 4 : 2);
        ASSERT_EQ(bytes.size(), header + 3 * rowBytes);
        for (int k = 0; k < 3; ++k) {
            const char* row = bytes.data() + header + k * rowBytes;
            if (depth == 32) {
                float v;
                std::memcpy(&v, row, 4);
                EXPECT_EQ(v, static_cast<float>(2 - k));
            } else {
                const unsigned v = static_cast<uint8_t>(row[0]) << 8 | static_cast<uint8_t>(row[1]);
                EXPECT_EQ(v, (k * 8192u * 65535u) >> 15);
            }
        }
    }
}

// How Start ends when one of its steps fails: the file is closed in every case, the program is not started,
// and the first failing code is reported.
TEST_F(PluginExport, StartFailuresTable) {
    struct Row {
        const char* what;
        int advanceFailAt;
        int abortAt;
        bool directoryInTheWay;
        bool converterHook;
        int16_t code;
        bool fileExists;
    };
    using namespace okplugin;
    const Row rows[] = {
        {"advance-state answers 7 at chunk 3", 2, -1, false, false, 7, true},
        {"abort at chunk 2", -1, 1, false, false, ResultUserCanceled, true},
        {"directory in the way", -1, -1, true, false, ResultCreateFailed, false},
        {"converter misuse", -1, -1, false, true, ResultInternalError, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A program that would record its start, so a launch would show.
        const std::string programFolder = makeProgramFolder(std::string("prog") + std::to_string(&r - rows));
        writeSettings("[General]\nApplicationPath=" + programFolder + "\n");
        const std::string record = root_ + "/started";
        ::unlink(record.c_str());
        oktest::ScopedEnv stub("OK_STUB_RECORD", record);
        if (r.directoryInTheWay) {
            ASSERT_EQ(::mkdir(importFolder().c_str(), 0700) == 0 || errno == EEXIST, true);
            ::unlink((importFolder() + "/Bild.ppm").c_str());
            ASSERT_EQ(::mkdir((importFolder() + "/Bild.ppm").c_str(), 0700), 0);
        }
        if (r.converterHook)
            okplugin::SetConverterHook([](IConvertBuffer* c) { c->Reset(); });
        SimulatedHost host;
        host.advanceFailAt = r.advanceFailAt;
        host.abortAt = r.abortAt;
        host.setDocument(okhost::PatternDocument(ModeRGB, 8, 3, 25000, 2));
        EXPECT_EQ(host.exportDocument(), r.code);
        okplugin::SetConverterHook(nullptr);
        EXPECT_EQ(oktest::reapChildren(), 0);
        EXPECT_FALSE(oktest::exists(record));
        EXPECT_EQ(openImportFiles(), 0);
        EXPECT_EQ(host.lockDepth, 0);
        EXPECT_EQ(host.results[1], r.code); // Start reported it; Continue was never needed
        EXPECT_EQ(host.selectors.size(), 3u);
        const VRect& rect = host.record().theRect32;
        EXPECT_EQ(rect.top | rect.left | rect.bottom | rect.right, 0);
        const std::string path = importFolder() + "/Bild.ppm";
        if (r.directoryInTheWay) {
            EXPECT_TRUE(oktest::isDirectory(path));
            ::rmdir(path.c_str());
        } else {
            EXPECT_EQ(oktest::exists(path), r.fileExists);
        }
        if (r.abortAt == 1) {
            // The partial file stays: the header and the two chunks written before the abort.
            EXPECT_EQ(readFileBytes(path).size(), std::string("P6\n25000\n2\n65535\n").size() + 2 * 10000 * 6u);
            EXPECT_EQ(host.requests.size(), 2u);
        }
        if (r.advanceFailAt == 2) {
            EXPECT_EQ(host.requests.size(), 3u);
        }
    }
}

// A write the device refuses (the disk full) reports -20; the file still closes.
TEST_F(PluginExport, ShortWriteReportsMinus20) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    ExportRecord rec{};
    PluginGlobals g{};
    int16_t result = 0;
    g.result = &result;
    g.exportRecord = &rec;
    g.fileDescriptor = fd;
    const char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(WriteExportBytes(&g, bytes, 4), okplugin::ResultWriteFailed);
    EXPECT_EQ(CloseExportFile(&g), 0);
    EXPECT_EQ(g.fileDescriptor, -1);
    EXPECT_THROW(WriteExportBytes(&g, bytes, 4), EError);
}

// A host without the advance-state callback: the module warns and the export fails with -50.
TEST_F(PluginExport, HostWithoutAdvanceStateIsWarnedAbout) {
    oktest::AboutCapture capture;
    SimulatedHost host;
    host.withAdvanceState = false;
    host.setDocument(okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 4, 4));
    EXPECT_EQ(host.exportDocument(), okplugin::ResultParameterError);
    ASSERT_EQ(oktest::AboutCapture::texts().size(), 1u);
    EXPECT_NE(oktest::AboutCapture::texts()[0].find("newer version"), std::string::npos);
}

// A header token of 31 characters or more is refused.
TEST(PluginHeader, LongTokensAreRefused) {
    ExportRecord rec{};
    PluginGlobals g{};
    int16_t result = 0;
    g.result = &result;
    g.exportRecord = &rec;
    g.fileDescriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(g.fileDescriptor, 0);
    EXPECT_EQ(WriteHeaderToken(&g, std::string(30, 'a').c_str()), 0);
    EXPECT_EQ(WriteHeaderToken(&g, std::string(31, 'a').c_str()), okplugin::ResultParameterError);
    EXPECT_EQ(WriteHeaderToken(&g, -2147483647 - 1), 0);
    EXPECT_EQ(WriteHeader(&g, 0), okplugin::ResultParameterError);
    EXPECT_TRUE(FileClose(g.fileDescriptor));
}

} // namespace
