// What reaches the main window from outside: the command line, a later start's hand-over and drops.
#include "engine/mp_settings.h"
#include "model/services/HDRStatistic.h"
#include "program_support.h"
#include "support/dialog_seam_double.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The RAW window's option groups: on/off and the calls made.
class RawWindowDouble : public IRawDevelopmentWindow {
  public:
    int exec() override { return 0; }
    // One flag stands for all groups. The order save, clear, restore matters: clearing first would
    // save false, and the restore would then leave the groups off.
    void saveGroupStates() override { saved = groupsOn; }
    void clearGroupStates() override { groupsOn = false; }
    void restoreGroupStates() override { groupsOn = saved; }
    bool groupsOn = true;
    bool saved = true;
};

// Shows no window: exec() returns 0 at once and the take methods hand back nothing.
class BatchWindowDouble : public IBatchWindow {
  public:
    void setBrowserMode(bool) override {}
    int exec() override { return 0; }
    VecSExp takeSeriesList() override { return {}; }
    QStringList takeFileNames() override { return {}; }
    void setDroppedPath(const QString& path) override { dropped << path; }
    QStringList dropped;
};

// One open as the window asked for it, with the engine flags and the RAW groups at that moment.
struct Open {
    QString what;
    QStringList paths;
    // This and the next two values are copied while the open is under way, because the window puts
    // them back before the call returns and a later look would miss them.
    int openMode;
    int projectFlag;
    bool groupsOn;
};

class OpeningTest : public oktest::MainWindowTest {
  protected:
    // The window must exist before the doubles can be installed, so build() comes first. The
    // window and the static recorder then refer to members of this fixture.
    void SetUp() override {
        MainWindowTest::SetUp();
        build();
        window->installRawDevelopmentWindow(&raw);
        window->installBatchWindow(&batch);
        HDRMainWindow::s_externalOpenRecorder = [this](const char* what, const QStringList& paths) {
            opens.push_back({QString::fromLatin1(what), paths, MP_UI_GetOpenMode(), MP_UI_GetProjectFlag(),
                             raw.groupsOn});
        };
    }
    // Undone before the base class tears down: the recorder holds this fixture's address, and the
    // doubles are destroyed ahead of the inherited window.
    void TearDown() override {
        HDRMainWindow::s_externalOpenRecorder = nullptr;
        window->installRawDevelopmentWindow(nullptr);
        window->installBatchWindow(nullptr);
        MainWindowTest::TearDown();
    }
    // Reads a counter by its name. Tests take it before and after an action and compare the
    // difference, so its starting value does not matter.
    int statistic(const char* key) const { return window->m_pStatistic->counter(QString::fromLatin1(key)); }

    RawWindowDouble raw;
    BatchWindowDouble batch;
    std::vector<Open> opens;
};

TEST_F(OpeningTest, TheCommandLineOpensWhatItNames) {
    QTemporaryDir dir;
    // A folder whose name holds its own ending followed by a blank, with a picture in it.
    QDir(dir.path()).mkpath("old.jpg copies");
    // Cutting at every ".jpg" followed by a blank would give ".../old.jpg" and "copies/x.jpg". The
    // file is really created, since only the whole path names something that exists; it can stay
    // empty because the open is only recorded.
    const QString existing = dir.path() + "/old.jpg copies/x.jpg";
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A blank may separate paths or belong to one. "a.jpg b.jpg c.jpg" gives three paths, while
    // "a.png b.png c.jpg" and "/p/one picture.png" stay whole. Backslashes turn into slashes. An
    // upper-case ".CR2" is accepted, but the project ending must match in case.
    struct Case {
        QString line;
        QString what; // empty: nothing opened
        QStringList paths;
    } cases[] = {
        {"C:\\x\\IMG.CR2", "loadImage", {"C:/x/IMG.CR2"}},
        {"x.tif32", "loadImage", {"x.tif32"}},
        {"a.jpg b.jpg c.jpg", "loadExposureLatitude", {"a.jpg", "b.jpg", "c.jpg"}},
        {"/p/a.jpeg /p/b.jpeg", "loadExposureLatitude", {"/p/a.jpeg", "/p/b.jpeg"}},
        {"/p/x.orvaneProject", "openProject", {"/p/x.orvaneProject"}},
        {"/p/x.orvaneproject", QString(), {}},
        {"a.png b.png c.jpg", "loadImage", {"a.png b.png c.jpg"}},
        {existing, "loadImage", {existing}},
        {"/p/one picture.png", "loadImage", {"/p/one picture.png"}},
        // "İ" (U+0130) lowers to two characters: the cuts must still fall where the paths end.
        {QString::fromUtf8("/p/\xC4\xB0" "a.jpg /p/b.jpg"), "loadExposureLatitude",
         {QString::fromUtf8("/p/\xC4\xB0" "a.jpg"), "/p/b.jpg"}},
        {"", QString(), {}},
        {"notes.txt", QString(), {}},
    };
    for (const Case& c : cases) {
        opens.clear();
        // Both flags start at 0, so a 1 seen by the recorder was set by the call itself.
        MP_UI_SetOpenMode(0);
        MP_UI_SetProjectFlag(0);
        window->openFromCommandLine(c.line);
        SCOPED_TRACE(c.line.toStdString());
        if (c.what.isEmpty()) {
            EXPECT_TRUE(opens.empty());
        } else {
            // Must be an ASSERT, because the lines below index opens[0].
            ASSERT_EQ(opens.size(), 1u) << "one open only";
            EXPECT_EQ(opens[0].what, c.what);
            EXPECT_EQ(opens[0].paths, c.paths);
            EXPECT_EQ(opens[0].projectFlag, c.what == "openProject" ? 1 : 0);
        }
        // Checked for every line, including those that open nothing, so an early way out may not
        // leave a flag changed either.
        EXPECT_EQ(MP_UI_GetProjectFlag(), 0) << "flags restored";
        EXPECT_EQ(MP_UI_GetOpenMode(), 0);
        EXPECT_TRUE(raw.groupsOn) << "option groups restored";
    }
}

TEST_F(OpeningTest, RawTokenAndOptionGroupsDuringTheLoad) {
    // The starting values are the opposite of those expected during the load: open mode goes 0, 1,
    // 0 and the project flag 1, 0, 1. A call that left them alone would be noticed.
    MP_UI_SetOpenMode(0);
    MP_UI_SetProjectFlag(1);
    window->openFromCommandLine("-rawdevelopment /p/x.nef");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].paths, QStringList{"/p/x.nef"});
    EXPECT_EQ(opens[0].openMode, 1);
    EXPECT_EQ(opens[0].projectFlag, 0);
    EXPECT_TRUE(opens[0].groupsOn) << "the token keeps the groups";
    EXPECT_EQ(MP_UI_GetOpenMode(), 0);
    EXPECT_EQ(MP_UI_GetProjectFlag(), 1);

    opens.clear();
    // Now the reverse: without the token the open mode drops from 1 to 0 for the load and returns
    // to 1 afterwards.
    MP_UI_SetOpenMode(1);
    window->openFromCommandLine("/p/x.nef");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].openMode, 0);
    EXPECT_FALSE(opens[0].groupsOn) << "without the token the groups are off during the load";
    EXPECT_TRUE(raw.groupsOn);
    EXPECT_EQ(MP_UI_GetOpenMode(), 1);
    // The engine flags are not held by the fixture, so they are set back by hand for the tests
    // that follow.
    MP_UI_SetOpenMode(0);
    MP_UI_SetProjectFlag(0);
}

TEST_F(OpeningTest, PluginPicturesAndHandOversAreCounted) {
    const int before = statistic("m_iImagesFromPlugin");
    window->openFromCommandLine("/tmp/export.ppm");
    // The upper-case ending counts as well, and the picture need not exist or lie in the import
    // folder to be counted.
    window->openFromCommandLine("/tmp/export.PFM");
    EXPECT_EQ(statistic("m_iImagesFromPlugin"), before + 2);

    opens.clear();
    // A handed-over line is split just like a command line; the null message below must open
    // nothing.
    window->receiveMessage("/d/a.jpg /d/b.jpg");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].paths, (QStringList{"/d/a.jpg", "/d/b.jpg"}));
    opens.clear();
    window->receiveMessage(QString());
    EXPECT_TRUE(opens.empty());
}

// ---- the export module's hand-off -------------------------------------------------------------------------

// The picture the export module leaves in its private import folder goes once the window has opened it;
// nothing else in that folder, and no picture elsewhere, is touched.
TEST_F(OpeningTest, TheHandedOverPictureIsRemovedOnceOpened) {
    QTemporaryDir root;
    const QString runtime = root.path() + "/runtime";
    const QString cache = root.path() + "/cache";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(cache));
    // Owner-only rights, as the XDG base directory rules demand of a runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The environment belongs to the whole process, so the old values are kept for the end of the
    // test.
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
    // Writes a one-pixel PPM. This write() stops at the first zero byte, and the three pixel bytes
    // contain none, so the picture is written completely.
    const auto write = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("P6\n1 1\n255\n\x10\x20\x30");
    };
    struct Case {
        const char* name;
        bool withRuntime; // else the module falls back to the cache folder
        QString folder;
    } cases[] = {{"runtime folder", true, runtime + "/TarvikImport"}, {"cache fallback", false, cache + "/TarvikImport"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withRuntime)
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        // Set in both rounds; what differs is the runtime variable, whose absence in the second
        // round leaves the cache folder to be used.
        qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(c.folder));
        QFile::setPermissions(c.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString handed = c.folder + "/Mein_Bild.ppm";
        const QString other = c.folder + "/earlier.ppm";
        const QString elsewhere = root.path() + "/kept.pfm";
        write(handed);
        write(other);
        write(elsewhere);
        bool presentWhileOpened = false;
        // Replaces the fixture's recorder to note whether the file still exists at the moment of
        // the open. It refers to a local of this round, so each round installs its own; the flag
        // values are mere fillers.
        HDRMainWindow::s_externalOpenRecorder = [&](const char* what, const QStringList& paths) {
            opens.push_back({QString::fromLatin1(what), paths, 0, 0, true});
            presentWhileOpened = QFileInfo::exists(paths.value(0));
        };
        opens.clear();
        // As the module starts the program, and as a later start hands the path over.
        window->openFromCommandLine(handed);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].paths, QStringList{handed});
        EXPECT_TRUE(presentWhileOpened) << "removed only after the open";
        EXPECT_FALSE(QFileInfo::exists(handed));
        EXPECT_TRUE(QFileInfo::exists(other)) << "nothing else in the folder";
        window->receiveMessage(elsewhere);
        EXPECT_TRUE(QFileInfo::exists(elsewhere)) << "a picture outside the import folder stays";
        // The first open has removed the picture, so it is written again to show that a hand-over
        // cleans up as the command line does.
        write(handed);
        window->receiveMessage(handed);
        EXPECT_FALSE(QFileInfo::exists(handed));
    }
    // qgetenv gives a null array for a variable that was not set, and writing that back would
    // leave it set but empty. The null check therefore removes it again.
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
    if (previousRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", previousCache);
    if (previousCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
}

// ---- drops ------------------------------------------------------------------------------------------------

class DropTest : public OpeningTest {
  protected:
    // With the seam installed, questions are recorded instead of waiting for a click. The window
    // has to be shown, since drop() sends its events to the native window handle.
    void SetUp() override {
        OpeningTest::SetUp();
        IDialogSeam::install(&seam);
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The seam is a member of this fixture, so it is withdrawn before it is destroyed.
        IDialogSeam::install(nullptr);
        OpeningTest::TearDown();
    }
    // Drags the data over the window and drops it, through the window system's road; true when accepted.
    bool drop(QMimeData* data) {
        // Events go to the QWindow rather than to a widget, so Qt itself finds the widget under
        // the point, here the middle of the 800 by 600 window. The caller keeps ownership of the
        // data.
        QWindow* handle = window->windowHandle();
        const QPoint at(400, 300);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &enter);
        // As the platform does: a move after an accepted enter starts out accepted.
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        if (enter.isAccepted())
            move.acceptProposedAction();
        QCoreApplication::sendEvent(handle, &move);
        // After a refused move no drop event is sent, so false can mean a refusal at this stage or
        // by the drop itself.
        if (!move.isAccepted())
            return false;
        QDropEvent dropEvent(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &dropEvent);
        return dropEvent.isAccepted();
    }
    oktest::RecordingDialogSeam seam;
};

TEST_F(DropTest, OneFileOrFolderOpensAndMoreIsRefused) {
    QTemporaryDir dir;
    // Neither the picture nor the project file is created; their endings decide the outcome and
    // the opens are only recorded. The folder does exist.
    const QString image = dir.path() + "/photo.jpg";
    const QString project = dir.path() + "/work.orvaneProject";

    // For a folder the order counts: the batch window must learn the path before the browser
    // opens.
    struct Case {
        QString path;
        const char* counter;
        QStringList expected; // the opens in order
    } cases[] = {
        {project, "m_iDragDropLoadProject", {"openProject"}},
        {dir.path(), "m_iDragDropLoadFolder", {"setDroppedPath", "exposureSeriesBrowse"}},
        {image, "m_iDragDropLoadImage", {"loadImage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        opens.clear();
        const int before = statistic(c.counter);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.path)});
        EXPECT_TRUE(drop(&data));
        QTest::qWait(40); // the browser opens 10 ms after a folder drop
        QStringList what;
        for (const Open& o : opens)
            what << o.what;
        EXPECT_EQ(what, c.expected);
        ASSERT_FALSE(opens.empty());
        // Holds for the folder too, because setDroppedPath, which carries the path, comes first.
        EXPECT_EQ(opens[0].paths, QStringList{c.path});
        EXPECT_EQ(statistic(c.counter), before + 1);
    }

    // Two files: the warning, nothing opened.
    opens.clear();
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(image), QUrl::fromLocalFile(project)});
    // The result is left unchecked; what counts is that the warning appears and nothing opens.
    drop(&two);
    EXPECT_TRUE(opens.empty());
    const auto questions = seam.of(oktest::RecordingDialogSeam::Kind::Question);
    // The seam is not cleared between the drops, so exactly one question also shows that the three
    // single drops asked nothing.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].question.icon, QMessageBox::Warning);
    EXPECT_EQ(questions[0].question.title, "Warnung");
    EXPECT_EQ(questions[0].question.text, "Bitte nur eine Datei einladen.");
    // An empty accept text goes with a lone "Ok", which is the reject button.
    EXPECT_TRUE(questions[0].question.acceptText.isEmpty());
    EXPECT_EQ(questions[0].question.rejectText, "Ok");

    // Text without addresses is refused at the door.
    QMimeData text;
    // The path is plain text here, not a file address, so the data has no URLs although the name
    // ends in ".jpg".
    text.setText("/tmp/photo.jpg");
    EXPECT_FALSE(drop(&text));
    EXPECT_TRUE(opens.empty());
}

} // namespace
