/*
 * Checks the frames the dialogs and docks are built on: window flags, buttons and defaults,
 * centring on the main window, and the help panel with its link to the host. HostGuard supplies a
 * host double whose fields the tests set beforehand, such as geometry or help text, and whose
 * recorded calls they read afterwards. Boxes run with exec are ended by a timer queued before the
 * call, since exec blocks.
 */
#include "widgets_support.h"

#include "gui/widgets/hdr_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

namespace {

using oktest::HostGuard;

// The smallest dialog a subclass makes: content in the main layout, optionally the help panel.
class ContentDialog : public HDRInfoDialog {
public:
    // The panel is optional because dialogs have to work in both forms: without createInfoPanel
    // there is no help panel to open, fill or close.
    explicit ContentDialog(bool panel) {
        mainLayout()->addWidget(new QLabel("Inhalt", this));
        if (panel)
            createInfoPanel();
    }
    // Makes a member of the base class reachable for the tests, as does the next accessor.
    QPushButton* infoButton() const { return m_pInfoButton; }
    _QTextBrowser* infoBrowser() const { return m_pInfoBrowser; }
};

class Dock : public HDRDockWidget {
public:
    using HDRDockWidget::HDRDockWidget;
    QString help;
    // Appends to the text it is given, so a dock with empty help leaves that text unchanged.
    void getInfoText(QString& text) override { text += help; }
};

using DialogTest = oktest::WidgetKitTest;

TEST_F(DialogTest, FramesCarryTheirWindowFlags) {
    ContentDialog dialog(false);
    HDRMessageBox box(nullptr, QMessageBox::Warning, "Titel", "Text", "Ja", "Nein");
    HDRInputDialog input(nullptr, "Titel", "Name", "Vorgabe", "OK", "Abbrechen");
    // The flags are compared before and after show, because showing a window must not alter them.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        if (shown) {
            dialog.show();
            box.show();
            input.show();
        }
        EXPECT_EQ(int(dialog.windowFlags()), 0x0A001103);
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_EQ(int(box.windowFlags()), 0x103);
        EXPECT_EQ(int(input.windowFlags()), 0x103);
    }
}

TEST_F(DialogTest, InputBoxPadsItsLabel) {
    HDRInputDialog input(nullptr, "Preset", "Name", "Mein Preset", "OK", "Abbrechen");
    EXPECT_EQ(input.labelText(), "Name" + QString(50, ' '));
    EXPECT_EQ(input.textValue(), "Mein Preset");
    EXPECT_EQ(input.windowTitle(), "Preset");
    EXPECT_EQ(input.okButtonText(), "OK");
    EXPECT_EQ(input.cancelButtonText(), "Abbrechen");
    // The padding does not depend on there being a label: an empty one becomes 50 spaces.
    HDRInputDialog empty(nullptr, "", "", "", "OK", "Abbrechen");
    EXPECT_EQ(empty.labelText(), QString(50, ' '));
}

TEST_F(DialogTest, MessageBoxWithoutAcceptTextOnlyRejects) {
    HDRMessageBox box(nullptr, QMessageBox::Information, "Hinweis", "Fertig", "", "OK");
    // An empty accept text creates no accept button at all, so the reject button is the single one
    // and also the default.
    ASSERT_EQ(box.buttons().size(), 1);
    EXPECT_EQ(box.acceptButton(), nullptr);
    EXPECT_EQ(box.defaultButton(), box.rejectButton());
    EXPECT_FALSE(box.isAccepted()) << "nothing clicked yet";
    // Queued before exec and run by its event loop. With the box as context object the timer is
    // dropped if the box is destroyed first.
    QTimer::singleShot(0, &box, [&box] { box.rejectButton()->click(); });
    box.exec();
    EXPECT_EQ(box.clickedButton(), box.rejectButton());
    EXPECT_FALSE(box.isAccepted());
}

TEST_F(DialogTest, ReturnPressesTheChosenDefault) {
    for (const bool acceptDefault : {false, true}) {
        SCOPED_TRACE(acceptDefault);
        HDRMessageBox box(nullptr, QMessageBox::Question, "Frage", "Speichern?", "Ja", "Nein");
        if (acceptDefault)
            box.setAcceptDefault();
        QTimer::singleShot(0, &box, [&box] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
            oktest::input::key(&box, Qt::Key_Return);
        });
        box.exec();
        // The box ends up accepted exactly when the accept button was made the default; otherwise
        // Return presses the reject button.
        EXPECT_EQ(box.isAccepted(), acceptDefault);
    }
}

TEST_F(DialogTest, DialogsCentreOnTheMainWindow) {
    HostGuard guard;
    // QRect takes both corners as inside the rectangle. The centre is (100 + 1099) / 2 = 599,
    // rounded down from 599.5, and (50 + 850) / 2 = 450.
    guard.host.geometry = QRect(QPoint(100, 50), QPoint(1099, 850));
    for (const bool panel : {false, true}) {
        SCOPED_TRACE(panel);
        ContentDialog dialog(panel);
        dialog.show();
        EXPECT_EQ(dialog.frameGeometry().center(), QPoint(599, 450));
        dialog.accept(); // a dialog without a panel closes without touching one
        EXPECT_FALSE(dialog.isVisible());
    }
    QWidget batchWindow;
    // Odd sizes have a true middle pixel: 301 pixels centred on x 599 span 449 to 749. With an
    // even width the reported centre could be one pixel off.
    batchWindow.resize(301, 101);
    AdjustAndCenterOnMainWindow(&batchWindow, true);
    EXPECT_EQ(batchWindow.frameGeometry().center(), QPoint(599, 450));
}

TEST_F(DialogTest, CentringTruncatesTowardZero) {
    HostGuard guard;
    guard.host.geometry = QRect(QPoint(-101, -51), QPoint(0, 0)); // centre (-50.5, -25.5)
    QWidget widget;
    // With 11 pixels the widget spans -55 to -45 across and -30 to -20 down, giving the centre
    // (-50, -25). Rounding down instead of toward zero would give (-51, -26).
    widget.setFixedSize(11, 11);
    AdjustAndCenterOnMainWindow(&widget, true);
    EXPECT_EQ(widget.frameGeometry().center(), QPoint(-50, -25));
}

TEST_F(DialogTest, HelpPanelFollowsTheInfoAction) {
    HostGuard guard;
    guard.host.infoChecked = false;
    guard.host.html = "<p>Hilfe zum Dialog</p>";
    ContentDialog dialog(true);
    QObject::connect(&dialog, &HDRInfoDialog::showInfo, [] {}); // the signal is public
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.infoButton()->isChecked());
    EXPECT_FALSE(dialog.infoBrowser()->isVisible());
    // The help text is already loaded although the panel is still closed.
    EXPECT_EQ(dialog.infoBrowser()->toPlainText(), "Hilfe zum Dialog");
    EXPECT_EQ(guard.host.hideDockCalls, 1);
    EXPECT_EQ(dialog.infoButton()->toolTip(), "<H4><p>Informationen</p></H4><p></p>");

    // Taken while the panel is closed, to show that opening it widens the dialog instead of
    // squeezing the content.
    const int narrow = dialog.width();
    oktest::input::click(dialog.infoButton());
    EXPECT_EQ(guard.host.externalCalls, std::vector<bool>{true});
    EXPECT_TRUE(dialog.infoBrowser()->isVisible());
    EXPECT_GT(dialog.width(), narrow);

    dialog.accept();
    // Closing the dialog hands the state of its info button back to the host, here true after the
    // click above.
    EXPECT_EQ(guard.host.setInfoCheckedCalls, std::vector<bool>{true});

    // Shown again while the action is on: the panel opens with it.
    guard.host.html = "<p>Neu</p>";
    // The help is fetched again on showing, so the browser holds the new text and not the one from
    // the first time.
    dialog.show();
    EXPECT_TRUE(dialog.infoButton()->isChecked());
    EXPECT_TRUE(dialog.infoBrowser()->isVisible());
    EXPECT_EQ(dialog.infoBrowser()->toPlainText(), "Neu");
    dialog.reject();
}

TEST_F(DialogTest, HelpPanelWithoutHostIsQuiet) {
    // No HostGuard is set up here, so the panel has to open and the dialog has to close without a
    // host to ask or notify.
    ContentDialog dialog(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    oktest::input::click(dialog.infoButton());
    EXPECT_TRUE(dialog.infoBrowser()->isVisible());
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DialogTest, DockFrame) {
    Dock dock("Belichtung");
    EXPECT_EQ(dock.width(), 282);
    EXPECT_EQ(dock.innerWidget()->width(), 272);
    EXPECT_EQ(dock.allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // An exact comparison, so a dock that could also be closed would fail here.
    EXPECT_EQ(dock.features(), QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(dock.widget(), dock.scrollArea());
    EXPECT_EQ(dock.scrollArea()->widget(), dock.innerWidget());
    EXPECT_EQ(dock.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The cast brings both sides to the same pointer type, since layout() returns the base class
    // QLayout.
    EXPECT_EQ(dock.innerWidget()->layout(), static_cast<QLayout*>(dock.contentLayout()));
    EXPECT_EQ(dock.windowTitle(), "Belichtung");
}

TEST_F(DialogTest, ActiveDockHandsItsHelpToTheInfoDock) {
    HostGuard guard;
    Dock dock("Tonemapping");
    dock.help = "<p>Operatoren</p>";
    dock.setActive(true);
    EXPECT_EQ(dock.windowTitle(), ">> Tonemapping <<");
    // Deactivating takes the arrows off the title again and must leave the original text.
    dock.setActive(false);
    EXPECT_EQ(dock.windowTitle(), "Tonemapping");
    Dock quiet("Exif");
    quiet.setActive(true);
    // Three setActive calls have passed a state to a dock with or without help, yet two texts
    // arrive: one for each activation, in that order.
    EXPECT_EQ(guard.host.infoTexts, (std::vector<QString>{"<p>Operatoren</p>", ""}))
        << "deactivating hands nothing over; a dock without help clears the info dock";
}

} // namespace
