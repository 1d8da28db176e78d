// Turning a QImage into a QPixmap from any thread. A QPixmap may only be made on the interface thread, so a
// request from a worker is handed to the pixmap service, which converts the image on the interface thread
// while the worker waits.
#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QWaitCondition>

#include <atomic>

class CPixmapRequest {
  public:
    // An empty request: no image, a null pixmap; nothing is converted.
    CPixmapRequest();
    // Stores the image and runs the request; afterwards `pixmap` holds the converted image.
    explicit CPixmapRequest(QImage* image);
    ~CPixmapRequest();

    // Replaces the image and runs the request again; the previous pixmap is replaced.
    void setImage(QImage* image);

    QImage* image = nullptr; // owned by the caller; must stay valid until the request has returned
    QPixmap pixmap;          // the result; null until a request has run

  private:
    void run();
};

// The serving side, owned by the main window and reached by every request through a process-wide pointer.
// Requests from the interface thread convert at once; a request from another thread is queued to the
// interface thread's event loop and waits for it. Requests from several threads are served one after
// another, each waiting for its own completion.
class CPixmapService : public QObject {
    Q_OBJECT
  public:
    // Becomes the process-wide service unless one is already registered.
    explicit CPixmapService(QObject* parent = nullptr);
    // Unregisters itself; a worker still waiting returns with a null pixmap.
    ~CPixmapService() override;

    static CPixmapService* instance();

    // Runs one request: on the interface thread directly, from another thread through the queued signal,
    // waiting in 5 ms steps (and woken by the slot) until the conversion is done. No overall time limit:
    // the interface thread must keep running its event loop while a worker waits.
    void CreatePixmapThreadSafe(CPixmapRequest* request);

    // True when the calling thread is the thread of the application object.
    static bool onInterfaceThread();

  signals:
    void CreatePixmapThreadSafeSignal();

  public slots:
    // Converts the pending request's image, marks it done and wakes the waiting thread.
    void CreatePixmapThreadSafeSlot();

  private:
    // One request from another thread, living on that thread's stack while it waits.
    struct Pending {
        CPixmapRequest* request;
        bool done;
    };

    static void convert(CPixmapRequest* request);

    QMutex m_RequestMutex; // held by a requesting worker for its whole request
    QMutex m_PixmapMutex;  // guards m_pPixmapRequest, its done flag and m_bClosing
    QWaitCondition m_PixmapWait;
    Pending* m_pPixmapRequest = nullptr;
    bool m_bClosing = false;
    std::atomic<int> m_iUsers{0}; // workers inside CreatePixmapThreadSafe
};
