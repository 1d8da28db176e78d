// Shared set-up of the settings-dialog tests: a temporary home (so "options.ini" and "rawdevshowagain.ini"
// lie in a fresh settings folder), the widget kit, a recording main-window host, a recording dialog seam and
// the engine settings the dialogs push, put back after every test.
#pragma once

#include "engine/mp_settings.h"
#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"
#include "model/scoped_home.h"
#include "model/services/CApplicationSettings.h"
#include "support/dialog_seam_double.h"
#include "support/qt_app.h"
#include "support/widget_host_double.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace oktest {

// The engine values the settings dialogs set, taken before a test and put back after it.
struct EngineSettingsSnapshot {
    EngineSettingsSnapshot() {
        gamma = MP_UI_GetGamma();
        force = MP_UI_GetCalcForceMode();
        compression = MP_UI_GetCompressionLevel();
        previewSize = MP_UI_GetPreviewSize();
        previewMode = MP_UI_GetPreviewMode();
        quality = MP_UI_GetQuality();
        kernelExp = MP_UI_GetKernelExp();
        sampleRate = MP_UI_GetSampleRate();
        tmRepeat = MP_UI_GetTMRepeat();
        panorama = MP_UI_GetPanoramaSource();
        undo = MP_UI_GetUndoFlag();
        MP_UI_GetLuminanceWeights(&r, &g, &b);
    }
    ~EngineSettingsSnapshot() {
        MP_UI_SetGamma(gamma);
        MP_UI_SetCalcForceMode(force);
        MP_UI_SetCompressionLevel(compression);
        MP_UI_SetPreviewSize(previewSize);
        MP_UI_SetPreviewMode(previewMode);
        MP_UI_SetQuality(quality);
        MP_UI_SetKernelExp(kernelExp);
        MP_UI_SetSampleRate(sampleRate);
        MP_UI_SetTMRepeat(tmRepeat);
        MP_UI_SetPanoramaSource(panorama);
        MP_UI_SetUndoFlag(undo);
        MP_UI_SetLuminanceWeights(r, g, b);
    }
    float gamma, previewSize, quality, kernelExp, sampleRate, r, g, b;
    int force, compression, previewMode, tmRepeat, panorama, undo;
};

class SettingsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitWidgetKit(); }
    void SetUp() override {
        WidgetHost::setStyleSheetResolver(&plainPalette);
        host_.host.html = "<p>earlier text</p>";
        MP_UI_SetCalcForceMode(0);
        CApplicationSettings::instance()->locale = "en_GB";
    }
    void TearDown() override {
        WidgetHost::setStyleSheetResolver({});
        QCoreApplication::processEvents();
    }

    // Every colour placeholder becomes grey, as the style engine would make it.
    static QString plainPalette(const QString& sheet) {
        static const QRegularExpression colour("#STYLE_[A-Z]+([+-][0-9]+)?");
        QString out = sheet;
        out.replace(colour, "#808080");
        return out;
    }

    QString settingsFolder() const { return home_.settingsFolder(); }
    QString optionsPath() const { return home_.settingsFolder() + "options.ini"; }

    // Writes an "options.ini" of raw lines (the settings folder is created first).
    void writeOptionsText(const QByteArray& text) const {
        QDir().mkpath(settingsFolder());
        QFile file(optionsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    EngineSettingsSnapshot engine_;
    ScopedHome home_;
    HostGuard host_;
    RecordingDialogSeam seam_;
    ScopedDialogSeam seamGuard_{&seam_};
};

} // namespace oktest
