/*
 * Runs one round of combining two presets. Showing the window asks the dock for a new result path
 * and fills both boxes; from then on each change of a box runs presetSelected, which writes both
 * source stacks to scratch files, joins them into the result file and redraws the tiles.
 * Confirming names and saves the result tile's stack and passes its path to the dock, while
 * cancelling just closes. Both ways end in done(), which gives back the info text, removes the
 * scratch files and keeps the result file only when m_bConfirmed is set.
 */
#include "gui/operators/HDRPresetCombineWindow.h"

#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "gui/widgets/widget_host.h"
#include "pipeline/CPostProcessing.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <tuple>

namespace {

QString tooltipForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// A tile that only shows: no buttons, and a click does not change its highlight.
void makePreviewOnly(HDRPresetGroupBox* tile, const QString& tooltip) {
    tile->setToolTip(tooltipForm(tooltip));
    tile->previewLabel()->m_bSelectable = false;
    tile->hideButtons();
}

} // namespace

// Builds the widgets but reads no presets; the boxes stay empty until showEvent fills them. The
// boxes are connected after all three tiles exist, because presetSelected draws into them.
HDRPresetCombineWindow::HDRPresetCombineWindow(QWidget* parent, QObject* presetsDock)
    : HDRInfoDialog(parent), m_pPresetsDock(presetsDock) {
    setWindowIcon(QIcon::fromTheme("PresetCombine"));
    setWindowTitle(tr("Voreinstellungen kombinieren"));

    auto* outer = new QVBoxLayout;
    mainLayout()->addLayout(outer);

    auto* page = new QWidget(this);
    page->setObjectName("combine_addition");
    page->setStyleSheet(WidgetHost::resolveStyleSheet(".QWidget { background: #STYLE_BACKGROUND+1; }"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setSizeConstraint(QLayout::SetFixedSize);

    const auto column = [&](QComboBox*& box, HDRPresetGroupBox*& tile, const QString& boxTip, const QString& tileTip) {
        auto* layout = new QVBoxLayout;
        box = new QComboBox(page);
        box->setMaxVisibleItems(15);
        box->setToolTip(tooltipForm(boxTip));
        tile = new HDRPresetGroupBox(page);
        makePreviewOnly(tile, tileTip);
        layout->addWidget(box);
        layout->addWidget(tile);
        return layout;
    };
    auto* sources = new QHBoxLayout;
    sources->addLayout(
        column(m_pPresetBoxA, m_pTileA, tr("PostProcessing Preset A"), tr("tooltip Preset Groupbox A")));
    sources->addSpacing(10);
    auto* plus = new QLabel(page);
    plus->setPixmap(QIcon::fromTheme("PresetCombineAdd").pixmap(32, 32));
    plus->setAlignment(Qt::AlignCenter);
    plus->setScaledContents(false);
    sources->addWidget(plus);
    sources->addSpacing(10);
    sources->addLayout(
        column(m_pPresetBoxB, m_pTileB, tr("PostProcessing Preset B"), tr("tooltip Preset Groupbox B")));
    pageLayout->addLayout(sources);

    auto* resultRow = new QHBoxLayout;
    resultRow->setAlignment(Qt::AlignCenter);
    m_pResultTile = new HDRPresetGroupBox(page);
    // Set before adjustSize(), so that the tile is measured around the larger label. renderPreview
    // passes the label's size on, so the result is asked for at 504 x 320 instead of a tile's
    // usual 210 x 160.
    m_pResultTile->previewLabel()->setFixedSize(504, 320);
    makePreviewOnly(m_pResultTile, tr("tooltip Preset Groupbox Result"));
    m_pResultTile->adjustSize();
    resultRow->addWidget(m_pResultTile);
    pageLayout->addLayout(resultRow);

    connect(m_pPresetBoxA, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDRPresetCombineWindow::presetSelected);
    connect(m_pPresetBoxB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDRPresetCombineWindow::presetSelected);

    m_pTabWidget = new QTabWidget(this);
    m_pTabWidget->addTab(page, tr("Addieren"));
    m_pTabWidget->setObjectName("combine_presets_tab");
    // Connected after addTab: the first tab becomes current and emits currentChanged, which would
    // otherwise run tabChanged during construction.
    connect(m_pTabWidget, &QTabWidget::currentChanged, this, &HDRPresetCombineWindow::tabChanged);
    outer->addWidget(m_pTabWidget);

    auto* buttons = new QHBoxLayout;
    // Left of the buttons: why the combination cannot be kept, when it cannot.
    m_pProblemLabel = new QLabel(this);
    m_pProblemLabel->setObjectName("combine_problem");
    m_pProblemLabel->setWordWrap(true);
    m_pProblemLabel->setTextFormat(Qt::PlainText);
    buttons->addWidget(m_pProblemLabel, 1);
    m_pConfirmButton = new QPushButton(tr("Kombinieren"), this);
    m_pConfirmButton->setFixedSize(76, 34);
    m_pConfirmButton->setToolTip(tooltipForm(tr("Kombinieren ausführen")));
    connect(m_pConfirmButton, &QPushButton::clicked, this, &HDRPresetCombineWindow::confirmClicked);
    buttons->addWidget(m_pConfirmButton);
    m_pCancelButton = new QPushButton(tr("Abbrechen"), this);
    m_pCancelButton->setFixedSize(76, 34);
    m_pCancelButton->setToolTip(tooltipForm(tr("Kombinieren abbrechen")));
    connect(m_pCancelButton, &QPushButton::clicked, this, &HDRPresetCombineWindow::cancelClicked);
    buttons->addWidget(m_pCancelButton);
    outer->addLayout(buttons);
    outer->setAlignment(Qt::AlignBottom | Qt::AlignRight);

    m_pConfirmButton->setFocus();
    createInfoPanel();
}

HDRPresetCombineWindow::~HDRPresetCombineWindow() = default;

// Null when no dock was given or the object is of another type; callers have to check.
HDRPresetsDockWidget* HDRPresetCombineWindow::dock() const {
    return qobject_cast<HDRPresetsDockWidget*>(m_pPresetsDock);
}

QString HDRPresetCombineWindow::tempPath(char which) {
    return HDRPresetsDockWidget::userFolder() + QString::asprintf("_temp%c.ini", which);
}

void HDRPresetCombineWindow::tabChanged(int index) {
    IWidgetHost* host = WidgetHost::host();
    if (!host)
        return;
    if (index == 0)
        host->setInfoText(tr("HDRPresetCombineWindow Addition"));
    if (m_pInfoBrowser)
        m_pInfoBrowser->setHtml(host->infoHtml());
}

void HDRPresetCombineWindow::showEvent(QShowEvent* event) {
    if (IWidgetHost* host = WidgetHost::host()) {
        m_sSavedInfoText = host->infoHtml();
        m_bInfoSaved = true;
    }
    // setCurrentIndex emits currentChanged only on a change, so with tab 0 already current
    // tabChanged has to be called directly.
    if (m_pTabWidget->currentIndex() != 0)
        m_pTabWidget->setCurrentIndex(0);
    else
        tabChanged(0);

    HDRPresetsDockWidget* presets = dock();
    // The scratch files and the result live in the settings folder.
    QDir().mkpath(HDRPresetsDockWidget::userFolder());
    m_sResultPath = presets ? presets->createNewPresetFilePath() : QString();
    m_bConfirmed = false;

    int highlighted = 0;
    {
        // Filling the boxes emits currentIndexChanged. Unblocked, that would run presetSelected on
        // half-filled boxes, with its file writes and rendering; the single call after this block
        // stands in for it.
        const QSignalBlocker blockA(m_pPresetBoxA);
        const QSignalBlocker blockB(m_pPresetBoxB);
        m_pPresetBoxA->clear();
        m_pPresetBoxB->clear();
        if (presets) {
            const std::vector<HDRPresetGroupBox*>& tiles = presets->tiles();
            for (size_t i = 0; i < tiles.size(); ++i) {
                // Box indexes have to match the dock's preset indexes, since presetSelected hands
                // them to presetAt(). If several tiles are highlighted, the last one becomes A; if
                // none is, A starts at 0 like B.
                m_pPresetBoxA->addItem(tiles[i]->title());
                m_pPresetBoxB->addItem(tiles[i]->title());
                if (tiles[i]->isHighlighted())
                    highlighted = int(i);
            }
        }
        m_pPresetBoxA->setCurrentIndex(highlighted);
        m_pPresetBoxB->setCurrentIndex(0);
    }
    presetSelected(-1);
    m_pPresetBoxA->setFixedWidth(m_pTileA->width());
    m_pPresetBoxB->setFixedWidth(m_pTileB->width());
    HDRInfoDialog::showEvent(event);
}

// setFilePath comes first because it loads the file, sets the title and can show buttons again, so
// the copied fields and hideButtons must follow it. The tile's stack keeps path as its file name
// either way, and confirmClicked saves there.
void HDRPresetCombineWindow::showStack(HDRPresetGroupBox* tile, const QString& path, const CPostProcessing& stack,
                                       bool written) {
    tile->setFilePath(path);
    if (!written) {
        CPostProcessing* shown = tile->stack();
        shown->m_operators = stack.m_operators;
        shown->m_name = stack.m_name;
        shown->m_category = stack.m_category;
        shown->m_timeStamp = stack.m_timeStamp;
        tile->setTitle(shown->fullDisplayName());
    }
    tile->hideButtons();
    tile->renderPreview();
}

void HDRPresetCombineWindow::presetSelected(int) {
    HDRPresetsDockWidget* presets = dock();
    const int a = m_pPresetBoxA->currentIndex();
    const int b = m_pPresetBoxB->currentIndex();
    if (!presets || a < 0 || b < 0 || a >= presets->presetCount() || b >= presets->presetCount()) {
        m_pConfirmButton->setEnabled(false);
        return;
    }
    CPostProcessing* stackA = presets->presetAt(a)->stack();
    CPostProcessing* stackB = presets->presetAt(b)->stack();
    const QString pathA = tempPath('A');
    const QString pathB = tempPath('B');
    // The first write that fails tells why the combination cannot be kept.
    QString problem;
    // Writes the stack as it is in memory, so edits not yet saved in the dock go into the
    // combination. Only the first failure is put into words, but each one blocks confirming.
    const auto wrote = [&problem](CPostProcessing& stack, const QString& path) {
        const bool ok = stack.saveAs(path);
        if (!ok && problem.isEmpty())
            problem = presetSaveProblem(stack, path);
        return ok;
    };
    const bool wroteA = wrote(*stackA, pathA);
    const bool wroteB = wrote(*stackB, pathB);
    showStack(m_pTileA, pathA, *stackA, wroteA);
    showStack(m_pTileB, pathB, *stackB, wroteB);

    // Drops the result of the previous selection, so a failed write below cannot leave an older
    // combination under this path.
    QFile::remove(m_sResultPath);
    CPostProcessing combined;
    // A comes before B, which fixes the operator order: with 2 operators in A and 3 in B, A's take
    // positions 0 and 1 and B's 2 to 4. This relies on loadFrom adding to what combined already
    // holds. A source whose file was not written or does not load is taken from memory.
    for (const auto& [written, path, stack] : {std::tuple(wroteA, pathA, stackA), std::tuple(wroteB, pathB, stackB)}) {
        if (!written || !combined.loadFrom(path))
            combined.m_operators.insert(combined.m_operators.end(), stack->m_operators.begin(),
                                        stack->m_operators.end());
    }
    combined.setName(stackA->displayName() + " + " + stackB->displayName());
    combined.setCategory("user");
    const bool wroteResult = wrote(combined, m_sResultPath);
    showStack(m_pResultTile, m_sResultPath, combined, wroteResult);

    // A combination that could not be written is not offered for keeping, and the window says why.
    const bool written = wroteA && wroteB && wroteResult;
    // Two presets that each keep to the operator bound can exceed it together; then both sources
    // are written, the result is refused and confirming is off.
    m_pConfirmButton->setEnabled(written);
    m_pProblemLabel->setText(written ? QString()
                                     : tr("Kombinieren ist nicht möglich: %1.").arg(problem));
}

// A cancelled name dialog or a failed save leaves the window open and m_bConfirmed false, so the
// user can try again or cancel.
void HDRPresetCombineWindow::confirmClicked() {
    const std::optional<QString> name = IDialogSeam::current()->getText(
        this, tr("Voreinstellungen kombinieren"), tr("Vergeben sie einen Namen:"),
        m_pResultTile->stack()->displayName(), tr("OK"), tr("Abbrechen"),
        QStringLiteral("QPushButton{min-width:50px; min-height: 20px}"));
    if (!name)
        return;
    CPostProcessing* result = m_pResultTile->stack();
    result->setName(*name);
    // A new preset of its own: the identity of a preset includes its time stamp.
    result->m_timeStamp = quint32(QDateTime::currentSecsSinceEpoch());
    if (!result->save()) {
        reportPresetNotSaved(this, tr("Voreinstellungen kombinieren"), *result, m_sResultPath);
        return;
    }
    // Must be set before close(), which leads to done(): with the flag still false the result file
    // would be deleted, and the dock would get a path without a file.
    m_bConfirmed = true;
    close();
    countPresetUse("m_iPresetCreated");
    if (HDRPresetsDockWidget* presets = dock())
        presets->createNewPresetFromFilePath(m_sResultPath);
}

void HDRPresetCombineWindow::cancelClicked() { close(); }

void HDRPresetCombineWindow::done(int result) {
    // The flag tells a saved but empty text from none saved; clearing it keeps a second call from
    // writing an old text back.
    if (IWidgetHost* host = WidgetHost::host(); host && m_bInfoSaved)
        host->setInfoText(m_sSavedInfoText);
    m_bInfoSaved = false;
    QFile::remove(tempPath('A'));
    QFile::remove(tempPath('B'));
    if (!m_bConfirmed && !m_sResultPath.isEmpty())
        QFile::remove(m_sResultPath);
    HDRInfoDialog::done(result);
}
