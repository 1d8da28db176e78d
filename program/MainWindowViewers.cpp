// The main window's viewer windows: the panorama viewer and the sequence player, built once as its children
// and run modally from their actions.
#include "program/HDRMainWindow.h"

#include "gui/viewers/panorama_view.h"
#include "gui/viewers/sequence_player.h"

void HDRMainWindow::createPanoramaView() { (new HDRPanoramaView(this))->setObjectName("panorama_window"); }

void HDRMainWindow::createSequencePlayer() { (new CSequencePlayer(this))->setObjectName("sequence_player_window"); }

void HDRMainWindow::panoramaView() {
    count("m_iPanoramaViewerOpened");
    if (auto* viewer = findChild<HDRPanoramaView*>("panorama_window", Qt::FindDirectChildrenOnly))
        viewer->exec();
}

void HDRMainWindow::sequencePlayer() {
    // The key names no counter of the statistics: nothing is counted, but the statistics file is written again.
    count("m_iSequencePlayerOpened");
    if (auto* player = findChild<CSequencePlayer*>("sequence_player_window", Qt::FindDirectChildrenOnly))
        player->exec();
}

void HDRMainWindow::resetViewerWindows() {
    if (auto* viewer = findChild<HDRPanoramaView*>("panorama_window", Qt::FindDirectChildrenOnly))
        viewer->resetClicked();
    if (auto* player = findChild<CSequencePlayer*>("sequence_player_window", Qt::FindDirectChildrenOnly))
        player->initDefaults();
}
