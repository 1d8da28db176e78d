// The primary screen's size as the program reads it. The product asks the platform; tests may put a size
// in its place so layouts that depend on the screen can be checked on any display.
#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace ScreenSeam {

// The primary screen's geometry and available geometry (an override when one is set); empty rectangles
// without a screen.
QRect primaryGeometry();
QRect primaryAvailableGeometry();

// Sets the size both rectangles report (at the origin), or removes the override with std::nullopt.
void overrideScreenSize(std::optional<QSize> size);

} // namespace ScreenSeam
