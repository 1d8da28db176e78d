// Shared set-up of the main-window tests: a clean per-user folder, a 1920 x 1080 screen and a window built
// the way start-up builds it.
#pragma once

#include "engine/mp_settings.h"
#include "engine/mp_settings_folder.h"
#include "gui/widgets/screen_seam.h"
#include "program/HDRMainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace oktest {

// Clicks a widget through its top-level window, as a user's click arrives.
inline void clickThroughWindow(QWidget* widget) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

inline QString settingsFolder() { return SettingsFolder::path(); }
inline QString seriesFolder() { return QDir::homePath() + "/Kestova Series/"; }

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        QDir(settingsFolder()).removeRecursively();
        QDir(seriesFolder()).removeRecursively();
        QDir().mkpath(settingsFolder());
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
    }
    void TearDown() override {
        window.reset();
        ScreenSeam::overrideScreenSize(std::nullopt);
    }
    HDRMainWindow& build() {
        window.reset();
        window = std::make_unique<HDRMainWindow>();
        return *window;
    }
    QAction* action(const char* name) const { return window->findChild<QAction*>(QString::fromLatin1(name)); }

    std::unique_ptr<HDRMainWindow> window;
};

} // namespace oktest
