// The compare dock as the main window holds it: built once as its child, reading the window's buffers, and
// reached through the window's compare-dock interface.
#include "program/FloatingDockPlacement.h"
#include "program/HDRMainWindow.h"
#include "program/MainWindowParts.h"
#include "program/post_processing_adapters.h"

#include "gui/tools/compare_dock.h"

#include <QPointer>

namespace {

// One object serves both directions: the main window drives the dock through ICompareDock, and the
// dock fetches its pictures through ICompareSource.
class CompareDockLink : public QObject, public ICompareDock, public ICompareSource {
public:
    // As a child of the dock the link is deleted along with it and needs no other owner.
    CompareDockLink(HDRMainWindow* window, CCompareDockWidget* dock) : QObject(dock), m_pWindow(window), m_pDock(dock) {
        dock->setSource(this);
    }
    QWidget* dockWidget() override { return m_pDock; }
    void updateIfVisible() override {
        if (m_pDock)
            m_pDock->updateIfVisible();
    }
    void reset() override {
        if (m_pDock)
            m_pDock->reset();
    }
    void updateFloatingSize(bool adjust) override {
        if (m_pDock)
            m_pDock->updateFloatingSize(adjust);
    }
    bool isExposureDockVisible() const override { return m_pWindow->isExposureDockVisible(); }
    const quint16* exposureBuffer(int& width, int& height) const override {
        return m_pWindow->currentExposureBuffer(width, height);
    }
    const quint16* seriesBuffer(int& width, int& height) const override {
        return m_pWindow->currentSeriesBuffer(width, height);
    }
    const quint16* displayBuffer(int& width, int& height) const override {
        return m_pWindow->currentDisplayBuffer(width, height);
    }

private:
    // A plain pointer is enough here: the dock is created as a child of the window, and the link
    // as a child of the dock, so neither outlives the window.
    HDRMainWindow* m_pWindow;
    QPointer<CCompareDockWidget> m_pDock;
};

} // namespace

void InstallCompareDock(HDRMainWindow* window) {
    auto* dock = new CCompareDockWidget(HDRMainWindow::tr("Compare Window"), window);
    dock->setObjectName("compare_window");
    dock->setVisible(false);
    auto* link = new CompareDockLink(window, dock);
    window->installCompareDock(link);
    QObject::connect(dock, &CCompareDockWidget::SigClosed, window, &HDRMainWindow::OnCompareWindowClosed);
    // The placement is shared with the other floating docks and is created by whichever caller
    // asks first, so the order of the install functions does not matter.
    FloatingDocksOf(window)->watch(dock);
}
