#include "hdr_dialogs.h"

#include "widget_host.h"

#include "gui/widgets/safe_links.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

void _QTextBrowser::contextMenuEvent(QContextMenuEvent*) {}

namespace {
// Sets exactly these flags: Qt would otherwise add the system-menu hint that comes with a close button or
// a dialog without customised hints.
void setExactWindowFlags(QWidget* widget, Qt::WindowFlags flags) {
    widget->setWindowFlags(flags);
    widget->overrideWindowFlags(flags);
}
} // namespace

// ---- dialog frame

HDRInfoDialog::HDRInfoDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags()) {
    // Dialog | fixed-size hint | title | customised | close button: a title bar with a close button only.
    setExactWindowFlags(this, Qt::WindowFlags(0x0A001103));
    setWindowModality(Qt::WindowModal);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_pMainLayout = new QHBoxLayout;
    setLayout(m_pMainLayout);
    m_pMainLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The window managers here ignore the fixed-size hint; the constraint keeps the size to the content.
    m_pMainLayout->setSizeConstraint(QLayout::SetFixedSize);
}

HDRInfoDialog::~HDRInfoDialog() = default;

void HDRInfoDialog::createInfoPanel() {
    if (m_pInfoButton)
        return;
    auto* separator = new QWidget(this);
    separator->setFixedWidth(2);
    separator->setStyleSheet(WidgetHost::resolveStyleSheet("border: 2px solid black;"));
    m_pMainLayout->addWidget(separator);

    m_pPanelLayout = new QVBoxLayout;
    m_pMainLayout->addLayout(m_pPanelLayout);
    m_pPanelLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_pInfoButton = new QPushButton(this);
    m_pInfoButton->setIcon(QIcon::fromTheme("help"));
    m_pInfoButton->setFixedSize(34, 34);
    m_pInfoButton->setCheckable(true);
    m_pInfoButton->setToolTip("<H4><p>" + tr("Informationen") + "</p></H4><p></p>");
    connect(m_pInfoButton, &QPushButton::clicked, this, &HDRInfoDialog::infoButtonClicked);
    m_pPanelLayout->addWidget(m_pInfoButton);

    m_pInfoBrowser = new _QTextBrowser(this);
    m_pInfoBrowser->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pInfoBrowser->setFixedWidth(300);
    // Links in help texts open in the system browser, but only web and mail addresses; anchors inside the
    // text scroll to their place. Other schemes (local files, programs) are not followed.
    m_pInfoBrowser->setOpenLinks(false);
    connect(m_pInfoBrowser, &QTextBrowser::anchorClicked, m_pInfoBrowser, [browser = m_pInfoBrowser](const QUrl& url) {
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
            browser->scrollToAnchor(url.fragment());
        else
            OpenWebLink(url);
    });
    m_pPanelLayout->addWidget(m_pInfoBrowser);

    connect(this, &HDRInfoDialog::showInfo, this, [](bool on) {
        if (IWidgetHost* host = WidgetHost::host())
            host->showInfoClickedExternal(on);
    });
}

void HDRInfoDialog::infoButtonClicked() {
    if (!m_pInfoButton)
        return;
    const bool on = m_pInfoButton->isChecked();
    m_pInfoBrowser->setVisible(on);
    emit showInfo(on);
    adjustSize();
}

void HDRInfoDialog::showEvent(QShowEvent* event) {
    // A dialog without a help panel still centres itself; only the panel steps need the panel.
    if (m_pInfoButton) {
        IWidgetHost* host = WidgetHost::host();
        if (host) {
            m_pInfoButton->setChecked(host->isInfoChecked());
            m_pInfoBrowser->setHtml(host->infoHtml());
        }
        m_pInfoBrowser->setVisible(m_pInfoButton->isChecked());
        if (host)
            host->hideInfoDock();
    }
    adjustSize();
    adjustSize();
    CenterOnMainWindow(this);
    QDialog::showEvent(event);
}

void HDRInfoDialog::done(int result) {
    if (m_pInfoButton)
        if (IWidgetHost* host = WidgetHost::host())
            host->setInfoChecked(m_pInfoButton->isChecked());
    QDialog::done(result);
}

void AdjustAndCenterOnMainWindow(QWidget* widget, bool center) {
    if (!widget)
        return;
    widget->adjustSize();
    if (center) {
        widget->adjustSize();
        CenterOnMainWindow(widget);
    }
}

// ---- message and input boxes

HDRMessageBox::HDRMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                             const QString& acceptText, const QString& rejectText)
    : QMessageBox(parent) {
    setExactWindowFlags(this, Qt::WindowFlags(0x103)); // Dialog | fixed-size hint
    setIcon(icon);
    setWindowTitle(title);
    setText(text);
    setStyleSheet(WidgetHost::resolveStyleSheet("QPushButton{min-width:50px; min-height: 20px; padding: 3px 8px}"));
    if (!acceptText.isEmpty())
        m_pAcceptButton = addButton(acceptText, QMessageBox::YesRole);
    m_pRejectButton = addButton(rejectText, QMessageBox::NoRole);
    setDefaultButton(m_pRejectButton);
    // The box fits its width to the text and would squeeze the buttons below their padded size.
    for (QPushButton* button : {m_pAcceptButton, m_pRejectButton})
        if (button) {
            button->ensurePolished();
            button->setMinimumWidth(button->sizeHint().width());
        }
}

HDRMessageBox::~HDRMessageBox() = default;

void HDRMessageBox::setAcceptDefault() {
    if (m_pAcceptButton)
        setDefaultButton(m_pAcceptButton);
}

bool HDRMessageBox::isAccepted() const {
    // A box without an accept button, or one closed without a button, is never accepted.
    return m_pAcceptButton && clickedButton() == m_pAcceptButton;
}

HDRInputDialog::HDRInputDialog(QWidget* parent, const QString& title, const QString& label, const QString& text,
                               const QString& okText, const QString& cancelText)
    : QInputDialog(parent, Qt::WindowFlags()) {
    setExactWindowFlags(this, Qt::WindowFlags(0x103));
    setInputMode(QInputDialog::TextInput);
    setWindowTitle(title);
    setLabelText(label + QString(50, QLatin1Char(' ')));
    setTextValue(text);
    setOkButtonText(okText);
    setCancelButtonText(cancelText);
}

// ---- dock frame

HDRDockWidget::HDRDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags) {
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setFixedWidth(282);
    m_title = title;

    m_pInnerWidget = new QWidget;
    m_pInnerWidget->setFixedWidth(width() - 10);

    m_pScrollArea = new QScrollArea;
    m_pScrollArea->setWidget(m_pInnerWidget);
    m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollArea->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pScrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

    m_pContentLayout = new QVBoxLayout(m_pInnerWidget);

    setWidget(m_pScrollArea);
    setWindowTitle(title);
}

HDRDockWidget::~HDRDockWidget() = default;

void HDRDockWidget::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    updateTitleTip();
}

void HDRDockWidget::changeEvent(QEvent* event) {
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange)
        updateTitleTip();
}

void HDRDockWidget::updateTitleTip() {
    const QString title = windowTitle();
    const bool fits = fontMetrics().horizontalAdvance(title) + kTitleBarReserve <= width();
    const QString tip = fits ? QString() : title;
    if (toolTip() != tip)
        setToolTip(tip);
}

void HDRDockWidget::setActive(bool active) {
    if (active) {
        setWindowTitle(">> " + m_title + " <<");
        QString text;
        getInfoText(text);
        if (IWidgetHost* host = WidgetHost::host())
            host->setInfoText(text);
    } else {
        setWindowTitle(m_title);
    }
}
