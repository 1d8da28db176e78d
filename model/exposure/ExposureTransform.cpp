// Picture transforms: mirror, flip, quarter turns and crop of a picture's image and painted mask map, at full
// and at preview size, and the re-fitting of the preview buffers to the preview-size option. The weight maps
// are not moved: the series result computes them again.
#include "model/exposure/CExposure.h"

#include "engine/image/mp_statistics.h"
#include "engine/mp_settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One pixel of an engine image.
struct Pixel6 {
    uint16_t v[3];
};
static_assert(sizeof(Pixel6) == 6, "engine pixels are 6 bytes");

// Side of the square tiles of the quarter turns: 64 rows of source stay in the cache while their columns
// are written out as rows.
constexpr int kTile = 64;

size_t planeBytes(int width, int height, size_t pixelBytes) {
    if (width < 1 || height < 1)
        return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes;
}

// Left and right exchanged in place.
template <typename T> void mirrorPlane(T* plane, int width, int height) {
    if (!plane || width < 2 || height < 1)
        return;
    for (int y = 0; y < height; ++y) {
        T* row = plane + static_cast<size_t>(y) * static_cast<size_t>(width);
        std::reverse(row, row + width);
    }
}

// Rows in reverse order, in place.
template <typename T> void flipPlane(T* plane, int width, int height) {
    if (!plane || width < 1 || height < 2)
        return;
    const size_t w = static_cast<size_t>(width);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(plane + static_cast<size_t>(top) * w, plane + static_cast<size_t>(top + 1) * w,
                         plane + static_cast<size_t>(bottom) * w);
}

// A quarter turn of the plane through the temporary copy. Left: new(x = j, y = width - 1 - i) = old(i, j);
// right: new(x = height - 1 - j, y = i) = old(i, j); the new plane is height pixels wide.
template <typename T> void rotatePlane(T* plane, int width, int height, void* temporary, bool left) {
    if (!plane || width < 1 || height < 1)
        return;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    T* source = static_cast<T*>(temporary);
    std::memcpy(source, plane, w * h * sizeof(T));
    for (int j0 = 0; j0 < height; j0 += kTile) {
        const int j1 = std::min(height, j0 + kTile);
        for (int i0 = 0; i0 < width; i0 += kTile) {
            const int i1 = std::min(width, i0 + kTile);
            for (int i = i0; i < i1; ++i) {
                if (left) {
                    T* out = plane + (w - 1 - static_cast<size_t>(i)) * h;
                    for (int j = j0; j < j1; ++j)
                        out[j] = source[static_cast<size_t>(j) * w + static_cast<size_t>(i)];
                } else {
                    T* out = plane + static_cast<size_t>(i) * h + (h - 1);
                    for (int j = j0; j < j1; ++j)
                        *(out - j) = source[static_cast<size_t>(j) * w + static_cast<size_t>(i)];
                }
            }
        }
    }
}

// Moves the rectangle to the start of the plane, row by row (rows only move towards the start).
template <typename T> void cropPlane(T* plane, int width, int left, int top, int newWidth, int newHeight) {
    if (!plane)
        return;
    const size_t w = static_cast<size_t>(width);
    const size_t nw = static_cast<size_t>(newWidth);
    for (int r = 0; r < newHeight; ++r)
        std::memmove(plane + static_cast<size_t>(r) * nw,
                     plane + static_cast<size_t>(top + r) * w + static_cast<size_t>(left), nw * sizeof(T));
}

void zeroBytes(void* buffer, size_t bytes) {
    if (buffer && bytes)
        std::memset(buffer, 0, bytes);
}

// The preview size the option's budget gives for a full size.
void fittedPreviewSize(int width, int height, int* previewWidth, int* previewHeight) {
    float pw = 0.0f, ph = 0.0f, factor = 0.0f;
    MP_FitToMegapixels(static_cast<float>(width), static_cast<float>(height), MP_UI_GetPreviewSize(), &pw,
                       &ph, &factor);
    *previewWidth = static_cast<int>(pw);
    *previewHeight = static_cast<int>(ph);
}

} // namespace

void CExposure::Mirror() {
    mirrorPlane(reinterpret_cast<Pixel6*>(m_pImage), m_iWidth, m_iHeight);
    mirrorPlane(m_pMaskMap, m_iWidth, m_iHeight);
    mirrorPlane(reinterpret_cast<Pixel6*>(m_pPreviewImage), m_iPreviewWidth, m_iPreviewHeight);
    mirrorPlane(m_pPreviewMaskMap, m_iPreviewWidth, m_iPreviewHeight);
}

void CExposure::Flip() {
    flipPlane(reinterpret_cast<Pixel6*>(m_pImage), m_iWidth, m_iHeight);
    flipPlane(m_pMaskMap, m_iWidth, m_iHeight);
    flipPlane(reinterpret_cast<Pixel6*>(m_pPreviewImage), m_iPreviewWidth, m_iPreviewHeight);
    flipPlane(m_pPreviewMaskMap, m_iPreviewWidth, m_iPreviewHeight);
}

namespace {

void rotatePicture(CExposure& p, bool left) {
    if (p.m_iWidth < 1 || p.m_iHeight < 1)
        return;
    // One temporary for the four planes, as large as the largest of them (a preview kept at its old size
    // after a failed crop can exceed the full image).
    const size_t bytes = std::max(planeBytes(p.m_iWidth, p.m_iHeight, sizeof(Pixel6)),
                                  planeBytes(p.m_iPreviewWidth, p.m_iPreviewHeight, sizeof(Pixel6)));
    void* temporary = std::malloc(bytes);
    if (!temporary)
        return;
    rotatePlane(reinterpret_cast<Pixel6*>(p.m_pImage), p.m_iWidth, p.m_iHeight, temporary, left);
    rotatePlane(p.m_pMaskMap, p.m_iWidth, p.m_iHeight, temporary, left);
    rotatePlane(reinterpret_cast<Pixel6*>(p.m_pPreviewImage), p.m_iPreviewWidth, p.m_iPreviewHeight,
                temporary, left);
    rotatePlane(p.m_pPreviewMaskMap, p.m_iPreviewWidth, p.m_iPreviewHeight, temporary, left);
    std::free(temporary);
    std::swap(p.m_iWidth, p.m_iHeight);
    std::swap(p.m_iPreviewWidth, p.m_iPreviewHeight);
}

} // namespace

void CExposure::RotateLeft() {
    rotatePicture(*this, true);
}

void CExposure::RotateRight() {
    rotatePicture(*this, false);
}

void CExposure::Crop(int left, int top, int right, int bottom) {
    if (!(left >= 0 && left < right && right <= m_iWidth && top >= 0 && top < bottom && bottom <= m_iHeight))
        return;
    const int newWidth = right - left;
    const int newHeight = bottom - top;
    cropPlane(reinterpret_cast<Pixel6*>(m_pImage), m_iWidth, left, top, newWidth, newHeight);
    cropPlane(m_pMaskMap, m_iWidth, left, top, newWidth, newHeight);
    m_iWidth = newWidth;
    m_iHeight = newHeight;

    int previewWidth = 0, previewHeight = 0;
    fittedPreviewSize(newWidth, newHeight, &previewWidth, &previewHeight);
    const int64_t oldPixels = static_cast<int64_t>(m_iPreviewWidth) * m_iPreviewHeight;
    const int64_t newPixels = static_cast<int64_t>(previewWidth) * previewHeight;
    bool fits = true;
    if (newPixels > oldPixels) {
        // New buffers first: when they cannot be had the old ones (and the old preview size) stay.
        uint16_t* image = m_pPreviewImage ? MP_AllocImage16(previewWidth, previewHeight, 3) : nullptr;
        uint16_t* weight = m_pPreviewWeightMap ? MP_AllocImage16(previewWidth, previewHeight, 1) : nullptr;
        auto* mask = m_pPreviewMaskMap
                         ? reinterpret_cast<int16_t*>(MP_AllocImage16(previewWidth, previewHeight, 1))
                         : nullptr;
        if ((m_pPreviewImage && !image) || (m_pPreviewWeightMap && !weight) || (m_pPreviewMaskMap && !mask)) {
            MP_FreeBuffer(image);
            MP_FreeBuffer(weight);
            MP_FreeBuffer(mask);
            reportOutOfMemory();
            fits = false;
        } else {
            zeroBytes(image, planeBytes(previewWidth, previewHeight, 6));
            zeroBytes(weight, planeBytes(previewWidth, previewHeight, 2));
            freePreviewImage();
            m_pPreviewImage = image;
            MP_FreeBuffer(m_pPreviewWeightMap);
            m_pPreviewWeightMap = weight;
            MP_FreeBuffer(m_pPreviewMaskMap);
            m_pPreviewMaskMap = mask;
        }
    }
    if (fits) {
        m_iPreviewWidth = previewWidth;
        m_iPreviewHeight = previewHeight;
    }
    zeroBytes(m_pPreviewMaskMap, planeBytes(m_iPreviewWidth, m_iPreviewHeight, 2));
}

void CExposure::ResizePreview() {
    if (m_iWidth < 1 || m_iHeight < 1)
        return;
    int previewWidth = 0, previewHeight = 0;
    fittedPreviewSize(m_iWidth, m_iHeight, &previewWidth, &previewHeight);
    // New buffers first, for the buffers the picture holds; they start cleared until a preview job fills
    // them.
    uint16_t* image = m_pPreviewImage ? MP_AllocImage16(previewWidth, previewHeight, 3) : nullptr;
    uint16_t* weight = m_pPreviewWeightMap ? MP_AllocImage16(previewWidth, previewHeight, 1) : nullptr;
    auto* mask = m_pPreviewMaskMap
                     ? reinterpret_cast<int16_t*>(MP_AllocImage16(previewWidth, previewHeight, 1))
                     : nullptr;
    if ((m_pPreviewImage && !image) || (m_pPreviewWeightMap && !weight) || (m_pPreviewMaskMap && !mask)) {
        MP_FreeBuffer(image);
        MP_FreeBuffer(weight);
        MP_FreeBuffer(mask);
        reportOutOfMemory();
        return;
    }
    zeroBytes(image, planeBytes(previewWidth, previewHeight, 6));
    zeroBytes(weight, planeBytes(previewWidth, previewHeight, 2));
    zeroBytes(mask, planeBytes(previewWidth, previewHeight, 2));
    if (m_pPreviewImage) {
        freePreviewImage();
        m_pPreviewImage = image;
    }
    if (m_pPreviewWeightMap) {
        MP_FreeBuffer(m_pPreviewWeightMap);
        m_pPreviewWeightMap = weight;
    }
    if (m_pPreviewMaskMap) {
        MP_FreeBuffer(m_pPreviewMaskMap);
        m_pPreviewMaskMap = mask;
    }
    m_iPreviewWidth = previewWidth;
    m_iPreviewHeight = previewHeight;
}
