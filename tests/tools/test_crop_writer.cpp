// Saving with a crop and a subtitle through the image writer with the tools' subtitle painter installed:
// the file holds the framed part with white text near its bottom, from the interface thread and a worker.
#include "tools_support.h"

#include "gui/tools/crop_window.h"
#include "pipeline/ImageWriter.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <vector>

namespace oktest {
namespace {

TEST(CropWriter, SavedFileIsTheFrameWithTheSubtitleNearItsBottomOnAnyThread) {
    CCropSubtitlePainter painter;
    ISubtitlePainter* before = installSubtitlePainter(&painter);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int w = 800, h = 600;
    std::vector<quint16> pixels(size_t(w) * h * 3, 12000);
    CropData crop;
    crop.bValid = true;
    crop.frame = CropFrame{0.25f, 0.25f, 0.75f, 0.75f};
    crop.strText = "Herbst";
    struct Case {
        const char* name;
        bool worker;
    };
    for (const Case& c : {Case{"here.png", false}, Case{"worker.png", true}}) {
        const QString path = dir.filePath(c.name);
        auto write = [&] { return writeImageFile(path, pixels.data(), 100, false, w, h, QString(), &crop); };
        const bool ok = c.worker ? QtConcurrent::run(write).result() : write();
        ASSERT_TRUE(ok) << c.name;
        const QImage saved(path);
        ASSERT_EQ(saved.size(), QSize(w / 2, h / 2)) << c.name;
        int white = 0, top = saved.height(), bottom = -1;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                if (qGray(saved.pixel(x, y)) > 120) { // the picture is dark grey (about 47)
                    ++white;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GT(white, 20) << c.name;
        EXPECT_GT(top, saved.height() / 2) << c.name;
        EXPECT_LT(bottom, saved.height()) << c.name;
    }
    installSubtitlePainter(before);
}

} // namespace
} // namespace oktest
