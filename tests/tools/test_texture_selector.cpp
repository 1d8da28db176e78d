// The texture chooser: the grid layout for a range on a 1920 x 1080 screen, the framed current thumbnail,
// empty slots, and the value a run returns.
#include "tools_support.h"

#include "engine/mp_settings.h"
#include "gui/tools/texture_selector.h"
#include "gui/widgets/screen_seam.h"
#include "support/grab_dir.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <memory>

namespace oktest {
namespace {

class TextureSelectorTest : public WidgetKitTest {
protected:
    void SetUp() override {
        WidgetKitTest::SetUp();
        // Set before the selector is built, so the grid sizes do not depend on the screen of the
        // machine that runs the tests.
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        // Slots 100..179 hold small grey textures, except slot 104.
        for (int slot = 100; slot < 180; ++slot) {
            // The gap lets the tests see how a slot without a texture is shown inside a valid
            // range.
            if (slot == 104)
                continue;
            ASSERT_EQ(MP_UI_AllocTexture(slot, 32, 32, 8, 0), 0);
            uint16_t* d = MP_GetTextureData(slot);
            // Four 16-bit values per pixel. All get 40000, a grey that differs from both frame
            // colours probed below.
            for (int i = 0; i < 32 * 32 * 4; ++i)
                d[i] = 40000;
        }
        selector = std::make_unique<CTextureSelector>();
    }
    void TearDown() override {
        // The selector goes first, while the textures it offered are still allocated.
        selector.reset();
        for (int slot = 100; slot < 180; ++slot)
            MP_UI_AllocTexture(slot, 0, 0, 0, 0);
        // An empty optional lifts the override, so later fixtures see the real screen size.
        ScreenSeam::overrideScreenSize(std::nullopt);
        WidgetKitTest::TearDown();
    }

    // Runs the selector on a slider; `during` runs while the dialog is shown and may end it.
    int run(int minimum, int maximum, int value, std::function<void()> during = {}) {
        // Range before value, since QSlider clamps a value to the range it has at that moment.
        slider.setRange(minimum, maximum);
        slider.setValue(value);
        bool shown = false;
        // The timer is queued before the blocking call and fires from the dialog's own event loop.
        // If selectFor() returns without a loop, shown keeps its false.
        QTimer::singleShot(0, selector.get(), [&] {
            shown = selector->isVisible();
            if (during)
                during();
            // Without this the dialog would wait for input forever whenever the callback left it
            // open.
            if (selector->isVisible())
                selector->reject();
        });
        const int result = selector->selectFor(&slider);
        wasShown = shown;
        return result;
    }
    std::vector<QPushButton*> shownButtons() {
        std::vector<QPushButton*> v;
        for (int r = 0; r < CTextureSelector::kRows; ++r)
            for (int c = 0; c < CTextureSelector::kColumns; ++c)
                if (!selector->button(r, c)->isHidden())
                    v.push_back(selector->button(r, c));
        return v;
    }

    QSlider slider;
    std::unique_ptr<CTextureSelector> selector;
    bool wasShown = false;
};

TEST_F(TextureSelectorTest, RangeChoosesTheSmallestGridThatHoldsIt) {
    struct Case {
        int minimum, maximum;
        int columns, rows;
        int enabled;
    };
    // The grid is picked by the number of slots in the range, not of textures: 9 slots pass over 4
    // x 2 = 8 places and take 5 x 2 = 10. Slots 100 to 106 still count as 7 although one is
    // missing.
    const Case cases[] = {
        {105, 111, 4, 2, 7},  // 7 slots: 7 thumbnails, one empty button
        {105, 113, 5, 2, 9},  // 9 slots
        {105, 115, 4, 3, 11}, // 11 slots
        {105, 154, 10, 5, 50},
        {105, 164, 10, 5, 50}, // 60 slots: the first 50 are offered
        {100, 106, 4, 2, 6},   // slot 104 has no texture
    };
    for (const Case& c : cases) {
        std::vector<int> ids;
        int enabled = 0;
        size_t visible = 0;
        // Read inside the callback, while the dialog is up with the buttons of this range.
        run(c.minimum, c.maximum, c.minimum, [&] {
            visible = shownButtons().size();
            for (QPushButton* b : shownButtons()) {
                ids.push_back(selector->buttonGroup()->id(b));
                enabled += b->isEnabled() ? 1 : 0;
            }
        });
        const TextureLayout& L = selector->layout(selector->layoutIndex());
        EXPECT_EQ(L.columns, c.columns) << c.maximum - c.minimum + 1;
        EXPECT_EQ(L.rows, c.rows) << c.maximum - c.minimum + 1;
        EXPECT_EQ(visible, size_t(c.columns * c.rows));
        EXPECT_EQ(enabled, c.enabled) << c.maximum - c.minimum + 1;
        // Ids run from the minimum in row order; a button without a thumbnail has no value (a negative id).
        for (size_t i = 0; i < ids.size(); ++i) {
            const int v = c.minimum + int(i);
            // Slot 112 holds a texture, yet for the range 105 to 111 the eighth button must stay
            // without a value. The slider's maximum decides, not the texture.
            const bool has = v <= c.maximum && v != 104;
            if (has)
                EXPECT_EQ(ids[i], v) << i;
            else
                EXPECT_LT(ids[i], 0) << i;
        }
    }
}

TEST_F(TextureSelectorTest, OnAFullHdScreenTheFourByTwoGridHas230PixelThumbnails) {
    run(105, 111, 107, [&] {
        const TextureLayout& L = selector->layout(selector->layoutIndex());
        EXPECT_EQ(L.edge, 230);
        EXPECT_EQ(L.margin, 5);
        QPushButton* b = selector->button(0, 0);
        // The button is the thumbnail plus the margin on both sides: 230 + 2 * 5 = 240.
        EXPECT_EQ(b->size(), QSize(240, 240));
        EXPECT_EQ(b->iconSize(), QSize(230, 230));
        oktest::keepGrab(selector->grab(), "t1-texture-selector.png");
    });
    // Also proves that the checks in the callback ran, as they would otherwise be skipped in
    // silence.
    EXPECT_TRUE(wasShown);
}

TEST_F(TextureSelectorTest, OnlyTheCurrentValueIsFramed) {
    QImage current, other;
    run(105, 111, 107, [&] {
        // In the first row the column is the distance from the minimum: 105 + 2 = 107 is current,
        // and 106 beside it serves as the unframed comparison.
        current = selector->button(0, 2)->icon().pixmap(230, 230).toImage();
        other = selector->button(0, 1)->icon().pixmap(230, 230).toImage();
    });
    // Has to hold before the probes, whose coordinates assume a 230 x 230 image.
    ASSERT_EQ(current.size(), QSize(230, 230));
    const QRgb red = qRgb(255, 0, 0), dark = qRgb(0x2E, 0x2E, 0x2E);
    struct Probe {
        QPoint p;
        QRgb framed;
    };
    // Red covers pixels 0 and 1 at the left and top, with dark following at 2. At the far side
    // dark is at 226 and red begins at 227.
    const Probe probes[] = {{{0, 0}, red},     {{228, 0}, red},   {{1, 1}, red},   {{227, 227}, red},
                            {{2, 2}, dark},    {{226, 100}, dark}, {{100, 226}, dark}};
    for (const Probe& pr : probes) {
        // The mask drops alpha, so only the colour is compared. Each probe must also differ in the
        // unframed thumbnail, which ties both red and dark to the frame.
        EXPECT_EQ(current.pixel(pr.p) & 0xFFFFFF, pr.framed & 0xFFFFFF) << pr.p.x() << "," << pr.p.y();
        EXPECT_NE(other.pixel(pr.p) & 0xFFFFFF, pr.framed & 0xFFFFFF) << pr.p.x() << "," << pr.p.y();
    }
    // Inside the frame the thumbnail itself.
    EXPECT_EQ(current.pixel(115, 115), other.pixel(115, 115));
}

TEST_F(TextureSelectorTest, APressReturnsItsValueAndClosingReturnsTheSlidersValue) {
    const int chosen = run(105, 111, 106, [&] {
        // Second row, second column of a grid with 4 columns: 105 + 1 * 4 + 1 = 110.
        QPushButton* b = selector->button(1, 1); // value 110
        // Sent to the window at the mapped position, so the click takes the normal route through
        // the dialog to the button.
        QTest::mouseClick(selector->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          b->mapTo(selector.get(), b->rect().center()));
    });
    EXPECT_EQ(chosen, 110);
    // Nobody presses here. The helper rejects the dialog, and the slider's own 106 comes back.
    EXPECT_EQ(run(105, 111, 106), 106);
    EXPECT_TRUE(wasShown);
    // A press on the empty button (slot 104) does not end the run.
    EXPECT_EQ(run(100, 106, 101, [&] {
                  QPushButton* b = selector->button(1, 0); // slot 104
                  EXPECT_FALSE(b->isEnabled());
                  QTest::mouseClick(selector->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                    b->mapTo(selector.get(), b->rect().center()));
                  // Checked before the helper closes the dialog. The 101 returned afterwards is
                  // the slider's value, not that of a button.
                  EXPECT_TRUE(selector->isVisible());
              }),
              101);
}

TEST_F(TextureSelectorTest, NegativeRangesOrValuesReturnAtOnceWithoutADialog) {
    struct Case {
        int minimum, maximum, value;
    };
    // The first case has a valid value but a negative minimum, so the range alone is enough to
    // refuse.
    for (const Case& c : {Case{-1, 10, 3}, Case{-5, -1, -2}}) {
        EXPECT_EQ(run(c.minimum, c.maximum, c.value), c.value);
        // The callback never got to run before the call returned, so no dialog was seen.
        EXPECT_FALSE(wasShown) << c.minimum;
    }
}

} // namespace
} // namespace oktest
