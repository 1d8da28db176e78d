/*
 * Builds one box of the batch window and keeps its pictures current. Pictures come in through
 * addExposure, which redraws the thumbnails and recalculates the HDR result; updatePreview later
 * puts the post-processed picture into the result label. The operator, the preset and the hover
 * preview come from one static Shared block used by the boxes together, and its pointers are set
 * from outside and may be null. Once collectFiles has noted the paths, releaseSeries can drop the
 * series, and the methods check for a null series before they use it.
 */
#include "gui/batch/HDRBatchExposureWidget.h"

#include "gui/batch/batch_peers.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposure.h"
#include "model/services/CApplicationSettings.h"
#include "pipeline/CPostProcessing.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <vector>

namespace {

// The three %i are filled by asprintf before resolveStyleSheet replaces the STYLE_ names, so a
// literal percent sign in this text would have to be doubled. kResultSheet has no such fields and
// skips that step.
const char* kThumbnailSheet =
    "QLabel { border: 1px solid #STYLE_BORDERCOLOR; border-radius: STYLE_BORDERRADIUS; background: rgb(%i, %i, "
    "%i); } QLabel:hover { border-color: #STYLE_MAINCOLOR+1;  background: #STYLE_MAINCOLOR-2; } QLabel:disabled { "
    "border-color: #STYLE_BORDERCOLOR+3; }";
const char* kResultSheet =
    "QLabel { border: 1px solid #STYLE_BORDERCOLOR; border-radius: STYLE_BORDERRADIUS; background: "
    "#STYLE_BACKGROUND; } QLabel:hover { border-color: #STYLE_MAINCOLOR+1; background: #STYLE_MAINCOLOR-2; }";

// The text goes into the markup unescaped, so it must itself be valid rich text.
QString tooltipForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

bool previewModeOn() { return CApplicationSettings::instance()->previewMode; }

} // namespace

// --- the thumbnail label ---------------------------------------------------------------------------------

void _HDRExposureLabel::paintEvent(QPaintEvent*) {
    // The label keeps the pixmap at its rendered size and shrinks it only while painting;
    // labelEntered takes that same pixmap for the larger hover preview.
    const QPixmap shown = pixmap();
    if (shown.isNull())
        return;
    // In a 44 x 34 label the picture may fill 42 x 32. A 300 x 200 pixmap becomes 42 x 28 and is
    // drawn at (1, 3).
    const QPixmap scaled = shown.scaled(width() - 2, height() - 2, Qt::KeepAspectRatio, Qt::FastTransformation);
    QPainter painter(this);
    painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
}

// --- the box ---------------------------------------------------------------------------------------------

HDRBatchExposureWidget::Shared& HDRBatchExposureWidget::shared() {
    static Shared s;
    return s;
}

// Forgetting the label matters as much as hiding: labelEntered does nothing for the label noted as
// shown, so a stale pointer would keep its preview from opening again.
void HDRBatchExposureWidget::hideHoverPreview() {
    Shared& s = shared();
    if (s.hoverPreview) {
        s.hoverPreview->clear();
        s.hoverPreview->hide();
    }
    s.shownLabel = nullptr;
}

HDRBatchExposureWidget::HDRBatchExposureWidget(bool browser) : QGroupBox(nullptr), m_bBrowser(browser) {
    // A browser box cannot be ticked. isTicked asks for checkable first, so the setChecked(true)
    // below does not make it count for a run.
    setCheckable(!browser);
    setChecked(true);
    setToolTip(tooltipForm(browser ? tr("gefundene Belichtungsreihe orvane Browser")
                                   : tr("gefundene Belichtungsreihe orvane")));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 4);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    outer->addLayout(column);
    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->setSpacing(0);
    column->addLayout(row);
    // The labels are made once and reused; updateThumbnails fills them from the left with the
    // exposures, and pictures past kThumbnails get no label.
    for (int k = 0; k < kThumbnails; ++k) {
        auto* label = new _HDRExposureLabel(this);
        label->setScaledContents(true);
        label->setFixedSize(44, 34);
        label->setLineWidth(0);
        label->m_bSelectable = false;
        connect(label, &HDRExposureLabel::entered, this, &HDRBatchExposureWidget::labelEntered, Qt::DirectConnection);
        connect(label, &HDRExposureLabel::left, this, &HDRBatchExposureWidget::labelLeft, Qt::DirectConnection);
        row->addWidget(label);
        m_thumbnails.append(label);
    }
    outer->addSpacing(57);
    m_pResultLabel = new _HDRExposureLabel(this);
    m_pResultLabel->setScaledContents(true);
    m_pResultLabel->setFixedSize(84, 68);
    m_pResultLabel->setStyleSheet(WidgetHost::resolveStyleSheet(QString::fromLatin1(kResultSheet)));
    m_pResultLabel->m_bSelectable = false;
    connect(m_pResultLabel, &HDRExposureLabel::entered, this, &HDRBatchExposureWidget::labelEntered,
            Qt::DirectConnection);
    connect(m_pResultLabel, &HDRExposureLabel::left, this, &HDRBatchExposureWidget::labelLeft, Qt::DirectConnection);
    outer->addWidget(m_pResultLabel);

    m_pOpenAction = new QAction(QIcon::fromTheme("BatchSeriesLoad"), tr("Als Projekt öffnen"), this);
    m_pDeactivateAction = new QAction(QIcon::fromTheme("BatchSeriesDeactivate"), tr("Bild deaktivieren"), this);
    m_pRemoveAction = new QAction(QIcon::fromTheme("BatchSeriesDelete"), tr("Bild entfernen"), this);
    // One slot serves the three actions and tells them apart by sender(), so it has to be reached
    // through these signals and not by a direct call.
    for (QAction* action : {m_pOpenAction, m_pDeactivateAction, m_pRemoveAction})
        connect(action, &QAction::triggered, this, &HDRBatchExposureWidget::contextMenuClicked);

    // The box owns this series and deletes it in releaseSeries or in the destructor. One handed
    // over through setSeries is owned the same way, and setSeries does not delete the series it
    // replaces.
    m_pSeries = new CExposureSeries();
    m_pSeries->m_bBatchSeries = true;
}

HDRBatchExposureWidget::~HDRBatchExposureWidget() {
    Shared& s = shared();
    // The shared preview outlives the box, so a pointer to one of its labels must not stay behind.
    // The cast only serves the comparison; the label is not accessed through it.
    if (s.shownLabel && (m_thumbnails.contains(static_cast<_HDRExposureLabel*>(s.shownLabel)) ||
                         s.shownLabel == m_pResultLabel))
        hideHoverPreview();
    releaseSeries();
    m_files.clear();
}

bool HDRBatchExposureWidget::addExposure(CExposureBatch* image) {
    if (!m_pSeries || !image)
        return false;
    // Acceptance is read from the growth of the list. If the count stays the same, the picture
    // still belongs to the caller, who has to delete it.
    const int before = m_pSeries->m_exposures.size();
    m_pSeries->AddBatchExposure(image);
    if (m_pSeries->m_exposures.size() <= before)
        return false;
    updateThumbnails();
    return true;
}

// Renders the thumbnails anew, recalculates the HDR result and shows it without running the
// preset; updatePreview adds that step. It runs for each accepted picture, so its cost grows with
// the series.
void HDRBatchExposureWidget::updateThumbnails() {
    for (int k = 0; k < 3; ++k) {
        _HDRExposureLabel* label = m_thumbnails[k];
        label->setStyleSheet(QString());
        label->clear();
        label->setLineWidth(0);
        label->setVisible(k < 2);
    }
    if (!m_pSeries)
        return;
    const QString sheet =
        WidgetHost::resolveStyleSheet(QString::asprintf(kThumbnailSheet, 46, 46, 46));
    const int count = std::min<int>(m_pSeries->m_exposures.size(), kThumbnails);
    for (int k = 0; k < count; ++k) {
        CExposure* picture = m_pSeries->m_exposures[k];
        if (!picture)
            continue;
        const QPixmap rendered = picture->RenderPixmap(picture->m_iPreviewWidth, picture->m_iPreviewHeight);
        _HDRExposureLabel* label = m_thumbnails[k];
        label->setStyleSheet(sheet);
        label->setPixmap(rendered);
        label->setLineWidth(2);
        label->show();
    }
    if (m_pSeries->m_exposures.isEmpty())
        return;
    recalculateHDR();
    // The preview mode decides which of the two result buffers has to exist before the series is
    // rendered. If that one is missing, the result label keeps its former picture.
    const bool pm = previewModeOn();
    if ((pm && m_pSeries->m_pPreviewImage) || (!pm && m_pSeries->m_pImage)) {
        const QPixmap result = m_pSeries->RenderPixmap(m_pSeries->m_iPreviewWidth, m_pSeries->m_iPreviewHeight);
        if (!result.isNull())
            m_pResultLabel->setPixmap(result);
    }
    updateTitle();
}

// The extension stays in the title so that pictures differing only in it get different titles:
// "IMG_1.CR2" gives "IMG_1_CR2". A name without a dot is used for both halves, so "scan" gives
// "scan_scan".
QString HDRBatchExposureWidget::titleForFileName(const QString& fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    return base + QLatin1Char('_') + extension;
}

void HDRBatchExposureWidget::updateTitle() {
    if (!m_pSeries || m_pSeries->m_exposures.isEmpty() || !m_pSeries->m_exposures.first())
        return;
    setTitle(titleForFileName(m_pSeries->m_exposures.first()->FileName()));
}

void HDRBatchExposureWidget::recalculateHDR() {
    if (!m_pSeries)
        return;
    // The operator is read from the dock at every calculation, so a changed setting takes effect
    // at the next call. Without a dock the series keeps the operator and parameters it already
    // has.
    if (IBatchOperatorDock* dock = shared().operatorDock) {
        m_pSeries->m_hdrKernelName = dock->currentKernelName();
        dock->currentOperatorParameters(&m_pSeries->m_hdrParameters[0][0]);
    }
    m_pSeries->CalcHDR(false, true);
}

// Fills the pipeline's buffer from the HDR result and runs the preset on it. The picture is left
// in that buffer, where updatePreview fetches it right afterwards; the buffer is not the box's
// own.
void HDRBatchExposureWidget::runPostProcessing() {
    if (!m_pSeries)
        return;
    const bool pm = previewModeOn();
    const int width = pm ? m_pSeries->m_iPreviewWidth : m_pSeries->m_iWidth;
    const int height = pm ? m_pSeries->m_iPreviewHeight : m_pSeries->m_iHeight;
    const uint16_t* source = pm ? m_pSeries->m_pPreviewImage : m_pSeries->m_pImage;
    if (!source)
        return;
    // Without a preset the buffer is still set up from the source, so the preview can show the
    // plain HDR result.
    CPostProcessing* preset = shared().presets ? shared().presets->presetAt(shared().presetIndex) : nullptr;
    if (preset)
        preset->setExposureSeries(m_pSeries);
    if (!CPostProcessing::allocateBuffer(source, width, height, width, height, pm))
        return;
    if (preset)
        preset->Process(width, height, pm);
}

// Pass false when only the preset changed: the HDR result is then reused and just the
// post-processing runs again. A removed box is skipped to save the work.
void HDRBatchExposureWidget::updatePreview(bool recompute) {
    if (!m_pSeries || m_pSeries->m_exposures.isEmpty() || isRemoved())
        return;
    if (recompute)
        recalculateHDR();
    runPostProcessing();
    const QPixmap result = CPostProcessing::bufferPixmap(false, previewModeOn());
    if (!result.isNull())
        m_pResultLabel->setPixmap(result);
}

// Call this before releaseSeries. The paths survive the release, but a call made afterwards finds
// no series and leaves the list empty.
void HDRBatchExposureWidget::collectFiles() {
    m_files.clear();
    if (!m_pSeries)
        return;
    for (CExposure* picture : m_pSeries->m_exposures) {
        if (!picture)
            continue;
        SExp entry;
        entry.path = picture->FilePath();
        m_files.append(entry);
    }
}

void HDRBatchExposureWidget::releaseSeries() {
    delete m_pSeries;
    m_pSeries = nullptr;
}

// A ready box offers opening, a separator, deactivating and removing; a ready browser box ends
// after the separator. A box that is not ready offers deactivating, or nothing at all in the
// browser.
QList<QAction*> HDRBatchExposureWidget::menuActions() const {
    QList<QAction*> actions;
    if (m_bReady) {
        actions << m_pOpenAction << nullptr;
        if (!m_bBrowser)
            actions << m_pDeactivateAction << m_pRemoveAction;
    } else if (!m_bBrowser) {
        actions << m_pDeactivateAction;
    }
    return actions;
}

void HDRBatchExposureWidget::contextMenuEvent(QContextMenuEvent* event) {
    hideHoverPreview();
    Shared& s = shared();
    // exec runs its own event loop, so labels still receive enter and leave events while the menu
    // is up. The flag makes labelEntered and labelLeft ignore them until the menu closes.
    s.menuOpen = true;
    if (isCheckable())
        setChecked(true);
    const QList<QAction*> actions = menuActions();
    if (!actions.isEmpty()) {
        QMenu menu(this);
        for (QAction* action : actions) {
            if (action)
                menu.addAction(action);
            else
                menu.addSeparator();
        }
        menu.exec(event->globalPos());
    }
    s.menuOpen = false;
    QGroupBox::contextMenuEvent(event);
}

void HDRBatchExposureWidget::contextMenuClicked() {
    QObject* from = sender();
    if (from == m_pOpenAction)
        emit openSeriesAsProject();
    else if (from == m_pDeactivateAction)
        setChecked(false);
    else if (from == m_pRemoveAction)
        emit removeSeries();
}

void HDRBatchExposureWidget::labelEntered() {
    Shared& s = shared();
    if (!m_bReady || s.menuOpen || !s.hoverPreview)
        return;
    auto* label = qobject_cast<_HDRExposureLabel*>(sender());
    if (!label)
        return;
    // Thumbnails past the last exposure hold no picture of the series and open no preview. After
    // releaseSeries the count is zero, and only the result label still reacts.
    const int count = m_pSeries ? m_pSeries->m_exposures.size() : 0;
    const int index = m_thumbnails.indexOf(label);
    if (label != m_pResultLabel && (index < 0 || index >= count))
        return;
    const QPixmap shown = label->pixmap();
    if (shown.isNull() || s.shownLabel == label)
        return;
    s.hoverPreview->setPixmap(shown);
    // The size is set before the move because the position depends on it. For a 44 pixel wide
    // label at (100, 500) and a 200 x 150 picture, the preview goes to (22, 340): centred, with
    // its lower edge 10 pixels above the label.
    s.hoverPreview->setFixedSize(shown.size());
    s.hoverPreview->show();
    const QPoint topLeft = label->mapToGlobal(QPoint(0, 0));
    s.hoverPreview->move(topLeft.x() + label->width() / 2 - s.hoverPreview->width() / 2,
                         topLeft.y() - s.hoverPreview->height() - 10);
    s.shownLabel = label;
}

void HDRBatchExposureWidget::labelLeft() {
    Shared& s = shared();
    // A late leave event from another label must not close the preview that the newly entered one
    // has just opened.
    if (!m_bReady || s.menuOpen || sender() != s.shownLabel)
        return;
    hideHoverPreview();
}
