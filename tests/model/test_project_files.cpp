// The series in project files: its keys, the side files of its picture (layout, packing of a copy, refusal
// of damaged files, of pipes and of files too small for the picture before anything is allocated, failed
// writes that leave the last save intact, equal files for any thread count) and the folder copy and removal
// of projects and undo points.
#include "engine/image/mp_codec.h"
#include "model/services/FolderHandle.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/ProjectFiles.h"
#include "support/small_tmpfs.h"
#include "test_exposure_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#define OK_ALLOCATION_HOOKS 1
#endif
#endif

namespace {

// A smooth picture with a little texture (compresses like a photograph) and a mask with painted values.
void fillPicture(CExposure& p, uint32_t seed) {
    const int w = p.m_iWidth, h = p.m_iHeight;
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const size_t i = (static_cast<size_t>(y) * w + x) * 3;
            p.m_pImage[i] = static_cast<uint16_t>((x * 60000) / w + (s >> 28));
            p.m_pImage[i + 1] = static_cast<uint16_t>((y * 60000) / h + ((s >> 20) & 15));
            p.m_pImage[i + 2] = static_cast<uint16_t>(((x + y) * 30000) / (w + h) + 1000);
            p.m_pMaskMap[static_cast<size_t>(y) * w + x] = static_cast<int16_t>((x / 7 + y / 5) % 200 - 100);
        }
    }
}

// A series holding one picture of w x h, its preview a quarter of each side.
std::unique_ptr<CExposureSeries> makeSeries(int w, int h, uint32_t seed = 7) {
    auto series = std::make_unique<CExposureSeries>();
    auto* p = new CExposure();
    p->m_iWidth = w;
    p->m_iHeight = h;
    p->m_iPreviewWidth = std::max(1, w / 4);
    p->m_iPreviewHeight = std::max(1, h / 4);
    EXPECT_TRUE(p->Allocate());
    p->Clear();
    fillPicture(*p, seed);
    p->m_filePath = QStringLiteral("/photos/IMG_0001.tif");
    p->m_fileName = QStringLiteral("IMG_0001.tif");
    p->m_bMaster = true;
    p->m_bActive = true;
    p->m_fGlobalWeight = 0.75f;
    p->m_fExposureValue = 0.375f;
    p->m_fAverageLuminance = 0.4375f;
    series->m_exposures.append(p);
    series->m_pMaster = p;
    series->m_iWidth = w;
    series->m_iHeight = h;
    series->m_iPreviewWidth = p->m_iPreviewWidth;
    series->m_iPreviewHeight = p->m_iPreviewHeight;
    return series;
}

std::vector<uint16_t> imageOf(const CExposure& p) {
    return std::vector<uint16_t>(p.m_pImage, p.m_pImage + static_cast<size_t>(p.m_iWidth) * p.m_iHeight * 3);
}
std::vector<int16_t> maskOf(const CExposure& p) {
    return std::vector<int16_t>(p.m_pMaskMap, p.m_pMaskMap + static_cast<size_t>(p.m_iWidth) * p.m_iHeight);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

quint32 bigEndianCount(const QByteArray& bytes) {
    return bytes.size() >= 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
}

bool hasMessage(const oktest::ModelProgressRecorder& r, const QString& text, int kind, int step) {
    for (const auto& m : r.messages)
        if (m.text == text && m.kind == kind && m.step == step)
            return true;
    return false;
}

class ProjectFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        oktest::startEngine(4);
        MP_UI_SetCompressTemp(1);
        MP_UI_SetCompressionLevel(1);
        MP_UI_SetMultiThreading(1);
        ASSERT_TRUE(dir_.isValid());
        data_ = dir_.path() + "/Test.orvanedata";
        ASSERT_TRUE(QDir().mkpath(data_));
        ini_ = dir_.path() + "/Test.orvaneProject";
    }
    void TearDown() override {
        SetSideFileWriteLimit(-1);
        MP_UI_SetCompressTemp(1);
    }

    bool save(CExposureSeries& series) {
        QSettings settings(ini_, QSettings::IniFormat);
        testing::internal::CaptureStdout();
        const bool ok = series.saveToProject(&settings, FolderHandle::open(data_));
        testing::internal::GetCapturedStdout();
        return ok;
    }
    std::unique_ptr<CExposureSeries> load(int mode = 8) {
        auto series = std::make_unique<CExposureSeries>();
        series->m_iProjectPackMode = mode;
        QSettings settings(ini_, QSettings::IniFormat);
        testing::internal::CaptureStdout();
        series->loadFromProject(&settings, FolderHandle::open(data_));
        testing::internal::GetCapturedStdout();
        return series;
    }
    QString cmap() const { return data_ + "/CMap0000.dat"; }
    QString mwmap() const { return data_ + "/MWMap0000.dat"; }

    QTemporaryDir dir_;
    QString data_, ini_;
};

TEST_F(ProjectFilesTest, SaveWritesTheKeysAndCountedSideFilesAndLeavesThePictureAsItWas) {
    // (Small pictures here: the save's memory probe for its console line costs a minute per megapixel under the
    // address sanitizer.)
    auto series = makeSeries(400, 300);
    CExposure& p = *series->m_exposures.first();
    const std::vector<uint16_t> before = imageOf(p);
    MP_UI_SetPreviewScale(0.25f);

    oktest::ModelProgressRecorder progress;
    ASSERT_TRUE(save(*series));
    EXPECT_EQ(imageOf(p), before) << "the lossy packing must work on a copy";
    // The series' files are one part of a save: that the project is saved the store's save says, once it succeeded.
    EXPECT_FALSE(hasMessage(progress, "Projekt gespeichert", 0, 9));

    QSettings s(ini_, QSettings::IniFormat);
    EXPECT_EQ(s.value("ExposureSeries/Size").toInt(), 1);
    EXPECT_EQ(s.value("ExposureSeries/Width").toInt(), 400);
    EXPECT_EQ(s.value("ExposureSeries/Height").toInt(), 300);
    EXPECT_EQ(s.value("ExposureSeries/WidthPrev").toInt(), 100);
    EXPECT_EQ(s.value("ExposureSeries/HeightPrev").toInt(), 75);
    EXPECT_FLOAT_EQ(s.value("ExposureSeries/ScalingFactor").toFloat(), 0.25f);
    EXPECT_EQ(s.value("Exposure0000/FileName").toString(), "IMG_0001.tif");
    EXPECT_EQ(s.value("Exposure0000/FilePath").toString(), "/photos/IMG_0001.tif");
    EXPECT_TRUE(s.value("Exposure0000/Active").toBool());
    EXPECT_TRUE(s.value("Exposure0000/Master").toBool());
    EXPECT_FALSE(s.value("Exposure0000/Synthetic").toBool());
    EXPECT_FLOAT_EQ(s.value("Exposure0000/GlobalWeight").toFloat(), 0.75f);
    EXPECT_FLOAT_EQ(s.value("Exposure0000/ExposureValue").toFloat(), 0.375f);
    EXPECT_FLOAT_EQ(s.value("Exposure0000/AvgLuminance").toFloat(), 0.4375f);
    s.beginGroup("Exposure0000");
    EXPECT_EQ(s.childKeys().size(), 8);
    s.endGroup();

    EXPECT_EQ(bigEndianCount(readAll(cmap())), 720000u);
    EXPECT_EQ(bigEndianCount(readAll(mwmap())), 240000u);
    EXPECT_TRUE(QDir(data_).entryList({"*.new"}, QDir::Files).isEmpty()) << "no staging file is left";

    // Raw files are exactly width x height x 6 and x 2 bytes.
    MP_UI_SetCompressTemp(0);
    auto smaller = makeSeries(200, 150);
    ASSERT_TRUE(save(*smaller));
    EXPECT_EQ(QFileInfo(cmap()).size(), 180000);
    EXPECT_EQ(QFileInfo(mwmap()).size(), 60000);
    EXPECT_EQ(std::memcmp(readAll(mwmap()).constData(), smaller->m_exposures.first()->m_pMaskMap, 60000), 0)
        << "little-endian raw bytes";

    // The first picture's own raw files, written by the side-file job itself.
    ASSERT_EQ(WriteSideFiles(&p, cmap(), mwmap(), 8), 0);
    EXPECT_EQ(QFileInfo(cmap()).size(), 720000);
    EXPECT_EQ(QFileInfo(mwmap()).size(), 240000);
}

TEST_F(ProjectFilesTest, SyntheticPicturesAndEmptySeriesRemoveTheFilesTheyDoNotWrite) {
    auto series = makeSeries(64, 48);
    ASSERT_TRUE(save(*series));
    ASSERT_TRUE(QFile::exists(cmap()));
    series->m_exposures.first()->m_bSynthetic = true;
    ASSERT_TRUE(save(*series));
    EXPECT_FALSE(QFile::exists(cmap())) << "a stale image file of an earlier save goes";
    EXPECT_TRUE(QFile::exists(mwmap()));

    CExposureSeries empty;
    ASSERT_TRUE(save(empty));
    EXPECT_FALSE(QFile::exists(mwmap()));
    QSettings s(ini_, QSettings::IniFormat);
    EXPECT_EQ(s.value("ExposureSeries/Size").toInt(), 0);
}

TEST_F(ProjectFilesTest, RoundTripGivesTheSavedValuesAndThePackedImage) {
    auto series = makeSeries(96, 72, 11);
    CExposure& p = *series->m_exposures.first();
    ASSERT_TRUE(save(*series));
    std::vector<uint16_t> expected = imageOf(p);
    ASSERT_EQ(MP_PackImage(expected.data(), 96, 72, 8), 0);
    ASSERT_EQ(MP_UnpackImage(expected.data(), 96, 72, 8), 0);
    const std::vector<int16_t> mask = maskOf(p);
    series.reset();

    oktest::ModelProgressRecorder progress;
    auto loaded = load(8);
    ASSERT_EQ(loaded->m_exposures.size(), 1);
    const CExposure& q = *loaded->m_exposures.first();
    EXPECT_EQ(imageOf(q), expected);
    EXPECT_EQ(maskOf(q), mask);
    EXPECT_EQ(q.m_fGlobalWeight, 0.75f);
    EXPECT_EQ(q.m_fExposureValue, 0.375f);
    EXPECT_EQ(q.m_fAverageLuminance, 0.4375f);
    EXPECT_TRUE(q.m_bMaster && q.m_bActive && !q.m_bSynthetic);
    EXPECT_EQ(loaded->m_pMaster, &q);
    EXPECT_EQ(q.FilePath(), "/photos/IMG_0001.tif");
    EXPECT_EQ(q.m_iPreviewWidth, 24);
    EXPECT_TRUE(hasMessage(progress, "Projekt geladen", 0, 10));

    // Without compression the raw files come back byte for byte.
    MP_UI_SetCompressTemp(0);
    auto raw = makeSeries(96, 72, 12);
    const std::vector<uint16_t> rawImage = imageOf(*raw->m_exposures.first());
    ASSERT_TRUE(save(*raw));
    raw.reset();
    auto rawLoaded = load(8);
    ASSERT_EQ(rawLoaded->m_exposures.size(), 1);
    EXPECT_EQ(imageOf(*rawLoaded->m_exposures.first()), rawImage);

    // A project listing three pictures loads the first only.
    {
        QSettings s(ini_, QSettings::IniFormat);
        s.setValue("ExposureSeries/Size", 3u);
    }
    EXPECT_EQ(load(8)->m_exposures.size(), 1);
}

TEST_F(ProjectFilesTest, DamagedSideFilesAreRefusedAndLeaveTheSeriesEmpty) {
    auto series = makeSeries(64, 48);
    ASSERT_TRUE(save(*series));
    series.reset();
    const QByteArray good = readAll(cmap());
    const quint32 length = 64 * 48 * 6;

    QByteArray bigHeader = good;
    qToBigEndian<quint32>(4000000000u, bigHeader.data());
    QByteArray notZlib(4, '\0');
    qToBigEndian<quint32>(length, notZlib.data());
    notZlib.append(QByteArray(1000, 'x'));
    const QByteArray uncompressedLonger = qCompress(QByteArray(length + 6, '\1'), 1);
    const QByteArray streamShorter = [&] {
        QByteArray b = qCompress(QByteArray(length - 6, '\1'), 1);
        qToBigEndian<quint32>(length, b.data()); // the count claims the full length
        return b;
    }();
    const struct {
        const char* name;
        QByteArray bytes;
        bool compressed;
    } cases[] = {
        {"one byte short", good.left(good.size() - 1), true},
        {"header of 4,000,000,000", bigHeader, true},
        {"not in zlib format", notZlib, true},
        {"stream gives more bytes", uncompressedLonger, true},
        {"stream gives fewer bytes", streamShorter, true},
        {"raw file one byte short", QByteArray(length - 1, '\2'), false},
        {"raw file one byte long", QByteArray(length + 1, '\2'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MP_UI_SetCompressTemp(c.compressed ? 1 : 0);
        ASSERT_TRUE(writeFile(cmap(), c.bytes));
        oktest::ModelProgressRecorder progress;
        auto loaded = load(8);
        EXPECT_TRUE(loaded->m_exposures.isEmpty());
        EXPECT_EQ(loaded->m_pMaster, nullptr);
        EXPECT_TRUE(hasMessage(progress, "CMap0000.dat: Projekt could not be loaded", 2, 10));
        EXPECT_FALSE(hasMessage(progress, "Projekt geladen", 0, 10));
    }
}

// Releases a reader that waits in open() on the pipe `path` when it has not come back on its own within
// a few seconds (a load that waits on a pipe would otherwise hang the test run); records whether it had to.
class PipeRelease {
  public:
    explicit PipeRelease(const QString& path) : path_(QFile::encodeName(path)) {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; }))
                return;
            while (!done_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    released = true;
                    ::close(fd);
                }
                done_cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
            }
        });
    }
    ~PipeRelease() { finish(); }
    // Called once the read came back; true when it came back on its own.
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return !released;
    }
    std::atomic<bool> released{false};

  private:
    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

TEST_F(ProjectFilesTest, APipeAsASideFileIsRefusedAtOnce) {
    auto series = makeSeries(64, 48);
    ASSERT_TRUE(save(*series));
    const QByteArray goodMask = readAll(mwmap());
    for (const QString& side : {cmap(), mwmap()}) {
        const QString name = QFileInfo(side).fileName();
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::remove(side));
        ASSERT_EQ(::mkfifo(QFile::encodeName(side).constData(), 0600), 0);
        {
            // The reader itself, whatever asks it.
            std::vector<char> buffer(64 * 48 * 6);
            PipeRelease release(side);
            EXPECT_FALSE(ReadBufferFile(buffer.data(), qint64(buffer.size()), side));
            EXPECT_TRUE(release.finish()) << "the read waited on the pipe";
        }
        oktest::ModelProgressRecorder progress;
        PipeRelease release(side);
        auto loaded = load(8);
        EXPECT_TRUE(release.finish()) << "the load waited on the pipe";
        EXPECT_TRUE(loaded->m_exposures.isEmpty());
        EXPECT_TRUE(hasMessage(progress, name + ": Projekt could not be loaded", 2, 10));
        ASSERT_TRUE(QFile::remove(side));
        ASSERT_TRUE(save(*series)); // the good files back for the next case
    }
}

// A side file that is a link, here to the side file of another project of the same size: never read, by
// the reader itself or by the load.
TEST_F(ProjectFilesTest, ASideFileThatIsALinkIsRefused) {
    auto series = makeSeries(64, 48);
    ASSERT_TRUE(save(*series));
    QTemporaryDir other;
    const QString otherCmap = other.path() + "/CMap0000.dat", otherMwmap = other.path() + "/MWMap0000.dat";
    auto otherSeries = makeSeries(64, 48, 99);
    ASSERT_EQ(WriteSideFiles(otherSeries->m_exposures.first(), otherCmap, otherMwmap, 8), 0);
    const struct {
        const char* name;
        QString side, target;
    } cases[] = {{"CMap0000.dat", cmap(), otherCmap}, {"MWMap0000.dat", mwmap(), otherMwmap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray own = readAll(c.side);
        ASSERT_TRUE(QFile::remove(c.side));
        ASSERT_TRUE(QFile::link(c.target, c.side));
        const qint64 length = 64 * 48 * (c.side == cmap() ? 6 : 2);
        std::vector<char> buffer(static_cast<size_t>(length));
        EXPECT_FALSE(ReadBufferFile(buffer.data(), length, c.side));
        EXPECT_FALSE(SideFileFits(c.side, length));
        EXPECT_FALSE(SideFileDecodes(c.side, length));
        oktest::ModelProgressRecorder progress;
        auto loaded = load(8);
        EXPECT_TRUE(loaded->m_exposures.isEmpty()) << "the other project's picture was loaded";
        EXPECT_TRUE(hasMessage(progress, QString(c.name) + ": Projekt could not be loaded", 2, 10));
        ASSERT_TRUE(QFile::remove(c.side));
        ASSERT_TRUE(writeFile(c.side, own));
    }
}

// The largest single allocation while it records (known only where the sanitizer's allocator hooks exist).
class LargestAllocation {
  public:
    LargestAllocation() {
#ifdef OK_ALLOCATION_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        available = installed;
#endif
        largest().store(0);
        recording().store(true);
    }
    ~LargestAllocation() { recording().store(false); }
    size_t bytes() const { return largest().load(); }
    bool available = false;

  private:
    static std::atomic<bool>& recording() {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<size_t>& largest() {
        static std::atomic<size_t> value{0};
        return value;
    }
    static void onMalloc(const volatile void*, size_t size) {
        if (!recording().load(std::memory_order_relaxed))
            return;
        size_t seen = largest().load(std::memory_order_relaxed);
        while (size > seen && !largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void onFree(const volatile void*) {}
};

TEST_F(ProjectFilesTest, SideFilesTooSmallForThePictureAreRefusedBeforeAnyBufferIsAllocated) {
    // 10000 x 10000: 600,000,000 bytes of image, which no 8-byte file can hold.
    const qint64 w = 10000, h = 10000;
    auto writeKeys = [&] {
        QSettings s(ini_, QSettings::IniFormat);
        s.clear();
        s.setValue("ExposureSeries/Size", 1);
        s.setValue("ExposureSeries/Width", w);
        s.setValue("ExposureSeries/Height", h);
        s.setValue("ExposureSeries/WidthPrev", 100);
        s.setValue("ExposureSeries/HeightPrev", 100);
        s.setValue("ExposureSeries/ScalingFactor", 0.01f);
        s.setValue("Exposure0000/Master", true);
    };
    auto header = [](quint32 count, const QByteArray& rest) {
        QByteArray b(4, '\0');
        qToBigEndian<quint32>(count, b.data());
        return b + rest;
    };
    const struct {
        const char* name;
        bool compressed;
        QByteArray image, mask;
        const char* refused;
    } cases[] = {
        {"8 raw bytes each", false, QByteArray(8, '\1'), QByteArray(8, '\1'), "CMap0000.dat"},
        {"counts of 8 bytes", true, header(8, "abcd"), header(8, "abcd"), "CMap0000.dat"},
        {"true counts, 4 bytes of stream", true, header(quint32(w * h * 6), "abcd"),
         header(quint32(w * h * 2), "abcd"), "CMap0000.dat"},
        {"a fitting image file, an 8-byte mask file", true,
         header(quint32(w * h * 6), QByteArray(int(w * h * 6 / 1032) + 1, 'x')), header(quint32(w * h * 2), "abcd"),
         "MWMap0000.dat"},
    };
    writeKeys();
    ASSERT_TRUE(ProjectSeriesKeysValid(std::make_unique<QSettings>(ini_, QSettings::IniFormat).get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MP_UI_SetCompressTemp(c.compressed ? 1 : 0);
        ASSERT_TRUE(writeFile(cmap(), c.image));
        ASSERT_TRUE(writeFile(mwmap(), c.mask));
        oktest::ModelProgressRecorder progress;
        LargestAllocation allocation;
        auto loaded = load(8);
        EXPECT_TRUE(loaded->m_exposures.isEmpty());
        EXPECT_TRUE(hasMessage(progress, QString(c.refused) + ": Projekt could not be loaded", 2, 10));
        if (allocation.available) {
            EXPECT_LT(allocation.bytes(), size_t(64) << 20) << "a picture buffer was allocated";
        }
    }
}

TEST(ProjectKeys, KeysThatDescribeNoHoldablePictureAreRefused) {
    QTemporaryDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        qint64 size, w, h, pw, ph;
        double scale;
        bool valid;
    } cases[] = {
        {"good", 1, 4000, 3000, 1000, 750, 0.25, true},
        {"empty series with no sizes", 0, 0, 0, 0, 0, 0.0, true},
        {"width -1", 1, -1, 100, 1, 1, 1.0, false},
        {"size 0 x 100", 1, 0, 100, 1, 1, 1.0, false},
        {"size 100000 x 100000", 1, 100000, 100000, 100, 100, 0.5, false},
        {"just below 2^31 bytes of RGB", 1, 715827882, 1, 1, 1, 1.0, true},
        {"2^31 bytes of RGB", 1, 715827883, 1, 1, 1, 1.0, false},
        {"just below 2^31 bytes of RGB, upright", 1, 1, 715827882, 1, 1, 1.0, true},
        {"2^31 bytes of RGB, upright", 1, 1, 715827883, 1, 1, 1.0, false},
        // Sizes whose product, or three times it, lies beyond 64 bits.
        {"size (2^31 - 1) x (2^31 - 1)", 1, 2147483647, 2147483647, 1, 1, 1.0, false},
        {"size 1753413057 x 1753413057", 1, 1753413057, 1753413057, 1, 1, 1.0, false},
        {"size 1753413057 x 2147483647", 1, 1753413057, 2147483647, 1, 1, 1.0, false},
        {"size 715827882 x 715827882", 1, 715827882, 715827882, 1, 1, 1.0, false},
        {"size 2^31 x 1", 1, 2147483648LL, 1, 1, 1, 1.0, false},
        {"preview wider than the picture", 1, 100, 100, 101, 50, 0.5, false},
        {"preview height 0", 1, 100, 100, 50, 0, 0.5, false},
        {"scale NaN", 1, 100, 100, 50, 50, nan, false},
        {"scale 0", 1, 100, 100, 50, 50, 0.0, false},
        {"scale above 1", 1, 100, 100, 50, 50, 1.5, false},
        {"scale 1", 1, 100, 100, 100, 100, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings s(dir.path() + "/keys.ini", QSettings::IniFormat);
        s.clear();
        s.setValue("ExposureSeries/Size", c.size);
        s.setValue("ExposureSeries/Width", c.w);
        s.setValue("ExposureSeries/Height", c.h);
        s.setValue("ExposureSeries/WidthPrev", c.pw);
        s.setValue("ExposureSeries/HeightPrev", c.ph);
        s.setValue("ExposureSeries/ScalingFactor", static_cast<float>(c.scale));
        EXPECT_EQ(ProjectSeriesKeysValid(&s), c.valid);
    }
}

TEST_F(ProjectFilesTest, FailedWritesReportAndKeepTheLastSave) {
    auto series = makeSeries(512, 384); // its raw image file (1.2 MB) passes the 1 MB limit below
    ASSERT_TRUE(save(*series));
    const QByteArray oldImage = readAll(cmap());
    const QByteArray oldMask = readAll(mwmap());
    fillPicture(*series->m_exposures.first(), 99); // a changed picture that does not reach the disk

    // A write that fails after 1 MB (compression off, so the image file passes that size).
    MP_UI_SetCompressTemp(0);
    SetSideFileWriteLimit(1 << 20);
    {
        oktest::ModelProgressRecorder progress;
        EXPECT_FALSE(save(*series));
        // The test's limit gives the system no reason to name.
        EXPECT_TRUE(hasMessage(
            progress, "Dateifehler: Eine Datei konnte nicht geschrieben werden: der Grund ist nicht bekannt", 2, 9));
        EXPECT_FALSE(hasMessage(progress, "Projekt gespeichert", 0, 9));
    }
    SetSideFileWriteLimit(-1);
    EXPECT_EQ(readAll(cmap()), oldImage);
    EXPECT_EQ(readAll(mwmap()), oldMask);
    EXPECT_EQ(QDir(data_).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"CMap0000.dat", "MWMap0000.dat"}))
        << "no new file of the failed save is left";

    // The image file written, the mask file failing (its name occupied by a folder): the image file of the
    // last save stays too.
    ASSERT_TRUE(QFile::remove(mwmap()));
    ASSERT_TRUE(QDir().mkpath(mwmap()));
    {
        oktest::ModelProgressRecorder progress;
        EXPECT_FALSE(save(*series));
        EXPECT_TRUE(hasMessage(progress,
                               QString::fromUtf8("Dateifehler: Eine Datei konnte nicht geschrieben werden: der Name "
                                                 "„MWMap0000.dat“ ist durch einen Ordner belegt"),
                               2, 9));
    }
    EXPECT_EQ(readAll(cmap()), oldImage) << "a complete set or nothing";
    ASSERT_TRUE(QDir().rmdir(mwmap()));
    EXPECT_EQ(QDir(data_).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"CMap0000.dat"}));

    // A full disk.
    MP_UI_SetCompressTemp(1);
    oktest::SmallTmpfs disk(dir_.path() + "/small", "size=512k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    data_ = disk.path() + "/Test.orvanedata";
    ASSERT_TRUE(QDir().mkpath(data_));
    auto small = makeSeries(160, 120);
    ASSERT_TRUE(save(*small));
    const QByteArray smallOld = readAll(cmap());
    disk.fill();
    oktest::ModelProgressRecorder progress;
    EXPECT_FALSE(save(*series));
    EXPECT_TRUE(hasMessage(progress,
                           QString::fromUtf8("Dateifehler: Eine Datei konnte nicht geschrieben werden: auf dem "
                                             "Datenträger ist kein Platz mehr frei"),
                           2, 9));
    disk.drain();
    EXPECT_EQ(readAll(cmap()), smallOld);
}

TEST_F(ProjectFilesTest, SideFilesAreTheSameForEveryThreadSetting) {
    auto series = makeSeries(200, 136, 5);
    QByteArray reference;
    for (int tasks : {1, 2, 16}) {
        for (int multi : {0, 1}) {
            SCOPED_TRACE(testing::Message() << tasks << " tasks, multi-threading " << multi);
            oktest::startEngine(tasks);
            MP_UI_SetCompressTemp(1);
            MP_UI_SetMultiThreading(multi);
            ASSERT_TRUE(save(*series));
            const QByteArray files = readAll(cmap()) + readAll(mwmap());
            if (reference.isEmpty())
                reference = files;
            EXPECT_EQ(files, reference);
        }
    }
    oktest::startEngine(4);
}

// --- folders ---------------------------------------------------------------------------------------------

class ProjectFolders : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString at(const QString& rel) const { return dir_.path() + "/" + rel; }
    void file(const QString& rel, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(at(rel)).path());
        ASSERT_TRUE(writeFile(at(rel), bytes));
    }
    QTemporaryDir dir_;
};

TEST_F(ProjectFolders, CopyMakesTheDestinationAndRespectsOverwrite) {
    file("src/a.dat", "alpha");
    file("src/.hidden", "h");
    file("src/sub/deep/b.dat", "beta");
    ASSERT_TRUE(copyDir(at("src"), at("new/dst"), false));
    EXPECT_EQ(readAll(at("new/dst/a.dat")), "alpha");
    EXPECT_EQ(readAll(at("new/dst/.hidden")), "h");
    EXPECT_EQ(readAll(at("new/dst/sub/deep/b.dat")), "beta");

    file("src/a.dat", "changed");
    EXPECT_FALSE(copyDir(at("src"), at("new/dst"), false)) << "an existing target without overwrite fails";
    EXPECT_EQ(readAll(at("new/dst/a.dat")), "alpha");
    EXPECT_TRUE(copyDir(at("src"), at("new/dst"), true));
    EXPECT_EQ(readAll(at("new/dst/a.dat")), "changed");
    EXPECT_FALSE(copyDir(at("missing"), at("elsewhere"), true));
    EXPECT_FALSE(QFileInfo::exists(at("elsewhere")));
}

TEST_F(ProjectFolders, LinksAreNeverFollowed) {
    file("outside/keep.dat", "precious");
    file("tree/own.dat");
    ASSERT_EQ(::symlink(QFile::encodeName(at("outside")).constData(), QFile::encodeName(at("tree/link")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(at("outside/keep.dat")).constData(),
                        QFile::encodeName(at("tree/filelink")).constData()),
              0);

    EXPECT_TRUE(copyDir(at("tree"), at("copy"), true));
    EXPECT_TRUE(QFileInfo::exists(at("copy/own.dat")));
    EXPECT_FALSE(QFileInfo(at("copy/link")).exists() || QFileInfo(at("copy/link")).isSymLink());
    EXPECT_FALSE(QFileInfo(at("copy/filelink")).exists());

    EXPECT_TRUE(removeDir(at("tree")));
    EXPECT_FALSE(QFileInfo::exists(at("tree")));
    EXPECT_EQ(readAll(at("outside/keep.dat")), "precious");

    // A link given as the path itself goes; its target stays.
    ASSERT_EQ(::symlink(QFile::encodeName(at("outside")).constData(), QFile::encodeName(at("toplink")).constData()),
              0);
    EXPECT_TRUE(removeDir(at("toplink")));
    EXPECT_FALSE(QFileInfo(at("toplink")).isSymLink());
    EXPECT_EQ(readAll(at("outside/keep.dat")), "precious");

    EXPECT_TRUE(removeDir(at("never-there")));
    file("plain.dat");
    EXPECT_FALSE(removeDir(at("plain.dat"))) << "a file is not a folder tree";
}

TEST(ProjectPathsTest, NamesFollowTheLastSlashAndDot) {
    const ProjectPaths p("/home/u/work/My.Trip.orvaneProject");
    EXPECT_EQ(p.fileName, "My.Trip.orvaneProject");
    EXPECT_EQ(p.projectName, "My.Trip");
    EXPECT_EQ(p.folder, "/home/u/work");
    EXPECT_EQ(p.dataFolder, "/home/u/work/My.Trip.orvanedata");
}

// Which project reads a data folder: the id its "project.id" gives, read through the folder held open,
// against the identity a project file's keys give. A folder carries an id only as a plain file of exactly
// that text; anything else under the name belongs to no project, and a file that records no id reads only
// folders that carry none.
TEST(ProjectIdentityTest, AFolderIsAProjectsOnlyWhenItCarriesTheIdItsFileRecords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ours = NewProjectId(), theirs = NewProjectId();
    ASSERT_TRUE(IsProjectId(ours));
    ASSERT_NE(ours, theirs);
    enum Entry { Absent, Text, Link, Pipe, Folder };
    const struct {
        const char* name;
        Entry entry;
        QByteArray text;         // the file's bytes (Text), or the link's target's (Link)
        DataFolderId::Kind kind; // what the folder says
        bool ownedByOurs;        // by the file that records `ours`
        bool ownedByNone;        // by a file that records no id (saved before identities)
    } cases[] = {
        {"no identity", Absent, {}, DataFolderId::None, false, true},
        {"our id", Text, ours.toLatin1() + "\n", DataFolderId::Id, true, false},
        {"our id without its line end", Text, ours.toLatin1(), DataFolderId::Id, true, false},
        {"another project's id", Text, theirs.toLatin1() + "\n", DataFolderId::Id, false, false},
        {"our id in capitals", Text, ours.toUpper().toLatin1() + "\n", DataFolderId::Unreadable, false, false},
        {"our id and more", Text, ours.toLatin1() + "\n\n", DataFolderId::Unreadable, false, false},
        {"a short id", Text, ours.left(31).toLatin1() + "\n", DataFolderId::Unreadable, false, false},
        {"an empty file", Text, "", DataFolderId::Unreadable, false, false},
        {"a link to our id", Link, ours.toLatin1() + "\n", DataFolderId::Unreadable, false, false},
        {"a pipe", Pipe, {}, DataFolderId::Unreadable, false, false},
        {"a folder", Folder, {}, DataFolderId::Unreadable, false, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folderPath = dir.path() + QString("/case%1").arg(++round);
        ASSERT_TRUE(QDir().mkpath(folderPath));
        const QString idPath = folderPath + "/" + kProjectIdFile;
        const auto writeFile = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        switch (c.entry) {
        case Absent:
            break;
        case Text:
            ASSERT_TRUE(writeFile(idPath, c.text));
            break;
        case Link:
            ASSERT_TRUE(writeFile(dir.path() + "/target" + QString::number(round), c.text));
            ASSERT_TRUE(QFile::link(dir.path() + "/target" + QString::number(round), idPath));
            break;
        case Pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(idPath).constData(), 0644), 0);
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkpath(idPath));
            break;
        }
        const FolderHandle folder = FolderHandle::open(folderPath);
        ASSERT_TRUE(folder.isValid());
        const DataFolderId read = ReadDataFolderId(folder);
        EXPECT_EQ(read.kind, c.kind);
        if (c.kind == DataFolderId::Id) {
            EXPECT_TRUE(read.id == ours || read.id == theirs);
        }
        ProjectIdentity byOurs{ours, false}, byNone{QString(), true};
        EXPECT_EQ(byOurs.reads(folder), c.ownedByOurs);
        EXPECT_EQ(byNone.reads(folder), c.ownedByNone);
    }

    // The identity a file's keys give: a recorded text that is no id reads no folder, not even one of none.
    const QString keysPath = dir.path() + "/keys.ini";
    const struct {
        const char* name;
        const char* recorded; // nullptr: no key
        bool ownsOurs, ownsNone;
    } files[] = {
        {"a file saved before identities", nullptr, false, true},
        {"a file that records our id", "ours", true, false},
        {"a file that records a text of no id", "Holiday", false, false},
        {"a file that records an empty id", "", false, false},
    };
    const QString oursPath = dir.path() + "/ours", nonePath = dir.path() + "/none";
    ASSERT_TRUE(QDir().mkpath(oursPath));
    ASSERT_TRUE(QDir().mkpath(nonePath));
    ASSERT_TRUE(WriteDataFolderId(FolderHandle::open(oursPath), ours));
    EXPECT_EQ(ReadDataFolderId(FolderHandle::open(oursPath)).id, ours) << "written as it is read";
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        QFile::remove(keysPath);
        ProjectIdentity identity;
        {
            QSettings settings(keysPath, QSettings::IniFormat);
            settings.setValue("Version", 300);
            if (f.recorded)
                settings.setValue(kProjectIdKey, QString::fromLatin1(f.recorded) == "ours" ? ours : QString::fromLatin1(f.recorded));
            identity = ProjectIdentity::of(settings);
        }
        EXPECT_EQ(identity.reads(FolderHandle::open(oursPath)), f.ownsOurs);
        EXPECT_EQ(identity.reads(FolderHandle::open(nonePath)), f.ownsNone);
    }

    // A project opened without an identity owns, of the folders that carry none, only the one its open read,
    // under whatever name it stands now.
    const QString readPath = dir.path() + "/read", renamedPath = dir.path() + "/renamed";
    ASSERT_TRUE(QDir().mkpath(readPath));
    const ProjectIdentity opened = ProjectIdentity::noneBut(FolderHandle::open(readPath));
    ASSERT_TRUE(QDir().rename(readPath, renamedPath));
    EXPECT_TRUE(opened.owns(FolderHandle::open(renamedPath)));
    EXPECT_FALSE(opened.owns(FolderHandle::open(nonePath)));
    EXPECT_FALSE(opened.owns(FolderHandle::open(oursPath)));
}

// A project opened through a file that is not the one its last save wrote (a copy) owns, of the folders that
// carry the identity its file recorded, only the one its open read, under whatever name it stands now; any
// other folder carrying it is kin (the project it was copied from, another copy), and one carrying another
// identity or none is another project's. The identity it takes at its next save is its own: the same for the
// same file, another for another file or for what another file recorded.
TEST(ProjectIdentityTest, ACopyOwnsOnlyTheFolderItsOpenReadOfThoseCarryingTheIdItsFileRecorded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString recorded = NewProjectId(), another = NewProjectId();
    // A folder carrying `id`, made by a save (it records its own place) or not (a copy, or a folder saved
    // before folders recorded their place).
    const auto folderCarrying = [&](const QString& name, const QString& id, bool bySave = false) {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        if (bySave) {
            EXPECT_TRUE(WriteDataFolderPlace(FolderHandle::open(path)));
            EXPECT_TRUE(WriteDataFolderState(FolderHandle::open(path), NewProjectId()));
        }
        if (!id.isEmpty()) {
            EXPECT_TRUE(WriteDataFolderId(FolderHandle::open(path), id));
        }
        return path;
    };
    const QString read = folderCarrying("read", recorded);
    const QString original = folderCarrying("original", recorded);
    const QString others = folderCarrying("others", another);
    const QString none = folderCarrying("none", QString());
    const ProjectIdentity copy = ProjectIdentity::copyOf(recorded, FolderHandle::open(read));
    ASSERT_TRUE(QDir().rename(read, dir.path() + "/renamed"));
    EXPECT_EQ(copy.claim(FolderHandle::open(dir.path() + "/renamed")), ProjectIdentity::Own);
    EXPECT_EQ(copy.claim(FolderHandle::open(original)), ProjectIdentity::Kin);
    EXPECT_EQ(copy.claim(FolderHandle::open(others)), ProjectIdentity::Other);
    EXPECT_EQ(copy.claim(FolderHandle::open(none)), ProjectIdentity::Other);
    // A copy whose data folder is another project file's owns none of them.
    const ProjectIdentity without = ProjectIdentity::copyOf(recorded, FolderHandle());
    EXPECT_EQ(without.claim(FolderHandle::open(dir.path() + "/renamed")), ProjectIdentity::Kin);
    EXPECT_EQ(without.claim(FolderHandle::open(original)), ProjectIdentity::Kin);

    // The identity it takes: a function of what the file its open read recorded (its id and its state) and of
    // where it stands, the same when the file is read again after its disk was mounted anew.
    const QString at = dir.path() + "/Trip2.orvaneProject";
    const QString state = NewProjectId();
    const QString derived = DerivedProjectId(recorded, state, at);
    EXPECT_TRUE(IsProjectId(derived));
    EXPECT_EQ(DerivedProjectId(recorded, state, at), derived);
    EXPECT_NE(DerivedProjectId(another, state, at), derived);
    EXPECT_NE(DerivedProjectId(QString(), state, at), derived);
    EXPECT_NE(DerivedProjectId(recorded, NewProjectId(), at), derived) << "another state of the file";
    EXPECT_NE(DerivedProjectId(recorded, QString(), at), derived);
    // Another link to the same file, as a hard-link copy has: another name, another identity.
    EXPECT_NE(DerivedProjectId(recorded, state, dir.path() + "/Trip3.orvaneProject"), derived);
    // The parts stay apart: no two texts joined make the same identity.
    EXPECT_NE(DerivedProjectId(recorded + state, QString(), at), DerivedProjectId(recorded, state, at));
    ProjectIdentity saved = copy;
    saved.id = derived;
    EXPECT_EQ(saved.claim(FolderHandle::open(folderCarrying("cut-off", derived, true))), ProjectIdentity::Own);
    // The folder of the file it was copied from, made where it is by that file's save, is never its own, not
    // even as the folder its open read.
    const QString made = folderCarrying("made", recorded, true);
    EXPECT_EQ(ProjectIdentity::copyOf(recorded, FolderHandle::open(made)).claim(FolderHandle::open(made)),
              ProjectIdentity::Kin);
}

// A folder is a project's own, to be replaced or removed by its saves, only where a save of the project made
// it: it records its own place ("project.place": the folder's device and inode, the place file the folder's
// owner's) and carries the project's id. Renamed on its file system it stays the project's own. A copy of it (the
// place file then names the original's place), a folder whose place file names another folder, is a link or
// another user's, and one without a place are kin (a copy, a folder saved before folders recorded their place):
// read, never replaced or removed. The one folder without a place that the project's file records as saved
// with it ("SavedData": a folder of a save before folders recorded their place) is its own too.
TEST(ProjectIdentityTest, AFolderIsAProjectsOwnOnlyWhereItsSaveMadeIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ours = NewProjectId(), theirs = NewProjectId();
    const auto path = [&](const QString& name) { return dir.path() + "/" + name; };
    const auto madeBySave = [&](const QString& name, const QString& id) {
        EXPECT_TRUE(QDir().mkpath(path(name)));
        const FolderHandle folder = FolderHandle::open(path(name));
        EXPECT_TRUE(WriteDataFolderPlace(folder));
        EXPECT_TRUE(WriteDataFolderState(folder, NewProjectId()));
        EXPECT_TRUE(WriteDataFolderId(folder, id));
    };
    const auto placeFile = [&](const QString& name) { return path(name) + "/" + kProjectPlaceFile; };
    enum Made { BySave, Renamed, Copied, PlaceOfAnotherFolder, PlaceALink, PlaceOfAnotherUser, NoPlace,
                NoPlaceSavedWithTheFile, AnotherProjectsBySave };
    const struct {
        const char* name;
        Made made;
        ProjectIdentity::Claim claim;
    } cases[] = {
        {"made by a save", BySave, ProjectIdentity::Own},
        {"made by a save, renamed", Renamed, ProjectIdentity::Own},
        {"a copy of one made by a save", Copied, ProjectIdentity::Kin},
        {"its place names another folder", PlaceOfAnotherFolder, ProjectIdentity::Kin},
        {"its place is a link to its own place", PlaceALink, ProjectIdentity::Kin},
        {"its place is another user's file", PlaceOfAnotherUser, ProjectIdentity::Kin},
        {"without a place", NoPlace, ProjectIdentity::Kin},
        {"without a place, the one the file records", NoPlaceSavedWithTheFile, ProjectIdentity::Own},
        {"another project's, made by a save", AnotherProjectsBySave, ProjectIdentity::Other},
    };
    madeBySave("original", ours);
    madeBySave("other", ours);
    QString savedWithTheFile;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("case%1").arg(int(c.made));
        switch (c.made) {
        case BySave:
            madeBySave(name, ours);
            break;
        case Renamed:
            madeBySave(name + "-before", ours);
            ASSERT_TRUE(QDir().rename(path(name + "-before"), path(name)));
            break;
        case Copied:
            ASSERT_TRUE(copyDir(path("original"), path(name), false));
            ASSERT_EQ(readAll(placeFile(name)), readAll(placeFile("original")));
            break;
        case PlaceOfAnotherFolder:
            ASSERT_TRUE(QDir().mkpath(path(name)));
            ASSERT_TRUE(QFile::copy(placeFile("other"), placeFile(name)));
            ASSERT_TRUE(WriteDataFolderId(FolderHandle::open(path(name)), ours));
            break;
        case PlaceALink: {
            madeBySave(name, ours);
            const QByteArray own = readAll(placeFile(name));
            ASSERT_TRUE(QFile::remove(placeFile(name)));
            QFile target(path(name + "-place"));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(own);
            target.close();
            ASSERT_TRUE(QFile::link(target.fileName(), placeFile(name)));
            break;
        }
        case PlaceOfAnotherUser:
            if (::geteuid() != 0) {
                std::printf("%s: not run (giving a file to another user needs root)\n", c.name);
                continue;
            }
            madeBySave(name, ours);
            ASSERT_EQ(::chown(QFile::encodeName(placeFile(name)).constData(), 1, 1), 0);
            break;
        case NoPlace:
        case NoPlaceSavedWithTheFile:
            ASSERT_TRUE(QDir().mkpath(path(name)));
            ASSERT_TRUE(WriteDataFolderId(FolderHandle::open(path(name)), ours));
            if (c.made == NoPlaceSavedWithTheFile)
                savedWithTheFile = path(name);
            break;
        case AnotherProjectsBySave:
            madeBySave(name, theirs);
            break;
        }
        // The identity of the file that records `ours` and its own place, and the folder saved with it.
        const QString keysPath = path("keys.ini");
        QFile::remove(keysPath);
        ProjectIdentity identity;
        {
            QSettings settings(keysPath, QSettings::IniFormat);
            settings.setValue(kProjectIdKey, ours);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(c.made == NoPlaceSavedWithTheFile ? savedWithTheFile
                                                                                  : path("original"))
                                 .constData(),
                             &st),
                      0);
            settings.setValue(kSavedDataKey, PlaceText(st.st_dev, st.st_ino));
            identity = ProjectIdentity::savedBy(settings);
        }
        const FolderHandle folder = FolderHandle::open(path(name));
        ASSERT_TRUE(folder.isValid());
        EXPECT_EQ(identity.claim(folder), c.claim);
        EXPECT_EQ(identity.reads(folder), c.claim != ProjectIdentity::Other) << "read as the project's data";
    }

    // A recorded place is two decimal numbers and nothing else; anything else holds no folder.
    for (const char* text : {"", "12", "12 x", "12 34 56", "-1 2", " 12 34", "12  34"}) {
        SCOPED_TRACE(text);
        const QString keysPath = path("keys.ini");
        QFile::remove(keysPath);
        QSettings settings(keysPath, QSettings::IniFormat);
        settings.setValue(kProjectIdKey, ours);
        settings.setValue(kSavedDataKey, QString::fromLatin1(text));
        const ProjectIdentity identity = ProjectIdentity::savedBy(settings);
        EXPECT_EQ(identity.device, dev_t(0));
        EXPECT_EQ(identity.inode, ino_t(0));
    }
}

// Of the folders a save of the project made (they record their own place and carry its id), a save may
// replace or remove only those in a state it may take for its own: the state its file records, or one that was never
// committed (in no history: what a cut-off save left). A folder holding an earlier committed state (one a user moved
// aside) is kin, the state its last save replaced among them: a folder holding that one is the project's to remove
// only while the record of a save cut off before it removed it proves so, which the project store's rules ask. So is
// a folder of a save before states unless it
// is the one the file records as saved with it; a copy of the folder holding the project's state (its place
// names the original's) is kin too. The state is read as the folder's owner wrote it, a state and a line end.
TEST(ProjectIdentityTest, AFolderMadeByASaveIsTheProjectsToReplaceOnlyInAStateItMayReplace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const QString& name) { return dir.path() + "/" + name; };
    const QString ours = NewProjectId(), theirs = NewProjectId();
    const QString holds = NewProjectId(), replaced = NewProjectId(), earlier = NewProjectId(), never = NewProjectId();
    // The keys of the file the project's open read: the state it holds, the one its save replaced, and the
    // states committed before.
    const QString keysPath = path("keys.ini");
    {
        QSettings settings(keysPath, QSettings::IniFormat);
        settings.setValue(kProjectIdKey, ours);
        settings.setValue(kSavedStateKey, holds);
        settings.setValue(kSupersededKey, replaced);
        settings.setValue(kSaveHistoryKey, QStringList{holds, replaced, earlier, "no state"});
    }
    const QSettings keys(keysPath, QSettings::IniFormat);
    const ProjectIdentity identity = ProjectIdentity::savedBy(keys);
    EXPECT_EQ(identity.history, (QStringList{holds, replaced, earlier}));

    enum Made { BySave, Copied, NoState, StateText };
    const struct {
        const char* name;
        Made made;
        QString id, state;
        QByteArray stateText; // for StateText: the bytes of "project.state"
        ProjectIdentity::Claim claim;
    } cases[] = {
        {"holding the state its file records", BySave, ours, holds, {}, ProjectIdentity::Own},
        {"holding the state its last save replaced", BySave, ours, replaced, {}, ProjectIdentity::Kin},
        {"holding a state never committed", BySave, ours, never, {}, ProjectIdentity::Own},
        {"holding an earlier committed state", BySave, ours, earlier, {}, ProjectIdentity::Kin},
        {"another project's, holding the state", BySave, theirs, holds, {}, ProjectIdentity::Other},
        {"a copy of the folder holding the state", Copied, ours, holds, {}, ProjectIdentity::Kin},
        {"saved before states", NoState, ours, {}, {}, ProjectIdentity::Kin},
        {"a state without its line end", StateText, ours, {}, holds.toLatin1(), ProjectIdentity::Kin},
        {"a state in capitals", StateText, ours, {}, holds.toUpper().toLatin1() + "\n", ProjectIdentity::Kin},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("case%1").arg(++round);
        ASSERT_TRUE(QDir().mkpath(path(name)));
        const FolderHandle made = FolderHandle::open(path(name));
        ASSERT_TRUE(WriteDataFolderPlace(made));
        if (!c.state.isEmpty()) {
            ASSERT_TRUE(WriteDataFolderState(made, c.state));
        }
        if (c.made == StateText) {
            QFile state(path(name) + "/" + kProjectStateFile);
            ASSERT_TRUE(state.open(QIODevice::WriteOnly));
            ASSERT_EQ(state.write(c.stateText), c.stateText.size());
        }
        ASSERT_TRUE(WriteDataFolderId(made, c.id));
        QString at = name;
        if (c.made == Copied) {
            at = name + "-copy";
            ASSERT_TRUE(copyDir(path(name), path(at), false));
            EXPECT_EQ(identity.claim(FolderHandle::open(path(name))), ProjectIdentity::Own) << "the original";
        }
        DataFolderId carried;
        EXPECT_EQ(identity.claim(FolderHandle::open(path(at)), &carried), c.claim);
        EXPECT_EQ(carried.state, c.made == BySave || c.made == Copied ? c.state : QString());
    }
    // A folder of a save before states is its own as the one its file (saved before states) records as saved
    // with it.
    QSettings before(path("before.ini"), QSettings::IniFormat);
    before.setValue(kProjectIdKey, ours);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("case7")).constData(), &st), 0);
    before.setValue(kSavedDataKey, PlaceText(st.st_dev, st.st_ino));
    EXPECT_EQ(ProjectIdentity::savedBy(before).claim(FolderHandle::open(path("case7"))), ProjectIdentity::Own);
    EXPECT_EQ(ProjectIdentity::savedBy(before).claim(FolderHandle::open(path("case3"))), ProjectIdentity::Own)
        << "a file saved before states has no history: every state of its id is a leftover's";
    // One that records its state knows its folder by that state alone.
    before.setValue(kSavedStateKey, holds);
    EXPECT_EQ(ProjectIdentity::savedBy(before).claim(FolderHandle::open(path("case7"))), ProjectIdentity::Kin);
}


// A disk pulled out and put in again: the folder the project held went with that mount, and every folder shows a
// new place. A folder that carries the project's id and holds the state it holds is then its own wherever it
// stands; nothing else becomes its own by that. A folder of an identity the project had before (each mount of such
// a disk gives a project opened from it an identity of its own at its next save) is kin, never another project's
// nor its own: an earlier version's files record the last of them alone.
TEST(ProjectIdentityTest, AfterTheDiskWasMountedAnewTheProjectKnowsItsFolderByItsStateAndItsFormerIds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ours = NewProjectId(), former = NewProjectId(), older = NewProjectId(), theirs = NewProjectId();
    const QString holds = NewProjectId(), earlier = NewProjectId(), never = NewProjectId();
    const auto identity = [&](bool gone, bool earlierVersion) {
        QSettings keys(dir.path() + "/keys.ini", QSettings::IniFormat);
        keys.clear();
        keys.setValue(kProjectIdKey, ours);
        keys.setValue(kSavedStateKey, holds);
        keys.setValue(kSaveHistoryKey, QStringList{holds, earlier});
        if (earlierVersion)
            keys.setValue(kSupersededIdKey, former);
        else
            keys.setValue(kFormerIdsKey, QStringList{former, older});
        ProjectIdentity made = ProjectIdentity::savedBy(keys);
        made.heldFolderGone = gone;
        return made;
    };
    const struct {
        const char* name;
        QString id, state;
        bool gone, earlierVersion;
        ProjectIdentity::Claim claim;
    } cases[] = {
        {"its id and state, the held folder gone", ours, holds, true, false, ProjectIdentity::Own},
        {"its id and state, the held folder standing", ours, holds, false, false, ProjectIdentity::Kin},
        {"its id, an earlier state, the held folder gone", ours, earlier, true, false, ProjectIdentity::Kin},
        {"another project's, the held folder gone", theirs, holds, true, false, ProjectIdentity::Other},
        {"its last former id", former, earlier, true, false, ProjectIdentity::Kin},
        {"an older former id", older, earlier, false, false, ProjectIdentity::Kin},
        {"a former id, a state never committed", older, never, false, false, ProjectIdentity::Kin},
        {"the former id an earlier version's file records", former, earlier, false, true, ProjectIdentity::Kin},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QString("/case%1").arg(++round);
        ASSERT_TRUE(QDir().mkpath(path));
        const FolderHandle made = FolderHandle::open(path);
        ASSERT_TRUE(WriteDataFolderState(made, c.state) && WriteDataFolderId(made, c.id));
        EXPECT_EQ(identity(c.gone, c.earlierVersion).claim(FolderHandle::open(path)), c.claim);
    }
}

} // namespace
