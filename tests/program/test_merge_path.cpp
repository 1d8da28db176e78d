// The fusion reached through the window: the operator chosen in the HDR operator dock, with its slider values,
// goes into the series, the weight kernel runs with parameter slots 0, 1 and 3 of that block, and the series reads
// the dock's "Kompression" value through the window.
#include "engine/opencl/mp_opencl_manager.h"
#include "gui/operators/HDROperatorDockWidget.h"
#include "model/services/IMainWindowServices.h"
#include "workflow_support.h"

#include <vector>

using oktest::WorkflowTest;

namespace {

// Records the three merge slots of every weight-kernel run while it lives.
class WeightRuns {
  public:
    struct Slots {
        float s0, s1, s3;
    };
    WeightRuns() {
        previous_ = OpenCLManager::setTestObserver([this](const MP_KernelCall& c) {
            if (c.name == "MP_calcPixelHDRaverage")
                runs.push_back({c.params.p[0][0], c.params.p[1][0], c.params.p[3][0]});
            return true;
        });
    }
    ~WeightRuns() { OpenCLManager::setTestObserver(previous_); }
    std::vector<Slots> runs;

  private:
    MP_KernelCallObserver previous_;
};

HDROperatorDockWidget* operatorDock(HDRMainWindow& w) {
    return qobject_cast<HDROperatorDockWidget*>(w.m_pHDROperatorDock);
}

// Chooses a row without the dock's own recompute and sets the given slot sliders it has.
void chooseRow(HDROperatorDockWidget* dock, int row, const std::vector<std::pair<int, float>>& values) {
    const QSignalBlocker blocker(dock);
    dock->m_pOperatorList->setCurrentRow(row);
    for (const auto& [slot, value] : values)
        if (HDRSlider* s = dock->m_pParameterSliders[size_t(row)][size_t(slot)])
            s->setRelativeValue(value);
}

// Every weight-kernel run carried slots 0, 1 and 3 of the block the window reads from the dock.
void expectBlockSlots(HDRMainWindow& w, const WeightRuns& seen) {
    float block[MP_MAX_PARAMETER][256];
    w.currentOperatorParameters(block);
    ASSERT_FALSE(seen.runs.empty());
    for (const WeightRuns::Slots& s : seen.runs) {
        EXPECT_FLOAT_EQ(s.s0, block[0][0]);
        EXPECT_FLOAT_EQ(s.s1, block[1][0]);
        EXPECT_FLOAT_EQ(s.s3, block[3][0]);
    }
}

} // namespace

TEST_F(WorkflowTest, TheChosenOperatorsBlockReachesTheWeightKernelAndKompressionTheSeries) {
    HDRMainWindow& w = buildWithDocks();
    HDROperatorDockWidget* dock = operatorDock(w);
    ASSERT_TRUE(dock);
    int average = -1;
    for (int i = 0; i < dock->m_pOperatorList->count(); ++i)
        if (dock->m_pOperatorList->item(i)->data(Qt::UserRole).toString() == "MP_calcPixelHDRaverage")
            average = i;
    ASSERT_GE(average, 0);
    chooseRow(dock, average, {{0, 0.25f}, {1, 0.625f}, {3, 0.875f}});
    ASSERT_TRUE(dock->m_pDynamicSlider);
    dock->m_pDynamicSlider->setRelativeValue(0.75f);

    WeightRuns seen;
    w.loadImage(jpeg("picture.jpg", 640, 500));
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_hdrKernelName, "MP_calcPixelHDRaverage");
    expectBlockSlots(w, seen);
    // The series copies its compression from the window's services, which read the dock's slider.
    ASSERT_EQ(IMainWindowServices::current(), static_cast<IMainWindowServices*>(&w));
    EXPECT_FLOAT_EQ(IMainWindowServices::current()->compressionValue(), dock->m_pDynamicSlider->relativeValue());

    // A neighbourhood weight operator (row 4) merges the same way: its block, slots 0, 1 and 3.
    ASSERT_GT(dock->m_pOperatorList->count(), 4);
    chooseRow(dock, 4, {{1, 0.125f}, {3, 0.375f}});
    seen.runs.clear();
    w.operatorUpdatedForced();
    EXPECT_EQ(w.m_pExposureSeries->m_hdrKernelName,
              dock->m_pOperatorList->item(4)->data(Qt::UserRole).toString());
    expectBlockSlots(w, seen);
    float block[MP_MAX_PARAMETER][256];
    w.currentOperatorParameters(block);
    EXPECT_FLOAT_EQ(block[1][0], dock->m_pParameterSliders[4][1]->relativeValue());
    EXPECT_FLOAT_EQ(block[3][0], dock->m_pParameterSliders[4][3]->relativeValue());
}
