// The presets dock, the dock of the tone-mapping stage: every factory and user preset as a tile with a live
// thumbnail of the open picture, eight category filters, the preset file operations behind the tiles'
// buttons, and the dock's share of project files. A click on a tile asks the main window to apply its stack.
#pragma once

#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/post_processing_links.h"
#include "gui/operators/presets_dock_interface.h"
#include "gui/widgets/hdr_dialogs.h"
#include "model/project/IProject.h"

#include <QPushButton>
#include <QString>
#include <QTimer>

#include <vector>

class CPostProcessing;
class QGridLayout;
class QScrollArea;
class QSettings;

// A category filter button: its caption and its category key.
class _QPushButton : public QPushButton {
public:
    _QPushButton(QWidget* parent, const QString& caption, const QString& category);
    ~_QPushButton() override;

    QString m_sCategory;
    QString m_sCaption;
};

class HDRPresetsDockWidget : public HDRDockWidget, public IProject, public IPresetsDock, public IPresetsDockLink {
    Q_OBJECT
public:
    HDRPresetsDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRPresetsDockWidget() override;

    // The folder of the factory presets, ending in "/": the program folder + "/settings/" unless set
    // otherwise (an empty folder brings the default back).
    static QString factoryFolder();
    static void setFactoryFolder(const QString& folder);
    // The per-user settings folder, ending in "/".
    static QString userFolder();

    // The import test of an outside preset file: 0 importable, 1 to 3 a header key missing ("TimeStamp",
    // "DisplayName", "Category"; 3 also for a file that is no preset at all, CPostProcessing::presetFileProblem),
    // 4 incompatible (family or version), 5 already installed, 6 an operator or slot the program does not know.
    // Reads only.
    static int checkPresetFile(const QString& path);

    HDRPresetGroupBox* addPresetTile(const QString& path);
    void updateFilterButtonStates();
    void relayoutTiles();
    void ensureSelectedVisible();
    void scrollToEnd();
    void selectFirstShownPreset();
    void updateMoveButtonStates();

    // --- previews and selection ---
    void updateAllPresets(bool restartPreviews) override;
    void stopPreviews() override;
    HDRPresetGroupBox* selectedPreset() const override;
    HDRPresetGroupBox* presetAt(int index) const;
    int presetCount() const { return int(m_tiles.size()); }
    void clearPreviews() override;
    void reloadAllPresets() override;
    void setGreyScale(float color, float saturation) override;
    void setFilmType(int index) override;
    void setStructureDetection(int type, float v0, float v1, float v2, float v3, float v4, bool flag, int c0, int c1,
                               int c2, int c3) override;

    // --- IPresetsDock ---
    HDRDockWidget* dockWidget() override { return this; }
    QTimer* previewTimer() override { return &m_previewTimer; }

    // --- IProject ---
    bool saveToProject(QSettings* settings, const FolderHandle& dataFolder) override;
    int saveError() const override { return m_iSaveError; }
    void loadFromProject(QSettings* settings, const FolderHandle& dataFolder) override;

    void getInfoText(QString& text) override;

    // The parts tests and the window reach.
    const std::vector<HDRPresetGroupBox*>& tiles() const { return m_tiles; }
    const std::vector<_QPushButton*>& filterButtons() const { return m_filterButtons; }
    QPushButton* combineButton() const { return m_pCombineButton; }
    QPushButton* importButton() const { return m_pImportButton; }
    QPushButton* exportButton() const { return m_pExportButton; }
    QScrollArea* tileArea() const { return m_pTileArea; }
    QWidget* filterPanel() const { return m_pFilterPanel; }
    int previewCounter() const { return m_iPreviewCounter; }

signals:
    void updatePostProcessing(CPostProcessing* stack, HDRPresetGroupBox* tile);
    void updatePostProcessing(CPostProcessing* stack, HDRPresetGroupBox* tile, bool thumbnail);
    void combineClicked();

public slots:
    void resetLabelHighlights() override;
    void resetCalculatedStates() override;
    void labelClicked(HDRPresetGroupBox* tile);
    void copyPresetClicked(HDRPresetGroupBox* tile, QString name);
    void deletePresetClicked(HDRPresetGroupBox* tile);
    void movePresetUpClicked(HDRPresetGroupBox* tile);
    void movePresetDownClicked(HDRPresetGroupBox* tile);
    QString createNewPresetFilePath();
    void createNewPresetFromFilePath(QString path);
    void combineButtonClicked();
    void filterButtonClicked();
    void importButtonClicked();
    void exportButtonClicked();

private slots:
    void createOnePreview();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int m_iSaveError = 0; // why the last save's preset copies could not be written (0: none known)
    void createFilterPanel();
    _QPushButton* addFilterButton(QWidget* parent, const QString& caption, const QString& category);
    // Stops the timer and waits (at most 2000 ms) while a thumbnail renders elsewhere; from inside a render
    // it only stops the timer. True when no render is in progress.
    bool waitForPreviews();
    bool hasSeries() const;
    // The start folder of the import and export dialogs: the options' result folder when one is set, else
    // the folder last used for presets, else the last dialog folder (each only while it is a folder), else
    // the home folder.
    static QString dialogStartFolder();
    // Remembers the folder of a file chosen in the import or export dialog as the folder last used for
    // presets, unless the options set a result folder (the dialogs then always start there).
    static void rememberPresetFolder(const QString& chosenPath);
    // Makes the tile applied and highlighted, or, with none, drops the current stacks.
    void moveWorkAwayFrom(HDRPresetGroupBox* tile);
    void removeTile(HDRPresetGroupBox* tile);
    void movePreset(HDRPresetGroupBox* tile, int step);

    std::vector<_QPushButton*> m_filterButtons;
    QPushButton* m_pCombineButton = nullptr;
    QPushButton* m_pImportButton = nullptr;
    QPushButton* m_pExportButton = nullptr;
    QWidget* m_pFilterPanel = nullptr;
    QScrollArea* m_pTileArea = nullptr;
    QWidget* m_pTileWidget = nullptr;
    QGridLayout* m_pTileGrid = nullptr;
    std::vector<HDRPresetGroupBox*> m_tiles;
    int m_iPendingVerScroll = -1;
    int m_iPendingHorScroll = -1;
    QString m_sInfoText;
    bool m_bAutoSelect = true;
    QTimer m_previewTimer;
    int m_iPreviewCounter = 0;
    // An update asked for while a thumbnail rendered; it runs when the render has ended.
    bool m_bUpdatePending = false;
};
