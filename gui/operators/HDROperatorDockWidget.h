// The dock of workflow stage 2: it chooses the HDR merge operator of the current exposure series from the
// compiled-in operator description and keeps that operator's parameter sliders. The series merge, the main
// window and the batch run read the chosen kernel name and a parameter block from it.
#pragma once

#include "gui/widgets/hdr_dialogs.h"
#include "model/project/IProject.h"

#include <QString>

#include <array>
#include <vector>

class HDRSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QGroupBox;
class QListWidgetItem;
class QStackedWidget;
class _QListWidgetWithContextMenu;

class HDROperatorDockWidget;
// The one HDR operator dock of the program (null before it is built and after it is gone).
extern HDROperatorDockWidget* g_pHDROperatorDock;

class HDROperatorDockWidget : public HDRDockWidget, public IProject {
    Q_OBJECT
public:
    static constexpr const char* kDescriptionPath = ":/operators/HDROperators.xml";
    // Parameter slots per operator and floats per slot of a parameter block (10240 bytes in all).
    static constexpr int kSlots = 10;
    static constexpr int kSetsPerSlot = 256;
    static constexpr int kBlockFloats = kSlots * kSetsPerSlot;

    // The description path is for tests; the program always reads the compiled-in resource.
    HDROperatorDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                          const QString& descriptionPath = QString::fromLatin1(kDescriptionPath));
    ~HDROperatorDockWidget() override;

    void getInfoText(QString& text) override;

    // Writes "OperatorDock/Preset", "OperatorDock/Operator", every slider's parameter key, then the Kompression
    // value and the depth-map smoothing and inversion.
    bool saveToProject(QSettings* settings, const FolderHandle& dataFolder) override;
    // Reads them back with the dock's signals blocked; the preset index is restored without applying it,
    // because the operator and its sliders come from their own keys.
    void loadFromProject(QSettings* settings, const FolderHandle& dataFolder) override;

    // The kernel of the current operator; empty when the description offered none.
    QString currentKernelName() const;
    // Fills a caller-owned block of kBlockFloats floats: set 0 of slot i is the relative value of the current
    // operator's slider in slot i, every other float 0. All zero when the description offered no operator.
    void currentOperatorParameters(float* block) const;

    // Sets every slider of the operator at `row` back to its default, without signals.
    void resetOperatorSliders(int row);

    // Sets the preset combo to "HDR Preset Entropie weich", which applies it.
    void selectDefaultPreset();
    // True when the current operator or one of its sliders no longer shows the current preset's values.
    bool presetMismatch() const;
    // Refills the smoothing combo for the current operator and shows the entry its smoothing matches.
    void updateSmoothingCombo();

    // Every operator back to its defaults, row 1 current (row 0 with a single operator), Kompression back to
    // its default and its curve redrawn.
    void resetAllOperators();
    // Shows the current series' dynamic range; without a series the label keeps its text.
    void updateDynamicRangeLabel();
    // Draws the contrast curve of the Kompression value into the curve label.
    void drawSigmoidCurve();
    // Sets Kompression to (1 - mean luminance of the series result) ^ exponent, measuring again after each
    // setting until the mean moves by at most 0.01 (at least 2, at most 10 passes).
    void fitSigmoid(float exponent);

    QGroupBox* m_pPresetGroup = nullptr;
    QComboBox* m_pPresetCombo = nullptr;
    QGroupBox* m_pSmoothingGroup = nullptr;
    QComboBox* m_pSmoothingCombo = nullptr;

    _QListWidgetWithContextMenu* m_pOperatorList = nullptr;
    QGroupBox* m_pParameterGroup = nullptr;
    QStackedWidget* m_pParameterPages = nullptr;
    // One row per offered operator, ten slots indexed by the parameter's position within its operator.
    std::vector<std::array<HDRSlider*, kSlots>> m_pParameterSliders;
    int m_iOperatorCount = 0;

    QGroupBox* m_pDynamicGroup = nullptr;
    HDRSlider* m_pDynamicSlider = nullptr;
    QLabel* m_pSigmoidLabel = nullptr;
    QPushButton* m_pSigmoidDarkButton = nullptr;
    QPushButton* m_pSigmoidOptimalButton = nullptr;
    QPushButton* m_pSigmoidBrightButton = nullptr;
    QLabel* m_pDynamicRangeLabel = nullptr;

    QGroupBox* m_pDepthMapGroup = nullptr;
    QCheckBox* m_pDepthInvertButton = nullptr;
    HDRSlider* m_pDepthSmoothSlider = nullptr;
    QPushButton* m_pDepthSaveButton = nullptr;

signals:
    void operatorUpdated();
    void operatorUpdatedForced();

public slots:
    void operatorSelected(int row);
    void parameterSliderValueChanged();
    void itemDoubleClicked(QListWidgetItem* item);
    void listItemEntered(QListWidgetItem* item);
    void comboBoxIndexChanged(int index);
    void smoothingSelected(int index);
    void sigmoidSliderValueChanged();
    void sigmoidDarkButtonClicked();
    void sigmoidOptimalButtonClicked();
    void sigmoidBrightButtonClicked();
    void depthmapSmoothSliderValueChanged();
    void depthmapInvertButtonClicked();
    void depthmapSaveButtonClicked();

private:
    void buildFromDescription(const QString& path);
    // After the operator or a slider changed: marks the preset combo with entry 0 when it no longer holds.
    void checkPreset();
    void buildDynamicGroup();
    void buildDepthMapGroup();
    // Runs a fit button: counts its statistics key when there is a statistics object, then fits.
    void fitWithStatistic(const char* key, float exponent);
};
