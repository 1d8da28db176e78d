// What the batch window needs of its neighbours: the HDR operator dock (its preset list, operator and
// parameter block, Kompression), the presets dock (its tiles' titles and stacks) and the main window with
// its options, info dock, post-processing dock and RAW development window. The window holds only these small
// interfaces; the program hands it adapters to the real docks and windows. Every call is made on the
// interface thread.
#pragma once

#include <QString>
#include <QStringList>

class CPostProcessing;

class IBatchOperatorDock {
public:
    virtual ~IBatchOperatorDock() = default;
    // The item texts of the dock's preset list, in order, and its current text.
    virtual QStringList presetTexts() const = 0;
    virtual QString currentPresetText() const = 0;
    // Sets the dock's preset list to the entry whose text equals `text` exactly, with the dock's signals
    // blocked; nothing happens when no entry matches.
    virtual void selectPresetQuietly(const QString& text) = 0;
    // The kernel of the selected HDR operator and its 10 x 256-float parameter block (written into `block`).
    virtual QString currentKernelName() const = 0;
    virtual void currentOperatorParameters(float* block) const = 0;
    // The dock's "Kompression" value.
    virtual float compression() const = 0;
};

class IBatchPresetSource {
public:
    virtual ~IBatchPresetSource() = default;
    // The preset tiles in tile order: how many, their titles and their stacks (null outside the range).
    virtual int presetCount() const = 0;
    virtual QString presetTitle(int index) const = 0;
    virtual CPostProcessing* presetAt(int index) const = 0;
};

// The main window's side. The defaults answer as if nothing were there: height 0, no folders, structure
// type 0 (sets ignored), no RAW window, no presets timer, an info dock without text.
class IBatchWindowHost {
public:
    virtual ~IBatchWindowHost() = default;
    virtual int mainWindowHeight() const { return 0; }
    // The options' default folders (empty when none is set).
    virtual QString defaultImagePath() const { return QString(); }
    virtual QString defaultSeriesPath() const { return QString(); }
    virtual QString defaultResultPath() const { return QString(); }
    // The post-processing dock's structure-assistant type.
    virtual int structureType() const { return 0; }
    virtual void setStructureType(int type) { (void)type; }
    // Shows the RAW development window; its closing reaches HDRBatchWindow::rawDevelopmentClosed().
    virtual void showRawDevelopment() {}
    // Holds (true) or releases (false) the presets dock's preview timer.
    virtual void pausePresetsTimer(bool paused) { (void)paused; }
    // The info dock: its current text, the text it restores after a dialog, hiding it, and the main window's
    // info action.
    virtual QString infoText() const { return QString(); }
    virtual void setInfoText(const QString& html) { (void)html; }
    virtual QString savedInfoText() const { return QString(); }
    virtual void setSavedInfoText(const QString& html) { (void)html; }
    virtual void hideInfoDock() {}
    virtual bool isInfoChecked() const { return false; }
};
