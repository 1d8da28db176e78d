// The program options: the "Einstellungen" dialog whose controls hold the options, the store "options.ini"
// in the per-user settings folder and the engine values the options set.
//
// The controls are the options. Readers on other threads (loader threads, series jobs, the batch thread)
// must not touch widgets, so every accessor reads a mirror of plain values that the dialog refreshes on the
// interface thread after each control change, reset, load and apply. On the interface thread the mirror
// always equals the controls, so unapplied edits are seen too.
#pragma once

#include "gui/widgets/hdr_dialogs.h"
#include "model/services/IViewOptions.h"

#include <QMutex>
#include <QString>

#include <cstdint>

class HDRSlider;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class HDROptionsWindow : public HDRInfoDialog, public IViewOptions {
    Q_OBJECT
public:
    explicit HDROptionsWindow(QWidget* parent = nullptr);
    ~HDROptionsWindow() override;

    // The one options window; null before it is built.
    static HDROptionsWindow* instance();

    // The text of folder field i (0 projects, 1 exposure series, 2 single images, 3 results); a text that
    // names no existing folder gives the current directory; an empty text stays empty.
    QString defaultPath(int i) const;
    QString defaultPath0() const { return defaultPath(0); }
    QString defaultSeriesPath() const { return defaultPath(1); }
    QString defaultImagePath() const { return defaultPath(2); }
    QString defaultResultPath() const { return defaultPath(3); }
    // The text of editor row i when it names an existing regular file that may be executed; else "".
    QString externalEditorPath(int i) const;
    QString selectedExternalEditor() const;
    int maxUndoLevels() const;
    double undoSafetyMemory() const;
    bool isGammaViewEnabled() const override;
    bool wasApplied() const;

    void loadOptions();
    void resetOptions(bool programTab, bool calculationTab);

    // The settings file's path.
    static QString optionsFile();

    // Controls the tests and the window's owner reach.
    QTabWidget* tabWidget() const { return m_pTabWidget; }
    QPushButton* applyButton() const { return m_pApplyButton; }
    QPushButton* confirmButton() const { return m_pConfirmButton; }
    QPushButton* cancelButton() const { return m_pCancelButton; }
    QPushButton* defaultButton() const { return m_pDefaultButton; }

    QLineEdit* m_pPathEdit[4] = {};
    QPushButton* m_pPathButton[4] = {};
    QLabel* m_pPathLabel[4] = {};
    QCheckBox* m_pExternalCheckBox[4] = {};
    QLineEdit* m_pExternalEdit[4] = {};
    QPushButton* m_pExternalButton[4] = {};
    QDoubleSpinBox* m_pGammaSpinBox = nullptr;
    QCheckBox* m_pGammaViewCheckBox = nullptr;
    QComboBox* m_pLanguageComboBox = nullptr;
    QCheckBox* m_pOpenCLCheckBox = nullptr;
    QCheckBox* m_pToolTipsCheckBox = nullptr;
    HDRSlider* m_pCompressionSlider = nullptr;
    QCheckBox* m_pUndoSaveCheckBox = nullptr;
    QComboBox* m_pUndoMaxAmount = nullptr;
    QDoubleSpinBox* m_pUndoSafetySpinBox = nullptr;
    QPushButton* m_pPreviewOneToOneButton = nullptr;
    QPushButton* m_pPreviewFastButton = nullptr;
    QDoubleSpinBox* m_pPreviewSizeSpinBox = nullptr;
    HDRSlider* m_pQualitySlider = nullptr;
    HDRSlider* m_pSuperquadricSlider = nullptr;
    QLabel* m_pQualityLabel = nullptr;
    QPushButton* m_pSampleRateButton[4] = {};
    QComboBox* m_pBlurModeComboBox = nullptr;
    HDRSlider* m_pOptimizeSlider = nullptr;
    QLabel* m_pOptimizeLabel = nullptr;
    HDRSlider* m_pTM3dRSlider = nullptr;
    QComboBox* m_pLuminancePresetsComboBox = nullptr;
    HDRSlider* m_pLuminanceRSlider = nullptr;
    HDRSlider* m_pLuminanceGSlider = nullptr;
    HDRSlider* m_pLuminanceBSlider = nullptr;
    QLabel* m_pLuminanceColorLabel = nullptr;
    QLabel* m_pLuminanceGrayLabel = nullptr;
    QGroupBox* m_pGammaGroup = nullptr;
    QGroupBox* m_pGpuGroup = nullptr;
    QGroupBox* m_pToolTipsGroup = nullptr;
    QGroupBox* m_pUndoGroup = nullptr;
    QGroupBox* m_pHdrGroup = nullptr;
    QGroupBox* m_pToneMappingGroup = nullptr;
    QWidget* m_pProgramPage = nullptr;
    QWidget* m_pCalcPage = nullptr;

    int m_iExternalIndex = 0;
    bool m_bApplied = false;
    uint32_t* m_pColorWheelPixels = nullptr;
    // How often the colour wheel was drawn (once per dialog).
    int m_iColorWheelDraws = 0;

public slots:
    void selectPathClicked();
    void selectExternalCheckboxClicked();
    void selectExternalClicked();
    void defaultClicked();
    void confirmClicked();
    void cancelClicked();
    void applyClicked();
    void CompressionLevelChanged();
    void UndoSaveChanged();
    void previewSizeClicked();
    void sampleRateClicked();
    void qualityChanged();
    void optimizeChanged();
    void TM3dChanged();
    void luminancePresetSelected();
    void luminanceSliderUpdated();
    void luminanceUpdated();
    void tabChanged(int index);
    void anythingChanged();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The plain copy of every value an accessor answers, for readers on any thread.
    struct Mirror {
        QString paths[4];
        QString editors[4];
        int externalIndex = 0;
        int undoRow = 5;
        double undoSafety = 1.0;
        bool gammaView = false;
        bool applied = false;
    };

    void refreshMirror();
    Mirror mirror() const;
    void buildProgramPage();
    void buildCalcPage();
    void drawQualityFigure();
    float sampleRate() const;
    int previewMode() const;
    void selectLanguageQuietly();
    void checkExternalRow(int row);
    // Where the program chooser of editor row `row` opens.
    QString programChooserStart(int row) const;
    void setPreviewMode(int mode);
    // Writes every key and reports whether the file took them.
    bool writeOptions(float r, float g, float b);
    void pushEngineValues();
    void showPicture(QLabel* label, const uint32_t* pixels, int width, int height);

    QTabWidget* m_pTabWidget = nullptr;
    QPushButton* m_pDefaultButton = nullptr;
    QPushButton* m_pConfirmButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    QPushButton* m_pApplyButton = nullptr;
    QString m_sSavedInfoText;
    QString m_sLastProgramChoice; // the program chosen last in this run
    bool m_bConstructing = true;

    mutable QMutex m_mirrorLock;
    Mirror m_mirror;
};
