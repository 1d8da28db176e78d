/*
 * Owns the 16-bit full-size and preview buffers of a picture and turns either of them, or its
 * histogram, into a QPixmap. Rendering goes through a single process-wide 32-bit scratch: a size
 * is chosen, the pixels are drawn into the scratch, and RenderScratchToPixmap makes the pixmap
 * from it, so drawing and conversion must follow each other without another rendering in between.
 * The scratch grows on demand and is freed with the last living image. The preview-mode setting
 * decides which buffer counts as the current one, and the frame colour is a by-product of
 * rendering.
 */
#include "model/exposure/IExposure.h"

#include "engine/image/mp_statistics.h"
#include "engine/image/mp_view.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "engine/mp_buffers.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CModelProgress.h"
#include "model/services/CPixmapRequest.h"
#include "model/services/IViewOptions.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace {

// Process-wide state of the images. The count is changed by pictures made and deleted on job threads; the
// scratch pointer is changed under its own lock (its content is used by one rendering at a time, which the
// callers ensure).
std::atomic<int> g_liveImages{0};
std::mutex g_scratchMutex;
uint32_t* g_scratch = nullptr;
// Capacity of the scratch in pixels of 4 bytes, not the size of the last rendering, which may have
// used less.
size_t g_scratchPixels = 0;
std::atomic<QRgb> g_frameColor{qRgb(0x2E, 0x2E, 0x2E)};

// Largest byte count handed to the allocator: beyond it the size is refused without trying.
constexpr uint64_t kMaxBytes = static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()) / 2;

void* allocBytes(uint64_t bytes) {
    if (bytes == 0 || bytes > kMaxBytes)
        return nullptr;
    return std::malloc(static_cast<size_t>(bytes));
}

// Makes the scratch hold at least `pixels` pixels; a new image's allocation passes onlyWhenMissing.
uint32_t* ensureScratch(int64_t pixels, bool onlyWhenMissing) {
    // The returned pointer holds only until a later call needs more pixels or the last image is
    // deleted, since both free the block.
    if (pixels <= 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_scratchMutex);
    // With onlyWhenMissing a scratch of any size will do, even one smaller than asked for;
    // renderScratch enlarges it when a rendering needs more.
    if (g_scratch && (onlyWhenMissing || static_cast<uint64_t>(pixels) <= g_scratchPixels))
        return g_scratch;
    // Tested by division, before the multiplication by 4 below, so that the byte count cannot
    // wrap.
    if (static_cast<uint64_t>(pixels) > kMaxBytes / 4)
        return nullptr;
    auto* grown = static_cast<uint32_t*>(allocBytes(static_cast<uint64_t>(pixels) * 4));
    if (!grown)
        return nullptr;
    // The old block goes only once the new one is there, so a failed growth leaves the scratch
    // usable. Its content is not carried over.
    std::free(g_scratch);
    g_scratch = grown;
    g_scratchPixels = static_cast<size_t>(pixels);
    return g_scratch;
}

void freeScratch() {
    std::lock_guard<std::mutex> lock(g_scratchMutex);
    std::free(g_scratch);
    g_scratch = nullptr;
    g_scratchPixels = 0;
}

// Renders the whole image into the scratch at w x h (after the pixmap limits); false when nothing could be
// drawn. w and h are the drawn size afterwards.
bool renderToScratch(const uint16_t* image, int imageWidth, int imageHeight, int& w, int& h) {
    if (!image || imageWidth < 1 || imageHeight < 1 || w < 1 || h < 1)
        return false;
    // Must come before the scratch is requested and drawn: it may change w and h, and the callers
    // convert the scratch with the changed values.
    MP_UI_LimitImageSize(w, h, &w, &h);
    if (w < 1 || h < 1)
        return false;
    uint32_t* scratch = IExposure::renderScratch(static_cast<int64_t>(w) * h);
    if (!scratch)
        return false;
    // Gamma is applied only when both the view option and the engine setting are on.
    const int gamma = IViewOptions::current()->isGammaViewEnabled() && MP_UI_GetGammaView() != 0 ? 1 : 0;
    MP_UI_PreviewToARGB(static_cast<float>(w), static_cast<float>(h), static_cast<float>(w),
                        static_cast<float>(imageWidth), static_cast<float>(imageHeight), 0.0f, 0.0f,
                        static_cast<float>(imageWidth), static_cast<float>(imageHeight), image, scratch,
                        gamma);
    return true;
}

// Reads back what was just drawn. Asking for the same w x h finds the scratch large enough, so it
// is not reallocated and the picture is still in it.
void takeFrameColorFromScratch(int w, int h) {
    uint32_t* scratch = IExposure::renderScratch(static_cast<int64_t>(w) * h);
    if (!scratch)
        return;
    uint8_t r = 0, g = 0, b = 0;
    MP_GetBorderColor(w, h, reinterpret_cast<const uint8_t*>(scratch), &r, &g, &b);
    IExposure::setFrameColor(r, g, b);
}

} // namespace

// --- allocation helpers ------------------------------------------------------------------------------------

namespace {

// Bytes of a width x height x channels image of 16-bit values; 0 when not positive or too large.
uint64_t imageBytes(int width, int height, int channels) {
    if (width < 1 || height < 1 || channels < 1)
        return 0;
    // Widened before multiplying: 50000 x 50000 x 3 gives 7500000000 values, more than a 32-bit
    // int holds.
    const uint64_t values =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(channels);
    return values > kMaxBytes / sizeof(uint16_t) ? 0 : values * sizeof(uint16_t);
}

} // namespace

// The content is undefined unless zeroed comes back true; a caller that needs a cleared image must
// otherwise clear it, as MP_AllocImage16 does. Null is returned for a size that imageBytes
// refuses.
uint16_t* MP_AllocImage16Raw(int width, int height, int channels, bool* zeroed) {
    if (zeroed)
        *zeroed = false;
    const uint64_t bytes = imageBytes(width, height, channels);
    if (bytes == 0)
        return nullptr;
    return static_cast<uint16_t*>(MP_AllocBuffer(static_cast<size_t>(bytes), zeroed));
}

uint16_t* MP_AllocImage16(int width, int height, int channels) {
    bool zeroed = false;
    uint16_t* image = MP_AllocImage16Raw(width, height, channels, &zeroed);
    if (image && !zeroed)
        MP_ZeroBuffer(image, static_cast<size_t>(imageBytes(width, height, channels)));
    return image;
}

// For buffers from MP_AllocImage16 and MP_AllocImage16Raw. The scratch comes from malloc and is
// released with free instead.
void MP_FreeBuffer(void* buffer) {
    MP_ReleaseBuffer(buffer);
}

// The flag is good for one use: the first clearing after an allocation can be skipped, but the
// buffer may be written afterwards, so the flag is dropped and the next call really clears.
void IExposure::zeroUnlessKnown(void* buffer, size_t bytes, bool& knownZero) {
    if (buffer && bytes > 0 && !knownZero)
        MP_ZeroBuffer(buffer, bytes);
    knownZero = false;
}

// --- IExposure ---------------------------------------------------------------------------------------------

IExposure::IExposure() {
    ++g_liveImages;
}

IExposure::~IExposure() {
    freeFullImage();
    freePreviewImage();
    // The decrement and the test are one atomic step, so when two threads delete the last images
    // only one of them sees 0.
    if (--g_liveImages == 0)
        freeScratch();
}

// The four size members must be set before the call. On failure it reports the shortage and
// returns false, and either buffer may be null.
bool IExposure::Allocate() {
    // Buffers still held are replaced (their content would be cleared anyway), so none is lost.
    freeFullImage();
    freePreviewImage();
    m_pImage = MP_AllocImage16Raw(m_iWidth, m_iHeight, 3, &m_bFullImageZero);
    if (m_pImage)
        m_pPreviewImage = MP_AllocImage16Raw(m_iPreviewWidth, m_iPreviewHeight, 3, &m_bPreviewImageZero);
    if (!m_pImage || !m_pPreviewImage || !ensureScratch(static_cast<int64_t>(m_iWidth) * m_iHeight, true)) {
        // What was had stays owned; a later Clear zeroes it whatever it holds.
        m_bFullImageZero = m_bPreviewImageZero = false;
        reportOutOfMemory();
        return false;
    }
    Clear();
    return true;
}

// Takes the byte counts from the size members, so these must still describe the buffers held.
void IExposure::Clear() {
    zeroUnlessKnown(m_pImage, static_cast<size_t>(imageBytes(m_iWidth, m_iHeight, 3)), m_bFullImageZero);
    zeroUnlessKnown(m_pPreviewImage, static_cast<size_t>(imageBytes(m_iPreviewWidth, m_iPreviewHeight, 3)),
                    m_bPreviewImageZero);
}

// Does nothing outside preview mode, where the full image is the current one. After a release
// m_pImage is null, and rendering from it gives a null pixmap.
void IExposure::ReleaseFullBuffer() {
    if (previewModeOn())
        freeFullImage();
}

void IExposure::freeFullImage() {
    MP_FreeBuffer(m_pImage);
    m_pImage = nullptr;
    m_bFullImageZero = false;
}

void IExposure::freePreviewImage() {
    MP_FreeBuffer(m_pPreviewImage);
    m_pPreviewImage = nullptr;
    m_bPreviewImageZero = false;
}

bool IExposure::previewModeOn() {
    return CApplicationSettings::instance()->previewMode.load();
}

// Reads the setting anew, as do currentWidth and currentHeight; a change of mode between the calls
// would pair a buffer with the other size.
uint16_t* IExposure::currentImage() const {
    return previewModeOn() ? m_pPreviewImage : m_pImage;
}

int IExposure::currentWidth() const {
    return previewModeOn() ? m_iPreviewWidth : m_iWidth;
}

int IExposure::currentHeight() const {
    return previewModeOn() ? m_iPreviewHeight : m_iHeight;
}

int IExposure::liveImageCount() {
    return g_liveImages.load();
}

uint32_t* IExposure::renderScratch(int64_t pixels) {
    return ensureScratch(pixels, false);
}

size_t IExposure::renderScratchBytes() {
    std::lock_guard<std::mutex> lock(g_scratchMutex);
    return g_scratchPixels * 4;
}

QRgb IExposure::frameColor() {
    return g_frameColor.load();
}

void IExposure::setFrameColor(uint8_t red, uint8_t green, uint8_t blue) {
    g_frameColor.store(qRgb(red, green, blue));
}

QString IExposure::outOfMemoryText() {
    return QCoreApplication::translate("IExposure", "Es steht nicht genügend Arbeitsspeicher zur Verfügung.");
}

void IExposure::reportOutOfMemory() {
    CModelProgress::message(0, outOfMemoryText(), 2);
}

QPixmap IExposure::RenderPixmap(int w, int h) {
    // Read once, so that buffer and size belong to the same mode throughout.
    const bool preview = previewModeOn();
    const int cw = preview ? m_iPreviewWidth : m_iWidth;
    const int ch = preview ? m_iPreviewHeight : m_iHeight;
    const bool boxGiven = FitInto(w, h, cw, ch);
    bool drawn;
    // Tests the fitted size, not the box asked for. A 600 x 600 box on a 6000 x 4000 image becomes
    // 600 x 400, so it is drawn from the preview image even in full mode.
    if (w >= 500 && h >= 500)
        drawn = renderToScratch(preview ? m_pPreviewImage : m_pImage, cw, ch, w, h);
    else
        drawn = renderToScratch(m_pPreviewImage, m_iPreviewWidth, m_iPreviewHeight, w, h);
    if (!drawn)
        return QPixmap();
    // The border is measured on what was drawn: the current-mode size, unless the pixmap limits halved it.
    if (!boxGiven)
        takeFrameColorFromScratch(w, h);
    return RenderScratchToPixmap(w, h);
}

QPixmap IExposure::RenderHistogramPixmap(int w, int h, int luminance, int red, int green, int blue,
                                         int cumulative) {
    // Both sides negative ask for the current size; a single negative side ends in a null pixmap
    // in RenderHistogram.
    if (w < 0 && h < 0) {
        w = currentWidth();
        h = currentHeight();
    }
    if (w < 500 || h < 500)
        return RenderHistogram(m_pPreviewImage, m_iPreviewWidth, m_iPreviewHeight, w, h, luminance, red,
                               green, blue, cumulative);
    return RenderHistogram(currentImage(), currentWidth(), currentHeight(), w, h, luminance, red, green, blue,
                           cumulative);
}

// --- rendering ---------------------------------------------------------------------------------------------

bool FitInto(int& w, int& h, int imageWidth, int imageHeight) {
    const bool boxGiven = w > 0 || h > 0;
    // A box that is not positive on both sides, or exceeds the image on either, is replaced by the
    // full image size. This also keeps the divisions below from dividing by zero.
    if (w > 0 && w <= imageWidth && h > 0 && h <= imageHeight) {
        const float box = static_cast<float>(w) / static_cast<float>(h);
        const float image = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
        // The tighter side is kept: 300 x 300 on 6000 x 4000 has ratio 1.0 against 1.5, so w stays
        // and h becomes 300 / 6000 * 4000 = 200. Truncation can give 0 for very narrow images,
        // which renderToScratch refuses.
        if (box >= image)
            w = static_cast<int>(static_cast<float>(h) / static_cast<float>(imageHeight) *
                                 static_cast<float>(imageWidth));
        else
            h = static_cast<int>(static_cast<float>(w) / static_cast<float>(imageWidth) *
                                 static_cast<float>(imageHeight));
    } else {
        w = imageWidth;
        h = imageHeight;
    }
    // True as soon as one side was positive, even when the box was replaced; RenderPixmap then
    // leaves the frame colour alone.
    return boxGiven;
}

QPixmap RenderScratchToPixmap(int w, int h) {
    uint32_t* scratch = IExposure::renderScratch(static_cast<int64_t>(w) * h);
    if (!scratch || w < 1 || h < 1)
        return QPixmap();
    // The QImage only wraps the scratch, with rows packed at w * 4 bytes, so w must be the width
    // the scratch was drawn with.
    QImage image(reinterpret_cast<uchar*>(scratch), w, h, w * 4, QImage::Format_ARGB32);
    CPixmapRequest request(&image);
    return request.pixmap;
}

QPixmap RenderRGB16Pixmap(const uint16_t* image, int imageWidth, int imageHeight, int w, int h) {
    // w and h are passed by reference and come back as the drawn size, which the conversion needs.
    if (!renderToScratch(image, imageWidth, imageHeight, w, h))
        return QPixmap();
    return RenderScratchToPixmap(w, h);
}

QPixmap RenderHistogram(const uint16_t* image, int imageWidth, int imageHeight, int w, int h, int luminance,
                        int red, int green, int blue, int cumulative) {
    // Each side is capped on its own, so the proportions of the image are not kept here.
    w = std::min(w, imageWidth);
    h = std::min(h, imageHeight);
    if (!image || w < 1 || h < 1)
        return QPixmap();
    MP_UI_LimitImageSize(w, h, &w, &h);
    uint32_t* scratch = IExposure::renderScratch(static_cast<int64_t>(w) * h);
    if (!scratch)
        return QPixmap();
    const double start = MP_TimeNow();
    MP_UI_calcHistogram(image, scratch, w, imageWidth, imageHeight, w, h, luminance, red, green, blue,
                        cumulative);
    MP_Console("%11.4f ms MP_UI_calcHistogram\r\n", MP_TimeSince(start));
    // Puts the frame colour back to its initial value, replacing one measured from a picture.
    IExposure::setFrameColor(0x2E, 0x2E, 0x2E);
    return RenderScratchToPixmap(w, h);
}
