// The dock of workflow stage 1: the picture of the current series as one row with its colour and weight-map
// thumbnails, the master mark, a delete button and the global-weight and exposure-value sliders. It also
// carries the series' weight preset into project files. Every action of the row leaves the dock as a signal
// of the same name, which the main window connects to its slots.
#pragma once

#include "gui/widgets/hdr_dialogs.h"
#include "model/project/IProject.h"

#include <QGroupBox>

#include <functional>

class CExposure;
class CExposureSeries;
class HDRExposureLabel;
class HDRSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

typedef float f32;

class HDRExposureGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit HDRExposureGroupBox(QWidget* parent = nullptr);
    ~HDRExposureGroupBox() override;

    // Shows the picture (null: the empty, hidden row); thumbnailsOnly renders the two thumbnails anew and
    // changes nothing else.
    void setExposure(CExposure* exposure, bool thumbnailsOnly);
    void setLabelsSelected(bool colour, bool weightMap);
    CExposure* exposure() const { return m_pExposure; }

    HDRExposureLabel* m_pColourLabel = nullptr;
    HDRExposureLabel* m_pWeightLabel = nullptr;
    QLabel* m_pMasterLabel = nullptr;
    QCheckBox* m_pSyntheticBox = nullptr;
    QPushButton* m_pDeleteButton = nullptr;
    HDRSlider* m_pWeightSlider = nullptr;
    HDRSlider* m_pExposureSlider = nullptr;
    QWidget* m_pSpacer = nullptr;

signals:
    void activateExposure(CExposure* exposure, bool active);
    void syntheticExposure(CExposure* exposure);
    void deleteExposure(CExposure* exposure);
    void displayExposureColour(CExposure* exposure);
    void displayExposureWeightmap(CExposure* exposure);
    void selectWeightColor();
    void globalWeightChanged(CExposure* exposure, f32 weight);
    void synExposureValueChanged(CExposure* exposure, f32 value);

public slots:
    void activateClicked(bool checked);
    void setMasterClicked() {}
    void syntheticClicked();
    void deleteClicked();
    void labelClicked();
    void upButtonClicked();
    void downButtonClicked();
    void sliderWeightValueChanged();
    void sliderSynExposureValueChanged();

private:
    void renderThumbnails(CExposure* exposure);
    void enableControls(bool on);
    // Exchanges the picture with its neighbour (+1 or -1) and has the series recomputed.
    void moveBy(int step);

    CExposure* m_pExposure = nullptr;
};

class HDRExposureDockWidget : public HDRDockWidget, public IProject {
    Q_OBJECT
public:
    HDRExposureDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRExposureDockWidget() override;

    void getInfoText(QString& text) override;

    // thumbnailsOnly: renders the first picture's thumbnails anew; otherwise shows the series' first picture,
    // or empties the row without a series or pictures.
    void setSeries(CExposureSeries* series, bool thumbnailsOnly);
    void scrollToTop();
    int indexOfRow(QObject* row) const { return row == m_pRow ? 0 : -1; }

    bool saveToProject(QSettings* settings, const FolderHandle& dataFolder) override;
    void loadFromProject(QSettings* settings, const FolderHandle& dataFolder) override;

    HDRExposureGroupBox* row() const { return m_pRow; }
    QComboBox* presetCombo() const { return m_pPresetCombo; }

    // How the main window recomputes its series after two pictures were exchanged.
    void setRecalculate(std::function<void()> recalculate) { m_recalculate = std::move(recalculate); }
    void recalculate() const {
        if (m_recalculate)
            m_recalculate();
    }

signals:
    void activateExposure(CExposure* exposure, bool active);
    void syntheticExposure(CExposure* exposure);
    void deleteExposure(CExposure* exposure);
    void displayExposureColour(CExposure* exposure);
    void displayExposureWeightmap(CExposure* exposure);
    void globalWeightChanged(CExposure* exposure, f32 weight);
    void synExposureValueChanged(CExposure* exposure, f32 value);

public slots:
    void resetLabelHighlights();
    void ResetPresetToIndex(int index);
    void comboBoxIndexChanged(int index);
    void selectWeightColor() {}

private:
    QGroupBox* m_pPresetBox = nullptr;
    QComboBox* m_pPresetCombo = nullptr;
    HDRExposureGroupBox* m_pRow = nullptr;
    int m_iRows = 0;
    std::function<void()> m_recalculate;
};
