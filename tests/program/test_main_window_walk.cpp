// Walks the whole main window as start-up builds it, with a photograph loaded: every button and every
// action placed in a menu or a tool bar shows a drawn icon, every enabled command of the menus and tool bars
// does something when triggered, and in either language no text of the other one shows.
#include "walk_support.h"

#include "app/project/CProjectStore.h"
#include "gui/widgets/dialog_seam.h"
#include "program/CResultOutput.h"
#include "model/services/CApplicationSettings.h"
#include "pipeline/LastSaveSettings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <functional>
#include <set>

namespace {

using oktest::WalkTest;

// The icon faults of the window: a button with neither text nor icon, an action in a menu or a tool bar
// without an icon, and any control that asks for a theme icon that is not drawn.
QStringList iconFaults(HDRMainWindow& w) {
    QStringList faults;
    // Two windows fill their buttons when they open: the texture selector shows the textures themselves as
    // pictures, the batch window gives its start button its text.
    const QWidget* fillOnOpen[] = {w.findChild<QWidget*>(QStringLiteral("texture_selector_window")),
                                   w.findChild<QWidget*>(QStringLiteral("batch_window"))};
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || b->isHidden())
            continue;
        if (std::find(std::begin(fillOnOpen), std::end(fillOnOpen), b->window()) != std::end(fillOnOpen))
            continue;
        auto* tool = qobject_cast<QToolButton*>(b);
        if (tool && (tool->arrowType() != Qt::NoArrow || tool->defaultAction()))
            continue; // an arrow of Qt's own, or the button of an action (checked with the actions)
        const QIcon icon = b->icon();
        if (icon.isNull() && b->text().isEmpty())
            faults << "blank button " + oktest::describe(b) + " (tip: " + b->toolTip().left(80) + ")";
        else if (icon.isNull() && !icon.name().isEmpty())
            faults << "button " + oktest::describe(b) + " asks for the undrawn icon " + icon.name();
    }
    const QList<QAction*> menuBar = w.menuBar()->actions();
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->isSeparator() || qobject_cast<QWidgetAction*>(a) || menuBar.contains(a))
            continue; // a tool bar's widget is checked as a button; the menu bar's titles carry no icons
        bool placed = false;
        for (QObject* o : a->associatedObjects())
            placed = placed || qobject_cast<QToolBar*>(o) || qobject_cast<QMenu*>(o);
        if ((placed && a->icon().isNull()) || (a->icon().isNull() && !a->icon().name().isEmpty()))
            faults << "action " + oktest::describe(a) + " \"" + a->text() + "\" without an icon";
    }
    return faults;
}

TEST_F(WalkTest, EveryButtonAndPlacedActionShowsADrawnIcon) {
    HDRMainWindow& w = photoWindow();
    const QStringList faults = iconFaults(w);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join("\n").toStdString();

    // The undo button keeps its icon at every level it can show, so the tool bar never shows its text.
    QAction* undo = action("getUndoAct");
    ASSERT_TRUE(undo);
    for (int level = -1; level <= 12; ++level) {
        w.projectStore()->setUndoLevel(level);
        EXPECT_FALSE(undo->icon().isNull()) << "undo level " << level << ": "
                                            << CProjectStore::undoIconName(level).toStdString();
    }
    w.projectStore()->setUndoLevel(-1);
}

// What a command may change that a user notices: a window or dock that shows or hides, a dialog that was run
// or asked for, a page that was opened, the stage, the title, the texts and enabled states of the commands,
// the layout and the style.
struct WindowState {
    QStringList shown;
    QStringList actions;
    int stage = 0;
    QString title;
    QByteArray layout;
    QString style;
    size_t requests = 0;
    int modals = 0;
    int pages = 0;
    bool operator==(const WindowState& o) const {
        return shown == o.shown && actions == o.actions && stage == o.stage && title == o.title &&
               layout == o.layout && style == o.style && requests == o.requests && modals == o.modals &&
               pages == o.pages;
    }
};

// Triggers the enabled commands of the menus and tool bars that `part` selects, with a photograph loaded, and
// returns those whose trigger changed nothing.
QStringList idleCommands(WalkTest& test, HDRMainWindow& w, oktest::RecordingDialogSeam& dialogs,
                         const std::function<bool(const QString&)>& part) {
    const auto action = [&w](const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); };
    oktest::ModalCloser closer;
    oktest::PageRecorder pages;

    // The commands in the order a walk meets them: the menus, then the tool bar; the start page and the end
    // of the program come last, since they leave the photograph.
    std::vector<QAction*> commands;
    std::function<void(QMenu*)> walkMenu = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                walkMenu(a->menu());
            else if (!a->isSeparator() && std::find(commands.begin(), commands.end(), a) == commands.end())
                commands.push_back(a);
        }
    };
    for (QAction* a : w.menuBar()->actions())
        if (a->menu())
            walkMenu(a->menu());
    for (QAction* a : w.m_pToolBar->actions())
        if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a) &&
            std::find(commands.begin(), commands.end(), a) == commands.end())
            commands.push_back(a);
    for (QAction* last : {action("newProjectAct"), action("exitAct")}) {
        commands.erase(std::remove(commands.begin(), commands.end(), last), commands.end());
        commands.push_back(last);
    }

    const auto state = [&] {
        WindowState s;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                s.shown << oktest::describe(top);
        for (QDockWidget* dock : w.findChildren<QDockWidget*>())
            if (dock->isVisible())
                s.shown << dock->objectName();
        for (QAction* a : w.findChildren<QAction*>())
            s.actions << a->objectName() + "|" + a->text() + "|" + QString::number(a->isEnabled());
        s.stage = w.workflowStage();
        s.title = w.windowTitle();
        s.layout = w.saveState();
        s.style = qApp->styleSheet();
        s.requests = dialogs.requests.size();
        s.modals = closer.closed;
        s.pages = pages.opened;
        return s;
    };

    QStringList idle;
    int walked = 0;
    for (QAction* a : commands) {
        if (!a->isEnabled() || !part(a->objectName()))
            continue;
        // A reset of the layout shows only on a layout that differs from the default one.
        if (a == action("restoreDefaultWindowStateAct"))
            w.m_pPresetsDockWidget->setFloating(true);
        const WindowState before = state();
        a->trigger();
        QCoreApplication::processEvents();
        ++walked;
        if (state() == before)
            idle << a->objectName() + " \"" + a->text() + "\"";
        // Opening another picture starts a new project first: the photograph comes back for the next command.
        if (!w.m_pExposureSeries && a != action("exitAct")) {
            w.loadImage(test.photoPath());
            QCoreApplication::processEvents();
        }
    }
    EXPECT_GT(walked, 0);
    return idle;
}

// A scale whose ends are numbers names the ends of the value box: the lowest and the highest value.
TEST_F(WalkTest, NumberedSliderScalesNameTheValueRange) {
    HDRMainWindow& w = photoWindow();
    const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d+(?:[.,]\\d+)?)\\s*(\\S*)\\s*$"));
    int numbered = 0;
    for (HDRSlider* slider : w.findChildren<HDRSlider*>()) {
        QList<int> ends;
        for (QLabel* label : slider->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRegularExpressionMatch m = number.match(label->text());
            if (m.hasMatch() && !m.captured(2).isEmpty() && m.captured(2) == slider->unit())
                ends << qRound(m.captured(1).replace(',', '.').toDouble());
        }
        if (ends.size() != 2)
            continue;
        ++numbered;
        std::sort(ends.begin(), ends.end());
        EXPECT_EQ(ends, (QList<int>{slider->minimum(), slider->maximum()}))
            << oktest::describe(slider).toStdString() << " " << slider->name().toStdString();
    }
    EXPECT_GT(numbered, 0);
}

// The real save dialog: it starts in the picture's folder when no folder was used before, opens centred on
// the window, and its file type follows the ending the user types.
TEST_F(WalkTest, TheSaveDialogStartsAtThePictureCentredAndFollowsTheTypedEnding) {
    HDRMainWindow& w = photoWindow();
    // Inside the screen of the test platform, so that Qt does not move the dialog to fit it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    w.setGeometry(screen.adjusted(20, 40, -20, -20));
    QCoreApplication::processEvents();
    QFile::remove(oktest::settingsFolder() + "lastsaveformat.ini");
    const QString start = CResultOutput::dialogStartFolder(QString());
    EXPECT_EQ(QDir(start), QDir(QFileInfo(photoPath()).absolutePath()));

    IDialogSeam::install(nullptr); // the real dialogs
    QString seenFilter, seenFolder;
    QPoint offset(1000, 1000);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            for (int i = 0; i < 100 && !dialog; ++i) {
                QTest::qWait(20);
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            }
        }
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        offset = dialog->frameGeometry().center() - w.frameGeometry().center();
        seenFolder = dialog->directory().absolutePath();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setFocus();
        edit->selectAll();
        for (const char c : std::string("picture.jpg"))
            QTest::keyClick(dialog->windowHandle(), c);
        seenFilter = dialog->selectedNameFilter();
        if (const QByteArray folder = qgetenv("OK_GRAB_DIR"); !folder.isEmpty())
            dialog->grab().save(QString::fromLocal8Bit(folder) + "/save_dialog.png");
        dialog->reject();
    });
    QString filter = QStringLiteral("TIF 8-Bit (*.tif)");
    const QString chosen = IDialogSeam::current()->getSaveFileName(
        &w, QStringLiteral("Ergebnisbild speichern"), start + "/photo.tif",
        QStringLiteral("TIF 8-Bit (*.tif);;Jpeg 8-Bit (*.jpg);;TIFF 16-Bit (*.tiff)"), &filter);
    IDialogSeam::install(&dialogs);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(QDir(seenFolder), QDir(QFileInfo(photoPath()).absolutePath()));
    EXPECT_EQ(seenFilter, QStringLiteral("Jpeg 8-Bit (*.jpg)"));
    EXPECT_LE(std::abs(offset.x()), 20);
    EXPECT_LE(std::abs(offset.y()), 40);
    EXPECT_EQ(IDialogSeam::filterForEnding({"A (*.tif)", "B (*.jpg *.jpeg)"}, "x.JPEG"), "B (*.jpg *.jpeg)");
    EXPECT_EQ(IDialogSeam::filterForEnding({"A (*.tif)"}, "x"), QString());
}

// The project dialogs, with no projects folder in the options and no folder used before, start in the
// picture's folder (they opened in "/"), and in the folder used last once there is one.
TEST_F(WalkTest, TheProjectDialogsStartAtThePictureWhenNoFolderWasUsed) {
    struct StartFolders : IProjectUi {
        QString saveFileName(QWidget*, const QString&, const QString& startPath, const QString&) override {
            starts << QFileInfo(startPath).absolutePath();
            return QString();
        }
        QString openFileName(QWidget*, const QString&, const QString& startFolder, const QString&) override {
            starts << QDir(startFolder).absolutePath();
            return QString();
        }
        bool showsProgress() const override { return false; }
        QStringList starts;
    } ui;
    IProjectUi* previous = IProjectUi::install(&ui);
    oktest::ModalCloser closer; // a question about unsaved work would end the road before the dialog
    HDRMainWindow& w = photoWindow();
    QFile::remove(oktest::settingsFolder() + "lastsaveformat.ini");
    const QString picture = QFileInfo(photoPath()).absolutePath();
    const QTemporaryDir last;
    w.saveProjectAsAct->setEnabled(true);
    w.saveProjectAsAct->trigger();
    w.openProjectAct->trigger();
    saveLastSetting(last.path() + "/x.orvaneProject", QStringLiteral("lastDialogPath"), true);
    w.openProjectAct->trigger();
    QFile::remove(oktest::settingsFolder() + "lastsaveformat.ini");
    IProjectUi::install(previous);
    EXPECT_EQ(ui.starts, (QStringList{picture, picture, QDir(last.path()).absolutePath()}));
}

// The commands are walked in three parts, so that each part stays short: the style commands restyle every
// window, the undo commands store and load the whole picture. The other commands come last of the suite's
// cases, since they end the program.
bool isStyleCommand(const QString& name) { return name.startsWith(QLatin1String("m_pStyleSheet")); }
bool isUndoCommand(const QString& name) { return name == QLatin1String("setUndoAct") || name == QLatin1String("getUndoAct"); }

TEST_F(WalkTest, EveryEnabledUndoCommandDoesSomething) {
    HDRMainWindow& w = photoWindow();
    const QStringList idle = idleCommands(*this, w, dialogs, isUndoCommand);
    EXPECT_TRUE(idle.isEmpty()) << "enabled commands whose trigger changes nothing:\n" << idle.join("\n").toStdString();
}

TEST_F(WalkTest, EveryEnabledStyleCommandDoesSomething) {
    HDRMainWindow& w = photoWindow();
    const QStringList idle = idleCommands(*this, w, dialogs, isStyleCommand);
    EXPECT_TRUE(idle.isEmpty()) << "enabled commands whose trigger changes nothing:\n" << idle.join("\n").toStdString();
}

// The texts a user reads in the window, its docks and its dialogs.
QStringList visibleTexts(HDRMainWindow& w) {
    QStringList texts;
    for (QWidget* widget : oktest::windowWidgets(w))
        texts << oktest::textsOf(widget);
    for (QAction* a : w.findChildren<QAction*>())
        texts << a->text();
    texts.removeAll(QString());
    return texts;
}

TEST_F(WalkTest, EachLanguageShowsNoTextOfTheOtherOne) {
    const oktest::TranslationTable table = oktest::TranslationTable::read();
    ASSERT_GT(table.size(), 500u);
    for (const QString locale : {"de_DE", "en_GB"}) {
        SCOPED_TRACE(locale.toStdString());
        oktest::ScopedLanguage language(locale);
        HDRMainWindow& w = photoWindow();
        const bool english = locale.startsWith("en");
        QStringList foreign;
        for (const QString& text : visibleTexts(w))
            if (english ? table.isGermanOnly(text) : table.isEnglishOnly(text))
                foreign << text;
        foreign.removeDuplicates();
        EXPECT_TRUE(foreign.isEmpty()) << "texts of the other language:\n" << foreign.join("\n").toStdString();

        // Qt's own dialogs speak the language too.
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        if (english)
            EXPECT_EQ(lookIn, QStringLiteral("Look in:"));
        else
            EXPECT_EQ(lookIn, QStringLiteral("Suchen in:"));

        // Shown texts fit their place or are elided with the whole text as their tool tip: the main window and
        // the windows whose buttons have a fixed size.
        QStringList cut = oktest::cutTexts(w);
        QList<QWidget*> windows{w.m_pPresetCombineWindow};
        for (const char* name : {"options_window", "about_window", "styleseelect_window", "statistic_window",
                                 "batch_window", "crop_window", "geometry_painter_window"})
            windows << w.findChild<QWidget*>(QLatin1String(name));
        windows.removeAll(nullptr);
        EXPECT_GE(windows.size(), 5);
        for (QWidget* window : windows) {
            window->show();
            QCoreApplication::processEvents();
            cut << oktest::cutTexts(*window);
            window->hide();
        }
        EXPECT_TRUE(cut.isEmpty()) << "cut texts:\n" << cut.join("\n").toStdString();
    }
}

TEST_F(WalkTest, EveryEnabledCommandOfTheMenusAndToolBarsDoesSomething) {
    oktest::ScopedLanguage language(QStringLiteral("en_GB")); // the web addresses come with the translation
    HDRMainWindow& w = photoWindow();
    const QStringList idle =
        idleCommands(*this, w, dialogs, [](const QString& n) { return !isStyleCommand(n) && !isUndoCommand(n); });
    EXPECT_TRUE(idle.isEmpty()) << "enabled commands whose trigger changes nothing:\n" << idle.join("\n").toStdString();
}

// Pictures of the window for a look by eye (written only when OK_GRAB_DIR names a folder; run under Xvfb with
// QT_QPA_PLATFORM=xcb): the photograph in the presets stage, the expert mode with an operator page, the
// presets and expert docks, the options and the preset combination window, in English and German, in the
// light and a dark style.
TEST_F(WalkTest, GrabsForALookByEye) {
    const QByteArray folder = qgetenv("OK_GRAB_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "OK_GRAB_DIR names no folder";
    const QString out = QString::fromLocal8Bit(folder) + "/";
    for (const QString locale : {"en_GB", "de_DE"}) {
        for (const bool dark : {false, true}) {
            oktest::ScopedLanguage language(locale);
            HDRMainWindow& w = photoWindow();
            action(dark ? "m_pStyleSheet1Act" : "m_pStyleSheet4Act")->trigger();
            QTest::qWait(300);
            const QString tag = locale.left(2) + (dark ? "_dark" : "_light");
            EXPECT_TRUE(w.grab().save(out + "main_" + tag + ".png"));
            EXPECT_TRUE(w.m_pPresetsDockWidget->grab().save(out + "presets_dock_" + tag + ".png"));
            w.highlightPostProcessingDockWidget();
            QTest::qWait(300);
            EXPECT_TRUE(w.grab().save(out + "expert_" + tag + ".png"));
            EXPECT_TRUE(w.m_pPostProcessingDockWidget->grab().save(out + "expert_dock_" + tag + ".png"));
            QWidget* options = w.findChild<QWidget*>(QStringLiteral("options_window"));
            options->show();
            QTest::qWait(300);
            EXPECT_TRUE(options->grab().save(out + "options_" + tag + ".png"));
            options->hide();
            w.m_pPresetCombineWindow->show();
            QTest::qWait(300);
            EXPECT_TRUE(w.m_pPresetCombineWindow->grab().save(out + "combine_" + tag + ".png"));
            w.m_pPresetCombineWindow->hide();
            w.showInfoAct->setChecked(true);
            w.showInfoClicked();
            QTest::qWait(200);
            EXPECT_TRUE(w.grab().save(out + "info_" + tag + ".png"));
            window.reset();
        }
    }
}

} // namespace
