// The shutdown after the event loop: the engine's buffers, the settings object, the OpenCL manager and the
// input capture go before the window; destroying the window, with its docks and the series of an opened
// picture, makes neither the settings object nor the OpenCL manager again.
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "model/services/CApplicationSettings.h"
#include "program/ProgramStartup.h"
#include "workflow_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// An input capture that is still live when the loop ends; its end notes what exists at that moment.
class CaptureEndRecorder : public IGlobalStateReceiver {
  public:
    void OnInstall() override {}
    void OnFinish() override {
        textures = MP_GetTextureData(2) != nullptr;
        settings = CApplicationSettings::hasInstance();
        manager = OpenCLManager::hasInstance();
        window = g_pMainWindow != nullptr;
    }
    bool eventFilter(QObject*, QEvent*) override { return false; }

    bool textures = true;
    bool settings = true;
    bool manager = true;
    bool window = false;
};

using ShutdownTest = oktest::WorkflowTest;

// Runs in a child process: the shutdown takes the engine and the singletons away from the tests that follow.
TEST_F(ShutdownTest, GoesInItsOrderAndMakesNoSingletonAgain) {
    const QString photo = jpeg("squares.jpg", 1200, 900);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // As start-up leaves them: both singletons made, the window built from the command line.
            CApplicationSettings::instance();
            OpenCLManager::instance();
            window = std::make_unique<HDRMainWindow>(photo);
            const bool opened = window->m_pExposureSeries != nullptr;
            window->show();
            QCoreApplication::processEvents();
            // The window refuses to close while a preview calculation runs; the loop would go on until it does.
            QElapsedTimer clock;
            clock.start();
            bool closed = window->close();
            while (!closed && clock.elapsed() < 30000) {
                QTest::qWait(50);
                closed = window->close();
            }
            MP_UI_AllocTexture(2, 4, 4, 6, 0);
            CaptureEndRecorder capture;
            CGlobalState::Install(&capture);

            Startup::ShutDown(window);

            std::fprintf(stderr,
                         "opened %d closed %d; capture end: textures %d settings %d manager %d window %d; "
                         "after: window %d settings %d manager %d\n",
                         opened, closed, capture.textures, capture.settings, capture.manager, capture.window,
                         g_pMainWindow != nullptr, CApplicationSettings::hasInstance(),
                         OpenCLManager::hasInstance());
            std::fflush(stderr);
            // What the rest of main owns is not torn down here; the leak check has nothing to say about it.
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "opened 1 closed 1; capture end: textures 0 settings 0 manager 0 window 1; "
        "after: window 0 settings 0 manager 0");
}

} // namespace
