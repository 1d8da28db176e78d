// The post-processing dock of workflow stage 4: it reads the operator description, lists the tone-mapping
// operators and a category-filtered operator browser, shows the current stack as a checkable, reorderable
// list of chosen filters, keeps one page of controls per operator of the description and adds, duplicates,
// loads, edits, removes, resets and reorders operator instances, with the real-time slider preview. It also
// holds the settings every stack shares: the grey conversion's colour filter, the film type with its
// intensity and graining, and the tone-mapping light; the pipeline reads them through
// IPostProcessingDockSettings. The dock borrows the stack it shows; it never owns it.
#pragma once

#include "gui/operators/post_processing_links.h"
#include "gui/widgets/hdr_dialogs.h"
#include "model/project/IProject.h"
#include "pipeline/CPostProcessing.h"

#include <QColor>
#include <QDomElement>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <vector>

class HDRCollapsible;
class HDRPositionPicker;
class HDRPostProcessListWidget;
class HDRSlider;
class HDRTonemappingListWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QDomDocument;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class _QListWidget;

// The eight category colours: 0 tone mapping, 1 enhance, 2 geometry, 3 exposure, 4 color, 5 smooth,
// 6 artwork, 7 the panorama button. Filled before main and never changed.
extern QColor g_CategoryPalette[8];

// The main window's side of the dock: the clicks on the filter and stack buttons and on list items mark the
// dock as the active one.
class IPostProcessingDockHost {
public:
    virtual ~IPostProcessingDockHost() = default;
    virtual void highlightPostProcessingDockWidget() = 0;
};

// The widgets of one operator page; entry k of a list belongs to the k-th element of that kind in the
// operator's description.
struct SOperatorControls {
    QVector<QComboBox*> blendCombos;
    QVector<QDoubleSpinBox*> opacityBoxes;
    QVector<HDRSlider*> sliders;
    QVector<QPushButton*> sliderButtons;
    QVector<HDRPositionPicker*> positions;
    QVector<HDRPositionPicker*> lines;
    QVector<HDRPositionPicker*> colors;
    QVector<HDRPositionPicker*> splines;
    QVector<HDRPositionPicker*> geometries;
    QVector<QPushButton*> geometryEditButtons;
    QVector<QPushButton*> geometryCopyButtons;
    QVector<QPushButton*> geometryPasteButtons;
    QVector<QPushButton*> geometryDeleteButtons;
};

class HDRPostProcessingDockWidget;

// The control sets of the operator pages, index = template index. A page's controls are built the first time
// the page is shown or its controls are read: reading entry t builds page t, walking the whole table builds
// every page. References to entries stay valid for the dock's life.
class SOperatorControlsTable {
public:
    int size() const { return int(m_sets.size()); }
    const SOperatorControls& operator[](int t) const;
    const SOperatorControls* begin() const;
    const SOperatorControls* end() const;
    // Whether page t's controls exist (reading nothing).
    bool isBuilt(int t) const { return t >= 0 && t < m_built.size() && m_built[t]; }

private:
    friend class HDRPostProcessingDockWidget;
    HDRPostProcessingDockWidget* m_pDock = nullptr;
    QVector<SOperatorControls> m_sets;
    QVector<bool> m_built;
};

// One line of the optimizer assistant: its button and trend slider, the slider's centre, the trend kept for
// the project and the value a checked button copies into the trend.
struct SOptimizerEntry {
    QPushButton* pButton = nullptr;
    HDRSlider* pSlider = nullptr;
    float fCenter = 0.5f;
    float fTrend = 0.0f;
    float fOptimal = 0.0f;
};

class HDRPostProcessingDockWidget : public HDRDockWidget, public IProject, public IPostProcessingDockSettings {
    Q_OBJECT
public:
    static constexpr const char* kDescriptionPath = ":/operators/PPOperators.xml";
    // Film types beyond this many accepted entries are left out.
    static constexpr int kMaxFilmTypes = 512;

    // Builds the whole dock from the description at descriptionPath (the compiled-in one unless a test
    // hands another) and the film types at filmTypesPath (empty: defaultFilmTypesPath()), and installs itself
    // as the pipeline's source of the shared settings.
    HDRPostProcessingDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                                const QString& descriptionPath = QString::fromLatin1(kDescriptionPath),
                                const QString& filmTypesPath = QString());
    ~HDRPostProcessingDockWidget() override;

    // The program folder + "/settings/filmtypes_orvane.xml".
    static QString defaultFilmTypesPath();

    // IPostProcessingDockSettings. On the interface thread the answers come from the controls; other threads
    // get the values the interface thread last saw.
    float greyColor() const override;
    float greySaturation() const override;
    int filmType() const override;
    float filmIntensity() const override;
    float filmGrain() const override;
    int filmTableRows() const override;
    bool filmTableRow(int row, float values[kFilmRowSize]) const override;

    // The neighbours reached for the preview-mode button and caption, the geometry painter and the texture
    // chooser (not owned; null for none).
    static void setPreview(IPreviewLink* preview);
    static void setGeometryPainter(IGeometryPainterLink* painter);
    static void setTextureSelector(ITextureSelectorLink* selector);
    // The spot-repair dialog and the animation export (not owned; null for none).
    static void setStencilPainter(IStencilPainterLink* painter);
    static void setAnimation(IAnimationLink* animation);
    // Called by the real-time slider preview at each step, once the step has processed the pending events:
    // with last false before the step looks at the stop request, with last true on the last step after the
    // playback flag was cleared and events were processed, before the last frame is computed. For tests;
    // null for none.
    static void setPlaybackStepHook(std::function<void(int step, bool last)> hook);

    void getInfoText(QString& text) override;

    // IProject: the "PostProcessingDock/" keys. Save writes them all and changes nothing; load restores the
    // filters, the grey conversion, the film type, the panorama and radius flags, and resets the light and the
    // structure assistant.
    bool saveToProject(QSettings* settings, const FolderHandle& dataFolder) override;
    void loadFromProject(QSettings* settings, const FolderHandle& dataFolder) override;

    void updateStyle();
    void updateGroupTitles();
    void showAllCategories();
    // Template index of an operator id, or -1 when no operator of the description carries it.
    int operatorIndex(quint32 id) const;
    // Template index of the chosen-list row's operator (-1 for an unknown operator or a row out of range).
    int operatorIndexOfRow(int row) const;

    // Makes the stack current and rebuilds the chosen list and the picker bindings from it.
    void loadPostProcessing(CPostProcessing* stack);

    void setLayerIcon(QListWidgetItem* item, int state);
    void updateLayerIcons();

    // Removes every row and every operator of the current stack (no question).
    void clearOperators();

    // The tone-mapping light: the engine mode from the buttons, and the buttons from the engine mode.
    void applyLightButtons();
    void updateLightButtons();

    // The structure assistant: shows a type's controls (0..10) without telling the stacks; the type whose
    // button was checked last (0 for none); the smoothing and class positions, set without signals.
    void setStructureType(int type);
    int structureType() const;
    void setStructureValues(float smooth, float value1, float value2, float value3, float value4);

    // The mood assistant's helpers.
    void applyMoodPreset(int index, bool notify);
    void scaleMood(float factor);
    void updateMoodSliderGradient(HDRSlider* slider);
    void updateMoodSliderGradients();
    void updateMoodButtons();

    // "collapsibles.ini" in the per-user settings folder (a path ending in "/").
    void setSettingsFolder(const QString& folder);
    void saveCollapsedState();
    void restoreCollapsedState();

    // The receiver of the highlight clicks (not owned; null for none).
    static void setHost(IPostProcessingDockHost* host);

signals:
    void updateCurrentPostProcessing();

public slots:
    QListWidgetItem* addOperator(QListWidgetItem* item, bool select);
    QListWidgetItem* addOperator(QListWidgetItem* item);
    QListWidgetItem* addNewOperator(QListWidgetItem* item);
    QListWidgetItem* copyOperator(QListWidgetItem* item);
    void selectOperator(int row);
    void removeAllOperators();
    void removeOperator(QListWidgetItem* item);
    void resetOperator(QListWidgetItem* item);
    void operatorItemChanged(QListWidgetItem* item);
    void operatorOrderChanged();
    void GreyScaleChanged();
    void filmTypIndexChanged();
    void filmTypPreButtonClicked();
    void filmTypPostButtonClicked();
    void filmTypIntensitySliderChanged();
    void filmTypGrainingSliderChanged();
    void textureButtonPressed();
    void geometryButtonPressed();
    void sliderButtonPressed();
    void parameterValueChanged();
    void farbfilterButtonClicked();
    void updateFilterList();
    void filterButtonClicked();
    void choosenFilterButtonClicked();
    void tonemappingMultipleButtonClicked();
    void structureTypToZeroButtonClicked();
    void structureTypToFullButtonClicked();
    void structureTypButtonClicked();
    void webAnimSaveButtonClicked();
    void webAnimVideoSaveButtonClicked();
    void stencilActiveButtonClicked();
    void stencilOpenButtonClicked();
    void emotionComboBoxIndexChanged(int index);
    void randomEmotionButtonClicked();
    void decreaseEmotionButtonClicked();
    void increaseEmotionButtonClicked();
    void emotionResetButtonClicked();
    void emotionLRButtonClicked();
    void emotionSliderChanged();
    void optimizeAllActiveButtonClicked();
    void optimizeAllInActiveButtonClicked();
    void optimizeDenoiseButtonClicked();
    void optimizeDenoiseSliderChanged();
    void optimizeGammaButtonClicked();
    void optimizeGammaSliderChanged();
    void optimizeContrastButtonClicked();
    void optimizeContrastSliderChanged();
    void optimizeColorButtonClicked();
    void optimizeColorSliderChanged();
    void optimizeSharpenButtonClicked();
    void optimizeSharpenSliderChanged();
    void structureSliderChanged();
    void panoramaModeClicked();
    void radiusDisplayClicked();
    void listItemEntered(QListWidgetItem* item);
    void removeFilterButtonMargins();
    void SetFilmTypPrePost();

public:
    HDRCollapsible* m_pTonemappingGroup = nullptr;
    HDRTonemappingListWidget* m_pTonemappingList = nullptr;
    HDRCollapsible* m_pFilterGroup = nullptr;
    QHBoxLayout* m_pFilterButtonLayout = nullptr;
    HDRPostProcessListWidget* m_pFilterList = nullptr;
    QPushButton* m_pFilterAllButton = nullptr;
    QPushButton* m_pFilterEnhanceButton = nullptr;
    QPushButton* m_pFilterGeometryButton = nullptr;
    QPushButton* m_pFilterExposureButton = nullptr;
    QPushButton* m_pFilterColorizeButton = nullptr;
    QPushButton* m_pFilterSmoothButton = nullptr;
    QPushButton* m_pFilterArtisticButton = nullptr;
    QPushButton* m_pFilterPanoramaButton = nullptr;
    QPushButton* m_pFilterNoneButton = nullptr;
    QGroupBox* m_pChosenGroup = nullptr;
    _QListWidget* m_pChosenList = nullptr;
    QPushButton* m_pStackAllActiveButton = nullptr;
    QPushButton* m_pStackUpToThisButton = nullptr;
    QPushButton* m_pStackOnlyThisButton = nullptr;
    QPushButton* m_pStackAllInactiveButton = nullptr;
    QGroupBox* m_pGreyGroup = nullptr;
    QPushButton* m_pColorFilterWhiteButton = nullptr;
    QPushButton* m_pColorFilterRedButton = nullptr;
    QPushButton* m_pColorFilterOrangeButton = nullptr;
    QPushButton* m_pColorFilterYellowButton = nullptr;
    QPushButton* m_pColorFilterGreenButton = nullptr;
    QPushButton* m_pColorFilterCyanButton = nullptr;
    QPushButton* m_pColorFilterBlueButton = nullptr;
    QPushButton* m_pColorFilterVioletButton = nullptr;
    HDRSlider* m_pGreyHueSlider = nullptr;
    HDRSlider* m_pGreyIntensitySlider = nullptr;
    QGroupBox* m_pFilmTypeGroup = nullptr;
    QComboBox* m_pFilmTypeCombo = nullptr;
    QPushButton* m_pFilmTypePreButton = nullptr;
    QPushButton* m_pFilmTypePostButton = nullptr;
    HDRSlider* m_pFilmTypeIntensitySlider = nullptr;
    HDRSlider* m_pFilmTypeGrainingSlider = nullptr;
    QGroupBox* m_pLightGroup = nullptr;
    QPushButton* m_pLightDayButton = nullptr;
    QPushButton* m_pLightDuskButton = nullptr;
    QPushButton* m_pLightNightButton = nullptr;
    QGroupBox* m_pStructureGroup = nullptr;
    QPushButton* m_pStructureTypeButtons[11] = {};
    QPushButton* m_pStructureShowButton = nullptr;
    QPushButton* m_pStructureZeroButton = nullptr;
    QPushButton* m_pStructureFullButton = nullptr;
    HDRSlider* m_pStructureValueSliders[4] = {};
    HDRSlider* m_pStructureSmoothSlider = nullptr;
    QWidget* m_pStructureSeparator1 = nullptr;
    QWidget* m_pStructureSeparator2 = nullptr;
    unsigned m_uiStructureColors[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    float m_pfStructureTypeValues[11][4];
    QGroupBox* m_pMoodGroup = nullptr;
    QComboBox* m_pMoodCombo = nullptr;
    QPushButton* m_pMoodResetButton = nullptr;
    QPushButton* m_pMoodLeftButtons[7] = {};
    HDRSlider* m_pMoodSliders[7] = {};
    QPushButton* m_pMoodRightButtons[7] = {};
    QPushButton* m_pMoodDecreaseButton = nullptr;
    QPushButton* m_pMoodRandomButton = nullptr;
    QPushButton* m_pMoodIncreaseButton = nullptr;
    QGroupBox* m_pOptimizerGroup = nullptr;
    QPushButton* m_pOptimizeAllActiveButton = nullptr;
    QPushButton* m_pOptimizeAllInactiveButton = nullptr;
    SOptimizerEntry m_optDenoise;
    SOptimizerEntry m_optGamma;
    SOptimizerEntry m_optContrast;
    SOptimizerEntry m_optColor;
    SOptimizerEntry m_optSharpen;
    QGroupBox* m_pStencilGroup = nullptr;
    QPushButton* m_pStencilOpenButton = nullptr;
    QPushButton* m_pStencilViewButton = nullptr;
    QGroupBox* m_pWebAnimGroup = nullptr;
    QLineEdit* m_pWebAnimTitleEdit = nullptr;
    QLineEdit* m_pWebAnimAuthorEdit = nullptr;
    HDRSlider* m_pWebAnimQualitySlider = nullptr;
    QPushButton* m_pWebAnimSaveButton = nullptr;
    QCheckBox* m_pPanoramaModeBox = nullptr;
    QPushButton* m_pRadiusDisplayButton = nullptr;
    QStackedWidget* m_pOperatorPages = nullptr;

    QVector<QListWidgetItem*> m_arrFilterItems;
    std::vector<SOperator> m_vecOperatorTemplates;
    SOperatorControlsTable m_arrOperatorControls;
    QVector<bool> m_arrActiveFlags;
    CPostProcessing* m_pCurrentPostProcessing = nullptr;
    float m_pfGeometryClipboard[32 * 8] = {};
    // The film-type table: row i belongs to item i of the film box; rows at and beyond m_iFilmTypeCount are
    // never read. Written once, by the constructor.
    float m_pfFilmTypes[kMaxFilmTypes][kFilmRowSize] = {};
    int m_iFilmTypeCount = 0;
    QString m_sInfoText;
    QString m_sSettingsFolder;

protected:
    // Builds the current page when the page stack is first polished, that is before it is first shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Parses an XML file of the dock; a file that does not parse is reported under name and yields an empty
    // document, as does one that cannot be opened.
    static QDomDocument readXml(const QString& path, const char* name);
    void readDescription(const QString& path);
    // Builds the controls of page t from its description once; later calls do nothing.
    void buildPage(int t);
    // What a page built late takes from what happened before it: the stack and picture size of its pickers
    // (after a stack was loaded) and the enabled paste buttons (after a shape copy).
    void catchUpPage(const SOperatorControls& c);
    void fillLists();
    void rebuildActiveFlags();
    // Appends the default slots of template t's page to an instance.
    void appendDefaultSlots(int t, SOperator& op) const;
    // Loads the slots of a stack instance into page t's controls.
    void loadSlotsIntoPage(int t, const SOperator& op);
    // The chosen-list item that stands for a stack operator no description carries.
    QListWidgetItem* unknownOperatorItem(const SOperator& op) const;
    static void highlight();

    void buildGreyGroup(QWidget* inner);
    void buildFilmTypeGroup(QWidget* inner);
    void buildLightGroup(QWidget* inner);
    void buildStructureGroup(QWidget* inner);
    void buildMoodGroup(QWidget* inner);
    void buildOptimizerGroup(QWidget* inner);
    void buildStencilGroup(QWidget* inner);
    void buildWebAnimGroup(QWidget* inner);
    // Hands the structure settings with the current type to the presets dock.
    void sendStructureSettings();
    // Stores the four class positions in a row of the per-type table.
    void storeStructureValues(int row);
    void setStructureClassValues(const float values[4]);
    // The to-zero and to-full buttons: all four class positions to value, sent and reported.
    void setAllStructureClasses(float value);
    // The seven mood values, row 1 first; setting them also updates the gradients and the two scale buttons.
    void moodValues(float values[7]) const;
    void setMoodValues(const float values[7]);
    // The optimizer's line bodies.
    void optimizerButtonClicked(SOptimizerEntry& entry);
    void optimizerSliderChanged(SOptimizerEntry& entry);
    // Marks the current stack (both flags) and reports the change.
    void markAndEmit();
    // The web-animation quality from its slider, 1..100.
    int webAnimQuality() const;
    // The preview link set by setPreview (null for none).
    static IPreviewLink* previewLink();
    void readFilmTypes(const QString& path);
    // The common end of a change every stack shares: the presets dock stops its previews, the current stack
    // is marked, the dock reports the change and the presets dock renders its tiles again.
    void sharedSettingChanged();
    // Copies the shared settings from the controls into the values other threads read.
    void publishSharedSettings() const;
    // Publishes the shared settings when called on the interface thread; other threads read the last ones.
    void publishOnInterfaceThread() const;
    // The slot index of a kind's k-th control on a page (sliders, positions, lines, splines, colours, layers,
    // geometries).
    static int slotIndex(const SOperatorControls& c, int kind, int k);
    // Marks the current stack (both change flags) when there is one.
    void markCurrentStack(bool shared);
    bool currentRowChecked() const;
    // Removes a row of the chosen list together with its operator in the current stack.
    void dropChosenRow(int row);
    // A question box with Ja/Nein; true when the user accepted.
    bool ask(const QString& title, const QString& text);

    friend class SOperatorControlsTable;
    // The description element of each page, index = template index, kept until the page is built.
    QVector<QDomElement> m_pageDescriptions;
    // True while a page's controls are built: the values their construction reports are no edits.
    bool m_bBuildingPage = false;
    // Set by the first shape copy: every page's paste button is enabled from then on.
    bool m_bGeometryClipboardFilled = false;

    // The browser items by type name, in the order the type names first occur.
    QStringList m_typeOrder;
    QVector<QVector<QListWidgetItem*>> m_itemsByType;

    // The shared settings as the interface thread last saw them.
    mutable std::atomic<float> m_fGreyColor{0.5f};
    mutable std::atomic<float> m_fGreySaturation{0.0f};
    mutable std::atomic<int> m_iFilmType{-1};
    mutable std::atomic<float> m_fFilmIntensity{1.0f};
    mutable std::atomic<float> m_fFilmGrain{0.2f};
    // The mood assistant's own random sequence, started from the engine's seed at its first draw so that the
    // engine's generator, which the film grain reads, is never advanced by it.
    bool m_bMoodRandomStarted = false;
    quint32 m_uMoodRandomState = 0;
    IPostProcessingDockSettings* m_pPreviousSettings = nullptr;
};

// The one post-processing dock (null while none exists).
extern HDRPostProcessingDockWidget* g_pPostProcessingDock;
