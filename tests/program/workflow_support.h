// Doubles of the main window's parts that are docks and windows of their own (presets dock with its tiles,
// exposure dock, batch window), and a fixture that builds the window with them, a started engine and small
// pictures made on disk.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrslider.h"
#include "model/exposure/CExposure.h"
#include "model/services/HDRStatistic.h"
#include "model/test_exposure_support.h"
#include "pipeline/CPostProcessing.h"
#include "program/MainWindowParts.h"
#include "program_support.h"
#include "support/dialog_seam_double.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <FreeImage.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace oktest {

// Clicks `action` of `menu` through the menu's own window, once the menu shows.
inline void clickInMenu(QMenu* menu, QAction* action) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed(); }));
    const QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu->windowHandle(), at);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// Opens the "Datei" menu by a click on the window's menu bar.
inline void openFileMenu(HDRMainWindow& w) {
    QMenuBar* bar = w.menuBar();
    const QPoint at = bar->mapTo(&w, bar->actionGeometry(w.m_pFileMenu->menuAction()).center());
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}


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

// A batch picture developed from a picture file on disk, as the browser makes them; null when it does not load.
inline CExposureBatch* browserPicture(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    FIBITMAP* bitmap = format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, name.constData());
    if (!bitmap)
        return nullptr;
    auto* picture = new CExposureBatch();
    const bool ok = picture->Open(path, bitmap) && picture->Load(bitmap, -1.0f);
    FreeImage_Unload(bitmap);
    if (!ok) {
        delete picture;
        return nullptr;
    }
    return picture;
}

// Writes a w x h 8-bit JPEG with smooth colour ramps.
inline void writeRampJpeg(const QString& path, int w, int h) {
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

// Answers the next modal question box by clicking the button of the given object name through its window.
class QuestionAnswerer : public QObject {
  public:
    // `passOver`: a question already up that another hand answers.
    explicit QuestionAnswerer(QString button, const QMessageBox* passOver = nullptr)
        : m_button(std::move(button)), m_passOver(passOver) {
        QTimer::singleShot(0, this, &QuestionAnswerer::poll);
    }
    bool asked = false;

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_passOver || !box->windowHandle()) {
            QTimer::singleShot(10, this, &QuestionAnswerer::poll);
            return;
        }
        asked = true;
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->objectName() == m_button) {
                QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  button->mapTo(box, button->rect().center()));
                return;
            }
        box->reject();
    }
    QString m_button;
    const QMessageBox* m_passOver;
};

// Presses "continue" on every progress window that ends with an error (it waits for the user), through the
// window, while it lives; counts the presses.
class ContinueClicker : public QObject {
  public:
    ContinueClicker() {
        connect(&timer_, &QTimer::timeout, this, &ContinueClicker::poll);
        timer_.start(20);
    }
    int presses = 0;

  private:
    void poll() {
        HDRProgressThread* progress = HDRProgressThread::current();
        HDRProgressWindow* window = progress ? progress->window() : nullptr;
        QPushButton* button = window ? window->continueButton() : nullptr;
        if (!button || !button->isVisible() || !button->isEnabled() || !window->windowHandle())
            return;
        ++presses;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(window, button->rect().center()));
    }
    QTimer timer_;
};

// An operator of a preset: the kernel, its id and its slots as (type, values) pairs.
inline SOperator presetOperator(const QString& kernel, const std::vector<std::pair<int, std::vector<float>>>& slotList) {
    SOperator op;
    op.Kernel = kernel;
    op.id = operatorId(kernel);
    for (const auto& s : slotList) {
        SParameter p;
        p.eType = s.first;
        for (size_t k = 0; k < s.second.size(); ++k)
            p.pfValues[k] = s.second[k];
        op.parameters.push_back(p);
    }
    return op;
}

// Sharpen with a flat mask curve, normal layer at full opacity and no masks.
inline SOperator sharpenOperator(float strength = 0.5f) {
    const std::vector<float> curve = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    return presetOperator(QStringLiteral("MP_calcPixelSharpen"), {{0, {strength}}, {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}});
}

// Writes the operators as a preset file and reads the stack back from it, as the presets dock does.
inline std::unique_ptr<CPostProcessing> presetFromFile(const QString& path, const std::vector<SOperator>& ops,
                                                       float greyColour = 0.0f, float greySaturation = 0.0f) {
    CPostProcessing saved;
    saved.setFileName(path);
    saved.m_operators = ops;
    saved.setGreyScaleColor(greyColour);
    saved.setGreyScaleSaturation(greySaturation);
    EXPECT_TRUE(saved.save()) << saved.lastError().toStdString();
    auto stack = std::make_unique<CPostProcessing>();
    stack->setFileName(path);
    EXPECT_TRUE(stack->load());
    EXPECT_EQ(stack->m_operators.size(), ops.size());
    return stack;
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
    // Chooses the averaging HDR operator in the operator dock, with 0.5 in parameter slots 0, 1 and 3.
    static void selectAverageOperator(HDRMainWindow& w) {
        auto* dock = qobject_cast<HDROperatorDockWidget*>(w.m_pHDROperatorDock);
        ASSERT_TRUE(dock);
        int row = -1;
        for (int i = 0; i < dock->m_pOperatorList->count(); ++i)
            if (dock->m_pOperatorList->item(i)->data(Qt::UserRole).toString() == "MP_calcPixelHDRaverage")
                row = i;
        ASSERT_GE(row, 0);
        const QSignalBlocker blocker(dock);
        dock->m_pOperatorList->setCurrentRow(row);
        for (int slot : {0, 1, 3})
            if (HDRSlider* s = dock->m_pParameterSliders[size_t(row)][size_t(slot)])
                s->setRelativeValue(0.5f);
        ASSERT_EQ(w.currentKernelName(), QStringLiteral("MP_calcPixelHDRaverage"));
    }
    // The window with its docks, the averaging operator and one picture loaded; a preview size above 0 is set
    // after the build, since the window's options push the stored size at start.
    HDRMainWindow& loadedWindow(int width = 1200, int height = 900, float previewMegapixels = 0.0f) {
        HDRMainWindow& w = buildWithDocks();
        selectAverageOperator(w);
        if (previewMegapixels > 0.0f)
            MP_UI_SetPreviewSize(previewMegapixels);
        w.loadImage(jpeg("picture.jpg", width, height));
        EXPECT_TRUE(w.m_pExposureSeries);
        return w;
    }
    int counter(const char* key) const { return window->m_pStatistic->counter(QString::fromLatin1(key)); }
    QString file(const QString& name) const { return dir.path() + "/" + name; }
    QString jpeg(const QString& name, int w = 1200, int h = 900) {
        const QString path = file(name);
        writeRampJpeg(path, w, h);
        return path;
    }
    QString textFile(const QString& name) {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture here\n");
        return file(name);
    }

    QTemporaryDir dir;
    ContinueClicker continueClicker;
    RecordingDialogSeam dialogs;
    std::unique_ptr<ScopedDialogSeam> seam;
    // Destroyed after the window (fixture members outlive TearDown's reset).
    PresetsDockDouble presets;
    ExposureDockDouble exposure;
    BatchWindowDouble batch;
};

} // namespace oktest
