// The shared tool types: pixel buffer growth, ranged integer rectangles and contents fractions.
#include "tools_support.h"

#include <QLabel>

namespace oktest {
namespace {

TEST(PixelBuffer, KeepsContentsWhenLargeEnoughAndZeroFillsWhenGrowing) {
    CPixelBuffer buffer;
    EXPECT_EQ(buffer.capacity, 0u);
    quint32* p = buffer.reserve(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(buffer.capacity, 16u);
    // Each pixel gets its own mark after the zero check, so kept contents can be told from fresh
    // storage.
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i], 0u);
        p[i] = 0xFF000000u | i;
    }
    // Fewer or as many pixels: the same storage and contents.
    for (unsigned n : {1u, 8u, 16u}) {
        // The same pointer has to come back, and asking for 1 pixel must not shrink the capacity
        // of 16.
        EXPECT_EQ(buffer.reserve(n), p) << n;
        EXPECT_EQ(buffer.capacity, 16u);
        EXPECT_EQ(p[15], 0xFF00000Fu);
    }
    // More: new zero-filled storage.
    quint32* q = buffer.reserve(64);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(buffer.capacity, 64u);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ(q[i], 0u) << i;
    buffer.clear();
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.data, nullptr);
}

// Every value of r inside its own range.
void expectInsideRanges(const CRangedIntRect& r) {
    // Checks the four values one by one. The order of the two points is not a rule, so x1 may be
    // smaller than x0.
    for (const CRangedInt* v : {&r.first().x(), &r.first().y(), &r.second().x(), &r.second().y()}) {
        EXPECT_GE(v->value(), v->minimum());
        EXPECT_LE(v->value(), v->maximum());
    }
}

TEST(RangedIntRect, OperationsKeepEveryValueInsideItsRange) {
    CRangedIntRect r;
    EXPECT_EQ(r.x0(), 0);
    EXPECT_EQ(r.first().x().maximum(), 0);
    // A new rectangle has the range 0 to 0 everywhere, so ranges must be set before values or the
    // values are lost.
    r.setValues(5, 5, 5, 5); // ranges [0, 0]
    EXPECT_EQ(r.x1(), 0);

    // The ranges come as x minimum, x maximum, y minimum, y maximum, and the values as x0, y0, x1,
    // y1. The old zeros are lifted to 10 and 20 at once.
    r.setRanges(10, 100, 20, 50);
    EXPECT_EQ(r.x0(), 10);
    EXPECT_EQ(r.y1(), 20);
    // Each value is clamped by itself: -3 to 10, 60 to 50 and 150 to 100, while 30 fits.
    r.setValues(-3, 60, 150, 30);
    EXPECT_EQ(r.x0(), 10);
    EXPECT_EQ(r.y0(), 50);
    EXPECT_EQ(r.x1(), 100);
    EXPECT_EQ(r.y1(), 30);
    expectInsideRanges(r);

    // The first point goes to the minimums and the second to the maximums.
    r.expandToRanges();
    EXPECT_EQ(r.x0(), 10);
    EXPECT_EQ(r.y0(), 20);
    EXPECT_EQ(r.x1(), 100);
    EXPECT_EQ(r.y1(), 50);

    // copyRanges takes the other's first-point ranges for both points and clamps.
    CRangedIntRect other;
    other.first().x().setRange(30, 40);
    other.first().y().setRange(25, 26);
    other.second().x().setRange(0, 1000); // ignored
    // The second point held (100, 50) and is pulled down to (40, 26) by the copied ranges.
    r.copyRanges(other);
    EXPECT_EQ(r.x0(), 30);
    EXPECT_EQ(r.x1(), 40);
    EXPECT_EQ(r.y0(), 25);
    EXPECT_EQ(r.y1(), 26);
    EXPECT_EQ(r.second().x().maximum(), 40);
    expectInsideRanges(r);

    // lockRanges: the rectangle becomes its own range.
    r.setRanges(0, 200, 0, 200);
    r.setValues(20, 30, 120, 80);
    // From here x is held to 20..120 and y to 30..80 for both points, so 0 and 500 end at those
    // edges.
    r.lockRanges();
    r.setValues(0, 0, 500, 500);
    EXPECT_EQ(r.x0(), 20);
    EXPECT_EQ(r.y0(), 30);
    EXPECT_EQ(r.x1(), 120);
    EXPECT_EQ(r.y1(), 80);

    // resetValues: 0 clamped into each range.
    r.resetValues();
    EXPECT_EQ(r.x0(), 20);
    // y1 falls from 80 to 30, the lower end of the locked range, because both points share it.
    EXPECT_EQ(r.y1(), 30);
    r.setRanges(-10, 10, -5, 5);
    r.resetValues();
    EXPECT_EQ(r.x0(), 0);
    EXPECT_EQ(r.y1(), 0);
    expectInsideRanges(r);
}

TEST(RangedIntRect, FromRelativeRoundsHalfAwayFromZeroAndClamps) {
    struct Case {
        int ox0, oy0, ox1, oy1;
        float f[4];
        int x0, y0, x1, y1;
    };
    // Each result is the outer origin plus the rounded share of its size: 12 + 63 = 75. Fractions
    // may run backwards, as in the third case, and the result then keeps x1 = 50 below x0 = 75.
    const Case cases[] = {
        // width 10: 0.25 -> 2.5 -> 3, 0.75 -> 7.5 -> 8; height 4: 0.125 -> 0.5 -> 1, 0.875 -> 3.5 -> 4
        {0, 0, 10, 4, {0.25f, 0.125f, 0.75f, 0.875f}, 3, 1, 8, 4},
        // offset origin
        {12, 12, 112, 62, {0.0f, 0.0f, 1.0f, 1.0f}, 12, 12, 112, 62},
        // width 100, height 50: 62.5 -> 63, 25, 37.5 -> 38, 12.5 -> 13
        {12, 12, 112, 62, {0.625f, 0.5f, 0.375f, 0.25f}, 75, 37, 50, 25},
        // an inverted outer rectangle counts as width 0
        {50, 50, 40, 40, {0.5f, 0.5f, 1.0f, 1.0f}, 50, 50, 50, 50},
    };
    for (const Case& c : cases) {
        CRangedIntRect outer;
        outer.setRanges(0, 200, 0, 200);
        outer.setValues(c.ox0, c.oy0, c.ox1, c.oy1);
        // Only an upright rectangle can serve as its own range. The inverted one keeps 0 to 200.
        if (c.ox1 >= c.ox0)
            outer.lockRanges();
        CRangedRect rel;
        rel.setRect(c.f[0], c.f[1], c.f[2], c.f[3]);
        const CRangedIntRect r = CRangedIntRect::fromRelative(outer, rel);
        EXPECT_EQ(r.x0(), c.x0) << c.ox0 << "," << c.f[0];
        EXPECT_EQ(r.y0(), c.y0) << c.oy0 << "," << c.f[1];
        EXPECT_EQ(r.x1(), c.x1) << c.ox1 << "," << c.f[2];
        EXPECT_EQ(r.y1(), c.y1) << c.oy1 << "," << c.f[3];
        // The result takes over the outer ranges, which is what clamps it.
        EXPECT_EQ(r.first().x().minimum(), outer.first().x().minimum());
        EXPECT_EQ(r.second().y().maximum(), outer.second().y().maximum());
        expectInsideRanges(r);
    }
    // Values outside the outer ranges are clamped.
    CRangedIntRect outer;
    outer.setRanges(0, 100, 0, 100);
    outer.setValues(10, 10, 100, 100);
    // Only the first point is narrowed: 10 + 90 = 100 is cut to 20 there, while the second point
    // may keep 100.
    outer.first().x().setRange(10, 20);
    CRangedRect rel;
    rel.setRect(1.0f, 0.0f, 1.0f, 1.0f);
    const CRangedIntRect r = CRangedIntRect::fromRelative(outer, rel);
    EXPECT_EQ(r.x0(), 20);
    EXPECT_EQ(r.x1(), 100);
}

TEST(ContentsFractionTest, FractionOfTheContentsAndZeroForAnEmptyWidget) {
    QLabel label;
    label.setFixedSize(201, 101);
    // The divisor is the full size, so 67 of 201 is one third. y = 101 lies one past the last row
    // and gives exactly 1.
    const QPointF f = ContentsFraction(&label, QPoint(67, 101));
    EXPECT_DOUBLE_EQ(f.x(), 67.0 / 201.0);
    EXPECT_DOUBLE_EQ(f.y(), 1.0);
    QLabel empty;
    empty.setFixedSize(0, 0);
    // An empty widget has no size to divide by, so the answer is fixed at (0, 0), as it is for a
    // null widget.
    EXPECT_EQ(ContentsFraction(&empty, QPoint(5, 5)), QPointF(0, 0));
    EXPECT_EQ(ContentsFraction(nullptr, QPoint(5, 5)), QPointF(0, 0));
}

} // namespace
} // namespace oktest
