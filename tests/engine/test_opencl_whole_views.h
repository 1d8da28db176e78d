// Whole 640 x 400 views of camera photographs for the device-twin checks whose differences sit where a small
// crop has none: the edges of a turned picture, the rare candidate whose patch distance lies on the border
// of the weight table's first step. Each photograph of mate-backgrounds is seen whole (reduced to a quarter;
// Wood, 4:3, loses 40 rows at the top and at the bottom) or as the centred 640 x 400 crop at full size.
#pragma once

#include "support/camera_photographs.h"

#include <vector>

namespace oktest::ocl {

inline const std::vector<oktest::CameraPhotograph>& wholePhotographViews() {
    static const std::vector<oktest::CameraPhotograph> views = oktest::loadCameraPhotographs({
        {"Wood.jpg", 4, 0, 40, 640, 400},
        {"YellowFlower.jpg", 4, 0, 0, 640, 400},
        {"TwoWings.jpg", 1, 960, 600, 640, 400},
        {"LadyBird.jpg", 1, 960, 600, 640, 400},
        {"Garden.jpg", 4, 0, 0, 640, 400},
        {"Aqua.jpg", 4, 0, 0, 640, 400},
    });
    return views;
}

} // namespace oktest::ocl
