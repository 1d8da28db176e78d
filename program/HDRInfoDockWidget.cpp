/*
 * Shows HTML in a dock whose browser is sized by hand, and bounds the dock's size by the place it
 * is docked at. The size rules do nothing on a hidden dock, so the show event applies them again.
 * Each resize then fits the content and the browser into the frame.
 */
#include "program/HDRInfoDockWidget.h"

#include "engine/mp_program_file.h"
#include "gui/widgets/safe_links.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QTextBrowser>
#include <QVBoxLayout>

HDRInfoDockWidget* g_pInfoDock = nullptr;

HDRInfoDockWidget::HDRInfoDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : HDRDockWidget(title, parent, flags) {
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setReadOnly(true);
    m_pBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    // Links go to the system's browser, but only web and mail addresses; the browser itself follows none.
    m_pBrowser->setOpenLinks(false);
    m_pBrowser->setOpenExternalLinks(false);
    m_pBrowser->setSearchPaths({MP_ProgramFolderPath()});
    connect(m_pBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenWebLink(url); });
    contentLayout()->addWidget(m_pBrowser);
}

HDRInfoDockWidget::~HDRInfoDockWidget() {
    // Only the dock that the global names clears it: the start-page dock may go without taking the
    // pointer to the info dock along.
    if (g_pInfoDock == this)
        g_pInfoDock = nullptr;
}

void HDRInfoDockWidget::setInfoText(const QString& html) {
    m_sInfoText = html;
    m_pBrowser->setHtml(html);
}

QString HDRInfoDockWidget::infoHtml() const { return m_pBrowser->toHtml(); }

void HDRInfoDockWidget::setSizeConstrained(bool constrained) {
    m_bSizeConstrained = constrained;
    if (constrained) {
        applySizeRules();
    } else {
        setMinimumSize(1, 1);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void HDRInfoDockWidget::applySizeRules() {
    // Hidden docks are skipped. Qt already counts the widget as visible when showEvent runs, so
    // the rules take effect there.
    if (!m_bSizeConstrained || !isVisible())
        return;
    if (isFloating()) {
        setMinimumSize(282, 200);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    Qt::DockWidgetArea area = Qt::NoDockWidgetArea;
    if (auto* window = qobject_cast<QMainWindow*>(parentWidget()))
        area = window->dockWidgetArea(this);
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea) {
        // The width bounds are opened again because a stay at the side has fixed both of them at
        // 282; the other branch does the same for the height.
        setMinimumWidth(1);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(188);
    } else {
        setFixedWidth(282);
        setMinimumHeight(200);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void HDRInfoDockWidget::resizeEvent(QResizeEvent* event) {
    if (QWidget* content = innerWidget()) {
        // Leaves room for the frame and the title: a dock of 282 x 200 gives a content of 272 x
        // 170 and a browser of 262 x 170. The lower bound of 0 keeps a tiny dock from asking for a
        // negative size.
        content->setFixedSize(qMax(0, width() - 10), qMax(0, height() - 30));
        m_pBrowser->setFixedSize(qMax(0, content->width() - 10), content->height());
    }
    HDRDockWidget::resizeEvent(event);
}

void HDRInfoDockWidget::closeEvent(QCloseEvent* event) {
    emit closeClicked();
    HDRDockWidget::closeEvent(event);
}

void HDRInfoDockWidget::showEvent(QShowEvent* event) {
    applySizeRules();
    HDRDockWidget::showEvent(event);
}
