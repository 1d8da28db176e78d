// The RAW development window: the options every loader reads (image type, scaling, colour space, white
// balance, denoising, exposure optimisation, alignment, de-ghosting), of which only the colour-space and
// white-balance groups are shown; and the white-balance chooser with its colour-temperature strip.
//
// The controls are the options. Loader threads and series jobs must not touch widgets, so every accessor
// reads a mirror of plain values that the window refreshes on the interface thread after each control
// change, reset and group-state change.
#pragma once

#include "gui/widgets/hdr_dialogs.h"
#include "model/services/IRawDevelopmentOptions.h"

#include <QLabel>
#include <QMutex>
#include <QSpinBox>
#include <QString>

typedef float f32;

class HDRSlider;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFocusEvent;
class QGroupBox;
class QListWidget;
class QMouseEvent;
class QPushButton;

// The temperature spin box: reports when it takes the focus.
class HDRWhiteBalanceSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
signals:
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// The colour-temperature strip: a press or a drag reports the kelvin under the pointer (not clamped).
class HDRWhiteBalanceLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void valueSelected(f32 kelvin);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void report(QMouseEvent* event);
};

class HDRRAWDevelopmentWindow : public HDRInfoDialog, public IRawDevelopmentOptions {
    Q_OBJECT
public:
    explicit HDRRAWDevelopmentWindow(QWidget* parent = nullptr);
    ~HDRRAWDevelopmentWindow() override;

    static HDRRAWDevelopmentWindow* instance();
    static QString showAgainFile();

    // IRawDevelopmentOptions, answered from the mirror.
    int imageType() const override;
    double scalingPercent() const override;
    int scalingMethod() const override;
    bool colourSpaceActive() const override;
    int colourSpace() const override;
    bool whiteBalanceActive() const override;
    float colourTemperature() const override;
    bool denoiseActive() const override;
    int denoiseQuality() const override;
    float denoiseSharpness() const override;
    bool denoiseDarkImages() const override;
    bool correctHotPixels() const override;
    bool exposureOptimisationActive() const override;
    bool optimiseExposure() const override;
    bool optimiseDarkColours() const override;
    bool alignmentActive() const override;
    bool correctShift() const override;
    bool correctRotation() const override;
    bool correctZoom() const override;
    bool correctMotion() const override;
    bool correctMicroDetails() const override;
    int alignQuality() const override;
    float searchRadius() const override;
    float alignAccuracy() const override;
    bool useGeneticAlgorithm() const override;
    bool autoCrop() const override;
    int alignInterpolation() const override;
    bool deghostActive() const override;
    bool useLocalMTB() const override;
    float deghostStrength() const override;
    bool alwaysShow() const override;

    void saveGroupStates();
    void restoreGroupStates();
    void clearGroupStates();

    // Draws the strip with its marker at the temperature and stores the temperature the strip shows.
    void setColourTemperature(float kelvin);

    // Controls reached by the window's owner and the tests.
    QGroupBox* m_pImageTypeGroup = nullptr;
    QPushButton* m_pImageTypeButton[9] = {};
    QGroupBox* m_pScalingGroup = nullptr;
    QDoubleSpinBox* m_pScalingSpinBox = nullptr;
    QComboBox* m_pScalingMethodComboBox = nullptr;
    QGroupBox* m_pColourSpaceGroup = nullptr;
    QComboBox* m_pColourSpaceComboBox = nullptr;
    QGroupBox* m_pWhiteBalanceGroup = nullptr;
    QListWidget* m_pWhiteBalanceList = nullptr;
    QLabel* m_pMinTemperatureLabel = nullptr;
    QLabel* m_pTemperatureCaption = nullptr;
    HDRWhiteBalanceSpinBox* m_pTemperatureSpinBox = nullptr;
    QLabel* m_pMaxTemperatureLabel = nullptr;
    HDRWhiteBalanceLabel* m_pTemperatureStrip = nullptr;
    QGroupBox* m_pDenoiseGroup = nullptr;
    QPushButton* m_pDenoiseQualityButton[3] = {};
    HDRSlider* m_pDenoiseSlider = nullptr;
    QCheckBox* m_pDenoiseDarkCheckBox = nullptr;
    QCheckBox* m_pHotPixelCheckBox = nullptr;
    QGroupBox* m_pOptimizeGroup = nullptr;
    QCheckBox* m_pOptimizeCheckBox[4] = {};
    QGroupBox* m_pAlignGroup = nullptr;
    QPushButton* m_pAlignQualityButton[4] = {};
    QCheckBox* m_pCorrectionCheckBox[5] = {};
    HDRSlider* m_pSearchRadiusSlider = nullptr;
    HDRSlider* m_pAccuracySlider = nullptr;
    QCheckBox* m_pGeneticCheckBox = nullptr;
    QCheckBox* m_pAutoCropCheckBox = nullptr;
    QComboBox* m_pInterpolationComboBox = nullptr;
    QGroupBox* m_pDeghostGroup = nullptr;
    QCheckBox* m_pLocalMTBCheckBox = nullptr;
    HDRSlider* m_pDeghostSlider = nullptr;
    QCheckBox* m_pPanoramaCheckBox = nullptr;
    QPushButton* m_pConfirmButton = nullptr;
    QPushButton* m_pDefaultButton = nullptr;
    QCheckBox* m_pShowAgainCheckBox = nullptr;

signals:
    void closed();

public slots:
    void whiteBalanceSelected(int row);
    void whiteBalanceSelected(f32 kelvin);
    void whiteBalanceSpinboxUpdated();
    void whiteBalanceSpinboxChanged();
    void alignmentAlgorithmSelected();
    void showAgainClicked();
    void confirmClicked();
    void defaultClicked();
    void imageTypeClicked();
    void denoiseQualityClicked();
    void alignQualityClicked();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Mirror {
        int imageType = 0;
        double scalingPercent = 100.0;
        int scalingMethod = 4;
        bool colourSpaceActive = false;
        int colourSpace = 1;
        bool whiteBalanceActive = false;
        float colourTemperature = -1.0f;
        bool denoiseActive = false;
        int denoiseQuality = 0;
        float denoiseSharpness = 24.0f / 99.0f;
        bool denoiseDarkImages = true;
        bool correctHotPixels = false;
        bool exposureOptimisationActive = false;
        bool optimiseExposure = true;
        bool optimiseDarkColours = false;
        bool alignmentActive = false;
        bool corrections[5] = {};
        int alignQuality = 1;
        float searchRadius = 0.5f;
        float alignAccuracy = 49.0f / 99.0f;
        bool useGeneticAlgorithm = false;
        bool autoCrop = false;
        int alignInterpolation = 0;
        bool deghostActive = false;
        bool useLocalMTB = true;
        float deghostStrength = 49.0f / 99.0f;
        bool alwaysShow = false;
    };

    Mirror mirror() const;
    void refreshMirror();
    void buildImageTypeGroup();
    void buildLeftColumn(class QVBoxLayout* column);
    void buildRightColumn(class QVBoxLayout* column);
    void buildWhiteBalanceGroup();
    QGroupBox* makeGroup(const QString& title, const QString& tooltip, bool checkable);
    void setSpinBoxStyle(bool visible);

    bool m_bColourSpaceSaved = false;
    bool m_bWhiteBalanceSaved = false;
    bool m_bDenoiseSaved = false;
    bool m_bOptimizeSaved = false;
    bool m_bAlignSaved = false;
    bool m_bDeghostSaved = false;
    float m_fTemperature = -1.0f;
    QString m_sSavedInfoText;

    mutable QMutex m_mirrorLock;
    Mirror m_mirror;
};
