// The main window's share of the presets dock: it is built with the other stage docks, hidden, and handed to
// the window, whose two apply slots answer the dock's signals and whose calculations pause its preview timer.
#include "program/HDRMainWindow.h"

#include "gui/operators/HDRPresetCombineWindow.h"
#include "gui/operators/HDRPresetsDockWidget.h"

void HDRMainWindow::createPresetsDock() {
    auto* dock = new HDRPresetsDockWidget(tr("Voreinstellungen"), this);
    dock->setObjectName("m_pPresetsDockWidget");
    dock->hide();
    installPresetsDock(dock);
    connect(dock, qOverload<CPostProcessing*, HDRPresetGroupBox*>(&HDRPresetsDockWidget::updatePostProcessing), this,
            [this](CPostProcessing* stack, HDRPresetGroupBox* tile) { updatePostProcessing(stack, tile); });
    connect(dock, qOverload<CPostProcessing*, HDRPresetGroupBox*, bool>(&HDRPresetsDockWidget::updatePostProcessing),
            this, [this](CPostProcessing* stack, HDRPresetGroupBox* tile, bool thumbnail) {
                updatePostProcessing(stack, tile, thumbnail);
            });
    connect(dock, &HDRPresetsDockWidget::combineClicked, this, &HDRMainWindow::presetCombineClicked);
}

void HDRMainWindow::createPresetCombineWindow() {
    if (!m_pPresets)
        return;
    m_pPresetCombineWindow = new HDRPresetCombineWindow(this, m_pPresets->dockWidget());
}
