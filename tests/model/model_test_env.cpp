// The model tests run inside one GUI application object (pixmaps need it), created after HOME points at a
// temporary folder.
#include "model/scoped_home.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiApplicationEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        home_ = std::make_unique<oktest::ScopedHome>();
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        home_.reset();
    }

  private:
    int argc_ = 1;
    char name_[12] = "model_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<oktest::ScopedHome> home_;
    std::unique_ptr<QGuiApplication> app_;
};

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

} // namespace
