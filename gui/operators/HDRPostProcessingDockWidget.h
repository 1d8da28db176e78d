// The post-processing dock of workflow stage 4: it reads the operator description, lists the tone-mapping
// operators and a category-filtered operator browser, shows the current stack as a checkable, reorderable
// list of chosen filters, keeps one page of controls per operator of the description and adds, duplicates
// and loads operator instances. The dock borrows the stack it shows; it never owns it.
#pragma once

#include "gui/widgets/hdr_dialogs.h"
#include "model/project/IProject.h"
#include "pipeline/CPostProcessing.h"

#include <QColor>
#include <QString>
#include <QVector>

#include <vector>

class HDRCollapsible;
class HDRPositionPicker;
class HDRPostProcessListWidget;
class HDRSlider;
class HDRTonemappingListWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QDomElement;
class QGroupBox;
class QHBoxLayout;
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

class HDRPostProcessingDockWidget : public HDRDockWidget, public IProject {
    Q_OBJECT
public:
    static constexpr const char* kDescriptionPath = ":/operators/PPOperators.xml";

    // Builds the whole dock from the description at descriptionPath (the compiled-in one unless a test
    // hands another).
    HDRPostProcessingDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                                const QString& descriptionPath = QString::fromLatin1(kDescriptionPath));
    ~HDRPostProcessingDockWidget() override;

    void getInfoText(QString& text) override;

    // IProject: the dock's project keys come with their own work; until then it writes and reads nothing.
    bool saveToProject(QSettings* settings, const QString& dataFolder) override;
    void loadFromProject(QSettings* settings, const QString& dataFolder) override;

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
    void updateFilterList();
    void filterButtonClicked();
    void listItemEntered(QListWidgetItem* item);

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
    QCheckBox* m_pPanoramaModeBox = nullptr;
    QPushButton* m_pRadiusDisplayButton = nullptr;
    QStackedWidget* m_pOperatorPages = nullptr;

    QVector<QListWidgetItem*> m_arrFilterItems;
    std::vector<SOperator> m_vecOperatorTemplates;
    QVector<SOperatorControls> m_arrOperatorControls;
    QVector<bool> m_arrActiveFlags;
    CPostProcessing* m_pCurrentPostProcessing = nullptr;
    float m_pfGeometryClipboard[32 * 8] = {};
    QString m_sInfoText;
    QString m_sSettingsFolder;

private:
    void readDescription(const QString& path);
    void buildPage(const QDomElement& op, const QString& label);
    void fillLists();
    void rebuildActiveFlags();
    // Appends the default slots of template t's page to an instance.
    void appendDefaultSlots(int t, SOperator& op) const;
    // Loads the slots of a stack instance into page t's controls.
    void loadSlotsIntoPage(int t, const SOperator& op);
    // The chosen-list item that stands for a stack operator no description carries.
    QListWidgetItem* unknownOperatorItem(const SOperator& op) const;
    static void highlight();

    // The browser items by type name, in the order the type names first occur.
    QStringList m_typeOrder;
    QVector<QVector<QListWidgetItem*>> m_itemsByType;
};

// The one post-processing dock (null while none exists).
extern HDRPostProcessingDockWidget* g_pPostProcessingDock;
