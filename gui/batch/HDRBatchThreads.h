// The batch window's worker threads: one file read for the folder scan, the pacing of the preview pass and
// the run that computes and writes every ticked series at full size.
#pragma once

#include "engine/image/mp_load.h"
#include "gui/batch/BatchRunSnapshot.h"
#include "model/threads/ThreadWaves.h"

#include <QSemaphore>
#include <QString>
#include <QThread>

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

struct FIBITMAP;

// Every thread here ends its run() with runEnded(), the window's cue to wait() for it and take its results;
// nothing is connected to QThread::finished, which Qt sends after run() from its own code, so the last step
// of the thread that touches the object is inside run(), before its m_doneFence.

// Lists the source folder of a scan away from the interface thread: with subfolders every entry that is
// not a folder, sorted by the lower-case full path; without, the folder's own "*.*" entries that are not
// folders, sorted by name. Then the paths ending with one of the scan extensions are kept, in list order.
// Entries that are no regular file (a pipe, a dangling link) are listed too: the load reports them as
// unreadable. cancel() ends the walk at the next entry; a cancelled listing keeps nothing.
class HDRBatchScanThread : public QThread {
    Q_OBJECT
public:
    HDRBatchScanThread(const QString& folder, bool recursive, QObject* parent = nullptr)
        : QThread(parent), m_folder(folder), m_bRecursive(recursive) {}

    void cancel() { m_bCancel = true; }
    bool isCancelled() const { return m_bCancel; }

    // The listing itself; `listed` gets the number of entries before the extension filter. Empty when
    // `cancel` was set on the way.
    static QStringList listFolder(const QString& folder, bool recursive, const std::atomic<bool>& cancel,
                                  int* listed);
    // Called on the scanning thread with every entry's path before it is looked at (null: nothing is called).
    // Tests hold a walk with it.
    static void setEntryHook(void (*hook)(const QString& path));

    const QString m_folder;
    const bool m_bRecursive;
    int m_iListed = 0;            // entries before the extension filter
    QStringList m_kept;           // the picture files, read by the window after wait()
    ThreadDoneFence m_doneFence;  // marked as run() ends

signals:
    void runEnded();

protected:
    void run() override;

private:
    std::atomic<bool> m_bCancel{false};
};

// Reads one file: the bitmap stays here until the window takes it after runEnded(). Its results are published
// (m_doneFence marked) before runEnded(), so the window takes them without waiting for the thread: at idle
// priority on a busy machine the few steps after the signal can wait a long time for a core. The window
// waits for it only before deleting it.
class HDRBatchLoadThread : public QThread {
    Q_OBJECT
public:
    // How a scan read went; every outcome but Loaded leaves no bitmap and skips the file.
    enum class Outcome {
        Loaded,
        Unreadable,  // no regular file, or it does not open for reading
        NotAPicture, // no picture format the library reads
        Damaged,     // the library reported a damaged or incomplete file
        Refused,     // the loader refused the file (damaged header, format not opened)
        TooLarge,    // the memory the picture needs cannot be had
        PastLargest, // the header names a picture larger than the largest the program opens
        Stopped,     // the picture stopped its decoder
        TimedOut,    // reading the picture took too long
        NoDecoder,   // the decoder could not be started
    };

    HDRBatchLoadThread(const QString& path, QObject* parent = nullptr) : QThread(parent), m_path(path) {}

    QString m_path;
    FIBITMAP* m_pBitmap = nullptr;
    float m_fValue = -1.0f;
    Outcome m_outcome = Outcome::Unreadable;
    MP_LoadReport m_report; // the loader's report on the file (the size of a picture past the largest)
    ThreadDoneFence m_doneFence; // marked once the results are set, just before runEnded()
    MP_LoadCancel m_cancel;      // ends the decoder of the file being read (the window stops loading)

    // Reads a file for the scan: JPEG (fast decoding) and RAW (embedded preview) with flag 1, every other
    // format in full through the engine's checked loader. Null when the file cannot be read or the loader
    // reports it damaged or incomplete (a picture that decoded only in part is never handed on); `outcome`
    // says which, `report` holds the loader's report (its reason text left out).
    static FIBITMAP* loadForScan(const QString& path, Outcome* outcome = nullptr, MP_LoadReport* report = nullptr);
    // The text the window shows for a skipped file; `report` is the load's (it names the size of a picture
    // past the largest).
    static QString outcomeText(Outcome outcome, const MP_LoadReport& report = MP_LoadReport());
    // Called on the loading thread after runEnded() (null: nothing). Tests hold a thread with it.
    static void setAfterRunEndedHook(std::function<void()> hook);

signals:
    void runEnded();

protected:
    void run() override;
};

// Asks the window for one preview after another: it emits calculatePreview(i, pass) and sends the next
// index only after the window handled the last one (the window releases `turn`). The stop flag ends it;
// stopping also releases the turn, so the thread never waits for a window that no longer answers.
class HDRBatchPreviewsThread : public QThread {
    Q_OBJECT
public:
    HDRBatchPreviewsThread(int count, quint32 pass, QSemaphore* turn, QObject* parent = nullptr)
        : QThread(parent), m_iCount(count), m_uPass(pass), m_pTurn(turn) {}

    void stop() { m_bStop = true; }

    ThreadDoneFence m_doneFence; // marked as run() ends

signals:
    void calculatePreview(quint32 index, quint32 pass);
    void runEnded();

protected:
    void run() override;

private:
    int m_iCount;
    quint32 m_uPass;
    QSemaphore* m_pTurn;
    std::atomic<bool> m_bStop{false};
};

// The run: reads only its snapshot. Series are made and deleted on the interface thread through the two
// calls the window hands over (each waits for the interface thread), so at most one full-size series exists
// at a time and the project table is touched on one thread only.
class HDRBatchProcessThread : public QThread {
    Q_OBJECT
public:
    struct SeriesCalls {
        std::function<CExposureSeries*(int box)> create;
        std::function<void(int box)> release;
    };

    HDRBatchProcessThread(std::shared_ptr<const BatchRunSnapshot> snapshot, const std::atomic<bool>* cancel,
                          SeriesCalls calls, QObject* parent = nullptr);

    // The file a result of `title` is written to in `folder`: title + extension, or title_N + extension
    // with the first free N from 0 when that name is taken (by any entry, a link included).
    static QString outputPath(const QString& folder, const QString& title, const QString& extension);
    // The "%1/%2 abgeschlossen" line with the estimate of the remaining time.
    static QString doneMessage(int done, int ticked, double totalMs);

    // Computes the full-size result of one box into the main work buffer and returns it, or null when its
    // files yield no picture or the loader reports one of them damaged or incomplete; then `skippedFile`
    // and `reason` say which file and why. The preview-mode flag is off meanwhile and back to what it was
    // afterwards.
    uint16_t* processSeries(int box, CExposureSeries*& series, QString* skippedFile = nullptr,
                            QString* reason = nullptr);

    ThreadDoneFence m_doneFence; // marked as run() ends

    // What the run did with the ticked series: written, and not written (files that yield no picture, a
    // failed write). Read by the window after wait().
    int m_iWritten = 0;
    int m_iSkipped = 0;
    bool m_bCancelled = false; // the run ended before its last series

signals:
    void removeBatchExposure(quint32 box);
    // A ticked series that was not written: its first file and why.
    void seriesSkipped(const QString& path, const QString& reason);
    void runEnded();

protected:
    void run() override;

private:
    std::shared_ptr<const BatchRunSnapshot> m_snapshot;
    const std::atomic<bool>* m_pCancel;
    SeriesCalls m_calls;
};
