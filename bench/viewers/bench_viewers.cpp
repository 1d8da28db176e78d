// The preview label's paint of a 2 MP picture at 100 % (plain, grey start view, with the navigator while
// panning), in milliseconds per paint; and the undo-history dock's title update and pruning over 200 small
// undo points.
#include "gui/viewers/hdr_image_preview.h"
#include "gui/viewers/hdr_timeline_dock.h"
#include "gui/viewers/preview_area.h"
#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/IMainWindowServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Answers the services interface from two plain members, which the benchmarks write directly to
// steer what the widgets see. The level starts at -1, one below the index of the first undo point.
class GreyFlag : public IMainWindowServices {
public:
    bool grey = false;
    int level = -1;
    bool greyPreview() const override { return grey; }
    int undoLevel() const override { return level; }
    void setUndoLevel(int l) override { level = l; }
    bool removeDir(const QString& path) override { return removeDirectoryTree(path); }
};

// Outlives every widget built here, and its members carry over from one benchmark to the next. A
// benchmark that changes grey must therefore put it back.
GreyFlag g_services;

// 1732 x 1155 gives 2,000,460 pixels. The rows may be written as QRgb because Format_ARGB32 keeps
// one 32-bit value per pixel, and qRgb sets alpha to 255, so the picture is opaque.
QPixmap picture2MP() {
    QImage image(1732, 1155, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return QPixmap::fromImage(image);
}

// mode 0 plain, 1 grey start view, 2 navigator (the area 800 x 600 held pressed).
void BM_PreviewLabelPaint(benchmark::State& state) {
    const int mode = int(state.range(0));
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    // Bar and preview are children of top, which deletes them when it leaves scope, so neither is
    // deleted by hand.
    auto* bar = new QToolBar(&top);
    auto* preview = new HDRImagePreview(&top, bar);
    layout->addWidget(preview);
    preview->scrollArea()->setFixedSize(800, 600);
    top.show();
    // Delivers the pending show and layout events now, so that they do not fall into the timed
    // loop.
    QCoreApplication::processEvents();
    preview->setPixmap(picture2MP());
    g_services.grey = mode == 1;
    if (mode == 2)
        preview->scrollArea()->m_bPressed = true;
    // Sized after the picture is set, from the label as it then stands, and allocated once so that
    // the loop times painting and not allocation.
    QImage target(preview->label()->size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        // render() paints at once, while update() would merely queue a paint that Qt may merge
        // with others.
        preview->label()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    preview->scrollArea()->m_bPressed = false;
    g_services.grey = false;
    state.SetLabel(mode == 0 ? "plain" : mode == 1 ? "grey" : "navigator");
}
BENCHMARK(BM_PreviewLabelPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 undo points of a few bytes each under a temporary HOME.
struct UndoStore {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    // Runs after both members are initialised, so oldHome already holds the former value when HOME
    // changes. The destructor body restores HOME before the temporary directory is removed.
    UndoStore() { qputenv("HOME", home.path().toUtf8()); }
    ~UndoStore() { qputenv("HOME", oldHome); }
    // Creates points 0 to n - 1, each with its folder and a 64-byte undo.dat on disk before the
    // dock is told of it. For n = 200 the current level ends at 199, the newest point.
    void fill(HDRTimelineDockWidget& dock, int n) {
        for (int k = 0; k < n; ++k) {
            const QString folder = HDRTimelineDockWidget::pointFolder(k);
            QDir().mkpath(folder);
            QFile f(folder + "/undo.dat");
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(64, 'x'));
            dock.addUndoPoint(nullptr, 160, 120, k, QStringLiteral("t%1").arg(k), false);
        }
        g_services.level = n - 1;
    }
};

void BM_TimelineUpdateTitle(benchmark::State& state) {
    // Declared before the dock, so the dock is destroyed first, while HOME still points to the
    // temporary directory.
    UndoStore store;
    HDRTimelineDockWidget dock(QStringLiteral("Timeline"));
    store.fill(dock, 200);
    for (auto _ : state)
        dock.updateTitle();
}
BENCHMARK(BM_TimelineUpdateTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drops 100 of 200 points by count (each removal renames the later folders).
void BM_TimelineDropOldest(benchmark::State& state) {
    for (auto _ : state) {
        // Pruning uses up the points, so each iteration needs a fresh store and dock; filling them
        // is kept out of the time.
        state.PauseTiming();
        UndoStore store;
        HDRTimelineDockWidget dock(QStringLiteral("Timeline"));
        store.fill(dock, 200);
        state.ResumeTiming();
        dock.dropOldest(100, 0.0, 100);
        benchmark::DoNotOptimize(dock.entryCount());
    }
}
// The count is fixed because the library otherwise chooses it from the measured time alone, and
// the untimed filling of 200 folders would be repeated as often.
BENCHMARK(BM_TimelineDropOldest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin on construction. The last
    // argument 0 keeps a value the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InitWidgetKit();
    // Stands in for the style engine, so the sheets parse.
    WidgetHost::setStyleSheetResolver([](const QString& sheet) {
        QString out = sheet;
        // The optional group takes the offset along: "#STYLE_X+10" becomes "#808080", where a
        // leftover "+10" would spoil the sheet.
        out.replace(QRegularExpression("#STYLE_[A-Z]+([+-][0-9]+)?"), "#808080");
        return out.replace(QRegularExpression("STYLE_BORDERRADIUS([+-][0-9]+)?"), "3px");
    });
    IMainWindowServices::install(&g_services);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    IMainWindowServices::install(nullptr);
    return 0;
}
