// The presets dock: loading the preset files into tiles, the category filter and the tile grid, the previews
// and the selection.
#include "presets_dock_support.h"

#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/widgets/hdrslider.h"
#include "pipeline/CPostProcessing.h"
#include "support/grab_dir.h"

#include <QDomDocument>
#include <QSet>

#include <QGridLayout>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using oktest::PresetsDockTest;

// The five tiles stand in load order: indices 0 to 2 are factory presets, 3 and 4 user presets.
// The move buttons are checked apart from their enabled state, because the layout may enable a
// button that stays hidden.
TEST_F(PresetsDockTest, StartShowsFactoryThenUserTilesWithTheirButtons) {
    standardFiles();
    build();
    ASSERT_EQ(dock->tiles().size(), 5u);
    const QStringList names = {"Eins", "Zwei", "Drei", "Meins", "Gesicht"};
    for (int i = 0; i < 5; ++i) {
        HDRPresetGroupBox* tile = dock->tiles()[size_t(i)];
        EXPECT_EQ(tile->stack()->m_name, names[i]);
        EXPECT_EQ(tile->title(), tile->stack()->fullDisplayName());
        EXPECT_FALSE(tile->title().isEmpty());
        const bool user = i >= 3;
        EXPECT_EQ(tile->bUserPreset, user);
        // isHidden reads the button's own hidden state, while isVisible would also be false
        // whenever some parent is not on screen. Copy and reset belong to every tile; save, rename
        // and delete only to user tiles.
        EXPECT_FALSE(tile->copyButton()->isHidden());
        EXPECT_FALSE(tile->resetButton()->isHidden());
        EXPECT_EQ(!tile->saveButton()->isHidden(), user) << i;
        EXPECT_EQ(!tile->renameButton()->isHidden(), user) << i;
        EXPECT_EQ(!tile->deleteButton()->isHidden(), user) << i;
        EXPECT_FALSE(tile->resetButton()->isEnabled());
        EXPECT_FALSE(tile->saveButton()->isEnabled());
        EXPECT_TRUE(tile->upButton()->isHidden());
        EXPECT_TRUE(tile->downButton()->isHidden());
        EXPECT_TRUE(tile->isVisible());
    }
    // The layout enabled the move buttons of the two landscape tiles, which stay hidden.
    EXPECT_TRUE(dock->tiles()[1]->downButton()->isEnabled());
    EXPECT_TRUE(dock->tiles()[2]->upButton()->isEnabled());
    EXPECT_TRUE(dock->tiles()[2]->upButton()->isHidden());
    EXPECT_EQ(checkedFilters(), std::vector<int>{0});
    // Indexed like the filter buttons, with 0 for "Alle". Surreal (3), architecture (5) and
    // artistic (7) are the ones expected to be disabled with the standard files.
    const bool enabled[8] = {true, true, true, false, true, false, true, false};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(filter(i)->isEnabled(), enabled[i]) << i;
    EXPECT_TRUE(highlighted().empty());
}

// Code point order puts "B" (0x42) before "a" (0x61) and "b" (0x62), where a sort that ignores
// case would keep "b" and "B" together. The test needs a file system that tells upper from lower
// case, since two of the names differ in nothing else.
TEST_F(PresetsDockTest, FileListingsTakeFilesOnlyInCodePointOrder) {
    factoryPreset("orvanepp_v3_b.ini", {"b", "natural", 1, 0});
    factoryPreset("orvanepp_v3_B.ini", {"B", "natural", 2, 0});
    factoryPreset("orvanepp_v3_a.ini", {"a", "natural", 3, 0});
    // A folder whose name fits the preset pattern. Its "0" sorts before the letters, so it would
    // come first if folders were taken. The v2 file below fails on its name instead.
    QDir(factory.path()).mkdir("orvanepp_v3_0.ini");
    factoryPreset("orvanepp_v2_old.ini", {"alt", "natural", 4, 0});
    build();
    QStringList names;
    for (HDRPresetGroupBox* tile : dock->tiles())
        names << tile->stack()->m_name;
    EXPECT_EQ(names, QStringList({"B", "a", "b"}));
}

// Without a factory preset the program cannot run: the box is shown, then the process ends with 255.
class CriticalBoxPrinter : public IDialogSeam {
public:
    // Writes the box to stderr, because a death test can match only what the child process prints
    // there. Title, text and icon are joined by "|" so that one pattern checks all three.
    Answer ask(QWidget*, const Question& q) override {
        std::fprintf(stderr, "box:%s|%s|%s\n", q.title.toUtf8().constData(), q.text.toUtf8().constData(),
                     q.icon == QMessageBox::Critical ? "critical" : "other");
        return Answer::Reject;
    }
};

TEST_F(PresetsDockTest, NoFactoryPresetEndsTheProgramAfterTheBox) {
    // In this style the child starts the test program anew and runs this test from its beginning
    // up to the exit statement, instead of going on from a bare fork. SetUp and the lines before
    // EXPECT_EXIT therefore run in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    userPreset(0, {"Meins", "user", 20, 1});
    CriticalBoxPrinter printer;
    // The statement runs only in the child, so the printer is never installed in the parent. The
    // expected text is a regular expression, which is why each "|" is escaped: unescaped, it would
    // separate alternatives, and any one of them would be enough to match.
    EXPECT_EXIT(
        {
#ifdef __SANITIZE_ADDRESS__
            // The process ends in the middle of the construction: what it built is never freed.
            __lsan_disable();
#endif
            IDialogSeam::install(&printer);
            HDRPresetsDockWidget dockWithout("Voreinstellungen");
        },
        testing::ExitedWithCode(255),
        "box:Critical error\\|No post-processing presets found! Please reinstall...\\|critical");
}

TEST_F(PresetsDockTest, CategoryFilterShowsOneCategoryAndAppliesItsFirstTile) {
    standardFiles();
    build();
    // The filter click is about to hide this highlighted tile. That makes the dock choose the
    // first tile of the category, whereas a highlighted tile that stays shown is left as it is.
    dock->tiles()[0]->setHighlighted(true);
    // Scrolled away from the top first, so that the zero positions checked below come from the
    // filter click.
    dock->tileArea()->verticalScrollBar()->setValue(dock->tileArea()->verticalScrollBar()->maximum());

    click(filter(4)); // "Landschaft"
    EXPECT_EQ(checkedFilters(), std::vector<int>{4});
    std::vector<bool> shown;
    for (HDRPresetGroupBox* tile : dock->tiles())
        shown.push_back(tile->isVisible());
    EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false, false}));
    // Exactly one call: filter clicks and tile clicks are recorded as kind 2, whereas an update is
    // recorded as kind 1 followed by kind 0.
    ASSERT_EQ(window->calls.size(), 1u);
    EXPECT_EQ(window->calls[0].kind, 2);
    EXPECT_EQ(window->calls[0].tile, dock->tiles()[1]);
    EXPECT_EQ(window->calls[0].stack, dock->tiles()[1]->stack());
    EXPECT_EQ(highlighted(), std::vector<int>{1});
    EXPECT_EQ(dock->tileArea()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(dock->tileArea()->horizontalScrollBar()->value(), 0);

    // The checked button stays checked; the highlighted tile is shown, so nothing is applied again.
    click(filter(4));
    EXPECT_EQ(checkedFilters(), std::vector<int>{4});
    EXPECT_EQ(window->calls.size(), 1u);

    click(filter(1)); // "Benutzer": only the user-category tile
    EXPECT_TRUE(dock->tiles()[3]->isVisible());
    EXPECT_FALSE(dock->tiles()[4]->isVisible());
    // The landscape tile highlighted until now is hidden by this filter, so the first user tile is
    // applied in its place.
    EXPECT_EQ(window->applies().back().tile, dock->tiles()[3]);
}

// Where the shown tiles stand in the grid: (row, column) per shown tile.
std::vector<std::pair<int, int>> gridPlaces(HDRPresetsDockWidget* dock) {
    auto* grid = qobject_cast<QGridLayout*>(dock->tileArea()->widget()->layout());
    std::vector<std::pair<int, int>> out;
    for (HDRPresetGroupBox* tile : dock->tiles()) {
        // indexOf gives -1 for a widget the layout does not hold. Such a tile gets no entry, so a
        // place's index equals the tile's index only when all tiles are laid out; callers check
        // the size first.
        const int index = grid->indexOf(tile);
        if (index < 0)
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        out.emplace_back(row, column);
    }
    return out;
}

TEST_F(PresetsDockTest, GridColumnsFollowTheDockWidthOnlyWhenFloating) {
    for (int i = 0; i < 7; ++i)
        factoryPreset(QString("orvanepp_v3_%1.ini").arg(i), {QString::number(i), "natural", quint32(i + 1), 0});
    build();
    const int T = dock->tiles().front()->width();
    // Beyond a usable width, this bound keeps the cases below meaningful: 24 extra pixels must be
    // less than a further column, and 150 less than a single tile.
    ASSERT_GT(T, 210);

    // A column takes the tile width T plus 8. Floating at 3 * (T + 8) gives three columns, and 24
    // pixels more do not make a fourth. T + 7 is one pixel short of a full column and still gives
    // one, as does 150. Docked, the same large width gives one column.
    struct Case {
        bool floating;
        int width;
        int columns;
    } cases[] = {{false, 282, 1}, {false, 3 * (T + 8), 1}, {true, 3 * (T + 8), 3}, {true, 3 * (T + 8) + 24, 3},
                 {true, T + 7, 1}, {true, 150, 1}};
    for (const Case& c : cases) {
        dock->setFloating(c.floating);
        if (c.floating)
            dock->show();
        dock->resize(c.width, 600);
        dock->relayoutTiles();
        const auto places = gridPlaces(dock);
        ASSERT_EQ(places.size(), 7u);
        // Tiles fill the grid row by row. With three columns, tile 5 stands at row 5 / 3 = 1,
        // column 5 % 3 = 2; with one column, tile i stands in row i.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(places[size_t(i)], std::make_pair(i / c.columns, i % c.columns))
                << "floating " << c.floating << " width " << c.width << " tile " << i;
    }
}

TEST_F(PresetsDockTest, TileAreaTakesTheDockHeightLessThePanel) {
    standardFiles();
    build();
    for (bool floating : {false, true}) {
        dock->setFloating(floating);
        dock->show();
        dock->resize(282, 600);
        // A fixed panel height takes fonts and style out of the calculation, so the expected
        // heights can be plain numbers.
        dock->filterPanel()->setFixedHeight(160);
        dock->relayoutTiles();
        // Of the dock's 600 pixels the panel takes 160, leaving 440. A floating dock gives up
        // another 30 (410), a docked one 55 (385).
        EXPECT_EQ(dock->tileArea()->height(), floating ? 410 : 385) << floating;
        EXPECT_EQ(dock->tileArea()->width(), dock->width() - 12);
    }
}

TEST_F(PresetsDockTest, OffscreenDockShowsItsPanelAtItsSizes) {
    standardFiles();
    build();
    dock->show();
    // Show and layout events have to be handled before the sizes are read, or the widgets could
    // still report their earlier geometry.
    QCoreApplication::processEvents();
    const QStringList captions = {"Alle",        "Benutzer", "Natürlich", "Surreal",
                                  "Landschaft", "Architektur", "Portrait", "Künstlerisch"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(filter(i)->text(), captions[i]);
        EXPECT_EQ(filter(i)->width(), 126);
    }
    EXPECT_EQ(dock->combineButton()->text(), "Kombinieren");
    EXPECT_EQ(dock->combineButton()->size(), QSize(254, 18));
    EXPECT_EQ(dock->width(), 282);
    EXPECT_EQ(dock->minimumHeight(), 300);
    EXPECT_TRUE(dock->combineButton()->isEnabled());
    EXPECT_TRUE(dock->importButton()->isEnabled());
    EXPECT_TRUE(dock->exportButton()->isEnabled());
    QString info;
    dock->getInfoText(info);
    EXPECT_TRUE(info.endsWith("</br>"));
    oktest::keepGrab(window->grab(), "d4-presets-dock.png");
}

// ---- previews and selection -----------------------------------------------------------------------------

TEST_F(PresetsDockTest, UpdateRendersAndAppliesTheLastHighlightedTile) {
    standardFiles();
    build();
    giveSeries();
    dock->tiles()[1]->setHighlighted(true);
    // setHighlighted does not clear the other tiles, so two are highlighted now. The update must
    // take the later one, tile 3, and leave tile 1 unrendered.
    dock->tiles()[3]->setHighlighted(true);
    dock->updateAllPresets(true);
    ASSERT_EQ(window->calls.size(), 2u);
    // The update makes two calls for the same tile, kind 1 and then kind 0, and the order matters
    // to the receiver.
    EXPECT_EQ(window->calls[0].kind, 1);
    EXPECT_EQ(window->calls[1].kind, 0);
    for (const auto& c : window->calls) {
        EXPECT_EQ(c.tile, dock->tiles()[3]);
        EXPECT_EQ(c.stack, dock->tiles()[3]->stack());
    }
    // The flag is down after an update that had a series to work on; after an update without a
    // series it is still expected to be set.
    EXPECT_FALSE(services.greyFlag);
    EXPECT_EQ(readyFlags(), (std::vector<bool>{false, false, false, true, false}));
    // Only the chosen tile is ready at this point. The running timer brings the remaining
    // previews, one tick every 20 ms.
    EXPECT_TRUE(dock->previewTimer()->isActive());
    EXPECT_EQ(dock->previewTimer()->interval(), 20);
}

TEST_F(PresetsDockTest, UpdateWithNothingChosenAppliesTheFirstShownTile) {
    standardFiles();
    build();
    giveSeries();
    click(filter(4));
    // The filter click has already applied and highlighted tile 1. The recorded calls, the
    // highlight and the calculated state are all cleared, so that the update has nothing to go by
    // except which tiles are shown.
    window->calls.clear();
    dock->resetLabelHighlights();
    dock->resetCalculatedStates();
    dock->updateAllPresets(true);
    ASSERT_EQ(window->calls.size(), 2u);
    EXPECT_EQ(window->calls[1].tile, dock->tiles()[1]);
    EXPECT_EQ(highlighted(), std::vector<int>{1});

    // A calculated tile wins over the first shown one.
    window->calls.clear();
    dock->resetLabelHighlights();
    dock->resetCalculatedStates();
    // Set after the resets, which would otherwise clear it. Tile 1 is still the first one shown,
    // so choosing tile 2 can only come from this flag.
    dock->tiles()[2]->bCalculated = true;
    dock->updateAllPresets(true);
    EXPECT_EQ(window->calls.back().tile, dock->tiles()[2]);
}

TEST_F(PresetsDockTest, TicksRenderTheCheckedCategoryFirstAndTheListInOrder) {
    for (int i = 0; i < 20; ++i) {
        const bool landscape = i == 5 || i == 11 || i == 17;
        // The two-digit number makes name order equal to numeric order; without the leading zero,
        // "10" would sort before "2" and the tile indices would no longer match i.
        factoryPreset(QString::asprintf("orvanepp_v3_%02d.ini", i),
                      {QString::number(i), landscape ? "landscape" : "natural", quint32(i + 1), 1});
    }
    build();
    giveSeries(32, 24);
    click(filter(4));
    dock->updateAllPresets(true); // the first landscape tile (5) is rendered at once
    ASSERT_EQ(indexOf(dock->selectedPreset()), 5);

    std::vector<std::vector<int>> rendered;
    // Each round compares the ready flags before and after one tick. The new indices are collected
    // in ascending order, so a pair says which tiles were rendered together but not which of them
    // came first.
    for (int t = 0; t < 3; ++t) {
        const std::vector<bool> before = readyFlags();
        tick();
        std::vector<int> now;
        const std::vector<bool> after = readyFlags();
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] && !before[i])
                now.push_back(int(i));
        rendered.push_back(now);
    }
    // Tile 5 is ready before the first tick. Each tick then takes the next unready tile of the
    // checked category and the next one of the whole list: 11 with 0, then 17 with 1. With the
    // landscape tiles used up, the third tick has only tile 2 from the list.
    EXPECT_EQ(rendered, (std::vector<std::vector<int>>{{0, 11}, {1, 17}, {2}}));
    // Tile 5 is the window's to render; the ticks rendered the others into their labels.
    for (int i : {0, 1, 2, 11, 17})
        EXPECT_FALSE(dock->tiles()[size_t(i)]->previewLabel()->pixmap().isNull()) << i;
    // Three ticks did not get as far as tile 3, so its label must still be empty.
    EXPECT_TRUE(dock->tiles()[3]->previewLabel()->pixmap().isNull());
}

TEST_F(PresetsDockTest, HiddenDockOrNoSeriesRendersNothing) {
    standardFiles();
    build();
    // No series: an update emits nothing and no tick renders.
    dock->updateAllPresets(true);
    EXPECT_TRUE(window->calls.empty());
    tick();
    EXPECT_EQ(readyFlags(), std::vector<bool>(5, false));
    EXPECT_TRUE(services.greyFlag);

    giveSeries();
    // A series is present from here on, so the hidden dock is the condition under test. The ticks
    // must leave both the ready flags and the labels untouched.
    dock->hide();
    tick();
    EXPECT_EQ(readyFlags(), std::vector<bool>(5, false));
    for (HDRPresetGroupBox* tile : dock->tiles())
        EXPECT_TRUE(tile->previewLabel()->pixmap().isNull());
    EXPECT_EQ(dock->previewCounter(), 0);
}

TEST_F(PresetsDockTest, ClearedPreviewsStayEmptyUntilTheNextUpdate) {
    standardFiles();
    build();
    giveSeries();
    dock->updateAllPresets(true);
    // The update renders one of the five tiles and each tick up to two more: 1 + 2 + 2 = 5. The
    // third tick finds nothing left to do.
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(readyFlags(), std::vector<bool>(5, true));
    dock->clearPreviews();
    EXPECT_FALSE(dock->previewTimer()->isActive());
    // Called by hand although the timer is stopped: even a tick that still arrives after clearing
    // must not fill a label again.
    tick();
    for (HDRPresetGroupBox* tile : dock->tiles())
        EXPECT_TRUE(tile->previewLabel()->pixmap().isNull());
    dock->updateAllPresets(true);
    tick();
    // One tile from the update and two from the single tick make three. All five being ready here
    // would mean that the earlier flags had survived the clearing.
    EXPECT_EQ(readyFlags(), (std::vector<bool>{true, true, true, false, false}));
    // Tile 1 is checked because a tick renders it into its label, whereas the tile chosen by the
    // update is left to the window to render.
    EXPECT_FALSE(dock->tiles()[1]->previewLabel()->pixmap().isNull());
}

// Stands in for the post-processing dock's shared settings, which every run reads: its first read inside a
// render asks the presets dock to stop and to update, as a handler reached from inside the render would.
class ReenteringSettings : public IPostProcessingDockSettings {
public:
    HDRPresetsDockWidget* dock = nullptr;
    std::vector<QString>* log = nullptr;
    // Set by the test just before the tick, so that reads during the preparation do not trigger
    // the calls.
    bool armed = false;
    float greyColor() const override {
        if (armed && dock) {
            // Disarmed before the dock is called, so that the setting acts once and a later read
            // cannot enter these calls again. The cast is needed because the interface declares
            // this read const.
            const_cast<ReenteringSettings*>(this)->armed = false;
            log->push_back("inside render");
            dock->stopPreviews();
            dock->updateAllPresets(true);
            // Reached only when both calls have returned while the render is still on the stack.
            // Calls that waited for the render to end would never get here.
            log->push_back("calls returned");
        }
        return 0.0f;
    }
    float greySaturation() const override { return 0.0f; }
    int filmType() const override { return -1; }
    float filmIntensity() const override { return 0.0f; }
    float filmGrain() const override { return 0.0f; }
    int filmTableRows() const override { return 0; }
    bool filmTableRow(int, float[kFilmRowSize]) const override { return false; }
};

// Number of times the slider clock was read since the test last set this to zero.
int g_clockReads = 0;
double countingClock() {
    ++g_clockReads;
    // The time never moves on, so a loop that waits by this clock shows up as a growing number of
    // reads.
    return 0.0;
}

TEST_F(PresetsDockTest, CallsFromInsideARenderDoNotWaitAndTheUpdateFollowsIt) {
    standardFiles();
    build();
    giveSeries();
    // This update leaves tiles unrendered and the timer running, which gives the tick below a
    // render to be interrupted.
    dock->updateAllPresets(true);
    std::vector<QString> log;
    ReenteringSettings settings;
    settings.dock = dock;
    settings.log = &log;
    // install returns the settings that were active before. They are put back before the checks,
    // because the replacement lives only as long as this test body.
    IPostProcessingDockSettings* before = IPostProcessingDockSettings::install(&settings);
    SliderClock::setNowFunction(&countingClock);
    g_clockReads = 0;
    window->calls.clear();
    // qOverload picks the signal with the three arguments. Its bool tells the two steps of an
    // update apart, so the log shows them in order next to the entries made inside the render.
    QObject::connect(dock, qOverload<CPostProcessing*, HDRPresetGroupBox*, bool>(
                               &HDRPresetsDockWidget::updatePostProcessing),
                     [&log](CPostProcessing*, HDRPresetGroupBox*, bool b) { log.push_back(b ? "render" : "apply"); });

    settings.armed = true;
    tick();
    // Taken before the real clock is put back, so that only reads made during the tick are
    // counted.
    const int reads = g_clockReads;
    SliderClock::setNowFunction(nullptr);
    IPostProcessingDockSettings::install(before);

    // At most one read is allowed; more would mean that a call from inside the render had waited
    // for it.
    EXPECT_LE(reads, 1);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "inside render");
    // Directly after "inside render": neither signal may be sent while the calls are running. The
    // requested update is put off and follows as "render" and "apply" once the render has ended.
    EXPECT_EQ(log[1], "calls returned");
    EXPECT_EQ(log[2], "render");
    EXPECT_EQ(log[3], "apply");
    EXPECT_EQ(dock->previewCounter(), 0);
    // The update came after the stop and therefore wins: the timer runs again and the remaining
    // previews go on.
    EXPECT_TRUE(dock->previewTimer()->isActive());
}

// A long operation on this thread pumps the event loop for its progress window, between its kernels (a
// progress window is current) and inside them (the engine's run lock is held): a tick from there renders no
// tile, which would run inside that run on its shared buffers, and the tiles follow once it ends.
TEST_F(PresetsDockTest, TicksWaitWhileAnOperationRunsOnThisThread) {
    standardFiles();
    build();
    giveSeries();
    struct Case {
        const char* name;
        // The result keeps the operation alive for as long as it is held. A shared_ptr<void> made
        // from a typed one keeps that type's deleter, so both kinds of object are destroyed
        // correctly.
        std::function<std::shared_ptr<void>()> begin;
    };
    const std::vector<Case> cases = {
        {"a progress window is current",
         [] { return std::shared_ptr<void>(std::make_shared<HDRProgressThread>(1, 600000)); }},
        {"inside a kernel run", [] { return std::shared_ptr<void>(std::make_shared<MP_RunLock>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case afresh: the tiles rendered at the end of the previous case lose their
        // ready state, and exactly one is ready again, as the count below requires.
        dock->updateAllPresets(true);
        const std::vector<bool> before = readyFlags();
        ASSERT_EQ(std::count(before.begin(), before.end(), true), 1);
        {
            // The operation lasts until this block closes. The tick after the block is therefore
            // the first one free to render.
            const std::shared_ptr<void> running = c.begin();
            tick();
            tick();
            EXPECT_EQ(readyFlags(), before);
            // The skipped ticks must not stop the timer, or the tiles would stay empty after the
            // operation until somebody asked for another update.
            EXPECT_TRUE(dock->previewTimer()->isActive());
            EXPECT_EQ(dock->previewCounter(), 0);
        }
        tick();
        const std::vector<bool> after = readyFlags();
        EXPECT_GT(std::count(after.begin(), after.end(), true), 1);
    }
}

TEST_F(PresetsDockTest, ClickAppliesTheTileOnceAndLeavesOnlyItHighlighted) {
    standardFiles();
    build();
    dock->tiles()[0]->setHighlighted(true);
    dock->tiles()[4]->setHighlighted(true);
    HDRPresetGroupBox* target = dock->tiles()[2];
    // The click goes to a place on the screen, so the tile has to be scrolled into the visible
    // part of the area first, and the pending events handled so that its position is current.
    dock->tileArea()->ensureWidgetVisible(target);
    QCoreApplication::processEvents();
    click(target->previewLabel());
    ASSERT_EQ(window->calls.size(), 1u);
    EXPECT_EQ(window->calls[0].kind, 2);
    EXPECT_EQ(window->calls[0].tile, target);
    EXPECT_EQ(highlighted(), std::vector<int>{2});

    // A click on the tile already highlighted applies it again, unlike a second click on a checked
    // filter button. The highlight stays on this tile alone.
    click(target->previewLabel());
    EXPECT_EQ(window->calls.size(), 2u);
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    EXPECT_EQ(dock->selectedPreset(), target);
    EXPECT_EQ(dock->presetAt(2), target);
    // With five tiles, 5 is the first index past the end. Indices out of range on either side give
    // a null pointer, which callers have to expect.
    EXPECT_EQ(dock->presetAt(5), nullptr);
    EXPECT_EQ(dock->presetAt(-1), nullptr);
}

TEST_F(PresetsDockTest, SharedSettingsReachEveryStackAndReloadDropsChanges) {
    standardFiles();
    build();
    dock->setGreyScale(0.25f, 0.75f);
    dock->setFilmType(3);
    for (HDRPresetGroupBox* tile : dock->tiles()) {
        EXPECT_FLOAT_EQ(tile->stack()->m_greyColor, 0.25f);
        EXPECT_FLOAT_EQ(tile->stack()->m_greySaturation, 0.75f);
        EXPECT_EQ(tile->stack()->m_filmType, 3);
    }
    HDRPresetGroupBox* tile = dock->tiles()[3];
    // Changes the stack in memory only; the file keeps its one operator, which the reload brings
    // back.
    tile->stack()->m_operators.clear();
    tile->enablePresetButtons();
    dock->reloadAllPresets();
    EXPECT_EQ(tile->stack()->m_operators.size(), 1u);
    // The reload drops the changes, so there is nothing left to reset. The save button, enabled
    // along with the reset button, is left as it was.
    EXPECT_FALSE(tile->resetButton()->isEnabled());
    EXPECT_TRUE(tile->saveButton()->isEnabled());
}

// ---- the shipped factory presets ----------------------------------------------------------------------

QStringList shippedPresets() {
    // Reads the presets from the source tree, not from an installed copy, and returns bare file
    // names that callers join to the folder again.
    return QDir(QString(OK_SOURCE_ROOT) + "/resources/settings")
        .entryList({"orvanepp_v3_*.ini"}, QDir::Files, QDir::Name);
}

TEST(ShippedPresets, TwelveInDisplayOrderWithOperatorsTheDescriptionOffers) {
    QSet<QString> described;
    QFile file(QString::fromLatin1(HDRPostProcessingDockWidget::kDescriptionPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    const QDomNodeList operators = doc.elementsByTagName("operator");
    for (int i = 0; i < operators.size(); ++i)
        described.insert(operators.at(i).toElement().attribute("kernel"));

    const QStringList files = shippedPresets();
    // Has to stop the test on failure: the loop divides the file index by two to pick one of six
    // categories, and a thirteenth file would read past the end of that list.
    ASSERT_EQ(files.size(), 12);
    const QStringList order = {"natural", "surreal", "landscape", "architecture", "portrait", "artistic"};
    QSet<quint32> stamps;
    for (int i = 0; i < files.size(); ++i) {
        const QString path = QString(OK_SOURCE_ROOT) + "/resources/settings/" + files[i];
        CPostProcessing stack;
        stack.setFileName(path);
        ASSERT_TRUE(stack.load()) << files[i].toStdString();
        // Two files in succession share a category: files 0 and 1 are natural, 2 and 3 surreal, up
        // to 10 and 11, which are artistic (11 / 2 = 5).
        EXPECT_EQ(stack.category(), order[i / 2]) << files[i].toStdString();
        EXPECT_FALSE(stack.m_name.isEmpty());
        EXPECT_NE(stack.m_timeStamp, 0u);
        stamps.insert(stack.m_timeStamp);
        ASSERT_GE(stack.m_operators.size(), 1u) << files[i].toStdString();
        for (const SOperator& op : stack.m_operators) {
            // A kernel must be known on both sides: in the description read above and in the
            // engine's own table. A name missing from either would leave a shipped preset with an
            // operator that cannot be offered or run.
            EXPECT_TRUE(described.contains(op.Kernel)) << op.Kernel.toStdString();
            EXPECT_NE(MP_FindKernel(op.Kernel.toLatin1().constData()), nullptr) << op.Kernel.toStdString();
            EXPECT_TRUE(op.bActive);
        }
        QSettings ini(path, QSettings::IniFormat);
        EXPECT_EQ(ini.value("VersionMajor").toInt(), 1);
        EXPECT_EQ(ini.value("VersionMinor").toInt(), 14);
        EXPECT_EQ(ini.value("VersionBuild").toInt(), 2132);
        EXPECT_EQ(ini.value("VersionFamily").toInt(), 2);
    }
    // The set drops duplicates, so twelve entries mean that no two presets share a time stamp.
    EXPECT_EQ(stamps.size(), 12);
}

TEST(ShippedPresets, ThumbnailsAreTheSameOnOneTwoAndSixteenTasks) {
    const int before = MP_UI_GetThreadCount();
    const int w = 96, h = 64;
    std::vector<quint16> source(size_t(w) * h * 3);
    // A repeatable pattern over the whole 16-bit range: i = 9 gives 71271, which wraps to 5735.
    // The factor is odd, so values repeat only after 65536 steps, and the 96 * 64 * 3 = 18432
    // samples all differ.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = quint16((i * 7919u) & 0xFFFF);
    for (const QString& name : shippedPresets()) {
        CPostProcessing stack;
        stack.setFileName(QString(OK_SOURCE_ROOT) + "/resources/settings/" + name);
        ASSERT_TRUE(stack.load());
        std::vector<std::vector<quint16>> results;
        for (int tasks : {1, 2, 16}) {
            // Keeps what the engine prints while it starts and runs out of the test output; the
            // captured text is thrown away.
            testing::internal::CaptureStdout();
            MP_UI_Init("", tasks);
            ASSERT_TRUE(CPostProcessing::allocateBuffer(source.data(), w, h, 210, 160, true));
            stack.Process(w * 4, h * 4, true);
            testing::internal::GetCapturedStdout();
            int tw = 0, th = 0;
            CPostProcessing::thumbnailBufferSize(tw, th);
            const quint16* t = CPostProcessing::thumbnailBuffer();
            // Copied out, because the buffer belongs to the class and not to this stack, and the
            // next task count writes to it again.
            results.emplace_back(t, t + size_t(tw) * th * 3);
        }
        // Compared exactly, without a tolerance: splitting the work among 2 or 16 tasks must not
        // change a single sample from the result of one task.
        EXPECT_EQ(results[0], results[1]) << name.toStdString();
        EXPECT_EQ(results[0], results[2]) << name.toStdString();
    }
    testing::internal::CaptureStdout();
    // The task count is shared by the whole process, so the earlier one is set again for the tests
    // that follow, or 4 if none had been set.
    MP_UI_Init("", before > 0 ? before : 4);
    testing::internal::GetCapturedStdout();
    CPostProcessing::freeBuffers();
}

} // namespace
