// The batch window's work on the interface thread (converting a loaded picture, computing a preview) never
// runs inside another operation there, such as the RAW development window's over it, whose progress reports
// deliver the load threads' and the preview thread's calls.
#include "batch_support.h"

#include "gui/widgets/hdr_progress.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace {

using oktest::BatchWindowFixture;
using oktest::waitUntil;
using oktest::writePicture;

using BatchOperationGateTest = BatchWindowFixture;

TEST_F(BatchOperationGateTest, ScannedPicturesLoadAndPreviewOnlyAfterARunningOperation) {
    for (int i = 0; i < 2; ++i)
        writePicture(file(QString("p%1.png").arg(i)), 600, 500, i);
    showIn(false);
    {
        HDRProgressThread operation(1, 600000);
        HDRProgressThread::registerStep(0, true);
        window->sourceEdit()->setText(source.path());
        // The operation goes on reporting progress until a load has ended and its result came in.
        float value = 0.0f;
        EXPECT_TRUE(waitUntil(
            [&] {
                value = std::min(1.0f, value + 0.001f);
                HDRProgressThread::progress(0, value);
                QTest::qWait(5);
                return HDROperationGate::waiting() > 0 || !window->seriesWidgets().isEmpty();
            },
            20000));
        EXPECT_TRUE(window->seriesWidgets().isEmpty()) << "nothing was converted inside the operation";
        EXPECT_TRUE(window->isLoading());
    }
    EXPECT_TRUE(waitUntil([this] { return !window->isLoading() && window->previewsDone(); }));
    EXPECT_EQ(window->seriesWidgets().size(), 2) << "every picture followed the operation";
}

} // namespace
