// The parallel file loader. Each CLoadThread reads (or only checks) one image file through FreeImage; a
// CImageLoader made on the caller's stack runs them, at most the ideal thread count at a time, reports every
// file on progress step 1, and hands back the bitmaps and per-file values in the order the files were added.
#pragma once

#include "model/threads/ThreadWaves.h"

#include <QString>
#include <QThread>
#include <QVector>

#include <cstdint>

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

  protected:
    // A file FreeImage cannot identify or read reports "<name>: Datei ist kein Bild" (step 1, error). A JPEG
    // is decoded accurately and turned by its Exif orientation; a RAW file is read in full after its embedded
    // preview was measured.
    void run() override;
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
    void loadAll();
    // True when some added thread was never started.
    bool hasWaiting() const;

    int m_iLimit;
    QVector<CLoadThread*> m_threads; // owned; one per added file
    QVector<FIBITMAP*> m_bitmaps;    // index i belongs to the i-th added file; taken over by the caller
    QVector<float> m_values;
    QVector<bool> m_damaged;
};

// Makes sure FreeImage's plugin table is set up; called once before the first load thread starts.
void InitialiseFreeImageOnce();
