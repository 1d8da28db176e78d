#include "ranged_values.h"

float CRangedFloat::setValue(float v) {
    // Minimum first, maximum second; NaN fails both comparisons and would break the invariant, so it is
    // taken as the minimum.
    if (v < m_minimum || v != v)
        m_value = m_minimum;
    else if (v > m_maximum)
        m_value = m_maximum;
    else
        m_value = v;
    return m_value;
}

void CRangedRect::setRect(float x0, float y0, float x1, float y1) {
    m_first.x().setValue(x0);
    m_first.y().setValue(y0);
    m_second.x().setValue(x1);
    m_second.y().setValue(y1);
}

std::array<float, 4> CRangedRect::rect() const {
    return {m_first.x().value(), m_first.y().value(), m_second.x().value(), m_second.y().value()};
}
