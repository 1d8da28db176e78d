/*
 * Builds the about dialog once, in its constructor: three framed text boxes stacked in one column,
 * then the OK button in a row of its own. Each box comes from one helper, which sends link clicks
 * through OpenWebLink and records the frame in the list the dialog hands out. After construction
 * the dialog only reacts: a link opens outside it, and OK closes it.
 */
#include "program/HDRAboutWindow.h"

#include "engine/mp_program_file.h"
#include "gui/widgets/safe_links.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

HDRAboutWindow::HDRAboutWindow(QWidget* parent, const QString& homepageUrl) : HDRInfoDialog(parent) {
    setWindowIcon(QIcon::fromTheme("About"));
    setWindowTitle(tr("Über Orvane Kestova"));

    auto* column = new QVBoxLayout;
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mainLayout()->addLayout(column);

    const QString notice = tr("ORVANE About copyright text & links");
    QString version = "<H4>" + QCoreApplication::translate("Program", "VERSION_NAME ORVANE") + " " +
                      QCoreApplication::translate("Program", "ORVANE VERSION_PRO") + " - " + "V1.14.02132" + " - " +
                      notice;
    // Runs on the joined text, so the placeholder is found wherever the translated notice has it.
    // With the default empty address the placeholder is simply removed.
    version.replace("CODE_HOMEPAGEURL", homepageUrl, Qt::CaseInsensitive);
    m_pVersion = addBox(column, tr("About Groupbox Version"), 80, version);
    addBox(column, tr("About Groupbox Credits"), 120, tr("About credits Liste"));
    addBox(column, tr("About Groupbox License"), 80, tr("About License Liste"));

    auto* row = new QHBoxLayout;
    column->addLayout(row);
    m_pOkButton = new QPushButton(tr("OK"), this);
    m_pOkButton->setFixedSize(76, 34);
    m_pOkButton->setToolTip("<H4><p>" + tr("About verlassen") + "</p></H4><p></p>");
    row->addWidget(m_pOkButton, 0, Qt::AlignRight | Qt::AlignBottom);
    connect(m_pOkButton, &QPushButton::clicked, this, &HDRAboutWindow::confirmClicked);
}

QTextBrowser* HDRAboutWindow::addBox(QVBoxLayout* column, const QString& title, int height, const QString& html) {
    auto* box = new QGroupBox(title, this);
    box->setFixedWidth(500);
    auto* layout = new QVBoxLayout(box);
    auto* browser = new QTextBrowser(box);
    browser->setFixedHeight(height);
    browser->setReadOnly(true);
    browser->setContextMenuPolicy(Qt::NoContextMenu);
    // Links go to the desktop's browser, but only web and mail addresses.
    browser->setOpenLinks(false);
    // Set before the text, so that relative names in it, such as pictures, are already looked up
    // in the program folder when the document first loads them.
    browser->setSearchPaths({MP_ProgramFolderPath()});
    connect(browser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenWebLink(url); });
    browser->setHtml(html);
    layout->addWidget(browser);
    column->addWidget(box);
    m_groups << box;
    return browser;
}

void HDRAboutWindow::confirmClicked() { close(); }
