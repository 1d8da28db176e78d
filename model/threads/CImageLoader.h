// The parallel file loader. Each CLoadThread reads (or only checks) one image file through FreeImage; a
// CImageLoader made on the caller's stack runs them, at most the ideal thread count at a time, reports every
// file on progress step 1, and hands back the bitmaps and per-file values in the order the files were added.
#pragma once

#include "engine/image/mp_load.h"
#include "model/threads/ThreadWaves.h"

#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>

struct FIBITMAP;

class CLoadThread : public QThread {
  public:
    CLoadThread(const QString& path, bool load);
    // Waits for the thread if it still runs.
    ~CLoadThread() override;

    CLoadThread(const CLoadThread&) = delete;
    CLoadThread& operator=(const CLoadThread&) = delete;

    // The bitmap value of a successful check: not null, and never a bitmap (not to be released or read).
    static FIBITMAP* CheckedMarker() { return reinterpret_cast<FIBITMAP*>(static_cast<uintptr_t>(1)); }

    QString m_path;
    bool m_bLoad;                  // true: read the file; false: only check that FreeImage can read it
    FIBITMAP* m_pBitmap = nullptr; // the bitmap, CheckedMarker() after a successful check, null on failure
    float m_fValue = -1.0f;        // a RAW file's embedded-preview luminance (NaN when it has none), else -1
    bool m_bDamaged = false;       // the loader reported the file damaged or incomplete (the bitmap may be partial)
    // Whole pictures only: a file the loader reports damaged or incomplete gives no bitmap, and every file
    // that gives none has its error line ("Datei ist beschädigt oder unvollständig", "Datei konnte nicht
    // geladen werden." or the loader's own refusal).
    bool m_bWholeOnly = false;
    ThreadDoneFence m_doneFence;   // marked as run() ends

    // Called on the load thread just before a file is decoded, with its path (for tests: a decode that does
    // not return). Set while no load runs; null: none.
    static void setBeforeDecodeHook(std::function<void(const QString&)> hook);

    // Gives up the thread while it still runs: the decoder of the file it reads ends at once, it reports
    // nothing more, and what it read is released as it ends; the thread object deletes itself then (from the
    // event loop of the thread that made it). A thread that has ended already is deleted at once; its bitmap
    // is released.
    static void abandon(CLoadThread* thread);

  protected:
    // A file that cannot be opened reports "<name>: " and the cause (missing, no regular file, another
    // user's link, a folder that cannot be read); one FreeImage cannot identify or read "<name>: Datei ist
    // kein Bild" (step 1, error). A JPEG is decoded accurately and turned by its Exif orientation; a RAW file
    // is read in full after its embedded preview was measured.
    void run() override;

  private:
    enum State { Running, Ended, Abandoned };
    void read();
    // A progress line, unless the thread was given up.
    void say(const QString& text, int kind) const;
    // The line a refused or damaged file gives (none for a file that opened cleanly or that the library could
    // not read at all: the caller reports that one).
    void sayOutcome(const MP_LoadReport& report) const;
    // Releases the bitmap (not the check marker).
    void releaseBitmap();

    std::atomic<int> m_state{Running};
    // Ends the decoder of the file being read when the thread is given up.
    MP_LoadCancel m_cancel;
};

class CImageLoader {
  public:
    // The limit is QThread::idealThreadCount().
    CImageLoader();
    // An explicit limit (at least 1).
    explicit CImageLoader(int limit);
    // Deletes the threads still held; the bitmaps stay with the caller.
    ~CImageLoader();

    CImageLoader(const CImageLoader&) = delete;
    CImageLoader& operator=(const CImageLoader&) = delete;

    // A new thread for the file (not started); `wholeOnly` as CLoadThread::m_bWholeOnly.
    void addFile(const QString& path, bool load, bool wholeOnly = false);
    // Reads every added file: "Ladevorgang" and the window title "Bilder laden" first, then "Lade Bild:
    // <name>" or "Prüfe Datei: <name>" as each thread starts and the finished share after each wait (all on
    // step 1). Fills the bitmaps and values in the order of addFile, then deletes the threads.
    // With m_keepWaiting set, the wait for the threads is cut in short slices and m_keepWaiting is asked
    // after each one; when it answers false the load is cancelled: no further file is started, the threads
    // still reading are given up (CLoadThread::abandon), everything read is released, every bitmap is null
    // and m_bCancelled is set.
    void loadAll();
    // True when some added thread was never started.
    bool hasWaiting() const;

    int m_iLimit;
    QVector<CLoadThread*> m_threads; // owned; one per added file
    QVector<FIBITMAP*> m_bitmaps;    // index i belongs to the i-th added file; taken over by the caller
    QVector<float> m_values;
    QVector<bool> m_damaged;
    std::function<bool()> m_keepWaiting;
    bool m_bCancelled = false;

    // The given-up load threads that still run.
    static int abandonedLoads();
    // Waits at most `ms` milliseconds for the given-up load threads to end; true when none runs any more.
    static bool waitForAbandonedLoads(int ms);
};

// Makes sure FreeImage's plugin table is set up; called once before the first load thread starts.
void InitialiseFreeImageOnce();
