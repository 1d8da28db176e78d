// The operator pages are built when first shown or read: a fresh dock has built none, and a page built after
// a stack was loaded (or after a shape copy) has the same controls, values, bindings and signals as one
// built right after construction.
#include "operators_support.h"

#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

using oktest::DockTest;

int builtPages(const HDRPostProcessingDockWidget* dock) {
    int n = 0;
    for (int t = 0; t < dock->m_arrOperatorControls.size(); ++t)
        n += dock->m_arrOperatorControls.isBuilt(t) ? 1 : 0;
    return n;
}

// Every widget of a page in creation order with what a user or the stack can tell apart.
QStringList describePage(QWidget* page, const CPostProcessing* stack) {
    QStringList lines;
    lines << static_cast<QGroupBox*>(page)->title();
    for (QWidget* w : page->findChildren<QWidget*>()) {
        QString line = QString("%1 hidden=%2 enabled=%3 tip=%4")
                           .arg(w->metaObject()->className())
                           .arg(w->isHidden())
                           .arg(w->isEnabled())
                           .arg(w->toolTip());
        if (auto* s = qobject_cast<HDRSlider*>(w))
            line += QString(" slider=%1/%2 %3..%4 radius=%5")
                        .arg(s->relativeValue())
                        .arg(s->relativeDefaultValue())
                        .arg(s->minimum())
                        .arg(s->maximum())
                        .arg(s->m_bIsRadius);
        if (auto* c = qobject_cast<QComboBox*>(w))
            line += QString(" combo=%1 at %2 %3").arg(c->count()).arg(c->currentIndex()).arg(c->currentText());
        if (auto* b = qobject_cast<QDoubleSpinBox*>(w))
            line += QString(" box=%1").arg(b->value());
        if (auto* p = qobject_cast<HDRPositionPicker*>(w)) {
            float values[256];
            p->getValues(values);
            float defaults[256];
            p->getDefaultValues(defaults);
            for (int i = 0; i < 16; ++i)
                line += QString(" %1/%2").arg(values[i]).arg(defaults[i]);
            line += QString(" bound=%1").arg(p->postProcessing() == stack);
        }
        lines << line;
    }
    return lines;
}

TEST_F(DockTest, FreshDockBuildsNoPageUntilOneIsShownOrRead) {
    // Not shown: nothing is built, yet every page stands in the page stack.
    window = std::make_unique<QMainWindow>();
    window->resize(700, 1500);
    dock = new HDRPostProcessingDockWidget("Expertenmodus", window.get());
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    ASSERT_EQ(dock->m_arrOperatorControls.size(), 69);
    EXPECT_EQ(dock->m_pOperatorPages->count(), 69);
    EXPECT_EQ(builtPages(dock), 0);

    // Showing the dock builds the page it shows.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(builtPages(dock), 1);
    EXPECT_TRUE(dock->m_arrOperatorControls.isBuilt(dock->m_pOperatorPages->currentIndex()));

    // Loading a stack builds the page of the row it selects; reading a page's controls builds that page.
    CPostProcessing stack;
    stack.m_operators.push_back(dock->m_vecOperatorTemplates[size_t(templateOf("MP_calcPixelSharpen"))]);
    dock->loadPostProcessing(&stack);
    const int sharpen = templateOf("MP_calcPixelSharpen");
    EXPECT_TRUE(dock->m_arrOperatorControls.isBuilt(sharpen));
    EXPECT_EQ(builtPages(dock), 2);
    const int vignette = templateOf("MP_calcPixelVignette");
    EXPECT_FALSE(dock->m_arrOperatorControls.isBuilt(vignette));
    EXPECT_EQ(dock->m_arrOperatorControls[vignette].sliders.size(), 3);
    EXPECT_TRUE(dock->m_arrOperatorControls.isBuilt(vignette));
    EXPECT_EQ(builtPages(dock), 3);
}

// The pages compared below: every kind of control (sliders, a texture slider, position, line, spline and
// colour pickers, blend row, shapes), three of them on rows of the stack and four on no row.
const char* const kComparedPages[] = {"MP_calcPixelSharpen",    "MP_calcPixelVignette",      "MP_calcPixelTMfattal",
                                      "MP_calcPixelDirSharpen", "MP_calcPixelStructurePaper", "MP_calcPixelHorizon",
                                      "MP_calcPixelautomaticbwpoint"};

// One dock reads the pages before the stack arrives, the other after: the pages must not differ, the late
// build must leave the stack alone, and a slider of a late page must write into the stack and report it.
TEST_F(DockTest, PageBuiltLateEqualsPageBuiltEarly) {
    const int kSteps = 2;
    std::vector<QStringList> pages[kSteps];
    std::vector<SOperator> after[kSteps];
    int reports[kSteps] = {};
    for (int late = 0; late < kSteps; ++late) {
        build();
        const auto readPages = [this] {
            for (const char* kernel : kComparedPages)
                (void)dock->m_arrOperatorControls[templateOf(kernel)];
        };
        CPostProcessing stack;
        // The slots as an added operator has them, with Sharpen's slider moved off its default.
        {
            CPostProcessing scratch;
            dock->loadPostProcessing(&scratch);
            for (int i = 0; i < 3; ++i)
                dock->addNewOperator(browserItem(kComparedPages[i]));
            stack.m_operators = scratch.m_operators;
            stack.m_operators[0].parameters[0].pfValues[0] = 0.8f;
            CPostProcessing empty;
            dock->loadPostProcessing(&empty);
        }
        if (!late)
            readPages();
        else
            EXPECT_FALSE(dock->m_arrOperatorControls.isBuilt(templateOf("MP_calcPixelDirSharpen")));
        const std::vector<SOperator> before = stack.m_operators;
        dock->loadPostProcessing(&stack);
        readPages();
        for (size_t i = 0; i < before.size(); ++i)
            for (size_t k = 0; k < before[i].parameters.size(); ++k)
                for (int v = 0; v < 16; ++v)
                    ASSERT_EQ(stack.m_operators[i].parameters[k].pfValues[v], before[i].parameters[k].pfValues[v])
                        << "building a page changed the stack";
        for (const char* kernel : kComparedPages)
            pages[late].push_back(describePage(dock->m_pOperatorPages->widget(templateOf(kernel)), &stack));

        QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
        dock->m_pChosenList->setCurrentRow(1);
        HDRSlider* slider = dock->m_arrOperatorControls[templateOf("MP_calcPixelVignette")].sliders[0];
        slider->setRelativeValue(0.25f);
        emit slider->valueUpdated();
        reports[late] = int(updates.count());
        after[late] = stack.m_operators;
        TearDown();
        SetUp();
    }
    ASSERT_EQ(pages[1].size(), pages[0].size());
    for (size_t t = 0; t < pages[0].size(); ++t)
        EXPECT_EQ(pages[1][t], pages[0][t]) << kComparedPages[t];
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[1], 1);
    ASSERT_EQ(after[1].size(), after[0].size());
    EXPECT_NEAR(after[1][1].parameters[0].pfValues[0], 0.25f, 0.011f);
    for (size_t i = 0; i < after[0].size(); ++i)
        for (size_t k = 0; k < after[0][i].parameters.size(); ++k)
            EXPECT_EQ(after[1][i].parameters[k].pfValues[0], after[0][i].parameters[k].pfValues[0]);
}

// A shape copy enables the paste button of every page, also of pages built after it.
TEST_F(DockTest, PageBuiltAfterAShapeCopyCanPaste) {
    build();
    CPostProcessing stack;
    dock->loadPostProcessing(&stack);
    dock->addNewOperator(browserItem("MP_calcPixelSharpen"));
    const int vignette = templateOf("MP_calcPixelVignette");
    ASSERT_FALSE(dock->m_arrOperatorControls.isBuilt(vignette));
    QPushButton* copy = dock->m_arrOperatorControls[templateOf("MP_calcPixelSharpen")].geometryCopyButtons[0];
    dock->scrollArea()->ensureWidgetVisible(copy);
    QCoreApplication::processEvents();
    ASSERT_TRUE(copy->isVisible());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, copy->mapTo(window.get(), copy->rect().center()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock->m_arrOperatorControls[templateOf("MP_calcPixelSharpen")].geometryPasteButtons[0]->isEnabled());
    EXPECT_TRUE(dock->m_arrOperatorControls[vignette].geometryPasteButtons[0]->isEnabled());
}

} // namespace
