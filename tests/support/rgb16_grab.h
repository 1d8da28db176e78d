// 16-bit RGB pictures to and from images, and as a PNG for the grabs a test run can be asked to leave behind.
#pragma once

#include <QImage>
#include <QRgba64>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oktest {

// A 16-bit RGB picture (three values a pixel, rows of 3 * w) as an image.
inline QImage rgb16Image(const uint16_t* rgb, int w, int h) {
    QImage img(w, h, QImage::Format_RGBX64);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgba64*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint16_t* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            line[x] = QRgba64::fromRgba64(q[0], q[1], q[2], 65535);
        }
    }
    return img;
}

// An image's pixels as a 16-bit RGB picture (three values a pixel).
inline std::vector<uint16_t> rgb16Pixels(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_RGBX64);
    std::vector<uint16_t> out(static_cast<size_t>(img.width()) * img.height() * 3);
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgba64*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            uint16_t* q = &out[(static_cast<size_t>(y) * img.width() + x) * 3];
            q[0] = line[x].red();
            q[1] = line[x].green();
            q[2] = line[x].blue();
        }
    }
    return out;
}

inline bool saveRgb16Png(const uint16_t* rgb, int w, int h, const QString& path) {
    return rgb16Image(rgb, w, h).save(path);
}

} // namespace oktest
