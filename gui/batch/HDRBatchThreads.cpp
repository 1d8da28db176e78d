/*
 * Does the background work of the batch window: listing a folder, loading single files, pacing the
 * previews and processing the ticked series. Each run() leaves its results in members or sends
 * them by signal, and reports its end with runEnded. The processing run takes its input from the
 * snapshot, walks the boxes from last to first, and for each ticked one creates a series, loads
 * it, runs the preset, writes the result and releases the series. Cancel and stop flags are polled
 * between steps, so a step already begun here is finished first.
 */
#include "gui/batch/HDRBatchThreads.h"

#include "engine/image/mp_load.h"
#include "engine/mp_settings.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrslider.h"
#include "model/exposure/CExposure.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/FolderHandle.h"
#include "model/services/PictureFile.h"
#include "pipeline/ImageWriter.h"

#include <FreeImage.h>

#include "gui/batch/HDRBatchWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// --- listing the source folder --------------------------------------------------------------------------

namespace {

// Atomic because the listing thread reads it while another thread may set it. listFolder copies it
// once per entry, so it cannot turn null between the test and the call.
std::atomic<void (*)(const QString&)> g_entryHook{nullptr};

bool hasScanExtension(const QString& path) {
    for (const QString& extension : HDRBatchWindow::scanExtensions())
        if (path.endsWith(extension, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

void HDRBatchScanThread::setEntryHook(void (*hook)(const QString& path)) { g_entryHook = hook; }

// Returns the paths with a scan extension, or an empty list when cancelled; listed is then left
// untouched. Otherwise listed receives the number of entries found before the extension filter, so
// the caller can tell an empty folder from one without pictures.
QStringList HDRBatchScanThread::listFolder(const QString& folder, bool recursive, const std::atomic<bool>& cancel,
                                           int* listed) {
    QStringList paths;
    // Qt takes an empty folder name for the current directory, which must not be scanned by
    // accident.
    if (!folder.isEmpty()) {
        // QDir::System keeps the entries that are no regular file; the load reports them.
        const QDir::Filters filters = QDir::System | (recursive ? QDir::AllEntries | QDir::NoDotAndDotDot : QDir::Files);
        QDirIterator it(recursive ? QDir(folder).absolutePath() : folder, recursive ? QStringList() : QStringList{"*.*"},
                        filters, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            if (cancel)
                return {};
            const QString path = it.next();
            if (auto hook = g_entryHook.load())
                hook(path);
            // The recursive filter also returns directories. One named like "trip.jpg" would
            // otherwise pass the extension test and be taken for a picture.
            if (recursive && it.fileInfo().isDir())
                continue;
            paths.append(recursive ? path : folder + "/" + it.fileName());
        }
        // The recursive list ignores case, so "a.jpg" comes before "B.jpg"; paths equal but for
        // case keep the order in which they were found. The flat list compares character codes,
        // which puts "B.jpg" first.
        if (recursive)
            std::stable_sort(paths.begin(), paths.end(),
                             [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
        else
            std::sort(paths.begin(), paths.end());
    }
    // Catches a cancel that came after the last entry or during the sort, so no complete list is
    // returned for a cancelled scan.
    if (cancel)
        return {};
    if (listed)
        *listed = int(paths.size());
    QStringList kept;
    for (const QString& path : paths)
        if (hasScanExtension(path))
            kept.append(path);
    return kept;
}

void HDRBatchScanThread::run() {
    const ThreadDoneFence::Mark ended(m_doneFence);
    // The results are stored before runEnded goes out, so a receiver of the signal can read them.
    m_kept = listFolder(m_folder, m_bRecursive, m_bCancel, &m_iListed);
    emit runEnded();
}

// --- loading one file ------------------------------------------------------------------------------------

FIBITMAP* HDRBatchLoadThread::loadForScan(const QString& path, Outcome* outcome, MP_LoadReport* kept) {
    Outcome local;
    Outcome& result = outcome ? *outcome : local;
    MP_LoadReport localReport;
    MP_LoadReport& report = kept ? *kept : localReport;
    report = MP_LoadReport();
    // Opened once; the type and the picture are read from that descriptor only. A pipe or a device is
    // refused without waiting on it, also one put in the file's place after the scan listed it.
    const PictureFile file = PictureFile::open(path);
    if (!file.isOpen()) {
        result = Outcome::Unreadable;
        return nullptr;
    }
    bool knownByContent = false;
    // The format may come from the file name alone. knownByContent records whether the data
    // confirmed it, which decides further down between a damaged picture and a file that is no
    // picture.
    const FREE_IMAGE_FORMAT fif = file.format(&knownByContent);
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) {
        result = Outcome::NotAPicture;
        return nullptr;
    }
    const int flags = fif == FIF_RAW || fif == FIF_JPEG ? 1 : 0;
    FIBITMAP* bitmap = file.load(fif, flags, &report);
    // The reason is a console text of the load's own; nothing here reads it later.
    report.reason = "";
    // A bitmap that decoded only in part does not count as loaded: it is freed below and the file
    // gets a failure outcome. A bitmap returned here belongs to the caller, who has to unload it.
    if (report.outcome == MP_LoadOk && bitmap && !report.damaged) {
        result = Outcome::Loaded;
        return bitmap;
    }
    if (bitmap)
        FreeImage_Unload(bitmap);
    // The first match wins, so the order counts. What happened to the decoder or to the size says
    // nothing about the content and is tested first; a text file named "x.jpg" then ends as
    // NotAPicture before Refused or Damaged can apply.
    if (report.decoder == MP_DecoderStopped)
        result = Outcome::Stopped;
    else if (report.decoder == MP_DecoderTimedOut)
        result = Outcome::TimedOut;
    else if (report.decoder == MP_DecoderUnavailable)
        result = Outcome::NoDecoder;
    else if (MP_LoadPastLargest(report))
        result = Outcome::PastLargest;
    else if (report.outcome == MP_LoadTooLarge)
        result = Outcome::TooLarge;
    else if (!knownByContent)
        result = Outcome::NotAPicture; // named like a picture, but nothing in it says so
    else if (report.outcome == MP_LoadRefused)
        result = Outcome::Refused;
    else
        result = Outcome::Damaged;
    return nullptr;
}

QString HDRBatchLoadThread::outcomeText(Outcome outcome, const MP_LoadReport& report) {
    switch (outcome) {
    case Outcome::Loaded:
        return QString();
    case Outcome::Unreadable:
        // The context is part of the lookup key: with another context name the translation would
        // not be found and the German text would appear.
        return QCoreApplication::translate("HDRBatchWindow", "Datei kann nicht gelesen werden");
    case Outcome::NotAPicture:
        return QCoreApplication::translate("CLoadThread", "Datei ist kein Bild");
    case Outcome::Damaged:
        return QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder unvollständig");
    case Outcome::Refused:
        return QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder wird nicht unterstützt");
    case Outcome::TooLarge:
        return QCoreApplication::translate("IExposure", "Es steht nicht genügend Arbeitsspeicher zur Verfügung.");
    case Outcome::PastLargest:
        return PictureFile::sizeRefusal(report);
    case Outcome::Stopped:
    case Outcome::TimedOut:
    case Outcome::NoDecoder: {
        // decoderRefusal takes a report, so one is built with only the decoder state set. The text
        // thus follows from the outcome alone, even if the caller's report has been reset.
        MP_LoadReport ended;
        ended.decoder = outcome == Outcome::Stopped    ? MP_DecoderStopped
                        : outcome == Outcome::TimedOut ? MP_DecoderTimedOut
                                                       : MP_DecoderUnavailable;
        return PictureFile::decoderRefusal(ended);
    }
    }
    return QString();
}

namespace {
std::function<void()> g_afterRunEnded;
}

// A plain std::function that the loading thread reads, so set it only while no load is running.
void HDRBatchLoadThread::setAfterRunEndedHook(std::function<void()> hook) { g_afterRunEnded = std::move(hook); }

void HDRBatchLoadThread::run() {
    {
        // The inner block ends the mark and the cancel scope before runEnded is emitted, with
        // bitmap, outcome and report already stored. After the emit, run() uses no member of the
        // thread object.
        const ThreadDoneFence::Mark published(m_doneFence);
        const MP_LoadCancelScope cancellable(&m_cancel);
        m_pBitmap = loadForScan(m_path, &m_outcome, &m_report);
    }
    emit runEnded();
    if (g_afterRunEnded)
        g_afterRunEnded();
}

// --- the preview pass ------------------------------------------------------------------------------------

void HDRBatchPreviewsThread::run() {
    const ThreadDoneFence::Mark ended(m_doneFence);
    // Requests one preview at a time: after each signal the thread waits until the receiver gives
    // the turn back. A stop is noticed only before the next request, so ending a waiting thread
    // takes a release as well as the flag. The pass number lets the receiver tell requests of
    // different passes apart.
    for (int i = 0; i < m_iCount; ++i) {
        if (m_bStop)
            break;
        emit calculatePreview(quint32(i), m_uPass);
        m_pTurn->acquire();
    }
    emit runEnded();
}

// --- the run ---------------------------------------------------------------------------------------------

HDRBatchProcessThread::HDRBatchProcessThread(std::shared_ptr<const BatchRunSnapshot> snapshot,
                                             const std::atomic<bool>* cancel, SeriesCalls calls, QObject* parent)
    : QThread(parent), m_snapshot(std::move(snapshot)), m_pCancel(cancel), m_calls(std::move(calls)) {}

QString HDRBatchProcessThread::outputPath(const QString& folder, const QString& title, const QString& extension) {
    // A name is taken by any entry under it, a link included, whether it points anywhere or not: in a folder
    // others may write, another user's link at a result name would otherwise be chosen, and the writer never
    // writes through it. The names are looked up in the folder held open; a folder that cannot be opened
    // (one the user may write but not list) is asked by path, the last link not followed.
    const FolderHandle held = FolderHandle::open(folder, nullptr, FolderHandle::LastLink::FollowAsKernel);
    const auto taken = [&](const QString& name) {
        struct stat st {};
        if (held.isValid())
            return held.statAt(name, &st);
        return ::lstat(QFile::encodeName(folder + "/" + name).constData(), &st) == 0;
    };
    // The extension has to bring its own dot. With "IMG_CR2.jpg" taken, the names tried next are
    // "IMG_CR2_0.jpg" and "IMG_CR2_1.jpg". The name is only looked up, not reserved, so it is
    // asked for just before writing.
    QString name = title + extension;
    for (int counter = 0; taken(name); ++counter)
        name = QString("%1_%2%3").arg(title).arg(counter).arg(extension);
    return folder + "/" + name;
}

QString HDRBatchProcessThread::doneMessage(int done, int ticked, double totalMs) {
    QString text = QString("%1/%2 ").arg(done).arg(ticked) + tr("abgeschlossen");
    // Without a finished series there is no average to estimate from, and the division below would
    // be by zero.
    if (done <= 0)
        return text;
    // The average time per finished series, times those left. With 2 of 5 done in 60000 ms, 90000
    // ms remain, shown as 1 minute and 30 seconds. Less than a second left, as after the last
    // series, shows no time.
    const double remaining = double(ticked - done) * totalMs / double(done);
    const int minutes = int(remaining / 60000.0);
    const int seconds = int(remaining / 1000.0) % 60;
    if (minutes > 0 || seconds > 0) {
        text += " - " + tr("geschätze Restzeit") + ": ";
        if (minutes > 1)
            text += QString("%1").arg(minutes) + " " + tr("Minuten") + " ";
        else if (minutes == 1)
            text += "1 " + tr("Minute") + " ";
        if (seconds > 1)
            text += QString("%1").arg(seconds) + " " + tr("Sekunden");
        else if (seconds == 1)
            text += "1 " + tr("Sekunde");
    }
    return text;
}

namespace {

// Names a skipped series by its first file, or by the box title when it has no files.
QString firstFile(const BatchRunItem& item) { return item.files.isEmpty() ? item.title : item.files.first().path; }

} // namespace

// Loads one series at full size and runs the preset on it. The returned pixels lie in the
// pipeline's shared buffer: the caller must not free them and has to write them before the next
// series is processed. The series goes out through the reference, also on failure, and the caller
// releases it.
uint16_t* HDRBatchProcessThread::processSeries(int box, CExposureSeries*& series, QString* skippedFile,
                                               QString* reason) {
    const BatchRunItem& item = m_snapshot->items[box];
    CApplicationSettings* settings = CApplicationSettings::instance();
    // The flag lives in the application-wide settings. It is off before the series is created, so
    // all steps work at full size, and is restored at the single exit; an early return added in
    // between would leave it off.
    const bool previewModeBefore = settings->previewMode;
    settings->previewMode = false;

    // Without a create call, or when it returns null, the series stays null and ends in the branch
    // that reports it as not loaded.
    series = m_calls.create ? m_calls.create(box) : nullptr;
    uint16_t* result = nullptr;
    QString damaged;
    if (series) {
        series->m_hdrKernelName = m_snapshot->kernelName;
        // The byte count comes from the destination, so both parameter blocks must have the same
        // layout. Operator and parameters are set before LoadExposures because no separate HDR
        // calculation follows: the result is expected in m_pImage after loading.
        std::memcpy(series->m_hdrParameters, m_snapshot->parameters, sizeof(series->m_hdrParameters));
        HDRProgressThread::message(11, tr("Bildvorbereitung") + ": " + item.title, 0);
        // Loading writes bitmaps and damage flags into the entries, so it works on a copy; the
        // snapshot is const and stays as taken.
        VecSExp files = item.files;
        series->LoadExposures(files);
        for (SExp& entry : files) {
            // Only the first damaged file is named, but the loop goes on, as the leftover bitmaps
            // of the other entries still have to be freed.
            if (entry.damaged && damaged.isEmpty())
                damaged = entry.path;
            // A bitmap the series did not take is still the list's.
            if (entry.bitmap)
                FreeImage_Unload(entry.bitmap);
            entry.bitmap = nullptr;
        }
    }
    if (!damaged.isEmpty()) {
        // A picture that decoded only in part would give a result with a flat grey part: never written.
        const QString text = QCoreApplication::translate("CLoadThread", "Datei ist beschädigt oder unvollständig");
        HDRProgressThread::message(11, QFileInfo(damaged).fileName() + ": " + text, 1);
        if (skippedFile)
            *skippedFile = damaged;
        if (reason)
            *reason = text;
    } else if (series && !series->m_exposures.isEmpty() && series->m_pImage) {
        HDRProgressThread::message(11, tr("Post Processing") + ": " + item.title, 0);
        const int width = series->m_iWidth;
        const int height = series->m_iHeight;
        CPostProcessing* preset = m_snapshot->preset.get();
        preset->setExposureSeries(series);
        if (CPostProcessing::allocateBuffer(series->m_pImage, width, height, width, height, false)) {
            preset->Process(width, height, false);
            result = CPostProcessing::fullBuffer();
        }
        // The preset lives as long as the snapshot, the series only until the caller releases it,
        // so the pointer is taken back here, also when no buffer could be allocated.
        preset->setExposureSeries(nullptr);
    } else {
        HDRProgressThread::message(11, tr("Belichtungsreihe konnte nicht geladen werden."), 1);
        if (skippedFile)
            *skippedFile = firstFile(item);
        if (reason)
            *reason = tr("Belichtungsreihe konnte nicht geladen werden.");
    }
    settings->previewMode = previewModeBefore;
    return result;
}

void HDRBatchProcessThread::run() {
    const ThreadDoneFence::Mark ended(m_doneFence);
    const int count = m_snapshot->items.size();
    const int ticked = m_snapshot->tickedCount();
    MP_UI_SetAnimCount(0.0f);
    int done = 0;
    double totalMs = 0.0;
    // Going from last to first keeps the lower indices valid even if the receiver of
    // removeBatchExposure takes boxes out of its list.
    for (int k = count - 1; k >= 0; --k) {
        if (m_pCancel && m_pCancel->load()) {
            m_bCancelled = true;
            break;
        }
        const BatchRunItem& item = m_snapshot->items[k];
        if (item.ticked) {
            MP_RandomStep();
            MP_UI_SetAnimCount(MP_UI_GetAnimCount() + 1.0f);
            const double start = SliderClock::now();
            CExposureSeries* series = nullptr;
            QString skippedFile, reason;
            uint16_t* result = processSeries(k, series, &skippedFile, &reason);
            if (result && series) {
                // The name is chosen after processing, so it also avoids results that earlier
                // series of this run wrote under the same title.
                const QString path = outputPath(m_snapshot->targetFolder, item.title, m_snapshot->extension);
                HDRProgressThread::message(11, tr("Speichere") + " " + QFileInfo(path).fileName(), 0);
                QString master;
                // The path of the source picture handed to the writer: the series' master if it
                // has one, otherwise the first exposure, otherwise empty.
                if (series->m_pMaster)
                    master = series->m_pMaster->FilePath();
                else if (!series->m_exposures.isEmpty() && series->m_exposures.first())
                    master = series->m_exposures.first()->FilePath();
                QString problem;
                // Size and master path come from the series, and the pixels from the shared
                // buffer, so writing must come before the release below.
                if (writeImageFile(path, result, 100, false, series->m_iWidth, series->m_iHeight, master, nullptr,
                                   &problem)) {
                    ++m_iWritten;
                } else {
                    // The writer's reason, in its own words, beside the skipped series.
                    ++m_iSkipped;
                    emit seriesSkipped(firstFile(item),
                                       tr("Ergebnis konnte nicht gespeichert werden") + QStringLiteral(": ") + problem);
                }
            } else {
                ++m_iSkipped;
                emit seriesSkipped(skippedFile, reason);
            }
            // The full-size series goes before the next one is made.
            if (m_calls.release)
                m_calls.release(k);
            // Skipped series count as done too, and their time enters the average. The release
            // above also runs for them, even when no series was created.
            ++done;
            totalMs += SliderClock::since(start);
            HDRProgressThread::message(11, doneMessage(done, ticked, totalMs), 1);
        }
        // Sent for unticked boxes as well. Progress counts all boxes: with four of them it goes
        // 0.25, 0.5, 0.75, 1.
        emit removeBatchExposure(quint32(k));
        HDRProgressThread::progress(11, 1.0f - float(k) / float(count));
    }
    emit runEnded();
}
