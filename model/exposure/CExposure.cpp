/*
 * Manages the weight and mask planes of an exposure in full and preview size, from opening through
 * development to the weight picture. Open records the names and both sizes, from which allocation
 * and clearing work out their extents, so it has to come before Load. A flag beside each plane
 * carries what the allocator reported about zeroed memory to the clearing step. The batch class
 * shares the planes and helpers but allocates and clears just the pair of the mode in use, full or
 * preview.
 */
#include "model/exposure/CExposure.h"

#include "engine/image/mp_statistics.h"
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "model/services/CModelProgress.h"

#include <QCoreApplication>

#include <FreeImage.h>


// --- CExposure ---------------------------------------------------------------------------------------------

CExposure::CExposure() = default;

CExposure::~CExposure() {
    freeWeightMaps();
    freeMaskMaps();
}

void CExposure::freeWeightMaps() {
    MP_FreeBuffer(m_pWeightMap);
    m_pWeightMap = nullptr;
    MP_FreeBuffer(m_pPreviewWeightMap);
    m_pPreviewWeightMap = nullptr;
    m_bWeightMapZero = m_bPreviewWeightMapZero = false;
}

void CExposure::freeMaskMaps() {
    MP_FreeBuffer(m_pMaskMap);
    m_pMaskMap = nullptr;
    MP_FreeBuffer(m_pPreviewMaskMap);
    m_pPreviewMaskMap = nullptr;
    m_bMaskMapZero = m_bPreviewMaskMapZero = false;
}

template <typename T> bool CExposure::allocatePlane(T*& plane, bool preview, bool keep, bool& zeroed) {
    // With keep set, an existing plane stays with its contents and its flag untouched; otherwise
    // it is freed and replaced.
    if (keep && plane)
        return true;
    MP_FreeBuffer(plane);
    zeroed = false;
    plane = reinterpret_cast<T*>(MP_AllocImage16Raw(preview ? m_iPreviewWidth : m_iWidth,
                                                     preview ? m_iPreviewHeight : m_iHeight, 1, &zeroed));
    return plane != nullptr;
}

QString CExposure::named(const QString& text) const {
    return m_fileName + QStringLiteral(": ") + text;
}

bool CExposure::Allocate() {
    // Weight planes are replaced on each call, while mask planes are kept once they exist, so a
    // mask survives a new allocation. The chain stops at the first failure.
    const bool full = allocatePlane(m_pWeightMap, false, false, m_bWeightMapZero) &&
                      allocatePlane(m_pMaskMap, false, true, m_bMaskMapZero);
    if (!full || !allocatePlane(m_pPreviewWeightMap, true, false, m_bPreviewWeightMapZero) ||
        !allocatePlane(m_pPreviewMaskMap, true, true, m_bPreviewMaskMapZero)) {
        // Planes obtained before the failure stay with the object and are freed by the destructor
        // or reused later. Their flags are dropped so that none is taken for zeroed.
        m_bWeightMapZero = m_bMaskMapZero = m_bPreviewWeightMapZero = m_bPreviewMaskMapZero = false;
        reportOutOfMemory();
        return false;
    }
    return IExposure::Allocate();
}

size_t CExposure::mapBytes(bool preview) const {
    const int w = preview ? m_iPreviewWidth : m_iWidth;
    const int h = preview ? m_iPreviewHeight : m_iHeight;
    // Two bytes per sample, widened before multiplying: 6000 x 4000 gives 48,000,000 bytes. Sizes
    // not yet set give 0.
    return w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) * 2 : 0;
}

void CExposure::Clear() {
    zeroUnlessKnown(m_pWeightMap, mapBytes(false), m_bWeightMapZero);
    zeroUnlessKnown(m_pPreviewWeightMap, mapBytes(true), m_bPreviewWeightMapZero);
    // Masks are cleared once; while m_bMasksCleared is set, later calls leave their contents
    // alone, unlike the weights.
    if (!m_bMasksCleared) {
        zeroUnlessKnown(m_pMaskMap, mapBytes(false), m_bMaskMapZero);
        zeroUnlessKnown(m_pPreviewMaskMap, mapBytes(true), m_bPreviewMaskMapZero);
        m_bMasksCleared = true;
    }
    // Dropped even when the masks were skipped above, since a mask may be written to after this
    // and the allocator's report would no longer hold.
    m_bMaskMapZero = m_bPreviewMaskMapZero = false;
    IExposure::Clear();
}

bool CExposure::openWithBudget(const QString& path, FIBITMAP* bitmap, float megapixels) {
    // Only the names and sizes are taken from the arguments; the bitmap is neither kept nor
    // unloaded, so it stays with the caller for Load.
    m_filePath = path;
    m_fileName = FileNameFromPath(path);
    m_iWidth = static_cast<int>(FreeImage_GetWidth(bitmap));
    m_iHeight = static_cast<int>(FreeImage_GetHeight(bitmap));
    float pw = 0.0f, ph = 0.0f, factor = 0.0f;
    MP_FitToMegapixels(static_cast<float>(m_iWidth), static_cast<float>(m_iHeight), megapixels, &pw, &ph,
                       &factor);
    // The fitted sizes are cut, not rounded: 387.9 becomes 387.
    m_iPreviewWidth = static_cast<int>(pw);
    m_iPreviewHeight = static_cast<int>(ph);
    return true;
}

bool CExposure::Open(const QString& path, FIBITMAP* bitmap) {
    if (!bitmap) {
        CModelProgress::message(
            1,
            FileNameFromPath(path) + QStringLiteral(": ") +
                QCoreApplication::translate("IExposure", "Datei konnte nicht geladen werden."),
            2);
        return false;
    }
    return openWithBudget(path, bitmap, MP_UI_GetPreviewSize());
}

bool CExposure::Load(FIBITMAP* bitmap, float targetLuminance) {
    if (!Allocate()) {
        // Load takes over the bitmap: it is unloaded here if allocation fails and otherwise passed
        // on to Develop, so callers must not use it afterwards.
        if (bitmap)
            FreeImage_Unload(bitmap);
        return false;
    }
    // The development takes these buffers as they are instead of giving them back and allocating and
    // clearing them again.
    m_bAllocatedForDevelop = true;
    if (!Develop(bitmap, targetLuminance))
        return false;
    // Measured after Develop, which has to fill m_pImage first.
    m_fAverageLuminance =
        MP_UI_GetAverageLuminance(static_cast<float>(m_iWidth), static_cast<float>(m_iHeight), m_pImage);
    return true;
}

uint16_t* CExposure::currentWeightMap() const {
    return previewModeOn() ? m_pPreviewWeightMap : m_pWeightMap;
}

int16_t* CExposure::currentMaskMap() const {
    return previewModeOn() ? m_pPreviewMaskMap : m_pMaskMap;
}

QPixmap CExposure::RenderWeightPixmap(int w, int h) {
    const int cw = currentWidth();
    const int ch = currentHeight();
    const uint16_t* weight = currentWeightMap();
    const int16_t* mask = currentMaskMap();
    const bool boxGiven = FitInto(w, h, cw, ch);
    // Weight and mask are drawn together, so a missing one of either gives a null pixmap, as does
    // an empty size.
    if (!weight || !mask || cw < 1 || ch < 1 || w < 1 || h < 1)
        return QPixmap();
    MP_UI_LimitImageSize(w, h, &w, &h);
    // The limited size decides the scratch length, so this follows the limit. The product is
    // formed in 64 bits: 50000 x 50000 would not fit an int.
    uint32_t* scratch = renderScratch(static_cast<int64_t>(w) * h);
    if (!scratch)
        return QPixmap();
    MP_UI_Grey2ToARGB(static_cast<float>(w), static_cast<float>(h), static_cast<float>(w),
                      static_cast<float>(cw), static_cast<float>(ch), 0.0f, 0.0f, static_cast<float>(cw),
                      static_cast<float>(ch), weight, mask, scratch);
    // Without a given box the frame takes its colour from the border of the picture just drawn; a
    // render into a box leaves the frame colour as it was.
    if (!boxGiven) {
        uint8_t r = 0, g = 0, b = 0;
        MP_GetBorderColor(w, h, reinterpret_cast<const uint8_t*>(scratch), &r, &g, &b);
        setFrameColor(r, g, b);
    }
    return RenderScratchToPixmap(w, h);
}

// --- CExposureBatch ----------------------------------------------------------------------------------------

bool CExposureBatch::Allocate() {
    // The mode is read at each call, so after a switch the other pair is missing until Allocate
    // runs again.
    const bool preview = previewModeOn();
    bool ok = preview ? allocatePlane(m_pPreviewWeightMap, true, false, m_bPreviewWeightMapZero) &&
                            allocatePlane(m_pPreviewMaskMap, true, true, m_bPreviewMaskMapZero)
                      : allocatePlane(m_pWeightMap, false, false, m_bWeightMapZero) &&
                            allocatePlane(m_pMaskMap, false, true, m_bMaskMapZero);
    if (!ok) {
        m_bWeightMapZero = m_bMaskMapZero = m_bPreviewWeightMapZero = m_bPreviewMaskMapZero = false;
        reportOutOfMemory();
        return false;
    }
    return IExposure::Allocate();
}

void CExposureBatch::Clear() {
    // Unlike CExposure::Clear, the mask is handled on every call, with no check of
    // m_bMasksCleared.
    if (previewModeOn()) {
        zeroUnlessKnown(m_pPreviewWeightMap, mapBytes(true), m_bPreviewWeightMapZero);
        zeroUnlessKnown(m_pPreviewMaskMap, mapBytes(true), m_bPreviewMaskMapZero);
    } else {
        zeroUnlessKnown(m_pWeightMap, mapBytes(false), m_bWeightMapZero);
        zeroUnlessKnown(m_pMaskMap, mapBytes(false), m_bMaskMapZero);
    }
    m_bWeightMapZero = m_bMaskMapZero = m_bPreviewWeightMapZero = m_bPreviewMaskMapZero = false;
    IExposure::Clear();
}

bool CExposureBatch::Open(const QString& path, FIBITMAP* bitmap) {
    // A missing bitmap fails without a progress message here.
    if (!bitmap)
        return false;
    // A fixed preview budget makes batch results independent of the preview size set in the
    // interface.
    return openWithBudget(path, bitmap, 0.1f);
}

bool CExposureBatch::Load(FIBITMAP* bitmap, float targetLuminance) {
    // No Allocate call comes first and m_bAllocatedForDevelop is not set here, so the buffers are
    // left to Develop.
    if (!Develop(bitmap, targetLuminance))
        return false;
    // Outside preview mode the preview stays cleared, so the luminance is measured on the full image.
    if (m_pPreviewImage && previewModeOn())
        m_fAverageLuminance = MP_UI_GetAverageLuminance(
            static_cast<float>(m_iPreviewWidth), static_cast<float>(m_iPreviewHeight), m_pPreviewImage);
    else
        m_fAverageLuminance =
            MP_UI_GetAverageLuminance(static_cast<float>(m_iWidth), static_cast<float>(m_iHeight), m_pImage);
    return true;
}

// --- file names --------------------------------------------------------------------------------------------

QString FileNameFromPath(const QString& path) {
    // Both separators are tried and the shorter rest wins, which is the part after the last
    // separator of either kind: "C:\a/b.jpg" gives "a/b.jpg" and "b.jpg", so "b.jpg". With no
    // separator lastIndexOf is -1, the cut starts at 0 and the whole text is returned; a trailing
    // separator gives an empty name.
    const QString afterBackslash = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    const QString afterSlash = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return afterBackslash.size() <= afterSlash.size() ? afterBackslash : afterSlash;
}
