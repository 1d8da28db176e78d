// The application sheet and the widget kit as the user sees them under every style: selected items read
// clearly and text views read on their background (measured on grabbed pixels), every kit widget's sheet
// parses and is fully resolved, and dialog buttons leave room around their text.
#include "app/style/CStyleEngine.h"
#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_kit.h"
#include "model/scoped_home.h"
#include "support/grab_dir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QAbstractTextDocumentLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Style {
    int code;
    int colour; // the base colour of the free palette (code 99)
    const char* name;
};

void PrintTo(const Style& s, std::ostream* os) { *os << s.name; }

// The eight style codes, and free palettes from light to dark.
const Style kStyles[] = {
    {0, 0x5F5F5F, "code0"},           {1, 0x5F5F5F, "code1"},         {2, 0x5F5F5F, "code2"},
    {3, 0x5F5F5F, "code3_default"},   {4, 0x5F5F5F, "code4"},         {5, 0x5F5F5F, "code5"},
    {6, 0x5F5F5F, "code6"},           {99, 0x5F5F5F, "free_default"}, {99, 0xD8D0C0, "free_light"},
    {99, 0xFFFFFF, "free_white"},     {99, 0x8A8A8A, "free_mid"},     {99, 0x3060C0, "free_blue"},
    {99, 0x202020, "free_very_dark"},
};

// WCAG 2 relative luminance and contrast ratio.
double luminance(QRgb c) {
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text contrast inside a selected item of a grab: the background is the most frequent colour of the item,
// the text the pixel that stands out most from it (the full-coverage core of a glyph stroke).
struct Measure {
    double ratio = 0.0;
    QRgb background = 0;
    QRgb text = 0;
};

Measure measureItem(const QImage& grab, QRect item) {
    item = item.adjusted(2, 2, -2, -2).intersected(grab.rect());
    std::map<QRgb, int> counts;
    for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = item.left(); x <= item.right(); ++x)
            ++counts[grab.pixel(x, y) | 0xFF000000u];
    Measure m;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            m.background = colour;
        }
    for (const auto& [colour, n] : counts)
        if (contrast(colour, m.background) > m.ratio) {
            m.ratio = contrast(colour, m.background);
            m.text = colour;
        }
    return m;
}

std::string hex(QRgb c) { return QColor(c).name().toStdString(); }

class StyledHost : public testing::Test {
protected:
    void SetUp() override {
        InitWidgetKit();
        engine = std::make_unique<CStyleEngine>(home.settingsFolder());
    }
    void TearDown() override {
        host.reset();
        engine.reset();
    }

    // A main window carrying the resolved application sheet, shown, as the program's main window is.
    QMainWindow* styledHost(const Style& style) {
        engine->saveStyleCode(style.code, style.colour, true);
        host = std::make_unique<QMainWindow>();
        engine->applyApplicationStyle(host.get());
        host->setCentralWidget(new QWidget);
        new QVBoxLayout(host->centralWidget());
        host->resize(400, 300);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return host.get();
    }

    oktest::ScopedHome home;
    std::unique_ptr<CStyleEngine> engine;
    std::unique_ptr<QMainWindow> host;
};

// ---- selected items

class SelectedText : public StyledHost, public testing::WithParamInterface<Style> {};

TEST_P(SelectedText, ReadsOnListMenuComboAndTab) {
    QMainWindow* window = styledHost(GetParam());
    QWidget* page = window->centralWidget();
    const QStringList texts = {"Belichtungsreihe", "Gradationskurve", "Tonwertkorrektur"};

    auto* list = new QListWidget(page);
    list->addItems(texts);
    page->layout()->addWidget(list);
    auto* combo = new QComboBox(page);
    combo->addItems(texts);
    combo->setCurrentIndex(1);
    page->layout()->addWidget(combo);
    auto* tabs = new QTabBar(page);
    for (const QString& t : texts)
        tabs->addTab(t);
    tabs->setCurrentIndex(1);
    page->layout()->addWidget(tabs);
    window->activateWindow();
    list->setCurrentRow(1);
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
    QTest::qWait(20);

    struct Grab {
        const char* what;
        QImage image;
        QRect item;
    };
    std::vector<Grab> grabs;
    grabs.push_back({"list", list->viewport()->grab().toImage(), list->visualItemRect(list->item(1))});
    grabs.push_back({"tab", tabs->grab().toImage(), tabs->tabRect(1)});

    QMenu menu(window);
    for (const QString& t : texts)
        menu.addAction(t);
    menu.popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(menu.actions().at(1));
    QTest::qWait(20);
    grabs.push_back({"menu", menu.grab().toImage(), menu.actionGeometry(menu.actions().at(1))});
    menu.hide();

    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
    QTest::qWait(20);
    // The pop-up's whole window, as the screen shows it (the viewport alone leaves out the background).
    QWidget* popup = view->window();
    const QRect comboItem = view->visualRect(combo->model()->index(1, 0));
    grabs.push_back({"combo pop-up", popup->grab().toImage(),
                     comboItem.translated(view->viewport()->mapTo(popup, QPoint(0, 0)))});
    combo->hidePopup();

    for (const Grab& g : grabs) {
        ASSERT_FALSE(g.item.isEmpty()) << g.what;
        const Measure m = measureItem(g.image, g.item);
        EXPECT_GE(m.ratio, 4.5) << g.what << ": text " << hex(m.text) << " on " << hex(m.background);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, SelectedText, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

// ---- text views

// The result page, statistics and help browsers write in the colour the style engine finds readable on their
// background gradient, under a very dark style as well as a light one. The mid-grey gradients of the dark fixed
// palettes (codes 1, 2 and 4, whose lower end is near #6e6e6e) leave no colour above about 4.1 : 1 over the whole
// gradient; black reaches that, so 4 : 1 is the bar here.
class TextViews : public StyledHost, public testing::WithParamInterface<Style> {};

TEST_P(TextViews, ReadOnTheirBackground) {
    QMainWindow* window = styledHost(GetParam());
    QWidget* page = window->centralWidget();
    auto* browser = new _QTextBrowser(page);
    auto* edit = new QTextEdit(page);
    for (QTextEdit* view : {static_cast<QTextEdit*>(browser), edit}) {
        view->setPlainText("Strukturbeleuchtung\nProgrammstarts");
        view->setFixedSize(300, 60);
        page->layout()->addWidget(view);
    }
    QApplication::processEvents();
    for (QTextEdit* view : {static_cast<QTextEdit*>(browser), edit}) {
        const QImage image = view->viewport()->grab().toImage();
        const Measure m = measureItem(image, image.rect());
        EXPECT_GE(m.ratio, 4.0) << view->metaObject()->className() << ": text " << hex(m.text) << " on "
                                << hex(m.background);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, TextViews, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

// ---- the menu bar

// The menu titles read on the bar's gradient in every style, the very dark free palettes included.
class MenuBar : public StyledHost, public testing::WithParamInterface<Style> {};

TEST_P(MenuBar, TitlesReadOnTheBar) {
    QMainWindow* window = styledHost(GetParam());
    QAction* title = window->menuBar()->addMenu(QStringLiteral("Bearbeiten"))->menuAction();
    QApplication::processEvents();
    const QImage image = window->menuBar()->grab().toImage();
    const Measure m = measureItem(image, window->menuBar()->actionGeometry(title));
    EXPECT_GE(m.ratio, 4.0) << "text " << hex(m.text) << " on " << hex(m.background);
}

INSTANTIATE_TEST_SUITE_P(Styles, MenuBar, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

// ---- the progress log

// The progress window of an operation that failed, as the user sees it: an info line, a warning and an error,
// then the error state's own line. Every line reads on the log's background at 4.5 : 1 and keeps its hue (info
// green, warning yellow, error red), measured on the rendered log while the window waits for continue.
class ProgressLog : public StyledHost, public testing::WithParamInterface<Style> {};

TEST_P(ProgressLog, LinesReadOnTheLogAndKeepTheirHue) {
    styledHost(GetParam());
    struct Line {
        const char* text;
        int kind;
    };
    const Line lines[] = {{"Bild wird geladen: Landschaft.jpg", 0},
                          {"Warnung: Farbprofil fehlt, sRGB wird angenommen", 1},
                          {"Dateifehler: /home/nutzer/Bilder/Ergebnis.tif konnte nicht erstellt werden", 2}};
    std::vector<Measure> measured;
    std::vector<int> kinds;
    bool sawErrorState = false;
    QTimer poll;
    {
        HDRProgressThread progress(1, 0);
        HDRProgressThread::registerStep(1, false);
        for (const Line& line : lines)
            HDRProgressThread::message(1, line.text, line.kind);
        HDRProgressWindow* window = progress.window();
        // Finishing after the error waits for continue: the log is measured then, and continue pressed.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!window->continueButton()->isVisible() || !window->log()->isVisible() || sawErrorState)
                return;
            sawErrorState = true;
            QTextEdit* log = window->log();
            QApplication::processEvents();
            const QImage image = log->viewport()->grab().toImage();
            const QPoint scroll(log->horizontalScrollBar()->value(), log->verticalScrollBar()->value());
            QTextDocument* document = log->document();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                const QRect rect =
                    document->documentLayout()->blockBoundingRect(block).toAlignedRect().translated(-scroll);
                const QRect line(0, rect.top(), image.width(), rect.height());
                measured.push_back(measureItem(image, line));
                kinds.push_back(block.blockNumber() < 3 ? lines[block.blockNumber()].kind : 2);
            }
            oktest::keepGrab(window->grab(), QString("progress_log_%1.png").arg(GetParam().name));
            QPushButton* button = window->continueButton();
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
        });
        poll.start(20);
    }
    poll.stop();
    ASSERT_TRUE(sawErrorState);
    ASSERT_EQ(measured.size(), 4u);
    for (size_t i = 0; i < measured.size(); ++i) {
        const Measure& m = measured[i];
        SCOPED_TRACE("line " + std::to_string(i) + ": text " + hex(m.text) + " on " + hex(m.background));
        EXPECT_GE(m.ratio, 4.5);
        const int r = qRed(m.text), g = qGreen(m.text), b = qBlue(m.text);
        switch (kinds[i]) {
        case 0:
            EXPECT_GT(g, r + 20);
            EXPECT_GT(g, b + 20);
            break;
        case 1:
            EXPECT_GT(std::min(r, g), b + 20);
            EXPECT_LE(std::abs(r - g), 12);
            break;
        default:
            EXPECT_GT(r, g + 20);
            EXPECT_GT(r, b + 20);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, ProgressLog, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

// ---- disabled buttons

// A disabled button is the less prominent one: its text reads less than the enabled button's, and its face
// stands out less from the panel behind it, under every style.
class DisabledButton : public StyledHost, public testing::WithParamInterface<Style> {};

TEST_P(DisabledButton, IsLessProminentThanTheEnabledOne) {
    QMainWindow* window = styledHost(GetParam());
    QWidget* page = window->centralWidget();
    auto* enabled = new QPushButton("Kombinieren", page);
    auto* disabled = new QPushButton("Kombinieren", page);
    disabled->setEnabled(false);
    for (QPushButton* b : {enabled, disabled}) {
        b->setFixedSize(90, 30);
        page->layout()->addWidget(b);
    }
    QApplication::processEvents();
    const QImage panel = page->grab().toImage();
    const QRgb panelColour = panel.pixel(1, 1) | 0xFF000000u;
    const Measure on = measureItem(enabled->grab().toImage(), enabled->rect());
    const Measure off = measureItem(disabled->grab().toImage(), disabled->rect());
    SCOPED_TRACE("enabled " + hex(on.text) + " on " + hex(on.background) + ", disabled " + hex(off.text) + " on " +
                 hex(off.background) + ", panel " + hex(panelColour));
    EXPECT_LT(off.ratio, on.ratio);
    EXPECT_LE(contrast(off.background, panelColour), contrast(on.background, panelColour));
    // Still legible.
    EXPECT_GE(off.ratio, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Styles, DisabledButton, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

// ---- every kit widget's sheet parses and is resolved

QMutex g_messagesLock;
QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&g_messagesLock);
    g_messages << message;
}

class KitDock : public HDRDockWidget {
public:
    using HDRDockWidget::HDRDockWidget;
    void getInfoText(QString& text) override { text = "Hilfe"; }
};

class KitSheets : public StyledHost, public testing::WithParamInterface<Style> {};

TEST_P(KitSheets, ParseWithoutWarningsAndHoldNoPlaceholder) {
    QMainWindow* window = styledHost(GetParam());
    QWidget* page = window->centralWidget();
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);

    {
        auto* collapsible = new HDRCollapsible(page);
        collapsible->setTitle("Gruppe");
        page->layout()->addWidget(collapsible);
        page->layout()->addWidget(new HDRSlider(page, "Stärke", "niedrig", "hoch", true));
        page->layout()->addWidget(new HDRSlider(page, "Radius", "klein", "groß", "px", 0, 400, 1, 1, false,
                                                "stop:0 #000000, stop:1 #ffffff", false));
        page->layout()->addWidget(new _gui::HDROpacitySlider(page, "Deckkraft", "0", "100"));
        page->layout()->addWidget(new _gui::CContextMenuPushButton(page));
        for (int mode : {HDRPositionPicker::Position, HDRPositionPicker::Line, HDRPositionPicker::Spline,
                         HDRPositionPicker::Colour})
            page->layout()->addWidget(new HDRPositionPicker(mode, "Punkt", page));
        auto* dock = new KitDock("Werkzeug", window);
        window->addDockWidget(Qt::RightDockWidgetArea, dock);

        HDRInfoDialog dialog(window);
        dialog.mainLayout()->addWidget(new QPushButton("Übernehmen", &dialog));
        dialog.createInfoPanel();
        HDRMessageBox box(window, QMessageBox::Warning, "Warnung", "Bitte nur eine Datei einladen.", "Ja", "Nein");
        HDRInputDialog input(window, "Name", "Neuer Name:", "Bild", "OK", "Abbrechen");
        // (An error line would hold the end of the operation until someone presses continue.)
        HDRProgressThread progress(1, 0);
        HDRProgressThread::message(1, "Bild geladen", 0);
        for (QWidget* w : std::initializer_list<QWidget*>{&dialog, &box, &input})
            w->show();
        QTest::qWait(30);

        std::vector<QWidget*> all = {window, &dialog, &box, &input, progress.window()};
        for (QWidget* top : std::vector<QWidget*>(all))
            for (QWidget* child : top->findChildren<QWidget*>())
                all.push_back(child);
        for (QWidget* w : all) {
            w->ensurePolished();
            EXPECT_FALSE(w->styleSheet().contains("STYLE_"))
                << w->metaObject()->className() << ": " << w->styleSheet().toStdString();
        }
        QApplication::processEvents();
        for (QWidget* w : std::initializer_list<QWidget*>{&dialog, &box, &input})
            w->hide();
    }
    qInstallMessageHandler(previous);
    for (const QString& m : g_messages)
        EXPECT_FALSE(m.contains("QCssParser") || m.contains("Could not parse")) << m.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Styles, KitSheets, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

// ---- dialog buttons

class DialogButtons : public StyledHost, public testing::WithParamInterface<Style> {};

TEST_P(DialogButtons, LeaveRoomAroundTheirText) {
    QMainWindow* window = styledHost(GetParam());
    HDRMessageBox box(window, QMessageBox::Question, "Frage", "Projekt speichern?", "OK", "Abbrechen");
    HDRMessageBox single(window, QMessageBox::Warning, "Warnung", "Bitte nur eine Datei einladen.", "", "Ok");
    HDRInputDialog input(window, "Name", "Neuer Name:", "Bild", "OK", "Abbrechen");
    int checked = 0;
    for (QDialog* d : std::initializer_list<QDialog*>{&box, &single, &input}) {
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        for (const QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->text().isEmpty() || !b->isVisible())
                continue;
            const int text = b->fontMetrics().horizontalAdvance(b->text());
            EXPECT_GE(b->width(), text + 16)
                << d->metaObject()->className() << " " << b->text().toStdString() << " (text " << text << " px)";
            ++checked;
        }
        d->hide();
    }
    EXPECT_EQ(checked, 5);
}

INSTANTIATE_TEST_SUITE_P(Styles, DialogButtons, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

} // namespace
