// The presets dock's file operations (copy, rename, save, reset, delete) through the tiles' buttons and the
// dialog seam, their failures, and the dock's share of project files.
#include "presets_dock_support.h"
#include "model/services/FolderHandle.h"

#include "pipeline/CPostProcessing.h"
#include "support/small_tmpfs.h"

#include <QDateTime>
#include <QPushButton>

#include <cerrno>
#include <functional>
#include <memory>

#include <sys/mount.h>

namespace {

using oktest::PresetsDockTest;
using oktest::RecordingDialogSeam;
using Kind = RecordingDialogSeam::Kind;

// Works through the tiles' real buttons, so a case covers the button's state, its handler and the
// file it writes. Dialog answers are queued in seam before the click, because the dialog is opened
// and answered while the click is still being handled.
class PresetFilesTest : public PresetsDockTest {
protected:
    // Clicks a tile button after scrolling the tile into view.
    void press(HDRPresetGroupBox* tile, QPushButton* button) {
        // Two calls because a scroll area moves just far enough for the widget it is given: where
        // a tile is larger than the viewport, the first call can leave the button outside it.
        dock->tileArea()->ensureWidgetVisible(tile);
        dock->tileArea()->ensureWidgetVisible(button);
        // Lets pending layout and scroll events run, so the button has its final position when it
        // is clicked.
        QCoreApplication::processEvents();
        click(button);
    }
    // Lists hidden entries and folders as well, so a scratch file or folder left behind by a
    // failed action shows up when the lists from before and after are compared. It compares names,
    // not contents, which is why the tests check the bytes separately.
    QStringList userFiles() const {
        return QDir(userFolder()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                                            QDir::Name);
    }
};

// The next number is one above the highest number in use, not the first gap: 3 and 10 give 11.
// Names whose number part is empty or holds other characters are ignored. Six digits are a minimum
// width, so 1000000 is followed by 1000001.
TEST_F(PresetFilesTest, NextUserFileNumber) {
    struct Case {
        std::vector<QString> present;
        QString expected;
    } cases[] = {
        {{}, "orvanepp_vu_000000.ini"},
        {{"orvanepp_vu_000003.ini", "orvanepp_vu_000010.ini"}, "orvanepp_vu_000011.ini"},
        // A stray name does not count and an existing path is never taken.
        {{"orvanepp_vu_000001.ini", "orvanepp_vu_backup.ini"}, "orvanepp_vu_000002.ini"},
        {{"orvanepp_vu_000001.ini", "orvanepp_vu_12a.ini", "orvanepp_vu_.ini"}, "orvanepp_vu_000002.ini"},
        {{"orvanepp_vu_1000000.ini", "orvanepp_vu_000004.ini"}, "orvanepp_vu_1000001.ini"},
    };
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    build();
    for (const Case& c : cases) {
        // The folder is emptied and refilled behind the running dock's back, so the number has to
        // come from the disk at the time of the call and not from the tiles that build() made.
        QDir(userFolder()).removeRecursively();
        QDir().mkpath(userFolder());
        for (const QString& name : c.present)
            oktest::writePreset(userFolder() + name, {"x", "user", 1, 0});
        EXPECT_EQ(dock->createNewPresetFilePath(), userFolder() + c.expected) << c.expected.toStdString();
    }
    // A folder that takes the next number is skipped.
    QDir(userFolder()).removeRecursively();
    QDir().mkpath(userFolder() + "orvanepp_vu_000000.ini");
    EXPECT_EQ(dock->createNewPresetFilePath(), userFolder() + "orvanepp_vu_000001.ini");
}

// Copying takes the stack as it is in memory, change included, and gives it a new file, name,
// category and time stamp. The source must come out exactly as it went in, still holding its
// unsaved change.
TEST_F(PresetFilesTest, CopyHoldsUnsavedChangesAndLeavesTheSourceAlone) {
    standardFiles();
    build();
    click(filter(4)); // "Landschaft"
    HDRPresetGroupBox* source = dock->tiles()[2];
    const QString sourcePath = source->stack()->fileName();
    const QByteArray sourceBytes = oktest::readBytes(sourcePath);
    // The preset file has two operators, so one is left in memory. A copy with one operator
    // therefore proves that it was made from the stack and not from the file.
    source->stack()->m_operators.pop_back(); // an unsaved change
    // Marks the tile as modified, which enables its reset and save buttons; changing m_operators
    // directly does not do that by itself.
    source->enablePresetButtons();
    // Drops what was recorded so far, so that applies() below holds just what the copy brings
    // about.
    window->calls.clear();

    seam.textAnswers.push_back(QString("Meine Kopie"));
    press(source, source->copyButton());

    const auto texts = seam.of(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].caption, "Voreinstellung kopieren");
    // For a text request the seam keeps the prompt in startPath and the suggested text in filter,
    // hence the field names here and in the next check.
    EXPECT_EQ(texts[0].startPath, "Vergeben sie einen Namen:");
    EXPECT_EQ(texts[0].filter, source->stack()->displayName() + " (Kopie)");

    ASSERT_EQ(dock->tiles().size(), 6u);
    HDRPresetGroupBox* copy = dock->tiles().back();
    // Tile 4 already holds number 2, the highest in use, so the copy gets 3.
    const QString copyPath = userFolder() + "orvanepp_vu_000003.ini";
    EXPECT_EQ(copy->stack()->fileName(), copyPath);
    EXPECT_TRUE(copy->bUserPreset);
    QSettings written(copyPath, QSettings::IniFormat);
    EXPECT_EQ(written.value("DisplayName").toString(), "Meine Kopie");
    // The source is a landscape preset, but a copy belongs to the user whatever category it came
    // from.
    EXPECT_EQ(written.value("Category").toString(), "user");
    EXPECT_EQ(copy->stack()->m_operators.size(), 1u);
    // 13 is the source's stamp. A copy needs one of its own, because a project's data folder can
    // be matched to tiles by stamp, and two tiles sharing one would be ambiguous.
    EXPECT_NE(copy->stack()->m_timeStamp, 13u);
    EXPECT_LE(qint64(copy->stack()->m_timeStamp), QDateTime::currentSecsSinceEpoch());

    // The source keeps its file, its time stamp and its change.
    EXPECT_EQ(oktest::readBytes(sourcePath), sourceBytes);
    EXPECT_EQ(source->stack()->m_timeStamp, 13u);
    EXPECT_EQ(source->stack()->m_operators.size(), 1u);
    // The copy is written by way of the scratch file temp.ini, which must be gone once the action
    // is done.
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "temp.ini"));

    // The filter moved to "Benutzer"; the copy is applied, highlighted and scrolled to.
    EXPECT_EQ(checkedFilters(), std::vector<int>{1});
    ASSERT_FALSE(window->applies().empty());
    EXPECT_EQ(window->applies().back().tile, copy);
    EXPECT_TRUE(copy->stack()->m_bRecalculate);
    EXPECT_EQ(highlighted(), std::vector<int>{5});
    EXPECT_TRUE(copy->isVisible());
    // The new tile is the last one, so having scrolled to it means the bar stands at its end.
    EXPECT_EQ(dock->tileArea()->verticalScrollBar()->value(), dock->tileArea()->verticalScrollBar()->maximum());
}

// With nothing queued in textAnswers the seam answers as if the user had cancelled, and no tile
// appears. An empty string that was queued is an accepted answer and makes a copy. The filter
// stays on 0 because the new tile is already visible there, unlike under a category filter.
TEST_F(PresetFilesTest, CopyUnderAllKeepsTheFilterAndCancelChangesNothing) {
    standardFiles();
    build();
    HDRPresetGroupBox* source = dock->tiles()[0];
    press(source, source->copyButton()); // cancelled
    EXPECT_EQ(dock->tiles().size(), 5u);
    seam.textAnswers.push_back(QString());
    press(source, source->copyButton()); // an empty name is a name too
    ASSERT_EQ(dock->tiles().size(), 6u);
    EXPECT_EQ(checkedFilters(), std::vector<int>{0});
    EXPECT_TRUE(dock->tiles().back()->isVisible());
}

TEST_F(PresetFilesTest, BlockedScratchFileReportsAndAddsNothing) {
    standardFiles();
    build();
    // A folder under the scratch file's name cannot be opened for writing, so the copy fails
    // before a preset file exists.
    QDir().mkpath(userFolder() + "temp.ini");
    // Taken after the folder is made, so that temp.ini is in both lists and does not count as a
    // difference.
    const QStringList before = userFiles();
    seam.textAnswers.push_back(QString("Kopie"));
    HDRPresetGroupBox* source = dock->tiles()[0];
    press(source, source->copyButton());
    EXPECT_EQ(dock->tiles().size(), 5u);
    EXPECT_EQ(userFiles(), before);
    const auto boxes = seam.of(Kind::Question);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].question.title, "Voreinstellung kopieren");
    EXPECT_EQ(boxes[0].question.text,
              "Die Voreinstellung konnte nicht gespeichert werden: der Name „temp.ini“ ist durch einen Ordner belegt.");
    // The failed copy must not leave a new stamp on the source; 11 is the one it was loaded with.
    EXPECT_EQ(source->stack()->m_timeStamp, 11u);
}

// Renaming writes the whole stack to the same path, so it also clears the modified mark, just as
// saving does. The file name does not follow the display name.
TEST_F(PresetFilesTest, RenameKeepsThePathAndSaveClearsTheMark) {
    standardFiles();
    build();
    HDRPresetGroupBox* tile = dock->tiles()[3];
    const QString path = tile->stack()->fileName();
    // Sets the mark without a change in the stack, so that the checks after the rename can see it
    // being cleared.
    tile->enablePresetButtons();
    seam.textAnswers.push_back(QString("Neuer Name"));
    press(tile, tile->renameButton());
    const auto texts = seam.of(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].caption, "Voreinstellung umbenennen");
    // The suggestion is the bare current name, without the suffix that copying adds.
    EXPECT_EQ(texts[0].filter, "Meins");
    EXPECT_EQ(tile->stack()->fileName(), path);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("DisplayName").toString(), "Neuer Name");
    EXPECT_EQ(tile->title(), tile->stack()->fullDisplayName());
    EXPECT_TRUE(tile->title().contains("Neuer Name"));
    EXPECT_FALSE(tile->resetButton()->isEnabled());
    EXPECT_FALSE(tile->saveButton()->isEnabled());

    tile->stack()->m_operators.clear();
    tile->enablePresetButtons();
    press(tile, tile->saveButton());
    EXPECT_FALSE(tile->saveButton()->isEnabled());
    // A fresh object reads the file from disk, so this checks what was written and not what the
    // tile holds. An empty operator list is still a preset that loads.
    CPostProcessing reread;
    reread.setFileName(path);
    ASSERT_TRUE(reread.load());
    EXPECT_TRUE(reread.m_operators.empty());
}

// A write that fails must leave the tile marked as modified, or the user would take the change for
// saved. A failed rename must also put the old name back in both the title and the stack.
TEST_F(PresetFilesTest, FailedSaveOrRenameKeepsTheMarkAndTellsTheUser) {
    standardFiles();
    build();
    HDRPresetGroupBox* tile = dock->tiles()[4];
    const QString path = tile->stack()->fileName();
    // The preset's path is taken by a folder: no write can replace it.
    ASSERT_TRUE(QFile::remove(path));
    // The file has to be removed first, since a folder cannot be made where a file of that name
    // exists.
    ASSERT_TRUE(QDir().mkpath(path));
    tile->enablePresetButtons();
    press(tile, tile->saveButton());
    EXPECT_TRUE(tile->resetButton()->isEnabled());
    EXPECT_TRUE(tile->saveButton()->isEnabled());
    const QString reason = "Die Voreinstellung konnte nicht gespeichert werden: der Name „" +
                           QFileInfo(path).fileName() + "“ ist durch einen Ordner belegt.";
    ASSERT_EQ(seam.of(Kind::Question).size(), 1u);
    EXPECT_EQ(seam.of(Kind::Question)[0].question.title, "Voreinstellung speichern");
    EXPECT_EQ(seam.of(Kind::Question)[0].question.text, reason);

    const QString title = tile->title();
    seam.textAnswers.push_back(QString("Anders"));
    press(tile, tile->renameButton());
    EXPECT_TRUE(tile->saveButton()->isEnabled());
    EXPECT_EQ(tile->title(), title);
    // The name is checked in the stack too, because a title that was merely left unrefreshed would
    // hide a changed m_name until the next save.
    EXPECT_EQ(tile->stack()->m_name, "Gesicht");
    ASSERT_EQ(seam.of(Kind::Question).size(), 2u);
    EXPECT_EQ(seam.of(Kind::Question)[1].question.title, "Voreinstellung umbenennen");
    EXPECT_EQ(seam.of(Kind::Question)[1].question.text, reason);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// On a full disk every tile action that writes says so under its own title, adds no tile and leaves the
// preset files as they were.
TEST_F(PresetFilesTest, TileActionsOnAFullDiskNameTheReason) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    // The small disk is mounted over the user folder and hides whatever the folder held before, so
    // the user presets are written after this line. cleanPath() drops the trailing slash that
    // userFolder() ends with.
    oktest::SmallTmpfs disk(QDir::cleanPath(userFolder()), "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    userPreset(0, {"Erste", "user", 20, 1});
    userPreset(1, {"Zweite", "user", 21, 2});
    build();
    // The disk is filled after build(), so the dock starts normally and just the actions under
    // test run out of space.
    disk.fill();
    // Taken after the fill, so anything the filling leaves in the folder is in both lists.
    const QStringList before = userFiles();
    const QByteArray first = oktest::readBytes(userFolder() + "orvanepp_vu_000000.ini");
    const QByteArray second = oktest::readBytes(userFolder() + "orvanepp_vu_000001.ini");

    // The cases share one dock and run in order. That works because each one must fail without a
    // trace, which leaves three tiles and the same files for the next. The title doubles as the
    // expected caption of the message box.
    const struct Case {
        const char* title;
        std::function<void()> act;
    } cases[] = {
        {"Voreinstellung kopieren",
         [&] {
             seam.textAnswers.push_back(QString("Kopie"));
             press(dock->tiles()[0], dock->tiles()[0]->copyButton());
         }},
        {"Voreinstellung speichern",
         [&] {
             HDRPresetGroupBox* tile = dock->tiles()[1];
             tile->stack()->m_operators.clear();
             tile->enablePresetButtons();
             press(tile, tile->saveButton());
         }},
        {"Voreinstellung umbenennen",
         [&] {
             seam.textAnswers.push_back(QString("Anders"));
             press(dock->tiles()[2], dock->tiles()[2]->renameButton());
         }},
        {"Voreinstellung verschieben", [&] { dock->movePresetUpClicked(dock->tiles()[2]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Without this the boxes of earlier cases would be counted too. The text dialogs of copy
        // and rename are of another kind and do not disturb the count of one.
        seam.requests.clear();
        c.act();
        const auto boxes = seam.of(Kind::Question);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].question.title, QString::fromUtf8(c.title));
        EXPECT_EQ(boxes[0].question.text,
                  "Die Voreinstellung konnte nicht gespeichert werden: auf dem Datenträger ist kein Platz mehr frei.");
        EXPECT_EQ(dock->tiles().size(), 3u);
        EXPECT_EQ(userFiles(), before);
    }
    // Saving, renaming and moving all target existing files, so an unchanged list of names is not
    // enough: a file cut short by the full disk would still be listed.
    EXPECT_EQ(oktest::readBytes(userFolder() + "orvanepp_vu_000000.ini"), first);
    EXPECT_EQ(oktest::readBytes(userFolder() + "orvanepp_vu_000001.ini"), second);
}

// A stack grown beyond the operator bound (the post-processing dock adds operators without end) is written by
// no preset action: each says why under its own title, adds no tile and leaves every file as it was, so no
// preset is written that the next start would leave out.
TEST_F(PresetFilesTest, NoActionWritesAStackBeyondTheOperatorBound) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    userPreset(0, {"Erste", "user", 20, 1});
    userPreset(1, {"Zweite", "user", 21, 2});
    build();
    // Four above the bound, so the stacks are clearly over it whatever its value.
    const size_t count = size_t(CPostProcessing::kMaxPresetOperators) + 4;
    // Each tile's stack grows in memory by repeating its first operator, while the files on disk
    // stay within the bound. front() needs a stack that is not empty, which the presets written
    // above ensure with one or two operators.
    for (HDRPresetGroupBox* tile : dock->tiles()) {
        tile->stack()->m_operators.resize(count, tile->stack()->m_operators.front());
        tile->enablePresetButtons();
    }
    const QStringList before = userFiles();
    const QByteArray first = oktest::readBytes(userFolder() + "orvanepp_vu_000000.ini");
    const QByteArray second = oktest::readBytes(userFolder() + "orvanepp_vu_000001.ini");
    // The export goes to a folder of its own, so a file written there by mistake cannot be
    // confused with the user presets and is checked by its path.
    QTemporaryDir outside;
    const QString exported = outside.filePath("export.ini");

    const struct Case {
        const char* title;
        std::function<void()> act;
    } cases[] = {
        {"Voreinstellung kopieren",
         [&] {
             seam.textAnswers.push_back(QString("Kopie"));
             press(dock->tiles()[0], dock->tiles()[0]->copyButton());
         }},
        {"Voreinstellung speichern", [&] { press(dock->tiles()[1], dock->tiles()[1]->saveButton()); }},
        {"Voreinstellung umbenennen",
         [&] {
             seam.textAnswers.push_back(QString("Anders"));
             press(dock->tiles()[2], dock->tiles()[2]->renameButton());
             // The check sits inside the action because the loop below compares files and tile
             // counts, not names in memory.
             EXPECT_EQ(dock->tiles()[2]->stack()->m_name, "Zweite") << "the stack keeps its name";
         }},
        {"Preset exportieren",
         [&] {
             // The export button belongs to the dock and not to a tile, so a click on the preview
             // picks tile 1 first.
             click(dock->tiles()[1]->previewLabel());
             seam.answerFile(exported);
             click(dock->exportButton());
         }},
        {"Voreinstellung verschieben", [&] { dock->movePresetUpClicked(dock->tiles()[2]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        seam.requests.clear();
        c.act();
        const auto boxes = seam.of(Kind::Question);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].question.title, QString::fromUtf8(c.title));
        EXPECT_EQ(boxes[0].question.text, QString("Die Voreinstellung konnte nicht gespeichert werden: %1 Operatoren "
                                                  "sind mehr, als eine Voreinstellung haben darf (höchstens %2).")
                                              .arg(count)
                                              .arg(CPostProcessing::kMaxPresetOperators));
        EXPECT_EQ(dock->tiles().size(), 3u);
        QStringList now = userFiles();
        now.removeAll("lastsaveformat.ini"); // the export's folder is remembered
        EXPECT_EQ(now, before);
        EXPECT_FALSE(QFileInfo::exists(exported));
    }
    EXPECT_EQ(oktest::readBytes(userFolder() + "orvanepp_vu_000000.ini"), first);
    EXPECT_EQ(oktest::readBytes(userFolder() + "orvanepp_vu_000001.ini"), second);
}

// Declining the question must leave the change, the mark and the window untouched. Accepting it
// reads the preset's file again, which brings back its two operators, clears the mark and applies
// the tile.
TEST_F(PresetFilesTest, ResetAsksAndOnYesReadsTheFileAndAppliesIt) {
    standardFiles();
    build();
    HDRPresetGroupBox* tile = dock->tiles()[2];
    tile->stack()->m_operators.clear();
    tile->enablePresetButtons();

    seam.answer(IDialogSeam::Answer::Reject);
    press(tile, tile->resetButton());
    const auto asked = seam.of(Kind::Question);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].question.title, "Voreinstellung zurücksetzen");
    EXPECT_EQ(asked[0].question.text, "Soll die Voreinstellung \"" + tile->stack()->displayName() +
                                          "\" wirklich zurückgesetzt werden?");
    EXPECT_TRUE(tile->stack()->m_operators.empty());
    EXPECT_TRUE(tile->resetButton()->isEnabled());
    EXPECT_TRUE(window->calls.empty());

    // No apply was recorded for the refusal, so the single apply expected below belongs to this
    // second click.
    seam.answer(IDialogSeam::Answer::Accept);
    press(tile, tile->resetButton());
    EXPECT_EQ(tile->stack()->m_operators.size(), 2u);
    EXPECT_FALSE(tile->resetButton()->isEnabled());
    ASSERT_EQ(window->applies().size(), 1u);
    EXPECT_EQ(window->applies()[0].tile, tile);
    EXPECT_TRUE(tile->stack()->m_bRecalculate);
    EXPECT_EQ(highlighted(), std::vector<int>{2});
}

// Deleting the last tile of the checked filter would leave the user with an empty view, so the
// filter is disabled and the dock goes back to filter 0, where the two factory presets are
// visible.
TEST_F(PresetFilesTest, DeletingTheOnlyUserPresetUnderUserShowsAll) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    factoryPreset("orvanepp_v3_b.ini", {"Zwei", "landscape", 12, 1});
    userPreset(0, {"Meins", "user", 20, 1});
    build();
    click(filter(1));
    HDRPresetGroupBox* tile = dock->tiles()[2];
    // Checking the filter has already highlighted its first tile, so the deletion below also hits
    // the selected tile.
    ASSERT_EQ(highlighted(), std::vector<int>{2});
    // Copied now, because the tile and its stack are gone when the path is checked.
    const QString path = tile->stack()->fileName();

    seam.answer(IDialogSeam::Answer::Reject);
    press(tile, tile->deleteButton());
    EXPECT_EQ(dock->tiles().size(), 3u);
    EXPECT_EQ(seam.of(Kind::Question)[0].question.text, "Soll die Voreinstellung \"Meins\" wirklich gelöscht werden?");

    seam.answer(IDialogSeam::Answer::Accept);
    press(tile, tile->deleteButton());
    // Carries out at once the deletions that Qt would otherwise hold back until control returns to
    // the event loop, so that the checks below run with the tile really destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(dock->tiles().size(), 2u);
    EXPECT_FALSE(filter(1)->isEnabled());
    EXPECT_EQ(checkedFilters(), std::vector<int>{0});
    EXPECT_TRUE(dock->tiles()[0]->isVisible());
    EXPECT_TRUE(dock->tiles()[1]->isVisible());
}

// The window may still be working with the stack of the applied tile, so another tile has to be
// applied before that stack goes away. The replacement here is tile 0.
TEST_F(PresetFilesTest, DeletingTheAppliedTileAppliesAnotherFirst) {
    standardFiles();
    build();
    HDRPresetGroupBox* tile = dock->tiles()[3];
    // The window applies the tile: it becomes the calculated one.
    dock->tiles()[3]->setHighlighted(true);
    // Emits the dock's own signal from outside, as an apply would; the assertion after it makes
    // sure the tile really became the calculated one, without which this test would check nothing.
    emit dock->updatePostProcessing(tile->stack(), tile, false);
    ASSERT_TRUE(tile->bCalculated);
    window->calls.clear();
    // Kept for comparing addresses below. It must not be dereferenced once the tile is deleted.
    CPostProcessing* gone = tile->stack();

    seam.answer(IDialogSeam::Answer::Accept);
    press(tile, tile->deleteButton());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(dock->tiles().size(), 4u);
    ASSERT_FALSE(window->applies().empty());
    EXPECT_EQ(window->applies().front().tile, dock->tiles()[0]);
    // No call may have carried the deleted tile's stack, neither before nor after the replacement
    // was applied.
    for (const auto& c : window->calls)
        EXPECT_NE(c.stack, gone);
    EXPECT_EQ(highlighted(), std::vector<int>{0});
}

TEST_F(PresetFilesTest, DeletingATileThatIsNotHighlightedKeepsTheSelection) {
    standardFiles();
    build();
    dock->tiles()[1]->setHighlighted(true);
    HDRPresetGroupBox* tile = dock->tiles()[4];
    seam.answer(IDialogSeam::Answer::Accept);
    press(tile, tile->deleteButton());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dock->tiles().size(), 4u);
    // Tile 1 stays selected and nothing about its picture changes, so the window has nothing to
    // apply.
    EXPECT_TRUE(window->calls.empty());
    EXPECT_EQ(highlighted(), std::vector<int>{1});
    // Tile 4 was the last one in its category, so that filter has nothing left to show.
    EXPECT_FALSE(filter(6)->isEnabled());
}

// A preset file that cannot be removed keeps its tile, and the user is told why, as for a failed write.
TEST_F(PresetFilesTest, APresetFileThatCannotBeRemovedKeepsItsTileAndSaysWhy) {
    // The reason is the part of the message that differs; the loop below puts it between the
    // common opening and the full stop.
    const struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        // A non-empty folder in the file's place cannot be removed as a file.
        {"folder in its place", "der Name „orvanepp_vu_000000.ini“ ist durch einen Ordner belegt"},
        {"read-only disk", "der Datenträger ist schreibgeschützt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool readOnly = std::string(c.name) == "read-only disk";
        // Lives until the end of the pass, so the disk outlasts the window that is reset further
        // down. In the pass without a disk the pointer stays null.
        std::unique_ptr<oktest::SmallTmpfs> disk;
        if (readOnly) {
            disk = std::make_unique<oktest::SmallTmpfs>(QDir::cleanPath(userFolder()), "size=64k");
            if (!disk->mounted())
                GTEST_SKIP() << disk->skipReason();
        }
        // Has to follow the mount, which would otherwise hide the files, and has to come before
        // the remount, after which nothing can be written.
        standardFiles();
        build();
        HDRPresetGroupBox* tile = dock->tiles()[3];
        const QString path = tile->stack()->fileName();
        // The expected reason names this file, so the test relies on tile 3 being this preset.
        ASSERT_EQ(QFileInfo(path).fileName(), "orvanepp_vu_000000.ini");
        if (readOnly) {
            // The remount changes the flags of the disk already mounted and keeps its contents, so
            // the preset is still there but can no longer be removed.
            ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk->path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                              "size=64k"),
                      0)
                << std::strerror(errno);
        } else {
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QDir().mkpath(path + "/inside"));
        }
        seam.requests.clear();
        seam.answer(IDialogSeam::Answer::Accept);
        press(tile, tile->deleteButton());
        EXPECT_EQ(dock->tiles().size(), 5u);
        const auto boxes = seam.of(Kind::Question);
        // The first box asks whether to delete, the second reports the failure.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].question.title, "Voreinstellung löschen");
        EXPECT_EQ(boxes[1].question.text,
                  "Die Voreinstellung konnte nicht gelöscht werden: " + QString::fromUtf8(c.reason) + ".");
        EXPECT_TRUE(QFileInfo::exists(path));
        // Each pass builds a window of its own, so this one is taken down here, and its deferred
        // deletions are run before the next pass begins.
        window.reset();
        dock = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Clears the folder out of the preset's place. On the read-only disk nothing can be
        // removed, and nothing needs to be.
        if (!readOnly) {
            ASSERT_TRUE(QDir(path).removeRecursively());
        }
    }
}

// Moving exchanges both the tiles' places and their files, so the file numbers stay in the order
// of the tiles. After moving up, "Zweite" is in file 000000 and "Erste" in 000001; moving down
// again swaps them back.
TEST_F(PresetFilesTest, MovingSwapsNeighboursAndTheirFilesWithinACategory) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    userPreset(0, {"Erste", "user", 20, 1});
    userPreset(1, {"Zweite", "user", 21, 2});
    build();
    HDRPresetGroupBox* second = dock->tiles()[2];
    // No earlier tile of its category: nothing moves.
    dock->movePresetUpClicked(dock->tiles()[1]);
    // Tile 0 is above it but belongs to another category, so it does not count as a neighbour.
    EXPECT_EQ(dock->tiles()[1]->stack()->m_name, "Erste");

    dock->movePresetUpClicked(second);
    ASSERT_EQ(indexOf(second), 1);
    EXPECT_EQ(second->stack()->fileName(), userFolder() + "orvanepp_vu_000000.ini");
    EXPECT_EQ(dock->tiles()[2]->stack()->fileName(), userFolder() + "orvanepp_vu_000001.ini");
    EXPECT_EQ(QSettings(userFolder() + "orvanepp_vu_000000.ini", QSettings::IniFormat).value("DisplayName").toString(),
              "Zweite");
    EXPECT_EQ(QSettings(userFolder() + "orvanepp_vu_000001.ini", QSettings::IniFormat).value("DisplayName").toString(),
              "Erste");
    dock->movePresetDownClicked(second);
    EXPECT_EQ(indexOf(second), 2);
    EXPECT_EQ(second->stack()->fileName(), userFolder() + "orvanepp_vu_000001.ini");
    EXPECT_TRUE(second->upButton()->isHidden());
}

// ---- project files --------------------------------------------------------------------------------------

class PresetProjectTest : public PresetFilesTest {
protected:
    QString projectFile() const { return project.filePath("p.orvaneProject"); }
    // Just names the folder without creating it. Tests that put copies there create it first,
    // while the tests of the keys load without one.
    QString dataFolder() const { return project.filePath("p_data"); }
    QTemporaryDir project;
};

// A modified tile is saved into the project as a copy beside the project file. This is no save of
// the preset itself: its own file, its path and its modified mark stay as they are.
TEST_F(PresetProjectTest, SaveWritesTheKeysAndACopyOfEveryModifiedTile) {
    standardFiles();
    build();
    QDir().mkpath(dataFolder());
    // Stands for a copy left by an earlier save. No modified tile has this file name, so the save
    // must remove it, while keep.ini below does not follow the presets' naming and must survive.
    oktest::writePreset(dataFolder() + "/orvanepp_v3_old.ini", {"alt", "natural", 1, 0});
    oktest::writePreset(dataFolder() + "/keep.ini", {"fremd", "natural", 1, 0});
    dock->tiles()[2]->setHighlighted(true);
    // One factory preset and one user preset, so that both kinds are seen to be copied.
    for (int i : {1, 4}) {
        dock->tiles()[size_t(i)]->stack()->m_operators.clear();
        dock->tiles()[size_t(i)]->enablePresetButtons();
    }
    const QByteArray ownBytes = oktest::readBytes(dock->tiles()[4]->stack()->fileName());
    {
        // The inner scope matters: QSettings writes its keys to the file at the latest when it is
        // destroyed, and the object below then reads them back.
        QSettings settings(projectFile(), QSettings::IniFormat);
        EXPECT_TRUE(dock->saveToProject(&settings, FolderHandle::open(dataFolder())));
    }
    QSettings settings(projectFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("PresetsDock/Selected").toInt(), 2);
    EXPECT_TRUE(settings.contains("PresetsDock/ScrollVerPos"));
    EXPECT_TRUE(settings.contains("PresetsDock/ScrollHorPos"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(settings.value(QString("Filter/Button%1").arg(i)).toBool(), i == 0);
    // The copies carry the file names of tiles 1 and 4, which is how a later load finds their
    // tiles again.
    EXPECT_EQ(QDir(dataFolder()).entryList(QDir::Files, QDir::Name),
              QStringList({"keep.ini", "orvanepp_v3_b.ini", "orvanepp_vu_000002.ini"}));
    EXPECT_EQ(oktest::readBytes(dock->tiles()[4]->stack()->fileName()), ownBytes);
    EXPECT_TRUE(dock->tiles()[4]->resetButton()->isEnabled());
    EXPECT_EQ(dock->tiles()[4]->stack()->fileName(), userFolder() + "orvanepp_vu_000002.ini");
}

TEST_F(PresetProjectTest, LoadGivesTheModifiedTilesTheirProjectVersions) {
    standardFiles();
    build();
    dock->tiles()[2]->setHighlighted(true);
    click(filter(4));
    for (int i : {1, 4}) {
        dock->tiles()[size_t(i)]->stack()->m_operators.clear();
        dock->tiles()[size_t(i)]->enablePresetButtons();
    }
    QDir().mkpath(dataFolder());
    {
        QSettings settings(projectFile(), QSettings::IniFormat);
        ASSERT_TRUE(dock->saveToProject(&settings, FolderHandle::open(dataFolder())));
    }
    // Stands for a restart. The changes were not saved to the preset files, so after build() they
    // exist just in the project's data folder.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    build();
    const QByteArray ownBytes = oktest::readBytes(dock->tiles()[4]->stack()->fileName());
    giveSeries();
    testing::internal::CaptureStdout();
    {
        QSettings settings(projectFile(), QSettings::IniFormat);
        dock->loadFromProject(&settings, FolderHandle::open(dataFolder()));
    }
    // The name of the user preset's copy is printed without a line break, and the factory preset's
    // copy prints nothing; the whole output is compared, so an extra message fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "orvanepp_vu_000002.ini");
    for (int i = 0; i < 5; ++i) {
        const bool modified = i == 1 || i == 4;
        HDRPresetGroupBox* tile = dock->tiles()[size_t(i)];
        // Loading merely notes the saved selection in bCalculated: no tile is highlighted and the
        // window gets no call, so nothing is calculated before the series is updated.
        EXPECT_EQ(tile->bCalculated, i == 2) << i;
        EXPECT_EQ(tile->resetButton()->isEnabled(), modified) << i;
        EXPECT_EQ(tile->saveButton()->isEnabled(), modified) << i;
        EXPECT_EQ(tile->stack()->m_operators.empty(), modified) << i;
        EXPECT_FALSE(tile->isHighlighted());
    }
    EXPECT_EQ(oktest::readBytes(dock->tiles()[4]->stack()->fileName()), ownBytes);
    // The stack was read from the data folder but must point back at its own file, or the next
    // save would go into the project instead of the user folder.
    EXPECT_EQ(dock->tiles()[4]->stack()->fileName(), userFolder() + "orvanepp_vu_000002.ini");
    EXPECT_EQ(checkedFilters(), std::vector<int>{4});
    EXPECT_TRUE(window->calls.empty());

    // The next update applies the tile the project names.
    dock->updateAllPresets(true);
    EXPECT_EQ(window->calls.back().tile, dock->tiles()[2]);
}

TEST_F(PresetProjectTest, FilterAndSelectionKeysAreChecked) {
    standardFiles();
    build();
    // A missing selection key means tile 0, but a number outside the five tiles, such as 99 or -5,
    // marks no tile. If no filter button is saved as checked, button 0 is.
    struct Case {
        const char* keys;
        std::vector<int> checked;
        int calculated; // -1: none
    } cases[] = {
        {"", {0}, 0}, // no keys: "Alle", tile 0
        {"[PresetsDock]\nSelected=99\n[Filter]\nButton6=true\n", {6}, -1},
        {"[PresetsDock]\nSelected=-5\n[Filter]\nButton3=true\n", {3}, -1}, // a button without tiles stays as saved
        {"[PresetsDock]\nSelected=4\n[Filter]\nButton0=false\n", {0}, 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A project file of its own for each case: QSettings keeps a file's keys in a cache of the process and
        // reads the file again only when its size or time stamp changed, which two cases of one size written
        // within the same moment do not.
        const QString path = project.filePath(QStringLiteral("case%1.orvaneProject").arg(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.keys);
        // Closing flushes the keys to the disk before QSettings reads the file.
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        // The same dock loads one case after another, so a load also has to undo the last one: the
        // second case must clear the mark that the first set on tile 0.
        dock->loadFromProject(&settings, FolderHandle::open(dataFolder()));
        EXPECT_EQ(checkedFilters(), c.checked) << c.keys;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(dock->tiles()[size_t(i)]->bCalculated, i == c.calculated) << c.keys << " tile " << i;
    }
}

// The user filter is treated differently from the category filters, which stay checked as saved
// even without tiles. With no user preset it falls back to filter 0, so the factory tile is
// visible.
TEST_F(PresetProjectTest, UserFilterWithoutUserPresetsLoadsAsAll) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    build();
    QFile file(projectFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Filter]\nButton1=true\n");
    file.close();
    QSettings settings(projectFile(), QSettings::IniFormat);
    dock->loadFromProject(&settings, FolderHandle::open(dataFolder()));
    EXPECT_EQ(checkedFilters(), std::vector<int>{0});
    EXPECT_TRUE(dock->tiles()[0]->isVisible());
}

// The file name decides before the time stamp. Tiles 1 and 2 both have stamp 50, and by stamp
// alone the copy of 000001 would land on tile 1. The copy with stamp 99 fits no tile by either and
// is dropped.
TEST_F(PresetProjectTest, AUserCopyGoesToTheTileOfItsOwnFileAmongEqualStamps) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    userPreset(0, {"Erste", "user", 50, 1});
    userPreset(1, {"Zweite", "user", 50, 1});
    userPreset(2, {"Dritte", "user", 60, 1});
    build();
    QDir().mkpath(dataFolder());
    oktest::writePreset(dataFolder() + "/orvanepp_vu_000001.ini", {"Zweite geändert", "user", 50, 3});
    // A copy whose own file is gone goes to the first tile with its stamp.
    oktest::writePreset(dataFolder() + "/orvanepp_vu_000007.ini", {"Andere", "user", 60, 2});
    oktest::writePreset(dataFolder() + "/orvanepp_vu_000009.ini", {"Niemand", "user", 99, 2});
    QSettings settings(projectFile(), QSettings::IniFormat);
    // Keeps the names that loading prints out of the test's own output; the text itself is not
    // checked here.
    testing::internal::CaptureStdout();
    dock->loadFromProject(&settings, FolderHandle::open(dataFolder()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dock->tiles()[1]->stack()->m_name, "Erste");
    EXPECT_FALSE(dock->tiles()[1]->resetButton()->isEnabled());
    EXPECT_EQ(dock->tiles()[2]->stack()->m_name, "Zweite geändert");
    EXPECT_EQ(dock->tiles()[2]->stack()->m_operators.size(), 3u);
    EXPECT_TRUE(dock->tiles()[2]->saveButton()->isEnabled());
    EXPECT_EQ(dock->tiles()[3]->stack()->m_name, "Andere");
    // The tile took over the name from 000007 but keeps its own path, so saving will not create a
    // file of that number.
    EXPECT_EQ(dock->tiles()[3]->stack()->fileName(), userFolder() + "orvanepp_vu_000002.ini");
}

// Copies in a project's data folder that are links, or files far larger than a preset, are left out without
// being read: the tiles keep their own presets.
TEST_F(PresetProjectTest, LinkedAndOversizedCopiesAreLeftOut) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 1});
    userPreset(0, {"Erste", "user", 50, 1});
    userPreset(1, {"Zweite", "user", 60, 1});
    build();
    QDir().mkpath(dataFolder());
    QTemporaryDir outside;
    // Both linked presets have the stamp and file name of a tile and three operators instead of
    // one, so following a link would show in the tile.
    oktest::writePreset(outside.filePath("factory.ini"), {"Eins fremd", "natural", 11, 3});
    oktest::writePreset(outside.filePath("user.ini"), {"Erste fremd", "user", 50, 3});
    ASSERT_TRUE(QFile::link(outside.filePath("factory.ini"), dataFolder() + "/orvanepp_v3_a.ini"));
    ASSERT_TRUE(QFile::link(outside.filePath("user.ini"), dataFolder() + "/orvanepp_vu_000000.ini"));
    oktest::writePreset(dataFolder() + "/orvanepp_vu_000001.ini", {"Zweite gross", "user", 60, 3});
    {
        // The preset at the start of the file is valid, and semicolons begin a comment in an INI
        // file, so its size alone rules it out: the padding equals the limit, and the preset
        // before it takes the file over. Leaving the scope closes the file before the load.
        QFile huge(dataFolder() + "/orvanepp_vu_000001.ini");
        ASSERT_TRUE(huge.open(QIODevice::Append));
        huge.write(QByteArray(int(CPostProcessing::kMaxPresetFileSize), ';'));
    }
    QSettings settings(projectFile(), QSettings::IniFormat);
    testing::internal::CaptureStdout();
    dock->loadFromProject(&settings, FolderHandle::open(dataFolder()));
    const std::string console = testing::internal::GetCapturedStdout();
    const char* names[] = {"Eins", "Erste", "Zweite"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(dock->tiles()[size_t(i)]->stack()->m_name, names[i]);
        EXPECT_EQ(dock->tiles()[size_t(i)]->stack()->m_operators.size(), 1u);
        EXPECT_FALSE(dock->tiles()[size_t(i)]->resetButton()->isEnabled());
    }
    // Leaving a copy out must not be silent, so the console has to name each of the three files.
    for (const char* file : {"orvanepp_v3_a.ini", "orvanepp_vu_000000.ini", "orvanepp_vu_000001.ini"})
        EXPECT_NE(console.find(std::string(file) + ": left out"), std::string::npos) << file << "\n" << console;
}

// A modified tile's copy that does not fit the project's full disk fails the dock's part of the save, which gives
// the disk's reason for the save to name.
TEST_F(PresetProjectTest, ACopyThatDoesNotFitTheDiskGivesItsReason) {
    standardFiles();
    build();
    // Just the data folder lies on the small disk. The project file is beside it on the normal
    // one, so the failure comes from the copy and not from the keys.
    oktest::SmallTmpfs disk(dataFolder(), "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    dock->tiles()[1]->stack()->m_operators.clear();
    dock->tiles()[1]->enablePresetButtons();
    disk.fill();
    QSettings settings(projectFile(), QSettings::IniFormat);
    EXPECT_FALSE(dock->saveToProject(&settings, FolderHandle::open(dataFolder())));
    EXPECT_EQ(dock->saveError(), ENOSPC);
    // Frees the space again, so the second save shows that the failure is not kept: it succeeds
    // and saveError() goes back to 0.
    ASSERT_TRUE(disk.drain());
    EXPECT_TRUE(dock->saveToProject(&settings, FolderHandle::open(dataFolder())));
    EXPECT_EQ(dock->saveError(), 0);
}

} // namespace
