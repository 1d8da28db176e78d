// The parts of the main window that the workflow and processing slots drive but that are windows and docks
// of their own: each is reached through the small interface below, which the part implements and the main
// window is handed (HDRMainWindow::install*). A part that was never handed over counts as absent: a dock
// counts as hidden and its calls are skipped, a window is not run.
#pragma once

#include "gui/operators/presets_dock_interface.h"
#include "model/exposure/CExposureSeries.h"
#include "pipeline/CropData.h"

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

class CExposure;
class HDRDockWidget;
class QTimer;

// The dock of workflow stage 1: one row per picture of the series. Its signals (activateExposure,
// syntheticExposure, deleteExposure, displayExposureColour, displayExposureWeightmap, globalWeightChanged,
// synExposureValueChanged, weightSliderUpdated) reach the main window's slots of the same names.
class IExposureDock {
public:
    virtual ~IExposureDock() = default;
    virtual HDRDockWidget* dockWidget() = 0;
    // thumbnailsOnly: only the pictures' thumbnails are rendered anew.
    virtual void setSeries(CExposureSeries* series, bool thumbnailsOnly) = 0;
    virtual void resetLabelHighlights() = 0;
    virtual void resetDisplayToggle(CExposureSeries* series) = 0;
    virtual void ResetPresetToIndex(int index) = 0;
    virtual void scrollToTop() = 0;
};

class IExifDock {
public:
    virtual ~IExifDock() = default;
    virtual QWidget* dockWidget() = 0;
    virtual void setExposure(CExposure* exposure) = 0;
    virtual void expandDefaultSections() = 0;
};

class IHistogramDock {
public:
    virtual ~IHistogramDock() = default;
    virtual QWidget* dockWidget() = 0;
    // The size of its picture label.
    virtual QSize pictureSize() const = 0;
    virtual void setPicture(const QPixmap& picture) = 0;
    // The five check boxes: luminance, red, green, blue, cumulative (1 checked, 0 not).
    virtual void channels(int flags[5]) const = 0;
};

class ICompareDock {
public:
    virtual ~ICompareDock() = default;
    virtual QWidget* dockWidget() = 0;
    virtual void updateIfVisible() = 0;
    virtual void reset() = 0;
    // Floating: at least its docked size (adjusted to it when asked); docked: its fixed size.
    virtual void updateFloatingSize(bool adjust) { (void)adjust; }
};

class ICropWindow {
public:
    virtual ~ICropWindow() = default;
    virtual void resetControls() = 0;
    // Runs the crop and subtitle dialog modally (status 0 accepted, 1 not).
    virtual CropResult execCrop() = 0;
};

// The options window, run modally by "Einstellungen...".
class IOptionsWindow {
public:
    virtual ~IOptionsWindow() = default;
    virtual int exec() = 0;
    // Whether the options were applied during the last run.
    virtual bool changed() const = 0;
    // The default folders of exposure series and single images; empty when none is set.
    virtual QString defaultSeriesPath() const = 0;
    virtual QString defaultImagePath() const = 0;
    // The default folder of result pictures; empty when none is set.
    virtual QString defaultResultPath() const = 0;
    // The default folder of projects; empty when none is set.
    virtual QString defaultProjectPath() const { return QString(); }
    // The external editor program; empty when none is chosen.
    virtual QString externalEditor() const = 0;
    // Lets the user choose the external editor in the program chooser, then applies and saves the options.
    virtual void chooseExternalEditor() = 0;
};

// The RAW development window: run modally before a new series when it asks to be shown every time. Its
// settings are read through IRawDevelopmentOptions.
class IRawDevelopmentWindow {
public:
    virtual ~IRawDevelopmentWindow() = default;
    virtual int exec() = 0;
    // The on/off states of its six option groups: remembered, all switched off, and put back (opening from
    // the command line switches them off while it loads).
    virtual void saveGroupStates() {}
    virtual void clearGroupStates() {}
    virtual void restoreGroupStates() {}
};

// The batch window in batch or browser mode. After its modal run it hands back a series list or a list of
// file names (either may be empty); taking them empties them.
class IBatchWindow {
public:
    virtual ~IBatchWindow() = default;
    virtual void setBrowserMode(bool browser) = 0;
    // The folder a drop names, which the browser opens on next.
    virtual void setDroppedPath(const QString& path) { Q_UNUSED(path); }
    virtual int exec() = 0;
    virtual VecSExp takeSeriesList() = 0;
    virtual QStringList takeFileNames() = 0;
};
