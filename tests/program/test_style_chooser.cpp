// The free-style chooser: marker positions from the colour field, the bright option's start state, and what
// the style slot stores for Verwerfen and Übernehmen.
#include "program_support.h"

#include "app/style/CStyleEngine.h"
#include "program/HDRStyleSelectWindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using oktest::MainWindowTest;

// Drives the style chooser alone and through the main window. Mouse input goes in at the window or
// straight at the colour field, and the reported position is checked against the chooser's own
// state. The main window test goes one step further and reads back from the style engine what
// closing the chooser left stored.
TEST(StyleChooser, PressesAtTheFieldEdgesStayInsideTheField) {
    HDRStyleSelectWindow chooser;
    chooser.setStyle(0x5F5F5F, true);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.windowHandle()));
    QList<QPointF> seen;
    QObject::connect(chooser.m_pColorSelectLabel, &HDRStyleColorLabel::valueSelected,
                     [&](float x, float y) { seen << QPointF(x, y); });
    HDRStyleColorLabel* field = chooser.m_pColorSelectLabel;
    const struct {
        QPoint at;
        float x;
    } cases[] = {{{0, 75}, 0.001f}, {{field->width() - 1, 75}, 0.997f}, {{field->width() + 20, 75}, 0.999f}};
    for (const auto& c : cases) {
        seen.clear();
        // The press is sent to the window, so Qt picks the widget under the point; a press at
        // width + 20 therefore never reaches the field.
        const QPoint inWindow = field->mapTo(&chooser, c.at);
        QTest::mousePress(chooser.windowHandle(), Qt::LeftButton, {}, inWindow);
        QTest::mouseRelease(chooser.windowHandle(), Qt::LeftButton, {}, inWindow);
        if (c.at.x() >= field->width()) {
            // Outside the field nothing is reported; a drag from inside to beyond the edge is.
            EXPECT_TRUE(seen.isEmpty());
            continue;
        }
        // Stops here on failure, because seen.at(0) below needs an entry.
        ASSERT_EQ(seen.size(), 1) << c.at.x();
        // The tolerance lets the last pixel report 0.9955 to 0.9985, which keeps it apart from the
        // 0.999 limit.
        EXPECT_NEAR(seen.at(0).x(), c.x, 0.0015) << c.at.x();
        EXPECT_FLOAT_EQ(chooser.m_fX, float(seen.at(0).x()));
    }
    // Right edge: the label itself clamps what lies beyond its width.
    QMouseEvent beyond(QEvent::MouseButtonPress, QPointF(field->width(), 10), QPointF(field->width(), 10),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    seen.clear();
    // Sent directly to the label, bypassing the window's hit test, so a position equal to the
    // width still arrives and must come back as 0.999.
    QCoreApplication::sendEvent(field, &beyond);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FLOAT_EQ(float(seen.at(0).x()), 0.999f);
}

TEST(StyleChooser, TheBrightOptionStartsFromTheStoredColoursSum) {
    const struct {
        // The channels add up to 127 + 127 + 129 = 383 and 3 * 128 = 384, so these two rows pin
        // the switch between sums 383 and 384.
        int colour;
        bool bright;
    } cases[] = {{0x7F7F81, false} /* 383 */, {0x808080, true} /* 384 */, {0xBFBFBF, true}, {0x000000, false}};
    for (const auto& c : cases) {
        // A fresh chooser for each colour, so no check box state carries over from the row before.
        HDRStyleSelectWindow chooser;
        chooser.setStyle(c.colour, false);
        chooser.show();
        EXPECT_EQ(chooser.m_pBrightCheckBox->isChecked(), c.bright) << std::hex << c.colour;
        EXPECT_FALSE(chooser.m_pBorderCheckBox->isChecked());
        chooser.close();
    }
}

TEST_F(MainWindowTest, DiscardKeepsTheStoredStyleAndConfirmAtANewPlaceGivesTheFreeStyle) {
    HDRMainWindow& w = build();
    CStyleEngine* engine = w.styleEngine();
    engine->saveStyleCode(2, 0x676767, true);
    const QString sheet = w.styleSheet();

    // Queued before the trigger: the checks after it need the chooser already answered, so the
    // click has to run from the event loop while the trigger is still in progress.
    QTimer::singleShot(0, [&] {
        w.m_pStyleSelectWindow->styleColorSelected(0.2f, 0.3f);
        w.m_pStyleSelectWindow->m_pDiscardButton->click();
    });
    w.m_pStyleSheetFreeAct->trigger();
    EXPECT_EQ(engine->ReadStyleCode(), 2);
    EXPECT_EQ(engine->ReadStyleColor(), 0x676767);
    EXPECT_TRUE(engine->ReadStyleBorder());
    EXPECT_EQ(w.styleSheet(), sheet);
    // Style codes count from 0, so code 2 belongs to the third style's action.
    EXPECT_TRUE(w.m_pStyleSheet3Act->isChecked());
    EXPECT_FALSE(w.m_pStyleSheetFreeAct->isChecked());

    QTimer::singleShot(0, [&] {
        w.m_pStyleSelectWindow->styleColorSelected(0.9f, 0.1f);
        w.m_pStyleSelectWindow->m_pConfirmButton->click();
    });
    w.m_pStyleSheetFreeAct->trigger();
    EXPECT_EQ(engine->ReadStyleCode(), 99);
    // Compared with the chooser's current colour, since the stored value follows from the chosen
    // position and not from a fixed number.
    EXPECT_EQ(engine->ReadStyleColor(), w.m_pStyleSelectWindow->m_iCurrentColor);
    EXPECT_TRUE(w.m_pStyleSheetFreeAct->isChecked());
}

TEST(StyleChooser, Grab) {
    HDRStyleSelectWindow chooser;
    chooser.setStyle(0x635F67, true);
    chooser.show();
    // Only the writing of the PNG is checked; its look is left to the eye.
    EXPECT_TRUE(chooser.grab().save(QStringLiteral(OK_BINARY_DIR) + "/style_chooser.png"));
}
