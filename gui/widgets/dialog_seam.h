// The one road by which the program asks the user for files, folders, answers and short entries.
//
// Code that would call QFileDialog's static functions, run an HDRMessageBox question or an HDRInputDialog
// calls IDialogSeam::current() instead. The product's seam shows the real dialogs (the defaults below);
// a test installs its own seam (see tests/support/dialog_seam_double.h) that records each request and
// answers it without a window, and removes it again with install(nullptr).
//
// The real file dialogs open over the caller's window when it is shown, else over the active or the main
// window, centred on it.
//
// Every call runs on the interface thread. The seam does not own what is installed: the installer keeps
// it alive while it is current.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

class IDialogSeam {
public:
    // How a question ended: its accept button, its reject button, or closed without either (Escape or the
    // window's close button on a box whose buttons take no escape).
    enum class Answer { Accept, Reject, Escape };

    // One question through HDRMessageBox. An empty acceptText gives a box with the reject button alone
    // (an information box). The reject button is the default unless acceptDefault is set.
    struct Question {
        QMessageBox::Icon icon = QMessageBox::Question;
        QString title;
        QString text;
        QString acceptText;
        QString rejectText;
        bool acceptDefault = false;
    };

    // A QMessageBox with several buttons in the action role, in order, carrying its own style sheet. When
    // topLeft is set the box keeps its size and is placed with its top-left corner there.
    struct Choice {
        QMessageBox::Icon icon = QMessageBox::Question;
        QString title;
        QString text;
        QString informativeText;
        QStringList buttons;
        QString styleSheet;
        std::optional<QPoint> topLeft;
    };

    virtual ~IDialogSeam() = default;

    // QFileDialog's static functions with the same arguments; an empty string (list) means cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter, QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = {});
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& startPath,
                                         const QString& filter, QString* selectedFilter = nullptr,
                                         QFileDialog::Options options = {});
    // selectedFilter carries the filter to preselect in and the filter the user chose out.
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter, QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = {});
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& startPath,
                                         QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    // Runs the question modally and tells which way it ended.
    virtual Answer ask(QWidget* parent, const Question& question);

    // Runs the choice modally: the index of the button pressed, -1 when the box was closed without one.
    virtual int choose(QWidget* parent, const Choice& choice);

    // HDRInputDialog: the entered text after OK, nothing after cancel. styleSheet, when not empty, is set
    // on the dialog before it runs.
    virtual std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                           const QString& text, const QString& okText,
                                           const QString& cancelText, const QString& styleSheet = QString());
    // QInputDialog's choice from a list (the chosen entry) and whole-number entry; nothing after cancel.
    virtual std::optional<QString> getItem(QWidget* parent, const QString& title, const QString& label,
                                           const QStringList& items, int current = 0, bool editable = false);
    virtual std::optional<int> getInt(QWidget* parent, const QString& title, const QString& label, int value,
                                      int minValue, int maxValue, int step = 1);

    // The filter of the list whose patterns name the ending of `name` (ignoring case); empty when the name has
    // no ending or no filter names it. The real save dialog selects it while the user types.
    static QString filterForEnding(const QStringList& filters, const QString& name);

    // The seam in use: the installed one, or the real dialogs.
    static IDialogSeam* current();
    // Puts a seam in place; nullptr brings back the real dialogs.
    static void install(IDialogSeam* seam);
};
