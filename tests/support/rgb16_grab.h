// Writes a 16-bit RGB picture as a PNG, for the grabs a test run can be asked to leave behind.
#pragma once

#include <QImage>
#include <QRgba64>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace oktest {

inline bool saveRgb16Png(const uint16_t* rgb, int w, int h, const QString& path) {
    QImage img(w, h, QImage::Format_RGBX64);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgba64*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint16_t* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            line[x] = QRgba64::fromRgba64(q[0], q[1], q[2], 65535);
        }
    }
    return img.save(path);
}

} // namespace oktest
