// The application-layer tests run inside one widget application object, created after HOME points at a
// temporary folder.
#include "model/scoped_home.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ApplicationEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        home_ = std::make_unique<oktest::ScopedHome>();
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        home_.reset();
    }

  private:
    int argc_ = 1;
    char name_[10] = "app_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<oktest::ScopedHome> home_;
    std::unique_ptr<QApplication> app_;
};

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
