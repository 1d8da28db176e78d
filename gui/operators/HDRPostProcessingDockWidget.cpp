/*
 * Builds the post-processing dock and keeps its list of chosen filters in step with the operators
 * of the current stack: row i of the list stands for operator i. The constructor lays out the
 * groups, reads the film types and then the XML description, which yields a template, a browser
 * item and an empty page per operator, all under the same index. A page gets its controls when it
 * is first shown or asked for through the controls table. Adding or copying an operator extends
 * the stack first, then the list, and then announces the change; selecting a row loads that
 * operator's slots into its page. Adding and copying do nothing until loadPostProcessing has
 * supplied a stack.
 */
#include "gui/operators/HDRPostProcessingDockWidget.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

// Set by the constructor; the destructor clears it only if it still points to the dock being
// destroyed.
HDRPostProcessingDockWidget* g_pPostProcessingDock = nullptr;

// Indexed by the number from typeNumber. updateFilterList recognises an item's category by its
// background colour, so entries 1 to 6 must differ from one another.
QColor g_CategoryPalette[8];

namespace {

// The palette is set once, before main, and only read afterwards.
const bool kPaletteFilled = [] {
    // Red, green, blue and alpha. Entry 7 belongs to no operator type and colours the panorama
    // button. The palette must be defined above this initialiser, because objects in one source
    // file are constructed in the order of their definition.
    const int rgba[8][4] = {{255, 127, 57, 28},  {248, 255, 57, 28}, {118, 255, 57, 28},  {57, 255, 211, 28},
                            {57, 99, 255, 28},   {187, 57, 255, 28}, {255, 57, 178, 28},  {128, 128, 128, 28}};
    for (int i = 0; i < 8; ++i)
        g_CategoryPalette[i].setRgb(rgba[i][0], rgba[i][1], rgba[i][2], rgba[i][3]);
    // The value itself has no meaning; returning one lets the initialiser of a constant do the
    // filling.
    return true;
}();

// Shared by all docks and not owned. While it is null, highlight does nothing.
IPostProcessingDockHost* s_host = nullptr;

// The position is the operator's type, its palette entry and, from 1 to 6, its filter button in
// updateFilterList. Reordering the names means reordering those too.
const char* const kTypeNames[7] = {"tonemapping", "enhance", "geometry", "exposure", "color", "smooth", "artwork"};

// The comparison is case-sensitive, so "Enhance" gives -1 and readDescription leaves the operator
// out.
int typeNumber(const QString& type) {
    for (int i = 0; i < 7; ++i)
        if (type == QLatin1String(kTypeNames[i]))
            return i;
    return -1;
}

// The blend-mode rows: id and key; a null key is a separator.
struct BlendRow {
    // Stored in the operator's slot and as the item's data. Separators carry -1, which is not put
    // into the box.
    int id;
    // Translated when a page is built.
    const char* key;
};
// The rows are in display order, so row and id differ: id 3 stands in row 5, after a separator
// that counts as a row. Stacks keep the id, which lets rows move without changing what a stack
// means.
const BlendRow kBlendRows[34] = {
    {0, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Normal")},
    {1, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Aufhellen")},
    {2, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Abdunkeln")},
    {4, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Durchschnitt")},
    {-1, nullptr},
    {3, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Multiplizieren")},
    {5, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Länge")},
    {6, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Doppelte Stärke")},
    {26, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Kubisch")},
    {27, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Euklidisch")},
    {30, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Überblenden")},
    {-1, nullptr},
    {7, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Differenz")},
    {8, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Negation")},
    {10, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Ausschluss")},
    {31, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Invers Addieren")},
    {-1, nullptr},
    {9, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Negativ Multiplizieren")},
    {12, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Weiches Licht")},
    {13, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Hartes Licht")},
    {18, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Lineares Licht")},
    {19, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Strahlendes Licht")},
    {20, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Lichtpunkt")},
    {-1, nullptr},
    {16, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Linear abwedeln")},
    {17, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Linear nachbelichten")},
    {-1, nullptr},
    {22, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Reflektieren")},
    {23, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Leuchten")},
    {21, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Harte Mischung")},
    {-1, nullptr},
    {11, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Quadratische Division")},
    {24, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Phoenix")},
    {25, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blendmode Division")},
};

// Rich text lets Qt break long tips into lines; a plain tip would stay on one line.
QString wrapTip(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// A text of the description, through the translator in the description's own context.
QString described(const QString& key) {
    // An empty text stays empty without a lookup.
    if (key.isEmpty())
        return key;
    // translate() expects UTF-8 and returns the key itself when there is no translation, so a
    // missing entry shows as its key.
    const QByteArray bytes = key.toUtf8();
    return QCoreApplication::translate("PPOperators.xml", bytes.constData());
}

// Shown rule of the description: visible "1" and a version of at most 3.
bool isShown(const QDomElement& e) {
    // A missing or unreadable version converts to 0 and passes; 3 is shown, 4 is not.
    return e.attribute("visible") == QLatin1String("1") && e.attribute("version").toInt() <= 3;
}

// A missing or unreadable attribute gives 0.
float floatAttr(const QDomElement& e, const char* name) { return e.attribute(QLatin1String(name)).toFloat(); }

QIcon themeIcon(const char* name) { return QIcon::fromTheme(QString::fromLatin1(name), QIcon()); }

// A null icon leaves the button bare, as the category buttons need, which are told apart by their
// colour.
QPushButton* squareButton(QWidget* parent, const char* icon, int size) {
    auto* b = new QPushButton(parent);
    if (icon)
        b->setIcon(themeIcon(icon));
    b->setFixedSize(size, size);
    return b;
}

// Takes the picker's defaults and not its present points, so that a new operator does not inherit
// what the page happens to show for another one.
void fillPoints(SParameter& slot, const HDRPositionPicker* picker) { picker->getDefaultValues(slot.pfValues); }

} // namespace

// The pointer is file-wide, so setting it changes the host for every dock.
void HDRPostProcessingDockWidget::setHost(IPostProcessingDockHost* host) { s_host = host; }

// Called from lambdas that capture nothing, so it must work without a dock object.
void HDRPostProcessingDockWidget::highlight() {
    if (s_host)
        s_host->highlightPostProcessingDockWidget();
}

HDRPostProcessingDockWidget::HDRPostProcessingDockWidget(const QString& title, QWidget* parent,
                                                         Qt::WindowFlags flags, const QString& descriptionPath,
                                                         const QString& filmTypesPath)
    : HDRDockWidget(title, parent, flags) {
    (void)kPaletteFilled;
    // Room for 256 operators up front saves regrowing while the description is read; it is not a
    // limit.
    m_arrFilterItems.reserve(256);
    // Indexing the table builds pages through this pointer, so it has to be set before the first
    // access.
    m_arrOperatorControls.m_pDock = this;
    m_arrOperatorControls.m_sets.reserve(256);
    m_arrOperatorControls.m_built.reserve(256);
    m_pageDescriptions.reserve(256);
    m_arrActiveFlags.reserve(256);
    g_pPostProcessingDock = this;

    QVBoxLayout* content = contentLayout();
    content->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Keeps the content at its size hint, so it grows and shrinks as groups and pages are shown or
    // hidden.
    content->setSizeConstraint(QLayout::SetFixedSize);
    content->setSpacing(5);
    content->setContentsMargins(9, 11, 7, 11);
    QWidget* inner = innerWidget();

    // The tone-mapping operators.
    m_pTonemappingGroup = new HDRCollapsible(inner);
    m_pTonemappingGroup->setTitle(tr("Tonemapping"));
    m_pTonemappingGroup->setMaximumWidth(260);
    m_pTonemappingGroup->setStyleSheet("padding-top: 0px;");
    m_pTonemappingGroup->setToolTip(wrapTip(tr("tooltip Tonemapping groupBox")));
    m_pTonemappingList = new HDRTonemappingListWidget(m_pTonemappingGroup);
    m_pTonemappingList->setFixedWidth(230);
    m_pTonemappingList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTonemappingList->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pTonemappingGroup->addWidget(m_pTonemappingList, true, true);
    content->addWidget(m_pTonemappingGroup);
    m_pTonemappingGroup->hide();

    // The operator browser with its filter row.
    m_pFilterGroup = new HDRCollapsible(inner);
    m_pFilterGroup->setTitle(tr("Post-Processing Filter"));
    m_pFilterGroup->setMaximumWidth(260);
    m_pFilterGroup->setStyleSheet("padding-top: 0px;");
    m_pFilterGroup->setToolTip(wrapTip(tr("tooltip Post-Processing Filter groupBox")));
    m_pFilterButtonLayout = new QHBoxLayout;
    m_pFilterButtonLayout->setContentsMargins(11, 5, 11, 5);
    m_pFilterGroup->addLayout(m_pFilterButtonLayout, true);
    m_pFilterButtonLayout->setSpacing(0);
    m_pFilterButtonLayout->setContentsMargins(0, 0, 0, 0);

    m_pFilterAllButton = squareButton(m_pFilterGroup, "FilterListAllActive", 18);
    m_pFilterAllButton->setToolTip(wrapTip(tr("alle aktivieren")));
    // Addresses of the members in the order of types 1 to 6, so the loop fills the fields and
    // picks the matching colours.
    QPushButton** categoryButtons[6] = {&m_pFilterEnhanceButton, &m_pFilterGeometryButton, &m_pFilterExposureButton,
                                        &m_pFilterColorizeButton, &m_pFilterSmoothButton, &m_pFilterArtisticButton};
    // Only marked for translation here; tr() is applied when the tip is set.
    const char* const categoryTips[6] = {QT_TR_NOOP("Kantenfilter"),     QT_TR_NOOP("Geometriefilter"),
                                         QT_TR_NOOP("Belichtungsfilter"), QT_TR_NOOP("Farbfilter"),
                                         QT_TR_NOOP("Glättungsfilter"),   QT_TR_NOOP("künstlerische Filter")};
    const auto paint = [](QPushButton* b, const QColor& c) {
        b->setStyleSheet(QString::asprintf("QPushButton { background: rgba(%i,%i,%i,%i); }", c.red(), c.green(),
                                           c.blue(), c.alpha()));
    };
    m_pFilterButtonLayout->addWidget(m_pFilterAllButton);
    for (int i = 0; i < 6; ++i) {
        QPushButton* b = squareButton(m_pFilterGroup, nullptr, 18);
        b->setCheckable(true);
        // Shifted by one because palette entry 0 belongs to tone mapping: the first button,
        // enhance, gets entry 1.
        paint(b, g_CategoryPalette[i + 1]);
        b->setToolTip(wrapTip(tr(categoryTips[i])));
        *categoryButtons[i] = b;
        m_pFilterButtonLayout->addWidget(b);
    }
    m_pFilterPanoramaButton = squareButton(m_pFilterGroup, nullptr, 18);
    m_pFilterPanoramaButton->setCheckable(true);
    paint(m_pFilterPanoramaButton, g_CategoryPalette[7]);
    m_pFilterButtonLayout->addWidget(m_pFilterPanoramaButton);
    m_pFilterNoneButton = squareButton(m_pFilterGroup, "FilterListAllInActive", 18);
    m_pFilterNoneButton->setToolTip(wrapTip(tr("alle deaktivieren")));
    m_pFilterButtonLayout->addWidget(m_pFilterNoneButton);

    m_pFilterList = new HDRPostProcessListWidget(this);
    m_pFilterList->setParent(m_pFilterGroup);
    m_pFilterList->setFixedHeight(207);
    m_pFilterList->setFixedWidth(230);
    m_pFilterList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pFilterList->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pFilterGroup->addWidget(m_pFilterList, true, true);
    content->addWidget(m_pFilterGroup);

    // The settings every stack shares.
    buildGreyGroup(inner);
    content->addWidget(m_pGreyGroup);
    buildFilmTypeGroup(inner);
    content->addWidget(m_pFilmTypeGroup);
    readFilmTypes(filmTypesPath.isEmpty() ? defaultFilmTypesPath() : filmTypesPath);
    m_pFilmTypeCombo->setMaxVisibleItems(30);
    // Connected after readFilmTypes. The first entry added moves the index from -1 to 0, which
    // would otherwise run filmTypIndexChanged and announce a change from a dock that is still
    // being built.
    connect(m_pFilmTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDRPostProcessingDockWidget::filmTypIndexChanged);
    buildLightGroup(inner);
    content->addWidget(m_pLightGroup);
    m_pLightGroup->hide();
    // The assistants, spot repair and web animation, all hidden.
    buildStructureGroup(inner);
    content->addWidget(m_pStructureGroup);
    buildMoodGroup(inner);
    content->addWidget(m_pMoodGroup);
    buildOptimizerGroup(inner);
    content->addWidget(m_pOptimizerGroup);
    buildStencilGroup(inner);
    content->addWidget(m_pStencilGroup);
    buildWebAnimGroup(inner);
    content->addWidget(m_pWebAnimGroup);

    // The chosen filters.
    m_pChosenGroup = new QGroupBox(tr("gewählte Filter"), inner);
    m_pChosenGroup->setMaximumWidth(260);
    m_pChosenGroup->setToolTip(wrapTip(tr("tooltip gewählte Filter groupBox")));
    auto* chosenLayout = new QVBoxLayout(m_pChosenGroup);
    chosenLayout->setContentsMargins(11, 5, 11, 11);
    chosenLayout->setSpacing(3);
    auto* stackRow = new QHBoxLayout;
    m_pStackAllActiveButton = squareButton(m_pChosenGroup, "StacklistAllActive", 18);
    m_pStackAllActiveButton->setToolTip(wrapTip(tr("alle gewählten Filter aktivieren")));
    m_pStackUpToThisButton = squareButton(m_pChosenGroup, "StacklistUptothis", 18);
    m_pStackUpToThisButton->setToolTip(wrapTip(tr("alle bis zum selektierten Filter einschalten")));
    m_pStackOnlyThisButton = squareButton(m_pChosenGroup, "StacklistOnlythis", 18);
    m_pStackOnlyThisButton->setToolTip(wrapTip(tr("nur selektierten Filter einschalten")));
    m_pStackAllInactiveButton = squareButton(m_pChosenGroup, "StacklistAllInActive", 18);
    m_pStackAllInactiveButton->setToolTip(wrapTip(tr("alle gewählten Filter deaktivieren")));
    for (QPushButton* b : {m_pStackAllActiveButton, m_pStackUpToThisButton, m_pStackOnlyThisButton,
                           m_pStackAllInactiveButton})
        stackRow->addWidget(b);
    chosenLayout->addLayout(stackRow);
    m_pChosenList = new _QListWidget(m_pChosenGroup);
    m_pChosenList->setDragEnabled(true);
    // Rows can be dragged within this list alone; orderChanged, connected below, passes a move on
    // to operatorOrderChanged.
    m_pChosenList->setDragDropMode(QAbstractItemView::InternalMove);
    m_pChosenList->setFixedHeight(172);
    m_pChosenList->setFixedWidth(230);
    m_pChosenList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pChosenList->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    chosenLayout->addWidget(m_pChosenList);

    // Connections between the lists, the hidden buttons and the dock.
    for (QListWidget* list : {static_cast<QListWidget*>(m_pTonemappingList), static_cast<QListWidget*>(m_pFilterList)})
        connect(list, &QListWidget::itemDoubleClicked, this,
                qOverload<QListWidgetItem*>(&HDRPostProcessingDockWidget::addNewOperator));
    connect(m_pTonemappingList, &HDRTonemappingListWidget::contextItemAdd, this,
            &HDRPostProcessingDockWidget::addNewOperator);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextItemAdd, this,
            &HDRPostProcessingDockWidget::addNewOperator);
    // The context menu entries press the buttons instead of calling the slot, because
    // filterButtonClicked finds out what to do from sender().
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterAll, m_pFilterAllButton, &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterEnhance, m_pFilterEnhanceButton,
            &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterGeometry, m_pFilterGeometryButton,
            &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterExposure, m_pFilterExposureButton,
            &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterColorize, m_pFilterColorizeButton,
            &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterSmooth, m_pFilterSmoothButton,
            &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterArtistic, m_pFilterArtisticButton,
            &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterPanorama, m_pFilterPanoramaButton,
            &QPushButton::click);
    connect(m_pFilterList, &HDRPostProcessListWidget::contextFilterNone, m_pFilterNoneButton, &QPushButton::click);
    for (QPushButton* b : {m_pFilterAllButton, m_pFilterEnhanceButton, m_pFilterGeometryButton,
                           m_pFilterExposureButton, m_pFilterColorizeButton, m_pFilterSmoothButton,
                           m_pFilterArtisticButton, m_pFilterPanoramaButton, m_pFilterNoneButton}) {
        // Connected before the highlight, so the list is already filtered when the host is told.
        connect(b, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::filterButtonClicked);
        connect(b, &QPushButton::clicked, this, [] { highlight(); });
    }
    connect(m_pChosenList, &_QListWidget::itemContextCopyClicked, this,
            &HDRPostProcessingDockWidget::copyOperator);
    // Also fires with row -1 when the list is cleared; selectOperator ignores that case.
    connect(m_pChosenList, &QListWidget::currentRowChanged, this, &HDRPostProcessingDockWidget::selectOperator);
    connect(m_pChosenList, &_QListWidget::contextFilterAllActivate, m_pStackAllActiveButton, &QPushButton::click);
    connect(m_pChosenList, &_QListWidget::contextFilterAllToggle, m_pStackUpToThisButton, &QPushButton::click);
    connect(m_pChosenList, &_QListWidget::contextFilterAllSingle, m_pStackOnlyThisButton, &QPushButton::click);
    connect(m_pChosenList, &_QListWidget::contextFilterAllDeactivate, m_pStackAllInactiveButton,
            &QPushButton::click);
    connect(m_pChosenList, &_QListWidget::itemContextRemoveAllClicked, this,
            &HDRPostProcessingDockWidget::removeAllOperators);
    connect(m_pChosenList, &QListWidget::itemDoubleClicked, this, &HDRPostProcessingDockWidget::removeOperator);
    connect(m_pChosenList, &_QListWidget::itemContextRemoveClicked, this,
            &HDRPostProcessingDockWidget::removeOperator);
    connect(m_pChosenList, &_QListWidget::itemContextResetClicked, this, &HDRPostProcessingDockWidget::resetOperator);
    connect(m_pChosenList, &QListWidget::itemChanged, this, &HDRPostProcessingDockWidget::operatorItemChanged);
    connect(m_pChosenList, &_QListWidget::orderChanged, this, &HDRPostProcessingDockWidget::operatorOrderChanged);
    for (QPushButton* b : {m_pStackAllActiveButton, m_pStackUpToThisButton, m_pStackOnlyThisButton,
                           m_pStackAllInactiveButton}) {
        connect(b, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::choosenFilterButtonClicked);
        connect(b, &QPushButton::clicked, this, [] { highlight(); });
    }
    for (QListWidget* list : {static_cast<QListWidget*>(m_pTonemappingList), static_cast<QListWidget*>(m_pFilterList),
                              static_cast<QListWidget*>(m_pChosenList)}) {
        // Without mouse tracking Qt emits itemEntered only while a mouse button is held, and the
        // tips set in listItemEntered would not follow the pointer.
        list->setMouseTracking(true);
        connect(list, &QListWidget::itemClicked, this, [] { highlight(); });
        connect(list, &QListWidget::itemEntered, this, &HDRPostProcessingDockWidget::listItemEntered);
    }
    // Hidden buttons still react to click(), so the context menus, showAllCategories and the
    // constructor go on working through them.
    for (QPushButton* b : {m_pFilterAllButton, m_pFilterEnhanceButton, m_pFilterGeometryButton,
                           m_pFilterExposureButton, m_pFilterColorizeButton, m_pFilterSmoothButton,
                           m_pFilterArtisticButton, m_pFilterPanoramaButton, m_pFilterNoneButton,
                           m_pStackAllActiveButton, m_pStackUpToThisButton, m_pStackOnlyThisButton,
                           m_pStackAllInactiveButton})
        b->hide();

    auto* panoramaRow = new QHBoxLayout;
    m_pPanoramaModeBox = new QCheckBox(tr("360 Grad Panorama mode"), m_pChosenGroup);
    m_pPanoramaModeBox->setToolTip(wrapTip(tr("tooltip 360 Grad Panorama mode")));
    panoramaRow->addWidget(m_pPanoramaModeBox, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_pRadiusDisplayButton = squareButton(m_pChosenGroup, "RadiusDisplay", 18);
    m_pRadiusDisplayButton->setToolTip(wrapTip(tr("Tooltip Radiusanzeige ein/aus")));
    m_pRadiusDisplayButton->setCheckable(true);
    m_pRadiusDisplayButton->setChecked(false);
    panoramaRow->addWidget(m_pRadiusDisplayButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_pRadiusDisplayButton->hide();
    chosenLayout->addLayout(panoramaRow);
    connect(m_pPanoramaModeBox, &QCheckBox::clicked, this, &HDRPostProcessingDockWidget::panoramaModeClicked);
    connect(m_pRadiusDisplayButton, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::radiusDisplayClicked);
    connect(m_pFilterGroup, &HDRCollapsible::collapse, this, &HDRPostProcessingDockWidget::removeFilterButtonMargins);
    content->addWidget(m_pChosenGroup);

    m_pOperatorPages = new QStackedWidget(inner);
    // Event filter and signal complement each other: the signal covers a change of page, the
    // filter covers the page that is already current when the stack is first shown.
    content->addWidget(m_pOperatorPages);
    // A page shown by any route has its controls.
    m_pOperatorPages->installEventFilter(this);
    connect(m_pOperatorPages, &QStackedWidget::currentChanged, this, &HDRPostProcessingDockWidget::buildPage);

    // Needs the page stack and its connections; fillLists then needs the items this creates.
    readDescription(descriptionPath);
    fillLists();

    updateGroupTitles();
    // 18 per row less 3, with a floor of 69, which is four rows: 4 * 18 - 3 = 69, and ten rows
    // give 177.
    m_pTonemappingList->setFixedHeight(std::max(18 * m_pTonemappingList->count() - 3, 69));
    updateStyle();
    // Checks the six categories and runs updateFilterList through the normal slot, so items,
    // buttons and titles agree from the start.
    m_pFilterAllButton->click();

    // Published before the dock is installed, so that a reader on another thread finds filled
    // fields from its first call on. The settings installed before are kept for the destructor to
    // put back.
    publishSharedSettings();
    m_pPreviousSettings = IPostProcessingDockSettings::install(this);
}

HDRPostProcessingDockWidget::~HDRPostProcessingDockWidget() {
    // Steps aside only while this dock is the installed one; if another has been installed since,
    // it stays. A dock that was installed over itself leaves null instead of a pointer to itself.
    if (IPostProcessingDockSettings::current() == this)
        IPostProcessingDockSettings::install(m_pPreviousSettings == this ? nullptr : m_pPreviousSettings);
    if (g_pPostProcessingDock == this)
        g_pPostProcessingDock = nullptr;
}

// ---- the description ----------------------------------------------------------------------------------------

QDomDocument HDRPostProcessingDockWidget::readXml(const QString& path, const char* name) {
    // Stays empty when the file cannot be opened or parsed. Callers then walk over no elements, so
    // a failure means no entries and not an abort.
    QDomDocument doc;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QString message;
        int line = 0;
        int column = 0;
        if (!doc.setContent(&file, &message, &line, &column)) {
            MP_Console("ERROR in %s: %s at line %d column %d\n", name, message.toUtf8().constData(), line, column);
            // Drops whatever was parsed before the error, so that a broken file contributes
            // nothing instead of its first part.
            doc.clear();
        }
        file.close();
    }
    return doc;
}

// Each accepted operator appends once to the items, templates, pages, descriptions, control sets
// and built flags. That makes one index t valid for all of them, so an operator must be rejected
// before the first append.
void HDRPostProcessingDockWidget::readDescription(const QString& path) {
    const QDomDocument doc = readXml(path, "PPOperators.xml");

    const QDomElement root = doc.documentElement();
    // Takes the direct children of the root in file order, which is the order of the index t.
    for (QDomElement op = root.firstChildElement("operator"); !op.isNull(); op = op.nextSiblingElement("operator")) {
        if (!isShown(op))
            continue;
        const int type = typeNumber(op.attribute("type"));
        // A type outside the seven has no list, category or colour: such an operator is not offered.
        if (type < 0)
            continue;
        const QString label = described(op.attribute("name"));
        const QString kernel = op.attribute("kernel");
        const quint32 id = operatorId(kernel);

        // Has no owner yet; the list that fillLists adds it to takes it over.
        auto* item = new QListWidgetItem(label);
        // The id is what ties things together: copies of the item keep it, and operatorIndex finds
        // template and page by it.
        item->setData(Qt::UserRole, uint(id));
        // More than decoration: updateFilterList reads the category back from this colour.
        item->setBackground(g_CategoryPalette[type]);
        m_arrFilterItems.append(item);
        const QString typeName = op.attribute("type");
        // m_typeOrder and m_itemsByType are parallel, with one entry per type in the order in
        // which the types first appear.
        int at = int(m_typeOrder.indexOf(typeName));
        if (at < 0) {
            m_typeOrder << typeName;
            m_itemsByType.append(QVector<QListWidgetItem*>());
            at = int(m_typeOrder.size()) - 1;
        }
        m_itemsByType[at].append(item);

        SOperator t;
        t.Kernel = kernel;
        t.id = id;
        t.label = label;
        t.eType = type;
        // A template carries no parameters. addNewOperator fills them from the page's defaults,
        // and copyOperator from the copied operator.
        t.bActive = true;
        t.iprecalcSmooth = op.attribute("precalcSmooth").toInt();
        t.bReadBWPoint = op.attribute("readBWpoint") == QLatin1String("1");
        t.bCalcBW = op.attribute("calcBW") == QLatin1String("1");
        t.bCalcGradation = op.attribute("calcGradation") == QLatin1String("1");
        // Used by the panorama filter of the browser; operators added to a stack start with it
        // off.
        t.bPano = op.attribute("pano") == QLatin1String("1");
        m_vecOperatorTemplates.push_back(t);

        // The page stands in the page stack from the start; its controls are built when it is first shown or
        // read. The textures its sliders choose from are wanted now, before any page exists.
        auto* page = new QGroupBox(label);
        // The first page added becomes current and emits currentChanged at once. Its entry in the
        // controls table does not exist yet, so the range test in buildPage returns and the page
        // is built later.
        m_pOperatorPages->addWidget(page);
        // QDom elements are reference-counted handles, so the element and its children outlive the
        // document, which ends with this method.
        m_pageDescriptions.append(op);
        m_arrOperatorControls.m_sets.append(SOperatorControls());
        m_arrOperatorControls.m_built.append(false);
        // Both ends count: min 3 and max 5 mark the slots 3, 4 and 5, while a max below min marks
        // none.
        for (QDomElement e = op.firstChildElement("slider"); !e.isNull(); e = e.nextSiblingElement("slider"))
            if (e.attribute("hastexture") == QLatin1String("1"))
                for (int slot = e.attribute("min").toInt(); slot <= e.attribute("max").toInt(); ++slot)
                    MP_UI_SetTextureWanted(slot, 1);
    }
}

// Fills page t with the controls its description asks for and records them by kind. It may be
// called repeatedly and from any route, since a finished page returns at once.
void HDRPostProcessingDockWidget::buildPage(int t) {
    // An empty page stack reports -1, which ends here as well. The flag stops a nested call while
    // widgets are being created, for this page or another.
    if (m_arrOperatorControls.isBuilt(t) || t < 0 || t >= m_arrOperatorControls.size() || m_bBuildingPage)
        return;
    m_bBuildingPage = true;
    const QDomElement op = m_pageDescriptions[t];
    auto* page = static_cast<QGroupBox*>(m_pOperatorPages->widget(t));
    auto* layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(9, 0, 10, 11);
    layout->setSpacing(5);
    // Collected locally and stored when the page is complete.
    SOperatorControls c;

    // Visits the children with one tag in document order. The k-th control of a kind is thereby
    // the k-th slot of that kind, as appendDefaultSlots and loadSlotsIntoPage assume.
    const auto each = [&op](const char* tag, const auto& fn) {
        for (QDomElement e = op.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
            fn(e);
    };
    const auto tipOf = [](const QDomElement& e) { return wrapTip(described(e.attribute("tooltip"))); };
    // Set for hidden elements too, so the text about missing parameters appears only when the
    // description has no parameter element at all.
    bool any = false;

    each("combo", [&](const QDomElement& e) {
        any = true;
        // Controls that are not shown are created all the same. Leaving them out would shift the
        // numbering and load later slots into the wrong controls.
        const bool shown = isShown(e);
        auto* row = new QHBoxLayout;
        auto* combo = new QComboBox(page);
        // The id goes in as item data because the row number does not give it; separators have no
        // data of ours.
        for (const BlendRow& r : kBlendRows) {
            if (r.key)
                combo->addItem(tr(r.key), r.id);
            else
                combo->insertSeparator(combo->count());
        }
        combo->setMaxVisibleItems(34);
        combo->setFixedWidth(126);
        combo->setToolTip(tipOf(e));
        combo->setVisible(shown);
        auto* label = new QLabel(tr("Deckkraft"), page);
        label->setStyleSheet("font: 9px;");
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setVisible(shown);
        auto* box = new QDoubleSpinBox(page);
        box->setDecimals(0);
        box->setRange(0, 100);
        box->setSingleStep(10);
        box->setAccelerated(true);
        // Full opacity, matching the 100 that appendDefaultSlots writes for a new operator.
        box->setValue(100);
        box->setSuffix("%");
        box->setFixedSize(55, 22);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setToolTip(wrapTip(tr("Tooltip LayerEffekt SpinBox")));
        box->setVisible(shown);
        row->addWidget(combo);
        row->addWidget(label);
        row->addWidget(box);
        // Connected after the box is filled and set, so that building a page is not taken for an
        // edit.
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &HDRPostProcessingDockWidget::parameterValueChanged);
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                &HDRPostProcessingDockWidget::parameterValueChanged);
        layout->addLayout(row);
        // Box k and combo k belong to the same slot, so the two must be appended together.
        c.blendCombos.append(combo);
        c.opacityBoxes.append(box);
    });

    each("geometry", [&](const QDomElement& e) {
        any = true;
        const bool shown = isShown(e);
        auto* picker = new HDRPositionPicker(HDRPositionPicker::Geometry, described(e.attribute("name")), page);
        picker->setFixedWidth(230);
        picker->setToolTip(tipOf(e));
        // Stays hidden even for a shown element; whether the element is shown is kept in the
        // enabled state and in the visibility of its buttons.
        picker->hide();
        picker->setEnabled(shown);
        // A geometry has no default in the description, so all its points start at the origin.
        for (int i = 0; i < HDRPositionPicker::kPoints; ++i)
            picker->setDefaultPoint(0.0f, 0.0f, unsigned(i));
        picker->applyValues();
        layout->addWidget(picker);
        connect(picker, &HDRPositionPicker::valueUpdated, this, &HDRPostProcessingDockWidget::parameterValueChanged);

        auto* row = new QHBoxLayout;
        // The four buttons share one slot, so geometryButtonPressed has to tell them apart by the
        // sender.
        const auto button = [&](const char* icon, int w, const char* tip, Qt::Alignment align) {
            auto* b = new QPushButton(page);
            b->setIcon(themeIcon(icon));
            b->setFixedSize(w, 32);
            b->setToolTip(wrapTip(tr(tip)));
            b->setVisible(shown);
            row->addWidget(b, 0, align | Qt::AlignVCenter);
            connect(b, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::geometryButtonPressed);
            return b;
        };
        c.geometryEditButtons.append(
            button("GeometryEdit", 40, QT_TR_NOOP("Tooltip GeometryButton Select"), Qt::AlignLeft));
        c.geometryCopyButtons.append(
            button("GeometryCopy", 32, QT_TR_NOOP("Tooltip GeometryButtonCopy Select"), Qt::AlignRight));
        QPushButton* paste = button("GeometryPaste", 32, QT_TR_NOOP("Tooltip GeometryButtonPaste Select"), Qt::AlignLeft);
        // Nothing to paste at first. When the geometry clipboard was filled before this page was
        // built, catchUpPage enables the button.
        paste->setEnabled(false);
        c.geometryPasteButtons.append(paste);
        c.geometryDeleteButtons.append(
            button("GeometryDelete", 40, QT_TR_NOOP("Tooltip GeometryButtonClear Select"), Qt::AlignRight));
        layout->addLayout(row);
        c.geometries.append(picker);
    });

    each("slider", [&](const QDomElement& e) {
        any = true;
        const bool shown = isShown(e);
        // Such a slider chooses a texture slot between min and max: it stays hidden behind a
        // button but still holds the value and takes part in loading and in the defaults like the
        // other sliders.
        const bool texture = e.attribute("hastexture") == QLatin1String("1");
        const int minimum = e.attribute("min").toInt();
        const int maximum = e.attribute("max").toInt();
        // A relative position, unlike min and max, which are in the slider's own unit.
        const float relativeDefault = floatAttr(e, "default");
        auto* row = new QHBoxLayout;
        QPushButton* button = nullptr;
        if (texture) {
            button = new QPushButton(page);
            button->setIcon(themeIcon("TextureSelect"));
            button->setFixedHeight(51);
            button->setToolTip(wrapTip(tr("Tooltip SliderButton Texture Select")));
            connect(button, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::textureButtonPressed);
        } else {
            button = new QPushButton(page);
            button->setIcon(themeIcon("Play"));
            button->setFixedSize(14, 18);
            button->setToolTip(wrapTip(tr("Tooltip SliderButton Realtime Preview")));
            connect(button, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::sliderButtonPressed);
        }
        button->setVisible(shown);
        auto* slider = new HDRSlider(page, described(e.attribute("name")), described(e.attribute("low")),
                                     described(e.attribute("high")), e.attribute("unit"), minimum, maximum, 5,
                                     e.attribute("grating").toInt(), false, described(e.attribute("style")), false);
        slider->setFixedWidth(212);
        slider->setToolTip(tipOf(e));
        slider->setVisible(shown && !texture);
        slider->setEnabledSilently(shown);
        // Both are set from the description: the value for the page as it first appears, the
        // default for the slot of a newly added operator.
        slider->setRelativeValue(relativeDefault);
        slider->setRelativeDefault(relativeDefault);
        slider->m_bIsRadius = e.attribute("isradius") == QLatin1String("1");
        // Connected after the start values, so that these do not reach parameterValueChanged.
        connect(slider, &HDRSlider::valueUpdated, this, &HDRPostProcessingDockWidget::parameterValueChanged);
        row->addWidget(button);
        row->addWidget(slider);
        layout->addLayout(row);
        // Every slider has a button of one kind or the other, so button k belongs to slider k.
        c.sliderButtons.append(button);
        c.sliders.append(slider);
    });

    // Common part of the line, position, spline and colour pickers. The caller still has to set
    // the defaults, as these differ by kind.
    const auto picker = [&](const QDomElement& e, int mode) {
        any = true;
        const bool shown = isShown(e);
        auto* p = new HDRPositionPicker(mode, described(e.attribute("name")), page);
        p->setFixedWidth(230);
        p->setToolTip(tipOf(e));
        p->setVisible(shown);
        p->setEnabled(shown);
        layout->addWidget(p);
        connect(p, &HDRPositionPicker::valueUpdated, this, &HDRPostProcessingDockWidget::parameterValueChanged);
        return p;
    };
    each("line", [&](const QDomElement& e) {
        HDRPositionPicker* p = picker(e, HDRPositionPicker::Line);
        // Index 0 is the start and 1 the end of the line; loadSlotsIntoPage restores them from the
        // values 0 to 3 in the same order.
        p->setDefaultPoint(floatAttr(e, "x1"), floatAttr(e, "y1"), 0);
        p->setDefaultPoint(floatAttr(e, "x2"), floatAttr(e, "y2"), 1);
        p->applyValues();
        c.lines.append(p);
    });
    each("position", [&](const QDomElement& e) {
        HDRPositionPicker* p = picker(e, HDRPositionPicker::Position);
        p->setType(int(e.attribute("type").toUInt()));
        p->setDefaultPoint(floatAttr(e, "x"), floatAttr(e, "y"), 0);
        p->applyValues();
        c.positions.append(p);
    });
    each("spline", [&](const QDomElement& e) {
        HDRPositionPicker* p = picker(e, HDRPositionPicker::Spline);
        // A spline starts from a preset, chosen by category and number, instead of from single
        // points.
        p->setPreset(int(e.attribute("category").toUInt()), int(e.attribute("default").toUInt()));
        c.splines.append(p);
    });
    each("color", [&](const QDomElement& e) {
        HDRPositionPicker* p = picker(e, HDRPositionPicker::Colour);
        p->setDefaultColor(floatAttr(e, "r"), floatAttr(e, "g"), floatAttr(e, "b"));
        p->applyValues();
        c.colors.append(p);
    });

    if (!any) {
        auto* none = new QLabel(tr("keine Parameter verfügbar"), page);
        none->setStyleSheet("font: italic");
        none->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        none->setFixedSize(233, 15);
        layout->addWidget(none);
    }
    m_arrOperatorControls.m_sets[t] = c;
    // Set before catchUpPage, so that a lookup of this page from there on finds it finished.
    m_arrOperatorControls.m_built[t] = true;
    // The description is no longer needed, and letting go of the handle allows its part of the XML
    // to be freed. The built flag keeps this page from being built again from an empty element.
    m_pageDescriptions[t] = QDomElement();
    m_bBuildingPage = false;
    // Runs with the flag cleared and on the stored set, not on the local copy.
    catchUpPage(m_arrOperatorControls.m_sets[t]);
}

// Brings a page up to the dock's present state. buildPage calls it for a new page,
// loadPostProcessing for the pages that already exist when the stack changes.
void HDRPostProcessingDockWidget::catchUpPage(const SOperatorControls& c) {
    if (m_bGeometryClipboardFilled)
        for (QPushButton* paste : c.geometryPasteButtons)
            paste->setEnabled(true);
    // Colour pickers are left out: they have no position in the image. Without a stack the pickers
    // are bound later, by loadPostProcessing.
    if (m_pCurrentPostProcessing)
        for (const QVector<HDRPositionPicker*>* kind : {&c.positions, &c.lines, &c.splines, &c.geometries})
            for (HDRPositionPicker* p : *kind) {
                p->updateImageSize();
                p->setPostProcessing(m_pCurrentPostProcessing);
            }
}

bool HDRPostProcessingDockWidget::eventFilter(QObject* watched, QEvent* event) {
    // Polish arrives before the page stack is first shown. The page current at that moment may
    // have become so before its table entry existed, so no signal has built it.
    if (watched == m_pOperatorPages && event->type() == QEvent::Polish)
        buildPage(m_pOperatorPages->currentIndex());
    // The event is passed on in either case; building the page does not consume it.
    return HDRDockWidget::eventFilter(watched, event);
}

// Reading an entry builds its page on demand, so callers need not care whether it was ever shown.
// The index must lie within the table, as buildPage ignores others but the lookup does not. While
// another page is under construction, an unbuilt entry comes back empty.
const SOperatorControls& SOperatorControlsTable::operator[](int t) const {
    m_pDock->buildPage(t);
    return m_sets[t];
}

// A loop over the table looks at every entry, so all pages are built first. That creates the
// widgets of all operators; code that only needs finished pages should test isBuilt, as
// loadPostProcessing does.
const SOperatorControls* SOperatorControlsTable::begin() const {
    for (int t = 0; t < size(); ++t)
        m_pDock->buildPage(t);
    return m_sets.constData();
}

// Building replaces entries and appends none, so the end does not depend on whether begin has run.
const SOperatorControls* SOperatorControlsTable::end() const { return m_sets.constData() + m_sets.size(); }

void HDRPostProcessingDockWidget::fillLists() {
    for (int t = 0; t < m_typeOrder.size(); ++t) {
        // Sorts a copy. m_arrFilterItems keeps the description order, which is the index of
        // templates and pages.
        QVector<QListWidgetItem*> items = m_itemsByType[t];
        // Stable, so names that differ only in case keep their order from the description. Sorting
        // runs per type, which leaves the filter list grouped by type and alphabetical within a
        // group.
        std::stable_sort(items.begin(), items.end(), [](const QListWidgetItem* a, const QListWidgetItem* b) {
            return lessThanIgnoringCase(a->text(), b->text());
        });
        QListWidget* list = m_typeOrder[t] == QLatin1String("tonemapping")
                                ? static_cast<QListWidget*>(m_pTonemappingList)
                                : static_cast<QListWidget*>(m_pFilterList);
        // The list owns the items from here on, and m_arrFilterItems goes on pointing to them, so
        // they must not be deleted from the lists.
        for (QListWidgetItem* item : items)
            list->addItem(item);
    }
}

// ---- titles, filter, info ------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::updateGroupTitles() {
    m_pTonemappingGroup->setTitle(tr("Tonemapping") + QString(" (%1)").arg(m_pTonemappingList->count()));
    // Counts items that are not filtered out, so this has to run after the hidden states are set.
    // With 12 of 40 filters shown the title ends in "(12/40)".
    int shown = 0;
    for (int i = 0; i < m_pFilterList->count(); ++i)
        if (!m_pFilterList->item(i)->isHidden())
            ++shown;
    m_pFilterGroup->setTitle(tr("Post-Processing Filter") +
                             QString(" (%1/%2)").arg(shown).arg(m_pFilterList->count()));
    // For the chosen filters the first number is the active ones, read from the check marks.
    int checked = 0;
    for (int i = 0; i < m_pChosenList->count(); ++i)
        if (m_pChosenList->item(i)->checkState() == Qt::Checked)
            ++checked;
    m_pChosenGroup->setTitle(tr("gewählte Filter") + QString(" (%1/%2)").arg(checked).arg(m_pChosenList->count()));
}

void HDRPostProcessingDockWidget::updateFilterList() {
    // Indexed by type like the palette. Type 0, tone mapping, has no button and its items go to
    // the other list, so the loop below starts at 1.
    const QPushButton* buttons[7] = {nullptr,
                                     m_pFilterEnhanceButton,
                                     m_pFilterGeometryButton,
                                     m_pFilterExposureButton,
                                     m_pFilterColorizeButton,
                                     m_pFilterSmoothButton,
                                     m_pFilterArtisticButton};
    for (int i = 0; i < m_pFilterList->count(); ++i) {
        QListWidgetItem* item = m_pFilterList->item(i);
        const QColor colour = item->background().color();
        // An item whose colour matches none of the six categories stays hidden.
        bool hidden = true;
        for (int k = 1; k <= 6; ++k)
            if (colour == g_CategoryPalette[k])
                hidden = !buttons[k]->isChecked();
        item->setHidden(hidden);
        // Narrows the result of the categories and does not widen it: an item must pass its
        // category and also be marked for panoramas.
        if (m_pFilterPanoramaButton->isChecked()) {
            const int t = operatorIndex(item->data(Qt::UserRole).toUInt());
            if (t >= 0 && !m_vecOperatorTemplates[size_t(t)].bPano)
                item->setHidden(true);
        }
    }
    // The title shows the number of visible items, which has just changed.
    updateGroupTitles();
}

void HDRPostProcessingDockWidget::filterButtonClicked() {
    QObject* from = sender();
    // These two set the six categories and leave the panorama filter as it is. A single category
    // button has already toggled itself when the click arrives, so the list only has to follow.
    // setChecked does not emit clicked, so this slot is not entered again.
    if (from == m_pFilterAllButton || from == m_pFilterNoneButton) {
        const bool on = from == m_pFilterAllButton;
        for (QPushButton* b : {m_pFilterEnhanceButton, m_pFilterGeometryButton, m_pFilterExposureButton,
                               m_pFilterColorizeButton, m_pFilterSmoothButton, m_pFilterArtisticButton})
            b->setChecked(on);
    }
    updateFilterList();
}

// Goes through the button, so it does what a user's click does, highlighting included.
void HDRPostProcessingDockWidget::showAllCategories() { m_pFilterAllButton->click(); }

void HDRPostProcessingDockWidget::getInfoText(QString& text) {
    m_sInfoText = tr("HDRPostProcessingDockWidget orvane VERSION_PRO") +
                  tr("HDRPostProcessingDockWidget RealtimeAnimMode") +
                  tr("HDRPostProcessingDockWidget PanoramaMode") + "</br>";
    text = m_sInfoText;
}

void HDRPostProcessingDockWidget::updateStyle() {
    // The sheet contains a colour placeholder of the current style, so this has to run again when
    // the style changes.
    const QString sheet = WidgetHost::resolveStyleSheet("border: 1px solid #STYLE_BORDERCOLOR+1;");
    for (QWidget* line : {m_pStructureSeparator1, m_pStructureSeparator2})
        if (line)
            line->setStyleSheet(sheet);
}

void HDRPostProcessingDockWidget::listItemEntered(QListWidgetItem* item) {
    // The lists share this slot, and the sender says which one is meant. A direct call has no
    // sender and returns.
    auto* list = qobject_cast<QListWidget*>(sender());
    if (!list || !item)
        return;
    QString kernel;
    const int t = operatorIndex(item->data(Qt::UserRole).toUInt());
    if (t >= 0) {
        // An operator without a description has no template, so its kernel name is taken from the
        // stack by the row under the pointer.
        kernel = m_vecOperatorTemplates[size_t(t)].Kernel;
    } else if (list == m_pChosenList && m_pCurrentPostProcessing) {
        const int row = m_pChosenList->row(item);
        if (row >= 0 && size_t(row) < m_pCurrentPostProcessing->m_operators.size())
            kernel = m_pCurrentPostProcessing->m_operators[size_t(row)].Kernel;
    }
    // Set on the list and not on the item; it is replaced each time the pointer enters another
    // row.
    list->setToolTip(wrapTip(described("tooltip " + kernel)));
}

// Turns an operator id into the common index of template, item and page, or -1 when the
// description does not have it. Should two operators share an id, the first one is found.
int HDRPostProcessingDockWidget::operatorIndex(quint32 id) const {
    for (int i = 0; i < m_arrFilterItems.size(); ++i)
        if (m_arrFilterItems[i]->data(Qt::UserRole).toUInt() == id)
            return i;
    return -1;
}

int HDRPostProcessingDockWidget::operatorIndexOfRow(int row) const {
    // item() returns null for a row outside the list, which gives -1 like an unknown operator.
    QListWidgetItem* item = m_pChosenList->item(row);
    return item ? operatorIndex(item->data(Qt::UserRole).toUInt()) : -1;
}

// ---- collapsed state ----------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::setSettingsFolder(const QString& folder) { m_sSettingsFolder = folder; }

void HDRPostProcessingDockWidget::saveCollapsedState() {
    // The file name is appended directly, so the folder must end with a separator.
    QSettings ini(m_sSettingsFolder + "collapsibles.ini", QSettings::IniFormat);
    ini.setValue("PostProcessingDock/PostProcess", m_pFilterGroup->isExpanded());
    // Writes the file now, so the state is on disk when this returns.
    ini.sync();
}

void HDRPostProcessingDockWidget::restoreCollapsedState() {
    QSettings ini(m_sSettingsFolder + "collapsibles.ini", QSettings::IniFormat);
    // A missing key leaves the group as it is, so a first start keeps the built-in state.
    if (ini.contains("PostProcessingDock/PostProcess"))
        m_pFilterGroup->setExpanded(ini.value("PostProcessingDock/PostProcess").toBool());
}

// ---- operator instances -------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::appendDefaultSlots(int t, SOperator& op) const {
    // Builds the page if needed, since the defaults live in its controls. This way an operator can
    // be added whose page was never shown.
    const SOperatorControls& c = m_arrOperatorControls[t];
    // The reference points into the vector and is valid only until the next append, so each caller
    // fills its slot at once.
    const auto append = [&op](int type) -> SParameter& {
        op.parameters.push_back(SParameter{});
        op.parameters.back().eType = type;
        return op.parameters.back();
    };
    // The kinds follow in a fixed order that is not the order of their numbers: 0, 1, 4, 2, 3, 5,
    // 6. A page with two sliders and one blend box gives the types 0, 0, 5.
    for (const HDRSlider* s : c.sliders)
        append(0).pfValues[0] = s->relativeDefaultValue();
    for (const HDRPositionPicker* p : c.positions)
        fillPoints(append(1), p);
    for (const HDRPositionPicker* p : c.lines)
        fillPoints(append(4), p);
    for (const HDRPositionPicker* p : c.splines)
        fillPoints(append(2), p);
    for (const HDRPositionPicker* p : c.colors)
        fillPoints(append(3), p);
    for (int k = 0; k < c.blendCombos.size(); ++k) {
        SParameter& layer = append(5);
        // Id 0 at 100 percent, the same state in which buildPage leaves a new blend box and its
        // opacity.
        layer.pfValues[0] = 0.0f;
        layer.pfValues[1] = 100.0f;
    }
    for (const HDRPositionPicker* p : c.geometries)
        fillPoints(append(6), p);
}

void HDRPostProcessingDockWidget::loadSlotsIntoPage(int t, const SOperator& op) {
    const SOperatorControls& c = m_arrOperatorControls[t];
    // Each kind takes its k-th control for its k-th slot of that kind; slots beyond the page's controls of a
    // kind are left alone.
    int next[7] = {};
    for (const SParameter& slot : op.parameters) {
        // Keeps the index into the seven counters in range; a slot of another type is passed over.
        if (slot.eType < 0 || slot.eType > 6)
            continue;
        // Counted per kind, so the mixture does not matter: the types 0, 5, 0 go to slider 0,
        // blend box 0 and slider 1. The counter advances even when the page has no such control.
        const int k = next[slot.eType]++;
        const float* v = slot.pfValues;
        switch (slot.eType) {
        case 0:
            if (k < c.sliders.size())
                c.sliders[k]->restoreRelativeValue(v[0]);
            break;
        case 1:
            if (k < c.positions.size()) {
                c.positions[k]->setPoint(v[0], v[1], 0);
                c.positions[k]->update();
            }
            break;
        case 2:
            if (k < c.splines.size()) {
                // Six points as x and y pairs: the last, j = 5, reads the values 10 and 11.
                for (unsigned j = 0; j < 6; ++j)
                    c.splines[k]->setPoint(v[2 * j], v[2 * j + 1], j);
                c.splines[k]->syncPresetCombo();
                c.splines[k]->update();
            }
            break;
        case 3:
            if (k < c.colors.size()) {
                // The colour stands at the values 2 to 4; the first two are not used here.
                c.colors[k]->setColor(v[2], v[3], v[4]);
                c.colors[k]->update();
            }
            break;
        case 4:
            if (k < c.lines.size()) {
                c.lines[k]->setPoint(v[0], v[1], 0);
                c.lines[k]->setPoint(v[2], v[3], 1);
                c.lines[k]->update();
            }
            break;
        case 5:
            if (k < c.blendCombos.size()) {
                QComboBox* combo = c.blendCombos[k];
                {
                    // Blocked because loading a slot is not an edit; otherwise
                    // parameterValueChanged would run while the page is only partly loaded.
                    const QSignalBlocker block(combo);
                    const int id = int(v[0]);
                    int row = 0;
                    for (; row < combo->count(); ++row) {
                        // A separator has no valid data. Without the test its empty data would
                        // convert to 0 and could pass for an id.
                        const QVariant data = combo->itemData(row);
                        if (data.isValid() && data.toInt() == id)
                            break;
                    }
                    // When no row matches, the search ends at count() and the last entry is
                    // chosen. Id 3, for instance, is found in row 5.
                    combo->setCurrentIndex(std::min(row, combo->count() - 1));
                }
                {
                    const QSignalBlocker block(c.opacityBoxes[k]);
                    // The box limits the value to its range, so 150 would show as 100.
                    c.opacityBoxes[k]->setValue(double(v[1]));
                }
                combo->update();
                c.opacityBoxes[k]->update();
            }
            break;
        case 6:
            if (k < c.geometries.size()) {
                // As many pairs as the picker has points, laid out like those of the spline.
                for (unsigned j = 0; j < unsigned(HDRPositionPicker::kPoints); ++j)
                    c.geometries[k]->setPoint(v[2 * j], v[2 * j + 1], j);
                c.geometries[k]->update();
            }
            break;
        }
    }
}

void HDRPostProcessingDockWidget::rebuildActiveFlags() {
    // Rebuilt from the check marks, one flag per row in list order. A change of rows or marks
    // makes the old flags stale until this runs again.
    m_arrActiveFlags.clear();
    for (int i = 0; i < m_pChosenList->count(); ++i)
        m_arrActiveFlags.append(m_pChosenList->item(i)->checkState() == Qt::Checked);
}

void HDRPostProcessingDockWidget::selectOperator(int row) {
    // A cleared list reports row -1 through its signal, and that is ignored here. A direct call
    // with -1 goes on and still refreshes the flags and the size.
    if (sender() == m_pChosenList && row < 0)
        return;
    const int n = m_pChosenList->count();
    if (n > 0 && row >= 0 && row < n) {
        const int t = operatorIndexOfRow(row);
        {
            // setCurrentRow would emit currentRowChanged and enter this slot a second time.
            const QSignalBlocker block(m_pChosenList);
            m_pChosenList->setCurrentRow(row);
        }
        // An operator no description carries has no page: none is shown and none is bound to it.
        if (t >= 0) {
            // Built before it becomes current, so that the page appears with its controls.
            buildPage(t);
            m_pOperatorPages->setCurrentIndex(t);
            m_pOperatorPages->setVisible(true);
            // Loaded on each selection, because two rows with the same operator share one page and
            // only the slots in the stack tell them apart. The size test covers a row that has no
            // operator in the stack.
            if (m_pCurrentPostProcessing && size_t(row) < m_pCurrentPostProcessing->m_operators.size())
                loadSlotsIntoPage(t, m_pCurrentPostProcessing->m_operators[size_t(row)]);
        } else {
            // Hides the page of the row selected before, which would otherwise seem to belong to
            // this operator.
            m_pOperatorPages->setVisible(false);
        }
    } else if (n == 0) {
        m_pOperatorPages->setVisible(false);
    }
    rebuildActiveFlags();
    // The new page may have another height, so the content is resized to it.
    innerWidget()->adjustSize();
}

QListWidgetItem* HDRPostProcessingDockWidget::addOperator(QListWidgetItem* item, bool select) {
    if (!item)
        return nullptr;
    // The browser keeps its own item; the copy carries text, colour and id into the chosen list.
    auto* copy = new QListWidgetItem(*item);
    copy->setFlags(copy->flags() | Qt::ItemIsUserCheckable);
    // Checkable and checked before the item joins the list, so that this does not raise
    // itemChanged.
    copy->setCheckState(Qt::Checked);
    m_pChosenList->addItem(copy);
    // The operator must already be in the stack at this point, since selectOperator reads its
    // slots. Loading a whole stack passes false for all but the last row, which spares a page
    // change per operator.
    if (select) {
        selectOperator(m_pChosenList->count() - 1);
        m_pOperatorPages->setVisible(m_pChosenList->count() >= 1 &&
                                     operatorIndexOfRow(m_pChosenList->currentRow()) >= 0);
    }
    // Refreshes the icons of all rows, not just of the new one.
    updateLayerIcons();
    return copy;
}

// Form with one argument, which selects the new row.
QListWidgetItem* HDRPostProcessingDockWidget::addOperator(QListWidgetItem* item) { return addOperator(item, true); }

QListWidgetItem* HDRPostProcessingDockWidget::addNewOperator(QListWidgetItem* item) {
    // There is nothing to add to before loadPostProcessing has been called.
    if (!item || !m_pCurrentPostProcessing)
        return nullptr;
    const int t = operatorIndex(item->data(Qt::UserRole).toUInt());
    if (t < 0)
        return nullptr;
    // A copy, so the template stays as the description gave it.
    SOperator op = m_vecOperatorTemplates[size_t(t)];
    op.bActive = true;
    op.bPano = false;
    op.parameters.clear();
    // May build the operator's page, whose controls supply the defaults.
    appendDefaultSlots(t, op);
    // Into the stack before the list: addOperator selects the new row and loads its slots from the
    // stack at the same position.
    m_pCurrentPostProcessing->m_operators.push_back(op);
    QListWidgetItem* added = addOperator(item, true);
    // Set before the signal, so that receivers already see the stack as modified.
    m_pCurrentPostProcessing->m_bModified = true;
    emit updateCurrentPostProcessing();
    updateGroupTitles();
    return added;
}

QListWidgetItem* HDRPostProcessingDockWidget::copyOperator(QListWidgetItem* item) {
    if (!item || !m_pCurrentPostProcessing)
        return nullptr;
    // Gives -1 for an item that is not in the chosen list, for example one from the browser; the
    // next test rejects it.
    const int row = m_pChosenList->row(item);
    std::vector<SOperator>& ops = m_pCurrentPostProcessing->m_operators;
    if (row < 0 || size_t(row) >= ops.size())
        return nullptr;
    // A reference into the vector, which the append below may move. The values needed from it are
    // copied before that.
    const SOperator& source = ops[size_t(row)];
    const int t = operatorIndex(item->data(Qt::UserRole).toUInt());
    // An operator without a description is duplicated as it is; a described one takes its header from the
    // template and its slots from the source.
    SOperator copy = t >= 0 ? m_vecOperatorTemplates[size_t(t)] : source;
    copy.parameters = source.parameters;
    copy.bActive = true;
    copy.bPano = false;
    // Goes to the end of the stack, not next to its source, because addOperator also appends its
    // row at the end.
    ops.push_back(copy);
    QListWidgetItem* added = addOperator(item, true);
    m_pCurrentPostProcessing->m_bModified = true;
    emit updateCurrentPostProcessing();
    updateGroupTitles();
    return added;
}

// For an operator the description does not have. It has no category colour, and its id leads
// operatorIndex to -1. The caller owns the result.
QListWidgetItem* HDRPostProcessingDockWidget::unknownOperatorItem(const SOperator& op) const {
    auto* item = new QListWidgetItem(op.label.isEmpty() ? op.Kernel : op.label);
    item->setData(Qt::UserRole, uint(op.id));
    return item;
}

void HDRPostProcessingDockWidget::loadPostProcessing(CPostProcessing* stack) {
    if (!stack)
        return;
    m_title = tr("Expertenmodus") + ": " + stack->displayName();
    setActive(false);
    // Set before the rows are added, as addOperator reads the stack for slots and layer icons.
    m_pCurrentPostProcessing = stack;
    // The shared settings are the dock's, whatever the stack brought.
    stack->setGreyScaleColor(m_pGreyHueSlider->relativeValue());
    // The stack's own values are overwritten, so a change of stack does not move the dock's
    // sliders.
    stack->setGreyScaleSaturation(m_pGreyIntensitySlider->relativeValue());
    stack->setFilmType(m_pFilmTypeCombo->currentIndex());

    m_pChosenList->clear();
    std::vector<SOperator>& ops = stack->m_operators;
    for (size_t i = 0; i < ops.size(); ++i) {
        const int t = operatorIndex(ops[i].id);
        // Just the last row is selected while filling, so the pages do not change once per
        // operator.
        const bool last = i + 1 == ops.size();
        if (t >= 0) {
            addOperator(m_arrFilterItems[t], last);
        } else {
            QListWidgetItem* stand = unknownOperatorItem(ops[i]);
            addOperator(stand, last);
            // addOperator has put a copy into the list, so this temporary item is no longer
            // needed.
            delete stand;
        }
    }
    // A second pass, once all rows exist, so that row and operator have the same number.
    for (size_t i = 0; i < ops.size(); ++i) {
        QListWidgetItem* item = m_pChosenList->item(int(i));
        if (!item)
            continue;
        // The label follows the description in the present language; an operator without one keeps
        // the label it came with.
        if (operatorIndex(ops[i].id) >= 0)
            ops[i].label = item->text();
        if (!ops[i].bActive) {
            // addOperator checks every row. Unchecking is blocked here so that operatorItemChanged
            // does not take the stored state for a user's click.
            const QSignalBlocker block(m_pChosenList);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // Pages built later bind their pickers when they are built.
    for (int t = 0; t < m_arrOperatorControls.size(); ++t)
        if (m_arrOperatorControls.isBuilt(t))
            catchUpPage(m_arrOperatorControls[t]);
    // Last, because it rebuilds the active flags from the final check marks; those made while the
    // rows were added saw all of them checked. An empty stack hides the pages here.
    selectOperator(0);
    updateGroupTitles();
}

void HDRPostProcessingDockWidget::updateLayerIcons() {
    if (!m_pCurrentPostProcessing)
        return;
    // Icon and tip are item data, so setting them raises itemChanged; blocked, they do not reach
    // operatorItemChanged.
    const QSignalBlocker block(m_pChosenList);
    for (int i = 0; i < m_pChosenList->count(); ++i)
        setLayerIcon(m_pChosenList->item(i), m_pCurrentPostProcessing->operatorFlags(i));
}

void HDRPostProcessingDockWidget::setLayerIcon(QListWidgetItem* item, int state) {
    if (!item)
        return;
    // Holds for any state outside 0 to 3.
    const char* icon = "Layer_xx_impossible";
    const char* word = "nicht verfügbar";
    // Two properties in one number: an odd state takes the lighten icon and the other word, and 2
    // or more takes the selective icon. State 3 has both.
    switch (state) {
    case 0:
        icon = "Layer_00_normal";
        word = "normal";
        break;
    case 1:
        icon = "Layer_01_lighten";
        word = "aktiv";
        break;
    case 2:
        icon = "Layer_00_normal+selective";
        word = "normal";
        break;
    case 3:
        icon = "Layer_01_lighten+selective";
        word = "aktiv";
        break;
    default:
        break;
    }
    item->setIcon(themeIcon(icon));
    QString kernel;
    const int row = m_pChosenList->row(item);
    // The stack comes first because it also names operators without a description. The template,
    // found by the id, serves when the row has no operator in the stack.
    if (m_pCurrentPostProcessing && row >= 0 && size_t(row) < m_pCurrentPostProcessing->m_operators.size())
        kernel = m_pCurrentPostProcessing->m_operators[size_t(row)].Kernel;
    else if (const int t = operatorIndex(item->data(Qt::UserRole).toUInt()); t >= 0)
        kernel = m_vecOperatorTemplates[size_t(t)].Kernel;
    item->setToolTip(wrapTip(tr("Layer Effekt: ") + QString::fromUtf8(word) + " - " + described("tooltip " + kernel)));
}
