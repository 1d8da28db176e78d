// The preset combination window: joins two presets of the presets dock, A's operators followed by B's, into a
// new user preset. The two sources and the result show as preview tiles; confirming asks for a name and hands
// the result to the presets dock. The main window builds it once and runs it modally for every combination.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

#include <QString>

class CPostProcessing;
class HDRPresetGroupBox;
class HDRPresetsDockWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QTabWidget;

class HDRPresetCombineWindow : public HDRInfoDialog {
    Q_OBJECT
public:
    // presetsDock: the presets dock (an HDRPresetsDockWidget; not owned).
    HDRPresetCombineWindow(QWidget* parent, QObject* presetsDock);
    ~HDRPresetCombineWindow() override;

    // The parts tests reach.
    QPushButton* confirmButton() const { return m_pConfirmButton; }
    QPushButton* cancelButton() const { return m_pCancelButton; }
    QTabWidget* tabWidget() const { return m_pTabWidget; }
    QComboBox* presetBoxA() const { return m_pPresetBoxA; }
    QComboBox* presetBoxB() const { return m_pPresetBoxB; }
    HDRPresetGroupBox* tileA() const { return m_pTileA; }
    HDRPresetGroupBox* tileB() const { return m_pTileB; }
    HDRPresetGroupBox* resultTile() const { return m_pResultTile; }
    // Why the combination cannot be kept; empty while it can.
    QLabel* problemLabel() const { return m_pProblemLabel; }
    const QString& resultPath() const { return m_sResultPath; }

public slots:
    void confirmClicked();
    void cancelClicked();
    void tabChanged(int index);
    void presetSelected(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    HDRPresetsDockWidget* dock() const;
    // "_tempA.ini" and "_tempB.ini" in the per-user settings folder.
    static QString tempPath(char which);
    // Shows the stack in the tile from the file at path, or, when that file could not be written, from
    // the stack in memory, so that the tile still shows what was chosen.
    static void showStack(HDRPresetGroupBox* tile, const QString& path, const CPostProcessing& stack, bool written);

    QObject* m_pPresetsDock = nullptr;
    QPushButton* m_pConfirmButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    QLabel* m_pProblemLabel = nullptr;
    QTabWidget* m_pTabWidget = nullptr;
    QComboBox* m_pPresetBoxA = nullptr;
    QComboBox* m_pPresetBoxB = nullptr;
    HDRPresetGroupBox* m_pTileA = nullptr;
    HDRPresetGroupBox* m_pTileB = nullptr;
    HDRPresetGroupBox* m_pResultTile = nullptr;
    QString m_sResultPath;
    bool m_bConfirmed = false;
    // The info dock's text while the window shows, given back when it ends.
    QString m_sSavedInfoText;
    bool m_bInfoSaved = false;
};
