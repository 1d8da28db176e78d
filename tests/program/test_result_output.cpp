// The main window's output commands: the save dialog with its format and folder memory, the crop and
// preview-mode questions, the hand-off to other programs, printing and the help document.
#include "engine/mp_settings.h"
#include "gui/widgets/hdr_progress.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "model/services/HandOffFolder.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/LastSaveSettings.h"
#include "program/CResultOutput.h"
#include "support/continue_presser.h"
#include "support/dialog_seam_double.h"
#include "support/main_window_double.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using oktest::ContinuePresser;
using oktest::Launch;

using oktest::RecordingDialogSeam;
using Answer = IDialogSeam::Answer;
using Kind = RecordingDialogSeam::Kind;

// The preview is half the full size on each side, so the size of a written file shows which of the
// two modes its picture came from. Both are wider than high, which the printing test relies on for
// its landscape page.
constexpr int kFullWidth = 60, kFullHeight = 40;
constexpr int kPreviewWidth = 30, kPreviewHeight = 20;

// The window's side: records what the commands ask and answers from its fields. Its preview-mode button
// switches the application's preview mode and makes the main work buffer of that mode's size, as the
// window's recomputation does.
class HostDouble : public IResultOutputHost {
public:
    explicit HostDouble(const std::vector<quint16>& full) : m_full(full) {}

    bool postProcessingDock = false;
    CropResult crop;
    QString folder;
    QString editor;
    // What the user picks when the chooser runs; without a value the chooser is left with no
    // choice and the editor stays as it was.
    std::optional<QString> editorChosenInOptions;
    bool hasPreviewButton = true;
    QString sibling;

    int cropCalls = 0;
    int chooserCalls = 0;
    int previewToggles = 0;

    bool isPostProcessingDockVisible() const override { return postProcessingDock; }
    CropResult execCrop() override {
        ++cropCalls;
        return crop;
    }
    QString resultFolder() const override { return folder; }
    QString selectedExternalEditor() const override { return editor; }
    void chooseExternalEditor() override {
        ++chooserCalls;
        if (editorChosenInOptions)
            editor = *editorChosenInOptions;
    }
    // The new mode is the opposite of the application's current one, and the buffer already has
    // its new size on return, so the caller can write the picture at once. Two calls bring back
    // the mode that was there before.
    bool togglePreviewModeButton() override {
        if (!hasPreviewButton)
            return false;
        ++previewToggles;
        setPreviewMode(!CApplicationSettings::instance()->previewMode.load());
        return true;
    }
    QString selectedSiblingApplication() const override { return sibling; }

    // Puts the application in the mode with the main work buffer of its size.
    void setPreviewMode(bool on) {
        CApplicationSettings::instance()->previewMode = on;
        const bool made = CPostProcessing::allocateBuffer(m_full.data(), kFullWidth, kFullHeight,
                                                          on ? kPreviewWidth : kFullWidth,
                                                          on ? kPreviewHeight : kFullHeight, false);
        // An ASSERT returns from this function and not from its caller: the test is marked as
        // failed but goes on running.
        ASSERT_TRUE(made);
    }

private:
    // A reference, not a copy: the vector must outlive this object. The fixture declares m_full
    // before host, so the host is destroyed first.
    const std::vector<quint16>& m_full;
};

// Watches for any progress window being shown.
class ProgressWindowWatcher : public QObject {
public:
    // A filter on the application object sees the events of the GUI thread's objects, so the
    // window need not be known beforehand. It counts from here until the watcher is destroyed.
    ProgressWindowWatcher() { qApp->installEventFilter(this); }
    ~ProgressWindowWatcher() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<HDRProgressWindow*>(object))
            ++shown;
        // False passes the event on, so watching changes nothing about how the windows behave.
        return false;
    }
};

// The format is read from the file's content, not from its ending. A file that is missing or
// unreadable gives the invalid QSize(), which equals none of the expected sizes, so callers need
// no separate check that the file exists.
QSize imageSize(const QString& path) {
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(QFile::encodeName(path).constData(), 0);
    FIBITMAP* bitmap = FreeImage_Load(format, QFile::encodeName(path).constData(), 0);
    if (!bitmap)
        return QSize();
    const QSize size(int(FreeImage_GetWidth(bitmap)), int(FreeImage_GetHeight(bitmap)));
    FreeImage_Unload(bitmap);
    return size;
}

// The preview mode, the preview scale and XDG_RUNTIME_DIR belong to the whole process, so SetUp
// notes their values and TearDown puts them back. Settings and counters are isolated differently:
// the remembered format file is deleted and the statistic lives in a temporary folder new to each
// test.
class ResultOutputTest : public testing::Test {
protected:
    void SetUp() override {
        // A static local is initialised once per process, so the engine starts with the first test
        // and the later ones skip this. Its start-up lines are captured and dropped.
        static const bool engineStarted = [] {
            testing::internal::CaptureStdout();
            MP_UI_Init("", 2);
            testing::internal::GetCapturedStdout();
            return true;
        }();
        (void)engineStarted;
        ASSERT_TRUE(m_dir.isValid());
        m_previousPreviewMode = CApplicationSettings::instance()->previewMode.load();
        m_previousPreviewScale = MP_UI_GetPreviewScale();
        m_runtime = m_dir.path() + "/runtime";
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The hand-off folder lies below this variable's folder, so the tests fill and empty one
        // inside m_dir and not the one of the user's session. It has to be set before a test asks
        // for the hand-off folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        // Tests start as if nothing had been saved yet. The first step of the save dialog test
        // (Jpeg preselected) and the format index checked after sending depend on it.
        QFile::remove(CApplicationSettings::settingsFolder() + "lastsaveformat.ini");

        m_full.resize(std::size_t(kFullWidth) * kFullHeight * 3);
        // 997 is odd, so the products stay distinct modulo 65536 and the 7200 samples (60 * 40 *
        // 3) all differ. Sample 1 is 997; sample 66 is 65802, which wraps to 266.
        for (std::size_t i = 0; i < m_full.size(); ++i)
            m_full[i] = static_cast<quint16>((i * 997) & 0xffff);
        host = std::make_unique<HostDouble>(m_full);
        // Makes the work buffer that the commands save from, at full size. The lambda returns 0
        // because quiet() needs a value to hand back.
        quiet([&] {
            host->setPreviewMode(false);
            return 0;
        });
        // At scale 1 a save in preview mode asks nothing; tests that want the question set 0.5
        // themselves.
        MP_UI_SetPreviewScale(1.0f);

        m_statistic = std::make_unique<HDRStatistic>(m_dir.path() + "/");
        m_services.stats = m_statistic.get();
        output = std::make_unique<CResultOutput>(host.get());
        // Launches are noted and reported as successful without starting anything. A CResultOutput
        // without this call starts programs for real, as one test below does.
        output->setLauncher([this](const QString& program, const QStringList& arguments) {
            launches.push_back({program, arguments});
            return true;
        });
    }
    void TearDown() override {
        EXPECT_EQ(HDRProgressThread::current(), nullptr) << "a progress window was left open";
        // The output commands hold a plain pointer to the host and work on the shared buffers, so
        // they go before the buffers are freed.
        output.reset();
        CPostProcessing::freeBuffers();
        CApplicationSettings::instance()->previewMode = m_previousPreviewMode;
        MP_UI_SetPreviewScale(m_previousPreviewScale);
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    }

    // Runs a command with its console lines captured.
    template <class F>
    auto quiet(F&& command) -> decltype(command()) {
        // The result is kept in a variable so that the captured text can be fetched before
        // returning, which is why the command must return a value. Google Test allows one stdout
        // capture at a time, so quiet() calls must not be nested.
        testing::internal::CaptureStdout();
        auto result = command();
        m_console = QString::fromStdString(testing::internal::GetCapturedStdout());
        return result;
    }
    int counter(const char* key) const { return m_statistic->counter(key); }
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }
    QString handOff() const { return m_runtime + "/ORVANEKestovaExport/"; }

    QTemporaryDir m_dir;
    QString m_runtime;
    QByteArray m_previousRuntime;
    bool m_previousPreviewMode = true;
    float m_previousPreviewScale = 1.0f;
    std::vector<quint16> m_full;
    std::unique_ptr<HDRStatistic> m_statistic;
    oktest::RecordingMainWindow m_services;
    RecordingDialogSeam seam;
    // Takes the address of seam and therefore stands after it: members are destroyed in reverse
    // order, so the guard is gone before the seam it points to.
    oktest::ScopedDialogSeam seamGuard{&seam};
    std::unique_ptr<HostDouble> host;
    std::unique_ptr<CResultOutput> output;
    std::vector<Launch> launches;
    // Holds the lines of the latest quiet() call; the next call overwrites them.
    QString m_console;
};

TEST_F(ResultOutputTest, TheSaveDialogRemembersTheFormatAndTheFolder) {
    // Each save: what the dialog is answered, and what the dialog offered when asked.
    struct Step {
        QString answer;
        QString filterChosen;
        QString preselected;
        QString startPath;
    };
    // Each step's expectation comes from the step before. After a.png the dialog offers PNG and
    // the folder of a.png. Step two picks the PNG filter but types b.exr, and step three is then
    // offered Open EXR: the ending of the written name is remembered, not the chosen filter. The
    // last step, with a null answer, is a cancelled dialog.
    const std::vector<Step> steps = {
        // Nothing saved yet and no picture file: the user's Pictures folder.
        {path("a.png"), "PNG 16-Bit (*.png)", "Jpeg 8-Bit (*.jpg)",
         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/MyImage"},
        {path("b.exr"), "PNG 16-Bit (*.png)", "PNG 16-Bit (*.png)", path("MyImage")},
        // OpenEXR is not in the list: the dialog falls back to its first filter.
        {path("c.jpg"), "Jpeg 8-Bit (*.jpg)", "Open EXR (*.exr)", path("MyImage")},
        {QString(), QString(), "Jpeg 8-Bit (*.jpg)", path("MyImage")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.answer.toStdString());
        // The seam collects requests across saves; clearing them makes the count of one hold for
        // this step alone.
        seam.requests.clear();
        seam.answerFile(step.answer, step.filterChosen);
        const bool saved = quiet([&] { return output->saveResultImage(); });
        ASSERT_EQ(seam.requests.size(), 1u);
        const auto& request = seam.requests.front();
        EXPECT_EQ(request.kind, Kind::SaveFile);
        EXPECT_EQ(request.caption, "Ergebnisbild speichern");
        EXPECT_EQ(request.filter, saveDialogFilterList());
        EXPECT_EQ(request.selectedFilterIn, step.preselected);
        EXPECT_EQ(request.startPath, step.startPath);
        EXPECT_EQ(saved, !step.answer.isEmpty());
        if (!step.answer.isEmpty()) {
            EXPECT_EQ(imageSize(step.answer), QSize(kFullWidth, kFullHeight));
        }
    }
    // The cancelled last step leaves the remembered folder as the third step set it.
    EXPECT_EQ(loadLastSetting("lastDialogPath"), m_dir.path());
    EXPECT_EQ(counter("m_iImagesSaved"), 3) << "a cancelled dialog counts nothing";
}

TEST_F(ResultOutputTest, ANameWithoutEndingGetsTheChosenFiltersEnding) {
    struct Case {
        QString typed;
        QString filter;
        QString written; // empty: nothing is written
    };
    // A name that already has an ending keeps it whatever the filter says, so kept.png stays a PNG
    // under the Jpeg filter. A trailing dot counts as no ending and is not doubled: "dot." becomes
    // dot.png.
    const std::vector<Case> cases = {
        {"result", "Jpeg 8-Bit (*.jpg)", "result.jpg"},
        {"deep", "TIFF 16-Bit (*.tiff)", "deep.tiff"},
        {"dot.", "PNG 16-Bit (*.png)", "dot.png"},
        {"kept.png", "Jpeg 8-Bit (*.jpg)", "kept.png"},
        // An ending of no format is left for the writer, which refuses it.
        {"odd.xyz", "Jpeg 8-Bit (*.jpg)", ""},
    };
    // The refused odd.xyz leaves the progress window open on its error until someone continues it;
    // the presser does that, as no user is there.
    ContinuePresser presser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        seam.answerFile(path(c.typed), c.filter);
        const bool saved = quiet([&] { return output->saveResultImage(); });
        EXPECT_EQ(saved, !c.written.isEmpty());
        if (!c.written.isEmpty()) {
            EXPECT_EQ(imageSize(path(c.written)), QSize(kFullWidth, kFullHeight));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("odd.xyz")));
    EXPECT_FALSE(QFileInfo::exists(path("result")));
    EXPECT_EQ(CResultOutput::withFilterEnding("/x/name", "TIF 8-Bit (*.tif)"), "/x/name.tif");
    // Two rules at once: the dot in the folder name x.d is not taken for an ending, and of several
    // patterns in a filter the first one is used, here tif32 and not tif. The next check shows
    // that a name stays unchanged when there is no filter.
    EXPECT_EQ(CResultOutput::withFilterEnding("/x.d/name", "TIFF 32-Bit (*.tif32 *.tif)"), "/x.d/name.tif32");
    EXPECT_EQ(CResultOutput::withFilterEnding("/x/name", ""), "/x/name");
}

TEST_F(ResultOutputTest, AnAddedEndingAsksBeforeReplacingAFile) {
    QFile existing(path("result.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // Reject must come first: it needs the original file still in place, which the accepted round
    // replaces. The typed name "result" does not exist, only result.jpg does, so the question has
    // to come after the ending was added.
    for (const Answer answer : {Answer::Reject, Answer::Accept}) {
        seam.answerFile(path("result"), QString("Jpeg 8-Bit (*.jpg)"));
        seam.answer(answer);
        const bool saved = quiet([&] { return output->saveResultImage(); });
        EXPECT_EQ(saved, answer == Answer::Accept);
        // "keep me" is 7 bytes long, so a size of 7 means the old file is untouched, while a
        // written picture has another size.
        EXPECT_EQ(QFileInfo(path("result.jpg")).size() == 7, answer == Answer::Reject);
    }
    const auto questions = seam.of(Kind::Question);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].question.text.contains("result.jpg"));
}

// A folder that holds the chosen name is no file to replace: no question about replacing it and none about
// the preview size; the save fails at once with the writer's reason, and the folder keeps what it holds.
TEST_F(ResultOutputTest, AFolderAtTheChosenNameIsNeverOfferedForReplacing) {
    ASSERT_TRUE(QDir().mkpath(path("Weg.tif")));
    QFile inside(path("Weg.tif/kept.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("keep me");
    inside.close();
    quiet([&] {
        host->setPreviewMode(true);
        return 0;
    });
    // With preview mode on and a scale of 0.5 a save would normally ask whether to compute again.
    // That makes the missing question below a result of the folder and not of the settings.
    MP_UI_SetPreviewScale(0.5f);
    ContinuePresser presser;
    // Typed without its ending (the dialog's filter adds it) and typed whole.
    for (const QString& typed : {QString("Weg"), QString("Weg.tif")}) {
        SCOPED_TRACE(typed.toStdString());
        seam.requests.clear();
        host->previewToggles = 0;
        const int before = presser.presses;
        seam.answerFile(path(typed), QString("TIF 8-Bit (*.tif)"));
        // An Accept is ready, so a question asked by mistake would be agreed to and also show in
        // the toggle count or in the folder's content.
        seam.answer(Answer::Accept);
        EXPECT_FALSE(quiet([&] { return output->saveResultImage(); }));
        // The text after << is evaluated only when the check fails, that is when there is a
        // question, so front() is not called on an empty list.
        EXPECT_TRUE(seam.of(Kind::Question).empty()) << seam.of(Kind::Question).front().question.text.toStdString();
        EXPECT_EQ(host->previewToggles, 0) << "nothing is computed again for a save that cannot happen";
        EXPECT_EQ(presser.presses, before + 1) << "the reason waits for the user";
        EXPECT_TRUE(presser.log.contains(QString::fromUtf8("der Name „Weg.tif“ ist durch einen Ordner belegt")))
            << presser.log.toStdString();
        EXPECT_TRUE(QFileInfo(path("Weg.tif")).isDir());
        EXPECT_EQ(QDir(path("Weg.tif")).entryList(QDir::Files), QStringList{"kept.txt"});
    }
}

TEST_F(ResultOutputTest, TheOptionsResultFolderIsTheStartAndIsNotRemembered) {
    // The setting is stored as a folder: the file name is cut off, so the check at the end expects
    // "elsewhere" and not "elsewhere/x.png". It differs from the options' folder, so the test can
    // tell which of the two the dialog started in.
    saveLastSetting(path("elsewhere/x.png"), "lastDialogPath", true);
    host->folder = path("results");
    QDir().mkpath(host->folder);
    seam.answerFile(path("results/r.tiff"));
    EXPECT_TRUE(quiet([&] { return output->saveResultImage(); }));
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].startPath, path("results") + "/MyImage");
    EXPECT_EQ(loadLastSetting("lastDialogPath"), path("elsewhere"));
    EXPECT_EQ(imageSize(path("results/r.tiff")), QSize(kFullWidth, kFullHeight));
}

TEST_F(ResultOutputTest, TheCropDialogComesFirstAndItsRefusalEndsEverything) {
    host->postProcessingDock = true;
    ProgressWindowWatcher watcher;
    // A status other than 0 is a refused crop; the accepted round below sets 0.
    host->crop.status = 1;
    EXPECT_FALSE(quiet([&] { return output->saveResultImage(); }));
    EXPECT_EQ(host->cropCalls, 1);
    EXPECT_TRUE(seam.requests.empty()) << "no save dialog after a refused crop";
    EXPECT_EQ(counter("m_iImagesSaved"), 0);
    EXPECT_EQ(watcher.shown, 0);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.jpg", "*.tif*", "*.png"}, QDir::Files).isEmpty());

    // Accepted with a real crop: the written picture is the cropped part.
    host->crop.status = 0;
    host->crop.data.bValid = true;
    // The frame is given in fractions of the picture: from the corner at 0, 0 to the half of each
    // side, so 60 x 40 becomes 30 x 20.
    host->crop.data.frame = CropFrame{0.0f, 0.0f, 0.5f, 0.5f};
    seam.answerFile(path("crop.png"));
    EXPECT_TRUE(quiet([&] { return output->saveResultImage(); }));
    EXPECT_EQ(host->cropCalls, 2);
    EXPECT_EQ(imageSize(path("crop.png")), QSize(kFullWidth / 2, kFullHeight / 2));
    // The watcher has run since before the refused save, so one window in total means that the
    // refused round showed none and the accepted one showed its own.
    EXPECT_EQ(watcher.shown, 1);
}

TEST_F(ResultOutputTest, ThePreviewModeQuestion) {
    struct Case {
        const char* name;
        float scale;
        bool sendTo;
        std::optional<Answer> answer; // no value: no question expected
        QSize written;
        int toggles;
    };
    // Two toggles mean that preview mode was switched off to compute the full size and on again
    // after the write; no toggles go with a file of the preview's 30 x 20. Closing the box counts
    // as Nein, so the save still takes place.
    const std::vector<Case> cases = {
        {"full-size preview asks nothing", 1.0f, false, std::nullopt, {kPreviewWidth, kPreviewHeight}, 0},
        {"Ja computes the full size", 0.5f, false, Answer::Accept, {kFullWidth, kFullHeight}, 2},
        {"Nein writes the preview size", 0.5f, false, Answer::Reject, {kPreviewWidth, kPreviewHeight}, 0},
        {"closing the box writes the preview size", 0.5f, false, Answer::Escape, {kPreviewWidth, kPreviewHeight}, 0},
        {"sending asks with its own words", 0.5f, true, Answer::Accept, {kFullWidth, kFullHeight}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.requests.clear();
        host->previewToggles = 0;
        quiet([&] {
            // Each round needs the preview-sized buffer again, whatever the round before left
            // behind.
            host->setPreviewMode(true);
            return 0;
        });
        MP_UI_SetPreviewScale(c.scale);
        // The position in the table goes into the name (preview_0.tiff, preview_1.tiff and so on),
        // so a size read below cannot come from an earlier round's file.
        const QString file = path(QString("preview_%1.tiff").arg(&c - cases.data()));
        if (c.answer)
            seam.answer(*c.answer);
        EXPECT_TRUE(quiet([&] { return output->saveResultImage(file, c.sendTo); }));
        EXPECT_EQ(imageSize(file), c.written);
        EXPECT_EQ(host->previewToggles, c.toggles);
        EXPECT_TRUE(CApplicationSettings::instance()->previewMode.load()) << "preview mode is on again";
        const auto questions = seam.of(Kind::Question);
        ASSERT_EQ(questions.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            const IDialogSeam::Question& q = questions[0].question;
            EXPECT_EQ(q.icon, QMessageBox::Question);
            EXPECT_EQ(q.title, "Warnung");
            EXPECT_EQ(q.text, c.sendTo ? "Preview-Modus! Neu berechnen für SendTo?" : "Preview-Modus! Neu berechnen?");
            EXPECT_EQ(q.acceptText, "Ja");
            EXPECT_EQ(q.rejectText, "Nein");
            EXPECT_TRUE(q.acceptDefault);
        }
        EXPECT_TRUE(seam.of(Kind::SaveFile).empty()) << "a known path needs no dialog";
    }
}

TEST_F(ResultOutputTest, AWriteThatFailsIsNotReportedAsSaved) {
    ContinuePresser presser;
    // A folder at the file's path makes the write fail for every user, including root, whom
    // missing write permission would not stop.
    QDir().mkpath(path("taken.tiff"));
    EXPECT_FALSE(quiet([&] { return output->saveResultImage(path("taken.tiff")); }));
    EXPECT_TRUE(QFileInfo(path("taken.tiff")).isDir());
    EXPECT_GE(presser.presses, 1) << "the writer's error kept the progress window open for the user";

    // The same through the send command: the program is not started with a missing file.
    const QString program = path("editor.sh");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    ASSERT_FALSE(HandOffFolder::path().isEmpty());
    // The send command writes MyImage.tiff in the hand-off folder, so a folder of that name blocks
    // it. The script is a valid executable, which leaves the failed write as the reason for not
    // starting it.
    QDir().mkpath(handOff() + "MyImage.tiff");
    EXPECT_FALSE(quiet([&] { return output->saveResultImageAndSendTo(program); }));
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(counter("m_iImagesExported"), 1) << "the hand-off is counted whatever its outcome";
}

TEST_F(ResultOutputTest, SendingEmptiesTheHandOffFolderAndStartsTheProgramWithTheFile) {
    const QString program = path("editor.sh");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);

    EXPECT_TRUE(quiet([&] { return output->saveResultImageAndSendTo(program); }));
    const QString file = handOff() + "MyImage.tiff";
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, program);
    EXPECT_EQ(launches[0].arguments, QStringList{file});
    EXPECT_EQ(imageSize(file), QSize(kFullWidth, kFullHeight));

    // Left in the folder by anyone: an 8-bit TIFF, a link to a file elsewhere, a file of another kind.
    QFile old(handOff() + "old.tif");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QFile outside(path("outside.tif"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("mine");
    outside.close();
    // Has a TIFF ending, so emptying the folder must remove it, but as a link: the file it points
    // to has to keep its 4 bytes.
    ASSERT_TRUE(QFile::link(path("outside.tif"), handOff() + "planted.tiff"));
    QFile notes(handOff() + "notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    EXPECT_TRUE(quiet([&] { return output->saveResultImageAndSendTo(program); }));
    EXPECT_TRUE(m_console.contains("Remove File: " + handOff() + "old.tif"));
    // QDir::System also lists broken links, so a link left behind would show up even if its target
    // were gone. Files of another kind such as notes.txt survive the emptying.
    const QStringList left = QDir(handOff()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{"MyImage.tiff", "notes.txt"}));
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(QFileInfo(path("outside.tif")).size(), 4) << "a link's target is never touched";
    EXPECT_EQ(launches.size(), 2u);
    EXPECT_EQ(counter("m_iImagesExported"), 2);

    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(handOff()).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST_F(ResultOutputTest, AHandOffFolderThatIsNotOursIsRefused) {
    // A link planted in place of the folder: nothing is written through it, nothing is started.
    QDir().mkpath(path("trap"));
    ASSERT_TRUE(QFile::link(path("trap"), m_runtime + "/ORVANEKestovaExport"));
    EXPECT_EQ(HandOffFolder::path(), QString());
    // /bin/true can be started, so the refusal comes from the hand-off folder and not from the
    // program.
    EXPECT_FALSE(quiet([&] { return output->saveResultImageAndSendTo("/bin/true"); }));
    EXPECT_TRUE(QDir(path("trap")).isEmpty());
    EXPECT_TRUE(launches.empty());

    // A folder of ours that others could read gets mode 0700.
    QFile::remove(m_runtime + "/ORVANEKestovaExport");
    // The mode a new folder gets depends on the umask, so 0755 is set explicitly. Asking for the
    // path then tightens the mode instead of refusing the folder, since it belongs to the user.
    QDir().mkpath(m_runtime + "/ORVANEKestovaExport");
    ::chmod(QFile::encodeName(m_runtime + "/ORVANEKestovaExport").constData(), 0755);
    EXPECT_EQ(HandOffFolder::path(), handOff());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(handOff()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ResultOutputTest, OnlyAnExistingExecutableFileIsStarted) {
    QFile script(path("run.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile plain(path("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QDir().mkpath(path("folder.app"));
    ASSERT_TRUE(QFile::link(path("run.sh"), path("link.sh")));

    struct Case {
        QString program;
        bool started;
    };
    // The program must be a path to a file with its execute bit set; a link to such a file counts.
    // The bare name "sh" is refused, so PATH is not searched. A folder is refused although folders
    // carry execute bits too.
    const std::vector<Case> cases = {
        {path("run.sh"), true},      {path("link.sh"), true},   {path("plain.txt"), false},
        {path("folder.app"), false}, {path("missing"), false}, {"sh", false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        launches.clear();
        EXPECT_EQ(quiet([&] { return output->startProgramDetached(c.program, {"/a/file.tiff"}); }), c.started);
        ASSERT_EQ(launches.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(launches[0].arguments, QStringList{"/a/file.tiff"});
        }
    }
}

TEST_F(ResultOutputTest, TheRealStartHandsTheFileToTheProgramAsItsOnlyArgument) {
    // A program that writes its arguments, one a line, next to itself.
    const QString program = path("records args");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script prints one line per argument, so a path split at its spaces would show as several
    // lines. "$0.out" puts the result next to the script, whose own name holds a space as well.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No launcher is set here, so this object starts the program for real.
    CResultOutput real(host.get());
    // The name holds a space, a semicolon and a command substitution. A shell would split it and
    // create the file "pwned"; passed directly, it arrives character for character.
    const QString file = path("a picture; $(touch " + path("pwned") + ").tiff");
    EXPECT_TRUE(quiet([&] { return real.startProgramDetached(program, {file}); }));
    QFile out(program + ".out");
    // The program runs detached, so the test polls for up to 5 seconds (200 times 25 ms). It waits
    // for content and not just for the file, because the shell creates the output file empty
    // before the loop writes to it.
    for (int i = 0; i < 200 && !(QFileInfo::exists(out.fileName()) && out.size() > 0); ++i)
        QTest::qWait(25);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), file + "\n");
    EXPECT_FALSE(QFileInfo::exists(path("pwned"))) << "no shell reads the path";
}

TEST_F(ResultOutputTest, SendToTheEditorOrASibling) {
    QFile script(path("editor"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // No editor and none chosen in the options: nothing is written or started.
    EXPECT_FALSE(quiet([&] { return output->sendResultImageTo(); }));
    EXPECT_EQ(host->chooserCalls, 1);
    EXPECT_FALSE(QFileInfo::exists(handOff() + "MyImage.tiff"));
    // Chosen in the options' program chooser: sent at once.
    host->editorChosenInOptions = path("editor");
    // The chooser sets the host's editor, and the command reads it again afterwards and goes on to
    // send. The editor stays set, so the next call runs no chooser.
    EXPECT_TRUE(quiet([&] { return output->sendResultImageTo(); }));
    EXPECT_EQ(host->chooserCalls, 2);
    // Known: no chooser.
    EXPECT_TRUE(quiet([&] { return output->sendResultImageTo(); }));
    EXPECT_EQ(host->chooserCalls, 2);

    EXPECT_FALSE(quiet([&] { return output->sendResultImageToKestova(); })) << "no sibling chosen";
    host->sibling = path("editor");
    EXPECT_TRUE(quiet([&] { return output->sendResultImageToKestova(); }));
    // Three of the five calls started something: the editor just chosen, the editor already known,
    // and the sibling.
    ASSERT_EQ(launches.size(), 3u);
    for (const Launch& launch : launches)
        EXPECT_EQ(launch.program, path("editor"));
    EXPECT_TRUE(seam.requests.empty()) << "sending never shows a file dialog";
    // Index 1 is what SetUp's deleted memory gives. Three TIFF files were written since, so a send
    // that noted its format would show here.
    EXPECT_EQ(lastSavedFormatIndex(), 1u) << "sending leaves the format memory alone";
}

TEST_F(ResultOutputTest, ThePageKeepsThePicturesShapeInsideTheMargin) {
    EXPECT_EQ(CResultOutput::pageOrientation(6000, 4000), QPageLayout::Landscape);
    EXPECT_EQ(CResultOutput::pageOrientation(4000, 6000), QPageLayout::Portrait);
    EXPECT_EQ(CResultOutput::pageOrientation(3000, 3000), QPageLayout::Portrait);

    struct Case {
        QSize page;
        QSize picture;
        QRect expected;
    };
    // The margin is 15 on each side, so a 1200 x 800 page leaves 1170 x 770. A 3:2 picture is
    // limited by the height: 770 * 1.5 = 1155, which fits into 1170. The 400 x 400 picture is
    // enlarged to 770 x 770, so small pictures grow to fill the page.
    const std::vector<Case> cases = {
        {{1200, 800}, {6000, 4000}, {15, 15, 1155, 770}},
        {{800, 1200}, {4000, 6000}, {15, 15, 770, 1155}},
        {{1200, 800}, {400, 400}, {15, 15, 770, 770}},
    };
    for (const Case& c : cases) {
        QImage page(c.page, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QImage picture(c.picture, QImage::Format_ARGB32);
        picture.fill(QColor(10, 120, 200));
        const QRect painted = CResultOutput::paintResultPage(&page, picture);
        EXPECT_EQ(painted, c.expected);
        EXPECT_NEAR(double(painted.width()) / painted.height(), double(c.picture.width()) / c.picture.height(), 0.01);
        EXPECT_EQ(page.pixelColor(painted.center()), QColor(10, 120, 200));
        EXPECT_EQ(page.pixelColor(7, 7), QColor(Qt::white)) << "the margin stays empty";
        EXPECT_EQ(page.pixelColor(c.page.width() - 5, c.page.height() - 5), QColor(Qt::white));
    }
}

TEST_F(ResultOutputTest, ThePageImageTakesTheHighBytes) {
    // Two pixels of three 16-bit samples each. The low byte is cut off, not rounded: 0x12ff gives
    // 0x12 and 0x00ff gives 0x00. The first pixel becomes 12 34 ab and the second ff 00 00, both
    // with full alpha.
    std::vector<quint16> pixels = {0x12ff, 0x3400, 0xabcd, 0xffff, 0x0000, 0x00ff};
    const QImage image = CResultOutput::pageImage(ResultSource{pixels.data(), 2, 1, false});
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(0, 0), 0xff1234abu);
    EXPECT_EQ(image.pixel(1, 0), 0xffff0000u);
    EXPECT_TRUE(CResultOutput::pageImage(ResultSource{}).isNull());
}

TEST_F(ResultOutputTest, PrintingWritesAPageOrTellsWhyNot) {
    const QString pdf = path("page.pdf");
    int dialogs = 0;
    bool accept = false;
    std::vector<QPageLayout::Orientation> orientations;
    // The orientation is read inside the dialog callback, so it must be set before the dialog
    // opens. Output goes to a PDF file and needs no printer. The flag is captured by reference, so
    // changing accept later changes the next answer.
    output->setPrintDialog([&](QPrinter* printer) {
        ++dialogs;
        orientations.push_back(printer->pageLayout().orientation());
        EXPECT_GE(printer->resolution(), 300) << "the page is rendered at a printer's resolution";
        printer->setOutputFileName(pdf);
        return accept;
    });
    EXPECT_FALSE(output->printResultImage()) << "the dialog was cancelled";
    EXPECT_FALSE(QFileInfo::exists(pdf));
    accept = true;
    EXPECT_TRUE(output->printResultImage());
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(seam.requests.empty());
    // Two entries, one for the cancelled dialog and one for the accepted one; the third dialog
    // comes after this check.
    EXPECT_EQ(orientations, std::vector<QPageLayout::Orientation>(2, QPageLayout::Landscape))
        << "the picture is wider than high";

    // Without a picture: the memory warning after the dialog, nothing printed.
    CPostProcessing::freeBuffers();
    QFile::remove(pdf);
    EXPECT_FALSE(output->printResultImage());
    EXPECT_EQ(dialogs, 3);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    const auto boxes = seam.of(Kind::Question);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].question.icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].question.title, "Warnung");
    EXPECT_EQ(boxes[0].question.text, "Nicht genug Arbeitsspeicher vorhanden.");
    // No accept text means a box with a single button, the "Ok" of the reject side.
    EXPECT_TRUE(boxes[0].question.acceptText.isEmpty());
    EXPECT_EQ(boxes[0].question.rejectText, "Ok");
}

TEST_F(ResultOutputTest, TheHelpDocumentOfTheLocaleOrTheEnglishOne) {
    const QString program = path("program");
    QDir().mkpath(program + "/help");
    // Creates an empty file, which is enough because the lookup goes by name and existence. The
    // ASSERT leaves only this lambda.
    const auto put = [&](const char* locale) {
        QFile f(program + "/help/orvanehelp3_" + locale + ".pdf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    struct Case {
        const char* locale;
        QString expected;
        bool exists;
    };
    // Starts as true, so the false expected below must have been written by the function.
    bool exists = true;
    // With no document at all, the path returned is the one for the asked locale, not the English
    // one. Once en_GB exists, the same locale falls back to it.
    EXPECT_EQ(CResultOutput::helpDocumentPath(program, "fr_FR", &exists), program + "/help/orvanehelp3_fr_FR.pdf");
    EXPECT_FALSE(exists);
    put("en_GB");
    put("de_DE");
    const std::vector<Case> cases = {
        {"de_DE", program + "/help/orvanehelp3_de_DE.pdf", true},
        {"fr_FR", program + "/help/orvanehelp3_en_GB.pdf", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CResultOutput::helpDocumentPath(program, c.locale, &exists), c.expected);
        EXPECT_EQ(exists, c.exists);
    }

    // The build places the help documents beside the test program as beside the program: the document of the
    // locale is opened, the console names it, and the opening is counted.
    std::vector<QUrl> opened;
    // Notes the address instead of opening a viewer, and reports success.
    output->setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const QString shown = quiet([&] { return output->openHelp(); });
    ASSERT_FALSE(shown.isEmpty());
    // Only the start of the path is checked, because the locale part depends on the machine the
    // test runs on.
    EXPECT_TRUE(shown.startsWith(QCoreApplication::applicationDirPath() + "/help/orvanehelp3_")) << shown.toStdString();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(shown));
    EXPECT_TRUE(m_console.startsWith("Öffne: " + shown));
    EXPECT_EQ(counter("m_iHelpOpened"), 1);
}

TEST_F(ResultOutputTest, TheBuildWritesBothHelpDocuments) {
    for (const char* locale : {"de_DE", "en_GB"}) {
        QFile document(QString(OK_PROGRAM_DIR) + "/help/orvanehelp3_" + locale + ".pdf");
        ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << locale;
        // A PDF file begins with these five bytes. Together with the size check this rules out an
        // empty file or one of another format under the right name.
        EXPECT_TRUE(document.read(5) == "%PDF-") << locale;
        EXPECT_GT(document.size(), 1000) << locale;
    }
}

} // namespace
