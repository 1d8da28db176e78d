// The main window's construction: its actions, menus, tool bars, object names, title, filters and the
// start-up counters.
#include "app/project/CProjectStore.h"
#include "program_support.h"

#include "gui/viewers/hdr_image_preview.h"
#include "model/services/HDRStatistic.h"
#include "program/HDRInfoDockWidget.h"
#include "gui/settings/HDROptionsWindow.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/LastSaveSettings.h"
#include <QTemporaryDir>

#include <QDirIterator>
#include <QMenu>
#include <QRegularExpression>
#include <QMenuBar>
#include <QToolBar>
#include <QTranslator>
#include <QGuiApplication>
#include <QWindow>


using oktest::MainWindowTest;

namespace {

// Expected state of one action right after construction. The name is the object name used for the
// lookup, and the text is UTF-8. The icon name is not compared with the action's own icon; it
// feeds the theme test further down.
struct ActionRow {
    const char* name;
    const char* icon;
    const char* text;
    bool enabled;
    bool checkable;
    bool checked;
};

// This action has a whole rich text as its text, so the markup is part of the comparison and must
// match to the character.
const char* const kTip = "<H4><p>Überträgt das aktuelle Bild an die ausgewählte Anwendung der "
                         "'kestova'-Produktfamilie.</p></H4><p></p>";

// Shared by the action test and the theme icon test. The order of rows has no meaning, but a row
// added or removed also changes the 42 expected below. Among the style sheets just number 4 starts
// checked.
const ActionRow kActions[] = {
    {"newProjectAct", "newProject", "Startseite", true, false, false},
    {"openProjectAct", "openProject", "Projekt öffnen...", true, false, false},
    {"saveProjectAct", "saveProject", "Projekt speichern", false, false, false},
    {"saveProjectAsAct", "saveProjectAs", "Projekt speichern unter...", false, false, false},
    {"loadImageAct", "loadImage", "orvane kestova Einzelbild laden...", true, false, false},
    {"exposureSeriesBrowseAct", "batchbrowser", "Bilddaten-Browser...", true, false, false},
    {"saveResultImageAct", "saveResultImage", "Ergebnisbild speichern...", false, false, false},
    {"printResultImageAct", "ErgebnisbildDrucken", "Ergebnisbild drucken...", false, false, false},
    {"sendResultImageToKestovaAct", "sendResultImageToKestova", kTip, false, false, false},
    {"sendResultImageToAct", "sendResultImageTo", "Ergebnisbild extern öffnen", false, false, false},
    {"setUndoAct", "UndoSpeichern", "Undopunkt setzen", false, false, false},
    {"getUndoAct", "UndoLaden", "Undopunkt holen", false, false, false},
    {"timelineAct", "Timeline", "Timeline", false, true, false},
    {"sequencePlayerAct", "SequencePlayer", "Bildsequenz Player", false, false, false},
    {"panoramaViewAct", "panorama", "Panorama Viewer", true, false, false},
    {"compareWindowAct", "CompareWindow", "Compare Window", true, true, false},
    {"exitAct", "ProgramQuit", "Beenden", true, false, false},
    {"postProcessingAct", "postProcessing", "Tonemapping/Post-Processing", false, true, false},
    {"rawDevelopmentAct", "rawdevelopment", "RAW-Entwicklung orvane...", true, false, false},
    {"restoreDefaultWindowStateAct", "ResetWindowPositions", "Fenster zurücksetzen", true, false, false},
    {"propertiesAct", "properties", "Einstellungen...", true, false, false},
    {"batchProcessingAct", "batch", "Stapelverarbeitung...", true, false, false},
    {"homepageAct", "Web", "Orvane Kestova Homepage", true, false, false},
    {"updatePageAct", "Web", "Orvane Kestova updatePage", true, false, false},
    {"helpAct", "Help", "Hilfe", true, false, false},
    {"statisticAct", "Statistic", "Statistik", true, false, false},
    {"benchmarkAct", "Benchmark", "Benchmark", true, false, false},
    {"aboutAct", "About", "Über Orvane Kestova...", true, false, false},
    {"showInfoAct", "help", "Informationsfenster", false, true, false},
    {"showExifAct", "showExifInfo", "Exif", false, true, false},
    {"showHistogramAct", "histogramm", "Histogramm", false, true, false},
    {"showFullscreenAct", "HideInterface", "Interface ein/ausblenden", false, true, false},
    {"showHistogramMenuAct", "histogramm", "Histogramm", false, true, false},
    {"m_pStyleSheet1Act", "StyleSheet1", "StyleSheet 1", true, true, false},
    {"m_pStyleSheet2Act", "StyleSheet2", "StyleSheet 2", true, true, false},
    {"m_pStyleSheet3Act", "StyleSheet3", "StyleSheet 3", true, true, false},
    {"m_pStyleSheet4Act", "StyleSheet4", "StyleSheet 4", true, true, true},
    {"m_pStyleSheet5Act", "StyleSheet5", "StyleSheet 5", true, true, false},
    {"m_pStyleSheet6Act", "StyleSheet6", "StyleSheet 6", true, true, false},
    {"m_pStyleSheet7Act", "StyleSheet7", "StyleSheet 7", true, true, false},
    {"m_pStyleSheetFreeAct", "StyleSheetFree", "StyleSheet free", true, true, false},
    // Created on without text; the default layout toggles it off, which names the grey-card mode.
    {"frameColorAct", "FrameColor", "Rahmenfarbe: Graukarte", false, true, false},
};

// Turns actions into comparable names, with the cases tried in this order: a separator becomes
// "-", a submenu "menu:" and its title, an action without an object name "widget", and the rest
// their object name. The submenu check comes before the name check, so a submenu is shown by its
// title even if its action has a name.
QStringList entries(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* action : actions)
        names << (action->isSeparator() ? QString("-")
                  : action->menu()   ? "menu:" + action->menu()->title()
                  : action->objectName().isEmpty() ? "widget"
                                                   : action->objectName());
    return names;
}

} // namespace

TEST_F(MainWindowTest, ConstructionMakesTheActionTableAndTheConsoleLine) {
    // Capturing has to start before build(), because the line is printed while the window is
    // constructed.
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    const std::string out = testing::internal::GetCapturedStdout();
    // Just the end of the line is compared, since the number of milliseconds before it changes
    // from run to run.
    EXPECT_NE(out.find(" ms - MainWindow Init\n"), std::string::npos) << out;

    int count = 0;
    for (const ActionRow& row : kActions) {
        // Names the row in failure messages, which would otherwise all point to the same few
        // lines.
        SCOPED_TRACE(row.name);
        QAction* a = action(row.name);
        // An ASSERT, because the checks below dereference the pointer. A missing action therefore
        // ends the test at that row and leaves the later ones unchecked.
        ASSERT_NE(a, nullptr);
        ++count;
        EXPECT_EQ(a->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(a->isCheckable(), row.checkable);
        EXPECT_EQ(a->isChecked(), row.checked);
        EXPECT_EQ(a->isEnabled(), row.enabled);
    }
    // Guards the table itself: a row lost by accident would otherwise just mean fewer checks.
    EXPECT_EQ(count, 42);
    // Looks at direct children alone, so actions belonging to menus or tool bars cannot make up
    // the number. It asks for at least 42 because the window may hold further actions of its own.
    EXPECT_EQ(w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size() >= 42, true);
    // With this policy a right click does not open QMainWindow's built-in menu for switching docks
    // and tool bars on and off.
    EXPECT_EQ(w.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(w.windowIcon().isNull());
}

TEST_F(MainWindowTest, MenusAndToolBarsHoldTheirEntriesInOrder) {
    HDRMainWindow& w = build();
    QStringList bar;
    for (QAction* a : w.menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, QStringList({"Datei", "Bearbeiten", "Ansicht", "Extras", "Information"}));

    // The project menu sits inside the file menu and shows up here by its title; its own entries
    // are compared next.
    EXPECT_EQ(entries(w.m_pFileMenu->actions()),
              QStringList({"newProjectAct", "-", "loadImageAct", "exposureSeriesBrowseAct", "-", "saveResultImageAct",
                           "sendResultImageToAct", "-", "menu:Projekte...", "-", "exitAct"}));
    EXPECT_EQ(entries(w.m_pProjectMenu->actions()),
              QStringList({"openProjectAct", "saveProjectAct", "saveProjectAsAct"}));
    // The view menu is compared in three parts: entries 0 to 4 by name, entry 5 by its menu
    // pointer, and the rest from 6 on by name. An entry inserted before the style menu shifts
    // these indexes.
    EXPECT_EQ(entries(w.m_pViewMenu->actions()).mid(0, 5),
              QStringList({"showInfoAct", "showExifAct", "showHistogramMenuAct", "-", "-"}));
    EXPECT_EQ(entries(w.m_pViewMenu->actions()).mid(6),
              QStringList({"-", "frameColorAct", "-", "restoreDefaultWindowStateAct"}));
    // Compared by pointer, so the title of the style menu can change without breaking this test.
    EXPECT_EQ(w.m_pViewMenu->actions().at(5)->menu(), w.m_pStyleMenu);
    // The menu offers four style sheets, while the action table also holds numbers 5 to 7 and the
    // free one: those exist as actions but have no entry here.
    EXPECT_EQ(entries(w.m_pStyleMenu->actions()),
              QStringList({"m_pStyleSheet1Act", "m_pStyleSheet2Act", "m_pStyleSheet3Act", "m_pStyleSheet4Act"}));
    EXPECT_EQ(entries(w.m_pExtrasMenu->actions()),
              QStringList({"batchProcessingAct", "rawDevelopmentAct", "-", "propertiesAct", "-", "setUndoAct",
                           "getUndoAct"}));
    EXPECT_EQ(entries(w.m_pInfoMenu->actions()),
              QStringList({"homepageAct", "helpAct", "updatePageAct", "-", "aboutAct"}));

    auto* toolBar = w.findChild<QToolBar*>("toolBar");
    auto* imageBar = w.findChild<QToolBar*>("toolBarImage");
    ASSERT_TRUE(toolBar && imageBar);
    // This is the bar of the start state; a finished load exchanges its entries for others.
    EXPECT_EQ(entries(toolBar->actions()),
              QStringList({"exposureSeriesBrowseAct", "-", "loadImageAct", "openProjectAct", "-",
                           "batchProcessingAct"}));
    EXPECT_EQ(toolBar->iconSize(), QSize(32, 32));
    // The toggle action is what Qt offers for hiding a bar. Disabled, it cannot be used to switch
    // the main tool bar off.
    EXPECT_FALSE(toolBar->toggleViewAction()->isEnabled());
    // isHidden() asks whether the widget itself was hidden. isVisible() would be false for
    // children of a window that is not shown, and so would prove nothing here.
    EXPECT_TRUE(imageBar->isHidden());
    EXPECT_TRUE(w.m_pPreview->isHidden());

    // These lookups go by object name, so they test the names as well as the widgets. Qt also
    // finds docks and tool bars by object name when it restores a saved window state, so renaming
    // one loses its saved position.
    EXPECT_NE(w.findChild<QWidget*>("m_pInfoDockWidget"), nullptr);
    EXPECT_NE(w.findChild<QWidget*>("m_pInfoDockWidgetStart"), nullptr);
    EXPECT_NE(w.findChild<QWidget*>("timeline_window"), nullptr);
    EXPECT_NE(w.findChild<QWidget*>("statistic_window"), nullptr);
    EXPECT_NE(w.findChild<QWidget*>("about_window"), nullptr);
    // The spelling has to match the object name letter for letter.
    EXPECT_NE(w.findChild<QWidget*>("styleseelect_window"), nullptr);
    // Other code reaches the window and its information dock through these globals, so they must
    // point to the instance just built.
    EXPECT_EQ(g_pInfoDock, w.m_pInfoDockWidget);
    EXPECT_EQ(g_pMainWindow, &w);
}

TEST_F(MainWindowTest, StartCountsOneStartAndNoReset) {
    build();
    EXPECT_EQ(window->m_pStatistic->counter("m_iProgramStarted"), 1);
    // Setting up the first layout during construction must not count as a reset by the user.
    EXPECT_EQ(window->m_pStatistic->counter("m_iWindowsResetted"), 0);
    // trigger() does nothing on a disabled action; this one is enabled from the start, as the
    // action table expects.
    action("restoreDefaultWindowStateAct")->trigger();
    EXPECT_EQ(window->m_pStatistic->counter("m_iWindowsResetted"), 1);
}

TEST_F(MainWindowTest, TitleFollowsTheProjectAndItsUnsavedState) {
    HDRMainWindow& w = build();
    // The title ends in a blank even without a project. Together with the " - " before a project
    // name, this gives the two blanks in the titles below.
    EXPECT_EQ(w.windowTitle(), "VERSION_NAME ORVANE ORVANE VERSION_PRO ");
    w.projectStore()->m_sProjectFile = "/p/x.orvaneProject";
    // The star follows the enabled state of the save action. Neither this nor the file name
    // changes the title by itself, so updateWindowTitle() has to be called after both.
    w.saveProjectAct->setEnabled(true);
    w.updateWindowTitle();
    EXPECT_EQ(w.windowTitle(), "VERSION_NAME ORVANE ORVANE VERSION_PRO  - */p/x.orvaneProject");
    w.saveProjectAct->setEnabled(false);
    w.updateWindowTitle();
    EXPECT_EQ(w.windowTitle(), "VERSION_NAME ORVANE ORVANE VERSION_PRO  - /p/x.orvaneProject");
    // Starts with ";;", the separator of Qt's filter lists, so it can be appended to another list
    // as it stands.
    EXPECT_EQ(w.m_sProjectFilter, ";;Orvane-Kestova Projektdatei (*.orvaneProject)");
    // The extension goes with the bit depth: tif and jpg stand for 8 bits, tiff, png and jp2 for
    // 16. Merging tif and tiff into one entry would lose that difference.
    EXPECT_EQ(w.m_sSaveImageFilter,
              "TIF 8-Bit (*.tif);;Jpeg 8-Bit (*.jpg);;TIFF 16-Bit (*.tiff);;PNG 16-Bit (*.png);;Jpeg 16-Bit (*.jp2)");
    // The picture types first, led by one entry that holds them all; all files last.
    EXPECT_TRUE(w.m_sOpenImageFilter.startsWith("Alle Bilder (*.jpeg *.jpg *.jp2 *.jif *.tif *.tiff *.tif32 *.bmp "))
        << w.m_sOpenImageFilter.toStdString();
    EXPECT_TRUE(w.m_sOpenImageFilter.contains(";;JPEG (*.jpeg *.jpg *.jp2 *.jif);;TIFF (*.tif *.tiff *.tif32);;"));
    EXPECT_TRUE(w.m_sOpenImageFilter.endsWith("*.pic *.sgi);;Alle Dateien (*.*)"));
}

// Every file type the window's dialogs offer reads "name (patterns)" in both languages: a blank parts the name
// from its bracket, as the dialog shows it.
TEST_F(MainWindowTest, EveryFileTypeOfTheDialogsHasABlankBeforeItsPatterns) {
    // The name must begin and end with a non-blank, then come exactly one blank and a bracket that
    // opens with "(*" and closes the text. "TIF 8-Bit (*.tif)" matches; "TIF(*.tif)" and a name
    // with two blanks before the bracket do not.
    const QRegularExpression entry(QStringLiteral(R"(^\S(.*\S)? \(\*[^()]*\)$)"));
    for (const char* language : {"de_DE", "en_GB"}) {
        SCOPED_TRACE(language);
        QTranslator translator;
        // Asserted because a translation file that fails to load would leave the texts
        // untranslated, and the pattern check could pass without having seen the language.
        ASSERT_TRUE(translator.load(QStringLiteral(OK_PROGRAM_DIR) + "/translations/tarvik_" + language + ".qm"));
        QCoreApplication::installTranslator(&translator);
        HDRMainWindow& w = build();
        // The translator is needed while the window is constructed; the filters it stores as
        // strings keep their language after the removal.
        QCoreApplication::removeTranslator(&translator);
        const QStringList filters = {w.m_sOpenImageFilter, w.m_sSaveImageFilter, w.m_sProjectFilter,
                                     w.projectStore()->m_sProjectFilter, saveDialogFilterList()};
        // SkipEmptyParts is needed for the project filter: its leading ";;" would otherwise yield
        // an empty first part that fails the pattern.
        for (const QString& filter : filters)
            for (const QString& type : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
                EXPECT_TRUE(entry.match(type).hasMatch()) << type.toStdString();
        // Shows that the language took effect: German has a hyphen in "Orvane-Kestova", English a
        // blank. The German text equals the one expected without a translator, so the English
        // round is the telling one.
        EXPECT_EQ(w.m_sProjectFilter, QString::fromUtf8(QString(language) == "de_DE"
                                                            ? ";;Orvane-Kestova Projektdatei (*.orvaneProject)"
                                                            : ";;Orvane Kestova project file (*.orvaneProject)"));
        // Takes the window down before the next language builds its own.
        window.reset();
    }
}

// The platform appends " — " and the display name to every window title that does not end with it; the
// frame names the program once in every state while the widget keeps its own title.
TEST_F(MainWindowTest, TheWindowFrameNamesTheProgramOnce) {
    // Without the blank that ends the widget's own title, which is why the check on windowTitle()
    // below adds one.
    const QString name = QStringLiteral("VERSION_NAME ORVANE ORVANE VERSION_PRO");
    // The display name belongs to the whole application, so it is kept here and put back at the
    // end for the tests that follow.
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(name);
    HDRMainWindow& w = build();
    // The native window behind windowHandle() is created by showing the widget; before that the
    // handle may be null.
    w.show();
    ASSERT_TRUE(w.windowHandle());
    // The frame puts the project first and the program name last, the reverse of the widget's
    // title. Without a project it is the bare name, with no dash.
    const struct {
        const char* project;
        bool unsaved;
        QString frame;
    } cases[] = {
        {"", false, name},
        {"/p/x.orvaneProject", true, QString::fromUtf8("*/p/x.orvaneProject \u2014 ") + name},
        {"/p/x.orvaneProject", false, QString::fromUtf8("/p/x.orvaneProject \u2014 ") + name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.project) + (c.unsaved ? " unsaved" : ""));
        w.projectStore()->m_sProjectFile = c.project;
        w.saveProjectAct->setEnabled(c.unsaved);
        w.updateWindowTitle();
        // Read from the native window and not from the widget, because this is the text the
        // platform gets to work with.
        const QString sent = w.windowHandle()->title();
        EXPECT_EQ(sent, c.frame);
        EXPECT_TRUE(sent.endsWith(name)) << "the platform would append the name again: " << sent.toStdString();
        // endsWith() alone would also accept a title that has the name at both ends.
        EXPECT_EQ(sent.count(name), 1);
        EXPECT_TRUE(w.windowTitle().startsWith(name + " ")) << "the widget keeps its own title";
    }
    // A title that does not contain the program name passes through unchanged; adding the name is
    // then left to the platform.
    EXPECT_EQ(HDRMainWindow::frameTitle("Other", name), "Other");
    QGuiApplication::setApplicationDisplayName(before);
}

TEST_F(MainWindowTest, DefaultChildWindowSizeIsAThirdOfTheScreenWidth) {
    HDRMainWindow& w = build();
    // The height comes from the new width at 4:3, not from the screen's height, and fractions are
    // cut off. 1366 / 3 gives 455, and 455 x 3 / 4 = 341.25 gives 341. A screen one pixel wide
    // gives 0 by 0 without failing.
    const struct {
        QSize screen;
        QSize expected;
    } cases[] = {{{1920, 1080}, {640, 480}}, {{1366, 768}, {455, 341}}, {{1, 1}, {0, 0}}};
    for (const auto& c : cases) {
        // The window was built once before the loop, so the size has to be worked out anew from
        // the screen at each call.
        ScreenSeam::overrideScreenSize(c.screen);
        EXPECT_EQ(w.defaultChildWindowSize(), c.expected) << c.screen.width();
    }
}

TEST_F(MainWindowTest, EveryThemeIconTheProgramAsksForExists) {
    QStringList names;
    for (const ActionRow& row : kActions)
        names << QString::fromLatin1(row.icon);
    // Two spellings of the same name, and the theme has to provide an icon for both.
    names << "ProgrammSmybol" << "ProgrammSymbol";
    // Every literal name handed to the theme anywhere in the sources.
    const QRegularExpression literal(R"re(QIcon::fromTheme\(\s*(?:QStringLiteral\()?"([^"]+)")re");
    const QString root = QStringLiteral(OK_SOURCE_ROOT);
    // A new source folder must be added here. QDirIterator yields nothing for a folder that does
    // not exist, so a renamed one would drop out of the search without a failure.
    for (const char* layer : {"engine", "model", "pipeline", "gui", "app", "program"}) {
        QDirIterator it(root + "/" + layer, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            auto matches = literal.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext())
                names << matches.next().captured(1);
        }
    }
    // The same icon is asked for in several places; without this a missing one would be reported
    // repeatedly.
    names.removeDuplicates();
    for (const QString& name : names)
        EXPECT_FALSE(QIcon::fromTheme(name).isNull()) << name.toStdString();
}

// The project store and the other services ask the window for the options' folders.
TEST_F(MainWindowTest, DefaultPathsAreTheFoldersOfTheOptions) {
    HDRMainWindow& w = build();
    auto* options = w.findChild<HDROptionsWindow*>(QStringLiteral("options_window"));
    ASSERT_TRUE(options);
    // Four different folders, so that two mixed-up indexes show as a failure.
    QTemporaryDir folders[4];
    for (int i = 0; i < 4; ++i)
        options->m_pPathEdit[i]->setText(folders[i].path());
    // A loop of its own, run after the four paths are set, so a later path that overwrote an
    // earlier one would be noticed. Comparing as QDir ignores differences in spelling such as a
    // trailing slash.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QDir(IMainWindowServices::current()->defaultPath(i)), QDir(folders[i].path())) << i;
    // The valid indexes are 0 to 3; the first one past them gives an empty string instead of
    // reading beyond the path fields.
    EXPECT_EQ(IMainWindowServices::current()->defaultPath(4), QString());
}
