/*
 * Builds collapsible groups, folds and unfolds them by setExpanded or by clicks on the header, and
 * reads the outcome from the widgets themselves: visibility, layout margins, arrow picture and the
 * collapse signal. The expectations rest on a group that starts unfolded, so the first toggle in a
 * test folds it. The last two tests cover content deleted before a fold and the style sheet of the
 * title.
 */
#include "widgets_support.h"

#include "gui/widgets/hdr_collapsible.h"

#include <QIcon>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using CollapsibleTest = oktest::WidgetKitTest;

QImage arrowImage(const HDRCollapsible& group) { return group.arrowLabel()->pixmap().toImage(); }
// Rendered at 16 pixels so that it can be compared pixel by pixel with the arrow the header shows.
QImage themeImage(const char* name) { return QIcon::fromTheme(name).pixmap(16).toImage(); }

TEST_F(CollapsibleTest, FoldingHidesTheContentAndShowsTheDownArrow) {
    HDRCollapsible group;
    group.setTitle("Kamera");
    auto* placed = new QLabel("bleibt", &group);
    auto* folding = new QLabel("faltet", &group);
    auto* elsewhere = new QLabel("anderswo", &group); // placed by its own parent, folds with the group
    group.addWidget(placed, true, false);
    group.addWidget(folding, true, true);
    group.addWidget(elsewhere, false, true);
    group.show();
    // Attached after the set-up, so the count covers just the two setExpanded calls below: 1 after
    // folding, 2 after unfolding.
    QSignalSpy collapses(&group, &HDRCollapsible::collapse);

    // Two null images compare equal, so the arrow checks mean something only once the theme is
    // known to deliver a picture.
    ASSERT_FALSE(themeImage("CollapsableArrowUp").isNull()) << "the compiled-in theme provides the arrows";
    EXPECT_EQ(arrowImage(group), themeImage("CollapsableArrowUp"));
    EXPECT_EQ(group.contentLayout()->contentsMargins(), QMargins(11, 2, 11, 11));

    group.setExpanded(false);
    EXPECT_FALSE(group.isExpanded());
    EXPECT_TRUE(placed->isVisible());
    EXPECT_FALSE(folding->isVisible());
    EXPECT_FALSE(elsewhere->isVisible());
    // Only the bottom margin shrinks, from 11 to 2; the left, top and right margins stay as they
    // were.
    EXPECT_EQ(group.contentLayout()->contentsMargins(), QMargins(11, 2, 11, 2));
    EXPECT_EQ(arrowImage(group), themeImage("CollapsableArrowDown"));
    EXPECT_EQ(collapses.count(), 1);

    group.setExpanded(true);
    EXPECT_TRUE(folding->isVisible());
    EXPECT_TRUE(elsewhere->isVisible());
    EXPECT_EQ(arrowImage(group), themeImage("CollapsableArrowUp"));
    EXPECT_EQ(group.contentLayout()->contentsMargins(), QMargins(11, 2, 11, 11));
    EXPECT_EQ(collapses.count(), 2);
}

TEST_F(CollapsibleTest, UnfoldingRestoresTheMarginsOfWhenTheLayoutWasAdded) {
    HDRCollapsible group;
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(3, 4, 5, 6);
    group.addLayout(rows, true);
    rows->setContentsMargins(9, 9, 9, 9); // later changes are not what unfolding restores
    auto* fixed = new QVBoxLayout;
    fixed->setContentsMargins(1, 1, 1, 1);
    group.addLayout(fixed, false);

    group.setExpanded(false);
    EXPECT_EQ(rows->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(fixed->contentsMargins(), QMargins(1, 1, 1, 1));
    // The margins are already 0 at this second fold. If folding stored the margins it finds, the
    // unfold below would bring back 0, 0, 0, 0 instead of 3, 4, 5, 6.
    group.setExpanded(false);
    group.setExpanded(true);
    EXPECT_EQ(rows->contentsMargins(), QMargins(3, 4, 5, 6));
}

TEST_F(CollapsibleTest, AnyButtonOnTheHeaderToggles) {
    HDRCollapsible group;
    group.setTitle("Objektiv");
    group.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
    // The header has no accessor used here, so it is reached as the parent of the title label.
    QWidget* header = group.titleLabel()->parentWidget();
    // On the title itself: the label passes the click on to the header.
    oktest::input::click(group.titleLabel(), Qt::RightButton);
    EXPECT_FALSE(group.isExpanded());
    oktest::input::click(header, QPointF(3, 3), Qt::LeftButton);
    EXPECT_TRUE(group.isExpanded());
}

TEST_F(CollapsibleTest, DeletedContentIsSkipped) {
    HDRCollapsible group;
    auto* gone = new QLabel("weg", &group);
    group.addWidget(gone, true, true);
    auto* layout = new QVBoxLayout;
    group.addLayout(layout, true);
    // Both objects were registered for folding and go away while the group lives on, so the two
    // setExpanded calls meet entries whose object no longer exists.
    delete gone;
    delete layout;
    group.setExpanded(false);
    group.setExpanded(true);
    EXPECT_TRUE(group.isExpanded());
}

TEST_F(CollapsibleTest, TitleSheetPassesThroughTheResolver) {
    // Set before the group is built, because the sheet is read straight after construction. The
    // copy is needed since replace works in place and the argument is const.
    WidgetHost::setStyleSheetResolver([](const QString& sheet) {
        QString out = sheet;
        return out.replace("#STYLE_TEXTCOLOR-4", "#123456");
    });
    HDRCollapsible group;
    EXPECT_EQ(group.titleLabel()->styleSheet(),
              "QLabel { font-size: 11px; font-weight: bold; } QLabel:hover { color: #123456; }");
}

} // namespace
