// The main window's image tools: the geometry painter, the texture selector and the crop window, built once as
// its children, and the small links through which the post-processing dock and the save operations reach
// them. Each link lives as a child of its dialog, so it goes with it.
#include "program/HDRMainWindow.h"

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/operators/post_processing_links.h"
#include "gui/tools/crop_window.h"
#include "gui/tools/geometry_painter.h"
#include "gui/tools/texture_selector.h"
#include "gui/widgets/hdrslider.h"

#include <QPointer>

namespace {

// While it exists, the dock reaches the painter through this link: the constructor registers it in
// the dock's static setter and the destructor takes it out, so the dock keeps no pointer to a link
// that is gone.
class GeometryPainterLink : public QObject, public IGeometryPainterLink {
public:
    explicit GeometryPainterLink(CGeometryPainter* painter) : QObject(painter), m_pPainter(painter) {
        HDRPostProcessingDockWidget::setGeometryPainter(this);
    }
    // Clears the registration whichever link is set, so a second painter must not be created
    // before the first link has gone.
    ~GeometryPainterLink() override { HDRPostProcessingDockWidget::setGeometryPainter(nullptr); }
    void exec(HDRPositionPicker* picker, const QString& title) override {
        if (m_pPainter)
            m_pPainter->exec(picker, title);
    }

private:
    // Empties itself when the painter is destroyed; the painter deletes this link as its child
    // only after that, so exec() needs the check.
    QPointer<CGeometryPainter> m_pPainter;
};

class TextureSelectorLink : public QObject, public ITextureSelectorLink {
public:
    explicit TextureSelectorLink(CTextureSelector* selector) : QObject(selector), m_pSelector(selector) {
        HDRPostProcessingDockWidget::setTextureSelector(this);
    }
    ~TextureSelectorLink() override { HDRPostProcessingDockWidget::setTextureSelector(nullptr); }
    // Gives -1 without a slider. With the selector gone it gives the slider's present value, so
    // the caller sees an unchanged choice.
    int selectFor(HDRSlider* slider) override {
        if (!slider)
            return -1;
        return m_pSelector ? m_pSelector->selectFor(slider) : slider->value();
    }

private:
    QPointer<CTextureSelector> m_pSelector;
};

class CropWindowLink : public QObject, public ICropWindow {
public:
    explicit CropWindowLink(CCropWindow* window) : QObject(window), m_pWindow(window) {}
    void resetControls() override {
        if (m_pWindow)
            m_pWindow->resetControls();
    }
    CropResult execCrop() override { return m_pWindow ? m_pWindow->execCrop() : CropResult(); }

private:
    QPointer<CCropWindow> m_pWindow;
};

} // namespace

// The object name is the key by which applyShortcuts() and updateGeometryPainterIfVisible() find
// the painter again, since no member holds it; a rename has to be made in all three places.
void HDRMainWindow::createGeometryPainter() {
    auto* painter = new CGeometryPainter(this);
    painter->setObjectName("geometry_painter_window");
    new GeometryPainterLink(painter);
}

void HDRMainWindow::createTextureSelector() {
    auto* selector = new CTextureSelector(this);
    selector->setObjectName("texture_selector_window");
    new TextureSelectorLink(selector);
}

void HDRMainWindow::createCropWindow() {
    auto* window = new CCropWindow(this);
    window->setObjectName("crop_window");
    auto* link = new CropWindowLink(window);
    // The interface pointer is taken while the link is whole: destroyed comes from the QObject
    // destructor, when the ICropWindow part is already gone. The handler only compares the
    // address, and leaves m_pCropWindow alone if another crop window has been installed since.
    ICropWindow* installed = link;
    installCropWindow(installed);
    connect(link, &QObject::destroyed, this, [this, installed] {
        if (m_pCropWindow == installed)
            m_pCropWindow = nullptr;
    });
}

void HDRMainWindow::updateGeometryPainterIfVisible() {
    if (auto* painter = findChild<CGeometryPainter*>("geometry_painter_window", Qt::FindDirectChildrenOnly))
        painter->updateControlsIfVisible();
}
