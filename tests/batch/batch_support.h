// Shared set-up of the batch tests: HOME in a temporary folder, one application object, the widget kit and
// the engine started once; doubles of the window's three peers; picture files written in code.
#pragma once

#include "engine/mp_settings.h"
#include "gui/batch/HDRBatchExposureWidget.h"
#include "gui/batch/HDRBatchWindow.h"
#include "gui/batch/batch_peers.h"
#include "gui/widgets/widget_host.h"
#include "support/batch_results.h"
#include "support/dialog_seam_double.h"
#include "support/widget_host_double.h"
#include "pipeline/CPostProcessing.h"

#include <FreeImage.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace oktest {

// A picture file of w x h whose colour depends on `seed`, with a gradient so that results are not flat.
inline QString writePicture(const QString& path, int w, int h, int seed = 1,
                            FREE_IMAGE_FORMAT fif = FIF_UNKNOWN) {
    FIBITMAP* bitmap = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < w; ++x) {
            row[3 * x + FI_RGBA_RED] = BYTE((x * 255 / w + seed * 37) & 0xFF);
            row[3 * x + FI_RGBA_GREEN] = BYTE((y * 255 / h + seed * 11) & 0xFF);
            row[3 * x + FI_RGBA_BLUE] = BYTE(((x + y) * 127 / (w + h) + seed * 53) & 0xFF);
        }
    }
    const QByteArray name = QFile::encodeName(path);
    if (fif == FIF_UNKNOWN)
        fif = FreeImage_GetFIFFromFilename(name.constData());
    const bool ok = FreeImage_Save(fif, bitmap, name.constData(), 0);
    FreeImage_Unload(bitmap);
    EXPECT_TRUE(ok) << path.toStdString();
    return path;
}

class OperatorDockDouble : public IBatchOperatorDock {
public:
    QStringList texts{"HDR Preset Entropie weich", "HDR Preset Natur", "HDR Preset Kontrast"};
    QString current = "HDR Preset Natur";
    QString kernel = "MP_calcPixelHDRaverage";
    float strength = 0.5f;
    float kompression = 0.4f;
    std::vector<QString> quietSelections;

    QStringList presetTexts() const override { return texts; }
    QString currentPresetText() const override { return current; }
    void selectPresetQuietly(const QString& text) override {
        quietSelections.push_back(text);
        if (texts.contains(text))
            current = text;
    }
    QString currentKernelName() const override { return kernel; }
    void currentOperatorParameters(float* block) const override {
        std::fill(block, block + 2560, 0.0f);
        block[0] = strength;
        block[256] = 0.3f;
        block[3 * 256] = 0.6f;
    }
    float compression() const override { return kompression; }
};

// Two presets: a neutral stack and one with a basic-tools operator (neither reads the random generator
// nor the animation counter).
class PresetsDouble : public IBatchPresetSource {
public:
    PresetsDouble() {
        neutral.setName("Neutral");
        SOperator op;
        op.Kernel = "MP_calcPixelBasicTools";
        op.id = operatorId(op.Kernel);
        const float values[3] = {0.6f, 0.55f, 0.5f};
        for (float v : values) {
            SParameter p;
            p.pfValues[0] = v;
            op.parameters.push_back(p);
        }
        tools.setName("Werkzeug");
        tools.m_operators.push_back(op);
    }
    int presetCount() const override { return 2; }
    QString presetTitle(int index) const override { return index == 0 ? "Neutral" : "Werkzeug"; }
    CPostProcessing* presetAt(int index) const override {
        if (index == 0)
            return const_cast<CPostProcessing*>(&neutral);
        if (index == 1)
            return const_cast<CPostProcessing*>(&tools);
        return nullptr;
    }
    CPostProcessing neutral;
    CPostProcessing tools;
};

class HostDouble : public IBatchWindowHost {
public:
    int height = 1000;
    QString imagePath, seriesPath, resultPath;
    int structure = 0;
    std::vector<int> structureSets;
    std::vector<bool> pauses;
    QString info = "main text", saved;

    int mainWindowHeight() const override { return height; }
    QString defaultImagePath() const override { return imagePath; }
    QString defaultSeriesPath() const override { return seriesPath; }
    QString defaultResultPath() const override { return resultPath; }
    int structureType() const override { return structure; }
    void setStructureType(int type) override {
        structure = type;
        structureSets.push_back(type);
    }
    void pausePresetsTimer(bool paused) override { pauses.push_back(paused); }
    QString infoText() const override { return info; }
    void setInfoText(const QString& html) override { info = html; }
    QString savedInfoText() const override { return saved; }
    void setSavedInfoText(const QString& html) override { saved = html; }
};

// A window with the three doubles; stdout lines of the scan are captured by the caller when it wants them.
struct BatchWindowFixture : public testing::Test {
    OperatorDockDouble dock;
    PresetsDouble presets;
    HostDouble host;
    std::unique_ptr<HDRBatchWindow> window;
    QTemporaryDir source;
    QTemporaryDir target;
    // Folder dialogs are answered (cancelled unless a test queues an answer), never shown.
    RecordingDialogSeam dialogs;
    ScopedDialogSeam dialogGuard{&dialogs};

    void SetUp() override {
        WidgetHost::setStyleSheetResolver(&oktest::plainPalette);
        CApplicationSettingsGuard();
        window = std::make_unique<HDRBatchWindow>(nullptr, &dock, &presets, &host);
    }
    void TearDown() override {
        if (window && window->isVisible())
            window->close();
        window.reset();
        WidgetHost::setStyleSheetResolver({});
        QCoreApplication::processEvents();
    }
    static void CApplicationSettingsGuard();

    // Shows the window in the mode and waits until it is on screen.
    void showIn(bool browser) {
        window->setBrowserMode(browser);
        window->show();
        QCoreApplication::processEvents();
    }
    // Points the source at a folder and waits for loading and the preview pass to end.
    bool scan(const QString& folder) {
        window->sourceEdit()->setText(folder);
        return waitUntil([this] { return !window->isLoading() && window->previewsDone(); });
    }
    QString file(const QString& name) const { return source.path() + "/" + name; }
};

} // namespace oktest
