// The selectable thumbnail label, driven through its window as real input arrives.
#include "gui/widgets/hdr_exposure_label.h"
#include "widgets_support.h"

#include <QSignalSpy>

namespace {

using namespace oktest;

class ExposureLabel : public WidgetKitTest {};

// The signals in the order they came, as letters: c clicked, d doubleClicked, e entered, l left.
class SignalLog : public QObject {
public:
    explicit SignalLog(HDRExposureLabel* l) {
        connect(l, &HDRExposureLabel::clicked, this, [this] { text += 'c'; });
        connect(l, &HDRExposureLabel::doubleClicked, this, [this] { text += 'd'; });
        connect(l, &HDRExposureLabel::entered, this, [this] { text += 'e'; });
        connect(l, &HDRExposureLabel::left, this, [this] { text += 'l'; });
    }
    std::string text;
};

TEST_F(ExposureLabel, ClicksSelectionAndSignalsFollowTheFields) {
    struct Case {
        const char* name;
        bool selectable, keep, locked;
        const char* action; // "2" two clicks, "D" a double click
        std::string emitted;
        std::vector<bool> states; // selection after each click (or after the double click)
    };
    const Case cases[] = {
        {"default", true, false, false, "2", "cc", {true, false}},
        {"keep selected", true, true, false, "2", "cc", {true, true}},
        {"not selectable", false, false, false, "2", "cc", {false, false}},
        {"locked", true, false, true, "2", "", {false, false}},
        {"double click", true, false, false, "D", "ccd", {false}},
        {"double click, keep selected", true, true, false, "D", "ccd", {true}},
        {"double click, locked", true, false, true, "D", "d", {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget top;
        top.resize(200, 100);
        auto* label = new HDRExposureLabel(&top);
        label->move(20, 20);
        label->m_bSelectable = c.selectable;
        label->m_bKeepSelected = c.keep;
        label->m_bLocked = c.locked;
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        EXPECT_EQ(label->size(), QSize(104, 60));
        EXPECT_TRUE(label->styleSheet().isEmpty());
        input::move(&top, QPointF(5, 5)); // the pointer enters before the log starts
        input::move(label, QPointF(50, 30));
        SignalLog log(label);
        std::vector<bool> states;
        if (std::string(c.action) == "2") {
            for (int i = 0; i < 2; ++i) {
                input::click(label);
                states.push_back(label->m_bSelected);
            }
        } else {
            input::doubleClick(label, QPointF(50, 30));
            states.push_back(label->m_bSelected);
        }
        EXPECT_EQ(log.text, c.emitted);
        EXPECT_EQ(states, c.states);
        if (!c.selectable || c.locked) {
            EXPECT_TRUE(label->styleSheet().isEmpty());
        }

        // Leaving and entering signal in every mode (the pointer is over the label after the clicks).
        log.text.clear();
        input::move(&top, QPointF(5, 5));
        input::move(label, QPointF(50, 30));
        EXPECT_EQ(log.text, "le");
    }
}

TEST_F(ExposureLabel, StylesAndASlotThatDeselectsDuringTheClick) {
    QWidget top;
    top.resize(200, 100);
    auto* label = new HDRExposureLabel(&top);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    label->setSelected(true);
    EXPECT_TRUE(label->m_bSelected);
    EXPECT_TRUE(label->styleSheet().contains("border-width: 2px; border-color: #808080"));
    EXPECT_FALSE(label->styleSheet().contains("STYLE_"));
    label->m_iBorderWidth = 3;
    label->setSelected(true);
    EXPECT_TRUE(label->styleSheet().contains("border-width: 3px;"));
    label->setSelected(false);
    EXPECT_TRUE(label->styleSheet().contains("border-width: 1px;"));
    EXPECT_TRUE(label->styleSheet().contains("qlineargradient"));
    EXPECT_FALSE(label->styleSheet().contains("border-width: 3px"));

    // A slot seeing the old state and deselecting the label is overridden by the click's own rule.
    bool seenSelected = true;
    QObject::connect(label, &HDRExposureLabel::clicked, label, [&] {
        seenSelected = label->m_bSelected;
        label->setSelected(false);
    });
    input::click(label);
    EXPECT_FALSE(seenSelected);
    EXPECT_TRUE(label->m_bSelected);
    EXPECT_TRUE(label->styleSheet().contains("border-width: 3px;"));

    // Not selectable: setSelected changes neither the state nor the style.
    label->m_bSelectable = false;
    const QString sheet = label->styleSheet();
    label->setSelected(false);
    EXPECT_TRUE(label->m_bSelected);
    EXPECT_EQ(label->styleSheet(), sheet);
}

} // namespace
