// The record every-kernel tests run a kernel of the catalogue with.
#pragma once

#include "test_colour_support.h"

#include "engine/mp_catalogue.h"
#include "support/engine_fixtures.h"

#include <memory>
#include <string>

namespace oktest {

// Sliders at 0.6, the curve slot flat at 1, and layer "normal" at 100 % before the masks.
inline std::unique_ptr<Params> catalogueRecord(const std::string& name) {
    auto p = zeroParams();
    p->loopstep = 1;
    p->lumr = 0.3333f;
    p->lumg = 0.3334f;
    p->lumb = 0.3333f;
    p->lummin = 0.1f;
    p->lummax = 0.9f;
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = 2.0f;
    const int geometry = MP_GetGeometrySlot(name.c_str());
    const int spline = MP_GetSplineSlot(name.c_str());
    const int top = geometry > 0 ? geometry - 1 : 3;
    for (int s = 0; s < top; ++s) {
        if (s == spline)
            colourtest::flatCurve(*p, s, 1.0f);
        else
            colourtest::fillSlot(*p, s, 0.6f);
    }
    if (geometry > 0)
        colourtest::setLayer(*p, geometry - 1, 0, 100);
    return p;
}

} // namespace oktest
