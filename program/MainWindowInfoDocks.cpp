// The exposure, Exif and histogram docks as the main window holds them: built once as its children and
// reached through the window's dock interfaces.
#include "program/HDRMainWindow.h"
#include "program/MainWindowParts.h"
#include "program/post_processing_adapters.h"

#include "gui/viewers/hdr_exif_dock.h"
#include "gui/viewers/hdr_exposure_dock.h"
#include "gui/viewers/hdr_histogram_dock.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/viewers/preview_area.h"
#include "program/FloatingDockPlacement.h"

#include <QCheckBox>
#include <QPointer>

namespace {

// The link is a child of its dock, and the QPointer turns null when the dock is destroyed, so late
// calls do nothing. The two links below are built the same way.
class ExposureDockLink : public QObject, public IExposureDock {
public:
    explicit ExposureDockLink(HDRExposureDockWidget* dock) : QObject(dock), m_pDock(dock) {}
    HDRDockWidget* dockWidget() override { return m_pDock; }
    void setSeries(CExposureSeries* series, bool thumbnailsOnly) override {
        if (m_pDock)
            m_pDock->setSeries(series, thumbnailsOnly);
    }
    void resetLabelHighlights() override {
        if (m_pDock)
            m_pDock->resetLabelHighlights();
    }
    // The series makes no difference here; resetting the toggle comes down to clearing the label
    // highlights.
    void resetDisplayToggle(CExposureSeries* series) override {
        (void)series;
        resetLabelHighlights();
    }
    void ResetPresetToIndex(int index) override {
        if (m_pDock)
            m_pDock->ResetPresetToIndex(index);
    }
    void scrollToTop() override {
        if (m_pDock)
            m_pDock->scrollToTop();
    }

private:
    QPointer<HDRExposureDockWidget> m_pDock;
};

class ExifDockLink : public QObject, public IExifDock {
public:
    explicit ExifDockLink(HDRExifDockwidget* dock) : QObject(dock), m_pDock(dock) {}
    QWidget* dockWidget() override { return m_pDock; }
    void setExposure(CExposure* exposure) override {
        if (m_pDock)
            m_pDock->setExposure(exposure);
    }
    void expandDefaultSections() override {
        if (m_pDock)
            m_pDock->expandDefaultSections();
    }

private:
    QPointer<HDRExifDockwidget> m_pDock;
};

class HistogramDockLink : public QObject, public IHistogramDock {
public:
    explicit HistogramDockLink(HDRHistogramDockWidget* dock) : QObject(dock), m_pDock(dock) {}
    QWidget* dockWidget() override { return m_pDock; }
    // Without a dock the size is 0 by 0, which a caller that scales to it has to expect.
    QSize pictureSize() const override { return m_pDock ? m_pDock->m_pPicture->size() : QSize(0, 0); }
    void setPicture(const QPixmap& picture) override {
        if (m_pDock)
            m_pDock->setPixmap(picture);
    }
    // The caller's array must have room for five entries. They are zeroed first, so that all
    // channels read as off when the dock is gone. With only red and cumulative checked the result
    // is 0, 1, 0, 0, 1.
    void channels(int flags[5]) const override {
        for (int i = 0; i < 5; ++i)
            flags[i] = 0;
        if (!m_pDock)
            return;
        const QCheckBox* boxes[5] = {m_pDock->m_pLuminance, m_pDock->m_pRed, m_pDock->m_pGreen, m_pDock->m_pBlue,
                                     m_pDock->m_pCumulative};
        for (int i = 0; i < 5; ++i)
            flags[i] = boxes[i]->isChecked() ? 1 : 0;
    }

private:
    QPointer<HDRHistogramDockWidget> m_pDock;
};

} // namespace

void InstallExposureDock(HDRMainWindow* window) {
    auto* dock = new HDRExposureDockWidget(HDRMainWindow::tr("Belichtungsreihe"), window);
    dock->setObjectName("m_pExposureSeriesDock");
    dock->hide();
    // The callback keeps the plain window pointer, which holds because the dock is a child of that
    // window.
    dock->setRecalculate([window] { window->recalculateExposureSeries(); });
    window->installExposureDock(new ExposureDockLink(dock));
}

// Returns the window's one placement object and creates it on the first call. It is found again by
// name among the direct children, so no member of the window has to hold it.
FloatingDockPlacement* FloatingDocksOf(HDRMainWindow* window) {
    if (auto* placement = window->findChild<FloatingDockPlacement*>(QStringLiteral("floating_dock_placement"),
                                                                     Qt::FindDirectChildrenOnly))
        return placement;
    // The floating docks open over the picture, the preview's scroll area, once the preview is shown.
    auto* placement = new FloatingDockPlacement(window, [window]() -> QRect {
        // Looked up at each call, because the preview may be created or replaced after the
        // placement. The cast gives both branches of the conditional the same type.
        QWidget* area = window->m_pPreview ? static_cast<QWidget*>(window->m_pPreview->scrollArea()) : nullptr;
        // An empty rectangle stands for no picture area to open over yet.
        if (!area || !area->isVisible())
            return QRect();
        // Global coordinates, since floating docks are windows of their own: an area of 800 by 600
        // whose corner is at (100, 80) on the screen gives a rectangle at (100, 80) of that size.
        return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    });
    // The name must match the one searched for above; otherwise each call would create a further
    // placement.
    placement->setObjectName(QStringLiteral("floating_dock_placement"));
    return placement;
}

// Both docks start hidden. Their links are owned by the docks, so nothing has to be deleted here.
void InstallInfoDocks(HDRMainWindow* window) {
    auto* exif = new HDRExifDockwidget(HDRMainWindow::tr("Exif-Informationen"), window);
    exif->setObjectName("m_pExifDock");
    exif->hide();
    window->installExifDock(new ExifDockLink(exif));

    auto* histogram = new HDRHistogramDockWidget(HDRMainWindow::tr("HDR-Histogramm"), window);
    histogram->setObjectName("m_pHistogramDock");
    histogram->hide();
    window->installHistogramDock(new HistogramDockLink(histogram));

    FloatingDockPlacement* placement = FloatingDocksOf(window);
    placement->watch(exif);
    placement->watch(histogram);
}
