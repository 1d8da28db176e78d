// The main window's adapters through which the post-processing dock reaches the central preview, the
// spot-repair dialog and the animation exports (MainWindowDockLinks.cpp).
#pragma once

#include "gui/operators/post_processing_links.h"

#include <QObject>
#include <QPointer>

#include <cstdint>

class CStencilPainter;
class HDRImagePreview;
class HDRMainWindow;

// The spot-repair dialog as the window runs it: modally, on a displayed result of width × height pixels
// (16-bit RGB).
class IStencilPainter {
public:
    virtual ~IStencilPainter() = default;
    virtual void exec(uint16_t* buffer, int width, int height) = 0;
};

// The preview's mode button and caption. Installs itself in the dock for its lifetime; a child of the
// preview, so it goes with it.
class PreviewLink : public QObject, public IPreviewLink {
public:
    explicit PreviewLink(HDRImagePreview* preview);
    ~PreviewLink() override;
    void togglePreviewMode() override;
    void setPlaybackText(const QString& text) override;

private:
    QPointer<HDRImagePreview> m_pPreview;
};

// Runs the painter on the result the window shows (currentDisplayBuffer). Installs itself in the dock for its
// lifetime; a child of the window. The painter is not owned; null runs nothing.
class StencilPainterLink : public QObject, public IStencilPainterLink {
public:
    StencilPainterLink(HDRMainWindow* window, IStencilPainter* painter);
    ~StencilPainterLink() override;
    void exec() override;

private:
    HDRMainWindow* m_pWindow;
    IStencilPainter* m_pPainter;
};

// The dock's web and video buttons: the window's animation exports. Installs itself in the dock for its
// lifetime; a child of the window.
class AnimationLink : public QObject, public IAnimationLink {
public:
    explicit AnimationLink(HDRMainWindow* window);
    ~AnimationLink() override;
    void saveWebAnimation(int quality, const QString& author, const QString& title) override;
    void saveAnimationVideo(int quality, const QString& author, const QString& title) override;

private:
    HDRMainWindow* m_pWindow;
};

// Builds the links through which the post-processing dock runs the spot-repair window on the window's result.
void InstallStencilPainter(HDRMainWindow* window, CStencilPainter* painter);

// Builds the compare dock ("compare_window", hidden) and installs it in the window.
void InstallCompareDock(HDRMainWindow* window);

// Builds the exposure dock ("m_pExposureSeriesDock", hidden) and installs it in the window.
void InstallExposureDock(HDRMainWindow* window);
// Builds the Exif dock ("m_pExifDock") and the histogram dock ("m_pHistogramDock"), both hidden, and installs
// them in the window; both open where the window's floating-dock placement puts them.
void InstallInfoDocks(HDRMainWindow* window);

class FloatingDockPlacement;
// The window's floating-dock placement ("floating_dock_placement"), made on first use.
FloatingDockPlacement* FloatingDocksOf(HDRMainWindow* window);
