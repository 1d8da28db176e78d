// The operator lists: category filter and palette, the case-blind sort, hover tooltips, the context menus of
// the four list classes and the order detection of the chosen-filter list.
#include "operators_support.h"

#include "gui/widgets/hdr_collapsible.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

using oktest::DockTest;

// Collects the texts in row order and tests each item's own hidden flag, so a row that is merely
// scrolled out of view still counts as visible.
QStringList visibleTexts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            out << list->item(i)->text();
    return out;
}

// ---- filter and palette

TEST_F(DockTest, PanoramaFilterHidesTheOperatorsThatCannotWrapAndNoneHidesAll) {
    build();
    // Taken while all 60 operators show; the names that vanish are later found as the difference
    // from this snapshot.
    const QStringList all = visibleTexts(dock->m_pFilterList);
    ASSERT_EQ(all.size(), 60);
    dock->m_pFilterList->m_pFilterPanoramaAct->trigger();
    EXPECT_TRUE(dock->m_pFilterPanoramaButton->isChecked());
    EXPECT_EQ(dock->m_pFilterGroup->titleLabel()->text(), "Post-Processing Filter (37/60)");
    QStringList gone;
    for (const QString& text : all)
        if (!visibleTexts(dock->m_pFilterList).contains(text))
            gone << text;
    // The browser sorts within each category, so the collected names need one overall order first.
    // This sort goes by character code, which is why "Kreis-Weichzeichnung" precedes "Körnung
    // hinzufügen" and "Warp" precedes "Würfel". The 23 names are the 60 minus the 37 still shown.
    gone.sort();
    EXPECT_EQ(gone, QStringList({"Airbag", "Artefakte reduzieren", "Bubble-Tea", "Drehung", "Farbverlauf", "Fokus", "Glasscheibe",
                                 "Horizont ausrichten", "Kreis-Weichzeichnung",
                                 QString::fromUtf8("Körnung hinzufügen"), "Linsenkorrektur", "Magnet", "Rahmen",
                                 "Struktur (Metalle)", "Struktur (Papier)", "Struktur (Puzzle)", "Struktur (Risse)",
                                 "Struktur (Stoffe)", "Verwirbeln", "Vignettierung", "Warp",
                                 QString::fromUtf8("Würfel"), "Zentrum belichten"}));

    // Clearing the categories leaves the panorama switch on, and the next step depends on that.
    dock->m_pFilterList->m_pFilterNoneAct->trigger();
    EXPECT_EQ(dock->m_pFilterGroup->titleLabel()->text(), "Post-Processing Filter (0/60)");
    EXPECT_TRUE(dock->m_pFilterPanoramaButton->isChecked()) << "the panorama filter keeps its state";
    for (QPushButton* b : {dock->m_pFilterEnhanceButton, dock->m_pFilterArtisticButton})
        EXPECT_FALSE(b->isChecked());

    // Panorama still applies here, so of the 22 exposure operators only 22 - 8 = 14 appear.
    dock->m_pFilterList->m_pFilterExposureAct->trigger();
    EXPECT_EQ(dock->m_pFilterGroup->titleLabel()->text(), "Post-Processing Filter (14/60)")
        << "exposure without the eight that cannot wrap";
    // The categories come back first, then the second panorama trigger switches that filter off
    // again. With either one still restricting the list, the title could not reach 60/60.
    dock->showAllCategories();
    dock->m_pFilterList->m_pFilterPanoramaAct->trigger();
    EXPECT_EQ(dock->m_pFilterGroup->titleLabel()->text(), "Post-Processing Filter (60/60)");
    // The four triggers above (panorama, none, exposure, panorama) account for the lower bound;
    // further highlights are allowed.
    EXPECT_GE(highlights.count, 4) << "every filter click highlights the dock";
}

TEST_F(DockTest, CategoryButtonsAndItemsWearThePalette) {
    build();
    EXPECT_EQ(dock->m_pFilterEnhanceButton->styleSheet(), "QPushButton { background: rgba(248,255,57,28); }");
    EXPECT_EQ(dock->m_pFilterPanoramaButton->styleSheet(), "QPushButton { background: rgba(128,128,128,28); }");
    EXPECT_EQ(dock->m_pFilterArtisticButton->styleSheet(), "QPushButton { background: rgba(255,57,178,28); }");
    // Indexed by operator type. The style sheets above use entries 1, 7 and 6 of this table, so
    // buttons and list items share one set of colours, each with alpha 28 of 255.
    const QColor expected[8] = {{255, 127, 57, 28}, {248, 255, 57, 28}, {118, 255, 57, 28}, {57, 255, 211, 28},
                                {57, 99, 255, 28},  {187, 57, 255, 28}, {255, 57, 178, 28}, {128, 128, 128, 28}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g_CategoryPalette[i], expected[i]) << i;
    // The item array runs parallel to the templates: item t belongs to template t, and that
    // template's type picks the colour.
    for (size_t t = 0; t < dock->m_vecOperatorTemplates.size(); ++t)
        EXPECT_EQ(dock->m_arrFilterItems[int(t)]->background().color(),
                  g_CategoryPalette[dock->m_vecOperatorTemplates[t].eType]);
}

TEST_F(DockTest, BrowserMenuIconsFollowTheCategoryButtons) {
    oktest::IconThemeGuard theme;
    QTemporaryDir dir;
    // A single operator fills only the top row, which leaves the click position further down on
    // empty space.
    build(oktest::writeDescription(dir, R"(<operator visible="1" version="0" name="A" kernel="MP_calcPixelA" type="geometry"/>)"));
    // None has to come before Geometry: it clears the other categories, so Geometry ends up as the
    // only category with an active icon.
    dock->m_pFilterList->m_pFilterNoneAct->trigger();
    dock->m_pFilterList->m_pFilterGeometryAct->trigger();
    // The click goes to a position inside the list, so the group must be open and the list
    // scrolled into view before it.
    dock->m_pFilterGroup->setExpanded(true);
    dock->scrollArea()->ensureWidgetVisible(dock->m_pFilterList);
    const oktest::MenuReading menu = oktest::rightClick(dock->m_pFilterList, QPoint(100, 150));
    ASSERT_TRUE(menu.opened);
    EXPECT_FALSE(menu.entries.contains(QString::fromUtf8("hinzufügen"))) << "no item under the pointer";
    EXPECT_EQ(menu.icons, QStringList({"FilterListAllActive", "FilterListAllInActive", "FilterListEnhanceInActive",
                                  "FilterListGeometryActive", "FilterListLuminanceInActive", "FilterListColorInActive",
                                  "FilterListSmoothInActive", "FilterListArtisticInActive",
                                  "FilterListPanoramaInActive"}));
}

// Both directions are checked because a sort needs a strict order: "Abc" and "aBC" must each be
// not less than the other, which makes them equal. A plain comparison would put "Birne" before
// "apfel", since capitals have the lower codes.
TEST(OperatorSort, IgnoresCase) {
    EXPECT_TRUE(lessThanIgnoringCase("apfel", "Birne"));
    EXPECT_FALSE(lessThanIgnoringCase("Birne", "apfel"));
    EXPECT_FALSE(lessThanIgnoringCase("Abc", "aBC"));
    EXPECT_FALSE(lessThanIgnoringCase("aBC", "Abc"));
}

TEST_F(DockTest, BrowserSortsEachCategoryWithoutRegardToCase) {
    QTemporaryDir dir;
    QString ops;
    // A case-sensitive sort would put "graue Tinte" last of these four. The hash turns each name
    // into digits, which gives every operator its own kernel name without blanks or umlauts.
    for (const char* name : {"Sepia Tönung", "graue Tinte", "Negativ", "Farbverlauf"})
        ops += QString(R"(<operator visible="1" version="0" name="%1" kernel="MP_calcPixel%2" type="color"/>)")
                   .arg(QString::fromUtf8(name), QString::number(qHash(QString::fromUtf8(name))));
    // "Aa" would lead an overall alphabetical list; it comes last because sorting stays within a
    // category and smooth follows color.
    ops += R"(<operator visible="1" version="0" name="Aa" kernel="MP_calcPixelAa" type="smooth"/>)";
    build(oktest::writeDescription(dir, ops));
    EXPECT_EQ(visibleTexts(dock->m_pFilterList),
              QStringList({"Farbverlauf", "graue Tinte", "Negativ", QString::fromUtf8("Sepia Tönung"), "Aa"}));
}

TEST_F(DockTest, HoveringAnItemSetsTheListsTooltip) {
    build();
    QListWidget* list = dock->m_pFilterList;
    // Two scroll positions matter: this one brings the list into the dock's view, and scrollToItem
    // then brings the row into the list's view. Events are processed before the row's centre is
    // computed, so that pending layout and scrolling are done.
    dock->scrollArea()->ensureWidgetVisible(list);
    const int row = list->row(browserItem("MP_calcPixelEnhance"));
    list->scrollToItem(list->item(row));
    QCoreApplication::processEvents();
    // The mouse events go to the top-level window, so the point is converted from viewport to
    // window coordinates.
    const QPoint at = list->viewport()->mapTo(window.get(), oktest::centreOf(list, row));
    // Starting three pixels higher makes sure the second move really changes the position and
    // registers as a hover.
    QTest::mouseMove(window->windowHandle(), at - QPoint(0, 3));
    QTest::mouseMove(window->windowHandle(), at);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->toolTip(), "<H4><p>tooltip MP_calcPixelEnhance</p></H4><p></p>");
    EXPECT_TRUE(list->item(row)->toolTip().isEmpty()) << "the list's tooltip, not the item's";
}

// ---- context menus

// A list alone in a shown window.
template <typename List>
struct LoneList {
    // Owns the list as its child widget, so destroying the struct destroys the list and its items
    // too.
    QWidget top;
    List* list;
    LoneList() {
        auto* layout = new QVBoxLayout(&top);
        list = new List(&top);
        layout->addWidget(list);
        top.resize(260, 300);
        top.show();
        // A fatal ASSERT returns from the enclosing function, which a constructor does not permit,
        // hence EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            // The check state is set before the item joins the list, so filling emits no
            // itemChanged. Rows start out checked, which decides whether a menu offers to activate
            // or deactivate.
            auto* item = new QListWidgetItem(QString("Operator %1").arg(i));
            item->setCheckState(Qt::Checked);
            list->addItem(item);
        }
    }
};

TEST(OperatorListMenus, EmptySpaceOpensNoMenuInTheHdrAndToneMappingLists) {
    LoneList<_QListWidgetWithContextMenu> hdr;
    hdr.fill(1);
    // The one row sits at the top of a window 300 pixels high, so y = 250 is below it.
    EXPECT_FALSE(oktest::rightClick(hdr.list, QPoint(100, 250)).opened);
    // Besides reading the menu, this right click fixes the item that the reset action reports when
    // it is triggered later.
    const oktest::MenuReading onItem = oktest::rightClick(hdr.list, oktest::centreOf(hdr.list, 0));
    ASSERT_TRUE(onItem.opened);
    EXPECT_EQ(onItem.entries, QStringList({QString::fromUtf8("zurücksetzen")}));
    QSignalSpy reset(hdr.list, &_QListWidgetWithContextMenu::itemContextResetClicked);
    hdr.list->m_pResetAct->trigger();
    ASSERT_EQ(reset.count(), 1);
    EXPECT_EQ(reset[0][0].value<QListWidgetItem*>(), hdr.list->item(0));

    LoneList<HDRTonemappingListWidget> tone;
    tone.fill(1);
    EXPECT_FALSE(oktest::rightClick(tone.list, QPoint(100, 250)).opened);
    const oktest::MenuReading add = oktest::rightClick(tone.list, oktest::centreOf(tone.list, 0));
    EXPECT_EQ(add.entries, QStringList({QString::fromUtf8("hinzufügen")}));
    QSignalSpy added(tone.list, &HDRTonemappingListWidget::contextItemAdd);
    tone.list->m_pAddAct->trigger();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<QListWidgetItem*>(), tone.list->item(0));
}

TEST(OperatorListMenus, ChosenListOffersTheMovesThatApply) {
    const QString top = QString::fromUtf8("zum Listenanfang");
    const QString bottom = QString::fromUtf8("zum Listenende");
    LoneList<_QListWidget> chosen;
    // Three rows give one of each case: the first cannot move up, the last cannot move down, and
    // the middle one can do both.
    chosen.fill(3);
    const oktest::MenuReading first = oktest::rightClick(chosen.list, oktest::centreOf(chosen.list, 0));
    ASSERT_TRUE(first.opened);
    EXPECT_FALSE(first.entries.contains(top));
    EXPECT_TRUE(first.entries.contains(bottom));
    EXPECT_EQ(first.entries.first(), "deaktivieren") << "a checked row offers to switch it off";
    const oktest::MenuReading last = oktest::rightClick(chosen.list, oktest::centreOf(chosen.list, 2));
    EXPECT_TRUE(last.entries.contains(top));
    EXPECT_FALSE(last.entries.contains(bottom));
    // Unchecking the middle row switches its first entry from "deaktivieren" to "aktivieren".
    chosen.list->item(1)->setCheckState(Qt::Unchecked);
    const oktest::MenuReading middle = oktest::rightClick(chosen.list, oktest::centreOf(chosen.list, 1));
    EXPECT_EQ(middle.entries,
              QStringList({"aktivieren", "-", "m_pFilterAllActivateAct", "m_pFilterAllToggleAct",
                           "m_pFilterAllSingleAct", "m_pFilterAllDeactivateAct", "-", "kopieren",
                           QString::fromUtf8("zurücksetzen"), "-", top, bottom, "-", "entfernen", "alle entfernen"}));

    LoneList<_QListWidget> single;
    // A lone row is first and last at once, so both moves disappear together with their separator.
    single.fill(1);
    const oktest::MenuReading only = oktest::rightClick(single.list, oktest::centreOf(single.list, 0));
    EXPECT_EQ(only.entries,
              QStringList({"deaktivieren", "-", "m_pFilterAllActivateAct", "m_pFilterAllToggleAct",
                           "m_pFilterAllSingleAct", "m_pFilterAllDeactivateAct", "-", "kopieren",
                           QString::fromUtf8("zurücksetzen"), "-", "entfernen", "alle entfernen"}));
    // Without an item under the pointer only list-wide entries remain, and of those the toggle and
    // single ones are left out as well.
    const oktest::MenuReading empty = oktest::rightClick(single.list, QPoint(100, 250));
    EXPECT_EQ(empty.entries, QStringList({"m_pFilterAllActivateAct", "m_pFilterAllDeactivateAct", "-",
                                          "alle entfernen"}));
}

TEST(OperatorListMenus, ChosenListActionsActOnTheContextItem) {
    LoneList<_QListWidget> chosen;
    chosen.fill(3);
    // Makes row 1 the context item; every action triggered below relies on it without opening the
    // menu again.
    ASSERT_TRUE(oktest::rightClick(chosen.list, oktest::centreOf(chosen.list, 1)).opened);
    QListWidgetItem* item = chosen.list->item(1);
    _QListWidget* l = chosen.list;

    // Pairs an action with the signal it must emit. Signals with an item argument and signals
    // without one have different member pointer types, so each kind gets its own struct and loop.
    struct ItemSignal {
        QAction* action;
        void (_QListWidget::*signal)(QListWidgetItem*);
    };
    for (const ItemSignal& s : {ItemSignal{l->m_pCopyAct, &_QListWidget::itemContextCopyClicked},
                                ItemSignal{l->m_pResetAct, &_QListWidget::itemContextResetClicked},
                                ItemSignal{l->m_pRemoveAct, &_QListWidget::itemContextRemoveClicked}}) {
        QSignalSpy spy(l, s.signal);
        s.action->trigger();
        // Fatal, because the next line reads the first recorded emission and needs it to exist.
        ASSERT_EQ(spy.count(), 1) << s.action->text().toStdString();
        EXPECT_EQ(spy[0][0].value<QListWidgetItem*>(), item);
    }
    struct PlainSignal {
        QAction* action;
        void (_QListWidget::*signal)();
    };
    for (const PlainSignal& s : {PlainSignal{l->m_pFilterAllActivateAct, &_QListWidget::contextFilterAllActivate},
                                 PlainSignal{l->m_pFilterAllToggleAct, &_QListWidget::contextFilterAllToggle},
                                 PlainSignal{l->m_pFilterAllSingleAct, &_QListWidget::contextFilterAllSingle},
                                 PlainSignal{l->m_pFilterAllDeactivateAct, &_QListWidget::contextFilterAllDeactivate},
                                 PlainSignal{l->m_pRemoveAllAct, &_QListWidget::itemContextRemoveAllClicked}}) {
        QSignalSpy spy(l, s.signal);
        s.action->trigger();
        EXPECT_EQ(spy.count(), 1) << s.action->text().toStdString();
    }
    // Row 1 starts checked, so deactivating first and activating second are two real changes. In
    // the reverse order the first trigger would change nothing and the count would be 1.
    QSignalSpy changed(l, &QListWidget::itemChanged);
    l->m_pDeactivateAct->trigger();
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
    l->m_pActivateAct->trigger();
    EXPECT_EQ(item->checkState(), Qt::Checked);
    EXPECT_EQ(changed.count(), 2);
}

// ---- order detection

TEST(ChosenListOrder, MapNamesTheRowEachItemCameFrom) {
    LoneList<_QListWidget> chosen;
    chosen.fill(3);
    _QListWidget* l = chosen.list;
    QSignalSpy order(l, &_QListWidget::orderChanged);
    // The snapshot must be taken before the move, since it is the old order that the current rows
    // are compared with.
    QListWidgetItem** snapshot = itemsOf(l);
    // takeItem runs before the insertion, so rows 0, 1, 2 become old rows 2, 0, 1. The map holds
    // at each new row the old row of its item, giving {2, 0, 1}; the opposite direction would read
    // {1, 2, 0}.
    l->insertItem(0, l->takeItem(2));
    l->emitIfOrderChanged(snapshot);
    EXPECT_EQ(ListOrderMap, QVector<int>({2, 0, 1}));
    EXPECT_EQ(order.count(), 1);

    // A new snapshot is needed because the first one describes the order before the previous move.
    snapshot = itemsOf(l);
    l->insertItem(0, l->takeItem(0));
    l->emitIfOrderChanged(snapshot);
    // The map is rewritten to the identity even though no signal is emitted.
    EXPECT_EQ(ListOrderMap, QVector<int>({0, 1, 2}));
    EXPECT_EQ(order.count(), 1) << "an item put back on its own place changes nothing";
}

TEST(ChosenListOrder, MoveToTheTopIsOneReorder) {
    LoneList<_QListWidget> chosen;
    chosen.fill(5);
    _QListWidget* l = chosen.list;
    QListWidgetItem* moved = l->item(3);
    ASSERT_TRUE(oktest::rightClick(l, oktest::centreOf(l, 3)).opened);
    // The spies start after the right click, so any selection change it causes is not counted.
    QSignalSpy order(l, &_QListWidget::orderChanged);
    QSignalSpy current(l, &QListWidget::currentRowChanged);
    QSignalSpy changed(l, &QListWidget::itemChanged);
    l->m_pTopAct->trigger();
    // Old row 3 comes first, rows 0 to 2 each slide down by one, and row 4 keeps its place.
    EXPECT_EQ(ListOrderMap, QVector<int>({3, 0, 1, 2, 4}));
    EXPECT_EQ(l->item(0), moved);
    EXPECT_EQ(l->currentRow(), 0);
    EXPECT_EQ(order.count(), 1);
    // The current row ends at 0 without a currentRowChanged, so the intermediate steps of taking
    // and inserting must not reach listeners; they see one orderChanged.
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    ASSERT_TRUE(oktest::rightClick(l, oktest::centreOf(l, 4)).opened);
    l->m_pBottomAct->trigger();
    EXPECT_EQ(order.count(), 1) << "the last row moved to the bottom stays where it is";
    // The identity replaces the map of the previous move, which shows that the comparison ran and
    // found no difference.
    EXPECT_EQ(ListOrderMap, QVector<int>({0, 1, 2, 3, 4}));
}

} // namespace
