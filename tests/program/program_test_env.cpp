// The program tests run inside one widget application object with the widget kit started, created after
// HOME points at a temporary folder.
#include "gui/widgets/widget_kit.h"
#include "model/scoped_home.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ProgramEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        home_ = std::make_unique<oktest::ScopedHome>();
        app_ = std::make_unique<QApplication>(argc_, argv_);
        InitWidgetKit();
    }
    void TearDown() override {
        app_.reset();
        home_.reset();
    }

  private:
    int argc_ = 1;
    char name_[14] = "program_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<oktest::ScopedHome> home_;
    std::unique_ptr<QApplication> app_;
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ProgramEnvironment);

} // namespace
