#include "model/services/CPixmapRequest.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace {

std::atomic<CPixmapService*> g_service{nullptr};

// The conversion itself; interface thread only. Without a GUI application there is no pixmap backend, so
// the result stays null instead of crashing.
void convertImage(CPixmapRequest* request) {
    if (request->image && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        request->pixmap = QPixmap::fromImage(*request->image);
    else
        request->pixmap = QPixmap();
}

} // namespace

// --- CPixmapRequest ----------------------------------------------------------------------------------------

CPixmapRequest::CPixmapRequest() = default;

CPixmapRequest::CPixmapRequest(QImage* img) : image(img) {
    run();
}

CPixmapRequest::~CPixmapRequest() = default;

void CPixmapRequest::setImage(QImage* img) {
    image = img;
    run();
}

void CPixmapRequest::run() {
    if (CPixmapService* service = CPixmapService::instance()) {
        service->CreatePixmapThreadSafe(this);
        return;
    }
    // No service: the interface thread converts itself; another thread cannot wait for anyone.
    if (CPixmapService::onInterfaceThread())
        convertImage(this);
    else
        pixmap = QPixmap();
}

// --- CPixmapService ----------------------------------------------------------------------------------------

CPixmapService::CPixmapService(QObject* parent) : QObject(parent) {
    connect(this, &CPixmapService::CreatePixmapThreadSafeSignal, this,
            &CPixmapService::CreatePixmapThreadSafeSlot, Qt::AutoConnection);
    CPixmapService* none = nullptr;
    g_service.compare_exchange_strong(none, this);
}

CPixmapService::~CPixmapService() {
    CPixmapService* self = this;
    g_service.compare_exchange_strong(self, nullptr);
    {
        QMutexLocker lock(&m_PixmapMutex);
        m_bClosing = true;
        m_PixmapWait.wakeAll();
    }
    // Let every worker that is still inside a request see the closing flag and leave before the mutexes go.
    while (m_iUsers.load() > 0)
        QThread::yieldCurrentThread();
}

CPixmapService* CPixmapService::instance() {
    return g_service.load();
}

bool CPixmapService::onInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void CPixmapService::CreatePixmapThreadSafe(CPixmapRequest* request) {
    if (!request)
        return;
    if (onInterfaceThread()) {
        convertImage(request);
        return;
    }

    ++m_iUsers;
    {
        // One worker request at a time; each has its own done flag.
        QMutexLocker requestLock(&m_RequestMutex);
        Pending pending{request, false};
        QMutexLocker lock(&m_PixmapMutex);
        if (!m_bClosing) {
            m_pPixmapRequest = &pending;
            lock.unlock();
            emit CreatePixmapThreadSafeSignal();
            lock.relock();
            while (!pending.done && !m_bClosing)
                m_PixmapWait.wait(&m_PixmapMutex, 5);
            if (m_pPixmapRequest == &pending)
                m_pPixmapRequest = nullptr;
        }
        if (!pending.done)
            request->pixmap = QPixmap();
    }
    --m_iUsers;
}

void CPixmapService::CreatePixmapThreadSafeSlot() {
    QMutexLocker lock(&m_PixmapMutex);
    Pending* pending = m_pPixmapRequest;
    if (!pending || pending->done)
        return;
    convertImage(pending->request);
    pending->done = true;
    m_pPixmapRequest = nullptr;
    m_PixmapWait.wakeAll();
}
