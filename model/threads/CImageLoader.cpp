#include "model/threads/CImageLoader.h"

#include "engine/image/mp_load.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/IExposure.h"
#include "model/services/CModelProgress.h"
#include "model/services/PictureFile.h"
#include "model/threads/ThreadWaves.h"

#include <QCoreApplication>
#include <QFile>

#include <FreeImage.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Progress step of the loader.
constexpr int kLoadStep = 1;

// The average luminance of a RAW file's embedded preview (converted with the plain loops); NaN when the
// preview cannot be read, which the auto-exposure ignores.
float embeddedPreviewLuminance(const PictureFile& file) {
    float value = std::numeric_limits<float>::quiet_NaN();
    FIBITMAP* preview = file.load(FIF_RAW, RAW_PREVIEW);
    if (!preview)
        return value;
    if (FreeImage_HasPixels(preview)) {
        const int w = static_cast<int>(FreeImage_GetWidth(preview));
        const int h = static_cast<int>(FreeImage_GetHeight(preview));
        if (uint16_t* image = MP_AllocImage16(w, h, 3)) {
            std::memset(image, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 6);
            own_FreeImage_ConvertToRGB16(preview, image, false);
            value = MP_UI_GetAverageLuminance(static_cast<float>(w), static_cast<float>(h), image);
            MP_FreeBuffer(image);
        }
    }
    FreeImage_Unload(preview);
    return value;
}

// The line a refused or damaged file gives in the progress log; none for a file that opened cleanly or
// that the library could not read at all (the caller reports that one).
void reportLoad(const QString& path, const MP_LoadReport& report) {
    const QString name = FileNameFromPath(path) + QStringLiteral(": ");
    if (report.outcome == MP_LoadTooLarge)
        CModelProgress::message(
            kLoadStep,
            name + QCoreApplication::translate("IExposure",
                                               "Es steht nicht genügend Arbeitsspeicher zur Verfügung."),
            2);
    else if (report.outcome == MP_LoadRefused)
        CModelProgress::message(kLoadStep,
                                name + QCoreApplication::translate(
                                           "CLoadThread", "Datei ist beschädigt oder wird nicht unterstützt"),
                                2);
    else if (report.outcome == MP_LoadOk && report.damaged)
        CModelProgress::message(
            kLoadStep,
            name + QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder unvollständig"), 1);
}

} // namespace

void InitialiseFreeImageOnce() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

// --- CLoadThread -------------------------------------------------------------------------------------------

CLoadThread::CLoadThread(const QString& path, bool load) : m_path(path), m_bLoad(load) {}

CLoadThread::~CLoadThread() {
    wait();
    m_doneFence.waitedFor();
}

void CLoadThread::run() {
    const ThreadDoneFence::Mark ended(m_doneFence);
    // The picture is opened once; its type, header, pixels and a RAW file's embedded preview are all read
    // from that descriptor. Only a regular file is kept: a missing one has no picture, and a named pipe (also
    // one swapped in for the picture after it was chosen) is refused at once instead of holding the load
    // until something writes into it.
    const PictureFile file = PictureFile::open(m_path);
    const FREE_IMAGE_FORMAT format = file.isOpen() ? file.format() : FIF_UNKNOWN;
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        CModelProgress::message(kLoadStep,
                                FileNameFromPath(m_path) + QStringLiteral(": ") +
                                    QCoreApplication::translate("CLoadThread", "Datei ist kein Bild"),
                                2);
        return;
    }
    if (!MP_LoadFormatAllowed(format)) {
        MP_LoadReport refused;
        refused.outcome = MP_LoadRefused;
        reportLoad(m_path, refused);
        return;
    }
    if (!m_bLoad) {
        m_pBitmap = CheckedMarker();
        return;
    }
    // The file system's own encoding for the console: a folder named "Köln" shows intact.
    const QByteArray path = QFile::encodeName(m_path);
    MP_LoadReport report;
    if (format == FIF_JPEG) {
        const double start = MP_TimeNow();
        m_pBitmap = file.load(FIF_JPEG, JPEG_ACCURATE | JPEG_EXIFROTATE, &report);
        MP_Console("%6.2f ms Load: %s\n", MP_TimeSince(start), path.constData());
    } else if (format == FIF_RAW) {
        m_fValue = embeddedPreviewLuminance(file);
        const double start = MP_TimeNow();
        m_pBitmap = file.load(FIF_RAW, RAW_DEFAULT, &report);
        MP_Console("%6.2f ms Load: %s\n", MP_TimeSince(start), path.constData());
    } else {
        m_pBitmap = file.load(format, 0, &report);
    }
    m_bDamaged = report.damaged;
    if (m_bWholeOnly && report.damaged) {
        // A part of a picture is no picture: the rest would show as a flat grey area.
        if (m_pBitmap)
            FreeImage_Unload(m_pBitmap);
        m_pBitmap = nullptr;
        CModelProgress::message(
            kLoadStep,
            FileNameFromPath(m_path) + QStringLiteral(": ") +
                QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder unvollständig"),
            2);
        return;
    }
    if (m_bWholeOnly && !m_pBitmap && report.outcome != MP_LoadTooLarge && report.outcome != MP_LoadRefused) {
        CModelProgress::message(kLoadStep,
                                FileNameFromPath(m_path) + QStringLiteral(": ") +
                                    QCoreApplication::translate("IExposure", "Datei konnte nicht geladen werden."),
                                2);
        return;
    }
    reportLoad(m_path, report);
}

// --- CImageLoader ------------------------------------------------------------------------------------------

CImageLoader::CImageLoader() : CImageLoader(QThread::idealThreadCount()) {}

CImageLoader::CImageLoader(int limit) : m_iLimit(limit < 1 ? 1 : limit) {}

CImageLoader::~CImageLoader() {
    for (CLoadThread* thread : m_threads)
        delete thread;
    m_threads.clear();
}

void CImageLoader::addFile(const QString& path, bool load, bool wholeOnly) {
    auto* thread = new CLoadThread(path, load);
    thread->m_bWholeOnly = wholeOnly;
    m_threads.append(thread);
}

void CImageLoader::loadAll() {
    CModelProgress::registerStep(kLoadStep, false);
    CModelProgress::message(kLoadStep, QCoreApplication::translate("CImageLoader", "Ladevorgang"), 0);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Bilder laden"));
    InitialiseFreeImageOnce();

    const int total = m_threads.size();
    RunThreadsInWaves(
        m_threads, m_iLimit,
        [](CLoadThread* thread) {
            const QString text = thread->m_bLoad ? QCoreApplication::translate("CImageLoader", "Lade Bild")
                                                 : QCoreApplication::translate("CImageLoader", "Prüfe Datei");
            CModelProgress::message(kLoadStep, text + QStringLiteral(": ") + FileNameFromPath(thread->m_path),
                                    0);
        },
        [this, total] {
            int finished = 0;
            for (CLoadThread* thread : m_threads)
                if (thread->isFinished())
                    ++finished;
            CModelProgress::progress(kLoadStep, static_cast<float>(finished) / static_cast<float>(total));
        });

    // A thread the system refused to start leaves its file unread: null bitmap, value -1.
    for (CLoadThread* thread : m_threads) {
        m_bitmaps.append(thread->m_pBitmap);
        m_values.append(thread->m_fValue);
        m_damaged.append(thread->m_bDamaged);
    }
    for (CLoadThread* thread : m_threads)
        delete thread;
    m_threads.clear();
}

bool CImageLoader::hasWaiting() const {
    for (const CLoadThread* thread : m_threads)
        if (!thread->isRunning() && !thread->isFinished())
            return true;
    return false;
}
