#include "model/exposure/CExposure.h"

#include "engine/image/mp_statistics.h"
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "model/services/CModelProgress.h"

#include <QCoreApplication>

#include <FreeImage.h>

#include <cstring>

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
}

void CExposure::freeMaskMaps() {
    MP_FreeBuffer(m_pMaskMap);
    m_pMaskMap = nullptr;
    MP_FreeBuffer(m_pPreviewMaskMap);
    m_pPreviewMaskMap = nullptr;
}

QString CExposure::named(const QString& text) const {
    return m_fileName + QStringLiteral(": ") + text;
}

bool CExposure::Allocate() {
    MP_FreeBuffer(m_pWeightMap);
    m_pWeightMap = MP_AllocImage16(m_iWidth, m_iHeight, 1);
    if (!m_pMaskMap)
        m_pMaskMap = reinterpret_cast<int16_t*>(MP_AllocImage16(m_iWidth, m_iHeight, 1));
    if (!m_pWeightMap || !m_pMaskMap) {
        reportOutOfMemory();
        return false;
    }
    MP_FreeBuffer(m_pPreviewWeightMap);
    m_pPreviewWeightMap = MP_AllocImage16(m_iPreviewWidth, m_iPreviewHeight, 1);
    if (!m_pPreviewMaskMap)
        m_pPreviewMaskMap = reinterpret_cast<int16_t*>(MP_AllocImage16(m_iPreviewWidth, m_iPreviewHeight, 1));
    if (!m_pPreviewWeightMap || !m_pPreviewMaskMap) {
        reportOutOfMemory();
        return false;
    }
    return IExposure::Allocate();
}

namespace {

void zeroPlane(void* plane, int width, int height) {
    if (plane && width > 0 && height > 0)
        std::memset(plane, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
}

} // namespace

void CExposure::Clear() {
    zeroPlane(m_pWeightMap, m_iWidth, m_iHeight);
    zeroPlane(m_pPreviewWeightMap, m_iPreviewWidth, m_iPreviewHeight);
    if (!m_bMasksCleared) {
        zeroPlane(m_pMaskMap, m_iWidth, m_iHeight);
        zeroPlane(m_pPreviewMaskMap, m_iPreviewWidth, m_iPreviewHeight);
        m_bMasksCleared = true;
    }
    IExposure::Clear();
}

bool CExposure::openWithBudget(const QString& path, FIBITMAP* bitmap, float megapixels) {
    m_filePath = path;
    m_fileName = FileNameFromPath(path);
    m_iWidth = static_cast<int>(FreeImage_GetWidth(bitmap));
    m_iHeight = static_cast<int>(FreeImage_GetHeight(bitmap));
    float pw = 0.0f, ph = 0.0f, factor = 0.0f;
    MP_FitToMegapixels(static_cast<float>(m_iWidth), static_cast<float>(m_iHeight), megapixels, &pw, &ph,
                       &factor);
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
        if (bitmap)
            FreeImage_Unload(bitmap);
        return false;
    }
    if (!Develop(bitmap, targetLuminance))
        return false;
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
    if (!weight || !mask || cw < 1 || ch < 1 || w < 1 || h < 1)
        return QPixmap();
    MP_UI_LimitImageSize(w, h, &w, &h);
    uint32_t* scratch = renderScratch(static_cast<int64_t>(w) * h);
    if (!scratch)
        return QPixmap();
    MP_UI_Grey2ToARGB(static_cast<float>(w), static_cast<float>(h), static_cast<float>(w),
                      static_cast<float>(cw), static_cast<float>(ch), 0.0f, 0.0f, static_cast<float>(cw),
                      static_cast<float>(ch), weight, mask, scratch);
    if (!boxGiven) {
        uint8_t r = 0, g = 0, b = 0;
        MP_GetBorderColor(w, h, reinterpret_cast<const uint8_t*>(scratch), &r, &g, &b);
        setFrameColor(r, g, b);
    }
    return RenderScratchToPixmap(w, h);
}

// --- CExposureBatch ----------------------------------------------------------------------------------------

bool CExposureBatch::Allocate() {
    if (previewModeOn()) {
        MP_FreeBuffer(m_pPreviewWeightMap);
        m_pPreviewWeightMap = MP_AllocImage16(m_iPreviewWidth, m_iPreviewHeight, 1);
        if (!m_pPreviewMaskMap)
            m_pPreviewMaskMap =
                reinterpret_cast<int16_t*>(MP_AllocImage16(m_iPreviewWidth, m_iPreviewHeight, 1));
        if (!m_pPreviewWeightMap || !m_pPreviewMaskMap) {
            reportOutOfMemory();
            return false;
        }
    } else {
        MP_FreeBuffer(m_pWeightMap);
        m_pWeightMap = MP_AllocImage16(m_iWidth, m_iHeight, 1);
        if (!m_pMaskMap)
            m_pMaskMap = reinterpret_cast<int16_t*>(MP_AllocImage16(m_iWidth, m_iHeight, 1));
        if (!m_pWeightMap || !m_pMaskMap) {
            reportOutOfMemory();
            return false;
        }
    }
    return IExposure::Allocate();
}

void CExposureBatch::Clear() {
    if (previewModeOn()) {
        zeroPlane(m_pPreviewWeightMap, m_iPreviewWidth, m_iPreviewHeight);
        zeroPlane(m_pPreviewMaskMap, m_iPreviewWidth, m_iPreviewHeight);
    } else {
        zeroPlane(m_pWeightMap, m_iWidth, m_iHeight);
        zeroPlane(m_pMaskMap, m_iWidth, m_iHeight);
    }
    IExposure::Clear();
}

bool CExposureBatch::Open(const QString& path, FIBITMAP* bitmap) {
    if (!bitmap)
        return false;
    return openWithBudget(path, bitmap, 0.1f);
}

bool CExposureBatch::Load(FIBITMAP* bitmap, float targetLuminance) {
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
    const QString afterBackslash = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    const QString afterSlash = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return afterBackslash.size() <= afterSlash.size() ? afterBackslash : afterSlash;
}
