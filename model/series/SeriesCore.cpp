// The exposure series: its pictures, the master choice, synthetic pictures, the series name, the preview
// refresh, the transforms and the memory reserve.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include "engine/image/mp_statistics.h"
#include "engine/mp_console.h"
#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CModelProgress.h"
#include "model/services/IMainWindowServices.h"
#include "model/threads/CThreadPool.h"

#include <FreeImage.h>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

// Set by the constructor and by makeCurrent(). The destructor of any series sets it to null, so
// once a temporary series is gone, makeCurrent() has to be called on the one that remains.
CExposureSeries* g_current = nullptr;

QString seriesText(const char* text) {
    return QCoreApplication::translate("CExposureSeries", text);
}

// Uses the IExposure context, where reportResultMemory() looks up the same sentence, so one
// translation serves both.
QString memoryText() {
    return QCoreApplication::translate("IExposure", "Es steht nicht genug Arbeitsspeicher zur Verfügung.");
}

// Bubble passes over the neighbouring pairs; equal luminances keep their order.
template <typename T>
void sortPicturesByLuminance(QVector<T*>& list) {
    const int n = list.size();
    for (int pass = 0; pass < n; ++pass) {
        for (int i = 0; i + 1 < n; ++i) {
            // Entries are followed without a test, so the list must not contain null pointers.
            if (list[i]->m_fAverageLuminance > list[i + 1]->m_fAverageLuminance)
                std::swap(list[i], list[i + 1]);
        }
    }
}

// The reserve is address space held while a load or a computation runs; its pages are never touched. It is
// mapped as the allocator maps a block of that size, but directly: an allocator that keeps books on every byte
// of a block (as the memory checkers of the test build do) would otherwise walk 300 MB at every claim.
void* mapReserve() {
    void* p = mmap(nullptr, CExposureSeries::kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                   0);
    // mmap reports failure with MAP_FAILED, which is not null; it is converted here so that
    // callers can test the pointer in the usual way.
    return p == MAP_FAILED ? nullptr : p;
}

void unmapReserve(void* p) {
    // The length must be the one mapReserve() used, or part of the range would stay mapped.
    if (p)
        munmap(p, CExposureSeries::kReserveBytes);
}

} // namespace

CExposureSeries::CExposureSeries() {
    g_current = this;
}

CExposureSeries::~CExposureSeries() {
    // The series owns its pictures, including those handed over through AddBatchExposure(). A
    // picture that should live on has to be taken out first with RemoveExposure() and
    // deletePicture set to false.
    for (CExposure* picture : m_exposures)
        delete picture;
    m_exposures.clear();
    m_pMaster = nullptr;
    MP_FreeBuffer(m_pDepthMap);
    m_pDepthMap = nullptr;
    // Unmapped whatever the number of open claims, since nobody can release them once the series
    // is gone.
    unmapReserve(m_pReserve);
    m_pReserve = nullptr;
    g_current = nullptr;
}

CExposureSeries* CExposureSeries::current() {
    return g_current;
}

void CExposureSeries::makeCurrent() {
    g_current = this;
}

// --- pictures -------------------------------------------------------------------------------------------------

bool CExposureSeries::AddExposure(SExp& entry) {
    // The result says whether the series is full, not whether this entry was accepted: it is true
    // after a successful load and also when a picture was there before. A refused entry yields
    // false, so the caller can go on with the next file.
    if (m_exposures.size() == 1) {
        CModelProgress::message(
            0,
            seriesText(QT_TRANSLATE_NOOP("CExposureSeries",
                                         "Die maximale Anzahl ladbarer Bilddateien ist erreicht.")),
            1);
        return true;
    }
    // A bitmap the series does not take is released here; nobody else would.
    auto dropBitmap = [&entry] {
        if (entry.bitmap)
            FreeImage_Unload(entry.bitmap);
        entry.bitmap = nullptr;
    };
    CExposure* picture = new (std::nothrow) CExposure();
    if (!picture) {
        if (entry.bitmap)
            CModelProgress::message(2, memoryText(), 2);
        dropBitmap();
        return m_exposures.size() == 1;
    }
    // Open() comes before Load() because it supplies the dimensions, so a picture of the wrong
    // size is turned away before its pixels are loaded. A failure is reported as lack of memory
    // just when a bitmap was at hand; without one no message is given here.
    if (!picture->Open(entry.path, entry.bitmap)) {
        if (entry.bitmap)
            CModelProgress::message(2, memoryText(), 2);
        delete picture;
        dropBitmap();
        return m_exposures.size() == 1;
    }
    if (m_exposures.isEmpty()) {
        // Both sides need at least 500 pixels: 500 x 500 passes, 2000 x 499 does not.
        if (picture->m_iWidth < 500 || picture->m_iHeight < 500) {
            CModelProgress::message(
                1,
                picture->FileName() + QStringLiteral(": ") +
                    seriesText(QT_TRANSLATE_NOOP("CExposureSeries",
                                                 "Die geladene Bilddatei hat eine zu geringe Auflösung.")),
                2);
            delete picture;
            dropBitmap();
            return m_exposures.size() == 1;
        }
        // The first picture fixes the size of the series. If its load fails below, these values
        // stay behind, but the next picture added to the empty list overwrites them.
        m_iWidth = picture->m_iWidth;
        m_iHeight = picture->m_iHeight;
        m_iPreviewWidth = picture->m_iPreviewWidth;
        m_iPreviewHeight = picture->m_iPreviewHeight;
    } else if (picture->m_iWidth != m_iWidth || picture->m_iHeight != m_iHeight) {
        CModelProgress::message(
            1,
            picture->FileName() + QStringLiteral(": ") +
                seriesText(QT_TRANSLATE_NOOP("CExposureSeries",
                                             "Die geladene Bilddatei hat nicht die passene Auflösung.")),
            2);
        delete picture;
        dropBitmap();
        return m_exposures.size() == 1;
    }
    // The picture releases the bitmap on every path of its load.
    const bool hadBitmap = entry.bitmap != nullptr;
    FIBITMAP* bitmap = entry.bitmap;
    // Cleared before the load because the bitmap belongs to the picture from here on; a pointer
    // left in the entry would invite a second release. That is also why hadBitmap had to be noted
    // beforehand.
    entry.bitmap = nullptr;
    if (!picture->Load(bitmap, entry.value)) {
        if (hadBitmap)
            CModelProgress::message(2, memoryText(), 2);
        delete picture;
        return m_exposures.size() == 1;
    }
    m_exposures.append(picture);
    return m_exposures.size() == 1;
}

void CExposureSeries::AddBatchExposure(CExposureBatch* picture) {
    // Once appended, the picture belongs to the series and is deleted with it. A refused one is
    // not deleted here, and as nothing is returned, the caller can tell just by looking for it in
    // the list.
    if (!picture)
        return;
    if (m_exposures.isEmpty()) {
        m_iWidth = picture->m_iWidth;
        m_iHeight = picture->m_iHeight;
        m_iPreviewWidth = picture->m_iPreviewWidth;
        m_iPreviewHeight = picture->m_iPreviewHeight;
    }
    // Lets in up to three pictures, unlike AddExposure(), which stops at one.
    if (m_exposures.size() > 2)
        return;
    // Every picture of a series has its size: the fusion reads each at the series' size.
    if (!m_exposures.isEmpty() && (picture->m_iWidth != m_iWidth || picture->m_iHeight != m_iHeight ||
                                   picture->m_iPreviewWidth != m_iPreviewWidth ||
                                   picture->m_iPreviewHeight != m_iPreviewHeight)) {
        MP_Console("AddBatchExposure: %s has %d x %d pixels, the series %d x %d; not added\r\n",
                   picture->m_fileName.toLocal8Bit().constData(), picture->m_iWidth, picture->m_iHeight, m_iWidth,
                   m_iHeight);
        return;
    }
    m_exposures.append(picture);
    // Keeps the list ordered from dark to bright. The master is not chosen here, so UpdateMaster()
    // has to follow once the pictures are in.
    SortByLuminance();
}

void CExposureSeries::RemoveExposure(CExposure* picture, bool deletePicture, bool force) {
    // The master is protected, as synthetic pictures are copied from it; force overrides that.
    if (!picture || (!force && picture == m_pMaster))
        return;
    const int index = m_exposures.indexOf(picture);
    if (index < 0)
        return;
    if (picture == m_pMaster) {
        // The master pointer is cleared before the picture may be deleted, so that UpdateMaster()
        // does not follow a dead pointer.
        picture->m_bMaster = false;
        m_pMaster = nullptr;
    }
    m_exposures.removeAt(index);
    if (deletePicture)
        delete picture;
    // With no picture left there is nothing to compute, and the result buffers keep their last
    // content.
    if (m_exposures.isEmpty())
        return;
    // Comes before the computation, since it may choose a new master and rebuild the synthetic
    // pictures from it. The unforced call after it can still be skipped if the snapshot matches.
    UpdateMaster();
    CalcHDR(false);
}

bool CExposureSeries::UpdateSyntheticExposure(CExposure* picture, float exposureValue, bool append,
                                              bool recompute) {
    // Handles three cases: a synthetic picture is exposed anew, an ordinary one becomes a copy of
    // the master, and null asks for a new synthetic picture. As in AddExposure(), the result tells
    // whether the series holds exactly one picture, not whether the work succeeded.
    if (picture) {
        if (picture == m_pMaster || !m_exposures.contains(picture))
            return m_exposures.size() == 1;
        if (picture->m_bSynthetic) {
            if (!picture->ReExposeFrom(nullptr, -1.0f)) {
                // A picture whose exposure failed is deleted, so the caller's pointer is dead
                // afterwards. RemoveExposure() has then already updated the master and asked for a
                // computation.
                RemoveExposure(picture, true, false);
                return m_exposures.size() == 1;
            }
            // The new exposure can change the luminance, on which the order of the list depends.
            UpdateMaster();
            SortByLuminance();
        } else {
            // A synthetic copy needs a master to copy from.
            if (!m_pMaster)
                return m_exposures.size() == 1;
            if (!picture->ReExposeFrom(m_pMaster, -1.0f)) {
                RemoveExposure(picture, true, false);
                return m_exposures.size() == 1;
            }
        }
    } else {
        if (m_exposures.size() == 1)
            return true;
        if (!m_pMaster)
            return m_exposures.size() == 1;
        if (!ClaimReserve()) {
            CModelProgress::message(2, memoryText(), 2);
            // ClaimReserve() counts a claim even if the mapping failed, so this path has to
            // release it too.
            ReleaseReserve();
            return false;
        }
        CExposure* fresh = new (std::nothrow) CExposure();
        const bool made = fresh && fresh->ReExposeFrom(m_pMaster, exposureValue);
        // Released before the outcome is examined, so success and failure both leave the claim
        // count balanced.
        ReleaseReserve();
        if (!made) {
            delete fresh;
            return m_exposures.size() == 1;
        }
        if (append)
            m_exposures.append(fresh);
        else
            m_exposures.prepend(fresh);
    }
    // In real-time mode the result follows at once; a caller that makes several changes can pass
    // recompute as false and compute once at the end.
    if (CApplicationSettings::instance()->realTimeMode && recompute)
        CalcHDR(false);
    return m_exposures.size() == 1;
}

void CExposureSeries::SwapExposures(int i, int j) {
    if (i < 0 || j < 0 || i >= m_exposures.size() || j >= m_exposures.size())
        return;
    std::swap(m_exposures[i], m_exposures[j]);
}

void CExposureSeries::SortByLuminance() {
    sortPicturesByLuminance(m_exposures);
}

void CExposureSeries::UpdateMaster() {
    // The choice is made on a separate list, so sorting it does not disturb the order of the
    // series. Synthetic pictures are no candidates, being copies of the master themselves.
    QVector<CExposure*> candidates;
    for (CExposure* picture : m_exposures) {
        if (picture && !picture->m_bSynthetic) {
            picture->m_bMaster = false;
            candidates.append(picture);
        }
    }
    // With synthetic pictures alone the present master is kept.
    if (candidates.isEmpty())
        return;
    sortPicturesByLuminance(candidates);
    MP_Console("UpdateMaster()\r\n");
    const int count = candidates.size();
    for (int i = 0; i < count; ++i)
        MP_Console("Exposure: %d - Lum: %f\r\n", i, static_cast<double>(candidates[i]->m_fAverageLuminance));

    // The range starts reversed, so with two or more candidates lo > hi afterwards means that none
    // lies between 0.07 and 0.9. A lone candidate has lo = hi = 0 and is chosen in either case.
    int lo = count - 1;
    int hi = 0;
    for (int i = 0; i < count; ++i) {
        const float l = candidates[i]->m_fAverageLuminance;
        if (l >= 0.07f && l <= 0.9f) {
            lo = std::min(lo, i);
            hi = std::max(hi, i);
        }
    }
    int m;
    if (lo > hi) {
        // All candidates are too dark or too bright, so the middle one is taken, and the brighter
        // of the two middle ones for an even count: index 2 of 4.
        m = count / 2;
    } else {
        m = (lo + hi) / 2;
        // An even number of usable pictures has two in the middle, and the one closer to 0.4 wins.
        // For 0.05, 0.2, 0.5 and 0.95, lo is 1 and hi is 2, so m starts at 1; 0.2 is 0.2 away and
        // 0.5 just 0.1, so m becomes 2.
        if ((lo + hi) % 2 == 1 && m < count - 1) {
            const float dm = std::fabs(candidates[m]->m_fAverageLuminance - 0.4f);
            const float dn = std::fabs(candidates[m + 1]->m_fAverageLuminance - 0.4f);
            if (dm > dn)
                m = m + 1;
        }
    }
    CExposure* chosen = candidates[m];
    // The loop at the top clears the flag of ordinary pictures alone, so a former master that is
    // synthetic would keep it without this.
    if (m_pMaster && m_pMaster != chosen)
        m_pMaster->m_bMaster = false;
    chosen->m_bMaster = true;
    // The costly rebuild happens on a real change of master. The pointer is set first, because
    // RecreateSyntheticExposures() copies from m_pMaster.
    if (chosen != m_pMaster) {
        m_pMaster = chosen;
        RecreateSyntheticExposures();
        m_pMaster->Metadata();
    }
}

void CExposureSeries::RecreateSyntheticExposures() {
    if (!m_pMaster)
        return;
    for (CExposure* picture : m_exposures) {
        // Each copy keeps its own exposure value; just the source pixels are taken afresh from the
        // master.
        if (picture && picture->m_bSynthetic)
            picture->ReExposeFrom(m_pMaster, picture->m_fExposureValue);
    }
}

int CExposureSeries::ActiveExposureCount() const {
    int n = 0;
    for (const CExposure* picture : m_exposures)
        n += picture && picture->m_bActive ? 1 : 0;
    return n;
}

namespace {
int clampIndex(int index, int size) {
    // With three pictures, -1 becomes 0 and 7 becomes 2. An empty list would yield -1, so callers
    // have to test for that first.
    return index < 0 ? 0 : (index >= size ? size - 1 : index);
}
} // namespace

const uint16_t* CExposureSeries::ExposureBuffer(int index) const {
    if (m_exposures.isEmpty())
        return nullptr;
    const CExposure* p = m_exposures[clampIndex(index, m_exposures.size())];
    // The buffer stays with the picture; the pointer must not be kept across a change that deletes
    // the picture or replaces its buffers.
    return p ? p->currentImage() : nullptr;
}

const uint16_t* CExposureSeries::WeightMap(int index) const {
    if (m_exposures.isEmpty())
        return nullptr;
    const CExposure* p = m_exposures[clampIndex(index, m_exposures.size())];
    return p ? p->currentWeightMap() : nullptr;
}

const int16_t* CExposureSeries::MaskMap(int index) const {
    if (m_exposures.isEmpty())
        return nullptr;
    const CExposure* p = m_exposures[clampIndex(index, m_exposures.size())];
    return p ? p->currentMaskMap() : nullptr;
}

QString CExposureSeries::ExposureFileName(int index) const {
    if (m_exposures.isEmpty())
        return QString();
    const CExposure* p = m_exposures[clampIndex(index, m_exposures.size())];
    return p ? p->FileName() : QString();
}

QString CExposureSeries::SeriesName(int limit) const {
    QStringList names;
    for (const CExposure* picture : m_exposures) {
        if (!picture || picture->m_bSynthetic)
            continue;
        const QString file = picture->FileName();
        // Cuts at the last dot, so "a.b.jpg" becomes "a.b" and a name without a dot stays whole.
        const int dot = file.lastIndexOf(QLatin1Char('.'));
        names.append(dot >= 0 ? file.left(dot) : file);
    }
    if (names.isEmpty())
        return QString();
    // Sorted without regard to case, so the name does not depend on the order of the pictures in
    // the series.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    int shortest = names.first().size();
    for (const QString& n : names)
        shortest = std::min(shortest, static_cast<int>(n.size()));
    // Looks for the longest beginning shared by all names, case included. "IMG_01", "IMG_02" and
    // "IMG_03" share five characters, so the later ones shrink to "2" and "3" and the result is
    // "IMG_01_2_3".
    int prefix = 0;
    for (int j = 1; j <= shortest; ++j) {
        bool same = true;
        for (const QString& n : names) {
            if (QStringView(n).left(j) != QStringView(names.first()).left(j)) {
                same = false;
                break;
            }
        }
        if (!same)
            break;
        prefix = j;
    }
    // Starts at 1 because the first name carries the common beginning for the rest; a single name
    // therefore stays complete.
    for (int i = 1; i < names.size(); ++i)
        names[i] = names[i].mid(prefix);
    QString result = names.first();
    for (int i = 1; i < names.size(); ++i)
        result += QStringLiteral("_") + names[i];
    if (result.size() > limit) {
        // The short form keeps the first, second and last name: five pictures give "IMG_01_2___5".
        // It is not cut to the limit, so long file names can still exceed it.
        result = names.first();
        if (names.size() >= 2)
            result += QStringLiteral("_") + names[1];
        if (names.size() >= 3)
            result += QStringLiteral("___") + names.last();
    }
    return result;
}

// --- previews ---------------------------------------------------------------------------------------------

void CExposureSeries::fitPreviewSize(int width, int height, int* previewWidth, int* previewHeight) const {
    float pw = 0.0f, ph = 0.0f, factor = 0.0f;
    MP_FitToMegapixels(static_cast<float>(width), static_cast<float>(height), MP_UI_GetPreviewSize(), &pw, &ph,
                       &factor);
    *previewWidth = static_cast<int>(pw);
    *previewHeight = static_cast<int>(ph);
}

void CExposureSeries::RebuildPreviews() {
    if (m_exposures.isEmpty() || m_iWidth < 1 || m_iHeight < 1)
        return;
    // The previews are made anew from the full images, so nothing is touched unless every picture
    // has one. This also means that the loops further down meet no null entry.
    for (const CExposure* picture : m_exposures) {
        if (!picture || !picture->m_pImage)
            return;
    }
    const int oldPreviewWidth = m_iPreviewWidth;
    const int oldPreviewHeight = m_iPreviewHeight;
    const int w = m_iWidth;
    const int h = m_iHeight;
    MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(w, h, 0));
    const QSize area = IMainWindowServices::current()->previewAreaSize();
    const int aw = area.width();
    const int ah = area.height();
    const int mode = MP_UI_GetPreviewMode();
    // The preview mode divides the size below, so it must be at least 1. A tiny area, such as that
    // of a window not yet laid out, leaves the preview size as set.
    if (mode >= 1 && aw > 150 && ah > 150) {
        float fw = static_cast<float>(w);
        float fh = static_cast<float>(h);
        // Shrinks in steps of 0.1 percent, keeping the aspect ratio, until both sides fit with 10
        // pixels to spare. For 6000 x 4000 in an area of 1210 x 900 the width decides and the loop
        // ends near 1199 x 799.
        do {
            fw *= 0.999f;
            fh *= 0.999f;
        } while (static_cast<int>(fw) >= aw - 10 || static_cast<int>(fh) >= ah - 10);
        float megapixels = static_cast<float>(static_cast<int>(fh / static_cast<float>(mode))) *
                           static_cast<float>(static_cast<int>(fw / static_cast<float>(mode))) / 1000000.0f;
        // Bounds the preview to between 0.3 and 2.5 megapixels. At 1199 x 799, mode 1 gives about
        // 0.96, while mode 2 gives about 0.24 and is raised to 0.3.
        megapixels = std::min(2.5f, std::max(0.3f, megapixels));
        MP_UI_SetPreviewSize(megapixels);
        MP_Console("%d,%d -> %d,%d\r\n", aw, ah, static_cast<int>(fw), static_cast<int>(fh));
    }
    // The fit below is a trial, so the scale is saved and put back around it; if the size proves
    // unchanged, the method returns with the scale as it was.
    const float previousScale = MP_UI_GetPreviewScale();
    int newPreviewWidth = 0, newPreviewHeight = 0;
    fitPreviewSize(w, h, &newPreviewWidth, &newPreviewHeight);
    MP_UI_SetPreviewScale(previousScale);
    if (newPreviewWidth == oldPreviewWidth && newPreviewHeight == oldPreviewHeight)
        return;

    const double start = MP_TimeNow();
    MP_Console("_____________________________________________________________\r\n");
    MP_Console("Previews neu erzeugen: %d,%d -> %d,%d\r\n", oldPreviewWidth, oldPreviewHeight, newPreviewWidth,
               newPreviewHeight);
    // Called after the comparison, because it overwrites the preview size held by the series.
    ResizePreviewBuffers();
    // Synthetic pictures are copies of the master; without a master they keep what they hold.
    if (m_pMaster && m_pMaster->m_pImage) {
        Params params;
        std::memset(&params, 0, sizeof(params));
        for (CExposure* picture : m_exposures) {
            // These copies are refreshed at full size, from the master's full image, so that the
            // preview jobs that follow work on current pixels. The master is skipped, or it would
            // be exposed onto itself.
            if (!picture->m_bSynthetic || picture == m_pMaster)
                continue;
            params.p[0][0] = 0.5f;
            params.p[1][0] = picture->m_fExposureValue;
            OpenCLManager::instance()->executeKernel("MP_calcPixelReExposePicture", w, h, m_pMaster->m_pImage,
                                                     picture->m_pImage, 6, 6, &params, -1, 0.0f, 0.0f, true,
                                                     true);
        }
    }
    CThreadPool pool;
    for (CExposure* picture : m_exposures) {
        CAlignmentThread* job = pool.AddJob(kJobPreview);
        job->m_pExposure = picture;
    }
    // The end time is logged after this, so the jobs are included in it.
    pool.RunAll();
    MP_Console("%11.4f ms build Preview exposure\r\n", MP_TimeSince(start));
}

void CExposureSeries::ResizePreviewBuffers() {
    // Changes sizes and buffers but draws nothing, so the caller has to refill the previews, as
    // RebuildPreviews() does with its jobs.
    MP_FreeScratchBuffer();
    for (CExposure* picture : m_exposures) {
        if (picture)
            picture->ResizePreview();
    }
    fitPreviewSize(m_iWidth, m_iHeight, &m_iPreviewWidth, &m_iPreviewHeight);
    // Replaced just if it existed, so a series without a result does not gain a buffer here. If
    // the allocation fails, CalcHDR() finds the pointer null and allocates the pair again.
    if (m_pPreviewImage) {
        freePreviewImage();
        m_pPreviewImage = MP_AllocImage16(m_iPreviewWidth, m_iPreviewHeight, 3);
    }
}

// --- transforms -------------------------------------------------------------------------------------------

int CExposureSeries::Crop(int left, int top, int right, int bottom) {
    // The rectangle and the pictures are checked before anything changes: a picture that refused the
    // rectangle while the series took the new size would be read past its end by the next fusion.
    if (!(left >= 0 && left < right && right <= m_iWidth && top >= 0 && top < bottom && bottom <= m_iHeight))
        return -1;
    for (const CExposure* picture : m_exposures)
        if (!picture || picture->m_iWidth != m_iWidth || picture->m_iHeight != m_iHeight)
            return -1;
    MP_FreeScratchBuffer();
    (void)MP_ProbeImageCapacity(m_iWidth, m_iHeight, 6);
    {
        CThreadPool pool;
        for (CExposure* picture : m_exposures) {
            CAlignmentThread* job = pool.AddJob(kJobCrop);
            job->m_pExposure = picture;
            // The right and bottom edges are exclusive: left 100 and right 1100 keep 1000 columns.
            job->m_iLeft = left;
            job->m_iTop = top;
            job->m_iRight = right;
            job->m_iBottom = bottom;
        }
        pool.RunAll();
    }
    // The series takes the new size after the pool has run, so its size and that of its pictures
    // change together.
    m_iWidth = right - left;
    m_iHeight = bottom - top;
    // The new buffer holds no picture of the cropped area yet; a computation has to fill it. A
    // failed allocation does not show in the return value, but CalcHDR() notices the missing
    // buffer.
    if (m_pImage) {
        freeFullImage();
        m_pImage = MP_AllocImage16(m_iWidth, m_iHeight, 3);
    }
    // The cast comes before the multiplication, since the pixel count of a very large picture,
    // such as 50000 x 50000, does not fit into an int.
    IExposure::renderScratch(static_cast<int64_t>(m_iWidth) * m_iHeight);
    // Fitted anew rather than scaled, because the crop may have changed the aspect ratio.
    fitPreviewSize(m_iWidth, m_iHeight, &m_iPreviewWidth, &m_iPreviewHeight);
    if (m_pPreviewImage) {
        freePreviewImage();
        m_pPreviewImage = MP_AllocImage16(m_iPreviewWidth, m_iPreviewHeight, 3);
    }
    return 0;
}

int CExposureSeries::transform(int kind, const char* label) {
    // Mirror(), Flip() and both rotations come through here and differ in the job kind; the label
    // is used for the log alone.
    const double start = MP_TimeNow();
    MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(m_iWidth + 20, m_iHeight + 20, 6));
    MP_FreeScratchBuffer();
    {
        CThreadPool pool;
        for (CExposure* picture : m_exposures) {
            CAlignmentThread* job = pool.AddJob(kind);
            job->m_pExposure = picture;
        }
        pool.RunAll();
    }
    // A quarter turn exchanges the sides of each picture, so the series must follow. The result
    // buffers are not replaced, as the number of pixels stays the same, but they show the old
    // orientation until the next computation.
    if (kind == kJobRotateLeft || kind == kJobRotateRight) {
        std::swap(m_iWidth, m_iHeight);
        std::swap(m_iPreviewWidth, m_iPreviewHeight);
    }
    MP_Console("%11.4f ms %s\r\n", MP_TimeSince(start), label);
    return 0;
}

int CExposureSeries::Mirror() {
    return transform(kJobMirror, "Mirror");
}

int CExposureSeries::Flip() {
    return transform(kJobFlip, "Flip");
}

int CExposureSeries::RotateLeft() {
    return transform(kJobRotateLeft, "RotateLeft");
}

int CExposureSeries::RotateRight() {
    return transform(kJobRotateRight, "RotateRight");
}

// --- memory reserve ---------------------------------------------------------------------------------------

bool CExposureSeries::ClaimReserve() {
    // Claims may nest and share one mapping. The count rises even when the mapping fails, so every
    // call needs its own ReleaseReserve(), and a later claim tries the mapping again.
    if (!m_pReserve)
        m_pReserve = mapReserve();
    ++m_iReserveClaims;
    return m_pReserve != nullptr;
}

void CExposureSeries::ReleaseReserve() {
    // A surplus release is ignored, so the count cannot become negative and spoil the next claim.
    if (m_iReserveClaims <= 0)
        return;
    // After two claims the first release keeps the mapping and the second gives it back. If the
    // mapping had failed, the pointer is null and unmapReserve() does nothing.
    if (--m_iReserveClaims == 0) {
        unmapReserve(m_pReserve);
        m_pReserve = nullptr;
    }
}
