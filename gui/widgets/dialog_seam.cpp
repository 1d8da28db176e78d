#include "gui/widgets/dialog_seam.h"

#include "gui/widgets/hdr_dialogs.h"

#include <QInputDialog>
#include <QPushButton>

namespace {

IDialogSeam* g_installed = nullptr;

IDialogSeam& realSeam() {
    static IDialogSeam seam;
    return seam;
}

} // namespace

QString IDialogSeam::getOpenFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                     const QString& filter, QString* selectedFilter, QFileDialog::Options options) {
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter, selectedFilter, options);
}

QStringList IDialogSeam::getOpenFileNames(QWidget* parent, const QString& caption, const QString& startPath,
                                          const QString& filter, QString* selectedFilter,
                                          QFileDialog::Options options) {
    return QFileDialog::getOpenFileNames(parent, caption, startPath, filter, selectedFilter, options);
}

QString IDialogSeam::getSaveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                     const QString& filter, QString* selectedFilter, QFileDialog::Options options) {
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter, selectedFilter, options);
}

QString IDialogSeam::getExistingDirectory(QWidget* parent, const QString& caption, const QString& startPath,
                                          QFileDialog::Options options) {
    return QFileDialog::getExistingDirectory(parent, caption, startPath, options);
}

IDialogSeam::Answer IDialogSeam::ask(QWidget* parent, const Question& question) {
    HDRMessageBox box(parent, question.icon, question.title, question.text, question.acceptText,
                      question.rejectText);
    if (question.acceptDefault && box.acceptButton())
        box.setAcceptDefault();
    box.exec();
    if (box.isAccepted())
        return Answer::Accept;
    if (box.clickedButton() && box.clickedButton() == box.rejectButton())
        return Answer::Reject;
    return Answer::Escape;
}

std::optional<QString> IDialogSeam::getText(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text, const QString& okText, const QString& cancelText,
                                            const QString& styleSheet) {
    HDRInputDialog dialog(parent, title, label, text, okText, cancelText);
    if (!styleSheet.isEmpty())
        dialog.setStyleSheet(styleSheet);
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
    bool ok = false;
    const int entered = QInputDialog::getInt(parent, title, label, value, minValue, maxValue, step, &ok);
    if (!ok)
        return std::nullopt;
    return entered;
}

IDialogSeam* IDialogSeam::current() {
    return g_installed ? g_installed : &realSeam();
}

void IDialogSeam::install(IDialogSeam* seam) {
    g_installed = seam;
}
