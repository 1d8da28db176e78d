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

#include <QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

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

#ifdef OK_TEST_HOOKS
// In test builds the program holds the decode of the file named by OK_TEST_HOLD_DECODE (its name without
// folder) for good: the load that never ends, as the program's own tests meet it.
std::function<void(const QString&)> heldFromEnvironment() {
    const QString held = qEnvironmentVariable("OK_TEST_HOLD_DECODE");
    if (held.isEmpty())
        return nullptr;
    return [held](const QString& path) {
        if (FileNameFromPath(path) != held)
            return;
        std::printf("Decode held: %s\n", QFile::encodeName(path).constData());
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    };
}
std::function<void(const QString&)> g_beforeDecode = heldFromEnvironment();
#else
std::function<void(const QString&)> g_beforeDecode;
#endif

// The given-up load threads still running.
std::mutex g_abandonedMutex;
std::condition_variable g_abandonedEnded;
int g_abandoned = 0;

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

void CLoadThread::setBeforeDecodeHook(std::function<void(const QString&)> hook) { g_beforeDecode = std::move(hook); }

void CLoadThread::say(const QString& text, int kind) const {
    if (m_state.load() != Abandoned)
        CModelProgress::message(kLoadStep, FileNameFromPath(m_path) + QStringLiteral(": ") + text, kind);
}

void CLoadThread::sayOutcome(const MP_LoadReport& report) const {
    if (const QString ended = PictureFile::decoderRefusal(report); !ended.isEmpty())
        say(ended, 2);
    else if (const QString tooLarge = PictureFile::sizeRefusal(report); !tooLarge.isEmpty())
        say(tooLarge, 2);
    else if (report.outcome == MP_LoadTooLarge)
        say(QCoreApplication::translate("IExposure",
                                        "Es steht nicht genügend Arbeitsspeicher zur Verfügung."),
            2);
    else if (report.outcome == MP_LoadRefused && report.changed)
        say(QCoreApplication::translate("CLoadThread", "Datei wurde während des Lesens verändert"), 2);
    else if (report.outcome == MP_LoadRefused)
        say(QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder wird nicht unterstützt"),
            2);
    else if (report.outcome == MP_LoadOk && report.damaged)
        say(QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder unvollständig"), 1);
}

void CLoadThread::releaseBitmap() {
    if (m_pBitmap && m_pBitmap != CheckedMarker())
        FreeImage_Unload(m_pBitmap);
    m_pBitmap = nullptr;
}

void CLoadThread::run() {
    const ThreadDoneFence::Mark ended(m_doneFence);
    read();
    if (m_state.exchange(Ended) == Abandoned) {
        // Given up while it read: nobody takes what it read.
        releaseBitmap();
        const std::lock_guard<std::mutex> lock(g_abandonedMutex);
        --g_abandoned;
        g_abandonedEnded.notify_all();
    }
}

void CLoadThread::abandon(CLoadThread* thread) {
    if (!thread)
        return;
    // Never started (only the loader starts its threads, on this thread): nothing to wait for.
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        return;
    }
    thread->m_cancel.cancel();
    if (thread->m_state.exchange(Abandoned) != Running) {
        // It has read to its end (or never started): what it read is released here.
        thread->wait();
        thread->m_doneFence.waitedFor();
        thread->releaseBitmap();
        delete thread;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(g_abandonedMutex);
        ++g_abandoned;
    }
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Ended between the two steps above: the signal came before the connection.
    if (thread->isFinished())
        thread->deleteLater();
}

void CLoadThread::read() {
    // The picture is opened once; its type, header, pixels and a RAW file's embedded preview are all read
    // from that descriptor. Only a regular file is kept: a missing one has no picture, and a named pipe (also
    // one swapped in for the picture after it was chosen) is refused at once instead of holding the load
    // until something writes into it. A file that cannot be opened names its cause.
    const MP_LoadCancelScope cancellable(&m_cancel);
    int cause = 0;
    const PictureFile file = PictureFile::open(m_path, nullptr, &cause);
    if (!file.isOpen()) {
        say(PictureFile::refusal(cause), 2);
        return;
    }
    const FREE_IMAGE_FORMAT format = file.format();
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        say(QCoreApplication::translate("CLoadThread", "Datei ist kein Bild"), 2);
        return;
    }
    if (!MP_LoadFormatAllowed(format)) {
        MP_LoadReport refused;
        refused.outcome = MP_LoadRefused;
        sayOutcome(refused);
        return;
    }
    if (!m_bLoad) {
        m_pBitmap = CheckedMarker();
        return;
    }
    if (g_beforeDecode)
        g_beforeDecode(m_path);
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
        releaseBitmap();
        say(QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder unvollständig"), 2);
        return;
    }
    if (m_bWholeOnly && !m_pBitmap && report.outcome != MP_LoadTooLarge && report.outcome != MP_LoadRefused) {
        say(QCoreApplication::translate("IExposure", "Datei konnte nicht geladen werden."), 2);
        return;
    }
    sayOutcome(report);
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
    bool gaveUp = false;
    const auto waitFor = [this, &gaveUp](CLoadThread* thread) {
        if (!m_keepWaiting) {
            thread->wait();
            return true;
        }
        // Short slices: the caller's answer comes in time, also while a file takes long or never ends.
        while (!thread->wait(QDeadlineTimer(20)))
            if (!m_keepWaiting()) {
                gaveUp = true;
                return false;
            }
        return true;
    };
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
        },
        waitFor);
    m_bCancelled = gaveUp;

    if (m_bCancelled) {
        // Nothing of a cancelled load is kept; a thread still reading is not waited for.
        for (CLoadThread* thread : m_threads) {
            m_bitmaps.append(nullptr);
            m_values.append(-1.0f);
            m_damaged.append(false);
            CLoadThread::abandon(thread);
        }
        m_threads.clear();
        return;
    }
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

int CImageLoader::abandonedLoads() {
    const std::lock_guard<std::mutex> lock(g_abandonedMutex);
    return g_abandoned;
}

bool CImageLoader::waitForAbandonedLoads(int ms) {
    std::unique_lock<std::mutex> lock(g_abandonedMutex);
    return g_abandonedEnded.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_abandoned == 0; });
}

bool CImageLoader::hasWaiting() const {
    for (const CLoadThread* thread : m_threads)
        if (!thread->isRunning() && !thread->isFinished())
            return true;
    return false;
}
