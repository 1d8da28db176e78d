// The batch tests run in one application object, created after HOME points at a temporary folder; the widget
// kit and the engine (4 tasks) are started once.
#include "batch_support.h"

#include "engine/mp_settings.h"
#include "gui/widgets/widget_kit.h"
#include "model/services/CApplicationSettings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class BatchEnvironment : public testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<QTemporaryDir>();
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_->path().toLocal8Bit());
        app_ = std::make_unique<QApplication>(argc_, argv_);
        InitWidgetKit();
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        app_.reset();
        qputenv("HOME", previousHome_);
        home_.reset();
    }

private:
    int argc_ = 1;
    char name_[12] = "batch_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QTemporaryDir> home_;
    QByteArray previousHome_;
    std::unique_ptr<QApplication> app_;
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new BatchEnvironment);

} // namespace

void oktest::BatchWindowFixture::CApplicationSettingsGuard() {
    CApplicationSettings::instance()->previewMode = true;
    MP_UI_SetPanoramaMode(0);
    MP_UI_SetBatchMode(0);
}
