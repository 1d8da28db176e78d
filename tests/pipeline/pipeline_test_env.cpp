// The pipeline tests run inside one GUI application object (pixmaps and text need it), created after HOME
// points at a temporary folder, with the engine started.
#include "model/scoped_home.h"
#include "model/test_exposure_support.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class PipelineEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        home_ = std::make_unique<oktest::ScopedHome>();
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        oktest::startEngine(4);
    }
    void TearDown() override {
        app_.reset();
        home_.reset();
    }

  private:
    int argc_ = 1;
    char name_[15] = "pipeline_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<oktest::ScopedHome> home_;
    std::unique_ptr<QGuiApplication> app_;
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new PipelineEnvironment);

} // namespace
