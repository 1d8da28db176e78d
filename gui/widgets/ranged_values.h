// Floating-point values kept inside a range: the image tools' normalised coordinates and fractions.
// Plain values; every instance has the range [0, 1].
#pragma once

#include <array>
#include <utility>

class CRangedFloat {
public:
    CRangedFloat() = default;
    explicit CRangedFloat(float v) { setValue(v); }

    // Stores v clamped into [minimum, maximum] (NaN gives the minimum) and returns the stored value.
    float setValue(float v);

    float value() const { return m_value; }
    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }

private:
    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
};

class CRangedPoint {
public:
    CRangedPoint() = default;
    CRangedPoint(float x, float y) : m_x(x), m_y(y) {}

    std::pair<float, float> point() const { return {m_x.value(), m_y.value()}; }

    CRangedFloat& x() { return m_x; }
    CRangedFloat& y() { return m_y; }
    const CRangedFloat& x() const { return m_x; }
    const CRangedFloat& y() const { return m_y; }

private:
    CRangedFloat m_x;
    CRangedFloat m_y;
};

class CRangedRect {
public:
    CRangedRect() = default;

    // Each value is clamped into its own range; the corners are not reordered.
    void setRect(float x0, float y0, float x1, float y1);
    // (x0, y0, x1, y1)
    std::array<float, 4> rect() const;

    CRangedPoint& first() { return m_first; }
    CRangedPoint& second() { return m_second; }
    const CRangedPoint& first() const { return m_first; }
    const CRangedPoint& second() const { return m_second; }

private:
    CRangedPoint m_first;
    CRangedPoint m_second;
};
