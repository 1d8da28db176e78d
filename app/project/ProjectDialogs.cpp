// The dialogs and the screen of the project store, and the double tests install in their place; and the question
// about unsaved work as the store shows it.
#include "app/project/ProjectStoreParts.h"

#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/widget_host.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

using namespace projectstore;

namespace {

// Puts the project store's questions, warnings and file choices on screen, and lets a test swap
// them for its own. Code that needs a dialog asks IProjectUi::current() for the object to call:
// the double set through install(), or this shared real one when none is set. The real object
// sends file choices and the replace question on to IDialogSeam, while most warnings open a
// message box directly and block until it is closed. The question about unsaved work stands apart:
// it is built here and handed back unshown.
IProjectUi g_realUi;
// Null means no double is installed. The pointer is not owned, so a double must stay alive until
// another install() takes it out.
IProjectUi* g_ui = nullptr;

// The STYLE_ words are placeholders that Qt's style sheet parser does not know, so the text must
// pass through WidgetHost::resolveStyleSheet before use. It is read as Latin-1; keep other
// characters out.
const char* const kQuestionSheet =
    "QLabel { color: #STYLE_TEXTCOLOR; } QMessageBox { background-color: #STYLE_BACKGROUND; } QPushButton { "
    "min-width:85px; min-height: 20px;  background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "#STYLE_BACKGROUND+3, stop: 1 #STYLE_BACKGROUND+2); border: 1px solid qlineargradient(x1: 0, y1: 0, x2: 0, "
    "y2: 1, stop: 0 #STYLE_BORDERCOLOR+1, stop: 1 #STYLE_BORDERCOLOR+3); border-radius: STYLE_BORDERRADIUS-1; "
    "color: #STYLE_TEXTCOLOR+1; } QPushButton:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
    "1, stop: 0 #STYLE_MAINCOLOR-2, stop: 1 #STYLE_MAINCOLOR-2); border-radius: STYLE_BORDERRADIUS-1; border: 1px "
    "solid #STYLE_MAINCOLOR+3; }";

} // namespace

// The box has no parent and is not shown here, so the caller must run it and delete it.
QMessageBox* CProjectStore::createSaveQuestion(bool withCancel) {
    auto* box = new QMessageBox();
    box->setIcon(QMessageBox::Question);
    // QT_TRANSLATE_NOOP only marks the text for the translation tools and yields the bare literal;
    // the lookup happens in trWindow at run time.
    box->setText(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")));
    box->setInformativeText(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt nicht gespeichert. Speichern?")));
    QPushButton* yes = box->addButton(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Ja")), QMessageBox::ActionRole);
    QPushButton* no = box->addButton(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Nein")), QMessageBox::ActionRole);
    // The labels change with the language, so the object names give each button a fixed key to be
    // found by.
    yes->setObjectName(QStringLiteral("yes"));
    no->setObjectName(QStringLiteral("no"));
    if (withCancel) {
        QPushButton* cancel =
            box->addButton(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Abbrechen")), QMessageBox::ActionRole);
        cancel->setObjectName(QStringLiteral("cancel"));
    }
    // With every button in ActionRole, Qt finds no escape button by itself, and Esc or the close
    // button would do nothing. This holds with "Abbrechen" present too.
    box->setEscapeButton(no); // closing the box answers "Nein"
    box->setStyleSheet(WidgetHost::resolveStyleSheet(QString::fromLatin1(kQuestionSheet)));
    return box;
}

// The project dialogs are the kit's file dialogs: the project type is the only entry of their list, and a
// start folder that does not exist opens its nearest parent.
QString IProjectUi::saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter) {
    // Since the call goes through the seam, a double installed there also answers for the real
    // object.
    return IDialogSeam::current()->getSaveFileName(parent, caption, startPath, filter);
}

QString IProjectUi::openFileName(QWidget* parent, const QString& caption, const QString& startFolder,
                                 const QString& filter) {
    return IDialogSeam::current()->getOpenFileName(parent, caption, startFolder, filter);
}

void IProjectUi::warnIncomplete(QWidget* parent) {
    QMessageBox::warning(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")),
                         trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projektdateien unvollständig.")),
                         QMessageBox::Cancel);
}

void IProjectUi::warnForeign(QWidget* parent) {
    QMessageBox::warning(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")),
                         trWindow(QT_TRANSLATE_NOOP("HDRMainWindow",
                                                    "Der Datenordner des Projekts gehört einem anderen Benutzer. "
                                                    "Kopieren Sie das Projekt und seinen Datenordner in einen "
                                                    "eigenen Ordner.")),
                         QMessageBox::Cancel);
}

// The text is shown as passed; just the title is translated here.
void IProjectUi::warnOtherProject(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")), text, QMessageBox::Cancel);
}

void IProjectUi::warnUnreadable(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")), text, QMessageBox::Cancel);
}

// Lines are parted by a blank line: "a" and "b" show as two paragraphs. An empty list still opens
// a box, without text.
void IProjectUi::tellKeptAside(QWidget* parent, const QStringList& lines) {
    QMessageBox::information(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt speichern")),
                             lines.join(QStringLiteral("\n\n")), QMessageBox::Ok);
}

bool IProjectUi::confirmReplace(QWidget* parent, const QString& path) {
    IDialogSeam::Question question;
    question.icon = QMessageBox::Warning;
    question.title = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt speichern"));
    // The file name goes in after translation, so each translation must keep %1. For "/a/b/x.ini"
    // the question names "x.ini".
    question.text = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Die Datei „%1“ existiert bereits. Ersetzen?"))
                        .arg(QFileInfo(path).fileName());
    question.acceptText = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Ja"));
    question.rejectText = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Nein"));
    // Any answer other than Accept counts as no, so the file is not replaced by default.
    return IDialogSeam::current()->ask(parent, question) == IDialogSeam::Answer::Accept;
}

void IProjectUi::warnIncompatible(QWidget* parent) {
    HDRMessageBox box(parent, QMessageBox::Warning, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")),
                      trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projektdateien sind nicht kompatibel.")),
                      QString(), trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Ok")));
    box.exec();
}

int IProjectUi::screenWidth() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the width is 0, which callers must allow for.
    return screen ? screen->geometry().width() : 0;
}

IProjectUi* IProjectUi::current() {
    return g_ui ? g_ui : &g_realUi;
}

// Returns the earlier double, or null if there was none, so a test can put it back: install(a)
// gives null, then install(b) gives a. Passing null brings the real dialogs back.
IProjectUi* IProjectUi::install(IProjectUi* ui) {
    IProjectUi* previous = g_ui;
    g_ui = ui;
    return previous;
}
