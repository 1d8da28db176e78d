// One preset tile: a group box titled with the preset's full display name, its 210 x 160 thumbnail and a
// column of small buttons (copy, reset, save, rename, delete, up, down). The tile owns the stack it loads
// from its preset file and renders its own thumbnail through it.
#pragma once

#include "gui/operators/presets_dock_interface.h"

#include <QGroupBox>
#include <QString>

class CPostProcessing;
class HDRExposureLabel;
class QPushButton;

class HDRPresetGroupBox : public QGroupBox, public IPresetTile {
    Q_OBJECT
public:
    explicit HDRPresetGroupBox(QWidget* parent = nullptr);
    ~HDRPresetGroupBox() override;

    // Sets the user flag and the buttons' visibility from the path, loads the file into the stack and
    // takes the stack's full display name as title.
    void setFilePath(const QString& path);
    void setHighlighted(bool on);
    bool isHighlighted() const;
    void clearPreview();
    // Renders the thumbnail of the current series through the stack and shows it.
    void renderPreview();
    void setResetEnabled(bool on);
    void setMoveButtonsEnabled(bool up, bool down);
    // Hides every button and shows the thumbnail without the selection frame.
    void hideButtons();
    // The modified mark: the reset button is enabled.
    bool isModified() const;

    // --- IPresetTile ---
    QSize previewLabelSize() const override;
    void updatePreview() override;
    void setCalculated(bool calculated) override { bCalculated = calculated; }
    void enablePresetButtons() override;

    CPostProcessing* stack() const { return m_pStack; }
    HDRExposureLabel* previewLabel() const { return m_pPreviewLabel; }
    QPushButton* renameButton() const { return m_pRenameButton; }
    QPushButton* resetButton() const { return m_pResetButton; }
    QPushButton* saveButton() const { return m_pSaveButton; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QPushButton* deleteButton() const { return m_pDeleteButton; }
    QPushButton* upButton() const { return m_pUpButton; }
    QPushButton* downButton() const { return m_pDownButton; }

    bool bUserPreset = false;
    bool bCalculated = false;
    bool bPreviewReady = false;
    bool bShown = true;

signals:
    void labelClicked(HDRPresetGroupBox* tile);
    void copyPresetClicked(HDRPresetGroupBox* tile, QString name);
    void deletePresetClicked(HDRPresetGroupBox* tile);
    void movePresetUpClicked(HDRPresetGroupBox* tile);
    void movePresetDownClicked(HDRPresetGroupBox* tile);

public slots:
    void labelClicked();
    void renameClicked();
    void reloadButtonClicked();
    void reloadClicked(bool refresh, bool ask);
    void saveClicked();
    void copyClicked();
    void deleteClicked();
    void moveUpClicked();
    void moveDownClicked();

private:
    QPushButton* makeButton(const char* icon, const char* tooltip);
    // Writes the stack to its file; on failure tells the user why, under the title, and keeps both buttons as
    // they are.
    bool saveStack(const QString& title);

    HDRExposureLabel* m_pPreviewLabel = nullptr;
    QPushButton* m_pRenameButton = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QPushButton* m_pSaveButton = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    QPushButton* m_pDeleteButton = nullptr;
    QPushButton* m_pUpButton = nullptr;
    QPushButton* m_pDownButton = nullptr;
    CPostProcessing* m_pStack = nullptr;
};

// Counts one use under the key when the main window has its statistics object.
void countPresetUse(const char* key);
// Tells the user under the (translated) title that `stack` could not be written as a preset file to path,
// and why (presetSaveProblem).
void reportPresetNotSaved(QWidget* parent, const QString& title, const CPostProcessing& stack, const QString& path);
// Why `stack` could not be written as a preset file at path, in the user's language, for a sentence that names
// the failure first: more operators than a preset may hold (CPostProcessing::isBeyondOperatorBound, which
// every write of a preset refuses), else what presetWriteProblem finds at path.
QString presetSaveProblem(const CPostProcessing& stack, const QString& path);
// Why a preset file cannot be written at path, in the user's language, for a sentence that names the
// failure first: the folder is missing, a folder holds the name, the disk is full or read-only, writing
// there is not allowed, or the system's own words. Found by a trial write of a preset's size beside the
// target, removed again.
QString presetWriteProblem(const QString& path);
// Removes the preset file at path; a name that holds nothing counts as removed. False when the name stays,
// with why in the user's language in `problem` (for a sentence that names the failure first): a folder holds
// the name, the disk is read-only, removing there is not allowed, the system holds the file, or the system's
// own words.
bool removePresetFile(const QString& path, QString* problem);
