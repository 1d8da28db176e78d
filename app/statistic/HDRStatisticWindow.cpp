/*
 * Builds a report page of fixed size with a close button below it and fills the page anew on each
 * show event. The widgets are made once in the constructor; the text comes from m_pStatistic at
 * show time, so a changed statistics object takes effect with the next show.
 */
#include "app/statistic/HDRStatisticWindow.h"

#include "model/services/HDRStatistic.h"

#include "gui/widgets/safe_links.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

HDRStatisticWindow::HDRStatisticWindow(QWidget* parent, HDRStatistic* statistic)
    : HDRInfoDialog(parent), m_pStatistic(statistic) {
    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    setWindowTitle(tr("Statistic Window Title"));

    auto* column = new QVBoxLayout;
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pMainLayout->addLayout(column);

    m_pBrowser = new _QTextBrowser(this);
    m_pBrowser->setFixedSize(600, 600);
    m_pBrowser->setReadOnly(true);
    m_pBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    // External links open in the system browser, but only web and mail addresses.
    m_pBrowser->setOpenLinks(false);
    connect(m_pBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenWebLink(url); });
    column->addWidget(m_pBrowser);

    auto* row = new QHBoxLayout;
    column->addLayout(row);
    m_pExitButton = new QPushButton(tr("Statistic Exit"), this);
    m_pExitButton->setFixedSize(76, 34);
    m_pExitButton->setToolTip("<H4><p>" + tr("tooltip StatistikWindow verlassen") + "</p></H4><p></p>");
    row->addWidget(m_pExitButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_pExitButton, &QPushButton::clicked, this, &HDRStatisticWindow::exitClicked);
}

void HDRStatisticWindow::exitClicked() {
    close();
}

// Goes straight to QDialog, past whatever HDRInfoDialog does when a dialog ends.
void HDRStatisticWindow::done(int r) {
    QDialog::done(r);
}

void HDRStatisticWindow::showEvent(QShowEvent* event) {
    // Set before the base class handles the event, so the page is current when it appears. Without
    // a statistics object the empty text clears what an earlier show left.
    m_pBrowser->setHtml(m_pStatistic ? m_pStatistic->toHtml() : QString());
    QDialog::showEvent(event);
}
