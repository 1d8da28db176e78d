// The send-to choice of sibling programs, and the layout kept in "window.ini".
#include "program_support.h"

#include "gui/viewers/hdr_image_preview.h"
#include "model/services/HDRStatistic.h"
#include "program/HDRInfoDockWidget.h"

#include <QComboBox>
#include <QFile>
#include <QToolBar>

using oktest::MainWindowTest;

namespace {

// A registration file and, when asked, the executable program it names.
void registerSibling(const QString& file, const QString& name, int family, int version, bool executable = true,
                     const QString& application = QString()) {
    // Each registration gets its own folder, named after the ini file, so siblings may share a
    // display name: "a" and "c" both called "same" become progs/a/same and progs/c/same, and
    // neither overwrites the other.
    const QString folder = QDir::homePath() + "/progs/" + file;
    QDir().mkpath(folder);
    const QString program = folder + "/" + name;
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // setPermissions replaces the whole set, so read and write are given again with execute.
    // Skipped, the file exists but cannot be run.
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(oktest::seriesFolder());
    // QSettings writes its file at the latest when it is destroyed, so the registration is on disk
    // once this helper returns. Call it before build().
    QSettings ini(oktest::seriesFolder() + file + ".ini", QSettings::IniFormat);
    ini.setValue("Path", folder);
    ini.setValue("Display_Name", name);
    // By default this is the program just written. Another path makes the registration disagree
    // with its own Path and Display_Name.
    ini.setValue("Application", application.isEmpty() ? program : application);
    ini.setValue("Version_Family", family);
    ini.setValue("Version_Version", version);
}

// Turns the bar into comparable names, in bar order. An action without an object name reads as
// "widget", which is how the combo box shows up here.
QStringList barEntries(QToolBar* bar) {
    QStringList names;
    for (QAction* a : bar->actions())
        names << (a->isSeparator() ? QString("-") : a->objectName().isEmpty() ? QString("widget") : a->objectName());
    return names;
}

} // namespace

TEST_F(MainWindowTest, WithoutSiblingsTheImageSetHasNoSendToGap) {
    HDRMainWindow& w = build();
    w.fillToolBar(true);
    const QStringList bar = barEntries(w.m_pToolBar);
    const int save = bar.indexOf("saveResultImageAct");
    // indexOf gives -1 for a missing action, and save + 1 would then silently look at entry 0.
    ASSERT_GE(save, 0);
    EXPECT_EQ(bar.at(save + 1), "-");
    EXPECT_FALSE(bar.contains("sendResultImageToKestovaAct"));
    EXPECT_FALSE(bar.contains("widget"));
    EXPECT_FALSE(w.m_pSelectedKestovaComboBox->isVisible());
}

TEST_F(MainWindowTest, SiblingsAreListedByVersionAndOnlyWhenTheProgramIsTheRegisteredOne) {
    // Of these seven only 2.4 "four" and 2.2 "two" may be listed. Versions 2.3 and 2.5, the
    // foreign Application path, the file without execute permission and family 1000000 must all
    // drop out.
    registerSibling("a", "four", 2, 4);
    registerSibling("b", "own", 2, 3);
    registerSibling("c", "two", 2, 2);
    registerSibling("d", "five", 2, 5);
    registerSibling("e", "other", 2, 4, true, "/bin/sh");
    registerSibling("f", "plainfile", 2, 4, false);
    registerSibling("g", "farfamily", 1000000, 4);
    HDRMainWindow& w = build();
    EXPECT_EQ(w.m_lstKestovaNames, QStringList({"four", "two"}));
    ASSERT_EQ(w.m_pSelectedKestovaComboBox->count(), 2);

    w.fillToolBar(true);
    const int width = w.m_pSelectedKestovaComboBox->width();
    // Filling the same set again must neither add a second combo box nor change its width.
    w.fillToolBar(true);
    const QStringList bar = barEntries(w.m_pToolBar);
    EXPECT_EQ(bar.count("widget"), 1);
    EXPECT_EQ(bar.at(bar.indexOf("saveResultImageAct") + 1), "sendResultImageToKestovaAct");
    EXPECT_EQ(w.m_pSelectedKestovaComboBox->width(), width);
    EXPECT_EQ(w.m_pSelectedKestovaComboBox->parent(), w.m_pToolBar);
    w.fillToolBar(false);
    w.fillToolBar(true);
    EXPECT_EQ(barEntries(w.m_pToolBar).count("widget"), 1);
}

TEST_F(MainWindowTest, TheSendToChoiceIsStoredAtOnceAndRestoredWithTheLaterDuplicateWinning) {
    // The expected order is same, middle, same, at indexes 0, 1 and 2.
    registerSibling("a", "same", 2, 4);
    registerSibling("b", "middle", 2, 2);
    registerSibling("c", "same", 2, 1);
    {
        HDRMainWindow& w = build();
        EXPECT_FALSE(QFile::exists(oktest::settingsFolder() + "selectedexternal.ini"));
        // The file is read back while the window still lives, so the choice cannot wait for the
        // close to be stored.
        w.m_pSelectedKestovaComboBox->setCurrentIndex(1);
        QSettings stored(oktest::settingsFolder() + "selectedexternal.ini", QSettings::IniFormat);
        EXPECT_EQ(stored.value("Selected").toString(), "middle");
    }
    EXPECT_EQ(build().m_pSelectedKestovaComboBox->currentIndex(), 1);
    {
        // The block ends before the next build(), so the new name is written by the time the
        // window reads it.
        QSettings stored(oktest::settingsFolder() + "selectedexternal.ini", QSettings::IniFormat);
        stored.setValue("Selected", "same");
    }
    // The choice is stored by name, and "same" fits both 0 and 2; the last match wins.
    EXPECT_EQ(build().m_pSelectedKestovaComboBox->currentIndex(), 2);
}

TEST_F(MainWindowTest, FirstStartLaysTheWindowOutAtFourFifthsOfTheScreenCentred) {
    HDRMainWindow& w = build();
    // Four fifths of a 1920 x 1080 screen: 1920 * 4 / 5 = 1536 and 1080 * 4 / 5 = 864.
    EXPECT_EQ(w.size(), QSize(1536, 864));
    // Centred, the window spans columns 192 to 1727, and QRect halves 1919 down to 959.
    EXPECT_EQ(w.frameGeometry().center().x(), 959);
    EXPECT_FALSE(w.showInfoAct->isChecked());
    EXPECT_FALSE(w.showInfoAct->isEnabled());
    // isHidden tells the dock's own state even while its window is not shown; isVisible would then
    // be false for both docks.
    EXPECT_FALSE(w.m_pInfoDockWidgetStart->isHidden());
    EXPECT_TRUE(w.m_pInfoDockWidget->isHidden());
    EXPECT_EQ(w.m_pInfoDockWidgetStart->infoText(), w.m_sStartText);
}

TEST_F(MainWindowTest, AnAcceptedCloseWritesTheThirteenKeys) {
    HDRMainWindow& w = build();
    EXPECT_TRUE(w.close());
    QSettings ini(oktest::settingsFolder() + "window.ini", QSettings::IniFormat);
    // The count together with the loop below proves the exact set: a further key fails here, a
    // missing one is named there.
    EXPECT_EQ(ini.allKeys().size(), 13);
    const char* keys[] = {"window/geometry",        "window/state",          "presetsdock/width",
                          "presetsdock/height",     "infoact/checked",       "infodock/width",
                          "infodock/height",        "exifact/checked",       "histogramact/checked",
                          "framecoloract/checked",  "imagepreview/additional/checked",
                          "comparewindowact/checked", "timelinewindowact/checked"};
    for (const char* key : keys)
        EXPECT_TRUE(ini.contains(key)) << key;
}

TEST_F(MainWindowTest, ABusyOrPlayingProgramRefusesToCloseAndWritesNothing) {
    HDRMainWindow& w = build();
    // Without this the isVisible check below would fail even though the close was refused.
    w.show();
    // Each state is cleared before the next is set, so the second refusal comes from playback
    // alone.
    for (auto set : {&MP_UI_SetBusy, &MP_UI_SetPlayback}) {
        set(1);
        EXPECT_FALSE(w.close());
        set(0);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(QFile::exists(oktest::settingsFolder() + "window.ini"));
        EXPECT_FALSE(QFile::exists(oktest::settingsFolder() + "collapsibles.ini"));
    }
}

TEST_F(MainWindowTest, ReadingWindowIniAppliesWhatIsWholeAndIgnoresTheRest) {
    {
        // Written before build(), and flushed by the end of the block, so the window finds these
        // values as it starts.
        QSettings ini(oktest::settingsFolder() + "window.ini", QSettings::IniFormat);
        ini.setValue("window/geometry", QByteArray("garbage"));
        ini.setValue("window/state", QByteArray("\x01\x02garbage", 9));
        ini.setValue("infodock/width", 99999);
        ini.setValue("infodock/height", 100);
        ini.setValue("framecoloract/checked", true);
    }
    HDRMainWindow& w = build();
    // Neither the unreadable geometry nor the 99999 wide dock may move the size away from that of
    // a first start.
    EXPECT_EQ(w.size(), QSize(1536, 864));
    // The one usable value must reach the action, its text and the preview alike.
    EXPECT_TRUE(w.frameColorAct->isChecked());
    EXPECT_EQ(w.frameColorAct->text(), "Rahmenfarbe: Ambient");
    EXPECT_TRUE(w.m_pPreview->frameColorOn());
}
