// The links from the post-processing dock to the main window's preview and spot-repair dialog.
#include "program/post_processing_adapters.h"

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/viewers/hdr_image_preview.h"
#include "program/HDRMainWindow.h"

PreviewLink::PreviewLink(HDRImagePreview* preview) : QObject(preview), m_pPreview(preview) {
    HDRPostProcessingDockWidget::setPreview(this);
}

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

void StencilPainterLink::exec() {
    int width = 0;
    int height = 0;
    uint16_t* buffer = m_pWindow->currentDisplayBuffer(width, height);
    if (m_pPainter)
        m_pPainter->exec(buffer, width, height);
}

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
