// The plug-in tests that read files back through the program's loader, or write the settings file as the
// program does, run inside one core application object; the engine starts with four tasks.
#include "engine/mp_settings.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class CoreApplicationEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[13] = "plugin_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
