/*
 * Implements the clamped rectangles, the pixel storage and the shared picture source of the image
 * tools. Every change of a rectangle ends in CRangedInt::setValue, which does the clamping, so
 * ranges have to be in place before values are written.
 */
#include "tool_types.h"

#include "gui/widgets/gui_opacity.h"

#include <QWidget>

#include <algorithm>
#include <new>

CPixelBuffer::~CPixelBuffer() { clear(); }

quint32* CPixelBuffer::reserve(unsigned n) {
    if (capacity >= n)
        return data;
    // The old storage goes first, so pointers from an earlier call are invalid after growth, even
    // when the new allocation fails.
    clear();
    data = new (std::nothrow) quint32[n]();
    if (data)
        capacity = n;
    return data;
}

void CPixelBuffer::clear() {
    delete[] data;
    data = nullptr;
    capacity = 0;
}

int CRangedInt::setValue(int v) {
    // The minimum is applied last and wins if the range is reversed: with [5, 3] every value
    // becomes 5.
    m_value = std::max(m_minimum, std::min(v, m_maximum));
    return m_value;
}

void CRangedInt::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    setValue(m_value);
}

void CRangedIntRect::setValues(int x0, int y0, int x1, int y1) {
    // Each value is clamped by itself and nothing sorts them, so x0 may end up above x1; isEmpty
    // reports such a rectangle as empty.
    m_first.x().setValue(x0);
    m_first.y().setValue(y0);
    m_second.x().setValue(x1);
    m_second.y().setValue(y1);
}

void CRangedIntRect::setRanges(int xMin, int xMax, int yMin, int yMax) {
    m_first.x().setRange(xMin, xMax);
    m_second.x().setRange(xMin, xMax);
    m_first.y().setRange(yMin, yMax);
    m_second.y().setRange(yMin, yMax);
}

void CRangedIntRect::copyRanges(const CRangedIntRect& other) {
    const CRangedInt& ox = other.m_first.x();
    const CRangedInt& oy = other.m_first.y();
    setRanges(ox.minimum(), ox.maximum(), oy.minimum(), oy.maximum());
}

void CRangedIntRect::expandToRanges() {
    m_first.x().setValue(m_first.x().minimum());
    m_first.y().setValue(m_first.y().minimum());
    m_second.x().setValue(m_second.x().maximum());
    m_second.y().setValue(m_second.y().maximum());
}

void CRangedIntRect::lockRanges() {
    const int ax = x0(), bx = x1(), ay = y0(), by = y1();
    // With x0 = 10 and x1 = 50, a later setValues with x1 = 80 stores 50 until the ranges are set
    // anew.
    setRanges(ax, bx, ay, by);
}

void CRangedIntRect::resetValues() { setValues(0, 0, 0, 0); }

CRangedIntRect CRangedIntRect::fromRelative(const CRangedIntRect& outer, const CRangedRect& relative) {
    CRangedIntRect r;
    // The ranges come before the values: a new rectangle has [0, 0] everywhere and would clamp
    // each result to 0.
    r.m_first.x().setRange(outer.m_first.x().minimum(), outer.m_first.x().maximum());
    r.m_first.y().setRange(outer.m_first.y().minimum(), outer.m_first.y().maximum());
    r.m_second.x().setRange(outer.m_second.x().minimum(), outer.m_second.x().maximum());
    r.m_second.y().setRange(outer.m_second.y().minimum(), outer.m_second.y().maximum());
    // With outer x from 100 to 300 the width is 200, and a fraction of 0.25 gives 150. A reversed
    // outer counts as size 0.
    const float w = float(std::max(outer.x1() - outer.x0(), 0));
    const float h = float(std::max(outer.y1() - outer.y0(), 0));
    const auto f = relative.rect();
    r.setValues(outer.x0() + _gui::RoundToInt(w * f[0]), outer.y0() + _gui::RoundToInt(h * f[1]),
                outer.x0() + _gui::RoundToInt(w * f[2]), outer.y0() + _gui::RoundToInt(h * f[3]));
    return r;
}

QPointF ContentsFraction(const QWidget* widget, const QPoint& pixel) {
    if (!widget)
        return {0.0, 0.0};
    const QRect c = widget->contentsRect();
    // QRect's right edge is inclusive: 10 to 19 are 10 pixels.
    const int w = c.right() - c.left() + 1;
    const int h = c.bottom() - c.top() + 1;
    if (c.isEmpty() || w <= 0 || h <= 0)
        return {0.0, 0.0};
    return {double(pixel.x()) / double(w), double(pixel.y()) / double(h)};
}

namespace {
// Held without ownership; a source must be replaced or set to null before it is destroyed.
IToolImageSource* g_toolImageSource = nullptr;
}

void SetToolImageSource(IToolImageSource* source) { g_toolImageSource = source; }
IToolImageSource* ToolImageSource() { return g_toolImageSource; }
