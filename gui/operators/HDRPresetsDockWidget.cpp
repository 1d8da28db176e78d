/*
 * Builds the dock that shows every post-processing preset as a tile, filters the tiles by
 * category, lays them out in a grid and renders their thumbnails one by one from a timer. The
 * constructor makes the filter panel first and then one tile per preset file; m_tiles holds them
 * in display order and nearly every method walks it. Choosing a tile or a filter ends in the
 * signal updatePostProcessing, which hands the tile's stack to the parent. updateAllPresets marks
 * all thumbnails stale and starts the timer, createOnePreview works them off, and
 * m_iPreviewCounter keeps the two from running into each other.
 */
#include "gui/operators/HDRPresetsDockWidget.h"

#include "engine/mp_program_file.h"
#include "engine/mp_tasks.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/CPostProcessing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kFactoryPattern = "orvanepp_v3_*.ini";
const char* const kUserPattern = "orvanepp_vu_*.ini";

// One string shared by setFactoryFolder and factoryFolder. It is empty until a folder is set, and
// empty means the program's own settings folder is used.
QString& factoryFolderOverride() {
    static QString folder;
    return folder;
}

QString tooltipForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// Files only, in code-point order of their names.
QStringList listFiles(const QString& folder, const QStringList& patterns) {
    return QDir(folder).entryList(patterns, QDir::Files, QDir::Name);
}

// The preset files of a folder that may be read, in name order. A file far too large to be a preset, or one
// with more operators than any preset (either would slow every start and every preview), is left out, with
// its reason on the console.
QStringList listPresetFiles(const QString& folder, const char* pattern) {
    QStringList names;
    for (const QString& name : listFiles(folder, {QString::fromLatin1(pattern)})) {
        // An empty answer means the file is acceptable. Folder and name are joined without a
        // separator, so the folder has to end in a slash.
        const QString problem = CPostProcessing::presetFileProblem(folder + name);
        if (problem.isEmpty()) {
            names << name;
            continue;
        }
        std::printf("%s: left out, %s\n", QDir::toNativeSeparators(folder + name).toLocal8Bit().constData(),
                    problem.toLocal8Bit().constData());
        std::fflush(stdout);
    }
    return names;
}

// Connects the signal to the receiver's slot of the same signature when the receiver has one.
void connectWhenPresent(QObject* from, const char* signature, QObject* to) {
    // The parent may be null or of a class without such a slot; both are passed over without a
    // connection. The signature is normalised first because the slot lookup compares text exactly.
    if (!to)
        return;
    const QByteArray normalised = QMetaObject::normalizedSignature(signature);
    if (to->metaObject()->indexOfSlot(normalised.constData()) < 0)
        return;
    // A connection by text needs the code digit that the SIGNAL and SLOT macros put in front of a
    // signature: 2 for a signal, 1 for a slot.
    QObject::connect(from, QByteArray("2" + normalised).constData(), to, QByteArray("1" + normalised).constData());
}

} // namespace

_QPushButton::_QPushButton(QWidget* parent, const QString& caption, const QString& category)
    : QPushButton(caption, parent), m_sCategory(category), m_sCaption(caption) {}

_QPushButton::~_QPushButton() = default;

// ---- construction ---------------------------------------------------------------------------------------------

QString HDRPresetsDockWidget::factoryFolder() {
    if (!factoryFolderOverride().isEmpty())
        return factoryFolderOverride();
    return MP_ProgramFolderPath() + "/settings/";
}

// Adds the closing slash that callers of factoryFolder rely on: "/a/b" becomes "/a/b/", while
// "/a/b/" stays as it is. An empty folder removes the override. The tiles are read in the
// constructor, so a call after that changes no tile already made.
void HDRPresetsDockWidget::setFactoryFolder(const QString& folder) {
    factoryFolderOverride() = folder.isEmpty() || folder.endsWith('/') ? folder : folder + "/";
}

// File names are appended to this path directly, here and in the import and copy code, so it must
// end in a slash.
QString HDRPresetsDockWidget::userFolder() { return CApplicationSettings::settingsFolder(); }

HDRPresetsDockWidget::HDRPresetsDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : HDRDockWidget(title, parent, flags) {
    QVBoxLayout* content = contentLayout();
    content->setSizeConstraint(QLayout::SetFixedSize);
    content->setContentsMargins(5, 11, 5, 11);
    scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea()->setStyleSheet(WidgetHost::resolveStyleSheet(
        "QScrollArea { background-color: transparent; border: 0px solid #STYLE_MAINCOLOR-2; }"));
    setMinimumHeight(300);

    // The panel comes before the tiles and the layout: relayoutTiles subtracts its height, and
    // filterButtonClicked reads m_filterButtons[0] without a check.
    createFilterPanel();
    content->addWidget(m_pFilterPanel);
    // The grid sizes the tile area from the panel's height: give the panel its size now.
    m_pFilterPanel->adjustSize();

    m_pTileArea = new QScrollArea(this);
    content->addWidget(m_pTileArea);
    m_pTileArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pTileArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTileArea->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pTileArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

    m_pTileWidget = new QWidget(this);
    m_pTileGrid = new QGridLayout(m_pTileWidget);
    m_pTileGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pTileGrid->setSizeConstraint(QLayout::SetFixedSize);
    m_pTileGrid->setContentsMargins(2, 2, 2, 2);
    m_pTileGrid->setSpacing(5);
    m_pTileArea->setWidget(m_pTileWidget);

    // The factory presets; without them the program cannot work.
    const QString factory = factoryFolder();
    // Factory files become tiles before the user's files, each group in name order. That order is
    // the order of the grid, and of the index that presetAt takes.
    const QStringList factoryFiles = listPresetFiles(factory, kFactoryPattern);
    if (factoryFiles.isEmpty()) {
        IDialogSeam::Question q;
        q.icon = QMessageBox::Critical;
        q.title = tr("Critical error");
        q.text = tr("No post-processing presets found! Please reinstall...");
        q.rejectText = tr("OK");
        IDialogSeam::current()->ask(nullptr, q);
        // Ends the whole process from inside the constructor, so the code below can count on at
        // least one tile. A user folder without presets, in contrast, is accepted.
        std::exit(-1);
    }
    for (const QString& name : factoryFiles)
        addPresetTile(factory + name);
    const QString user = userFolder();
    for (const QString& name : listPresetFiles(user, kUserPattern))
        addPresetTile(user + name);

    // The parent may offer the slot with two arguments, with three, or both; each form is looked
    // up and connected on its own.
    connectWhenPresent(this, "updatePostProcessing(CPostProcessing*,HDRPresetGroupBox*)", parent);
    connectWhenPresent(this, "updatePostProcessing(CPostProcessing*,HDRPresetGroupBox*,bool)", parent);
    connect(&m_previewTimer, &QTimer::timeout, this, &HDRPresetsDockWidget::createOnePreview);

    g_pPresetsDock = this;

    for (HDRPresetGroupBox* tile : m_tiles)
        tile->setHighlighted(false);
    // Called directly and not by a button, filterButtonClicked shows and lays out the tiles but
    // selects none, so building the dock sends no stack to the parent.
    updateFilterButtonStates();
    filterButtonClicked();
}

HDRPresetsDockWidget::~HDRPresetsDockWidget() {
    m_previewTimer.stop();
    CPostProcessing::freeBuffers();
    // A dock built later has already put itself in this pointer; only the dock that still owns it
    // may clear it.
    if (g_pPresetsDock == this)
        g_pPresetsDock = nullptr;
}

void HDRPresetsDockWidget::createFilterPanel() {
    m_pFilterPanel = new QWidget(this);
    auto* column = new QVBoxLayout(m_pFilterPanel);
    column->setContentsMargins(2, 0, 2, 2);
    column->setSpacing(2);
    column->setSizeConstraint(QLayout::SetFixedSize);

    // The position in this table is a contract: index 0 is the filter that shows everything and
    // index 1 the user presets, and other methods address both by number. The second column must
    // equal the category text stored in the presets, since it is compared exactly.
    static const char* const kFilters[8][2] = {
        {QT_TR_NOOP("Alle"), ""},
        {QT_TR_NOOP("Benutzer"), "user"},
        {QT_TR_NOOP("Natürlich"), "natural"},
        {QT_TR_NOOP("Surreal"), "surreal"},
        {QT_TR_NOOP("Landschaft"), "landscape"},
        {QT_TR_NOOP("Architektur"), "architecture"},
        {QT_TR_NOOP("Portrait"), "portrait"},
        {QT_TR_NOOP("Künstlerisch"), "artistic"},
    };
    for (int r = 0; r < 4; ++r) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        for (int c = 0; c < 2; ++c) {
            // Row and column give the table index: row 1, column 1 is entry 2 * 1 + 1 = 3,
            // "surreal".
            const auto& filter = kFilters[2 * r + c];
            row->addWidget(addFilterButton(m_pFilterPanel, tr(filter[0]), QString::fromLatin1(filter[1])));
        }
        column->addLayout(row);
    }
    auto separator = [this, column] {
        auto* line = new QWidget(m_pFilterPanel);
        line->setFixedHeight(2);
        line->setStyleSheet("border: 2px solid black;");
        column->addWidget(line);
    };
    // The width fixed in addFilterButton, 126. The wide button below becomes 2 * 125 + 4 = 254,
    // which is two filter buttons and the spacing of 2 between them.
    const int w = m_filterButtons[0]->width();

    separator();
    auto* combineRow = new QHBoxLayout;
    combineRow->setContentsMargins(0, 0, 0, 0);
    combineRow->setSpacing(2);
    combineRow->setAlignment(Qt::AlignLeft);
    m_pCombineButton = new QPushButton(tr("Kombinieren"), m_pFilterPanel);
    m_pCombineButton->setFixedWidth(2 * (w - 1) + 4);
    m_pCombineButton->setFixedHeight(18);
    m_pCombineButton->setToolTip(tooltipForm(tr("tooltip Votreinstellungen kombinieren")));
    connect(m_pCombineButton, &QPushButton::clicked, this, &HDRPresetsDockWidget::combineButtonClicked);
    combineRow->addWidget(m_pCombineButton);
    column->addLayout(combineRow);

    separator();
    auto* fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->setSpacing(2);
    fileRow->setAlignment(Qt::AlignLeft);
    m_pImportButton = new QPushButton(tr("Preset Import"), m_pFilterPanel);
    m_pImportButton->setToolTip(tooltipForm(tr("Tooltip Preset Import")));
    connect(m_pImportButton, &QPushButton::clicked, this, &HDRPresetsDockWidget::importButtonClicked);
    m_pExportButton = new QPushButton(tr("Preset Export"), m_pFilterPanel);
    m_pExportButton->setToolTip(tooltipForm(tr("Tooltip Preset Export")));
    connect(m_pExportButton, &QPushButton::clicked, this, &HDRPresetsDockWidget::exportButtonClicked);
    for (QPushButton* b : {m_pImportButton, m_pExportButton}) {
        b->setFixedWidth(w);
        b->setFixedHeight(18);
        fileRow->addWidget(b);
    }
    column->addLayout(fileRow);

}

_QPushButton* HDRPresetsDockWidget::addFilterButton(QWidget* parent, const QString& caption, const QString& category) {
    auto* button = new _QPushButton(parent, caption, category);
    button->setFixedWidth(126);
    button->setCheckable(true);
    // The list is still empty for the first button, so that one alone starts checked. The buttons
    // form no exclusive group; filterButtonClicked keeps a single one checked after a click.
    button->setChecked(m_filterButtons.empty());
    connect(button, &QPushButton::clicked, this, &HDRPresetsDockWidget::filterButtonClicked);
    m_filterButtons.push_back(button);
    return button;
}

// Makes a hidden tile at the end of m_tiles, owned by the tile widget. It appears once bShown is
// set and relayoutTiles has run. Callers that add a tile later must also refresh the filter
// buttons, since a new category may need its button enabled.
HDRPresetGroupBox* HDRPresetsDockWidget::addPresetTile(const QString& path) {
    auto* tile = new HDRPresetGroupBox(m_pTileWidget);
    tile->setToolTip(tooltipForm(tr("tooltip Preset Groupbox")));
    tile->setFilePath(path);
    // Slots run in the order they were connected: the clicked tile's stack is handed on first,
    // then the highlights of all tiles are cleared, the clicked one's included.
    connect(tile, qOverload<HDRPresetGroupBox*>(&HDRPresetGroupBox::labelClicked), this,
            &HDRPresetsDockWidget::labelClicked);
    connect(tile, qOverload<HDRPresetGroupBox*>(&HDRPresetGroupBox::labelClicked), this,
            &HDRPresetsDockWidget::resetLabelHighlights);
    connect(tile, &HDRPresetGroupBox::copyPresetClicked, this, &HDRPresetsDockWidget::copyPresetClicked);
    connect(tile, &HDRPresetGroupBox::deletePresetClicked, this, &HDRPresetsDockWidget::deletePresetClicked);
    connect(tile, &HDRPresetGroupBox::movePresetUpClicked, this, &HDRPresetsDockWidget::movePresetUpClicked);
    connect(tile, &HDRPresetGroupBox::movePresetDownClicked, this, &HDRPresetsDockWidget::movePresetDownClicked);
    // All tiles take the size of the first, because relayoutTiles works out the columns from that
    // tile's width alone.
    if (!m_tiles.empty())
        tile->setFixedSize(m_tiles.front()->size());
    tile->hide();
    m_tiles.push_back(tile);
    return tile;
}

// ---- filter and grid ------------------------------------------------------------------------------------------

void HDRPresetsDockWidget::filterButtonClicked() {
    for (HDRPresetGroupBox* tile : m_tiles)
        tile->hide();
    // This also runs as a plain call, where the sender is null or some other object whose signal
    // is being handled. Looking it up among the filter buttons tells a real click from such a
    // call.
    QObject* from = sender();
    const bool fromButton =
        from && std::find(m_filterButtons.begin(), m_filterButtons.end(), from) != m_filterButtons.end();
    // The click has already toggled the button, so clicking the active filter would leave none
    // checked; this sets it again and clears the others. setChecked does not emit clicked, so the
    // slot is not entered again.
    if (fromButton)
        for (_QPushButton* b : m_filterButtons)
            b->setChecked(b == from);
    // The first button overrides the rest. Otherwise a tile is shown when any checked category
    // matches, so several buttons checked by a loaded project show the union of their tiles.
    const bool all = m_filterButtons[0]->isChecked();
    for (HDRPresetGroupBox* tile : m_tiles) {
        bool shown = all;
        for (size_t i = 1; !shown && i < m_filterButtons.size(); ++i)
            shown = m_filterButtons[i]->isChecked() && m_filterButtons[i]->m_sCategory == tile->stack()->category();
        tile->bShown = shown;
    }
    relayoutTiles();
    // Only a click may move the selection. A click made in code counts too, which is why
    // createNewPresetFromFilePath turns m_bAutoSelect off around its own.
    if (!fromButton)
        return;
    HDRPresetGroupBox* highlighted = nullptr;
    for (HDRPresetGroupBox* tile : m_tiles)
        if (tile->isHighlighted()) {
            highlighted = tile;
            break;
        }
    if (highlighted && highlighted->bShown)
        ensureSelectedVisible();
    else
        selectFirstShownPreset();
}

void HDRPresetsDockWidget::updateFilterButtonStates() {
    // Starts at 1 because the button for all tiles stays usable. A button that gets disabled keeps
    // its check mark, so callers have to move to another filter themselves, as deletePresetClicked
    // and loadFromProject do.
    for (size_t i = 1; i < m_filterButtons.size(); ++i) {
        bool any = false;
        for (HDRPresetGroupBox* tile : m_tiles)
            any = any || tile->stack()->category() == m_filterButtons[i]->m_sCategory;
        m_filterButtons[i]->setEnabled(any);
    }
}

void HDRPresetsDockWidget::relayoutTiles() {
    if (m_tiles.empty())
        return;
    const int W = width();
    const int T = m_tiles.front()->width();
    // Taking a tile out of the grid neither deletes nor hides it; it only frees the cells so that
    // the shown tiles can be placed without gaps.
    for (HDRPresetGroupBox* tile : m_tiles)
        m_pTileGrid->removeWidget(tile);
    // A floating dock narrower than one tile still gets one column.
    const int columns = isFloating() ? std::max(1, W / (T + 8)) : 1;
    // Counts shown tiles only. With a floating dock 600 wide and tiles 240 wide there are 600 /
    // 248 = 2 columns, so the fourth shown tile, i = 3, goes to row 1, column 1.
    int i = 0;
    for (HDRPresetGroupBox* tile : m_tiles) {
        if (!tile->bShown) {
            tile->hide();
            continue;
        }
        tile->show();
        m_pTileGrid->addWidget(tile, i / columns, i % columns);
        ++i;
    }
    if (W - 12 > 0)
        m_pTileArea->setFixedWidth(W - 12);
    // What is left for the tiles below the panel. A floating dock 700 high with a panel of 200
    // gives 470, a docked one 445. Before the dock has a real size the result can be zero or
    // negative, and the old height then stays.
    const int height = this->height() - m_pFilterPanel->height() - (isFloating() ? 30 : 55);
    if (height > 0)
        m_pTileArea->setFixedHeight(height);
    // Every change of the order or number of tiles passes through here, so the move buttons are
    // brought up to date in this one place.
    updateMoveButtonStates();
}

// A tile can move up when some earlier tile has its category and down when some later one has,
// however far away. For the categories natural, user, user the first tile gets neither button, the
// second only down and the third only up.
void HDRPresetsDockWidget::updateMoveButtonStates() {
    const int n = int(m_tiles.size());
    for (int j = 0; j < n; ++j) {
        const QString& category = m_tiles[j]->stack()->category();
        bool up = false, down = false;
        for (int k = 0; k < n; ++k) {
            if (k == j || m_tiles[k]->stack()->category() != category)
                continue;
            (k < j ? up : down) = true;
        }
        m_tiles[j]->setMoveButtonsEnabled(up, down);
    }
}

void HDRPresetsDockWidget::ensureSelectedVisible() {
    if (m_tiles.empty())
        return;
    // With no tile both shown and highlighted, the first tile is the target.
    HDRPresetGroupBox* target = m_tiles.front();
    for (HDRPresetGroupBox* tile : m_tiles)
        if (tile->bShown && tile->isHighlighted()) {
            target = tile;
            break;
        }
    m_pTileArea->ensureWidgetVisible(target, 50, 50);
}

// New presets are appended to m_tiles, so the end of the area is where createNewPresetFromFilePath
// finds its tile.
void HDRPresetsDockWidget::scrollToEnd() {
    m_pTileArea->verticalScrollBar()->setValue(m_pTileArea->verticalScrollBar()->maximum());
    m_pTileArea->horizontalScrollBar()->setValue(m_pTileArea->horizontalScrollBar()->maximum());
}

void HDRPresetsDockWidget::showEvent(QShowEvent* event) {
    if (isVisible()) {
        if (isFloating()) {
            setMinimumWidth(282);
            // 16777215 is Qt's largest widget size and lifts the limit. Without it the fixed width
            // of the docked state would still hold after the dock is torn off.
            setMaximumWidth(16777215);
        } else {
            setFixedWidth(282);
        }
    }
    innerWidget()->adjustSize();
    HDRDockWidget::showEvent(event);
}

void HDRPresetsDockWidget::resizeEvent(QResizeEvent* event) {
    HDRDockWidget::resizeEvent(event);
    // The number of columns follows the width, so each resize lays the grid out anew. Resizes that
    // come before the first tile exists return at once in relayoutTiles.
    relayoutTiles();
}

void HDRPresetsDockWidget::combineButtonClicked() {
    if (HDRStatistic* statistic = IMainWindowServices::current()->statistic())
        statistic->add("m_iPresetCombinerOpened", 1);
    emit combineClicked();
}

void HDRPresetsDockWidget::getInfoText(QString& text) {
    m_sInfoText = tr("HDRPresetsDockWidget orvane") + tr("HDRPresetsDockWidget PresetCombiner") +
                  tr("HDRPresetsDockWidget PresetImportExport") + "</br>";
    text = m_sInfoText;
}

// ---- previews and selection -------------------------------------------------------------------------------

bool HDRPresetsDockWidget::hasSeries() const {
    const CExposureSeries* series = IMainWindowServices::current()->series();
    return series && series->m_pPreviewImage && series->m_iPreviewWidth > 0 && series->m_iPreviewHeight > 0;
}

// False means the caller sits inside a running thumbnail render and has to put its work off. The
// timer is stopped in either case, so whoever wants further thumbnails must start it again.
bool HDRPresetsDockWidget::waitForPreviews() {
    // Called from inside a thumbnail render the wait could never end: stop the timer and go on.
    if (m_iPreviewCounter > 0) {
        m_previewTimer.stop();
        return false;
    }
    const double start = SliderClock::now();
    m_previewTimer.stop();
    while (m_iPreviewCounter > 0 && SliderClock::since(start) < 2000.0) {
    }
    return true;
}

void HDRPresetsDockWidget::stopPreviews() { waitForPreviews(); }

// Chooses the tile to apply, marks every thumbnail stale, applies the chosen stack when there is a
// picture, and restarts the timer that renders the rest.
void HDRPresetsDockWidget::updateAllPresets(bool restartPreviews) {
    (void)restartPreviews;
    if (!waitForPreviews()) {
        // createOnePreview sees this flag when the running render ends and calls this method
        // again, so the request is delayed and not lost.
        m_bUpdatePending = true;
        return;
    }
    bool anyCalculated = false;
    for (auto it = m_tiles.rbegin(); it != m_tiles.rend(); ++it)
        if ((*it)->bCalculated) {
            (*it)->setHighlighted(true);
            anyCalculated = true;
        }
    // With no tile marked as calculated, the first shown tile is highlighted in its place.
    if (!anyCalculated)
        for (HDRPresetGroupBox* tile : m_tiles)
            if (tile->bShown) {
                tile->setHighlighted(true);
                break;
            }
    for (HDRPresetGroupBox* tile : m_tiles)
        tile->bPreviewReady = false;
    if (m_tiles.empty())
        return;
    // There is no break, so with several highlighted tiles the last one wins; with none the first
    // tile is taken, even if the filter hides it.
    HDRPresetGroupBox* chosen = nullptr;
    for (HDRPresetGroupBox* tile : m_tiles)
        if (tile->isHighlighted())
            chosen = tile;
    if (!chosen)
        chosen = m_tiles.front();
    // Without a picture there is nothing to render or apply.
    const bool series = hasSeries();
    if (series) {
        // The chosen stack is sent twice, with the flag true and then false. Marking the tile
        // ready in between keeps createOnePreview from rendering it again.
        emit updatePostProcessing(chosen->stack(), chosen, true);
        chosen->bPreviewReady = true;
        emit updatePostProcessing(chosen->stack(), chosen, false);
    }
    m_previewTimer.start(20);
    // Scroll positions read by loadFromProject wait here until they can be applied; -1 means none
    // is waiting, so each is used once and later updates leave the user's scrolling alone.
    if (m_iPendingVerScroll >= 0) {
        m_pTileArea->verticalScrollBar()->setValue(m_iPendingVerScroll);
        m_iPendingVerScroll = -1;
    }
    if (m_iPendingHorScroll >= 0) {
        m_pTileArea->horizontalScrollBar()->setValue(m_iPendingHorScroll);
        m_iPendingHorScroll = -1;
    }
    if (series)
        IMainWindowServices::current()->setGreyPreview(false);
}

void HDRPresetsDockWidget::createOnePreview() {
    // A long operation pumps the event loop for its progress window, on this thread, between and inside its
    // kernel runs: a tile rendered from there would run inside that run, on the engine's and the pipeline's
    // shared buffers. The tiles wait for it to end.
    if (HDROperationGate::busy()) {
        m_previewTimer.start(20);
        return;
    }
    // While this is above zero, waitForPreviews refuses and updateAllPresets only notes its
    // request. The decrement below must be reached on every path after this line.
    ++m_iPreviewCounter;
    if (isVisible() && hasSeries()) {
        QString key;
        // The first checked category, leaving out index 0, whose category is empty. The key stays
        // empty when all tiles are shown.
        for (size_t i = 1; i < m_filterButtons.size(); ++i)
            if (m_filterButtons[i]->isChecked()) {
                key = m_filterButtons[i]->m_sCategory;
                break;
            }
        // Tiles of the checked category go first, then any other. The break leaves only the inner
        // loop, so each pass renders up to one tile: five stale tiles without a category take
        // three calls, 2 + 2 + 1. When nothing is stale, the timer is not started again here.
        for (const QString& pass : {key, QString()}) {
            for (HDRPresetGroupBox* tile : m_tiles) {
                if (tile->bPreviewReady || (!pass.isEmpty() && tile->stack()->category() != pass))
                    continue;
                tile->renderPreview();
                tile->bPreviewReady = true;
                m_previewTimer.start(20);
                break;
            }
        }
    }
    --m_iPreviewCounter;
    // The count is lowered first, or updateAllPresets would be refused again. The flag is cleared
    // before the call so that one request leads to one update. In nested calls only the outermost
    // gets here with zero.
    if (m_iPreviewCounter == 0 && m_bUpdatePending) {
        m_bUpdatePending = false;
        updateAllPresets(true);
    }
}

void HDRPresetsDockWidget::labelClicked(HDRPresetGroupBox* tile) {
    if (tile)
        emit updatePostProcessing(tile->stack(), tile);
}

void HDRPresetsDockWidget::selectFirstShownPreset() {
    // createNewPresetFromFilePath switches this off while it changes the filter, because it
    // selects the new tile itself.
    if (!m_bAutoSelect)
        return;
    resetCalculatedStates();
    resetLabelHighlights();
    // If the filter shows no tile, nothing is highlighted and no signal is sent, so the parent
    // keeps the stack it had.
    for (HDRPresetGroupBox* tile : m_tiles)
        if (tile->bShown) {
            tile->setHighlighted(true);
            emit updatePostProcessing(tile->stack(), tile);
            break;
        }
    m_pTileArea->verticalScrollBar()->setValue(0);
    m_pTileArea->horizontalScrollBar()->setValue(0);
}

void HDRPresetsDockWidget::resetLabelHighlights() {
    for (HDRPresetGroupBox* tile : m_tiles)
        tile->setHighlighted(false);
}

// updateAllPresets highlights tiles by this mark, so an old one left standing would bring back an
// earlier selection.
void HDRPresetsDockWidget::resetCalculatedStates() {
    for (HDRPresetGroupBox* tile : m_tiles)
        tile->bCalculated = false;
}

// Returns the first highlighted tile in display order, or null when there is none; callers have to
// check.
HDRPresetGroupBox* HDRPresetsDockWidget::selectedPreset() const {
    for (HDRPresetGroupBox* tile : m_tiles)
        if (tile->isHighlighted())
            return tile;
    return nullptr;
}

HDRPresetGroupBox* HDRPresetsDockWidget::presetAt(int index) const {
    return index >= 0 && index < int(m_tiles.size()) ? m_tiles[size_t(index)] : nullptr;
}

void HDRPresetsDockWidget::clearPreviews() {
    // Stopped before the images go, so that no tick renders them again; updateAllPresets starts
    // the timer anew.
    m_previewTimer.stop();
    for (HDRPresetGroupBox* tile : m_tiles)
        tile->clearPreview();
}

// Reads every stack from its file again, which replaces unsaved changes held in memory. It does
// not start the thumbnail timer or send a stack to the parent; that is left to the caller.
void HDRPresetsDockWidget::reloadAllPresets() {
    for (HDRPresetGroupBox* tile : m_tiles) {
        tile->stack()->load();
        tile->setResetEnabled(false);
    }
}

// Like the two setters below, this writes the value into the stack of every tile, hidden ones
// included, so that it still holds when another preset is chosen. None of the three marks a
// thumbnail stale or emits a signal.
void HDRPresetsDockWidget::setGreyScale(float color, float saturation) {
    for (auto it = m_tiles.rbegin(); it != m_tiles.rend(); ++it) {
        (*it)->stack()->setGreyScaleColor(color);
        (*it)->stack()->setGreyScaleSaturation(saturation);
    }
}

void HDRPresetsDockWidget::setFilmType(int index) {
    for (auto it = m_tiles.rbegin(); it != m_tiles.rend(); ++it)
        (*it)->stack()->setFilmType(index);
}

void HDRPresetsDockWidget::setStructureDetection(int type, float v0, float v1, float v2, float v3, float v4, bool flag,
                                                 int c0, int c1, int c2, int c3) {
    for (auto it = m_tiles.rbegin(); it != m_tiles.rend(); ++it)
        (*it)->stack()->setStructureDetection(type, v0, v1, v2, v3, v4, flag, c0, c1, c2, c3);
}
