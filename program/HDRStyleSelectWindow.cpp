/*
 * Lets the user pick a colour by pressing or dragging in a pattern field, with a swatch beside it
 * showing the result. The field label turns mouse positions into fractions of its size; the window
 * keeps the last pair in m_fX and m_fY and redraws from it, taking the working colour from the
 * drawing call's return value. Colour and rounded flag exist twice, as working and as committed
 * values, and only confirming copies the first over the second. setStyle() belongs before showing,
 * because showEvent() derives the bright box and the start position from the committed colour.
 */
#include "program/HDRStyleSelectWindow.h"

#include "engine/mp_illustrations.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <vector>

namespace {

// The field size serves both the label and the image drawn for it, so the two stay in step when it
// is changed here.
constexpr int kFieldWidth = 350;
constexpr int kFieldHeight = 150;
constexpr int kSwatch = 150;

QString tip(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

} // namespace

void HDRStyleColorLabel::report(const QPointF& position) {
    // A label without width or height reports the middle, 0.5, instead of dividing by zero. During
    // a drag Qt keeps sending moves after the pointer has left the label, so x = 420 on a width of
    // 350 gives 1.2 and goes out as 0.999.
    const float x = width() > 0 ? float(position.x()) / float(width()) : 0.5f;
    const float y = height() > 0 ? float(position.y()) / float(height()) : 0.5f;
    emit valueSelected(qBound(0.001f, x, 0.999f), qBound(0.001f, y, 0.999f));
}

void HDRStyleColorLabel::mousePressEvent(QMouseEvent* event) {
    report(event->position());
    QLabel::mousePressEvent(event);
}

void HDRStyleColorLabel::mouseMoveEvent(QMouseEvent* event) {
    // Keeps plain hovering from picking a colour if mouse tracking is on for the label.
    if (event->buttons() != Qt::NoButton)
        report(event->position());
    QLabel::mouseMoveEvent(event);
}

HDRStyleSelectWindow::HDRStyleSelectWindow(QWidget* parent) : HDRInfoDialog(parent) {
    setWindowIcon(QIcon::fromTheme("ProgrammSymbol"));
    setWindowTitle(tr("Interface Stil anpassen"));

    auto* column = new QVBoxLayout;
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mainLayout()->addLayout(column);

    auto* group = new QGroupBox(tr("Stil anpassen"), this);
    group->setFixedWidth(550);
    auto* rows = new QVBoxLayout(group);
    const QString frame = "QLabel { border-style: solid; border-width: 1px; border-color: black; }";

    auto* row1 = new QHBoxLayout;
    m_pColorSelectLabel = new HDRStyleColorLabel(group);
    m_pColorSelectLabel->setFixedSize(kFieldWidth, kFieldHeight);
    m_pColorLabel = new HDRStyleColorLabel(group);
    m_pColorLabel->setFixedSize(kSwatch, kSwatch);
    for (HDRStyleColorLabel* label : {m_pColorSelectLabel, m_pColorLabel}) {
        label->setStyleSheet(frame);
        label->setScaledContents(true);
    }
    m_pColorSelectLabel->setToolTip(tip(tr("Tooltip ColorSelectLabel")));
    m_pColorLabel->setToolTip(tip(tr("Tooltip ColorLabel")));
    row1->addWidget(m_pColorSelectLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row1->addWidget(m_pColorLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    rows->addLayout(row1);
    // The swatch is of the same class and reports presses too, but only the field's signal is
    // connected, so clicking the swatch leaves the colour alone.
    connect(m_pColorSelectLabel, &HDRStyleColorLabel::valueSelected, this, &HDRStyleSelectWindow::styleColorSelected);

    auto* row2 = new QHBoxLayout;
    m_pBrightCheckBox = new QCheckBox(tr("helles Design"), group);
    m_pBorderCheckBox = new QCheckBox(tr("rundes Design"), group);
    m_pBrightCheckBox->setChecked(true);
    m_pBorderCheckBox->setChecked(true);
    m_pBrightCheckBox->setToolTip(tip(tr("Tooltip helles Design")));
    m_pBorderCheckBox->setToolTip(tip(tr("Tooltip rundes Design")));
    row2->addWidget(m_pBrightCheckBox, 0, Qt::AlignLeft | Qt::AlignBottom);
    row2->addWidget(m_pBorderCheckBox, 0, Qt::AlignLeft | Qt::AlignBottom);
    rows->addLayout(row2);
    // clicked is emitted for the user's clicks and not by setChecked(), so setStyle() and
    // showEvent() can set the boxes without running these slots.
    connect(m_pBrightCheckBox, &QCheckBox::clicked, this, &HDRStyleSelectWindow::brightCheckBoxClicked);
    connect(m_pBorderCheckBox, &QCheckBox::clicked, this, &HDRStyleSelectWindow::borderCheckBoxClicked);
    column->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(1, 1, QSizePolicy::MinimumExpanding, QSizePolicy::Fixed));
    m_pConfirmButton = new QPushButton(tr("Übernehmen"), this);
    m_pDiscardButton = new QPushButton(tr("Verwerfen"), this);
    m_pConfirmButton->setToolTip(tip(tr("tooltip Übernehmen")));
    m_pDiscardButton->setToolTip(tip(tr("tooltip Verwerfen")));
    for (QPushButton* button : {m_pConfirmButton, m_pDiscardButton}) {
        button->setFixedSize(76, 34);
        buttons->addWidget(button, 0, Qt::AlignRight | Qt::AlignBottom);
    }
    column->addLayout(buttons);
    connect(m_pConfirmButton, &QPushButton::clicked, this, &HDRStyleSelectWindow::confirmClicked);
    connect(m_pDiscardButton, &QPushButton::clicked, this, &HDRStyleSelectWindow::discardClicked);
}

void HDRStyleSelectWindow::setStyle(int color, bool rounded) {
    // Drops the top byte: 0xFF5F5F5F is kept as 0x5F5F5F.
    m_iColor = m_iCurrentColor = color & 0xFFFFFF;
    m_bBorder = m_bCurrentBorder = rounded;
    m_pBorderCheckBox->setChecked(rounded);
}

void HDRStyleSelectWindow::showEvent(QShowEvent* event) {
    const int r = (m_iColor >> 16) & 0xFF, g = (m_iColor >> 8) & 0xFF, b = m_iColor & 0xFF;
    // The box follows the brightness of the committed colour, with 384 = 3 * 128 as the limit:
    // 0x808080 sums to 384 and counts as bright, 0x5F5F5F sums to 285 and does not. It has to be
    // set first, as both the geometry call and updateColorLabels() read it.
    m_pBrightCheckBox->setChecked(r + g + b >= 384);
    MP_UI_StyleGeometry(400, 100, m_iColor, m_pBrightCheckBox->isChecked(), &m_fX, &m_fY);
    updateColorLabels(m_fX, m_fY);
    HDRInfoDialog::showEvent(event);
}

void HDRStyleSelectWindow::updateColorLabels(float x, float y) {
    const bool bright = m_pBrightCheckBox->isChecked();
    QImage field(kFieldWidth, kFieldHeight, QImage::Format_ARGB32);
    // ARGB32 takes 4 bytes a pixel, so a row of 350 is 1400 bytes without padding and the image
    // can be filled as one run of uint32_t. Each redraw replaces the working colour with the
    // returned one, including the redraw on showing.
    m_iCurrentColor = MP_UI_DrawStylePattern(reinterpret_cast<uint32_t*>(field.bits()), kFieldWidth, kFieldHeight,
                                             kFieldWidth, x, y, bright) & 0xFFFFFF;
    m_pColorSelectLabel->setPixmap(QPixmap::fromImage(field));
    QImage swatch(kSwatch, kSwatch, QImage::Format_ARGB32);
    swatch.fill(QColor::fromRgb(QRgb(0xFF000000u | uint32_t(m_iCurrentColor))));
    m_pColorLabel->setPixmap(QPixmap::fromImage(swatch));
}

void HDRStyleSelectWindow::styleColorSelected(float x, float y) {
    // Remembered so that a click on the bright box can redraw the pattern at the same position.
    m_fX = x;
    m_fY = y;
    updateColorLabels(x, y);
}

void HDRStyleSelectWindow::brightCheckBoxClicked() { updateColorLabels(m_fX, m_fY); }

void HDRStyleSelectWindow::borderCheckBoxClicked() { m_bCurrentBorder = m_pBorderCheckBox->isChecked(); }

void HDRStyleSelectWindow::discardClicked() { close(); }

void HDRStyleSelectWindow::confirmClicked() {
    // Both buttons end in close(), so the committed pair is what tells them apart. It is written
    // first, so that whatever runs on closing already finds the new values.
    m_iColor = m_iCurrentColor;
    m_bBorder = m_bCurrentBorder;
    close();
}
