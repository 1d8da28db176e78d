/*
 * Builds a group box with a header row and folds its registered content. A press on the header
 * emits clicked, which reaches collapseClicked and then setExpanded, where visibility, margins,
 * arrow and state change together. Content takes part in folding only if it was added as
 * collapsible.
 */
#include "hdr_collapsible.h"

#include "widget_host.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

// Reacts to the press, not the release. The labels inside the header ignore presses, so Qt passes
// those on to here.
void HDRCollapsibleHeader::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    emit clicked();
}

namespace {
constexpr int kSideMargin = 11;
constexpr int kTopMargin = 2;
constexpr int kBottomExpanded = 11;
constexpr int kBottomFolded = 2;

QPixmap arrowPixmap(bool expanded) {
    return QIcon::fromTheme(expanded ? "CollapsableArrowUp" : "CollapsableArrowDown").pixmap(16);
}
} // namespace

HDRCollapsible::HDRCollapsible(QWidget* parent) : QGroupBox(parent) {
    m_pContentLayout = new QVBoxLayout(this);
    m_pContentLayout->setAlignment(Qt::AlignTop);
    m_pContentLayout->setSpacing(0);
    m_pContentLayout->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomExpanded);

    auto* headerLayout = new QHBoxLayout;
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    headerLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_pHeader = new HDRCollapsibleHeader(this);
    m_pContentLayout->addWidget(m_pHeader);
    m_pHeader->setLayout(headerLayout);
    connect(m_pHeader, &HDRCollapsibleHeader::clicked, this, &HDRCollapsible::collapseClicked);

    m_pArrowLabel = new QLabel(this);
    // Adding the label to the header's layout also makes the header its parent.
    headerLayout->addWidget(m_pArrowLabel);
    m_pArrowLabel->setPixmap(arrowPixmap(true));
    m_pArrowLabel->setFixedSize(22, 22);
    m_pArrowLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    m_pTitleLabel = new QLabel(this);
    headerLayout->addWidget(m_pTitleLabel);
    m_pTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pTitleLabel->setFixedWidth(200);
    m_pTitleLabel->setStyleSheet(WidgetHost::resolveStyleSheet(
        "QLabel { font-size: 11px; font-weight: bold; } QLabel:hover { color: #STYLE_TEXTCOLOR-4; }"));
}

HDRCollapsible::~HDRCollapsible() = default;

void HDRCollapsible::setTitle(const QString& title) { m_pTitleLabel->setText(title); }

// With toLayout false the widget is only registered for folding and must be placed by the caller.
// The current fold state is not applied on adding.
void HDRCollapsible::addWidget(QWidget* widget, bool toLayout, bool collapsible) {
    if (!widget)
        return;
    if (toLayout)
        m_pContentLayout->addWidget(widget, 0);
    if (collapsible)
        m_collapsibleWidgets.append(widget);
}

void HDRCollapsible::addLayout(QLayout* layout, bool collapsible) {
    if (!layout)
        return;
    m_pContentLayout->addLayout(layout, 0);
    if (collapsible) {
        // Both lists grow together and share an index; a deleted layout leaves a null entry, so
        // the pairs stay aligned.
        m_collapsibleLayouts.append(layout);
        m_savedMargins.append(layout->contentsMargins());
    }
}

// Unfolding shows each registered widget, even one hidden separately before. Layouts only lose
// their margins, so widgets inside them must be registered themselves to disappear.
void HDRCollapsible::setExpanded(bool expanded) {
    for (const QPointer<QWidget>& widget : qAsConst(m_collapsibleWidgets))
        if (widget)
            widget->setVisible(expanded);
    for (int i = 0; i < m_collapsibleLayouts.size(); ++i)
        if (QLayout* layout = m_collapsibleLayouts[i])
            layout->setContentsMargins(expanded ? m_savedMargins[i] : QMargins(0, 0, 0, 0));
    m_pArrowLabel->setPixmap(arrowPixmap(expanded));
    // Set before collapse() is emitted, so slots that call isExpanded() see the new state.
    m_bExpanded = expanded;
    m_pContentLayout->setContentsMargins(kSideMargin, kTopMargin, kSideMargin,
                                         expanded ? kBottomExpanded : kBottomFolded);
    emit collapse();
}

void HDRCollapsible::collapseClicked() { setExpanded(!m_bExpanded); }
