// The main window's image tools: built once as its named children in construction order, the window as the
// picture they show, and the save path's crop run reaching the crop window.
#include "program_support.h"

#include "gui/tools/crop_window.h"
#include "gui/tools/geometry_painter.h"
#include "gui/tools/texture_selector.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace oktest {
namespace {

TEST_F(MainWindowTest, ImageToolsAreNamedChildrenAndTheWindowIsTheirPicture) {
    HDRMainWindow& w = build();
    auto* painter = w.findChild<CGeometryPainter*>("geometry_painter_window", Qt::FindDirectChildrenOnly);
    auto* selector = w.findChild<CTextureSelector*>("texture_selector_window", Qt::FindDirectChildrenOnly);
    auto* crop = w.findChild<CCropWindow*>("crop_window", Qt::FindDirectChildrenOnly);
    ASSERT_NE(painter, nullptr);
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(crop, nullptr);
    EXPECT_FALSE(painter->isVisible());
    EXPECT_FALSE(crop->isVisible());

    // Built in the window's order: painter after the style chooser, the selector after the timeline, the crop
    // window after the statistics.
    const QObjectList children = w.children();
    auto at = [&](const char* name) {
        for (int i = 0; i < children.size(); ++i)
            if (children[i]->objectName() == QLatin1String(name))
                return i;
        return -1;
    };
    EXPECT_LT(at("styleseelect_window"), at("geometry_painter_window"));
    EXPECT_LT(at("geometry_painter_window"), at("timeline_window"));
    EXPECT_LT(at("timeline_window"), at("texture_selector_window"));
    EXPECT_LT(at("texture_selector_window"), at("statistic_window"));
    EXPECT_LT(at("statistic_window"), at("benchmark_window"));
    EXPECT_LT(at("benchmark_window"), at("crop_window"));

    EXPECT_EQ(ToolImageSource(), static_cast<IToolImageSource*>(&w));
    int width = -1, height = -1;
    EXPECT_EQ(ToolImageSource()->currentResultBuffer(width, height), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // Nothing to show: the painter's update finds it hidden.
    EXPECT_FALSE(painter->updateControlsIfVisible());
    window.reset();
    EXPECT_EQ(ToolImageSource(), nullptr);
}

// The save path runs the crop window: Cancel is a cancelled save, Save returns the subtitle; a new project
// clears what the last save offered.
TEST_F(MainWindowTest, SaveCropRunsTheCropWindowAndANewProjectResetsIt) {
    HDRMainWindow& w = build();
    auto* crop = w.findChild<CCropWindow*>("crop_window", Qt::FindDirectChildrenOnly);
    ASSERT_NE(crop, nullptr);
    auto runWith = [&](QPushButton* button, const QString& text) {
        QTimer::singleShot(0, crop, [=] {
            if (!QTest::qWaitForWindowExposed(crop))
                ADD_FAILURE() << "the crop window was not shown";
            if (!text.isEmpty())
                crop->subtitleEdit()->setText(text);
            QTest::mouseClick(crop->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              button->mapTo(crop, button->rect().center()));
        });
        return w.execCrop();
    };
    EXPECT_EQ(runWith(crop->cancelButton(), QString()).status, 1);
    const CropResult saved = runWith(crop->saveButton(), "Abendrot");
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.data.strText, "Abendrot");
    EXPECT_FALSE(saved.data.bValid);

    EXPECT_EQ(crop->cropData().strText, "Abendrot");
    w.ensureExposureSeries();
    ASSERT_TRUE(w.newProject());
    EXPECT_TRUE(crop->cropData().strText.isEmpty());
    EXPECT_TRUE(crop->subtitleEdit()->text().isEmpty());
}

} // namespace
} // namespace oktest
