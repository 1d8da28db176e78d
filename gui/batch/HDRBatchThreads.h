// The batch window's worker threads: one file read for the folder scan, the pacing of the preview pass and
// the run that computes and writes every ticked series at full size.
#pragma once

#include "gui/batch/BatchRunSnapshot.h"
#include "model/threads/ThreadWaves.h"

#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

struct FIBITMAP;

// Every thread here ends its run() with runEnded(), the window's cue to wait() for it and take its results;
// nothing is connected to QThread::finished, which Qt sends after run() from its own code, so the last step
// of the thread that touches the object is inside run(), before its m_doneFence.

// Reads one file: the bitmap stays here until the window takes it after runEnded().
class HDRBatchLoadThread : public QThread {
    Q_OBJECT
public:
    HDRBatchLoadThread(const QString& path, QObject* parent = nullptr) : QThread(parent), m_path(path) {}

    QString m_path;
    FIBITMAP* m_pBitmap = nullptr;
    float m_fValue = -1.0f;
    ThreadDoneFence m_doneFence; // marked as run() ends; the window reads the bitmap after wait()

    // Reads a file for the scan: JPEG (fast decoding) and RAW (embedded preview) with flag 1, every other
    // format in full through the engine's checked loader. Null when the file cannot be read.
    static FIBITMAP* loadForScan(const QString& path);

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
    // with the first free N from 0 when that file exists.
    static QString outputPath(const QString& folder, const QString& title, const QString& extension);
    // The "%1/%2 abgeschlossen" line with the estimate of the remaining time.
    static QString doneMessage(int done, int ticked, double totalMs);

    // Computes the full-size result of one box into the main work buffer and returns it, or null when its
    // files yield no picture. The preview-mode flag is off meanwhile and back to what it was afterwards.
    uint16_t* processSeries(int box, CExposureSeries*& series);

    ThreadDoneFence m_doneFence; // marked as run() ends

signals:
    void removeBatchExposure(quint32 box);
    void runEnded();

protected:
    void run() override;

private:
    std::shared_ptr<const BatchRunSnapshot> m_snapshot;
    const std::atomic<bool>* m_pCancel;
    SeriesCalls m_calls;
};
