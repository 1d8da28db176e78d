/*
 * Drives the position picker with mouse, key and spin-box input and checks its 256 floats, its
 * valueUpdated() signal, its picture and its boxes. Point i is stored at 2i (x) and 2i + 1 (y); in
 * colour mode 0 and 1 hold the marker and 2 to 4 the colour. Spline values count y upwards while
 * the label counts it downwards, hence the many 1 - relY(). The series source, the preview label,
 * the global capture and the override cursors are shared by the whole process, so the fixtures set
 * them up and clear them around each test. The second fixture adds a preview label and an already
 * armed pipette.
 */
#include "gui/widgets/application_cursors.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "widgets_support.h"

#include "engine/mp_colorwheel.h"
#include "engine/mp_illustrations.h"
#include "engine/mp_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Stands in for the image model: the current series' picture, or none.
class SeriesDouble : public ICurrentSeriesPicture {
public:
    // Tests fill this before they call updateImageSize() or updatePreview(). Its fields are the
    // full width and height, then the width, height and samples of the small picture; the samples
    // stay owned by the test.
    std::optional<SSeriesPicture> picture;
    std::optional<SSeriesPicture> currentSeriesPicture() const override { return picture; }
};

using Points = std::array<float, 256>;

// Gives each test a replaceable series picture and loaded cursors, plus helpers that build a
// picker, find its child widgets and send mouse input in relative coordinates. TearDown() undoes
// all process-wide state even when a test stopped half way, so no capture, cursor or pointer to
// this fixture reaches the next test.
class PositionPicker : public oktest::WidgetKitTest {
protected:
    void SetUp() override {
        WidgetKitTest::SetUp();
        InitCursors();
        // The service gets a pointer to a member of this fixture, so TearDown() has to take it
        // back before the fixture is destroyed.
        PickerServices::setSeriesPictureSource(&series);
    }
    void TearDown() override {
        // The capture goes first, since ending it gives back its own override cursor; the loop
        // below then removes whatever is left.
        CGlobalState::Remove();
        // Override cursors form a stack, and each restore pops one entry.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        PickerServices::setSeriesPictureSource(nullptr);
        PickerServices::setPreviewLabel(nullptr);
        WidgetKitTest::TearDown();
    }

    // Creates a shown and exposed picker that the caller owns. The wait is needed because the
    // tests send their input through the window. EXPECT is used since gtest's ASSERT macros cannot
    // stand in a function that returns a value.
    static std::unique_ptr<HDRPositionPicker> make(int mode) {
        auto p = std::make_unique<HDRPositionPicker>(mode, "Mittelpunkt");
        p->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
        return p;
    }
    // Returns a copy of all 256 floats, so a test can keep a state and compare it later.
    // getValues() writes into the given array, which must have room for all of them.
    static Points values(const HDRPositionPicker& p) {
        Points v;
        p.getValues(v.data());
        return v;
    }
    static HDRPositionPickerLabel* picture(HDRPositionPicker* p) { return p->findChild<HDRPositionPickerLabel*>(); }
    // The tests rely on the order of this list: x then y for positions, red, green, blue for
    // colours.
    static QList<QSpinBox*> spins(HDRPositionPicker* p) { return p->findChildren<QSpinBox*>(); }
    // Tells the preset boxes apart by the text of their first entry; null when none matches.
    static QComboBox* combo(HDRPositionPicker* p, const char* firstEntry) {
        for (QComboBox* c : p->findChildren<QComboBox*>())
            if (c->itemText(0) == QLatin1String(firstEntry))
                return c;
        return nullptr;
    }

    // Mouse input at relative positions of a widget, through its top-level window as real input arrives.
    // Widgets receive the pointer at whole pixels: the nearest pixel to (fx, fy), and what the label makes
    // of it (pixel / size).
    static QPointF at(QWidget* w, float fx, float fy) {
        // On a 233 x 174 label (0.5, 0.25) is 116.5 and 43.5, which round to pixel (117, 44).
        return {std::round(fx * w->width()), std::round(fy * w->height())};
    }
    // The value the label should store for that pixel. It is divided in float like the expected
    // values elsewhere, so exact comparison works: 117 / 233, not 0.5.
    static float relX(QWidget* w, float fx) { return static_cast<float>(at(w, fx, 0).x()) / w->width(); }
    static float relY(QWidget* w, float fy) { return static_cast<float>(at(w, 0, fy).y()) / w->height(); }
    // Sends the same move as dragTo(); the two differ only in whether the test has pressed a
    // button before.
    static void hover(QWidget* w, float fx, float fy) { oktest::input::move(w, at(w, fx, fy)); }
    static void pressAt(QWidget* w, float fx, float fy) { oktest::input::press(w, at(w, fx, fy)); }
    static void dragTo(QWidget* w, float fx, float fy) { oktest::input::move(w, at(w, fx, fy)); }
    static void releaseAt(QWidget* w, float fx, float fy) { oktest::input::release(w, at(w, fx, fy)); }

    SeriesDouble series;
};

// The linear curve as six x, y pairs, with y equal to x at steps of 0.2.
constexpr float kLinear[12] = {0, 0, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1, 1};

// ---- points

TEST_F(PositionPicker, PositionClickMovesPointZeroAndReportsOnRelease) {
    series.picture = SSeriesPicture{4000, 3000, 0, 0, nullptr};
    auto p = make(HDRPositionPicker::Position);
    p->updateImageSize();
    QSignalSpy updated(p.get(), &HDRPositionPicker::valueUpdated);
    HDRPositionPickerLabel* label = picture(p.get());
    // The width is fixed and the height follows the picture: 233 x 3000 / 4000 = 174.75, cut to
    // 174.
    ASSERT_EQ(label->size(), QSize(233, 174));
    pressAt(label, 0.5f, 0.25f); // pixel (117, 44)
    EXPECT_EQ(values(*p)[0], 117 / 233.0f);
    EXPECT_EQ(values(*p)[1], 44 / 174.0f);
    // The point has already moved, but the press alone is not reported.
    EXPECT_EQ(updated.count(), 0);
    releaseAt(label, 0.5f, 0.25f);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(spins(p.get())[0]->value(), 2009) << "truncate(4001 x 117 / 233)";
    EXPECT_EQ(spins(p.get())[1]->value(), 758) << "truncate(3001 x 44 / 174)";

    // Typing a coordinate moves the point: value / maximum.
    spins(p.get())[0]->setValue(1000);
    // The maximum is the image width: 1000 / 4000. The y value must stay 44 / 174 exactly; taking
    // it again from its box would give 758 / 3000, a slightly different number.
    EXPECT_EQ(values(*p)[0], 0.25f);
    EXPECT_EQ(values(*p)[1], 44 / 174.0f);
    spins(p.get())[1]->setValue(3000);
    EXPECT_EQ(values(*p)[1], 1.0f);
    // One report from the release and one from each typed coordinate.
    EXPECT_EQ(updated.count(), 3);
}

TEST_F(PositionPicker, LineEndsKeepTheirDistance) {
    auto p = make(HDRPositionPicker::Line);
    // A new line picker has both ends at (0, 0): it still draws (the markers, no line).
    p->updatePreview();
    EXPECT_EQ(picture(p.get())->pixmap().size(), QSize(233, 233));
    p->setPoint(0.2f, 0.5f, 0);
    p->setPoint(0.8f, 0.5f, 1);
    QSignalSpy updated(p.get(), &HDRPositionPicker::valueUpdated);
    HDRPositionPickerLabel* label = picture(p.get());
    hover(label, 0.8f, 0.5f);
    pressAt(label, 0.8f, 0.5f);
    // Pixel 186 of 233 would give 0.798, so an unchanged 0.8 shows that the end did not jump to
    // the pointer.
    EXPECT_EQ(values(*p)[2], 0.8f) << "a press does not move a line end";
    dragTo(label, 0.23f, 0.52f); // within 0.05 of the other end
    // The pointer is about 0.03 and 0.02 from the other end, so the move is refused as a whole:
    // neither coordinate changes.
    EXPECT_EQ(values(*p)[2], 0.8f);
    EXPECT_EQ(values(*p)[3], 0.5f);
    // A refused move does not end the drag; the next allowed position is taken.
    dragTo(label, 0.5f, 0.3f);
    EXPECT_EQ(values(*p)[2], relX(label, 0.5f));
    EXPECT_EQ(values(*p)[3], relY(label, 0.3f));
    EXPECT_EQ(updated.count(), 0) << "nothing during the drag";
    releaseAt(label, 0.5f, 0.3f);
    EXPECT_EQ(updated.count(), 1);

    // A release without a point under the pointer reports nothing.
    hover(label, 0.05f, 0.95f);
    releaseAt(label, 0.05f, 0.95f);
    EXPECT_EQ(updated.count(), 1);
}

// Inner points must stay at least 0.05 away from their neighbours in x, while y is free; the two
// outer points keep x = 0 and x = 1. Dragging any point turns both preset boxes to their custom
// entry.
TEST_F(PositionPicker, SplinePointsKeepTheirOrderAndEndsTheirX) {
    auto p = make(HDRPositionPicker::Spline);
    p->setPreset(0, 1); // linear
    QComboBox* gradation = combo(p.get(), "eSplGradation custom");
    QComboBox* effect = combo(p.get(), "eSplEffect custom");
    // combo() returns null when it finds nothing, and both boxes are used below.
    ASSERT_TRUE(gradation && effect);
    EXPECT_EQ(gradation->currentIndex(), 1);
    HDRPositionPickerLabel* label = picture(p.get());

    // Point 2 at (0.4, 0.4) sits at label (0.4, 0.6); dragged left past point 1 + 0.05 it keeps its x.
    hover(label, 0.4f, 0.6f);
    pressAt(label, 0.4f, 0.6f);
    dragTo(label, 0.22f, 0.3f);
    // Point 1 is at x = 0.2, so the lowest allowed x is 0.25 and 0.22 is refused. Unlike the line
    // ends, the point still takes the new y.
    EXPECT_FLOAT_EQ(values(*p)[4], 0.4f);
    EXPECT_FLOAT_EQ(values(*p)[5], 1.0f - relY(label, 0.3f)) << "y follows the pointer";
    EXPECT_EQ(gradation->currentIndex(), 0) << "a dragged curve is custom";
    EXPECT_EQ(effect->currentIndex(), 0);
    dragTo(label, 0.3f, 0.3f);
    EXPECT_EQ(values(*p)[4], relX(label, 0.3f));
    dragTo(label, 0.58f, 0.3f); // beyond point 3 - 0.05
    // The limit is 0.6 - 0.05 = 0.55. The point keeps the last accepted x and is not moved up to
    // the limit.
    EXPECT_EQ(values(*p)[4], relX(label, 0.3f));
    releaseAt(label, 0.58f, 0.3f);

    // Point 0 only moves vertically; point 5 stays at x = 1.
    hover(label, 0.0f, 0.997f);
    pressAt(label, 0.0f, 0.997f);
    dragTo(label, 0.3f, 0.8f);
    releaseAt(label, 0.3f, 0.8f);
    EXPECT_EQ(values(*p)[0], 0.0f);
    EXPECT_FLOAT_EQ(values(*p)[1], 1.0f - relY(label, 0.8f));
    hover(label, 0.997f, 0.0f);
    pressAt(label, 0.997f, 0.0f);
    dragTo(label, 0.7f, 0.4f);
    releaseAt(label, 0.7f, 0.4f);
    EXPECT_EQ(values(*p)[10], 1.0f);
    EXPECT_FLOAT_EQ(values(*p)[11], 1.0f - relY(label, 0.4f));

    // A press does not move spline points.
    const Points before = values(*p);
    // No point of the curve is near this spot, whereas in position mode a press anywhere would
    // bring point 0 here.
    hover(label, 0.9f, 0.9f);
    pressAt(label, 0.9f, 0.9f);
    EXPECT_EQ(values(*p), before);
    releaseAt(label, 0.9f, 0.9f);
}

TEST_F(PositionPicker, PictureHeightFollowsTheImageAspect) {
    // The height is 233 x height / width, kept between 174 and 310. 3000 x 4000 gives 310.67 and
    // is cut to 310; 6000 x 1000 would give 38 and is held at 174; 1000 x 9000 would give 2097 and
    // is held at 310.
    const struct {
        int width, height, labelHeight;
    } cases[] = {{4000, 3000, 174}, {3000, 4000, 310}, {2000, 2000, 233}, {6000, 1000, 174}, {1000, 9000, 310}};
    for (const auto& k : cases) {
        series.picture = SSeriesPicture{k.width, k.height, 0, 0, nullptr};
        auto p = make(HDRPositionPicker::Position);
        p->updateImageSize();
        EXPECT_EQ(picture(p.get())->height(), k.labelHeight) << k.width << " x " << k.height;
        EXPECT_EQ(picture(p.get())->width(), 233);
        // The boxes go up to the full image size, not the size of the label.
        EXPECT_EQ(spins(p.get())[0]->maximum(), k.width);
        EXPECT_EQ(spins(p.get())[1]->maximum(), k.height);
    }
    // Without a series (or with an empty picture) nothing changes.
    for (const auto& none : {std::optional<SSeriesPicture>{}, std::optional<SSeriesPicture>{SSeriesPicture{}}}) {
        // A new picker each round, so the height of 233 and the maximum of 255 are those it was
        // created with.
        series.picture = none;
        auto p = make(HDRPositionPicker::Position);
        p->updateImageSize();
        EXPECT_EQ(picture(p.get())->height(), 233);
        EXPECT_EQ(spins(p.get())[0]->maximum(), 255);
    }
}

TEST_F(PositionPicker, RedrawShowsTheSeriesPictureBehindThePoints) {
    // A uniform 16-bit picture comes out as its grey (R + 2G + B) / 4 wherever no grid or marker lies.
    std::vector<quint16> pixels(40 * 30 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 0xC000;
        pixels[i + 1] = 0x4000;
        pixels[i + 2] = 0x8000;
    }
    auto p = make(HDRPositionPicker::Position);
    // Moves the marker into the upper left corner, away from the pixel that is compared.
    p->setPoint(0.1f, 0.1f, 0);
    p->updatePreview();
    const QImage without = picture(p.get())->pixmap().toImage();
    ASSERT_EQ(without.size(), QSize(233, 233));
    EXPECT_EQ(without.pixel(200, 201), 0xFF2E2E2Eu) << "no series: the background grey";

    series.picture = SSeriesPicture{4000, 3000, 40, 30, pixels.data()};
    // The label takes its new height here, before the redraw; the picture is drawn at the label's
    // size.
    p->updateImageSize();
    p->updatePreview();
    const QImage with = picture(p.get())->pixmap().toImage();
    ASSERT_EQ(with.size(), QSize(233, 174));
    // (0xC000 + 0x8000 + 0x8000) / 4 = 0x7000, whose high byte gives the grey 0x707070.
    EXPECT_EQ(with.pixel(200, 151), 0xFF000000u | ((0xC000 + 2 * 0x4000 + 0x8000) / 4 >> 8) * 0x010101u);
    // The point (0.1, 0.1) falls on pixel (23, 17) of the 233 x 174 label.
    EXPECT_EQ(with.pixel(23, 17), 0xFFFFFFFFu) << "the marker at the point";

    // A colour picker never shows the series picture: the engine's wheel fills it.
    testing::internal::CaptureStdout();
    MP_UI_Init("", 1);
    testing::internal::GetCapturedStdout();
    auto c = make(HDRPositionPicker::Colour);
    c->updatePreview();
    // The middle of 233 pixels is 116. The grey series picture is still set, so a nearly white
    // pixel here can only come from the wheel.
    const QRgb centre = picture(c.get())->pixmap().toImage().pixel(116, 116);
    EXPECT_GE(qMin(qRed(centre), qMin(qGreen(centre), qBlue(centre))), 0xF0) << "the wheel's white centre";
}

// A quad takes eight floats, so 31 is the last index (248 to 255); a point takes two, so 127 is
// the last. Setters and getters ignore anything beyond, negative indexes included.
TEST_F(PositionPicker, MaskIndexesOutsideTheSetChangeNothing) {
    auto p = make(HDRPositionPicker::Geometry);
    p->setQuad(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 31);
    const Points before = values(*p);
    EXPECT_FLOAT_EQ(before[248], 0.1f);
    EXPECT_FLOAT_EQ(before[255], 0.8f);
    p->setQuad(1, 1, 1, 1, 1, 1, 1, 1, 32);
    p->setQuad(1, 1, 1, 1, 1, 1, 1, 1, -1);
    p->setPoint(1, 1, 128);
    // Also covers an index that turns negative when it is taken as a signed int.
    p->setPoint(1, 1, 4000000000u);
    p->setDefaultPoint(1, 1, 128);
    EXPECT_EQ(values(*p), before);

    float q[8];
    // A value outside 0 to 1, so that any write by a refused getQuad() shows.
    std::fill(q, q + 8, -7.0f);
    p->getQuad(&q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &q[7], 32);
    p->getQuad(&q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &q[7], -1);
    for (float v : q)
        EXPECT_EQ(v, -7.0f);
    // A null pointer skips just that coordinate; the others are still written.
    p->getQuad(&q[0], nullptr, &q[2], nullptr, nullptr, nullptr, nullptr, &q[7], 31);
    EXPECT_FLOAT_EQ(q[0], 0.1f);
    EXPECT_EQ(q[1], -7.0f);
    EXPECT_FLOAT_EQ(q[2], 0.3f);
    EXPECT_FLOAT_EQ(q[7], 0.8f);

    // The defaults become current silently.
    QSignalSpy updated(p.get(), &HDRPositionPicker::valueUpdated);
    for (int i = 0; i < 128; ++i)
        p->setDefaultPoint(i / 128.0f, 0.5f, i);
    p->applyValues();
    // Float 254 is the x of point 127, the last one set.
    EXPECT_EQ(values(*p)[254], 127 / 128.0f);
    Points defaults;
    p->getDefaultValues(defaults.data());
    EXPECT_EQ(values(*p), defaults);
    EXPECT_EQ(updated.count(), 0);
    // Loading the defaults sends nothing, so a caller that wants listeners to know has to report
    // it separately.
    p->emitValueUpdated();
    EXPECT_EQ(updated.count(), 1);
}

// ---- presets and colour

TEST_F(PositionPicker, PresetsLoadTheirCurveAndTheMatchingEntryIsFound) {
    auto p = make(HDRPositionPicker::Spline);
    QSignalSpy updated(p.get(), &HDRPositionPicker::valueUpdated);
    // The first number picks the group (0 gradation, 1 effect), the second the entry in its box,
    // where 0 is custom.
    p->setPreset(1, 3);
    const float midtones[12] = {0, 0, 0.2f, 0.15f, 0.4f, 0.85f, 0.6f, 0.85f, 0.8f, 0.15f, 1, 0};
    Points v = values(*p);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(v[i], midtones[i]) << i;
    // A preset writes its six points and leaves the rest of the array zero.
    for (int i = 12; i < 256; ++i)
        ASSERT_EQ(v[i], 0.0f);
    // Six points are set but listeners hear of it once.
    EXPECT_EQ(updated.count(), 1);
    Points defaults;
    p->getDefaultValues(defaults.data());
    EXPECT_EQ(defaults, v) << "the preset becomes the default";
    // While an effect is loaded the gradation box cannot be used.
    EXPECT_FALSE(combo(p.get(), "eSplGradation custom")->isEnabled());
    p->setPreset(1, 3);
    EXPECT_EQ(updated.count(), 1) << "the same entry loads nothing again";

    // Matching: the first curve of the category within 0.05 at every point; entry 0 when none.
    auto s = make(HDRPositionPicker::Spline);
    QSignalSpy sUpdated(s.get(), &HDRPositionPicker::valueUpdated);
    QComboBox* gradation = combo(s.get(), "eSplGradation custom");
    const struct {
        float offset;
        int entry;
    } cases[] = {{0.04f, 1}, {-0.049f, 1}, {0.07f, 0}};
    for (const auto& k : cases) {
        {
            // Puts the box on an unrelated entry, so that syncPresetCombo() has to change it in
            // every case. The signals are blocked because a chosen entry would load its curve.
            const QSignalBlocker block(gradation);
            gradation->setCurrentIndex(5);
        }
        // Shifts the whole linear curve up or down: 0.04 and -0.049 are within the 0.05 tolerance,
        // 0.07 is not and gives the custom entry.
        for (int i = 0; i < 6; ++i)
            s->setPoint(kLinear[2 * i], kLinear[2 * i + 1] + k.offset, i);
        sUpdated.clear();
        const Points was = values(*s);
        s->syncPresetCombo();
        EXPECT_EQ(gradation->currentIndex(), k.entry) << k.offset;
        EXPECT_EQ(values(*s), was) << "nothing is loaded";
        EXPECT_EQ(sUpdated.count(), 0);
    }
    // A fresh spline picker's defaults are its preset: applyValues loads "linear".
    auto fresh = make(HDRPositionPicker::Spline);
    fresh->applyValues();
    v = values(*fresh);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(v[i], kLinear[i]);
}

// The wheel fills the label with its centre at (0.5, 0.5) and its rim at radius 0.5. A click sets
// marker, colour and boxes together; typing in the boxes sets the colour and moves the marker to
// match.
TEST_F(PositionPicker, ColourFollowsTheWheelAndTheSpinBoxes) {
    auto p = make(HDRPositionPicker::Colour);
    QSignalSpy updated(p.get(), &HDRPositionPicker::valueUpdated);
    HDRPositionPickerLabel* label = picture(p.get());
    // Outside the wheel: the marker goes to the rim.
    pressAt(label, 0.95f, 0.9f);
    Points v = values(*p);
    EXPECT_NEAR(std::hypot(v[0] - 0.5f, v[1] - 0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(std::atan2(v[1] - 0.5f, v[0] - 0.5f), std::atan2(relY(label, 0.9f) - 0.5f, relX(label, 0.95f) - 0.5f),
                1e-5f);
    releaseAt(label, 0.95f, 0.9f);
    EXPECT_EQ(updated.count(), 1);

    // A click inside: the colour of the wheel there, in steps of 1/255, also in the spin boxes.
    pressAt(label, 0.5f, 0.25f);
    v = values(*p);
    float wheel[3];
    // Asks the engine for the colour at the same pixel position the label computes, so the
    // comparison is not disturbed by rounding to pixels.
    MP_ColorWheelRGB(relX(label, 0.5f), relY(label, 0.25f), &wheel[0], &wheel[1], &wheel[2]);
    EXPECT_GT(wheel[0], wheel[1]) << "the upper middle of the wheel is reddish";
    for (int i = 0; i < 3; ++i) {
        // Cut, not rounded: a channel of 0.5 gives 127.5, so step 127 and the stored value 127 /
        // 255.
        const int step = static_cast<int>(wheel[i] * 255.0);
        EXPECT_EQ(v[2 + i], step / 255.0f) << i;
        EXPECT_EQ(spins(p.get())[i]->value(), step) << i;
    }
    releaseAt(label, 0.5f, 0.25f);

    // Typing 255, 0, 0: pure red, and the marker where the wheel comes nearest to it.
    updated.clear();
    // Three separate edits: the colour passes through mixed values on the way to red, so the end
    // checks only that there was at least one report.
    spins(p.get())[0]->setValue(255);
    spins(p.get())[1]->setValue(0);
    spins(p.get())[2]->setValue(0);
    v = values(*p);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[4], 0.0f);
    float x, y;
    MP_ColorWheelPosition(1, 0, 0, &x, &y);
    EXPECT_EQ(v[0], x);
    EXPECT_EQ(v[1], y);
    // Pure red lies straight above the centre, half way to the rim.
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 0.25f);
    EXPECT_GE(updated.count(), 1);

    // Colour setters: colour mode only; the defaults come back through their wheel position.
    p->setDefaultColor(0, 0, 1);
    p->applyValues();
    v = values(*p);
    // After the way through the wheel, blue need not come back as exactly 1, so the test asks for
    // agreement with the box and for blue above red.
    EXPECT_EQ(v[4] * 255.0f, static_cast<float>(spins(p.get())[2]->value()));
    EXPECT_GT(v[4], v[2]);
    auto position = make(HDRPositionPicker::Position);
    position->setColor(1, 0, 0);
    EXPECT_EQ(values(*position), Points{}) << "ignored outside colour mode";
}

TEST_F(PositionPicker, ParameterTypesMapToPickerModes) {
    // Each row is a parameter type and its picker mode; -1 stands for no picker, also for types
    // outside the known range.
    const int modes[][2] = {{0, -1}, {1, 0}, {2, 3}, {3, 4}, {4, 1}, {5, -1}, {6, 5}, {7, -1}, {-1, -1}};
    for (const auto& m : modes)
        EXPECT_EQ(PickerModeForParameterType(m[0]), m[1]) << "type " << m[0];
}

// ---- pipette

class Pipette : public PositionPicker {
protected:
    void SetUp() override {
        PositionPicker::SetUp();
        // The preview label: an 80 x 40 pixmap shown on a 40 x 20 label (s = 2), each pixel a distinct colour.
        QImage image(80, 40, QImage::Format_RGB32);
        // The largest channels are 79 x 3 = 237 and 39 x 6 = 234, so none passes 255 and red and
        // green give back the exact pixel.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                image.setPixel(x, y, qRgb(x * 3, y * 6, 200));
        preview = std::make_unique<QLabel>();
        preview->setPixmap(QPixmap::fromImage(image));
        preview->setScaledContents(true);
        preview->setFixedSize(40, 20);
        preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        PickerServices::setPreviewLabel(preview.get());
        picker = make(HDRPositionPicker::Colour);
        button = picker->findChild<QPushButton*>();
        ASSERT_TRUE(button && button->isVisible());
        oktest::input::click(button);
        ASSERT_TRUE(button->isChecked());
        ASSERT_TRUE(CGlobalState::isActive());
    }
    // The picker goes first and takes its capture with it while the preview still exists; the base
    // class then clears the services.
    void TearDown() override {
        picker.reset();
        preview.reset();
        PositionPicker::TearDown();
    }
    // Compares the pictures, since all pixmap cursors share the shape BitmapCursor.
    // overrideCursor() is null when none is set, so it is tested first.
    static bool pipetteCursorShown() {
        return QApplication::overrideCursor() &&
               QApplication::overrideCursor()->pixmap().toImage() == ApplicationCursors::Pipette().pixmap().toImage();
    }
    // The three visible signs that a capture is over. It reads the button, so the picker must
    // still exist.
    void expectEnded() {
        EXPECT_FALSE(CGlobalState::isActive());
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

public:
    // Public because the table of inputs below reaches these through a Pipette pointer, which a
    // derived test class may not do with protected members.
    std::unique_ptr<QLabel> preview;
    std::unique_ptr<HDRPositionPicker> picker;
    QPushButton* button = nullptr;
};

TEST_F(Pipette, PickTakesThePreviewColourAndStaysArmed) {
    QSignalSpy updated(picker.get(), &HDRPositionPicker::valueUpdated);
    oktest::EventCounter seenByPreview(preview.get(), QEvent::MouseButtonRelease);
    EXPECT_TRUE(pipetteCursorShown());
    for (int pick = 0; pick < 2; ++pick) {
        const QPointF pos(10 + pick * 5, 5);
        // The press alone picks. Label position (10, 5) is pixmap pixel (20, 10), so the first
        // colour is 60, 60, 200; the second pick at (15, 5) gives 90, 60, 200.
        oktest::input::press(preview.get(), pos);
        const int px = static_cast<int>(pos.x() * 2), py = static_cast<int>(pos.y() * 2);
        const Points v = values(*picker);
        EXPECT_EQ(v[2], (px * 3) / 255.0f) << "pick " << pick;
        EXPECT_EQ(v[3], (py * 6) / 255.0f);
        EXPECT_EQ(v[4], 200 / 255.0f);
        EXPECT_EQ(spins(picker.get())[0]->value(), px * 3);
        EXPECT_EQ(updated.count(), pick + 1) << "exactly one report per pick";
        oktest::input::release(preview.get(), pos);
        EXPECT_EQ(seenByPreview.count, 0) << "the release is eaten";
        EXPECT_EQ(updated.count(), pick + 1);
        EXPECT_TRUE(CGlobalState::isActive());
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(pipetteCursorShown());
    }
    // Mouse moves anywhere never end the capture, nor does moving across windows.
    hover(picture(picker.get()), 0.3f, 0.3f);
    oktest::input::move(preview.get(), QPointF(3, 3));
    oktest::input::move(button, QPointF(5, 5));
    EXPECT_TRUE(CGlobalState::isActive());
    EXPECT_TRUE(button->isChecked());
    // Still the two reports of the picks: none of the moves added one.
    EXPECT_EQ(updated.count(), 2);
}

TEST_F(Pipette, KeysAndClicksElsewhereEndTheCapture) {
    const struct {
        const char* what;
        std::function<void(Pipette*)> send;
        int reports; // valueUpdated() of the whole input; none of them from the pipette
    } cases[] = {
        {"Escape", [](Pipette* t) { oktest::input::key(t->picker.get(), Qt::Key_Escape); }, 0},
        {"a letter key on the preview's window", [](Pipette* t) { oktest::input::key(t->preview.get(), Qt::Key_A); },
         0},
        // The click ends the capture at its press, then reaches the colour wheel, whose release reports.
        {"click on the picker's picture", [](Pipette* t) { oktest::input::click(picture(t->picker.get())); }, 1},
        {"click on a spin box", [](Pipette* t) { oktest::input::click(spins(t->picker.get())[1]); }, 0},
        {"right click on the preview",
         [](Pipette* t) { oktest::input::click(t->preview.get(), QPointF(4, 4), Qt::RightButton); }, 0},
        // The first click of a double click is a pick; the second press reaches the widgets as the double
        // click, which ends the capture.
        {"double click on the preview", [](Pipette* t) { oktest::input::doubleClick(t->preview.get(), QPointF(4, 4)); },
         1},
    };
    for (const auto& k : cases) {
        // SetUp() has armed the first case; every later one finds the capture ended by the case
        // before it.
        if (!CGlobalState::isActive())
            oktest::input::click(button); // arm again
        ASSERT_TRUE(CGlobalState::isActive()) << k.what;
        // Attached after arming, so just the input under test is counted.
        QSignalSpy updated(picker.get(), &HDRPositionPicker::valueUpdated);
        k.send(this);
        SCOPED_TRACE(k.what);
        expectEnded();
        EXPECT_EQ(updated.count(), k.reports);
    }
}

TEST_F(Pipette, ClickOnTheButtonEndsTheCaptureAndLeavesItUnchecked) {
    oktest::input::click(button);
    // The click must not end the capture and then arm it again as the button toggles.
    expectEnded();
    // The next click arms it again.
    oktest::input::click(button);
    EXPECT_TRUE(CGlobalState::isActive());
    EXPECT_TRUE(button->isChecked());
}

TEST_F(Pipette, ACaptureNeverOutlivesItsPickerOrItsReplacement) {
    // Another capture replaces this one: the old pipette finishes (button and cursor restored).
    auto other = make(HDRPositionPicker::Colour);
    // Installed directly, without the other picker's button, so that only the first picker has
    // something to restore.
    CGlobalState::Install(other.get());
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(CGlobalState::isActive());
    // The capture keeps the interface pointer, which may differ from the picker's own address; the
    // cast makes the two comparable.
    EXPECT_EQ(CGlobalState::receiver(), static_cast<IGlobalStateReceiver*>(other.get()));
    CGlobalState::Remove();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "every override cursor was restored";

    // An armed picker deleted: the capture goes with it, and later events reach nobody deleted.
    oktest::input::click(button);
    ASSERT_TRUE(CGlobalState::isActive());
    picker.reset();
    EXPECT_EQ(CGlobalState::receiver(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // These events would reach the deleted picker if the capture were still listening.
    oktest::input::click(preview.get(), QPointF(4, 4));
    oktest::input::key(preview.get(), Qt::Key_A);

    // A capture that already ended is removed with its picker too.
    auto third = make(HDRPositionPicker::Colour);
    QPushButton* thirdButton = third->findChild<QPushButton*>();
    oktest::input::click(thirdButton);
    ASSERT_TRUE(CGlobalState::isActive());
    oktest::input::key(third.get(), Qt::Key_Escape);
    // Ending a capture makes it inactive; that the receiver is also forgotten is checked after the
    // picker is deleted.
    EXPECT_FALSE(CGlobalState::isActive());
    third.reset();
    EXPECT_EQ(CGlobalState::receiver(), nullptr);
}

} // namespace
