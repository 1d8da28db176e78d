// The links from the post-processing dock to the main window's preview and spot-repair dialog.
#include "program/post_processing_adapters.h"

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/tools/stencil_painter.h"
#include "gui/viewers/hdr_image_preview.h"
#include "program/HDRMainWindow.h"

// The registration is static, one for the whole dock class. As a child of the preview, this link
// ends together with it.
PreviewLink::PreviewLink(HDRImagePreview* preview) : QObject(preview), m_pPreview(preview) {
    HDRPostProcessingDockWidget::setPreview(this);
}

// Takes the registration back, so the dock class is not left with a pointer to a deleted link. It
// clears without checking who is registered, so only one such link should exist at a time.
PreviewLink::~PreviewLink() { HDRPostProcessingDockWidget::setPreview(nullptr); }

void PreviewLink::togglePreviewMode() {
    if (m_pPreview)
        m_pPreview->togglePreviewMode();
}

void PreviewLink::setPlaybackText(const QString& text) {
    if (m_pPreview)
        m_pPreview->setPlaybackText(text);
}

StencilPainterLink::StencilPainterLink(HDRMainWindow* window, IStencilPainter* painter)
    : QObject(window), m_pWindow(window), m_pPainter(painter) {
    HDRPostProcessingDockWidget::setStencilPainter(this);
}

StencilPainterLink::~StencilPainterLink() { HDRPostProcessingDockWidget::setStencilPainter(nullptr); }

// The buffer is fetched anew for each run, so the painter gets the picture that is current at that
// moment. It is passed on writable, with the size the window reports for it.
void StencilPainterLink::exec() {
    int width = 0;
    int height = 0;
    uint16_t* buffer = m_pWindow->currentDisplayBuffer(width, height);
    if (m_pPainter)
        m_pPainter->exec(buffer, width, height);
}

// Follows the same pattern as the links above. Being a child of the window, it can hold the window
// as a plain pointer.
AnimationLink::AnimationLink(HDRMainWindow* window) : QObject(window), m_pWindow(window) {
    HDRPostProcessingDockWidget::setAnimation(this);
}

AnimationLink::~AnimationLink() { HDRPostProcessingDockWidget::setAnimation(nullptr); }

void AnimationLink::saveWebAnimation(int quality, const QString& author, const QString& title) {
    m_pWindow->saveWebAnimation(quality, author, title);
}

void AnimationLink::saveAnimationVideo(int quality, const QString& author, const QString& title) {
    m_pWindow->saveAnimationVideo(quality, author, title);
}

namespace {

// The spot-repair window as the link runs it; a child of the window, so it goes with it.
class StencilPainterAdapter : public QObject, public IStencilPainter {
public:
    explicit StencilPainterAdapter(CStencilPainter* painter) : QObject(painter), m_pPainter(painter) {}
    void exec(uint16_t* buffer, int width, int height) override {
        if (m_pPainter)
            m_pPainter->exec(buffer, width, height);
    }

private:
    QPointer<CStencilPainter> m_pPainter;
};

} // namespace

// Does nothing unless both are given. The results of new need not be kept: the link belongs to the
// window, the adapter to the painter.
void InstallStencilPainter(HDRMainWindow* window, CStencilPainter* painter) {
    if (!window || !painter)
        return;
    new StencilPainterLink(window, new StencilPainterAdapter(painter));
}
