// Doubles of the main window's parts that are docks and windows of their own (presets dock with its tiles,
// exposure dock, batch window), and a fixture that builds the window with them, a started engine and small
// pictures made on disk.
#pragma once

#include "gui/widgets/hdr_dialogs.h"
#include "model/test_exposure_support.h"
#include "program/MainWindowParts.h"
#include "program_support.h"
#include "support/dialog_seam_double.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <FreeImage.h>

#include <functional>

namespace oktest {

// A plain dock of the kit for the stage docks the program has not built yet.
class StageDockDouble : public HDRDockWidget {
  public:
    explicit StageDockDouble(const QString& title) : HDRDockWidget(title) {}
    void getInfoText(QString& text) override { text = QStringLiteral("help of ") + title(); }
};

class TileDouble : public IPresetTile {
  public:
    QSize previewLabelSize() const override { return QSize(160, 120); }
    void updatePreview() override {
        ++previews;
        if (onPreview)
            onPreview();
    }
    void setCalculated(bool on) override { calculated = on; }
    void enablePresetButtons() override { ++buttonEnables; }

    int previews = 0;
    int buttonEnables = 0;
    bool calculated = false;
    std::function<void()> onPreview;
};

class PresetsDockDouble : public IPresetsDock {
  public:
    PresetsDockDouble() : dock(new StageDockDouble(QStringLiteral("Presets"))) {}
    ~PresetsDockDouble() override {
        if (dock && !dock->parent())
            delete dock.data();
    }
    HDRDockWidget* dockWidget() override { return dock; }
    QTimer* previewTimer() override { return &timer; }
    IPresetTile* selectedPreset() const override { return selected; }
    void updateAllPresets(bool) override { calls << QStringLiteral("updateAllPresets"); }
    void resetCalculatedStates() override { calls << QStringLiteral("resetCalculatedStates"); }
    void reloadAllPresets() override { calls << QStringLiteral("reloadAllPresets"); }
    void clearPreviews() override { calls << QStringLiteral("clearPreviews"); }
    void resetLabelHighlights() override { calls << QStringLiteral("resetLabelHighlights"); }

    QPointer<StageDockDouble> dock; // owned by the window once installed
    QTimer timer;
    IPresetTile* selected = nullptr;
    QStringList calls;
};

class ExposureDockDouble : public IExposureDock {
  public:
    ExposureDockDouble() : dock(new StageDockDouble(QStringLiteral("Belichtungsreihe"))) {}
    ~ExposureDockDouble() override {
        if (dock && !dock->parent())
            delete dock.data();
    }
    HDRDockWidget* dockWidget() override { return dock; }
    void setSeries(CExposureSeries* s, bool) override { series = s; }
    void resetLabelHighlights() override {}
    void resetDisplayToggle(CExposureSeries*) override { ++toggleResets; }
    void ResetPresetToIndex(int index) override { presetIndex = index; }
    void scrollToTop() override {}

    QPointer<StageDockDouble> dock;
    CExposureSeries* series = nullptr;
    int toggleResets = 0;
    int presetIndex = -1;
};

class BatchWindowDouble : public IBatchWindow {
  public:
    void setBrowserMode(bool on) override { browser = on; }
    int exec() override {
        ++runs;
        return 0;
    }
    VecSExp takeSeriesList() override { return std::exchange(seriesList, VecSExp()); }
    QStringList takeFileNames() override { return std::exchange(fileNames, QStringList()); }

    bool browser = false;
    int runs = 0;
    VecSExp seriesList;
    QStringList fileNames;
};

// RAW development options with the switches the load's step count reads.
class RawOptionsDouble : public TestRawOptions {
  public:
    bool deghostActive() const override { return deghost; }
    int imageType() const override { return type; }
    bool deghost = false;
    int type = 0;
};

// Writes a w x h 8-bit JPEG with smooth colour ramps.
inline void writeJpeg(const QString& path, int w, int h) {
    FIBITMAP* b = FreeImage_Allocate(w, h, 24);
    ASSERT_TRUE(b);
    for (int y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(30 + x * 200 / w);
            line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(20 + y * 210 / h);
            line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(220 - (x + y) * 180 / (w + h));
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, b, QFile::encodeName(path).constData(), JPEG_QUALITYGOOD));
    FreeImage_Unload(b);
}

class WorkflowTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        startEngine(4);
        HDRMainWindow::s_iPresetsPause = 0;
        CApplicationSettings::instance()->previewMode = true;
        CApplicationSettings::instance()->realTimeMode = true;
        MP_UI_SetProjectFlag(0);
        seam = std::make_unique<ScopedDialogSeam>(&dialogs);
    }
    void TearDown() override {
        HDRMainWindow::s_seriesListObserver = nullptr;
        MainWindowTest::TearDown();
        seam.reset();
        CPostProcessing::freeBuffers();
        CApplicationSettings::instance()->previewMode = true;
        CApplicationSettings::instance()->realTimeMode = true;
    }
    // The window with the presets and exposure dock doubles, shown.
    HDRMainWindow& buildWithDocks(bool exposureDock = true) {
        HDRMainWindow& w = build();
        w.installPresetsDock(&presets);
        if (exposureDock)
            w.installExposureDock(&exposure);
        w.show();
        return w;
    }
    QString file(const QString& name) const { return dir.path() + "/" + name; }
    QString jpeg(const QString& name, int w = 1200, int h = 900) {
        const QString path = file(name);
        writeJpeg(path, w, h);
        return path;
    }
    QString textFile(const QString& name) {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture here\n");
        return file(name);
    }

    QTemporaryDir dir;
    RecordingDialogSeam dialogs;
    std::unique_ptr<ScopedDialogSeam> seam;
    // Destroyed after the window (fixture members outlive TearDown's reset).
    PresetsDockDouble presets;
    ExposureDockDouble exposure;
    BatchWindowDouble batch;
};

} // namespace oktest
