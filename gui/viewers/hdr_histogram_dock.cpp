/*
 * Puts five channel check boxes above a picture label of fixed size and turns what the user does
 * into signals. A toggled box ends in updateHistogram, a press on the picture in showHistogram,
 * and closing the dock in closeClicked. The signals carry no data, so a listener reads the public
 * check boxes to learn what to render and hands the result back through setPixmap.
 */
#include "gui/viewers/hdr_histogram_dock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

} // namespace

void _QLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    emit clicked();
}

HDRHistogramDockWidget::HDRHistogramDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : HDRDockWidget(title, parent, flags) {
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    contentLayout()->setSizeConstraint(QLayout::SetFixedSize);

    auto* row = new QHBoxLayout;
    contentLayout()->addLayout(row);
    struct Box {
        QCheckBox** box;
        QString text;
        QString tip;
        const char* sheet;
    };
    const Box boxes[] = {
        {&m_pLuminance, tr("Luminanz"), tr("tooltip Histogramm Luminanz"), nullptr},
        {&m_pRed, tr("R"), tr("tooltip Histogramm Rotanteil"), "QCheckBox { color: red; }"},
        {&m_pGreen, tr("G"), tr("tooltip Histogramm Grünanteil"), "QCheckBox { color: green; }"},
        {&m_pBlue, tr("B"), tr("tooltip Histogramm Blauanteil"), "QCheckBox { color: blue; }"},
        {&m_pCumulative, tr("kumulativ"), tr("tooltip Histogramm kumulativ"), nullptr},
    };
    for (const Box& b : boxes) {
        auto* box = new QCheckBox(b.text, innerWidget());
        box->setToolTip(toolTipText(b.tip));
        if (b.sheet)
            box->setStyleSheet(QString::fromLatin1(b.sheet));
        row->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &HDRHistogramDockWidget::checkBoxToggled);
        *b.box = box;
    }
    for (QCheckBox* box : {m_pRed, m_pGreen, m_pBlue})
        box->hide();
    m_pLuminance->hide();
    // This toggles the box and so emits updateHistogram, but nobody outside can be connected while
    // the constructor still runs. The three calls below find their boxes unchecked already and
    // emit nothing.
    m_pLuminance->setChecked(true);
    m_pRed->setChecked(false);
    m_pGreen->setChecked(false);
    m_pBlue->setChecked(false);

    m_pPicture = new _QLabel(innerWidget());
    m_pPicture->setFixedSize(270, 160);
    contentLayout()->addWidget(m_pPicture);
    connect(m_pPicture, &_QLabel::clicked, this, &HDRHistogramDockWidget::labelClicked);

    innerWidget()->adjustSize();
    // The height is taken from the adjusted inner widget, so both lines have to follow the last
    // addWidget.
    setFixedHeight(innerWidget()->height() + 25);
}

HDRHistogramDockWidget::~HDRHistogramDockWidget() = default;

void HDRHistogramDockWidget::setPixmap(const QPixmap& pixmap) { m_pPicture->setPixmap(pixmap); }

void HDRHistogramDockWidget::checkBoxToggled() { emit updateHistogram(); }

void HDRHistogramDockWidget::labelClicked() { emit showHistogram(); }

void HDRHistogramDockWidget::closeEvent(QCloseEvent* event) {
    // Emitted before the base class handles the event, so listeners run while the dock is still
    // open.
    emit closeClicked();
    QDockWidget::closeEvent(event);
}
