/*
 * Shows the real dialogs behind a replaceable seam object. The four file requests differ in file
 * mode and accept mode and share one helper, which settles parent window, start folder and filter
 * before it runs the dialog. Questions, choices and short entries each run a message or input box
 * of their own and turn its outcome into an answer, an index or an optional. While no other seam
 * is installed, a default object built on first use serves the calls.
 */
#include "gui/widgets/dialog_seam.h"

#include "gui/widgets/hdr_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>

namespace {

IDialogSeam* g_installed = nullptr;

IDialogSeam& realSeam() {
    static IDialogSeam seam;
    return seam;
}

} // namespace

namespace {

// The window a dialog opens over: the given parent's window when it is shown, else the active window, else
// the shown main window. Qt centres a dialog on its parent's window.
QWidget* shownParent(QWidget* parent) {
    QWidget* window = parent ? parent->window() : nullptr;
    if (window && window->isVisible())
        return window;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMainWindow*>(top))
            return top;
    // Reached when no window is shown; the parent may be null here, which gives a dialog without a
    // parent.
    return parent;
}

// The folder itself when it exists, else its nearest existing parent (the home folder when none is left).
QString nearestFolder(const QString& path) {
    // Made absolute first, so that walking up ends at a root and not at an empty relative path.
    QString current = QFileInfo(path).absoluteFilePath();
    for (;;) {
        const QFileInfo info(current);
        // With only /data present, /data/a/b steps to /data/a and then to /data, which is
        // returned. A path that names a file steps to its folder in the same way.
        if (info.isDir())
            return current;
        const QString parent = info.absolutePath();
        // A root is its own parent; without this test a root that does not exist would loop
        // forever.
        if (parent == current)
            return QDir::homePath();
        current = parent;
    }
}

// Runs a file dialog of the kit and returns the chosen names (empty when cancelled).
QStringList runFileDialog(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter,
                          QString* selectedFilter, QFileDialog::Options options, QFileDialog::FileMode mode,
                          QFileDialog::AcceptMode accept) {
    // An empty entry of the list (a filter string that starts with ";;") would be offered as a type of its
    // own that lists every file.
    QStringList filters = filter.split(QStringLiteral(";;"));
    filters.removeIf([](const QString& entry) { return entry.trimmed().isEmpty(); });
    QFileDialog dialog(shownParent(parent), caption, QString(), filters.join(QStringLiteral(";;")));
    dialog.setOptions(options);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    const QFileInfo start(startPath);
    // Tested first so that an existing folder is opened even when saving, and its name does not
    // land in the name field as a file name.
    if (!startPath.isEmpty() && (start.isDir() || mode == QFileDialog::Directory)) {
        dialog.setDirectory(nearestFolder(startPath));
    } else if (!startPath.isEmpty() && (accept == QFileDialog::AcceptSave || start.isFile())) {
        // A name to save under, or a file that exists, is offered in the name field.
        dialog.setDirectory(nearestFolder(start.absolutePath()));
        // The name is passed without its folder, so the folder has to be set before it:
        // /pics/a.hdr becomes folder /pics and name a.hdr.
        dialog.selectFile(start.fileName());
    } else if (!startPath.isEmpty()) {
        // A start folder that does not exist (a pictures folder never made) opens its nearest existing
        // parent; its name is no file to open and never goes into the name field.
        dialog.setDirectory(nearestFolder(startPath));
    }
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // Runs after the caller's preselection, so a filter that matches the ending of the start name
    // wins over it.
    if (accept == QFileDialog::AcceptSave) {
        // The file type follows the ending of the name, as given and as typed.
        const auto followEnding = [&dialog](const QString& name) {
            const QString filter = IDialogSeam::filterForEnding(dialog.nameFilters(), name);
            // An ending that no filter names keeps the present type, and a type already selected
            // is not selected again at each keystroke.
            if (!filter.isEmpty() && filter != dialog.selectedNameFilter())
                dialog.selectNameFilter(filter);
        };
        followEnding(start.fileName());
        // This is the object name of the line edit inside Qt's own dialog. If no such child is
        // found, only the start name is followed. textEdited reports typing but not setText, so
        // text set by the dialog itself does not come back here.
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            QObject::connect(edit, &QLineEdit::textEdited, &dialog, followEnding);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Written only after acceptance; a cancelled dialog leaves the caller's string as it was.
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

} // namespace

QString IDialogSeam::filterForEnding(const QStringList& filters, const QString& name) {
    // Only the part after the last dot counts: "a.tar.gz" gives "gz".
    const QString ending = QFileInfo(name).suffix();
    if (ending.isEmpty())
        return QString();
    // "Images (*.png *.jpg)" yields png and jpg. "*.*" yields nothing, because the star is not a
    // letter or digit, so an all-files filter is not chosen by ending.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    // When several filters name the ending, the first in the list wins.
    for (const QString& filter : filters)
        for (auto it = pattern.globalMatch(filter); it.hasNext();)
            if (it.next().captured(1).compare(ending, Qt::CaseInsensitive) == 0)
                return filter;
    return QString();
}

QString IDialogSeam::getOpenFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                     const QString& filter, QString* selectedFilter, QFileDialog::Options options) {
    // value(0) turns the empty list of a cancelled dialog into an empty string, where first()
    // would need an entry.
    return runFileDialog(parent, caption, startPath, filter, selectedFilter, options, QFileDialog::ExistingFile,
                         QFileDialog::AcceptOpen)
        .value(0);
}

QStringList IDialogSeam::getOpenFileNames(QWidget* parent, const QString& caption, const QString& startPath,
                                          const QString& filter, QString* selectedFilter,
                                          QFileDialog::Options options) {
    return runFileDialog(parent, caption, startPath, filter, selectedFilter, options, QFileDialog::ExistingFiles,
                         QFileDialog::AcceptOpen);
}

QString IDialogSeam::getSaveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                     const QString& filter, QString* selectedFilter, QFileDialog::Options options) {
    // AnyFile accepts names that do not exist yet, which the modes for existing files refuse.
    return runFileDialog(parent, caption, startPath, filter, selectedFilter, options, QFileDialog::AnyFile,
                         QFileDialog::AcceptSave)
        .value(0);
}

QString IDialogSeam::getExistingDirectory(QWidget* parent, const QString& caption, const QString& startPath,
                                          QFileDialog::Options options) {
    // ShowDirsOnly is added to whatever options the caller passes, so leaving it out has no
    // effect.
    return runFileDialog(parent, caption, startPath, QString(), nullptr, options | QFileDialog::ShowDirsOnly,
                         QFileDialog::Directory, QFileDialog::AcceptOpen)
        .value(0);
}

IDialogSeam::Answer IDialogSeam::ask(QWidget* parent, const Question& question) {
    HDRMessageBox box(parent, question.icon, question.title, question.text, question.acceptText,
                      question.rejectText);
    if (question.acceptDefault && box.acceptButton())
        box.setAcceptDefault();
    box.exec();
    if (box.isAccepted())
        return Answer::Accept;
    // The null test matters: with no button clicked and no reject button, two null pointers would
    // compare equal and an escape would count as a rejection.
    if (box.clickedButton() && box.clickedButton() == box.rejectButton())
        return Answer::Reject;
    return Answer::Escape;
}

int IDialogSeam::choose(QWidget* parent, const Choice& choice) {
    QMessageBox box(parent);
    box.setIcon(choice.icon);
    box.setWindowTitle(choice.title);
    box.setText(choice.text);
    box.setInformativeText(choice.informativeText);
    QList<QAbstractButton*> buttons;
    for (const QString& text : choice.buttons)
        buttons << box.addButton(text, QMessageBox::ActionRole);
    if (!choice.styleSheet.isEmpty())
        box.setStyleSheet(choice.styleSheet);
    if (choice.topLeft) {
        // Fits the box to its content, so it comes after the texts, buttons and style sheet have
        // been set.
        box.adjustSize();
        box.move(*choice.topLeft);
    }
    box.exec();
    // Buttons were stored in the order of choice.buttons, so this index fits the caller's list; a
    // button not in it, null included, gives -1.
    return buttons.indexOf(box.clickedButton());
}

std::optional<QString> IDialogSeam::getText(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text, const QString& okText, const QString& cancelText,
                                            const QString& styleSheet) {
    HDRInputDialog dialog(parent, title, label, text, okText, cancelText);
    if (!styleSheet.isEmpty())
        dialog.setStyleSheet(styleSheet);
    // The optional keeps a cancelled entry apart from an empty text that was accepted.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> IDialogSeam::getItem(QWidget* parent, const QString& title, const QString& label,
                                            const QStringList& items, int current, bool editable) {
    bool ok = false;
    const QString item = QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
    if (!ok)
        return std::nullopt;
    return item;
}

std::optional<int> IDialogSeam::getInt(QWidget* parent, const QString& title, const QString& label, int value,
                                       int minValue, int maxValue, int step) {
    // The number alone cannot tell a cancel from an accepted starting value, so this flag decides.
    bool ok = false;
    const int entered = QInputDialog::getInt(parent, title, label, value, minValue, maxValue, step, &ok);
    if (!ok)
        return std::nullopt;
    return entered;
}

IDialogSeam* IDialogSeam::current() {
    return g_installed ? g_installed : &realSeam();
}

// Stores the pointer only: the previous seam is neither deleted nor returned, and a seam must be
// uninstalled before it is destroyed.
void IDialogSeam::install(IDialogSeam* seam) {
    g_installed = seam;
}
