// The abstract image of the model: one picture held twice, as a 16-bit RGB engine image at full size and at
// preview size, and the rendering of images and histograms into pixmaps for the views.
//
// Which of the two sizes an operation reads and writes is decided by the preview-mode flag of the
// application settings. All renderings share one process-wide ARGB render scratch, which the images keep
// alive (it is freed with the last image) and which grows whenever a rendering needs more room than it has.
// The frame colour is the average border colour of the last whole picture rendered, painted around the
// picture by the image preview.
#pragma once

#include <QPixmap>
#include <QRgb>

#include <cstddef>
#include <cstdint>

class IExposure {
  public:
    // Sizes -1, no buffers; counts one more live image.
    IExposure();
    // Frees both buffers; the last live image also frees the render scratch.
    virtual ~IExposure();

    IExposure(const IExposure&) = delete;
    IExposure& operator=(const IExposure&) = delete;

    // Allocates the full and the preview image for the current sizes and, when none exists, the render
    // scratch; then clears through the virtual Clear. On failure reports the memory message (step 0, error)
    // and returns false; buffers already made stay owned by the image. Buffers held before are replaced.
    virtual bool Allocate();
    // Fills both image buffers with zero bytes.
    virtual void Clear();
    // In preview mode frees the full image; outside preview mode does nothing.
    virtual void ReleaseFullBuffer();

    // The image as the views show it: (w, h) is fitted into the current-mode size by FitInto; a fitted size
    // below 500 in either side is rendered from the preview buffer. Without a box (w and h not positive) the
    // picture comes at its own size and the frame colour is taken from its border. Null without buffers.
    QPixmap RenderPixmap(int w, int h);
    // The histogram picture: negative w and h mean the current-mode size; w or h below 500 take the preview
    // buffer at preview size, otherwise the current-mode buffer. The switches go to the histogram in order
    // (luminance, red, green, blue, cumulative).
    QPixmap RenderHistogramPixmap(int w, int h, int luminance, int red, int green, int blue, int cumulative);

    // The buffer and size of the current mode (preview buffer in preview mode).
    static bool previewModeOn();
    uint16_t* currentImage() const;
    int currentWidth() const;
    int currentHeight() const;

    // Number of live images (pictures, batch pictures and series alike).
    static int liveImageCount();
    // The render scratch, grown first when it holds fewer than `pixels` ARGB pixels; null when that memory
    // cannot be had or pixels is not positive. Owned by the images; valid until the next call or until the
    // last image goes. Every rendering into the scratch takes it through here.
    static uint32_t* renderScratch(int64_t pixels);
    // Bytes the render scratch holds now (0 when there is none).
    static size_t renderScratchBytes();
    // The frame colour (#2E2E2E until a picture was rendered).
    static QRgb frameColor();
    static void setFrameColor(uint8_t red, uint8_t green, uint8_t blue);

    // The memory message of a failed allocation, in the translation context "IExposure".
    static QString outOfMemoryText();
    // Reports it on step 0 as an error line.
    static void reportOutOfMemory();

    int m_iWidth = -1; // full size; -1 while empty
    int m_iHeight = -1;
    uint16_t* m_pImage = nullptr; // width x height x 3 values; owned
    int m_iPreviewWidth = -1;     // -1 while empty
    int m_iPreviewHeight = -1;
    uint16_t* m_pPreviewImage = nullptr; // owned

  protected:
    void freeFullImage();
    void freePreviewImage();
    // Zeroes a buffer unless `knownZero` says it holds zero bytes only already (new pages just allocated);
    // the flag is spent either way. Large buffers are cleared on the task pool.
    static void zeroUnlessKnown(void* buffer, size_t bytes, bool& knownZero);

    // Set by an allocation whose buffer came as new, untouched pages: the Clear that ends the allocation
    // leaves it alone (and spends the flag; any later Clear zeroes).
    bool m_bFullImageZero = false;
    bool m_bPreviewImageZero = false;
};

// Allocation helpers of the image model: no exceptions (null on failure), sizes computed in 64 bits; a size
// that is not positive or does not fit the address space gives null. Free with MP_FreeBuffer. Large buffers
// come from the engine's huge-page allocation, and one released is taken again by the next request of its
// size. MP_AllocImage16 gives zero bytes (new pages cost nothing, a reused buffer is cleared on the task
// pool); MP_AllocImage16Raw leaves the content as it comes and tells in `zeroed` whether it is all zero.
uint16_t* MP_AllocImage16(int width, int height, int channels);
uint16_t* MP_AllocImage16Raw(int width, int height, int channels, bool* zeroed);
void MP_FreeBuffer(void* buffer);

// The fitting rule of every rendering. When 0 < w <= imageWidth and 0 < h <= imageHeight the box shrinks to
// the image's aspect ratio; otherwise it becomes the image size. Returns whether a box was given (w > 0 or
// h > 0). Rendering never enlarges a picture.
bool FitInto(int& w, int& h, int imageWidth, int imageHeight);

// Renders the whole image scaled to w x h (halved first until it fits the pixmap limits) into the render
// scratch, with the display gamma when the options' gamma view and the engine's gamma view are both on, and
// turns it into a pixmap on the interface thread. Null for a null image or an empty size.
QPixmap RenderRGB16Pixmap(const uint16_t* image, int imageWidth, int imageHeight, int w, int h);
// Draws the histogram of the image into min(w, imageWidth) x min(h, imageHeight) pixels (halved first until
// it fits the pixmap limits) and sets the frame colour to #2E2E2E.
QPixmap RenderHistogram(const uint16_t* image, int imageWidth, int imageHeight, int w, int h, int luminance,
                        int red, int green, int blue, int cumulative);
// The render scratch's first w x h pixels as a pixmap, made on the interface thread.
QPixmap RenderScratchToPixmap(int w, int h);
