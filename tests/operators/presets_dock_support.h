// Shared set-up of the presets-dock tests: HOME and the factory folder in temporary folders, small preset
// files written in code, the dialog seam and the main window's services as recording doubles, and a main
// window that records the dock's two apply signals.
#pragma once

#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"
#include "model/exposure/CExposureSeries.h"
#include "support/scoped_home.h"
#include "pipeline/CPostProcessing.h"
#include "support/dialog_seam_double.h"
#include "support/long_preset.h"
#include "support/main_window_double.h"
#include "support/qt_app.h"
#include "support/widget_host_double.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace oktest {

// A main window with the two slots the dock connects to when its parent has them.
class PresetsRecorder : public QMainWindow {
    Q_OBJECT
public:
    struct Call {
        CPostProcessing* stack;
        HDRPresetGroupBox* tile;
        int kind; // 2: apply (two arguments), 1: three arguments with true, 0: with false
    };
    std::vector<Call> calls;

    std::vector<Call> applies() const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == 2)
                out.push_back(c);
        return out;
    }

public slots:
    void updatePostProcessing(CPostProcessing* stack, HDRPresetGroupBox* tile) { calls.push_back({stack, tile, 2}); }
    void updatePostProcessing(CPostProcessing* stack, HDRPresetGroupBox* tile, bool thumbnail) {
        calls.push_back({stack, tile, thumbnail ? 1 : 0});
        // The main window marks the applied tile as the calculated one.
        if (!thumbnail && tile) {
            for (QObject* o : tile->parent()->children())
                if (auto* other = qobject_cast<HDRPresetGroupBox*>(o))
                    other->bCalculated = false;
            tile->bCalculated = true;
        }
    }
};

struct PresetRecipe {
    QString name;
    QString category;
    quint32 stamp = 0;
    int operators = 0; // sharpen operators in the file
};

// Writes a preset file as the preset writer does; operators beyond the bound, which the writer refuses, are
// added the way it lays them out.
inline void writePreset(const QString& path, const PresetRecipe& recipe) {
    if (recipe.operators > CPostProcessing::kMaxPresetOperators) {
        writePreset(path, {recipe.name, recipe.category, recipe.stamp, CPostProcessing::kMaxPresetOperators});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        const QByteArray rest = operatorGroupsText(CPostProcessing::kMaxPresetOperators,
                                                   recipe.operators - CPostProcessing::kMaxPresetOperators);
        ASSERT_EQ(file.write(rest), rest.size());
        return;
    }
    CPostProcessing stack;
    stack.setName(recipe.name);
    stack.setCategory(recipe.category);
    stack.m_timeStamp = recipe.stamp;
    for (int i = 0; i < recipe.operators; ++i) {
        SOperator op;
        op.Kernel = "MP_calcPixelSharpen";
        op.id = operatorId(op.Kernel);
        op.eType = 1;
        SParameter strength;
        strength.pfValues[0] = 0.25f * float(i + 1);
        op.parameters.push_back(strength);
        stack.m_operators.push_back(op);
    }
    ASSERT_TRUE(stack.saveAs(path)) << path.toStdString();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PresetsDockTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitWidgetKit(); }

    void SetUp() override {
        home = std::make_unique<ScopedHome>();
        HDRPresetsDockWidget::setFactoryFolder(factory.path());
        IDialogSeam::install(&seam);
        WidgetHost::setStyleSheetResolver(&oktest::plainPalette);
        services.greyFlag = true;
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        IDialogSeam::install(nullptr);
        WidgetHost::setStyleSheetResolver({});
        HDRPresetsDockWidget::setFactoryFolder(QString());
        home.reset();
    }


    QString userFolder() const { return home->settingsFolder(); }
    void factoryPreset(const QString& file, const PresetRecipe& recipe) { writePreset(factory.filePath(file), recipe); }
    void userPreset(int number, const PresetRecipe& recipe) {
        QDir().mkpath(userFolder());
        writePreset(userFolder() + QString::asprintf("orvanepp_vu_%06d.ini", number), recipe);
    }
    // Three factory presets (natural, landscape, landscape) and user presets 0 ("user") and 2 ("portrait").
    void standardFiles() {
        factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
        factoryPreset("orvanepp_v3_b.ini", {"Zwei", "landscape", 12, 1});
        factoryPreset("orvanepp_v3_c.ini", {"Drei", "landscape", 13, 2});
        userPreset(0, {"Meins", "user", 20, 1});
        userPreset(2, {"Gesicht", "portrait", 22, 1});
    }

    // Builds the dock in a shown main window (docked on the left).
    HDRPresetsDockWidget* build(bool floating = false) {
        window = std::make_unique<PresetsRecorder>();
        window->resize(900, 900);
        dock = new HDRPresetsDockWidget("Voreinstellungen", window.get());
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        dock->setFloating(floating);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return dock;
    }

    // A series whose preview image is a small ramp.
    void giveSeries(int width = 64, int height = 48) {
        auto* series = new CExposureSeries;
        series->m_iWidth = width * 4;
        series->m_iHeight = height * 4;
        series->m_iPreviewWidth = width;
        series->m_iPreviewHeight = height;
        series->m_pPreviewImage = MP_AllocImage16(width, height, 3);
        for (int i = 0; i < width * height * 3; ++i)
            series->m_pPreviewImage[i] = quint16((i * 257) & 0xFFFF);
        services.replaceSeries(series);
    }

    void tick() { QMetaObject::invokeMethod(dock, "createOnePreview", Qt::DirectConnection); }

    std::vector<bool> readyFlags() const {
        std::vector<bool> out;
        for (HDRPresetGroupBox* t : dock->tiles())
            out.push_back(t->bPreviewReady);
        return out;
    }

    // Clicks a widget of the dock at its centre through the window that shows it.
    void click(QWidget* widget) {
        QWidget* top = widget->window();
        const QPoint at = widget->mapTo(top, widget->rect().center());
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    _QPushButton* filter(int i) const { return dock->filterButtons()[size_t(i)]; }
    std::vector<int> checkedFilters() const {
        std::vector<int> out;
        for (size_t i = 0; i < dock->filterButtons().size(); ++i)
            if (dock->filterButtons()[i]->isChecked())
                out.push_back(int(i));
        return out;
    }
    std::vector<int> highlighted() const {
        std::vector<int> out;
        for (size_t i = 0; i < dock->tiles().size(); ++i)
            if (dock->tiles()[i]->isHighlighted())
                out.push_back(int(i));
        return out;
    }
    int indexOf(HDRPresetGroupBox* tile) const {
        const auto& t = dock->tiles();
        const auto it = std::find(t.begin(), t.end(), tile);
        return it == t.end() ? -1 : int(it - t.begin());
    }

    QTemporaryDir factory;
    std::unique_ptr<ScopedHome> home;
    RecordingDialogSeam seam;
    RecordingMainWindow services;
    std::unique_ptr<PresetsRecorder> window;
    HDRPresetsDockWidget* dock = nullptr;
};

} // namespace oktest
