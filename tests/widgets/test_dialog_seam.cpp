/*
 * Opens the real dialogs behind IDialogSeam, operates them as a user would and checks what the
 * seam returns; the last test installs a recording double instead. The real calls block until
 * their dialog closes, so each test first hands its actions to whenModal and then makes the call.
 * The actions run inside the dialog's own event loop, copy what they see into locals of the test
 * and close the dialog, after which the test compares those locals and the returned value.
 */
#include "widgets_support.h"

#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_dialogs.h"
#include "support/dialog_seam_double.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using DialogSeamTest = oktest::WidgetKitTest;
using Answer = IDialogSeam::Answer;

// Acts on the modal box once it is on screen, through its window.
void whenModal(std::function<void(QWidget*)> act) {
    // The zero timer cannot fire before an event loop runs, and the next one is that of the
    // blocking dialog call. whenModal therefore has to come before the call it serves. The action
    // is captured by value because this function has returned by the time the timer fires.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
        act(modal);
    });
}

TEST_F(DialogSeamTest, TheRealQuestionTellsWhichButtonEndedIt) {
    struct Case {
        const char* name;
        QString acceptText;
        bool acceptDefault;
        std::function<void(HDRMessageBox*)> act;
        Answer expected;
    };
    // Every case shows the same question and differs in accept text, default button and the way
    // the box is ended. Return presses the default button, so the same key gives Reject with
    // acceptDefault false and Accept with it true. An empty accept text leaves the box without an
    // accept button, which is why the last case clicks the reject button although acceptDefault is
    // true.
    const std::vector<Case> cases = {
        {"accept clicked", "Ja", false, [](HDRMessageBox* b) { oktest::input::click(b->acceptButton()); },
         Answer::Accept},
        {"reject clicked", "Ja", false, [](HDRMessageBox* b) { oktest::input::click(b->rejectButton()); },
         Answer::Reject},
        {"return on the reject default", "Ja", false, [](HDRMessageBox* b) { oktest::input::key(b, Qt::Key_Return); },
         Answer::Reject},
        {"return on the accept default", "Ja", true, [](HDRMessageBox* b) { oktest::input::key(b, Qt::Key_Return); },
         Answer::Accept},
        // The reject button takes Escape, so a pressed Escape is a rejection, not an unanswered box.
        {"escape key", "Ja", false, [](HDRMessageBox* b) { oktest::input::key(b, Qt::Key_Escape); }, Answer::Reject},
        {"information box", "", true, [](HDRMessageBox* b) { oktest::input::click(b->rejectButton()); },
         Answer::Reject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString seenTitle, seenText;
        // Capturing the loop's locals by reference works because ask returns only after the box
        // has closed, while they are all still alive.
        whenModal([&](QWidget* modal) {
            auto* box = dynamic_cast<HDRMessageBox*>(modal);
            ASSERT_NE(box, nullptr) << "the question is not an HDRMessageBox";
            seenTitle = box->windowTitle();
            seenText = box->text();
            c.act(box);
        });
        // The fields are icon, title, text, accept text, reject text and whether the accept button
        // is the default.
        IDialogSeam::Question q{QMessageBox::Question, "Frage", "Neu berechnen?", c.acceptText, "Nein",
                                c.acceptDefault};
        EXPECT_EQ(IDialogSeam::current()->ask(nullptr, q), c.expected);
        EXPECT_EQ(seenTitle, "Frage");
        EXPECT_EQ(seenText, "Neu berechnen?");
    }
}

TEST_F(DialogSeamTest, TheRealTextInputReturnsTheEntryOnlyAfterOk) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        QString label;
        whenModal([&](QWidget* modal) {
            auto* input = dynamic_cast<QInputDialog*>(modal);
            ASSERT_NE(input, nullptr);
            label = input->labelText();
            auto* edit = input->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // Clears the preset entry \"Morgen\" first, so that the result can only be the typed
            // \"Abend\".
            edit->selectAll();
            oktest::input::key(edit, Qt::Key_Delete);
            oktest::input::keys(edit, "Abend");
            oktest::input::key(edit, ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        const auto text = IDialogSeam::current()->getText(nullptr, "Voreinstellung", "Name:", "Morgen", "OK",
                                                          "Abbrechen", "QPushButton{min-width:50px}");
        // The 50 trailing spaces are the padding HDRInputDialog gives its label. A plain
        // QInputDialog would show \"Name:\" alone, so the label tells which of the two was opened.
        EXPECT_EQ(label, "Name:" + QString(50, ' ')) << "the styled input box was not the one shown";
        // Cancelling yields an optional without a value, which callers can tell apart from an
        // empty entry that was confirmed.
        if (ok)
            EXPECT_EQ(text, std::optional<QString>("Abend"));
        else
            EXPECT_FALSE(text.has_value());
    }
}

// The real file dialog as it opens: the folder it shows, what stands in the name field, and which types its
// list offers and starts at.
TEST_F(DialogSeamTest, TheRealFileDialogOpensInAFolderThatExistsWithTheCallersTypes) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("Bilder/Urlaub");
    QFile existing(home.path() + "/Bilder/Urlaub/Strand.jpg");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString pictures = home.path() + "/Bilder";
    // Qt separates the types by two semicolons, so this text holds four of them, and splitting it
    // there gives the list the dialog should offer.
    const QString images = "Alle Bilder (*.jpg *.png);;JPEG (*.jpg);;PNG (*.png);;Alle Dateien (*.*)";
    enum Kind { Open, Save };
    struct Case {
        const char* name;
        Kind kind;
        QString start;
        QString filter;
        QString folder;
        QString nameField;
        QStringList types;
    };
    // Where the start folder is missing, the nearest ancestor that exists is expected:
    // Bilder/2019/Mai leads to Bilder, as neither 2019 nor Mai was made. For opening, the missing
    // part is dropped from the name field; for saving, the last part is kept, so
    // Bilder/Neu/Projekt opens in Bilder with \"Projekt\" as the name.
    const std::vector<Case> cases = {
        // A pictures folder that was never made: its parent, an empty name field, the first type.
        {"missing start folder", Open, home.path() + "/Pictures", images, home.path(), "",
         images.split(";;")},
        {"missing folder two levels deep", Open, pictures + "/2019/Mai", images, pictures, "", images.split(";;")},
        {"existing folder", Open, pictures + "/Urlaub", images, pictures + "/Urlaub", "", images.split(";;")},
        {"existing file", Open, pictures + "/Urlaub/Strand.jpg", images, pictures + "/Urlaub", "Strand.jpg",
         images.split(";;")},
        // The project list: its leading empty entry is no type of its own.
        {"project list", Open, pictures, ";;Orvane-Kestova Projektdatei(*.orvaneProject)", pictures, "",
         {"Orvane-Kestova Projektdatei(*.orvaneProject)"}},
        // A new name to save under stays in the name field, also in a folder still to be made.
        {"save name", Save, pictures + "/Neu/Projekt", ";;Orvane-Kestova Projektdatei(*.orvaneProject)", pictures,
         "Projekt", {"Orvane-Kestova Projektdatei(*.orvaneProject)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString folder, nameField, selected;
        QStringList types;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            folder = dialog->directory().absolutePath();
            // This is the object name of the name field in Qt's own file dialog. A native platform
            // dialog has no such child, so the test depends on the Qt dialog being used.
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            nameField = edit->text();
            types = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            // Rejecting ends the blocking call, which then returns an empty path. The values are
            // read before this, while the dialog is still open.
            dialog->reject();
        });
        const QString chosen = c.kind == Open ? IDialogSeam::current()->getOpenFileName(nullptr, "Laden", c.start, c.filter)
                                              : IDialogSeam::current()->getSaveFileName(nullptr, "Speichern", c.start,
                                                                                        c.filter);
        EXPECT_TRUE(chosen.isEmpty());
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(nameField, c.nameField);
        EXPECT_EQ(types, c.types);
        // The first type is expected to be selected. value(0) gives an empty string for an empty
        // list, where indexing would be out of range.
        EXPECT_EQ(selected, c.types.value(0));
    }
}

TEST_F(DialogSeamTest, InstallingReplacesTheRealDialogsUntilCleared) {
    // Kept to check at the end that the very same object is current again, not merely some real
    // seam.
    IDialogSeam* real = IDialogSeam::current();
    ASSERT_NE(real, nullptr);
    oktest::RecordingDialogSeam seam;
    {
        // The double is current just for this block; leaving it destroys the guard, which puts the
        // real seam back.
        oktest::ScopedDialogSeam guard(&seam);
        EXPECT_EQ(IDialogSeam::current(), &seam);
        seam.answerFile("/tmp/a.png", QString("PNG (*.png)"));
        // The filter works in both directions: it goes in as the preselected JPEG type and comes
        // back as the PNG type that was queued with the answer.
        QString filter = "JPEG (*.jpg)";
        EXPECT_EQ(IDialogSeam::current()->getSaveFileName(nullptr, "Speichern", "/tmp", "JPEG (*.jpg);;PNG (*.png)",
                                                          &filter),
                  "/tmp/a.png");
        EXPECT_EQ(filter, "PNG (*.png)");
        // An unanswered request is a cancel.
        EXPECT_TRUE(IDialogSeam::current()->getOpenFileNames(nullptr, "Öffnen", "/", "*").isEmpty());
        EXPECT_EQ(IDialogSeam::current()->ask(nullptr, {}), Answer::Escape);
        // Save, open and question are recorded in the order of the calls, so index 0 is the save
        // request. It holds the JPEG filter as it was passed in, although the caller's variable
        // has changed to PNG since.
        ASSERT_EQ(seam.requests.size(), 3u);
        EXPECT_EQ(seam.requests[0].selectedFilterIn, "JPEG (*.jpg)");
        EXPECT_EQ(seam.of(oktest::RecordingDialogSeam::Kind::OpenFiles).size(), 1u);
    }
    EXPECT_EQ(IDialogSeam::current(), real);
}

} // namespace
