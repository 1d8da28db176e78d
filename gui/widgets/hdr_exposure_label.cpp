#include "gui/widgets/hdr_exposure_label.h"

#include "gui/widgets/widget_host.h"

#include <QMouseEvent>

HDRExposureLabel::HDRExposureLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {
    setFixedSize(104, 60);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
}

HDRExposureLabel::~HDRExposureLabel() = default;

void HDRExposureLabel::setSelected(bool selected) {
    if (!m_bSelectable)
        return;
    updateStyle(selected);
    m_bSelected = selected;
}

void HDRExposureLabel::updateStyle(bool selected) {
    QString sheet;
    if (selected)
        sheet = QStringLiteral("QLabel { border-radius: STYLE_BORDERRADIUS; border-style: solid; border-width: %1px; "
                               "border-color: #STYLE_SELECTCOLOR; background: #STYLE_BACKGROUND; }")
                    .arg(m_iBorderWidth);
    else
        sheet = QStringLiteral("QLabel { border-radius: STYLE_BORDERRADIUS-2; border-style: solid; border-width: %1px; "
                               "border-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #STYLE_BORDERCOLOR+2, "
                               "stop: 1 #STYLE_BORDERCOLOR+3); background: #STYLE_BACKGROUND; }")
                    .arg(1);
    setStyleSheet(WidgetHost::resolveStyleSheet(sheet));
}

void HDRExposureLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (m_bLocked)
        return;
    const bool old = m_bSelected;
    emit clicked();
    // Taken before and written after the signal: a slot that changes this label's selection is overridden.
    const bool now = (old && m_bKeepSelected) ? old : !old;
    if (m_bSelectable) {
        updateStyle(now);
        m_bSelected = now;
    }
}

// The second press of a double click arrives as the double click alone; the base handling treats it as a
// press, so a double click runs the press handling twice before it signals.
void HDRExposureLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void HDRExposureLabel::enterEvent(QEnterEvent* event) {
    emit entered();
    QWidget::enterEvent(event);
}

void HDRExposureLabel::leaveEvent(QEvent* event) {
    emit left();
    QWidget::leaveEvent(event);
}
