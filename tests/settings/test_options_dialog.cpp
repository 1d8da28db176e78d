// The options dialog: its window, tabs and help texts, the hidden groups, the illustrations, the preview and
// sample-rate buttons, the compression slider's immediate push, the luminance coupling and the language
// list's restart message.
#include "settings_support.h"

#include "gui/settings/HDROptionsWindow.h"
#include "gui/widgets/hdrslider.h"
#include "support/grab_dir.h"

#include <QAtomicInt>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using oktest::SettingsTest;

// Runs a live HDROptionsWindow much as a user would and checks its controls, the engine values and
// what the recording host and dialog seam noted. The fixture builds a window before a test and
// drops it afterwards; tests that need another start replace it in window_. Clicks travel through
// the native window, so showWindow() has to come first, while slider moves and direct slot calls
// also work unshown. A file or folder request finds a queued answer in seam_ or counts as
// cancelled.
class OptionsDialogTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // googletest allows one stdout capture at a time, so this one is closed again right after
        // the constructor; its text is dropped.
        testing::internal::CaptureStdout();
        window_ = std::make_unique<HDROptionsWindow>();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        // The window goes while the palette resolver is still set; the base class then clears it
        // and handles pending events with no window left.
        window_.reset();
        SettingsTest::TearDown();
    }

    // Needed before click(), because windowHandle() is normally null until the window has been
    // shown. A failed ASSERT leaves this helper, not the calling test.
    void showWindow() {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // A click as the user makes it: through the dialog's window at the widget's centre.
    void click(QWidget* widget) {
        // The event goes to a position in the window, not to the widget itself. A widget on a tab
        // page that is not current would be missed, so the tab has to be switched beforehand.
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window_.get(), widget->rect().center()));
    }
    // Moves a slider's handle as a drag would: the inner slider's value changes.
    static void move(HDRSlider* slider, int value) { slider->findChild<QSlider*>()->setValue(value); }

    // Compares the start of the title, so a caption may go on after the given words; the first
    // match wins. An unknown title gives nullptr, which callers check before using the result.
    QGroupBox* group(const QString& title) const {
        for (QGroupBox* g : window_->findChildren<QGroupBox*>())
            if (g->title().startsWith(title))
                return g;
        return nullptr;
    }

    std::unique_ptr<HDROptionsWindow> window_;
};

TEST_F(OptionsDialogTest, OpensOnTheProgramTabWithItsHelpAndGivesTheDockItsTextBack) {
    EXPECT_EQ(window_->windowTitle(), "Einstellungen");
    ASSERT_EQ(window_->tabWidget()->count(), 2);
    EXPECT_EQ(window_->tabWidget()->tabText(0), "Programm");
    EXPECT_EQ(window_->tabWidget()->tabText(1), "Berechnung");
    EXPECT_EQ(window_->tabWidget()->objectName(), "options_programm_tab");

    // The second round shows the same window again: it must return to the first tab with apply
    // disabled, although the first round left it on the second tab.
    for (int round = 0; round < 2; ++round) {
        host_.host.infoTexts.clear();
        showWindow();
        EXPECT_EQ(window_->tabWidget()->currentIndex(), 0);
        EXPECT_FALSE(window_->applyButton()->isEnabled());
        EXPECT_FALSE(window_->wasApplied());
        ASSERT_FALSE(host_.host.infoTexts.empty());
        EXPECT_EQ(host_.host.infoTexts.back(),
                  "HDROptionsWindow Programm orvaneHDROptionsWindow CompressionHDROptionsWindow Previewsize");
        oktest::keepGrab(window_->grab(), round == 0 ? "o1-options-program.png" : "o1-options-program2.png");
        window_->tabWidget()->setCurrentIndex(1);
        EXPECT_EQ(host_.host.infoTexts.back(), "HDROptionsWindow Berechnung orvane");
        if (round == 0)
            oktest::keepGrab(window_->grab(), "o1-options-calc.png");
        QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(window_->isVisible());
        EXPECT_EQ(host_.host.infoTexts.back(), "<p>earlier text</p>");
    }
}

// The window is not shown here, so isVisible() would be false for its children whatever their
// state; isHidden() picks out those hidden explicitly.
TEST_F(OptionsDialogTest, HiddenRowsAndGroups) {
    EXPECT_TRUE(window_->m_pPathEdit[1]->isHidden());
    EXPECT_TRUE(window_->m_pPathButton[1]->isHidden());
    EXPECT_TRUE(window_->m_pPathLabel[1]->isHidden());
    for (int i : {0, 2, 3})
        EXPECT_FALSE(window_->m_pPathEdit[i]->isHidden()) << i;
    for (const char* title : {"Gamma Optionen", "GPU Beschleunigung", "Groupbox ToolTips", "Undo", "HDR Optionen",
                              "Tonemapping Optionen"}) {
        ASSERT_NE(group(title), nullptr) << title;
        EXPECT_TRUE(group(title)->isHidden()) << title;
    }
    for (const char* title : {"Standardpfade", "Externe Programme", "Sprache", "Projekte", "Groupbox Previewgröße",
                              "Qualität", "Luminanzkonvertierung"}) {
        ASSERT_NE(group(title), nullptr) << title;
        EXPECT_FALSE(group(title)->isHidden()) << title;
    }
}

TEST_F(OptionsDialogTest, QualityFigureFollowsTheSlider) {
    struct Case {
        int value;
        int size;
    };
    // Each value differs from the one before it, because QSlider sends no signal when set to the
    // value it already has.
    for (const Case c : {Case{1, 40}, Case{200, 95}, Case{100, 68}}) {
        move(window_->m_pQualitySlider, c.value);
        const QPixmap picture = window_->m_pQualityLabel->pixmap();
        EXPECT_EQ(picture.size(), QSize(c.size, c.size)) << c.value;
    }
    EXPECT_TRUE(window_->applyButton()->isEnabled());
}

// Unlike a radio group, this pair may have neither button down, and the size box is usable just
// then. The clicks run through one-to-one, fast, none and fast again, so the apply has mode 2 to
// push over the engine's 0.
TEST_F(OptionsDialogTest, PreviewButtonsExcludeEachOther) {
    showWindow();
    click(window_->m_pPreviewOneToOneButton);
    EXPECT_TRUE(window_->m_pPreviewOneToOneButton->isChecked());
    EXPECT_FALSE(window_->m_pPreviewSizeSpinBox->isEnabled());
    click(window_->m_pPreviewFastButton);
    EXPECT_TRUE(window_->m_pPreviewFastButton->isChecked());
    EXPECT_FALSE(window_->m_pPreviewOneToOneButton->isChecked());
    EXPECT_FALSE(window_->m_pPreviewSizeSpinBox->isEnabled());
    EXPECT_EQ(MP_UI_GetPreviewMode(), 0) << "the mode reaches the engine with the next apply";
    click(window_->m_pPreviewFastButton);
    EXPECT_FALSE(window_->m_pPreviewFastButton->isChecked());
    EXPECT_FALSE(window_->m_pPreviewOneToOneButton->isChecked());
    EXPECT_TRUE(window_->m_pPreviewSizeSpinBox->isEnabled());
    click(window_->m_pPreviewFastButton);
    click(window_->applyButton());
    EXPECT_EQ(MP_UI_GetPreviewMode(), 2);
    EXPECT_TRUE(window_->wasApplied());

    // Sample rates: exactly the clicked one.
    window_->tabWidget()->setCurrentIndex(1);
    click(window_->m_pSampleRateButton[3]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window_->m_pSampleRateButton[i]->isChecked(), i == 3) << i;
    // Unlike the preview pair, a second click does not release the button: one rate stays chosen.
    click(window_->m_pSampleRateButton[3]);
    EXPECT_TRUE(window_->m_pSampleRateButton[3]->isChecked());
}

// The slider changes the engine ahead of apply, so cancel has to undo two places. With the
// defaults: level 1, dragged to 4, engine at 4 at once, then slider and engine both back at 1.
TEST_F(OptionsDialogTest, CompressionIsPushedAtOnceAndCancelPutsTheStoredLevelBack) {
    showWindow();
    EXPECT_EQ(MP_UI_GetCompressionLevel(), 1);
    move(window_->m_pCompressionSlider, 4);
    EXPECT_EQ(MP_UI_GetCompressionLevel(), 4);
    EXPECT_TRUE(window_->applyButton()->isEnabled());
    click(window_->cancelButton());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->m_pCompressionSlider->value(), 1);
    EXPECT_EQ(MP_UI_GetCompressionLevel(), 1);

    // The tone-mapping iterations reach the engine only when their slider moves.
    move(window_->m_pTM3dRSlider, 10);
    EXPECT_EQ(MP_UI_GetTMRepeat(), 10);
}

TEST_F(OptionsDialogTest, LuminanceWeightsStayCoupled) {
    struct Case {
        int g, b, r;
        int expectR, expectG, expectB;
    };
    // The three weights keep a sum of 100. With red dragged to 50, the other 50 split 30:10 is
    // 37.5 and 12.5, expected as 37 and 12, and red ends at 51 to fill the sum. Green and blue at
    // 0:0 have no ratio and get 25 each.
    for (const Case c : {Case{30, 10, 50, 51, 37, 12}, Case{0, 0, 50, 50, 25, 25}}) {
        window_ = std::make_unique<HDROptionsWindow>();
        // The expected figures hold only if green and blue stay as set until red moves; setting
        // them through move() would run the coupling early and change their ratio.
        window_->m_pLuminanceGSlider->setValueSilently(c.g);
        window_->m_pLuminanceBSlider->setValueSilently(c.b);
        move(window_->m_pLuminanceRSlider, c.r);
        EXPECT_EQ(window_->m_pLuminanceRSlider->value(), c.expectR);
        EXPECT_EQ(window_->m_pLuminanceGSlider->value(), c.expectG);
        EXPECT_EQ(window_->m_pLuminanceBSlider->value(), c.expectB);
        EXPECT_EQ(window_->m_pLuminancePresetsComboBox->currentText(), "Benutzer");
    }
    window_->m_pLuminancePresetsComboBox->setCurrentIndex(2);
    EXPECT_EQ(window_->m_pLuminancePresetsComboBox->currentText(), "SDTV");
    EXPECT_EQ(window_->m_pLuminanceRSlider->value(), 30);
    EXPECT_EQ(window_->m_pLuminanceGSlider->value(), 59);
    EXPECT_EQ(window_->m_pLuminanceBSlider->value(), 11);
    // The weights changed twice in this window, by the drag and by the preset, yet the wheel was
    // drawn once.
    EXPECT_EQ(window_->m_iColorWheelDraws, 1);
    EXPECT_FALSE(window_->m_pLuminanceColorLabel->pixmap().isNull());
    EXPECT_EQ(window_->m_pLuminanceGrayLabel->pixmap().size(), QSize(101, 101));
}

TEST_F(OptionsDialogTest, PathChooserKeepsTheTextWhenCancelled) {
    showWindow();
    window_->m_pPathEdit[2]->setText("/kept");
    // No answer is queued yet, so this request is cancelled; it is recorded all the same, hence
    // the two requests expected below.
    click(window_->m_pPathButton[2]);
    EXPECT_EQ(window_->m_pPathEdit[2]->text(), "/kept");
    seam_.answerFile("/chosen/folder");
    click(window_->m_pPathButton[2]);
    EXPECT_EQ(window_->m_pPathEdit[2]->text(), "/chosen/folder");
    const auto folders = seam_.of(oktest::RecordingDialogSeam::Kind::Directory);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].caption, "Pfad auswählen");
    EXPECT_EQ(folders[0].startPath, "/kept");

    // Without a sender the chooser works on the checked editor row.
    window_->m_pExternalCheckBox[3]->click();
    seam_.answerFile("/opt/editor");
    // Called directly, the slot has no sender() to name the row; the box ticked above decides
    // instead.
    window_->selectExternalClicked();
    EXPECT_EQ(window_->m_pExternalEdit[3]->text(), "/opt/editor");
    EXPECT_EQ(seam_.of(oktest::RecordingDialogSeam::Kind::OpenFile).back().caption, "Programm auswählen");
}

// The program chooser opens at the row's own program; with none (the send command's case when no editor is
// set) in the folder of the program chosen last, else in the home folder, never in the program's working
// folder.
TEST_F(OptionsDialogTest, ProgramChooserStartsAtTheLastChoiceElseAtHome) {
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // Only the folder "bin" gets created, not the program in it: the start place depends on the
    // folder being there.
    const QString editor = tools.path() + "/bin/editor";
    ASSERT_TRUE(QDir().mkpath(tools.path() + "/bin"));
    const auto starts = [&] { return seam_.of(oktest::RecordingDialogSeam::Kind::OpenFile).back().startPath; };

    window_->m_pExternalCheckBox[0]->click();
    window_->selectExternalClicked(); // nothing set, nothing chosen: home
    EXPECT_EQ(starts(), QDir::homePath());
    EXPECT_NE(starts(), QDir::currentPath());

    seam_.answerFile(editor);
    window_->selectExternalClicked();
    EXPECT_EQ(window_->m_pExternalEdit[0]->text(), editor);
    window_->selectExternalClicked(); // the row's own program
    EXPECT_EQ(starts(), editor);

    window_->m_pExternalEdit[0]->clear();
    window_->selectExternalClicked(); // the row emptied: the folder of the last choice
    EXPECT_EQ(starts(), tools.path() + "/bin");

    // A fresh window knows no choice of this run: another row's program gives the folder, and a program
    // whose folder is gone gives none.
    window_.reset();
    testing::internal::CaptureStdout();
    window_ = std::make_unique<HDROptionsWindow>();
    testing::internal::GetCapturedStdout();
    window_->m_pExternalCheckBox[1]->click();
    window_->m_pExternalEdit[1]->setText(tools.path() + "/gone/editor");
    window_->selectExternalClicked();
    // The path chosen in the old window was never applied, so the options file does not hold it
    // and row 0 offers no folder either.
    EXPECT_EQ(starts(), QDir::homePath());
    window_->m_pExternalEdit[1]->clear();
    window_->m_pExternalEdit[2]->setText(editor);
    window_->selectExternalClicked();
    EXPECT_EQ(starts(), tools.path() + "/bin");
}

// A program given by a bare or relative name has no folder of its own: the chooser does not take the
// program's working folder for it, in its own row or in another.
TEST_F(OptionsDialogTest, ProgramChooserTakesNoFolderFromABareName) {
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    ASSERT_TRUE(QDir().mkpath(tools.path() + "/bin"));
    const QString editor = tools.path() + "/bin/editor";
    // The working folder holds a folder "bin", so a relative "bin/display" would find a folder there too.
    const QString previous = QDir::currentPath();
    // Only EXPECTs stand between here and the line that puts the folder back, so a failed check
    // does not leave later tests in a deleted folder.
    ASSERT_TRUE(QDir::setCurrent(tools.path()));
    const auto starts = [&] { return seam_.of(oktest::RecordingDialogSeam::Kind::OpenFile).back().startPath; };
    struct Case {
        QString own;   // the chooser's row
        QString other; // another row
        QString start;
    };
    // With "display" in the own row and an absolute path in the other, the bare name is passed
    // over and the other program's folder is used. With the two swapped, the own path wins, file
    // name included.
    const Case cases[] = {
        {"display", "", QDir::homePath()},
        {"bin/display", "", QDir::homePath()},
        {"./display", "", QDir::homePath()},
        {"display", editor, tools.path() + "/bin"},
        {"", "display", QDir::homePath()},
        {editor, "display", editor},
    };
    window_->m_pExternalCheckBox[0]->click();
    // No answer is queued, so these choosers are cancelled and leave no last choice that would
    // give the next case a folder.
    for (const Case& c : cases) {
        SCOPED_TRACE((c.own + " | " + c.other).toStdString());
        window_->m_pExternalEdit[0]->setText(c.own);
        window_->m_pExternalEdit[2]->setText(c.other);
        window_->selectExternalClicked();
        EXPECT_EQ(starts(), c.start);
        EXPECT_EQ(window_->m_pExternalEdit[0]->text(), c.own) << "a cancelled chooser keeps the row";
    }
    QDir::setCurrent(previous);
}

// Only a user's choice of language asks for a restart: not the entry the program selects at construction or
// when "Abbrechen" puts the stored entry back.
TEST_F(OptionsDialogTest, OnlyTheUsersLanguageChoiceAsksForARestart) {
    CApplicationSettings* settings = CApplicationSettings::instance();
    const QString previousFolder = settings->translationsFolder();
    settings->setTranslationsFolder(QStringLiteral(OK_SHIPPED_TRANSLATIONS));
    window_.reset();
    settings->locale = "en_GB";
    window_ = std::make_unique<HDROptionsWindow>();
    // Put back ahead of the ASSERT below, which would leave the test on failure; the settings
    // object is shared and outlives this test.
    settings->setTranslationsFolder(previousFolder);
    ASSERT_GE(window_->m_pLanguageComboBox->count(), 2) << "both shipped translations load";
    EXPECT_EQ(window_->m_pLanguageComboBox->itemText(0), "Deutsch");
    EXPECT_EQ(window_->m_pLanguageComboBox->currentText(), "English GB");
    EXPECT_TRUE(seam_.requests.empty());

    showWindow();
    window_->m_pLanguageComboBox->setFocus();
    // A key press counts as the user's choice, whereas setCurrentIndex() would be the program's.
    // One step up from "English GB" reaches row 0.
    QTest::keyClick(window_->windowHandle(), Qt::Key_Up);
    EXPECT_EQ(window_->m_pLanguageComboBox->currentText(), "Deutsch");
    ASSERT_EQ(seam_.requests.size(), 1u);
    EXPECT_EQ(seam_.requests[0].question.text, "Erfordert einen Neustart des Programms.");
    EXPECT_EQ(seam_.requests[0].question.icon, QMessageBox::Warning);
    EXPECT_TRUE(window_->applyButton()->isEnabled());

    click(window_->cancelButton());
    EXPECT_EQ(window_->m_pLanguageComboBox->currentText(), "English GB");
    EXPECT_EQ(seam_.requests.size(), 1u);
}

// Readers on other threads see plain copies while the interface thread moves the controls.
TEST_F(OptionsDialogTest, AccessorsMayBeReadFromOtherThreads) {
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    auto reader = [&] {
        while (!stop.load()) {
            // Used without a null check: the readers are joined before TearDown() destroys the
            // window, so an instance exists throughout.
            HDROptionsWindow* w = HDROptionsWindow::instance();
            (void)w->defaultPath(0);
            (void)w->defaultImagePath();
            (void)w->defaultResultPath();
            (void)w->selectedExternalEditor();
            (void)w->externalEditorPath(1);
            (void)w->maxUndoLevels();
            (void)w->undoSafetyMemory();
            (void)w->isGammaViewEnabled();
            (void)w->wasApplied();
            ++reads;
        }
    };
    std::thread a(reader), b(reader);
    for (int i = 0; i < 200; ++i) {
        move(window_->m_pCompressionSlider, i % 6);
        move(window_->m_pLuminanceRSlider, i % 100);
        window_->m_pPathEdit[0]->setText(QString("/tmp/%1").arg(i));
        window_->m_pUndoMaxAmount->setCurrentIndex(i % 6);
        window_->m_pGammaViewCheckBox->setChecked(i % 2);
    }
    // The 200 moves may be over before a reader has started; waiting for 100 rounds makes sure
    // that reads took place.
    while (reads.load() < 100)
        QThread::yieldCurrentThread();
    stop = true;
    a.join();
    b.join();
    // The last text set was "/tmp/199"; for a folder that does not exist the accessor answers with
    // the working folder.
    EXPECT_EQ(window_->defaultPath(0), QDir::currentPath());
    EXPECT_EQ(window_->maxUndoLevels(), 5) << "row 199 % 6";
}

} // namespace
