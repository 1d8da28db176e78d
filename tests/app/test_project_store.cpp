// The project store as the main window drives it: save, save as, the question about unsaved work, open and
// load with refused input, failed saves that keep the work marked unsaved, the undo points and the removal
// of the undo store at exit.
#include "app/project/CProjectStore.h"
#include "app/style/CStyleEngine.h"
#include "engine/image/mp_codec.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/IProject.h"
#include "model/project/ProjectFiles.h"
#include "model/project/UndoFiles.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/FolderHandle.h"
#include "model/services/HDRStatistic.h"
#include "model/test_exposure_support.h"
#include "pipeline/CPostProcessing.h"
#include "support/acting_user.h"
#include "support/bindfs_folder.h"
#include "support/child_command.h"
#include "support/dialog_seam_double.h"
#include "support/exfat_disk.h"
#include "support/gvfs_share.h"
#include "support/long_preset.h"
#include "support/rclone_mount.h"
#include "support/main_window_double.h"
#include "support/small_tmpfs.h"
#include "support/smbnetfs_share.h"
#include "support/sshfs_share.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>


// Messages and paths show as text when an expectation fails.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Dialogs that answer from fields and record what they were asked.
class RecordingUi : public IProjectUi {
  public:
    RecordingUi() { previous_ = IProjectUi::install(this); }
    ~RecordingUi() override { IProjectUi::install(previous_); }
    QString saveFileName(QWidget*, const QString&, const QString& startPath, const QString&) override {
        asked.push_back("save " + startPath);
        return saveAnswer;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        asked.push_back("open");
        return openAnswer;
    }
    void warnIncomplete(QWidget*) override { warnings.push_back("Projektdateien unvollständig."); }
    void warnIncompatible(QWidget*) override { warnings.push_back("Projektdateien sind nicht kompatibel."); }
    void warnForeign(QWidget*) override { warnings.push_back("foreign"); }
    void warnOtherProject(QWidget*, const QString& text) override { warnings.push_back(text); }
    void warnUnreadable(QWidget*, const QString& text) override { warnings.push_back(text); }
    void tellKeptAside(QWidget*, const QStringList& lines) override { told.push_back(lines); }
    // Asks through the dialogs (the program's own question) where a test says so, else answers at once.
    bool confirmReplace(QWidget* parent, const QString& path) override {
        asked.push_back("replace " + path);
        return replaceThroughDialogs ? IProjectUi::confirmReplace(parent, path) : true;
    }
    int screenWidth() const override { return 1920; }
    bool showsProgress() const override { return false; }

    QString saveAnswer, openAnswer;
    bool replaceThroughDialogs = false;
    std::vector<QString> asked, warnings;
    std::vector<QStringList> told; // what each save that kept something aside told, after its progress

  private:
    IProjectUi* previous_ = nullptr;
};

CExposureSeries* makeSeries(int w, int h) {
    auto* series = new CExposureSeries();
    auto* p = new CExposure();
    p->m_iWidth = w;
    p->m_iHeight = h;
    p->m_iPreviewWidth = std::max(1, w / 4);
    p->m_iPreviewHeight = std::max(1, h / 4);
    EXPECT_TRUE(p->Allocate());
    p->Clear();
    uint32_t s = 3;
    for (size_t i = 0; i < size_t(w) * h * 3; ++i) {
        s = s * 1664525u + 1013904223u;
        p->m_pImage[i] = static_cast<uint16_t>(20000 + (i % 3) * 9000 + (s >> 26));
    }
    for (size_t i = 0; i < size_t(w) * h; ++i)
        p->m_pMaskMap[i] = static_cast<int16_t>(i % 50);
    p->m_fileName = "IMG_0001.tif";
    p->m_filePath = "/photos/IMG_0001.tif";
    p->m_bMaster = p->m_bActive = true;
    p->m_fGlobalWeight = 0.5f;
    p->m_fExposureValue = 1.25f;
    series->m_exposures.append(p);
    series->m_pMaster = p;
    series->m_iWidth = w;
    series->m_iHeight = h;
    series->m_iPreviewWidth = p->m_iPreviewWidth;
    series->m_iPreviewHeight = p->m_iPreviewHeight;
    return series;
}

bool hasMessage(const oktest::ModelProgressRecorder& r, const QString& text, int kind, int step) {
    for (const auto& m : r.messages)
        if (m.text == text && m.kind == kind && m.step == step)
            return true;
    return false;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a save that say what it kept aside: information, which asks for nothing.
std::vector<QString> keptLines(const oktest::ModelProgressRecorder& recorder) {
    std::vector<QString> lines;
    for (const auto& m : recorder.messages)
        if (m.kind == 0 && (m.text.contains(QString::fromUtf8("“ erhalten")) || m.text.contains("is kept as")))
            lines.push_back(m.text);
    return lines;
}

// The notes of a save that kept something aside, in both languages: %1 where it stood, %2 where it is kept.
const struct KeptNotes {
    const char* locale;
    const char* dataFolder; // the folder under the data folder's name (%1 is also where the data now stand)
    const char* leftover;   // a folder under a name of the project's leftovers
    const char* leftoverFile;
    const char* file;        // the user's file under the project file's name
    const char* othersFile;  // another user's file there
} kKeptNotes[] = {
    {"de_DE",
     "Der Ordner „%1“ lässt sich nicht als der zuletzt gespeicherte Datenordner dieses Projekts erkennen und bleibt "
     "als „%2“ erhalten; die Daten des Projekts stehen jetzt unter „%1“. Wenn Sie ihn nicht brauchen, können Sie ihn "
     "löschen.",
     "„%1“ lässt sich nicht als Rest eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine Kopie "
     "seiner Daten sein oder ein Rest einer älteren Programmversion) und bleibt als „%2“ erhalten. Wenn Sie ihn "
     "nicht brauchen, können Sie ihn löschen.",
     "„%1“ lässt sich nicht als Projektdatei eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine "
     "Kopie oder eine frühere Fassung sein) und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie "
     "löschen.",
     "Die Datei „%1“ lässt sich nicht als die zuletzt gespeicherte Projektdatei dieses Projekts erkennen und bleibt "
     "als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.",
     "Die Datei „%1“ gehört einem anderen Benutzer und bleibt als „%2“ erhalten."},
    {"en_GB",
     "The folder “%1” could not be recognised as this project's last saved data folder and is kept as “%2”; the "
     "project's data now stand under “%1”. If you do not need it, you may delete it.",
     "“%1” could not be recognised as what a cut-off save of this project left (it may be a copy of its data, or what "
     "an older version of the program left) and is kept as “%2”. If you do not need it, you may delete it.",
     "“%1” could not be recognised as the project file of a cut-off save of this project (it may be a copy or an "
     "earlier version) and is kept as “%2”. If you do not need it, you may delete it.",
     "The file “%1” could not be recognised as this project's last saved project file and is kept as “%2”. If you do "
     "not need it, you may delete it.",
     "The file “%1” belongs to another user and is kept as “%2”."},
};

class SaveChild;
struct SaveRound;

class ProjectStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        oktest::startEngine(4);
        MP_UI_SetCompressTemp(1);
        MP_UI_SetCompressionLevel(1);
        MP_UI_SetUndoFlag(0);
        ASSERT_TRUE(dir_.isValid());
        window_.stats = &stats_;
        window_.exposureDock = true;
        window_.kernelName = "MP_calcPixelHDRaverage";
        saveAct_.setEnabled(true);
        store_ = std::make_unique<CProjectStore>(nullptr, &saveAct_, &getUndoAct_);
        removeDir(settings_);
    }
    void TearDown() override {
        SetSideFileWriteLimit(-1);
        FolderHandle::answerAs({});
        removeDir(settings_);
    }
    // Runs `fn` with the console captured; returns what it printed.
    template <typename Fn> std::string console(Fn fn) {
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }
    QString project() const { return dir_.path() + "/Test.orvaneProject"; }
    QString data() const { return dir_.path() + "/Test.orvanedata"; }
    bool saveAs(const QString& answer) {
        ui_.saveAnswer = answer;
        bool ok = false;
        console([&] { ok = store_->saveProjectAs(); });
        return ok;
    }

    // Opens `file` with no work open, as the user does: the width of the series it brings, or -1 when it
    // warned or brought none.
    int widthOpened(const QString& file) {
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        console([&] { store_->openProject(file); });
        return ui_.warnings.empty() && window_.series() ? window_.series()->m_iWidth : -1;
    }

    // Empties the group folder `group` and saves the user's projects Holiday (64 x 48) and Trip (40 x 30) in
    // it; Holiday's data folder is the user's, readable by the group, so that its files are not another
    // member's to remove.
    void saveHolidayAndTrip(const QString& group);
    // Saves the project the store names with a new picture of `size`, its texts in the language `locale`; true
    // when it saved.
    bool saveInLanguage(const char* locale, QSize size = QSize(24, 16));
    // Saves the project the store names with a new 24 x 16 picture, cut off once its new project file is
    // written, as a save whose process ended there: its new data folder and its new project file stay beside
    // the project, under the names of its leftovers given in `folderName` and `fileName` (renamed on the file
    // system, each stays the folder and file the save made; an empty name is filled in with a fresh one of
    // the pattern). True when the save was cut off there.
    bool saveCutOff(QString* folderName, QString* fileName);
    bool saveCutOff(QString folderName, QString fileName) { return saveCutOff(&folderName, &fileName); }
    // Saves the project the store names with the picture the window holds, cut off at `at` as a save whose process
    // ended there; true when it was.
    bool saveCutOffAt(ProjectStep at);
    // Saves the project the store names, as a save whose process may end where a step hook throws SaveCutOff;
    // true when it ended there.
    bool saveUntilCutOff();
    // A new project Trip and two more saves in `folder`, each but the first after the project was opened again
    // once `remount` has run (the disk plugged out and in, which a store holding nothing of it then meets);
    // each whole, saying nothing, and the project opens as last saved, with nothing beside it.
    void saveThreeTimes(const QString& folder, const std::function<bool()>& remount);
    // Work on a picture of `size` with `points` undo points set, which a history dock lists.
    void workWithUndoPoints(QSize size, int points) {
        CExposureSeries* series = makeSeries(size.width(), size.height());
        window_.replaceSeries(series);
        ASSERT_TRUE(series->Allocate()); // the result the thumbnails show
        window_.timelineDock = true;
        for (int i = 0; i < points; ++i)
            console([&] { ASSERT_TRUE(store_->saveUndoLevel()); });
    }
    // A store as after a new start of the program: it holds nothing of any project.
    void freshStore() { store_ = std::make_unique<CProjectStore>(nullptr, &saveAct_, &getUndoAct_); }
    // Saves the project the store names with a picture `width` wide (20 high), as Ctrl+S does, in the language
    // installed; its error lines go to `errors` and what it kept aside to `kept` (each may be null).
    bool saveWithLines(int width, std::vector<QString>* errors = nullptr, std::vector<QString>* kept = nullptr) {
        window_.replaceSeries(makeSeries(width, 20));
        saveAct_.setEnabled(true);
        oktest::ModelProgressRecorder progress;
        bool ok = false;
        console([&] { ok = store_->saveProject(); });
        if (errors)
            *errors = errorLines(progress);
        if (kept)
            *kept = keptLines(progress);
        return ok;
    }
    // Saves the project the store names once for each width in `widths` (pictures 20 high), in the language
    // `locale`, each without an error line; what the saves kept aside and said.
    std::vector<QString> keptBySaves(const char* locale, std::initializer_list<int> widths);
    // Pulls the card `disk` out during a save of the project the store names (in `folder`, a picture `width` wide)
    // once the save reached `at` (none: before the save), its texts in the language `locale`: the save fails with the
    // error lines `expected`, and the window then holds nothing of the dead card. The card is put in again, and a
    // save of a picture `next` wide says nothing, keeps nothing aside and leaves nothing beside the project.
    // With `dropAt`, the kernel drops the card's entries from its caches once the save reached that step, before.
    void pullDuringASave(oktest::ExfatDisk& disk, const QString& folder, std::optional<ProjectStep> at,
                         const char* locale, int width, const std::vector<QString>& expected, int next,
                         std::optional<ProjectStep> dropAt = std::nullopt);
    // A plain user's process (`uid`, his private folder `runtime`, given to him here) saves a new project at `trip`
    // and two more, each opened first, of pictures 21, 22 and 23 wide, with `remount` after each save: each save is
    // whole, and the project's folder as root sees it (`seen`) holds nothing beside the project. The round of the
    // user's process goes to `round`, for more.
    void threeSavesOfAPlainUser(SaveChild& child, uid_t uid, const QTemporaryDir& runtime, const QString& trip,
                                const QString& seen, const std::function<bool()>& remount, SaveRound* round);
    // Runs `rows` in a group folder (makeGroupFolder) on each disk the user may share with another member of his group:
    // an ordinary disk, which keeps owners and numbers; the seam's answers of a disk that keeps owners but not its numbers
    // (a FUSE driver's); and a real group folder through bindfs (where it cannot be mounted, that is said).
    void onEveryGroupDisk(const std::function<void(const QString& group)>& rows);
    // Saves of Trip and its copy Trip2 in `folder` in turn, each killed at a random step, another member renaming the
    // other project's entries to the saved one's names before each round where `membersRenames` says so.
    // On a disk that answers as `answers` says (in this process and in the saving ones).
    void killsInTurn(const QString& folder, bool membersRenames, const FileSystemAnswers& answers = {});
    void membersRenames(const QString& group);
    void plantedOrFakedRecords(const QString& group);
    // Saves a 40 x 30 picture as the project Trip in the folder DCIM of the card `disk`, the window holding it; with
    // `reopened`, the card put in again and the project opened anew, as after a new start.
    void saveTripOnCard(oktest::ExfatDisk& disk, bool reopened);
    // The end of the saves of Trip in `folder`, on a card: no box was shown, nothing stands kept aside or left beside
    // the project, and once the card is put in again (`remount`) the project opens as last saved, `width` wide.
    void endsWhole(const QString& folder, const std::function<bool()>& remount, int width);

    QTemporaryDir dir_;
    const QString settings_ = CApplicationSettings::settingsFolder();
    HDRStatistic stats_{dir_.path() + "/"};
    oktest::RecordingMainWindow window_;
    RecordingUi ui_;
    QAction saveAct_{"Projekt speichern"};
    QAction getUndoAct_{"Undopunkt holen"};
    std::unique_ptr<CProjectStore> store_;
};

TEST_F(ProjectStoreTest, SaveAsNamesTheFileAndWritesTheFrameKeys) {
    window_.replaceSeries(makeSeries(64, 48));
    window_.exposureDock = false;
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    EXPECT_EQ(store_->m_sProjectFile, project());
    EXPECT_TRUE(QFileInfo(project()).isFile());
    EXPECT_TRUE(QFileInfo(data()).isDir());
    EXPECT_TRUE(QFileInfo(data() + "/CMap0000.dat").isFile());
    EXPECT_FALSE(saveAct_.isEnabled());
    EXPECT_EQ(stats_.counter("m_iProjectsSaved"), 1);
    EXPECT_GE(window_.titleUpdates, 1);

    QSettings s(project(), QSettings::IniFormat);
    EXPECT_EQ(s.value("Version").toInt(), 300);
    EXPECT_TRUE(s.value("PostProcessing").toBool()) << "the exposure dock was hidden";
    EXPECT_EQ(s.value("SaveMode").toInt(), 8);
    EXPECT_EQ(s.value("ExposureSeries/Size").toInt(), 1);

    const struct {
        const char* answer;
        const char* file;
    } names[] = {{"/Test.ORVANEPROJECT", "/Test.ORVANEPROJECT.orvaneProject"},
                 {"/Other.orvaneProject", "/Other.orvaneProject"}};
    for (const auto& n : names) {
        ASSERT_TRUE(saveAs(dir_.path() + n.answer));
        EXPECT_EQ(store_->m_sProjectFile, dir_.path() + n.file);
    }
    EXPECT_TRUE(QFileInfo(dir_.path() + "/Test.ORVANEPROJECT.orvanedata").isDir());
    EXPECT_EQ(stats_.counter("m_iProjectsSaved"), 3);

    // A cancelled dialog changes nothing.
    saveAct_.setEnabled(true);
    EXPECT_FALSE(saveAs(QString()));
    EXPECT_EQ(store_->m_sProjectFile, dir_.path() + "/Other.orvaneProject");
    EXPECT_EQ(stats_.counter("m_iProjectsSaved"), 3);
    EXPECT_TRUE(saveAct_.isEnabled());
}

TEST_F(ProjectStoreTest, ARoundTripBringsBackTheSeriesAndTheModeOfTheFile) {
    window_.replaceSeries(makeSeries(96, 64));
    std::vector<uint16_t> expected(window_.series()->m_exposures.first()->m_pImage,
                                   window_.series()->m_exposures.first()->m_pImage + 96 * 64 * 3);
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    ASSERT_EQ(MP_PackImage(expected.data(), 96, 64, 8), 0);
    ASSERT_EQ(MP_UnpackImage(expected.data(), 96, 64, 8), 0);
    window_.replaceSeries(nullptr);

    RecordingUi ui;
    oktest::RecordingMainWindow fresh;
    fresh.kernelName = "MP_calcPixelHDRaverage";
    fresh.operatorBlock[0 * 256] = 0.25f;
    fresh.operatorBlock[1 * 256] = 0.5f;
    fresh.operatorBlock[3 * 256] = 0.75f;
    QAction save, getUndo;
    save.setEnabled(true);
    CProjectStore store(nullptr, &save, &getUndo);
    oktest::ModelProgressRecorder progress;
    std::string out;
    {
        // The result is computed once with the dock's operator and its slots.
        oktest::KernelRecorder kernels;
        kernels.runKernels = true;
        out = console([&] { store.openProject(project()); });
        ASSERT_EQ(kernels.names(), std::vector<std::string>{"MP_calcPixelHDRaverage"});
        const MP_KernelCall& c = kernels.calls[0].call;
        EXPECT_FLOAT_EQ(c.params.p[0][0], 0.25f);
        EXPECT_FLOAT_EQ(c.params.p[1][0], 0.5f);
        EXPECT_FLOAT_EQ(c.params.p[3][0], 0.75f);
    }
    EXPECT_NE(out.find("Loading with Mode: 8"), std::string::npos);
    ASSERT_NE(fresh.series(), nullptr);
    ASSERT_EQ(fresh.series()->m_exposures.size(), 1);
    const CExposure& p = *fresh.series()->m_exposures.first();
    EXPECT_EQ(std::vector<uint16_t>(p.m_pImage, p.m_pImage + 96 * 64 * 3), expected);
    EXPECT_EQ(p.m_fGlobalWeight, 0.5f);
    EXPECT_EQ(p.m_fExposureValue, 1.25f);
    EXPECT_EQ(fresh.series()->m_hdrKernelName, "MP_calcPixelHDRaverage");
    EXPECT_EQ(fresh.series()->m_hdrParameters[3][0], 0.75f);
    EXPECT_TRUE(hasMessage(progress, "Projekt geladen", 0, 10));
    EXPECT_FALSE(save.isEnabled());
    EXPECT_EQ(fresh.shownLoaded, std::vector<QString>{"1|0|0"});
    EXPECT_TRUE(ui.warnings.empty());

    // A file without "SaveMode" is read with mode 3; the next save writes 8 again.
    {
        QSettings s(project(), QSettings::IniFormat);
        s.remove("SaveMode");
    }
    const std::string old = console([&] { store.openProject(project()); });
    EXPECT_NE(old.find("Loading with Mode: 3"), std::string::npos);
    EXPECT_EQ(store.m_iSaveMode, 3);
    console([&] { EXPECT_TRUE(store.saveProjectFile()); });
    EXPECT_EQ(QSettings(project(), QSettings::IniFormat).value("SaveMode").toInt(), 8);
}

TEST_F(ProjectStoreTest, RefusedFilesLeaveTheWorkAsItWas) {
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    const QString good = project() + ".good";
    ASSERT_TRUE(QFile::copy(project(), good));
    const QString incompatible = "Projektdateien sind nicht kompatibel.";
    const struct {
        const char* name;
        const char* key;
        QVariant value; // invalid: the key is removed
    } cases[] = {
        {"version 299", "Version", 299},
        {"no version", "Version", QVariant()},
        {"width -1", "ExposureSeries/Width", -1},
        {"size 0 x 100", "ExposureSeries/Width", 0},
        {"size 100000 x 100000", "ExposureSeries/Width", 100000},
        {"preview larger than the picture", "ExposureSeries/WidthPrev", 65},
        {"scale NaN", "ExposureSeries/ScalingFactor", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(project());
        ASSERT_TRUE(QFile::copy(good, project()));
        {
            QSettings s(project(), QSettings::IniFormat);
            if (c.value.isValid())
                s.setValue(c.key, c.value);
            else
                s.remove(c.key);
            if (QString(c.name) == "size 100000 x 100000")
                s.setValue("ExposureSeries/Height", 100000);
        }
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        const QString path = store_->m_sProjectFile;
        console([&] { store_->openProject(project()); });
        EXPECT_EQ(ui_.warnings, std::vector<QString>{incompatible});
        EXPECT_EQ(store_->m_sProjectFile, path);
        EXPECT_EQ(window_.series(), nullptr);
    }

    // A missing data folder.
    QFile::remove(project());
    ASSERT_TRUE(QFile::copy(good, project()));
    ASSERT_TRUE(QDir().rename(data(), data() + ".away"));
    ui_.warnings.clear();
    const QString path = store_->m_sProjectFile;
    console([&] { store_->openProject(project()); });
    EXPECT_EQ(ui_.warnings, std::vector<QString>{"Projektdateien unvollständig."});
    EXPECT_EQ(store_->m_sProjectFile, path);
    ASSERT_TRUE(QDir().rename(data() + ".away", data()));

    // A damaged side file: the kind-2 line names it, found before the work is given up, which stays.
    QFile cmap(data() + "/CMap0000.dat");
    ASSERT_TRUE(cmap.resize(cmap.size() - 1));
    oktest::ModelProgressRecorder progress;
    window_.replaceSeries(makeSeries(32, 24));
    CExposureSeries* kept = window_.series();
    const int before = window_.newProjects;
    console([&] { store_->openProject(project()); });
    EXPECT_TRUE(hasMessage(progress, "CMap0000.dat: Projekt could not be loaded", 2, 10));
    EXPECT_EQ(window_.series(), kept);
    EXPECT_EQ(window_.newProjects, before) << "the work is kept";
}

TEST_F(ProjectStoreTest, FailedSavesKeepTheWorkMarkedUnsavedAndTheOldFiles) {
    window_.replaceSeries(makeSeries(600, 500));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    const QByteArray oldCmap = readAll(data() + "/CMap0000.dat");
    const QByteArray oldProject = readAll(project());
    ASSERT_FALSE(oldCmap.isEmpty());
    window_.exposureDock = false; // the new save would change "PostProcessing"

    // A write that fails after 1 MB (raw files, so the image file passes that size).
    MP_UI_SetCompressTemp(0);
    SetSideFileWriteLimit(1 << 20);
    saveAct_.setEnabled(true);
    {
        oktest::ModelProgressRecorder progress;
        bool ok = true;
        console([&] { ok = store_->saveProject(); });
        EXPECT_FALSE(ok);
        // The test's limit gives the system no reason to name.
        EXPECT_TRUE(hasMessage(
            progress, "Dateifehler: Eine Datei konnte nicht geschrieben werden: der Grund ist nicht bekannt", 2, 9));
        EXPECT_FALSE(hasMessage(progress, "Projekt gespeichert", 0, 9));
    }
    SetSideFileWriteLimit(-1);
    MP_UI_SetCompressTemp(1);
    EXPECT_TRUE(saveAct_.isEnabled());
    EXPECT_EQ(readAll(data() + "/CMap0000.dat"), oldCmap);
    EXPECT_EQ(readAll(project()), oldProject) << "the project file of the last good save stays";
    EXPECT_FALSE(QFileInfo::exists(project() + ".new"));

    // A data-folder path occupied by a file.
    store_->m_sProjectFile = dir_.path() + "/Blocked.orvaneProject";
    QFile blocker(dir_.path() + "/Blocked.orvanedata");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    oktest::ModelProgressRecorder progress;
    bool ok = true;
    console([&] { ok = store_->saveProjectFile(); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(hasMessage(progress,
                           "Dateifehler: " + dir_.path() +
                               QString::fromUtf8("/Blocked.orvanedata konnte nicht erstellt werden: der Name "
                                                 "„Blocked.orvanedata“ ist durch eine Datei belegt"),
                           2, 9));
    EXPECT_TRUE(saveAct_.isEnabled());
}

TEST_F(ProjectStoreTest, ASaveWritesOnlyNewFilesOfItsOwnAndKeepsTheFilesModes) {
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    const QString cmap = data() + "/CMap0000.dat", mwmap = data() + "/MWMap0000.dat";

    // A crafted bundle: links named as staging files of a save, pointing outside the project.
    QTemporaryDir outside;
    const QString kept = outside.path() + "/kept.txt", missing = outside.path() + "/missing.txt",
                  keptToo = outside.path() + "/kept-too.txt";
    for (const QString& path : {kept, keptToo}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's file\n");
    }
    ASSERT_TRUE(QFile::link(kept, cmap + ".new"));
    ASSERT_TRUE(QFile::link(missing, mwmap + ".new"));
    ASSERT_TRUE(QFile::link(keptToo, project() + ".new"));
    // A private project under the usual mask.
    for (const QString& path : {project(), cmap, mwmap})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    const mode_t mask = ::umask(022);

    window_.series()->m_exposures.first()->m_fExposureValue = 2.5f; // a change that must reach the disk
    saveAct_.setEnabled(true);
    bool ok = false;
    console([&] { ok = store_->saveProject(); });
    ::umask(mask);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readAll(kept), "someone else's file\n");
    EXPECT_EQ(readAll(keptToo), "someone else's file\n");
    EXPECT_FALSE(QFileInfo::exists(missing));
    for (const QString& path : {project(), cmap, mwmap}) {
        SCOPED_TRACE(path.toStdString());
        const QFileInfo info(path);
        EXPECT_TRUE(info.isFile() && !info.isSymLink());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "the replaced file keeps its mode";
    }
    // Nothing but the project's own files and the links that were there.
    EXPECT_EQ(QDir(data()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"CMap0000.dat", "CMap0000.dat.new", "MWMap0000.dat", "MWMap0000.dat.new", "project.id",
                           "project.place", "project.state"}));

    // The saved project loads with the change.
    window_.replaceSeries(nullptr);
    console([&] { store_->openProject(project()); });
    ASSERT_NE(window_.series(), nullptr);
    ASSERT_EQ(window_.series()->m_exposures.size(), 1);
    EXPECT_EQ(window_.series()->m_exposures.first()->m_fExposureValue, 2.5f);
    EXPECT_TRUE(ui_.warnings.empty());

    // A new project gets what any new file gets under the mask.
    const mode_t wide = ::umask(022);
    ASSERT_TRUE(saveAs(dir_.path() + "/Fresh"));
    ::umask(wide);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir_.path() + "/Fresh.orvaneProject").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Clicks the named button of the modal save question once it shows, through its window.
void answerQuestion(const QString& buttonName, QStringList* texts, QString* sheet) {
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerQuestion(buttonName, texts, sheet);
            return;
        }
        *sheet = box->styleSheet();
        if (!qEnvironmentVariableIsEmpty("OK_GRAB_DIR"))
            box->grab().save(qEnvironmentVariable("OK_GRAB_DIR") + "/save_question.png");
        texts->clear();
        *texts << box->text() << box->informativeText();
        for (QAbstractButton* b : box->buttons())
            *texts << b->text();
        if (buttonName.isEmpty()) {
            box->close();
            return;
        }
        QAbstractButton* button = box->findChild<QAbstractButton*>(buttonName);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(box, button->rect().center()));
    });
}

TEST_F(ProjectStoreTest, TheSaveQuestionReturnsWhatHappened) {
    CStyleEngine styles; // resolves the box's sheet, as in the program
    window_.replaceSeries(makeSeries(64, 48));
    QStringList texts;
    QString sheet;

    const struct {
        const char* name;
        const char* button; // "" closes the box
        const char* saveAnswer;
        bool occupied; // the save fails
        int expected;
    } cases[] = {
        {"Ja and a good save", "yes", "/Asked", false, 1},
        {"Nein", "no", "", false, 0},
        {"closed", "", "", false, 0},
        {"Abbrechen", "cancel", "", false, -1},
        {"Ja and a cancelled save as", "yes", "", false, -1},
        {"Ja and a failed save", "yes", "/Failing", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_->m_sProjectFile.clear();
        ui_.saveAnswer = QString(c.saveAnswer).isEmpty() ? QString() : dir_.path() + c.saveAnswer;
        if (c.occupied) {
            QFile f(dir_.path() + "/Failing.orvanedata");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        answerQuestion(c.button, &texts, &sheet);
        int result = 99;
        console([&] { result = store_->askSaveProject(); });
        EXPECT_EQ(result, c.expected);
    }
    EXPECT_EQ(texts, QStringList({"Warnung", "Projekt nicht gespeichert. Speichern?", "Ja", "Nein", "Abbrechen"}));
    EXPECT_FALSE(sheet.contains("STYLE_")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("min-width:85px"));

    answerQuestion("no", &texts, &sheet);
    int result = 99;
    console([&] { result = store_->askSaveProject(false); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(texts, QStringList({"Warnung", "Projekt nicht gespeichert. Speichern?", "Ja", "Nein"}));
}

TEST_F(ProjectStoreTest, ClearUndoRemovesOnlyPointFolders) {
    QTemporaryDir outside;
    QFile keep(outside.path() + "/keep.dat");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("k");
    keep.close();
    for (const char* name : {"temp0/undo.orvanedata", "temp12", "mytemporary", "temp", "temp1a"})
        ASSERT_TRUE(QDir().mkpath(settings_ + name));
    QFile file(settings_ + "temp5");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(settings_ + "temp7").constData()),
              0);
    console([&] { store_->clearUndo(); });
    EXPECT_FALSE(QFileInfo::exists(settings_ + "temp0"));
    EXPECT_FALSE(QFileInfo::exists(settings_ + "temp12"));
    for (const char* name : {"mytemporary", "temp", "temp1a", "temp5"})
        EXPECT_TRUE(QFileInfo::exists(settings_ + name)) << name;
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/keep.dat"));
    EXPECT_EQ(window_.dockCalls.back(), "clear");
}

TEST_F(ProjectStoreTest, UndoPointsAreSavedLoadedAndTakenBack) {
    const struct {
        int level;
        const char* icon;
    } icons[] = {{-1, "UndoLaden"}, {0, "UndoLaden01"}, {9, "UndoLaden10"}, {10, "UndoLaden10p"}, {25, "UndoLaden10p"}};
    for (const auto& i : icons)
        EXPECT_EQ(CProjectStore::undoIconName(i.level), i.icon);

    CExposureSeries* series = makeSeries(120, 80);
    window_.replaceSeries(series);
    // The result the thumbnail shows: the series' own image buffers.
    series->m_iWidth = 120;
    series->m_iHeight = 80;
    ASSERT_TRUE(series->Allocate());
    window_.timelineDock = true;
    store_->m_sProjectFile = "/work/of/the/user.orvaneProject";
    saveAct_.setEnabled(true);
    for (int i = 0; i < 3; ++i)
        console([&] { store_->setUndo(); });
    EXPECT_EQ(store_->m_iUndoLevel, 2);
    EXPECT_EQ(window_.counter, 2);
    EXPECT_TRUE(getUndoAct_.isEnabled());
    EXPECT_EQ(store_->m_sProjectFile, "/work/of/the/user.orvaneProject");
    EXPECT_TRUE(saveAct_.isEnabled());
    ASSERT_EQ(window_.undoEntries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QString point = settings_ + QString("temp%1/").arg(i);
        SCOPED_TRACE(point.toStdString());
        EXPECT_EQ(QSettings(point + "undo.orvaneProject", QSettings::IniFormat).value("SaveMode").toInt(), 8);
        EXPECT_EQ(QImage(point + "undo.jpg").size(), QSize(640, 480));
        if (i == 0 && !qEnvironmentVariableIsEmpty("OK_GRAB_DIR"))
            QImage(point + "undo.jpg").save(qEnvironmentVariable("OK_GRAB_DIR") + "/undo.png");
        EXPECT_EQ(QFileInfo(point + "undo.dat").size(), 115200);
        EXPECT_FALSE(QSettings(point + "datetime.ini", QSettings::IniFormat).value("datetime").toString().isEmpty());
        EXPECT_EQ(window_.undoEntries[i].index, i);
        EXPECT_EQ(window_.undoEntries[i].thumbnail.size(), size_t(160) * 120 * 3);
    }

    // Taking one back loads point 2 and asks the dock to remove it; the store stays as it was.
    window_.onNewProject = [&] { window_.replaceSeries(nullptr); };
    window_.dockLastIndex = 2;
    window_.dockCalls.clear();
    console([&] { store_->getUndo(); });
    EXPECT_EQ(window_.dockCalls.front(), "setLoading 1");
    EXPECT_EQ(window_.removedUndoPoints, std::vector<int>{2});
    ASSERT_NE(window_.series(), nullptr);
    EXPECT_EQ(window_.series()->m_exposures.size(), 1);
    EXPECT_EQ(store_->m_iUndoLevel, 2) << "the dock's removal lowers the level";
    EXPECT_EQ(window_.dockLastIndex, 2);
    EXPECT_EQ(store_->m_sProjectFile, "/work/of/the/user.orvaneProject");
    EXPECT_TRUE(saveAct_.isEnabled());

    // Pruning hands the dock's answer to dropOldest.
    window_.dropAnswer = 2;
    window_.maxUndo = 1;
    window_.dockCalls.clear();
    store_->pruneUndoLevels();
    EXPECT_EQ(window_.dockCalls, std::vector<QString>{"dropOldest 1 0 2"});

    // A point whose files went is not loaded, and the work stays; the point's own line says why (no box).
    removeDir(settings_ + "temp1");
    CExposureSeries* current = window_.series();
    ui_.warnings.clear();
    oktest::ModelProgressRecorder progress;
    console([&] { EXPECT_FALSE(store_->loadUndoLevel(1)); });
    EXPECT_EQ(ui_.warnings, std::vector<QString>{});
    EXPECT_EQ(errorLines(progress),
              std::vector<QString>{QString::fromUtf8("Der Undopunkt lässt sich nicht laden: seine Dateien sind "
                                                     "unvollständig oder beschädigt. Die Arbeit bleibt, wie sie ist.")});
    EXPECT_EQ(window_.series(), current);
}

TEST_F(ProjectStoreTest, AFailedPointLeavesNoFolderAndNoEntry) {
    window_.replaceSeries(makeSeries(64, 48));
    window_.timelineDock = true;
    // The point's project folder cannot be made: its name is taken by a file.
    ASSERT_TRUE(QDir().mkpath(settings_));
    QFile blocker(settings_ + "temp0");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool ok = true;
    console([&] { ok = store_->saveUndoLevel(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(store_->m_iUndoLevel, -1);
    EXPECT_FALSE(getUndoAct_.isEnabled());
    EXPECT_TRUE(window_.undoEntries.empty());
    QFile::remove(settings_ + "temp0");

    // A side file that fails: the folder goes too.
    SetSideFileWriteLimit(16);
    console([&] { ok = store_->saveUndoLevel(); });
    SetSideFileWriteLimit(-1);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFileInfo::exists(settings_ + "temp0"));
    EXPECT_EQ(store_->m_iUndoLevel, -1);
    EXPECT_TRUE(window_.undoEntries.empty());
}

TEST_F(ProjectStoreTest, ProjectsCarryTheirUndoPointsWhenTheFlagIsSet) {
    ASSERT_NO_FATAL_FAILURE(workWithUndoPoints(QSize(64, 48), 2));
    MP_UI_SetUndoFlag(1);
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    MP_UI_SetUndoFlag(0);
    EXPECT_TRUE(QFileInfo(data() + "/temp0/undo.orvaneProject").isFile());
    EXPECT_TRUE(QFileInfo(data() + "/temp1/undo.dat").isFile());
    EXPECT_EQ(QSettings(data() + "/timeline.ini", QSettings::IniFormat).value("undolevel").toInt(), 1);

    // "undolevel" claims far more than the folder holds, and one thumbnail is damaged.
    QSettings(data() + "/timeline.ini", QSettings::IniFormat).setValue("undolevel", 49999);
    QFile dat(data() + "/temp1/undo.dat");
    ASSERT_TRUE(dat.resize(100));
    removeDir(settings_);
    window_.undoEntries.clear();
    window_.replaceSeries(nullptr);
    console([&] { store_->openProject(project()); });
    EXPECT_EQ(store_->m_iUndoLevel, 1);
    ASSERT_EQ(window_.undoEntries.size(), 2u);
    EXPECT_EQ(window_.undoEntries[1].thumbnail, std::vector<quint16>(160 * 120 * 3, 0)) << "black";
    EXPECT_TRUE(window_.undoEntries[1].updateTitleNow);
    EXPECT_TRUE(QFileInfo(settings_ + "temp1/undo.orvaneProject").isFile());
}


// --- saves cut off by a kill ------------------------------------------------------------------------------

// The sizes of the last good project and of the save that is cut off.
const QSize kOldSize(80, 60), kNewSize(40, 30);

// One round of the child below: the project it saves, opened first as the window opens it (else saved as the
// store takes the file under its name), the size of the picture it saves, and the file change its save is
// killed at (0: never; below 0: the child ends).
struct SaveRound {
    int killAt = 0;
    bool open = false;
    bool fromWrittenFile = false; // killAt counts the changes from the new project file written on
    int width = 0, height = 0;
    FileSystemAnswers answers{}; // what the file system the round runs on answers
    char project[1024] = {};
    // A round of a plain user: the whole process takes `uid` before it opens and saves (0: it stays root), with
    // `runtime` as its private working folder; the open must bring a picture `opened` wide (else the child ends
    // with exit code 7), and the save's side files fail past `sideFileLimit` bytes (-1: never).
    uid_t uid = 0;
    char runtime[512] = {};
    int opened = 0;
    qint64 sideFileLimit = -1;
    // Undo points the work gets before the save, which carries them (the engine's undo flag set).
    int undoPoints = 0;
};

// The call a save's child makes where its new project file is written (ProjectStep::ProjectFileWritten), which
// its tracer takes for the mark from which a round that says so counts the changes it kills at: a truncate of
// the root folder, which changes nothing (EISDIR) and which no save makes.
void markWrittenFile() {
    [[maybe_unused]] const int refused = ::truncate("/", 0);
}
constexpr __u32 kWrittenFileMark = 1;

// In the child: makes this process the tracee of its parent, with every call that changes a file or a
// folder name (writing opens, renames, removals, links, new folders, truncation) stopping it for the parent,
// then stops until the parent has set itself up. False when the kernel refused.
bool stopAtEveryFileChange() {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        return false;
    std::vector<sock_filter> f;
    const auto argument = [](int i) { return static_cast<__u32>(offsetof(seccomp_data, args) + 8 * i); };
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    const long changes[] = {
#ifdef SYS_rename
        SYS_rename,
#endif
#ifdef SYS_unlink
        SYS_unlink,
#endif
#ifdef SYS_rmdir
        SYS_rmdir,
#endif
#ifdef SYS_mkdir
        SYS_mkdir,
#endif
#ifdef SYS_link
        SYS_link,
#endif
#ifdef SYS_symlink
        SYS_symlink,
#endif
#ifdef SYS_creat
        SYS_creat,
#endif
        SYS_renameat, SYS_renameat2, SYS_unlinkat, SYS_mkdirat, SYS_linkat, SYS_symlinkat, SYS_ftruncate};
    // A truncate by name is the mark of the written project file (markWrittenFile): it stops with its own data.
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(SYS_truncate), 0, 1));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE | kWrittenFileMark));
    for (long nr : changes) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    }
    // Opens stop only when they may write.
    const __u32 writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
    const std::pair<long, int> opens[] = {
#ifdef SYS_open
        {SYS_open, 1},
#endif
        {SYS_openat, 2}};
    for (const auto& [nr, flags] : opens) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 4));
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(flags)));
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, writing, 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        return false;
    return ::raise(SIGSTOP) == 0;
}

struct KilledRun {
    bool started = false; // the save began under the tracer
    int changes = 0;      // file changes it began (the one it was killed at included)
    bool killed = false;
    int exitCode = -1;
};

volatile pid_t g_hungChild = 0;
volatile sig_atomic_t g_hungKilled = 0;

// Forks a process that runs `prepare` (false: it ends with exit code 6), then `save` with every file change
// stopping it, and kills it with SIGKILL as it is about to make its `killAt`-th change (0: never). Called in a
// process that has no threads of its own; `prepare` leaves it so. Round `round` draws its random names from a
// part of the sequence of its own.
template <typename Prepare, typename Save>
KilledRun forkSaveAndKill(int killAt, int round, Prepare prepare, Save save, bool fromWrittenFile = false) {
    KilledRun run;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        // Every forked copy would draw the same "random" names, which the files that killed rounds left
        // behind then hold.
        for (int i = 0; i < round * 1000; ++i)
            QRandomGenerator::global()->generate();
        if (!prepare())
            ::_exit(6);
        if (!stopAtEveryFileChange())
            ::_exit(4);
        ::_exit(save() ? 0 : 3);
    }
    if (child < 0)
        return run;
    // A save that hangs is killed by the alarm and fails its run, never the whole suite.
    g_hungChild = child;
    g_hungKilled = 0;
    struct sigaction onAlarm {};
    onAlarm.sa_handler = [](int) {
        g_hungKilled = 1;
        ::kill(g_hungChild, SIGKILL);
    };
    ::sigaction(SIGALRM, &onAlarm, nullptr);
    ::alarm(60);
    bool counting = !fromWrittenFile;
    for (;;) {
        int status = 0;
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0 && errno == EINTR)
            continue;
        if (tid < 0)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid != child)
                continue; // one of its threads
            run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (!WIFSTOPPED(status))
            continue;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (tid == child && !run.started && signal == SIGSTOP) {
            run.started = true; // from here on every change stops it
            ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                     PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
            ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
            continue;
        }
        if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
            unsigned long data = 0;
            ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &data);
            if (data == kWrittenFileMark)
                counting = true; // (a round that counts from the start counts this call too)
            if (!counting) {
                ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
                continue;
            }
            if (++run.changes == killAt) {
                ::kill(child, SIGKILL); // before the change is made
                continue;
            }
            ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
            continue;
        }
        // A new thread's first stop, a clone event, or a signal for the process (handed on).
        const bool pass = event == 0 && signal != SIGSTOP && signal != SIGTRAP;
        ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass ? signal : 0)));
    }
    ::alarm(0);
    if (g_hungKilled)
        run.killed = false;
    return run;
}

// The child of the kill test: the fixture's process started anew from this binary (so that it has no
// threads yet), which forks one saving process for each round the test asks for over a pipe pair and
// answers with the round's KilledRun. Starting a sanitizer build once instead of once a round keeps the
// test short.
constexpr const char* kKillChildPipes = "OK_KILL_CHILD_PIPES";   // "<read fd>,<write fd>"
constexpr const char* kKillChildTest = "ProjectStoreTest.DISABLED_SaveChildForTheKillTest";

bool readAllBytes(int fd, void* data, size_t size, int timeoutMs) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

class SaveChild {
  public:
    SaveChild() {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        const std::string exe = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
        const oktest::ChildCommand command(
            {exe, std::string("--gtest_filter=") + kKillChildTest, "--gtest_also_run_disabled_tests"},
            {std::string(kKillChildPipes) + "=" + std::to_string(toChild[0]) + "," + std::to_string(fromChild[1])},
            "OK_KILL_CHILD_");
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::fflush(stdout);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execve(command.program(), command.argv(), command.envp());
            ::_exit(127);
        }
        ::close(devNull);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
    }
    ~SaveChild() {
        SaveRound stop;
        stop.killAt = -1;
        if (to_ >= 0 && ::write(to_, &stop, sizeof stop) != sizeof stop)
            ::kill(pid_, SIGKILL);
        ::close(to_);
        ::close(from_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // One round: a save of a `size` picture as `project` (opened first with `open`), killed at its `killAt`-th
    // file change (0: never). Nothing started on failure.
    KilledRun run(const QString& project, int killAt, QSize size, bool open = false,
                  const FileSystemAnswers& answers = {}, bool fromWrittenFile = false) {
        SaveRound round;
        return run(round, project, killAt, size, open, answers, fromWrittenFile);
    }
    // The same with the rest of `round` as it comes (a plain user's round).
    KilledRun run(SaveRound round, const QString& project, int killAt, QSize size, bool open = false,
                  const FileSystemAnswers& answers = {}, bool fromWrittenFile = false) {
        round.killAt = killAt;
        round.open = open;
        round.answers = answers;
        round.fromWrittenFile = fromWrittenFile;
        round.width = size.width();
        round.height = size.height();
        const QByteArray path = QFile::encodeName(project);
        if (path.size() >= qsizetype(sizeof round.project))
            return KilledRun{};
        std::memcpy(round.project, path.constData(), size_t(path.size()));
        KilledRun result;
        if (to_ < 0 || ::write(to_, &round, sizeof round) != sizeof round ||
            !readAllBytes(from_, &result, sizeof result, 120000))
            return KilledRun{};
        return result;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

// Whether this process is down to its one thread: the engine's pooled threads end first, so that a fork (which
// copies only the calling thread) has no copy waiting for a thread it does not have, and the tracer sees every
// thread of a save from its start.
bool downToOneThread() {
    QThreadPool::globalInstance()->waitForDone();
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    for (int i = 0; i < 2000 && threads() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a joined thread leaves the list a moment later
    return threads() == 1;
}

// Run only as the child of the tests below: for each round, a process that saves a picture of the round's size
// as the round's project (opened first, for a round that says so), inactive as in those tests: a load reads
// and checks both side files as always and then has no result to compute, which keeps the many loads short.
TEST_F(ProjectStoreTest, DISABLED_SaveChildForTheKillTest) {
    const QStringList pipes = qEnvironmentVariable(kKillChildPipes).split(',');
    if (pipes.size() != 2)
        GTEST_SKIP();
    const int in = pipes[0].toInt(), out = pipes[1].toInt();
    if (!downToOneThread())
        ::_exit(5);
    SaveRound round;
    for (int count = 1; readAllBytes(in, &round, sizeof round, -1) && round.killAt >= 0; ++count) {
        const QString project = QFile::decodeName(QByteArray(round.project));
        const auto prepare = [&] {
            FolderHandle::answerAs(round.answers);
            SetSideFileWriteLimit(round.sideFileLimit);
            if (round.uid != 0) {
                // The whole process (it has one thread here) becomes the user's, with his settings folder
                // (where undo points are set) in his private folder.
                qputenv("XDG_RUNTIME_DIR", QByteArray(round.runtime));
                qputenv("XDG_CONFIG_HOME", QByteArray(round.runtime) + "/config");
                if (::setresgid(gid_t(round.uid), gid_t(round.uid), gid_t(round.uid)) != 0 ||
                    ::setresuid(round.uid, round.uid, round.uid) != 0)
                    return false;
            }
            CProjectStore::setStepHook([](ProjectStep step, const QString&) {
                if (step == ProjectStep::ProjectFileWritten)
                    markWrittenFile();
            });
            if (round.open) {
                window_.replaceSeries(nullptr);
                console([&] { store_->openProject(project); });
                if (!window_.series() || !downToOneThread())
                    return false;
                if (round.opened != 0 && window_.series()->m_iWidth != round.opened)
                    ::_exit(7);
            }
            if (round.undoPoints > 0) {
                const int level = store_->m_iUndoLevel + round.undoPoints;
                workWithUndoPoints(QSize(round.width, round.height), round.undoPoints);
                MP_UI_SetUndoFlag(1);
                if (store_->m_iUndoLevel != level || !downToOneThread())
                    return false;
            } else {
                window_.replaceSeries(makeSeries(round.width, round.height));
            }
            window_.series()->m_exposures.first()->m_bActive = false;
            store_->m_sProjectFile = project;
            return true;
        };
        const KilledRun run = forkSaveAndKill(round.killAt, count, prepare, [&] { return store_->saveProjectFile(); },
                                             round.fromWrittenFile);
        if (::write(out, &run, sizeof run) != sizeof run)
            break;
    }
    // The test ends as any other: its fixture, the process's application and its temporary home go, and with
    // them every temporary folder the process made.
}

// Rewrites the line of `key` in the INI file `path` where the file stands (it keeps its inode): drops it, or,
// with `value`, gives it that value (the file must have the line).
void rewriteKeyInPlace(const QString& path, const char* key, const QByteArray* value) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text;
    bool found = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const bool ours = line.startsWith(QByteArray(key) + "=");
        found = found || ours;
        if (!ours)
            text += line + '\n';
        else if (value)
            text += QByteArray(key) + "=" + *value + '\n';
    }
    if (value) {
        ASSERT_TRUE(found) << key;
    }
    ASSERT_TRUE(file.resize(0));
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(text), text.size());
}

void dropKeyInPlace(const QString& path, const char* key) {
    rewriteKeyInPlace(path, key, nullptr);
}

void setKeyInPlace(const QString& path, const char* key, const QByteArray& value) {
    rewriteKeyInPlace(path, key, &value);
}

// Makes the project file `file` one saved before saves gave what they write a state: it records no state,
// history or replaced state (the lines dropped where the file stands, which keeps its inode).
void fileBeforeStates(const QString& file) {
    for (const char* key : {kSavedStateKey, kSaveHistoryKey, kSupersededKey, kSupersededFileKey}) {
        ASSERT_NO_FATAL_FAILURE(dropKeyInPlace(file, key));
    }
}

// The same for the project `file` with its data folder `data`, which then holds no state either.
void saveBeforeStates(const QString& file, const QString& data) {
    ASSERT_NO_FATAL_FAILURE(fileBeforeStates(file));
    QFile::remove(data + "/" + kProjectStateFile);
    ASSERT_FALSE(QFileInfo::exists(data + "/" + kProjectStateFile));
}

TEST_F(ProjectStoreTest, ASaveKilledAtAnyStepLeavesTheOldOrTheNewProject) {
    const QString name = dir_.path() + "/Kill.orvaneProject";
    const QString data = dir_.path() + "/Kill.orvanedata";
    // The last good project: 80 x 60. Its picture is inactive: a load reads and checks both side files as
    // always and then has no result to compute, which keeps the many loads short.
    const auto saveOld = [&] {
        window_.replaceSeries(makeSeries(kOldSize.width(), kOldSize.height()));
        window_.series()->m_exposures.first()->m_bActive = false;
        store_->m_sProjectFile = name;
        bool ok = false;
        console([&] { ok = store_->saveProjectFile(); });
        return ok;
    };
    // Opens the project as the user would; returns its width (0: refused or empty).
    const auto openedWidth = [&] {
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        console([&] { store_->openProject(name); });
        CExposureSeries* s = window_.series();
        return ui_.warnings.empty() && s && s->m_exposures.size() == 1 ? s->m_iWidth : 0;
    };
    // Each round starts from the last good project as a whole save of this program leaves it where it stands:
    // the old picture saved over what the round before left, by a store that takes the file under the name for
    // the project's own (as the child does), which sweeps what a cut-off save left; or (in turns) the same without
    // the "DataStaging" key (dropped where the file stands), as a project saved before staged data folders. The
    // project is so always the one project the saves go on with, as the user's is.
    QAction wholeSaved, wholeUndo;
    const auto entriesBeside = [&](const char* kind) {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .filter(kind);
    };
    const auto restoreOld = [&](bool earlierFormat) {
        CProjectStore whole(nullptr, &wholeSaved, &wholeUndo);
        whole.m_sProjectFile = name;
        window_.replaceSeries(makeSeries(kOldSize.width(), kOldSize.height()));
        window_.series()->m_exposures.first()->m_bActive = false;
        oktest::ModelProgressRecorder progress;
        bool saved = false;
        console([&] { saved = whole.saveProjectFile(); });
        ASSERT_TRUE(saved);
        // Nothing of the cut-off save is left, and nothing was kept aside.
        EXPECT_EQ(entriesBeside("orvanedata"), QStringList{"Kill.orvanedata"});
        EXPECT_EQ(entriesBeside("orvaneProject"), QStringList{"Kill.orvaneProject"});
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress), std::vector<QString>{});
        if (earlierFormat) {
            ASSERT_NO_FATAL_FAILURE(dropKeyInPlace(name, "DataStaging"));
        }
    };

    // An uncut save counts the changes a save makes.
    SaveChild child;
    const KilledRun whole = child.run(name, 0, kNewSize);
    if (!whole.started && whole.exitCode == 4)
        GTEST_SKIP() << "the system refuses a process tracing its child's file changes (ptrace, seccomp)";
    ASSERT_TRUE(whole.started) << "the child could not trace its save (exit " << whole.exitCode << ")";
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_GT(whole.changes, 2);
    EXPECT_EQ(openedWidth(), kNewSize.width());

    // Then one save for each change, killed just before it, until a save runs to its end.
    int oldOnes = 0, newOnes = 0, step = 0;
    for (bool cut = true; cut && step < 200;) {
        ++step;
        SCOPED_TRACE("killed before change " + std::to_string(step));
        ASSERT_NO_FATAL_FAILURE(restoreOld(step % 2 == 0));
        const KilledRun run = child.run(name, step, kNewSize);
        ASSERT_TRUE(run.started);
        cut = run.killed;
        ASSERT_TRUE(cut || run.exitCode == 0) << "exit " << run.exitCode;
        const int width = openedWidth();
        EXPECT_TRUE(width == kOldSize.width() || width == kNewSize.width()) << "opened as " << width;
        oldOnes += width == kOldSize.width();
        newOnes += width == kNewSize.width();
    }
    EXPECT_GE(step, whole.changes);
    EXPECT_GT(oldOnes, 0);
    EXPECT_GT(newOnes, 0);

    // A later save leaves nothing of the cut-off saves behind.
    ASSERT_TRUE(saveOld());
    const QStringList entries =
        QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(entries.filter("orvanedata"), QStringList{"Kill.orvanedata"}) << entries.join(' ').toStdString();
    EXPECT_EQ(entries.filter("orvaneProject"), QStringList{"Kill.orvaneProject"}) << entries.join(' ').toStdString();
    EXPECT_EQ(openedWidth(), kOldSize.width());
}

// A data folder that is a link to another project's: neither written through nor read.
TEST_F(ProjectStoreTest, ADataFolderThatIsALinkIsRefused) {
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(dir_.path() + "/Other"));
    const QString other = dir_.path() + "/Other.orvanedata";
    const QByteArray otherCmap = readAll(other + "/CMap0000.dat");
    ASSERT_FALSE(otherCmap.isEmpty());
    const QString mine = dir_.path() + "/Mine.orvaneProject";
    const QString mineData = dir_.path() + "/Mine.orvanedata";

    const struct {
        const char* name;
        const char* staging; // the "DataStaging" key of Mine's file; empty: none
        const char* link;    // the link to Other's data folder, beside Mine's file
        bool warned;         // refused as damaged; else passed over for Mine's own (empty) data folder
    } cases[] = {
        {"the data folder is a link", "", "Mine.orvanedata", true},
        {"the folder of a cut-off save is a link", ".Mine.orvanedata.Ab3dE9", ".Mine.orvanedata.Ab3dE9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeDir(mineData);
        QFile::remove(mine);
        ASSERT_TRUE(QFile::copy(dir_.path() + "/Other.orvaneProject", mine));
        {
            // Mine's own file: it records no identity, as its own data folder carries none.
            QSettings keys(mine, QSettings::IniFormat);
            if (*c.staging)
                keys.setValue("DataStaging", c.staging);
            else
                keys.remove("DataStaging");
            keys.remove(kProjectIdKey);
        }
        ASSERT_TRUE(QFile::link(other, dir_.path() + "/" + c.link));
        if (QString(c.link) != "Mine.orvanedata") {
            ASSERT_TRUE(QDir().mkpath(mineData)); // an empty data folder of its own
        }
        const QByteArray mineFile = readAll(mine);

        // The load refuses a link as the data folder with the damaged-project message and passes over a
        // link under the name of a cut-off save's folder (its own data folder has no side files here): it
        // loads nothing of Other's.
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        const QString path = store_->m_sProjectFile;
        console([&] { store_->openProject(mine); });
        EXPECT_EQ(ui_.warnings,
                  c.warned ? std::vector<QString>{"Projektdateien unvollständig."} : std::vector<QString>{});
        EXPECT_EQ(window_.series(), nullptr);
        EXPECT_EQ(store_->m_sProjectFile, path);

        // The save refuses it: nothing outside the project's own folder changes.
        if (QString(c.link) == "Mine.orvanedata") {
            window_.replaceSeries(makeSeries(32, 24));
            store_->m_sProjectFile = mine;
            saveAct_.setEnabled(true);
            oktest::ModelProgressRecorder progress;
            bool ok = true;
            console([&] { ok = store_->saveProjectFile(); });
            EXPECT_FALSE(ok);
            EXPECT_TRUE(hasMessage(progress, "Dateifehler: " + mineData + " Projektdateien unvollständig.", 2, 9));
            EXPECT_TRUE(saveAct_.isEnabled());
            EXPECT_EQ(readAll(mine), mineFile);
            EXPECT_TRUE(QFileInfo(mineData).isSymLink());
        }
        EXPECT_EQ(readAll(other + "/CMap0000.dat"), otherCmap);
        QFile::remove(dir_.path() + "/" + c.link);
    }
}

// --- folders and files of other users, links and leftovers ---------------------------------------------------

// The second user of the shared-folder cases (tests run as root, which gives files away with chown).
constexpr uid_t kOtherUser = 65534;

QByteArray encodedPath(const QString& path) {
    return QFile::encodeName(path);
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(encodedPath(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The names in `folder` with their inodes: a file written anew under its old name has another inode.
std::map<QString, ino_t> inodesIn(const QString& folder) {
    std::map<QString, ino_t> inodes;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::lstat(encodedPath(folder + "/" + name).constData(), &st) == 0)
            inodes[name] = st.st_ino;
    }
    return inodes;
}

// Whether the data folder of a project a save did not belong to, now at `now`, is the same files as before
// (`files`, by inode) with its picture's bytes (`cmap`) as they were.
testing::AssertionResult sameFolder(const QString& now, const std::map<QString, ino_t>& files,
                                    const QByteArray& cmap) {
    if (!QFileInfo(now).isDir())
        return testing::AssertionFailure() << "the data folder was removed";
    if (inodesIn(now) != files)
        return testing::AssertionFailure() << "the data folder's files are not the files it held";
    if (readAll(now + "/CMap0000.dat") != cmap)
        return testing::AssertionFailure() << "the data folder's picture changed";
    return testing::AssertionSuccess();
}

// Gives the entry at `path`, and everything in it when it is a folder, to `uid` (links not followed).
bool giveTo(const QString& path, uid_t uid) {
    if (::lchown(encodedPath(path).constData(), uid, uid) != 0)
        return false;
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return true;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (::lchown(encodedPath(it.next()).constData(), uid, uid) != 0)
            return false;
    return true;
}

uid_t ownerOf(const QString& path) {
    struct stat st {};
    return ::lstat(encodedPath(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// A folder every user may write, with the sticky bit, as /tmp or a folder photographers share.
QString makeSharedFolder(const QString& path) {
    EXPECT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(::chmod(encodedPath(path).constData(), 01777), 0);
    return path;
}

// The first pixel value of the loaded picture, -1 without one: the user's pictures start near 20000, the
// other user's are painted 1000.
int firstValue(const CExposureSeries* series) {
    return series && series->m_exposures.size() == 1 ? series->m_exposures.first()->m_pImage[0] : -1;
}

CExposureSeries* makeOtherUsersSeries(int w, int h) {
    CExposureSeries* series = makeSeries(w, h);
    CExposure* p = series->m_exposures.first();
    std::fill(p->m_pImage, p->m_pImage + size_t(w) * h * 3, uint16_t(1000));
    return series;
}

TEST_F(ProjectStoreTest, FoldersOfAnotherUserBesideTheProjectAreNeverReadCarriedOrRemoved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const QString shared = makeSharedFolder(dir_.path() + "/shared");
    const QString trip = shared + "/Trip.orvaneProject", tripData = shared + "/Trip.orvanedata";

    // The other user's project of the same size, with another picture; then the user saves "Trip".
    window_.replaceSeries(makeOtherUsersSeries(64, 48));
    ASSERT_TRUE(saveAs(shared + "/Other"));
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(shared + "/Trip"));
    const QString staging = QSettings(trip, QSettings::IniFormat).value("DataStaging").toString();
    ASSERT_TRUE(staging.startsWith(".Trip.orvanedata."));
    const QString planted = shared + "/" + staging;
    ASSERT_FALSE(QFileInfo::exists(planted)) << "the save went through";

    // The other user makes the folder the file names, with his side files and one more file.
    ASSERT_TRUE(copyDir(shared + "/Other.orvanedata", planted, false));
    {
        QFile mark(planted + "/orvanepp_vu_000001.ini");
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("TimeStamp=1\n");
    }
    ASSERT_TRUE(giveTo(planted, kOtherUser));
    const QByteArray plantedCmap = readAll(planted + "/CMap0000.dat");

    const auto open = [&] {
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        console([&] { store_->openProject(trip); });
        return firstValue(window_.series());
    };
    // The load passes over his folder (anyone may make a folder under that name) and shows the user's own
    // picture from the data folder; nothing of his is read.
    EXPECT_GT(open(), 10000);
    EXPECT_TRUE(ui_.warnings.empty());

    // The next save starts from the user's own data folder alone and leaves his folder as it is.
    window_.replaceSeries(makeSeries(64, 48));
    store_->m_sProjectFile = trip;
    bool ok = false;
    console([&] { ok = store_->saveProjectFile(); });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QFileInfo::exists(tripData + "/orvanepp_vu_000001.ini")) << "his file was carried into the save";
    QDirIterator it(tripData, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        EXPECT_NE(ownerOf(entry), kOtherUser) << entry.toStdString();
    }
    EXPECT_EQ(readAll(planted + "/CMap0000.dat"), plantedCmap);
    EXPECT_TRUE(QFileInfo::exists(planted + "/orvanepp_vu_000001.ini"));
    EXPECT_EQ(ownerOf(planted), kOtherUser);
    EXPECT_GT(open(), 10000) << "the user's own picture";
    EXPECT_TRUE(ui_.warnings.empty());

    // Which folder a load reads, by whose it is.
    const struct {
        const char* name;
        const char* staging; // the file's "DataStaging"; "": the key the save wrote
        uid_t stagingOwner;
        mode_t stagingMode;
        uid_t dataOwner;
        const char* warning; // the refusal; nullptr: the user's own data folder is read
    } cases[] = {
        {"the data folder is another user's", "", 0, 0, kOtherUser, "foreign"},
        {"a folder of a cut-off save is another user's", ".Trip.orvanedata.Fo0Rgn", kOtherUser, 0755, 0, nullptr},
        {"a folder of a cut-off save others may write", ".Trip.orvanedata.Sh4Red", 0, 0777, 0, nullptr},
    };
    const QByteArray good = readAll(trip);
    const QByteArray savedStaging = QSettings(trip, QSettings::IniFormat).value("DataStaging").toByteArray();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round's file differs in size: the settings class would take a file of the same size and time
        // for the one it read before.
        QByteArray bytes = good;
        if (*c.staging)
            bytes.replace(savedStaging, c.staging);
        bytes += "\n[Round]\nPadding=" + QByteArray(++round, 'x') + "\n";
        QFile::remove(trip);
        {
            QFile f(trip);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const QString folder = shared + "/" + c.staging;
        if (*c.staging) {
            ASSERT_TRUE(copyDir(shared + "/Other.orvanedata", folder, false));
            ASSERT_EQ(::chmod(encodedPath(folder).constData(), c.stagingMode), 0);
            ASSERT_TRUE(giveTo(folder, c.stagingOwner));
        }
        ASSERT_TRUE(giveTo(tripData, c.dataOwner));
        const int value = open();
        if (c.warning) {
            EXPECT_EQ(value, -1);
            EXPECT_EQ(ui_.warnings, std::vector<QString>{c.warning});
        } else {
            EXPECT_GT(value, 10000) << "the data folder is read, not the folder others may write";
            EXPECT_TRUE(ui_.warnings.empty());
        }
        ASSERT_TRUE(giveTo(tripData, 0));
        if (*c.staging) {
            ASSERT_TRUE(removeDir(folder));
        }
    }
}

// A participant that records the mode of the folder a save hands it.
class FolderModeProbe : public IProject {
  public:
    bool saveToProject(QSettings*, const FolderHandle& dataFolder) override {
        struct stat st {};
        mode = ::fstat(dataFolder.fd(), &st) == 0 ? st.st_mode & 07777 : 0;
        return true;
    }
    void loadFromProject(QSettings*, const FolderHandle&) override {}
    mode_t mode = 0;
};

TEST_F(ProjectStoreTest, ASaveThatCannotSettleItsFoldersFailsAndNothingOfItStaysBehind) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const QString shared = makeSharedFolder(dir_.path() + "/shared");
    const auto staged = [&](const QString& name) {
        return QDir(shared).entryList({"." + name + ".orvanedata.*", "." + name + ".orvaneProject.*"},
                                      QDir::AllEntries | QDir::Hidden | QDir::System);
    };

    // Another user's "Walk.orvanedata" before the user's first save of "Walk".
    const QString walkData = shared + "/Walk.orvanedata";
    ASSERT_TRUE(QDir().mkpath(walkData));
    {
        QFile his(walkData + "/CMap0000.dat");
        ASSERT_TRUE(his.open(QIODevice::WriteOnly));
        his.write("his");
    }
    ASSERT_TRUE(giveTo(walkData, kOtherUser));
    window_.replaceSeries(makeSeries(64, 48));
    {
        oktest::ModelProgressRecorder progress;
        saveAct_.setEnabled(true);
        EXPECT_FALSE(saveAs(shared + "/Walk"));
        EXPECT_TRUE(hasMessage(progress, "Dateifehler: " + walkData + " Projektdateien unvollständig.", 2, 9));
        EXPECT_FALSE(hasMessage(progress, "Projekt gespeichert", 0, 9));
    }
    EXPECT_TRUE(saveAct_.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(shared + "/Walk.orvaneProject"));
    EXPECT_EQ(staged("Walk"), QStringList());
    EXPECT_EQ(readAll(walkData + "/CMap0000.dat"), "his");
    EXPECT_EQ(ownerOf(walkData), kOtherUser);

    // A data folder of the project's own that cannot be renamed (a mount point here, which holds what a save's
    // folder holds: its own place, the project's state and its identity): the project file is in place and names
    // the new folder, which loads, but the save says it failed.
    const QString hike = shared + "/Hike.orvaneProject";
    ASSERT_TRUE(saveAs(shared + "/Hike"));
    ASSERT_TRUE(QDir(shared).rename("Hike.orvanedata", ".hike-before"));
    oktest::SmallTmpfs mount(shared + "/Hike.orvanedata", "size=1m,mode=0755");
    if (!mount.mounted())
        GTEST_SKIP() << mount.skipReason();
    {
        const FolderHandle mounted = FolderHandle::open(mount.path());
        const QSettings keys(hike, QSettings::IniFormat);
        ASSERT_TRUE(WriteDataFolderPlace(mounted));
        ASSERT_TRUE(WriteDataFolderState(mounted, keys.value(kSavedStateKey).toString()));
        ASSERT_TRUE(WriteDataFolderId(mounted, keys.value(kProjectIdKey).toString()));
    }
    {
        oktest::ModelProgressRecorder progress;
        saveAct_.setEnabled(true);
        EXPECT_FALSE(saveAs(shared + "/Hike"));
        EXPECT_TRUE(
            hasMessage(progress, "Dateifehler: " + shared + "/Hike.orvanedata konnte nicht erstellt werden", 2, 9));
    }
    EXPECT_TRUE(saveAct_.isEnabled());
    window_.replaceSeries(nullptr);
    ui_.warnings.clear();
    console([&] { store_->openProject(hike); });
    EXPECT_TRUE(ui_.warnings.empty());
    EXPECT_GT(firstValue(window_.series()), 10000);
}

// A participant whose part cannot be written (a tile grown beyond the operator bound, a full disk under its
// files).
class FailingPart : public IProject {
  public:
    bool saveToProject(QSettings*, const FolderHandle&) override { return !fail; }
    void loadFromProject(QSettings*, const FolderHandle&) override {}
    bool fail = false;
};

// A save one of whose parts fails says so, stays to be done, and keeps the last good project whole.
TEST_F(ProjectStoreTest, ASaveWhosePartFailsSaysSoAndKeepsTheLastGoodProject) {
    FailingPart part;
    window_.replaceSeries(makeSeries(32, 24));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    const QByteArray file = readAll(dir_.path() + "/Test.orvaneProject");
    const QByteArray picture = readAll(data() + "/CMap0000.dat");
    part.fail = true;
    oktest::ModelProgressRecorder progress;
    saveAct_.setEnabled(true);
    bool saved = true;
    console([&] { saved = store_->saveProject(); });
    EXPECT_FALSE(saved);
    // The project file was not written; the data folder was (it goes again). The project stays as last saved.
    EXPECT_TRUE(hasMessage(progress,
                           "Dateifehler: " + project() +
                               QString::fromUtf8(" konnte nicht gespeichert werden; das zuletzt gespeicherte Projekt "
                                                 "ist unverändert"),
                           2, 9));
    EXPECT_TRUE(saveAct_.isEnabled()) << "the work stays marked as unsaved";
    EXPECT_EQ(readAll(dir_.path() + "/Test.orvaneProject"), file);
    EXPECT_EQ(readAll(data() + "/CMap0000.dat"), picture);
}

TEST_F(ProjectStoreTest, TheFolderOfASaveInProgressIsTheUsersAlone) {
    // Under a mask that lets the group write, the folder is closed to others while it is staged and gets
    // the data folder's mode once it is in place.
    FolderModeProbe probe;
    const mode_t mask = ::umask(002);
    window_.replaceSeries(makeSeries(32, 24));
    const bool saved = saveAs(dir_.path() + "/Test");
    const mode_t staged = probe.mode;
    ASSERT_TRUE(QFileInfo(data()).isDir());
    ASSERT_EQ(::chmod(encodedPath(data()).constData(), 0775), 0);
    saveAct_.setEnabled(true);
    bool again = false;
    console([&] { again = store_->saveProject(); });
    ::umask(mask);
    EXPECT_TRUE(saved && again);
    EXPECT_EQ(staged, 0755u);
    EXPECT_EQ(probe.mode, 0755u);
    struct stat st {};
    ASSERT_EQ(::lstat(encodedPath(data()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0775u) << "the data folder keeps its mode";

    // In a group folder a first save's data folder keeps the group bit it took from there, as any folder
    // made in it does, so what is put into it later keeps the group too.
    const QString group = dir_.path() + "/group";
    ASSERT_TRUE(QDir().mkpath(group));
    ASSERT_EQ(::chmod(encodedPath(group).constData(), 02775), 0);
    saveAct_.setEnabled(true);
    ASSERT_TRUE(saveAs(group + "/Shared"));
    ASSERT_EQ(::lstat(encodedPath(group + "/Shared.orvanedata").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, (0777u & ~unsigned(mask)) | S_ISGID);
}

TEST_F(ProjectStoreTest, LinksAndOversizedPresetsInAReceivedProjectAreRefusedBeforeTheWorkGoes) {
    // Another project of the same size whose files the links name.
    window_.replaceSeries(makeOtherUsersSeries(64, 48));
    ASSERT_TRUE(saveAs(dir_.path() + "/Other"));
    const QString other = dir_.path() + "/Other.orvanedata";
    QTemporaryDir outside;
    {
        QFile preset(outside.path() + "/preset.ini");
        ASSERT_TRUE(preset.open(QIODevice::WriteOnly));
        preset.write("TimeStamp=1\nDisplayName=x\nCategory=user\n");
    }
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/point"));

    MP_UI_SetUndoFlag(1);
    CExposureSeries* series = makeSeries(64, 48);
    window_.replaceSeries(series);
    ASSERT_TRUE(series->Allocate()); // the result the undo thumbnails show
    window_.timelineDock = true;
    console([&] { ASSERT_TRUE(store_->saveUndoLevel()); });
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    MP_UI_SetUndoFlag(0);
    ASSERT_TRUE(QFileInfo(data() + "/temp0/undo.dat").isFile());

    const struct {
        const char* name;
        const char* entry;  // in the data folder
        QString target;     // a link to it; empty: a sparse file far larger than a preset
    } cases[] = {
        {"image side file", "CMap0000.dat", other + "/CMap0000.dat"},
        {"mask side file", "MWMap0000.dat", other + "/MWMap0000.dat"},
        {"user preset", "orvanepp_vu_000001.ini", outside.path() + "/preset.ini"},
        {"factory preset", "orvanepp_v3_natural.ini", outside.path() + "/preset.ini"},
        {"preset far too large", "orvanepp_vu_000002.ini", QString()},
        {"time line", "timeline.ini", outside.path() + "/preset.ini"},
        {"undo point", "temp1", outside.path() + "/point"},
        {"file of an undo point", "temp0/undo.dat", other + "/CMap0000.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString entry = data() + "/" + c.entry;
        const QString saved = entry + ".saved";
        const bool existed = QFileInfo::exists(entry);
        if (existed) {
            ASSERT_TRUE(QFile::rename(entry, saved));
        }
        if (c.target.isEmpty()) {
            QFile huge(entry);
            ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
            huge.write("TimeStamp=1\n");
            ASSERT_TRUE(huge.resize(qint64(1536) << 20)); // 1.5 GB, a few bytes in an archive
        } else {
            ASSERT_TRUE(QFile::link(c.target, entry));
        }
        CExposureSeries* work = makeSeries(32, 24);
        window_.replaceSeries(work);
        const int before = window_.newProjects;
        ui_.warnings.clear();
        console([&] { store_->openProject(project()); });
        EXPECT_EQ(ui_.warnings, std::vector<QString>{"Projektdateien unvollständig."});
        EXPECT_EQ(window_.series(), work) << "the work is kept";
        EXPECT_EQ(window_.newProjects, before);
        ASSERT_TRUE(QFile::remove(entry));
        if (existed) {
            ASSERT_TRUE(QFile::rename(saved, entry));
        }
    }
    // Without them the project opens.
    window_.replaceSeries(nullptr);
    ui_.warnings.clear();
    console([&] { store_->openProject(project()); });
    EXPECT_TRUE(ui_.warnings.empty());
    EXPECT_GT(firstValue(window_.series()), 10000);
}

// A received project's preset copies are presets as the presets dock's start-up and import take them: a copy of
// ten thousand operators under a factory preset's name, well within the size of a preset file, is refused as
// damage before the work is given up (each of them would run for every tile preview); a copy at the bound opens.
TEST_F(ProjectStoreTest, PresetCopiesBeyondTheOperatorBoundAreRefusedBeforeTheWorkGoes) {
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    const struct {
        const char* name;
        const char* file;
        int operators;
        bool opens;
    } cases[] = {
        {"factory preset's name, ten thousand", "orvanepp_v3_natural.ini", 10000, false},
        {"user preset's name, one beyond", "orvanepp_vu_000003.ini", CPostProcessing::kMaxPresetOperators + 1, false},
        {"at the bound", "orvanepp_v3_natural.ini", CPostProcessing::kMaxPresetOperators, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = data() + "/" + c.file;
        {
            const QByteArray text = oktest::presetText("natural", "natural", c.operators);
            ASSERT_LT(text.size(), CPostProcessing::kMaxPresetFileSize);
            QFile f(copy);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(text), text.size());
        }
        CExposureSeries* work = makeSeries(32, 24);
        window_.replaceSeries(work);
        ui_.warnings.clear();
        const std::string out = console([&] { store_->openProject(project()); });
        if (c.opens) {
            EXPECT_TRUE(ui_.warnings.empty());
            EXPECT_NE(window_.series(), work);
        } else {
            EXPECT_EQ(ui_.warnings, std::vector<QString>{"Projektdateien unvollständig."});
            EXPECT_EQ(window_.series(), work) << "the work is kept";
            EXPECT_NE(out.find(QFile::encodeName(copy).toStdString()), std::string::npos) << out;
        }
        ASSERT_TRUE(QFile::remove(copy));
    }
}

TEST_F(ProjectStoreTest, ALaterSaveRemovesTheLeftoversOfCutOffSavesThatAreTheUsersOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    window_.replaceSeries(makeSeries(32, 24));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    QTemporaryDir outside;
    const QString target = outside.path() + "/keep.txt";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    // A folder or a file is what a save of the project cut off once its new project file was written left (the
    // folder it made, the file it wrote, each renamed to the row's name), unless its kind says otherwise: a
    // copy of the project's data folder or file (which carries or records the project's identity but records
    // another place: kept aside under a name of its own, and named), another project's file (renamed there by
    // another member: one that records another identity, or a project's from before identities) or no project
    // file at all (a lock file).
    enum Kind { File, Folder, Link, EmptyFolder, FolderWithoutIdentity, OtherProjectsFolder, OtherProjectsFile,
                OldProjectsFile, LockFile, CopiedFolder, CopiedFile };
    const struct {
        const char* name;
        Kind kind;
        uid_t owner;
        bool removed;
    } cases[] = {
        {".Test.orvaneProject.Ab12Cd", File, 0, true},
        {".Test.orvaneProject.Zz99Yy", File, 0, true},
        {".Test.orvanedata.Qr90St", Folder, 0, true},
        {".Test.orvanedata.Em9Ty0", EmptyFolder, 0, true},
        {".Test.orvanedata.No1dEn", FolderWithoutIdentity, 0, false},
        {".Test.orvanedata.Ot4erP", OtherProjectsFolder, 0, false},
        {".Test.orvanedata.Cp0yFo", CopiedFolder, 0, true},
        {".Test.orvaneProject.Cp0yFi", CopiedFile, 0, true},
        {".Test.orvaneProject.Ab12Cd.lock", LockFile, 0, true}, // the settings class's lock
        {".Test.orvaneProject.Ab12Cd.Qx9Zz1", File, 0, true},   // and its new content
        {".Test.orvaneProject.Ho1iDy", OtherProjectsFile, 0, false},
        {".Test.orvaneProject.Ho1iDy.lock", OtherProjectsFile, 0, false},
        {".Test.orvaneProject.Ho2iDy", OldProjectsFile, 0, false},
        {".Test.orvaneProject.Ef34Gh.lock", LockFile, kOtherUser, false},
        {".Test.orvaneProject.Ab12Cd.lockx", File, 0, false},
        {".Test.orvaneProject.Ab12Cd.Qx9Zz", File, 0, false},
        {".Test.orvaneProject.Ef34Gh", File, kOtherUser, false},
        {".Test.orvanedata.Mn78Op", Folder, kOtherUser, false},
        {".Test.orvaneProject.Ij56Kl", Link, 0, false},
        {".Test.orvaneProject.Uv12Wx", Folder, 0, false},
        {".Test.orvaneProject.Ab12C", File, 0, false},
        {".Test.orvaneProject.Ab12C-", File, 0, false},
        {".Other.orvaneProject.Ab12Cd", File, 0, false},
        {"Test.orvaneProject.Ab12Cd", File, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_.path() + "/" + c.name;
        if (c.kind == File) {
            ASSERT_TRUE(saveCutOff(QString(), c.name));
        } else if (c.kind == Folder) {
            ASSERT_TRUE(saveCutOff(c.name, QString()));
        } else if (c.kind == CopiedFile) {
            ASSERT_TRUE(QFile::copy(project(), path));
        } else if (c.kind == CopiedFolder) {
            ASSERT_TRUE(copyDir(data(), path, false));
        } else if (c.kind == OtherProjectsFile || c.kind == OldProjectsFile || c.kind == LockFile) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (c.kind == LockFile)
                f.write("4242\norvane-kestova-professional\nhost\n");
            else if (c.kind == OldProjectsFile)
                f.write("[General]\nVersion=300\n");
            else
                f.write("[General]\nVersion=300\nProjectId=" + NewProjectId().toLatin1() + "\n");
        } else if (c.kind == Link) {
            ASSERT_TRUE(QFile::link(target, path));
        } else {
            ASSERT_TRUE(QDir().mkpath(c.kind == EmptyFolder ? path : path + "/inner"));
            if (c.kind == OtherProjectsFolder) {
                QFile id(path + "/" + kProjectIdFile);
                ASSERT_TRUE(id.open(QIODevice::WriteOnly));
                id.write(NewProjectId().toLatin1() + "\n");
            }
        }
        ASSERT_TRUE(giveTo(path, c.owner));
    }
    const ino_t copiedFolder = inodeOf(dir_.path() + "/.Test.orvanedata.Cp0yFo");
    const ino_t copiedFile = inodeOf(dir_.path() + "/.Test.orvaneProject.Cp0yFi");
    window_.replaceSeries(makeSeries(32, 24));
    saveAct_.setEnabled(true);
    oktest::ModelProgressRecorder progress;
    bool ok = false;
    console([&] { ok = store_->saveProject(); });
    EXPECT_TRUE(ok);
    for (const auto& c : cases) {
        struct stat st {};
        const bool there = ::lstat(encodedPath(dir_.path() + "/" + c.name).constData(), &st) == 0;
        EXPECT_EQ(there, !c.removed) << c.name;
    }
    EXPECT_EQ(readAll(target), "kept");
    // The folders the other cut-off saves made went as well; the copies of the project's own are kept aside, the
    // same folder and file, and named once, as information.
    const QStringList keptFolders = QDir(dir_.path()).entryList({".Test.orvanedata.kept.*"}, QDir::Dirs | QDir::Hidden);
    const QStringList keptFiles = QDir(dir_.path()).entryList({".Test.orvaneProject.kept.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(keptFolders.size(), 1);
    ASSERT_EQ(keptFiles.size(), 1);
    EXPECT_EQ(inodeOf(dir_.path() + "/" + keptFolders[0]), copiedFolder);
    EXPECT_EQ(inodeOf(dir_.path() + "/" + keptFiles[0]), copiedFile);
    EXPECT_EQ(QDir(dir_.path()).entryList({".Test.orvanedata.*"}, QDir::AllEntries | QDir::Hidden, QDir::Name),
              QStringList({".Test.orvanedata.Mn78Op", ".Test.orvanedata.No1dEn", ".Test.orvanedata.Ot4erP",
                           keptFolders[0]}));
    EXPECT_EQ(errorLines(progress), std::vector<QString>{});
    EXPECT_EQ(keptLines(progress),
              (std::vector<QString>{QString::fromUtf8(kKeptNotes[0].leftover)
                                        .arg(dir_.path() + "/.Test.orvanedata.Cp0yFo", dir_.path() + "/" + keptFolders[0]),
                                    QString::fromUtf8(kKeptNotes[0].leftoverFile)
                                        .arg(dir_.path() + "/.Test.orvaneProject.Cp0yFi",
                                             dir_.path() + "/" + keptFiles[0])}));
    // The next save meets none of them again.
    saveAct_.setEnabled(true);
    oktest::ModelProgressRecorder again;
    console([&] { ok = store_->saveProject(); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(keptLines(again), std::vector<QString>{});
}

// A leftover whose removal fails part of the way (here a folder inside it is a mount point) keeps the
// project's identity: the next save, once nothing holds it any more, still knows it as the project's and
// removes it.
TEST_F(ProjectStoreTest, ALeftoverThatCouldNotBeRemovedWholeStaysTheProjects) {
    window_.replaceSeries(makeSeries(32, 24));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    const QString leftover = dir_.path() + "/.Test.orvanedata.Qr90St";
    ASSERT_TRUE(saveCutOff(".Test.orvanedata.Qr90St", QString()));
    const auto save = [&] {
        saveAct_.setEnabled(true);
        bool ok = false;
        console([&] { ok = store_->saveProject(); });
        return ok;
    };
    {
        oktest::SmallTmpfs busy(leftover + "/busy");
        if (!busy.mounted())
            GTEST_SKIP() << busy.skipReason();
        EXPECT_TRUE(save());
        EXPECT_TRUE(QFileInfo::exists(leftover + "/" + kProjectIdFile));
        EXPECT_TRUE(QFileInfo::exists(leftover + "/" + kProjectPlaceFile));
    }
    EXPECT_TRUE(save());
    EXPECT_FALSE(QFileInfo::exists(leftover));
}


// --- undo points, staging folders and folders swapped by another user ----------------------------------------

bool makePipe(const QString& path) {
    return ::mkfifo(encodedPath(path).constData(), 0644) == 0;
}

bool makeSparse(const QString& path, qint64 size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("[General]\n") > 0 && f.resize(size);
}

TEST_F(ProjectStoreTest, EverythingAnUndoPointHoldsIsCheckedBeforeTheWorkGoes) {
    CExposureSeries* series = makeSeries(64, 48);
    window_.replaceSeries(series);
    ASSERT_TRUE(series->Allocate()); // the result the thumbnails show
    window_.timelineDock = true;
    console([&] { ASSERT_TRUE(store_->saveUndoLevel()); });
    MP_UI_SetUndoFlag(1);
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    MP_UI_SetUndoFlag(0);
    ASSERT_TRUE(QFileInfo(data() + "/temp0/undo.orvanedata/MWMap0000.dat").isFile());

    enum Kind { Pipe, Huge };
    const struct {
        const char* entry; // in the data folder
        Kind kind;
    } cases[] = {
        {"temp0/undo.dat", Pipe},
        {"temp0/undo.jpg", Pipe},
        {"temp0/datetime.ini", Pipe},
        {"temp0/undo.orvaneProject", Pipe},
        {"temp0/undo.orvanedata/CMap0000.dat", Pipe},
        {"timeline.ini", Pipe},
        {"temp0/undo.dat", Huge},
        {"temp0/undo.jpg", Huge},
        {"temp0/undo.orvanedata/MWMap0000.dat", Huge},
        {"temp0/undo.orvanedata/orvanepp_vu_000001.ini", Huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.kind == Pipe ? " a pipe" : " 2 GB"));
        const QString entry = data() + "/" + c.entry;
        const QString saved = entry + ".saved";
        const bool existed = QFileInfo::exists(entry);
        if (existed) {
            ASSERT_TRUE(QFile::rename(entry, saved));
        }
        ASSERT_TRUE(c.kind == Pipe ? makePipe(entry) : makeSparse(entry, qint64(2) << 30));
        removeDir(settings_);
        CExposureSeries* work = makeSeries(32, 24);
        window_.replaceSeries(work);
        const int before = window_.newProjects;
        ui_.warnings.clear();
        const std::string out = console([&] { store_->openProject(project()); });
        EXPECT_EQ(ui_.warnings, std::vector<QString>{"Projektdateien unvollständig."});
        EXPECT_NE(out.find(QFile::encodeName(entry).toStdString() + ": no file of the project's own"), std::string::npos)
            << out;
        EXPECT_EQ(window_.series(), work) << "the work is kept";
        EXPECT_EQ(window_.newProjects, before);
        EXPECT_FALSE(QFileInfo::exists(settings_ + "temp0")) << "nothing was copied";
        ASSERT_TRUE(QFile::remove(entry));
        if (existed) {
            ASSERT_TRUE(QFile::rename(saved, entry));
        }
    }

    // Entries a point does not have are never read nor copied, whatever they are; the point's own files are.
    ASSERT_TRUE(makePipe(data() + "/temp0/waiting"));
    {
        QFile notes(data() + "/temp0/notes.txt");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not part of a point");
    }
    removeDir(settings_);
    window_.replaceSeries(nullptr);
    ui_.warnings.clear();
    console([&] { store_->openProject(project()); });
    EXPECT_TRUE(ui_.warnings.empty());
    EXPECT_EQ(store_->m_iUndoLevel, 0);
    const QStringList copied = QDir(settings_ + "temp0").entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                   QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(copied, QStringList({"datetime.ini", "undo.dat", "undo.jpg", "undo.orvaneProject", "undo.orvanedata"}));
    EXPECT_EQ(readAll(settings_ + "temp0/undo.dat"), readAll(data() + "/temp0/undo.dat"));
    EXPECT_EQ(readAll(settings_ + "temp0/undo.orvanedata/CMap0000.dat"),
              readAll(data() + "/temp0/undo.orvanedata/CMap0000.dat"));
}

// A group folder as photographers share one: the user's, writable by the other user's group, without the
// sticky bit, so that the group may rename and remove any name in it.
QString makeGroupFolder(const QString& path) {
    EXPECT_TRUE(QDir().mkpath(path));
    // The other user's process reaches it through the folders above it.
    EXPECT_EQ(::chmod(encodedPath(QFileInfo(path).absolutePath()).constData(), 0711), 0);
    EXPECT_EQ(::chown(encodedPath(path).constData(), 0, kOtherUser), 0);
    EXPECT_EQ(::chmod(encodedPath(path).constData(), 02775), 0);
    return path;
}

// Puts a folder of the other user's (mode 0777) under `name` of `folder`, after moving what was there to
// `away`.
void plantFolderAt(const QString& folder, const QString& name, const QString& away) {
    ASSERT_TRUE(QDir(folder).rename(name, away));
    ASSERT_TRUE(QDir(folder).mkdir(name));
    ASSERT_EQ(::chmod(encodedPath(folder + "/" + name).constData(), 0777), 0);
    ASSERT_TRUE(giveTo(folder + "/" + name, kOtherUser));
}

void ProjectStoreTest::saveHolidayAndTrip(const QString& group) {
    for (const QString& name : QDir(group).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QFileInfo(group + "/" + name).isDir() ? removeDir(group + "/" + name)
                                                          : QFile::remove(group + "/" + name));
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/Holiday"));
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(group + "/Trip"));
    ASSERT_EQ(::chmod(encodedPath(group + "/Holiday.orvanedata").constData(), 02750), 0);
}

// The shipped translation of `locale` installed for the guard's life.
class InLanguage {
  public:
    explicit InLanguage(const char* locale)
        : loaded_(translator_.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + locale)) {
        QCoreApplication::installTranslator(&translator_);
    }
    ~InLanguage() { QCoreApplication::removeTranslator(&translator_); }
    bool loaded() const { return loaded_; }

  private:
    QTranslator translator_;
    const bool loaded_;
};

bool ProjectStoreTest::saveInLanguage(const char* locale, QSize size) {
    window_.replaceSeries(makeSeries(size.width(), size.height()));
    saveAct_.setEnabled(true);
    const InLanguage language(locale);
    EXPECT_TRUE(language.loaded());
    bool ok = false;
    console([&] { ok = store_->saveProjectFile(); });
    return ok;
}

std::vector<QString> ProjectStoreTest::keptBySaves(const char* locale, std::initializer_list<int> widths) {
    std::vector<QString> kept;
    for (const int width : widths) {
        oktest::ModelProgressRecorder progress;
        EXPECT_TRUE(saveInLanguage(locale, QSize(width, 20)));
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        for (const QString& line : keptLines(progress))
            kept.push_back(line);
    }
    return kept;
}

class StepHook {
  public:
    explicit StepHook(std::function<void(ProjectStep, const QString&)> hook) {
        CProjectStore::setStepHook(std::move(hook));
    }
    ~StepHook() { CProjectStore::setStepHook(nullptr); }
};

// Thrown by a step hook to end a save there, as the end of its process would: on the way out no part of the
// save takes away what it made until then (the new project file's own object would remove it under its hidden
// name, which saveCutOff has moved off by then).
struct SaveCutOff {};

bool ProjectStoreTest::saveUntilCutOff() {
    bool cut = false;
    console([&] {
        try {
            store_->saveProjectFile();
        } catch (const SaveCutOff&) {
            cut = true;
        }
    });
    return cut;
}

bool ProjectStoreTest::saveCutOffAt(ProjectStep at) {
    StepHook hook([at](ProjectStep step, const QString&) {
        if (step == at)
            throw SaveCutOff{};
    });
    return saveUntilCutOff();
}

bool ProjectStoreTest::saveCutOff(QString* folderName, QString* fileName) {
    const QString folder = ProjectPaths(store_->m_sProjectFile).folder;
    const auto fresh = [](const QString& hidden) {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QString name = hidden.chopped(6);
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        return name;
    };
    QString stagingFolder;
    StepHook hook([&](ProjectStep step, const QString& name) {
        if (step == ProjectStep::DataFolderMade)
            stagingFolder = name;
        if (step != ProjectStep::ProjectFileWritten)
            return;
        if (folderName->isEmpty())
            *folderName = fresh(stagingFolder);
        if (fileName->isEmpty())
            *fileName = fresh(name);
        if (QDir(folder).rename(stagingFolder, *folderName) && QDir(folder).rename(name, *fileName))
            throw SaveCutOff{};
    });
    window_.replaceSeries(makeSeries(24, 16));
    return saveUntilCutOff();
}

TEST_F(ProjectStoreTest, ANewProjectFileReplacedByALinkIsNeverWrittenThrough) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/Trip"));
    const QString trip = group + "/Trip.orvaneProject";
    const QByteArray lastGood = readAll(trip);
    QTemporaryDir home;
    const QString text = home.path() + "/private.txt";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own text\n");
    }
    ASSERT_EQ(::chmod(encodedPath(text).constData(), 0600), 0);

    // Between the side files and the keys, another member puts a link to the user's text in place of the
    // save's new project file.
    int swapped = 0;
    StepHook hook([&](ProjectStep at, const QString& name) {
        if (at != ProjectStep::ProjectFileStaged)
            return;
        const QString staged = group + "/" + name;
        if (QFile::remove(staged) && QFile::link(text, staged) && giveTo(staged, kOtherUser))
            ++swapped;
    });
    window_.series()->m_exposures.first()->m_fExposureValue = 3.0f;
    saveAct_.setEnabled(true);
    oktest::ModelProgressRecorder progress;
    bool ok = true;
    console([&] { ok = store_->saveProject(); });
    EXPECT_EQ(swapped, 1);
    EXPECT_FALSE(ok);
    // The line names the project file, followed by the system's reason.
    EXPECT_TRUE(std::any_of(progress.messages.begin(), progress.messages.end(), [&](const auto& m) {
        return m.step == 9 && m.kind == 2 &&
               m.text.startsWith("Dateifehler: " + trip + " konnte nicht gespeichert werden: ");
    }));
    EXPECT_TRUE(saveAct_.isEnabled());
    EXPECT_EQ(readAll(text), "the user's own text\n") << "the text became the project's keys";
    EXPECT_EQ(readAll(trip), lastGood);
    EXPECT_FALSE(QFileInfo(trip).isSymLink());
}

TEST_F(ProjectStoreTest, ASaveWhoseNewFolderIsSwappedFailsAndKeepsTheLastGoodProject) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/Trip"));
    const QByteArray lastFile = readAll(trip), lastCmap = readAll(tripData + "/CMap0000.dat");

    // Another member renames the save's new folder away and makes his own under its name: as soon as it is
    // made, and once the project file names it.
    for (const ProjectStep at : {ProjectStep::DataFolderMade, ProjectStep::ProjectFilePlaced}) {
        SCOPED_TRACE(at == ProjectStep::DataFolderMade ? "before the side files" : "before the folder is settled");
        QString planted;
        StepHook hook([&](ProjectStep step, const QString& name) {
            if (step != at)
                return;
            plantFolderAt(group, name, ".moved-away");
            planted = group + "/" + name;
        });
        window_.replaceSeries(makeSeries(40, 30));
        store_->m_sProjectFile = trip;
        saveAct_.setEnabled(true);
        oktest::ModelProgressRecorder progress;
        bool ok = true;
        console([&] { ok = store_->saveProjectFile(); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(hasMessage(progress, "Dateifehler: " + tripData + " konnte nicht erstellt werden", 2, 9));
        EXPECT_TRUE(saveAct_.isEnabled());
        ASSERT_FALSE(planted.isEmpty());
        // Nothing went into his folder, and his folder is not the data folder.
        EXPECT_EQ(QDir(planted).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(ownerOf(tripData), 0u);
        // The last good project is as it was and opens.
        EXPECT_EQ(readAll(trip), lastFile);
        EXPECT_EQ(readAll(tripData + "/CMap0000.dat"), lastCmap);
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        console([&] { store_->openProject(trip); });
        EXPECT_TRUE(ui_.warnings.empty());
        ASSERT_NE(window_.series(), nullptr);
        EXPECT_EQ(window_.series()->m_iWidth, 64);
        ASSERT_TRUE(removeDir(planted));
        ASSERT_TRUE(removeDir(group + "/.moved-away"));
    }
}

// The data folder a save leaves has the mode of the user's own data folder as the save found it, whatever
// another member of the group folder does with its name meanwhile: his folder open to everyone put there
// must not make the user's open to everyone, nor must a data folder renamed away make it a new folder's.
TEST_F(ProjectStoreTest, TheDataFolderKeepsTheModeOfTheUsersOwnWhateverTakesItsNameDuringASave) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/Trip"));
    const struct {
        const char* name;
        bool plant; // his own folder (0777) under the data folder's name, after moving the user's away
    } cases[] = {{"nobody touches the data folder", false},
                 {"another member renames the data folder away", false},
                 {"another member puts his open folder in its place", true}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user's data folder, private to the user and the group.
        ASSERT_EQ(::chmod(encodedPath(tripData).constData(), 02750), 0);
        const bool moves = round++ > 0;
        const QString away = group + QString("/.moved-away-%1").arg(round);
        // What the other member did, or the step he failed at (the save's console is captured meanwhile).
        std::string acted = "nothing";
        QString staged;
        StepHook hook([&](ProjectStep step, const QString& name) {
            if (step != ProjectStep::ProjectFilePlaced || !moves || acted != "nothing")
                return; // once, during the first save
            staged = group + "/" + name;
            oktest::ActingUser other(kOtherUser);
            if (!other.ok())
                acted = "no identity of his";
            else if (::rename(encodedPath(tripData).constData(), encodedPath(away).constData()) != 0)
                acted = std::string("rename: ") + std::strerror(errno);
            else if (c.plant && (::mkdir(encodedPath(tripData).constData(), 0777) != 0 ||
                                 ::chmod(encodedPath(tripData).constData(), 0777) != 0))
                acted = std::string("his folder: ") + std::strerror(errno);
            else
                acted = "done";
        });
        window_.series()->m_exposures.first()->m_fExposureValue = 1.0f + float(round);
        store_->m_sProjectFile = trip;
        saveAct_.setEnabled(true);
        bool ok = false;
        console([&] { ok = store_->saveProjectFile(); });
        EXPECT_EQ(acted, moves ? "done" : "nothing");
        EXPECT_TRUE(ok);
        struct stat st {};
        if (c.plant) {
            // His folder keeps the name, as it is; the save's folder stays under the name the project file gives.
            ASSERT_EQ(::lstat(encodedPath(tripData).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, kOtherUser);
            EXPECT_EQ(st.st_mode & 07777, 0777u);
            ASSERT_EQ(::lstat(encodedPath(staged).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, 02750u) << "the new folder took another mode than the user's own";
            removeDir(away);
            continue;
        }
        ASSERT_EQ(::lstat(encodedPath(tripData).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 02750u) << "the data folder took another mode than the user's own";
        // A later save keeps that mode.
        saveAct_.setEnabled(true);
        console([&] { ok = store_->saveProjectFile(); });
        EXPECT_TRUE(ok);
        ASSERT_EQ(::lstat(encodedPath(tripData).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 02750u);
        removeDir(away);
    }
}

// Another member of a group folder, who may rename its entries but not remove the user's files inside them,
// renames the data folder of the user's project Trip away while Trip is saved and puts the data folder of
// the user's project Holiday under its name. The save removes nothing but the folder it found: Holiday's side
// files stay whole, kept aside under a name of their folder's own; Trip's new data take the data folder's name
// and the save says, as information in the user's language, where it kept the other folder; both projects open.
TEST_F(ProjectStoreTest, ASaveRemovesNoDataFolderButTheOneItFound) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString holiday = group + "/Holiday.orvaneProject", holidayData = group + "/Holiday.orvanedata";
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    const QString movedAway = group + "/.trip-data-moved";
    for (const KeptNotes& c : kKeptNotes) {
        SCOPED_TRACE(c.locale);
        ASSERT_NO_FATAL_FAILURE(saveHolidayAndTrip(group));
        const std::map<QString, ino_t> holidayFiles = inodesIn(holidayData);
        const QByteArray holidayCmap = readAll(holidayData + "/CMap0000.dat");
        ASSERT_FALSE(holidayCmap.isEmpty());

        std::string acted = "nothing";
        StepHook hook([&](ProjectStep step, const QString&) {
            if (step != ProjectStep::ProjectFilePlaced || acted != "nothing")
                return; // once, during the save of Trip
            oktest::ActingUser other(kOtherUser);
            if (!other.ok())
                acted = "no identity of his";
            else if (::unlink(encodedPath(holidayData + "/CMap0000.dat").constData()) == 0)
                acted = "he could remove Holiday's file himself";
            else if (::rename(encodedPath(tripData).constData(), encodedPath(movedAway).constData()) != 0)
                acted = std::string("rename Trip's: ") + std::strerror(errno);
            else if (::rename(encodedPath(holidayData).constData(), encodedPath(tripData).constData()) != 0)
                acted = std::string("rename Holiday's: ") + std::strerror(errno);
            else
                acted = "done";
        });
        store_->m_sProjectFile = trip;
        oktest::ModelProgressRecorder progress;
        const bool ok = saveInLanguage(c.locale);
        ASSERT_EQ(acted, "done");

        // Holiday's side files are whole, the same files, under the name the save kept their folder under.
        const QStringList kept = QDir(group).entryList({".Trip.orvanedata.kept.*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        const QString keptData = group + "/" + kept[0];
        if (const testing::AssertionResult same = sameFolder(keptData, holidayFiles, holidayCmap); !same)
            ADD_FAILURE() << "Holiday: " << same.message();
        // Trip is saved under its data folder's name, and the save says, once, what it kept aside.
        EXPECT_TRUE(ok);
        EXPECT_FALSE(saveAct_.isEnabled());
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress), std::vector<QString>{QString::fromUtf8(c.dataFolder).arg(tripData, keptData)});
        EXPECT_EQ(readAll(tripData + "/" + kProjectIdFile),
                  QSettings(trip, QSettings::IniFormat).value(kProjectIdKey).toString().toLatin1() + "\n");
        EXPECT_EQ(widthOpened(trip), 24);
        // The user gives Holiday's folder its name back: Holiday opens whole.
        ASSERT_EQ(::rename(encodedPath(keptData).constData(), encodedPath(holidayData).constData()), 0);
        EXPECT_EQ(widthOpened(holiday), 64);
        removeDir(movedAway);
    }
}

// Makes the project `file` with its data folder `data` one saved before projects recorded their identity:
// the file records none and no place (places came later), the folder carries none and records no place.
void saveBeforeIdentities(const QString& file, const QString& data) {
    ASSERT_NO_FATAL_FAILURE(saveBeforeStates(file, data));
    {
        QSettings keys(file, QSettings::IniFormat);
        keys.remove(kProjectIdKey);
        keys.remove(kSavedFileKey);
        keys.remove(kSavedDataKey);
    }
    QFile::remove(data + "/" + kProjectIdFile);
    QFile::remove(data + "/" + kProjectPlaceFile);
    ASSERT_FALSE(QFileInfo::exists(data + "/" + kProjectIdFile));
    ASSERT_FALSE(QFileInfo::exists(data + "/" + kProjectPlaceFile));
}

// Another member of a group folder, who may rename the user's folders there but not remove or change what is
// in them, renames them before the user saves the project Trip: (a) Trip's data folder aside and the data
// folder of the user's project Holiday under its name, (b) Holiday's under a name of Trip's leftovers (any,
// or the very name Trip's file records), or (c) as in (a) during a save, and the user saves again. No save
// removes Holiday's folder or carries anything of it: Holiday's side files stay whole, under the name he gave
// them or, where that is Trip's data folder's name, kept aside under a name of their own, which the save says
// once, as information; Trip is saved under its data folder's name and opens with its new data, and Holiday
// opens whole once its folder has its name back. Before the save, Trip under (a) is refused rather than read
// with Holiday's data. Rows with either project saved before identities.
TEST_F(ProjectStoreTest, ASaveRemovesNoFolderOfAnotherProjectWhateverAnotherMemberRenamed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString holiday = group + "/Holiday.orvaneProject", holidayData = group + "/Holiday.orvanedata";
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    const auto entries = [](const QString& path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    enum Road { UnderTheDataFolderName, UnderALeftoverName, UnderTheRecordedName, DuringTheSaveBefore };
    const struct {
        const char* name;
        Road road;
        bool holidayBefore, tripBefore; // saved before identities
    } cases[] = {
        {"(a) under Trip's data folder's name", UnderTheDataFolderName, false, false},
        {"(a) Holiday saved before identities", UnderTheDataFolderName, true, false},
        {"(a) Trip saved before identities", UnderTheDataFolderName, false, true},
        {"(b) under a name of Trip's leftovers", UnderALeftoverName, false, false},
        {"(b) Holiday saved before identities", UnderALeftoverName, true, false},
        {"(b) under the name Trip's file records", UnderTheRecordedName, false, false},
        {"(c) the save after a save with a note", DuringTheSaveBefore, false, false},
    };
    // The folder the save kept aside, where it said it kept it.
    const auto keptAside = [&](const oktest::ModelProgressRecorder& progress) {
        const QStringList kept = QDir(group).entryList({".Trip.orvanedata.kept.*"}, QDir::Dirs | QDir::Hidden);
        if (kept.size() != 1)
            return QString();
        const QString as = group + "/" + kept[0];
        EXPECT_EQ(keptLines(progress), std::vector<QString>{QString::fromUtf8(kKeptNotes[0].dataFolder).arg(tripData, as)});
        return as;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(saveHolidayAndTrip(group));
        if (c.holidayBefore)
            saveBeforeIdentities(holiday, holidayData);
        if (c.tripBefore)
            saveBeforeIdentities(trip, tripData);
        // The user has Trip open (the window reads its side files).
        ASSERT_EQ(widthOpened(trip), 40);
        const QStringList holidayFiles = entries(holidayData);
        const QByteArray holidayCmap = readAll(holidayData + "/CMap0000.dat");
        ASSERT_FALSE(holidayCmap.isEmpty());

        // What he does, as himself; "done" once it is done, else the step he failed at.
        const auto putHolidayUnderTripsName = [&] {
            oktest::ActingUser other(kOtherUser);
            if (!other.ok())
                return std::string("no identity of his");
            if (::unlink(encodedPath(holidayData + "/CMap0000.dat").constData()) == 0)
                return std::string("he could remove Holiday's file himself");
            if (::rename(encodedPath(tripData).constData(), encodedPath(group + "/.trip-aside").constData()) != 0)
                return std::string("rename Trip's: ") + std::strerror(errno);
            if (::rename(encodedPath(holidayData).constData(), encodedPath(tripData).constData()) != 0)
                return std::string("rename Holiday's: ") + std::strerror(errno);
            return std::string("done");
        };
        const auto putHolidayAt = [&](const QString& name) {
            oktest::ActingUser other(kOtherUser);
            if (!other.ok())
                return std::string("no identity of his");
            if (::rename(encodedPath(holidayData).constData(), encodedPath(group + "/" + name).constData()) != 0)
                return std::string("rename Holiday's: ") + std::strerror(errno);
            return std::string("done");
        };
        const auto save = [&] {
            store_->m_sProjectFile = trip;
            return saveInLanguage("de_DE");
        };

        QString holidayNow; // where he put Holiday's folder
        switch (c.road) {
        case UnderTheDataFolderName: {
            ASSERT_EQ(putHolidayUnderTripsName(), "done");
            holidayNow = tripData;
            // Trip is not read with Holiday's data.
            window_.replaceSeries(nullptr);
            ui_.warnings.clear();
            console([&] { store_->openProject(trip); });
            EXPECT_EQ(window_.series(), nullptr);
            EXPECT_EQ(ui_.warnings, std::vector<QString>{"Der Datenordner „" + tripData + "“ gehört nicht zu diesem "
                                                         "Projekt; seine Daten werden nicht als die des Projekts "
                                                         "gelesen."});
            break;
        }
        case UnderALeftoverName:
            ASSERT_EQ(putHolidayAt(".Trip.orvanedata.Ab12Cd"), "done");
            holidayNow = group + "/.Trip.orvanedata.Ab12Cd";
            break;
        case UnderTheRecordedName: {
            const QString recorded = QSettings(trip, QSettings::IniFormat).value("DataStaging").toString();
            ASSERT_TRUE(recorded.startsWith(".Trip.orvanedata.")) << recorded.toStdString();
            ASSERT_FALSE(QFileInfo::exists(group + "/" + recorded));
            ASSERT_EQ(putHolidayAt(recorded), "done");
            holidayNow = group + "/" + recorded;
            break;
        }
        case DuringTheSaveBefore: {
            std::string acted = "nothing";
            StepHook hook([&](ProjectStep step, const QString&) {
                if (step == ProjectStep::ProjectFilePlaced && acted == "nothing")
                    acted = putHolidayUnderTripsName();
            });
            oktest::ModelProgressRecorder progress;
            EXPECT_TRUE(save()) << "saved, with Holiday's folder kept aside";
            ASSERT_EQ(acted, "done");
            EXPECT_EQ(errorLines(progress), std::vector<QString>{});
            holidayNow = keptAside(progress);
            break;
        }
        }

        oktest::ModelProgressRecorder progress;
        EXPECT_TRUE(save());
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        if (c.road == UnderTheDataFolderName)
            holidayNow = keptAside(progress);
        else
            EXPECT_EQ(keptLines(progress), std::vector<QString>{});
        // Holiday's side files are whole, where he or the save put their folder, and nothing of Trip's went in.
        if (!QFileInfo(holidayNow).isDir()) {
            ADD_FAILURE() << "Holiday's data folder was removed";
            continue;
        }
        EXPECT_EQ(entries(holidayNow), holidayFiles);
        EXPECT_EQ(readAll(holidayNow + "/CMap0000.dat"), holidayCmap);
        EXPECT_EQ(ownerOf(holidayNow), 0u);
        // Trip's data stand under its data folder's name; of its hidden names only Holiday's folder's is left.
        EXPECT_EQ(readAll(tripData + "/" + kProjectIdFile),
                  QSettings(trip, QSettings::IniFormat).value(kProjectIdKey).toString().toLatin1() + "\n");
        QStringList hidden = entries(group).filter(QRegularExpression("^\\.Trip\\.orvanedata\\."));
        hidden.removeAll(QFileInfo(holidayNow).fileName());
        EXPECT_EQ(hidden, QStringList{});
        EXPECT_FALSE(saveAct_.isEnabled());
        EXPECT_EQ(widthOpened(trip), 24);
        EXPECT_TRUE(ui_.warnings.empty());
        // The user gives Holiday's folder its name back: Holiday opens whole.
        ASSERT_EQ(::rename(encodedPath(holidayNow).constData(), encodedPath(holidayData).constData()), 0);
        EXPECT_EQ(widthOpened(holiday), 64);
        EXPECT_TRUE(ui_.warnings.empty());
    }
}


// The user's projects Holiday (64 x 48) and Trip (40 x 30) in a group folder; the user has Trip open (the
// window read its side files). Another member, who may rename the names in the group folder but not remove
// the user's files, then puts Holiday's data folder under Trip's data folder's name (Trip's moved aside) or
// under a name of Trip's leftovers. With both projects saved by this build, he first moves Trip's project file
// aside and puts under its name either Holiday's own project file or a file of his own that records Holiday's
// identity (read from Holiday's data folder); with both saved before identities, the project file stays.
// The user saves Trip: the save carries the identity Trip was opened with (or, without one, takes only the
// data folder its open read as its own) and removes by it alone. Holiday's side files stay (the same files),
// Trip's new file records Trip's identity (a new one for a project that had none) and its new data stand under
// its data folder's name, whatever stood under the project file's name is kept as it was under a name of its
// own and so is Holiday's folder where it stood under Trip's names as kin or under the data folder's name, and
// the save says in the user's language, as information, what it kept aside. Trip opens with its new data, a
// second save changes none of it and says nothing, and Holiday opens whole once its file and folder have their
// names back.
TEST_F(ProjectStoreTest, ASaveRemovesByTheIdentityOfTheProjectItOpenedOrLastSavedAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString holiday = group + "/Holiday.orvaneProject", holidayData = group + "/Holiday.orvanedata";
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    const QString leftoverName = group + "/.Trip.orvanedata.Ab12Cd";
    enum Planted { NoFile, HolidaysFile, HisFile };
    const struct {
        const char* name;
        bool beforeIdentities; // both projects
        Planted file;          // put under Trip's project file's name
        bool underTheDataFolderName; // else Holiday's data folder goes under a name of Trip's leftovers
        const KeptNotes& notes;
    } cases[] = {
        {"Holiday's file, its folder under a leftover name", false, HolidaysFile, false, kKeptNotes[0]},
        {"Holiday's file, its folder under the data folder's name", false, HolidaysFile, true, kKeptNotes[1]},
        {"his file, Holiday's folder under a leftover name", false, HisFile, false, kKeptNotes[1]},
        {"his file, Holiday's folder under the data folder's name", false, HisFile, true, kKeptNotes[0]},
        {"before identities, Holiday's folder under the data folder's name", true, NoFile, true, kKeptNotes[0]},
        {"before identities, Holiday's folder under a leftover name", true, NoFile, false, kKeptNotes[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(saveHolidayAndTrip(group));
        if (c.beforeIdentities) {
            saveBeforeIdentities(holiday, holidayData);
            saveBeforeIdentities(trip, tripData);
        }
        ASSERT_EQ(widthOpened(trip), 40);
        const QString tripId = QSettings(trip, QSettings::IniFormat).value(kProjectIdKey).toString();
        const std::map<QString, ino_t> holidayFiles = inodesIn(holidayData);
        const QByteArray holidayCmap = readAll(holidayData + "/CMap0000.dat");
        ASSERT_FALSE(holidayCmap.isEmpty());

        // What he does, as himself; "done" once it is done, else the step he failed at.
        const QString holidayThere = c.underTheDataFolderName ? tripData : leftoverName;
        const std::string acted = [&] {
            oktest::ActingUser other(kOtherUser);
            if (!other.ok())
                return std::string("no identity of his");
            if (::unlink(encodedPath(holidayData + "/CMap0000.dat").constData()) == 0)
                return std::string("he could remove Holiday's file himself");
            if (c.file != NoFile &&
                ::rename(encodedPath(trip).constData(), encodedPath(group + "/.trip-file-aside").constData()) != 0)
                return std::string("move Trip's file: ") + std::strerror(errno);
            if (c.file == HolidaysFile && ::rename(encodedPath(holiday).constData(), encodedPath(trip).constData()) != 0)
                return std::string("rename Holiday's file: ") + std::strerror(errno);
            if (c.file == HisFile) {
                const QByteArray id = readAll(holidayData + "/" + kProjectIdFile).trimmed();
                QFile his(trip);
                if (!IsProjectId(QString::fromLatin1(id)) || !his.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                    his.write("[General]\nProjectId=" + id + "\n") <= 0)
                    return std::string("his file recording Holiday's identity");
            }
            if (c.underTheDataFolderName &&
                ::rename(encodedPath(tripData).constData(), encodedPath(group + "/.trip-data-aside").constData()) != 0)
                return std::string("move Trip's folder: ") + std::strerror(errno);
            if (::rename(encodedPath(holidayData).constData(), encodedPath(holidayThere).constData()) != 0)
                return std::string("rename Holiday's folder: ") + std::strerror(errno);
            return std::string("done");
        }();
        ASSERT_EQ(acted, "done");
        struct stat planted {};
        const bool filePlanted = c.file != NoFile;
        ASSERT_TRUE(!filePlanted || ::lstat(encodedPath(trip).constData(), &planted) == 0);
        const QByteArray plantedBytes = filePlanted ? readAll(trip) : QByteArray();

        oktest::ModelProgressRecorder progress;
        const bool ok = saveInLanguage(c.notes.locale);

        // Holiday's side files are the same files, and nothing was added to them: where he put their folder, or,
        // under Trip's data folder's name or as kin under a name of Trip's leftovers (a project without an
        // identity, as Trip), kept aside under a name of their own.
        const QStringList keptFolders = QDir(group).entryList({".Trip.orvanedata.kept.*"}, QDir::Dirs | QDir::Hidden);
        const bool folderKept = c.underTheDataFolderName || c.beforeIdentities;
        ASSERT_EQ(keptFolders.size(), folderKept ? 1 : 0);
        const QString holidayNow = folderKept ? group + "/" + keptFolders[0] : holidayThere;
        if (!QFileInfo(holidayNow).isDir()) {
            ADD_FAILURE() << "Holiday's data folder was removed";
            continue;
        }
        EXPECT_EQ(inodesIn(holidayNow), holidayFiles);
        EXPECT_EQ(readAll(holidayNow + "/CMap0000.dat"), holidayCmap);
        // Trip is saved with its own identity under its data folder's name.
        EXPECT_TRUE(ok);
        EXPECT_FALSE(saveAct_.isEnabled());
        QSettings saved(trip, QSettings::IniFormat);
        const QString savedId = saved.value(kProjectIdKey).toString();
        if (c.beforeIdentities) {
            EXPECT_TRUE(IsProjectId(savedId)) << "a project without an identity gets one";
        } else {
            EXPECT_EQ(savedId, tripId);
        }
        EXPECT_EQ(readAll(tripData + "/" + kProjectIdFile), savedId.toLatin1() + "\n");
        // What stood under the project file's name is kept as it was, and the save says, as information, where it
        // kept that and the folder.
        QString kept;
        for (const auto& [name, inode] : inodesIn(group))
            if (filePlanted && inode == planted.st_ino)
                kept = group + "/" + name;
        if (kept.isEmpty() == filePlanted) {
            ADD_FAILURE() << "the file under Trip's name is gone";
            continue;
        }
        EXPECT_EQ(readAll(kept), plantedBytes);
        std::vector<QString> expected;
        if (filePlanted) {
            EXPECT_EQ(ownerOf(kept), planted.st_uid);
            expected.push_back(
                QString::fromUtf8(c.file == HolidaysFile ? c.notes.file : c.notes.othersFile).arg(trip, kept));
        }
        if (c.underTheDataFolderName)
            expected.push_back(QString::fromUtf8(c.notes.dataFolder).arg(tripData, holidayNow));
        else if (folderKept)
            expected.push_back(QString::fromUtf8(c.notes.leftover).arg(holidayThere, holidayNow));
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress), expected);
        EXPECT_EQ(widthOpened(trip), 24);
        EXPECT_TRUE(ui_.warnings.empty());
        // A second save changes none of it, and says nothing more.
        oktest::ModelProgressRecorder second;
        EXPECT_TRUE(saveInLanguage(c.notes.locale));
        EXPECT_EQ(keptLines(second), std::vector<QString>{});
        EXPECT_EQ(inodesIn(holidayNow), holidayFiles);
        EXPECT_EQ(readAll(kept), plantedBytes);
        EXPECT_EQ(QSettings(trip, QSettings::IniFormat).value(kProjectIdKey).toString(), savedId);
        // The user gives Holiday's file and folder their names back: Holiday opens whole.
        if (c.file == HolidaysFile) {
            ASSERT_EQ(::rename(encodedPath(kept).constData(), encodedPath(holiday).constData()), 0);
        }
        ASSERT_EQ(::rename(encodedPath(holidayNow).constData(), encodedPath(holidayData).constData()), 0);
        EXPECT_EQ(widthOpened(holiday), 64);
        EXPECT_EQ(readAll(holidayData + "/CMap0000.dat"), holidayCmap);
    }
}

// The picture of the series the window holds, as bytes (empty without one).
QByteArray pictureOf(const CExposureSeries* series) {
    if (!series || series->m_exposures.size() != 1)
        return {};
    const CExposure* p = series->m_exposures.first();
    return QByteArray(reinterpret_cast<const char*>(p->m_pImage), qsizetype(p->m_iWidth) * p->m_iHeight * 6);
}

// Empties the folder `folder` of everything in it.
void emptyFolder(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QFileInfo(folder + "/" + name).isDir() ? removeDir(folder + "/" + name)
                                                           : QFile::remove(folder + "/" + name));
}

// The user copies the project Trip to Trip2 in a file manager, its file and its data folder, to try another
// version of the work: the copy records Trip's identity. Another member of the group folder, who may rename
// the names there but not remove the user's files, renames Trip's data folder to a name of Trip2's leftovers,
// or, with Trip2's own data folder moved aside, to Trip2's data folder's name; before the user's window opens
// Trip2, or after; in one row the user has saved Trip again since the copy. The user saves Trip2: Trip's
// side files stay (the same files), kept aside under a name of their folder's own, Trip2 takes an identity of
// its own and its data stand under its data folder's name, the save says in the user's language, as
// information, which folder it kept aside, and Trip2 opens with its new data; a second save leaves Trip's files
// as they are too and says nothing. Trip opens as it was once its folder has its name back.
TEST_F(ProjectStoreTest, ASaveOfACopyLeavesTheDataFolderOfTheProjectItWasCopiedFrom) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    const QString trip2 = group + "/Trip2.orvaneProject", trip2Data = group + "/Trip2.orvanedata";
    const struct {
        const char* name;
        bool underTheDataFolderName; // else under a name of Trip2's leftovers
        bool beforeTheOpen;          // he renames before the window opens Trip2, else after
        bool tripSavedSince;         // the user saved Trip again after copying it
        const KeptNotes& notes;
    } cases[] = {
        {"under a leftover name, after the open", false, false, false, kKeptNotes[0]},
        {"under the data folder's name, after the open", true, false, false, kKeptNotes[1]},
        {"under a leftover name, before the open", false, true, false, kKeptNotes[1]},
        {"under the data folder's name, before the open", true, true, false, kKeptNotes[0]},
        // Trip's folder then holds a later state than the one the copy's file records: the copy opens no other.
        {"under the data folder's name, before the open, Trip saved since", true, true, true, kKeptNotes[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(emptyFolder(group));
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(group + "/Trip"));
        ASSERT_TRUE(QFile::copy(trip, trip2));
        ASSERT_TRUE(copyDir(tripData, trip2Data, false));
        if (c.tripSavedSince) {
            ASSERT_EQ(widthOpened(trip), 40);
            saveAct_.setEnabled(true);
            bool saved = false;
            console([&] { saved = store_->saveProject(); });
            ASSERT_TRUE(saved);
        }
        ASSERT_EQ(widthOpened(trip), 40);
        const QByteArray tripPicture = pictureOf(window_.series());
        const QString tripId = QSettings(trip, QSettings::IniFormat).value(kProjectIdKey).toString();
        const std::map<QString, ino_t> tripFiles = inodesIn(tripData);
        const QByteArray tripCmap = readAll(tripData + "/CMap0000.dat");
        ASSERT_FALSE(tripCmap.isEmpty());

        // What he does, as himself; "done" once it is done, else the step he failed at.
        const QString tripThere = c.underTheDataFolderName ? trip2Data : group + "/.Trip2.orvanedata.Ab12Cd";
        const auto renameTrips = [&] {
            oktest::ActingUser other(kOtherUser);
            if (!other.ok())
                return std::string("no identity of his");
            if (::unlink(encodedPath(tripData + "/CMap0000.dat").constData()) == 0)
                return std::string("he could remove Trip's file himself");
            if (c.underTheDataFolderName && ::rename(encodedPath(trip2Data).constData(),
                                                     encodedPath(group + "/.trip2-aside").constData()) != 0)
                return std::string("move Trip2's folder: ") + std::strerror(errno);
            if (::rename(encodedPath(tripData).constData(), encodedPath(tripThere).constData()) != 0)
                return std::string("rename Trip's folder: ") + std::strerror(errno);
            return std::string("done");
        };
        if (c.beforeTheOpen) {
            ASSERT_EQ(renameTrips(), "done");
        }
        if (c.tripSavedSince) {
            // Refused as incomplete, and Trip's folder is where he put it, the same files.
            EXPECT_EQ(widthOpened(trip2), -1);
            EXPECT_EQ(ui_.warnings, std::vector<QString>{"Projektdateien unvollständig."});
            EXPECT_EQ(inodesIn(tripThere), tripFiles);
            continue;
        }
        ASSERT_EQ(widthOpened(trip2), 40);
        if (!c.beforeTheOpen) {
            ASSERT_EQ(renameTrips(), "done");
        }

        oktest::ModelProgressRecorder progress;
        const bool ok = saveInLanguage(c.notes.locale);
        // Trip's folder is kept aside under a name of its own, the same files.
        const QStringList kept = QDir(group).entryList({".Trip2.orvanedata.kept.*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        const QString tripNow = group + "/" + kept[0];
        if (const testing::AssertionResult same = sameFolder(tripNow, tripFiles, tripCmap); !same) {
            ADD_FAILURE() << "Trip: " << same.message();
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_FALSE(saveAct_.isEnabled());
        QSettings saved(trip2, QSettings::IniFormat);
        const QString savedId = saved.value(kProjectIdKey).toString();
        EXPECT_TRUE(IsProjectId(savedId));
        EXPECT_NE(savedId, tripId) << "the copy takes an identity of its own";
        EXPECT_EQ(readAll(trip2Data + "/" + kProjectIdFile), savedId.toLatin1() + "\n");
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress),
                  std::vector<QString>{c.underTheDataFolderName
                                           ? QString::fromUtf8(c.notes.dataFolder).arg(trip2Data, tripNow)
                                           : QString::fromUtf8(c.notes.leftover).arg(tripThere, tripNow)});
        EXPECT_EQ(widthOpened(trip2), 24);
        oktest::ModelProgressRecorder second;
        EXPECT_TRUE(saveInLanguage(c.notes.locale));
        EXPECT_EQ(keptLines(second), std::vector<QString>{});
        EXPECT_EQ(inodesIn(tripNow), tripFiles);

        // Trip's folder gets its name back: Trip opens as it was, from the same files.
        ASSERT_EQ(::rename(encodedPath(tripNow).constData(), encodedPath(tripData).constData()), 0);
        EXPECT_EQ(widthOpened(trip), 40);
        EXPECT_EQ(pictureOf(window_.series()), tripPicture);
        EXPECT_EQ(inodesIn(tripData), tripFiles);
    }
}

// The user's copy Trip2 of Trip (file and data folder), with Trip's data folder under a name of Trip2's
// leftovers (another member renamed it there). Trip2's first save is cut off once its new project file is
// written: the new file and folder stay beside the project as a save whose process ended there leaves them.
// The user opens Trip2 again and saves it many times; before each later save, a save cut off meanwhile left a
// folder and a project file of Trip2's under names of its leftovers. Each save removes what Trip2's cut-off
// saves left, and nothing of Trip's: Trip's side files stay the same files, the first good save keeps Trip's
// folder aside under a name of its own and says so, and Trip opens as it was once its folder has its name back.
TEST_F(ProjectStoreTest, ACopySavedManyTimesRemovesItsOwnLeftoversOfCutOffSaves) {
    const QString folder = dir_.path();
    const QString trip = folder + "/Trip.orvaneProject", tripData = folder + "/Trip.orvanedata";
    const QString trip2 = folder + "/Trip2.orvaneProject", trip2Data = folder + "/Trip2.orvanedata";
    const QString tripNow = folder + "/.Trip2.orvanedata.Tr1pDa";
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(folder + "/Trip"));
    const QString tripId = QSettings(trip, QSettings::IniFormat).value(kProjectIdKey).toString();
    ASSERT_TRUE(QFile::copy(trip, trip2));
    ASSERT_TRUE(copyDir(tripData, trip2Data, false));
    ASSERT_TRUE(QDir(folder).rename("Trip.orvanedata", ".Trip2.orvanedata.Tr1pDa"));
    const std::map<QString, ino_t> tripFiles = inodesIn(tripNow);
    const QStringList leftoverPatterns = {".Trip2.orvanedata.*", ".Trip2.orvaneProject.*"};
    const auto leftovers = [&] {
        return QDir(folder).entryList(leftoverPatterns, QDir::AllEntries | QDir::Hidden | QDir::System,
                                      QDir::Name);
    };
    const auto save = [&] {
        window_.replaceSeries(makeSeries(24, 16));
        saveAct_.setEnabled(true);
        bool ok = false;
        console([&] { ok = store_->saveProject(); });
        return ok;
    };

    ASSERT_EQ(widthOpened(trip2), 40);
    ASSERT_TRUE(saveCutOff(".Trip2.orvanedata.Cu0tFo", ".Trip2.orvaneProject.Cu0tFi"));
    ASSERT_EQ(leftovers(), QStringList({".Trip2.orvaneProject.Cu0tFi", ".Trip2.orvanedata.Cu0tFo",
                                        ".Trip2.orvanedata.Tr1pDa"}));
    const QString cutOffId = QSettings(folder + "/.Trip2.orvaneProject.Cu0tFi", QSettings::IniFormat)
                                 .value(kProjectIdKey)
                                 .toString();
    EXPECT_TRUE(IsProjectId(cutOffId));
    EXPECT_NE(cutOffId, tripId) << "the copy's save takes an identity of its own";
    EXPECT_EQ(readAll(folder + "/.Trip2.orvanedata.Cu0tFo/" + kProjectIdFile), cutOffId.toLatin1() + "\n");

    ASSERT_EQ(widthOpened(trip2), 40) << "the copy as it was";
    QString keptAs;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("save " + std::to_string(round));
        if (round > 1) {
            // What a save cut off since left: its new folder and its new project file.
            const QString tag = QString("Cu%1tXy").arg(round);
            ASSERT_TRUE(saveCutOff(".Trip2.orvanedata." + tag, ".Trip2.orvaneProject." + tag));
        }
        oktest::ModelProgressRecorder progress;
        EXPECT_TRUE(save());
        // Trip's folder is kept aside under a name of its own at the first good save, which says so once.
        const QStringList kept = QDir(folder).entryList({".Trip2.orvanedata.kept.*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        if (round == 1)
            keptAs = folder + "/" + kept[0];
        EXPECT_EQ(leftovers(), QStringList{kept[0]});
        EXPECT_EQ(inodesIn(keptAs), tripFiles);
        EXPECT_EQ(QSettings(trip2, QSettings::IniFormat).value(kProjectIdKey).toString(), cutOffId);
        const QString note = QString::fromUtf8(kKeptNotes[0].leftover).arg(tripNow, keptAs);
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress), round == 1 ? std::vector<QString>{note} : std::vector<QString>{});
        EXPECT_EQ(widthOpened(trip2), 24);
    }
    ASSERT_TRUE(QDir().rename(keptAs, tripData));
    EXPECT_EQ(widthOpened(trip), 40);
    EXPECT_EQ(inodesIn(tripData), tripFiles);
}

// Runs `program` with `arguments` to its end; true when it ended with exit code 0.
bool runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// How the user copies the project `from` (file and data folder) to the name `to` in the same folder.
enum class CopyMade { FileManager, CpA, CpR, TarRestore };

void copyProject(const QString& folder, const QString& from, const QString& to, CopyMade how) {
    const QString file = folder + "/" + from + ".orvaneProject", data = folder + "/" + from + ".orvanedata";
    const QString copyFile = folder + "/" + to + ".orvaneProject", copyData = folder + "/" + to + ".orvanedata";
    switch (how) {
    case CopyMade::FileManager:
        ASSERT_TRUE(QFile::copy(file, copyFile));
        ASSERT_TRUE(copyDir(data, copyData, false));
        break;
    case CopyMade::CpA:
    case CopyMade::CpR: {
        const QString option = how == CopyMade::CpA ? "-a" : "-r";
        ASSERT_TRUE(runTool("cp", {option, file, copyFile}));
        ASSERT_TRUE(runTool("cp", {option, data, copyData}));
        break;
    }
    case CopyMade::TarRestore: {
        // Archived, then restored elsewhere on the file system and moved in under the copy's names.
        QTemporaryDir scratch(folder + "/../restore-XXXXXX");
        ASSERT_TRUE(scratch.isValid());
        const QString archive = scratch.path() + "/project.tar";
        ASSERT_TRUE(runTool("tar", {"-cf", archive, "-C", folder, from + ".orvaneProject", from + ".orvanedata"}));
        ASSERT_TRUE(QDir().mkpath(scratch.path() + "/out"));
        ASSERT_TRUE(runTool("tar", {"-xpf", archive, "-C", scratch.path() + "/out"}));
        ASSERT_TRUE(QDir().rename(scratch.path() + "/out/" + from + ".orvaneProject", copyFile));
        ASSERT_TRUE(QDir().rename(scratch.path() + "/out/" + from + ".orvanedata", copyData));
        break;
    }
    }
}

// The size of the picture the window holds (empty without one).
QSize shownSize(const CExposureSeries* series) {
    return series && series->m_exposures.size() == 1 ? QSize(series->m_iWidth, series->m_iHeight) : QSize();
}

// The user keeps a copy of Trip beside it (cp -a) and works on both, saving each in turn, twenty times each.
// At every turn each opens whole with the picture its last save wrote (each save's of a size of its own), no save
// names anything, and in the end the folder holds the two projects' files and data folders alone.
TEST_F(ProjectStoreTest, TheOriginalAndACopySavedInTurnBothOpenWhole) {
    const QString folder = dir_.path() + "/turns";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString projects[2] = {folder + "/Trip.orvaneProject", folder + "/Trip2.orvaneProject"};
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(folder + "/Trip"));
    ASSERT_NO_FATAL_FAILURE(copyProject(folder, "Trip", "Trip2", CopyMade::CpA));
    // Each save writes a picture of a size of its own: the original's wider than 40, the copy's narrower.
    QSize last[2] = {QSize(40, 30), QSize(40, 30)};
    for (int turn = 1; turn <= 20; ++turn) {
        for (const int which : {0, 1}) {
            SCOPED_TRACE((which ? "the copy, turn " : "the original, turn ") + std::to_string(turn));
            ASSERT_EQ(widthOpened(projects[which]), last[which].width());
            EXPECT_EQ(shownSize(window_.series()), last[which]);
            const QSize size = which ? QSize(10 + turn, 20) : QSize(40 + turn, 30);
            window_.replaceSeries(makeSeries(size.width(), size.height()));
            saveAct_.setEnabled(true);
            oktest::ModelProgressRecorder progress;
            bool ok = false;
            console([&] { ok = store_->saveProject(); });
            EXPECT_TRUE(ok);
            EXPECT_EQ(errorLines(progress), std::vector<QString>{});
            last[which] = size;
        }
    }
    for (const int which : {0, 1}) {
        EXPECT_EQ(widthOpened(projects[which]), last[which].width());
        EXPECT_EQ(shownSize(window_.series()), last[which]);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Trip.orvaneProject", "Trip.orvanedata", "Trip2.orvaneProject", "Trip2.orvanedata"}));
}

// The user's project Trip in a group folder and a copy of it, Trip2 (file and data folder, copied as a file
// manager, cp -a or cp -r copies them, or restored from a tar archive): both record Trip's identity. Another
// member of the group folder, who may rename the names there but not remove the user's files, moves names about:
// (1) he moves Trip's project file to a name of no project file's, Trip2's data folder aside and Trip's data
//     folder under Trip2's data folder's name; the user opens Trip2 (it shows Trip's picture, the same), he puts
//     Trip's file back, and the user saves Trip2, in German and in English, and with Trip saved before folders
//     recorded their place;
// (2) the copy is a backup the user never opens: he renames its data folder to a name of Trip's leftovers;
// (3) he puts the copy's data folder under Trip's data folder's name, Trip's moved off, before the user's window
//     opens Trip or while it holds it open, or with Trip's own folder moved to a name of its leftovers;
// (4) he renames the copy's project file and data folder to names of Trip's leftovers, or moves Trip's project
//     file off and puts the copy's under its name.
// In (2) to (4) the user saves Trip, which has its window open. The window saves twice. Every side file and the
// project file of the other project (Trip in (1), the copy in the others) survive, the same files, where he put
// them or kept aside under names of their own; the other project opens whole once its names are put back; the
// first save says in the user's language, as information, what it kept aside, the second says nothing; and the
// project saved opens with its new data, which stand under its data folder's name.
TEST_F(ProjectStoreTest, ASaveLeavesEveryFileOfACopyAndOfTheProjectItWasCopiedFrom) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    const QString trip2 = group + "/Trip2.orvaneProject", trip2Data = group + "/Trip2.orvanedata";
    const QString tripLeftover = group + "/.Trip.orvanedata.Ab12Cd";
    const QString tripFileLeftover = group + "/.Trip.orvaneProject.Cd34Ef";
    enum Road { CopyOpensTripsFolder, BackupUnderALeftoverName, UnderTheDataFolderNameBeforeTheOpen,
                UnderTheDataFolderNameWhileOpen, TripsOwnUnderALeftoverName, BothUnderLeftoverNames,
                FileUnderTripsName };
    const struct {
        const char* name;
        Road road;
        CopyMade copy;
        const KeptNotes& notes;
        bool foldersBeforePlaces = false; // Trip's folder (and so the copy's) records no place
    } cases[] = {
        {"1: the copy opened with Trip's folder, saved in German", CopyOpensTripsFolder, CopyMade::FileManager,
         kKeptNotes[0]},
        {"1: the copy opened with Trip's folder, saved in English", CopyOpensTripsFolder, CopyMade::FileManager,
         kKeptNotes[1]},
        {"1: the same, Trip saved before folders recorded their place", CopyOpensTripsFolder, CopyMade::FileManager,
         kKeptNotes[0], true},
        {"2: a backup made with cp -a, its folder under a name of Trip's leftovers", BackupUnderALeftoverName,
         CopyMade::CpA, kKeptNotes[0]},
        {"2: a backup made with cp -r, its folder under a name of Trip's leftovers", BackupUnderALeftoverName,
         CopyMade::CpR, kKeptNotes[1]},
        {"2: a backup restored from a tar archive, its folder under a name of Trip's leftovers",
         BackupUnderALeftoverName, CopyMade::TarRestore, kKeptNotes[0]},
        {"2: a file manager's backup, its folder under a name of Trip's leftovers", BackupUnderALeftoverName,
         CopyMade::FileManager, kKeptNotes[1]},
        {"3: the copy's folder under Trip's data folder's name before the open", UnderTheDataFolderNameBeforeTheOpen,
         CopyMade::CpA, kKeptNotes[0]},
        {"3: the copy's folder under Trip's data folder's name while Trip is open", UnderTheDataFolderNameWhileOpen,
         CopyMade::CpA, kKeptNotes[1]},
        {"3: the same, Trip's own folder under a name of its leftovers", TripsOwnUnderALeftoverName, CopyMade::CpA,
         kKeptNotes[0]},
        {"4: the copy's file and folder under names of Trip's leftovers", BothUnderLeftoverNames, CopyMade::CpA,
         kKeptNotes[1]},
        {"4: the copy's file under Trip's project file's name", FileUnderTripsName, CopyMade::CpA, kKeptNotes[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(emptyFolder(group));
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(group + "/Trip"));
        ASSERT_EQ(widthOpened(trip), 40);
        const QByteArray picture = pictureOf(window_.series());
        if (c.foldersBeforePlaces) {
            ASSERT_NO_FATAL_FAILURE(saveBeforeStates(trip, tripData));
            QFile::remove(tripData + "/" + kProjectPlaceFile);
            ASSERT_FALSE(QFileInfo::exists(tripData + "/" + kProjectPlaceFile));
        }
        ASSERT_NO_FATAL_FAILURE(copyProject(group, "Trip", "Trip2", c.copy));

        // The other project, and what it is: its project file and every file of its data folder.
        const bool tripIsOther = c.road == CopyOpensTripsFolder;
        const QString other = tripIsOther ? trip : trip2, otherData = tripIsOther ? tripData : trip2Data;
        const QString saved = tripIsOther ? trip2 : trip;
        const ino_t otherFile = inodeOf(other);
        const QByteArray otherBytes = readAll(other);
        const std::map<QString, ino_t> otherFiles = inodesIn(otherData);
        const QByteArray otherCmap = readAll(otherData + "/CMap0000.dat");
        ASSERT_FALSE(otherCmap.isEmpty());

        // What he does, as himself: renames, in order; "done" once it is done, else the step he failed at.
        using Renames = std::vector<std::pair<QString, QString>>;
        const auto asHim = [&](const Renames& renames) {
            oktest::ActingUser him(kOtherUser);
            if (!him.ok())
                return std::string("no identity of his");
            if (::unlink(encodedPath(otherData + "/CMap0000.dat").constData()) == 0)
                return std::string("he could remove the other project's file himself");
            for (const auto& [from, to] : renames)
                if (::rename(encodedPath(from).constData(), encodedPath(to).constData()) != 0)
                    return "rename " + from.toStdString() + ": " + std::strerror(errno);
            return std::string("done");
        };
        // Where the other project's file and data folder are once he is done, and the names they get back.
        QString otherNow = other, otherDataNow = otherData;
        switch (c.road) {
        case CopyOpensTripsFolder:
            ASSERT_EQ(asHim({{trip, trip + "~"}, {trip2Data, group + "/.trip2-aside"}, {tripData, trip2Data}}), "done");
            ASSERT_EQ(widthOpened(trip2), 40);
            EXPECT_EQ(pictureOf(window_.series()), picture);
            ASSERT_EQ(asHim({{trip + "~", trip}}), "done");
            otherDataNow = trip2Data;
            break;
        case BackupUnderALeftoverName:
            ASSERT_EQ(widthOpened(trip), 40);
            ASSERT_EQ(asHim({{trip2Data, tripLeftover}}), "done");
            otherDataNow = tripLeftover;
            break;
        case UnderTheDataFolderNameBeforeTheOpen:
            ASSERT_EQ(asHim({{tripData, group + "/.trip-aside"}, {trip2Data, tripData}}), "done");
            ASSERT_EQ(widthOpened(trip), 40);
            EXPECT_EQ(pictureOf(window_.series()), picture);
            otherDataNow = tripData;
            break;
        case UnderTheDataFolderNameWhileOpen:
        case TripsOwnUnderALeftoverName:
            ASSERT_EQ(widthOpened(trip), 40);
            ASSERT_EQ(asHim({{tripData, c.road == TripsOwnUnderALeftoverName ? tripLeftover : group + "/.trip-aside"},
                             {trip2Data, tripData}}),
                      "done");
            otherDataNow = tripData;
            break;
        case BothUnderLeftoverNames:
            ASSERT_EQ(widthOpened(trip), 40);
            ASSERT_EQ(asHim({{trip2, tripFileLeftover}, {trip2Data, tripLeftover}}), "done");
            otherNow = tripFileLeftover;
            otherDataNow = tripLeftover;
            break;
        case FileUnderTripsName:
            ASSERT_EQ(widthOpened(trip), 40);
            ASSERT_EQ(asHim({{trip, group + "/.trip-file-aside"}, {trip2, trip}}), "done");
            otherNow = trip;
            break;
        }

        const QString savedData = ProjectPaths(saved).dataFolder;
        const QString fileThere = otherNow, folderThere = otherDataNow;
        for (int save = 1; save <= 2; ++save) {
            SCOPED_TRACE("save " + std::to_string(save));
            oktest::ModelProgressRecorder progress;
            EXPECT_TRUE(saveInLanguage(c.notes.locale));
            // The other project's files are the same files, where he put them or where the first save kept them
            // aside (under its data folder's name or as kin under its leftovers' names).
            if (save == 1) {
                otherNow.clear();
                for (const auto& [name, inode] : inodesIn(group))
                    if (inode == otherFile)
                        otherNow = group + "/" + name;
                const QStringList kept = QDir(group).entryList({"." + QFileInfo(savedData).fileName() + ".kept.*"},
                                                               QDir::Dirs | QDir::Hidden);
                if (kept.size() == 1)
                    otherDataNow = group + "/" + kept[0];
            }
            EXPECT_EQ(inodeOf(otherNow), otherFile) << "the other project's file";
            EXPECT_EQ(readAll(otherNow), otherBytes);
            if (const testing::AssertionResult same = sameFolder(otherDataNow, otherFiles, otherCmap); !same)
                ADD_FAILURE() << "the other project's data folder: " << same.message();
            // The saved project's data stand under its data folder's name.
            EXPECT_EQ(readAll(savedData + "/" + kProjectIdFile),
                      QSettings(saved, QSettings::IniFormat).value(kProjectIdKey).toString().toLatin1() + "\n");
            // The first save says, as information, what it kept aside.
            std::vector<QString> expected;
            if (save == 1) {
                if (folderThere == savedData)
                    expected.push_back(QString::fromUtf8(c.notes.dataFolder).arg(savedData, otherDataNow));
                else if (folderThere != otherDataNow)
                    expected.push_back(QString::fromUtf8(c.notes.leftover).arg(folderThere, otherDataNow));
                if (fileThere == saved)
                    expected.push_back(QString::fromUtf8(c.notes.file).arg(saved, otherNow));
                else if (fileThere != otherNow)
                    expected.push_back(QString::fromUtf8(c.notes.leftoverFile).arg(fileThere, otherNow));
            }
            EXPECT_EQ(errorLines(progress), std::vector<QString>{});
            EXPECT_EQ(keptLines(progress), expected);
        }
        EXPECT_EQ(widthOpened(saved), 24);

        // The other project's names are put back: it opens whole, from the same files.
        const auto putBack = [](const QString& now, const QString& name) {
            return now == name || ::rename(encodedPath(now).constData(), encodedPath(name).constData()) == 0;
        };
        if (!putBack(otherNow, other) || !putBack(otherDataNow, otherData)) {
            ADD_FAILURE() << "the other project's file or data folder is gone";
            continue;
        }
        EXPECT_EQ(widthOpened(other), 40);
        EXPECT_EQ(pictureOf(window_.series()), picture);
        EXPECT_EQ(inodesIn(otherData), otherFiles);
        EXPECT_EQ(inodeOf(other), otherFile);
    }
}

// The user works on Trip and a copy of it (cp -a) in turn; each round a process opens one of them, as the window
// does, and saves a picture of a size of its own, killed at a random one of its file changes (or not at all) by
// a process that traces it. After every round both open without a refusal, each with a picture of its own (the
// last its saves wrote whole, or the one the killed save was writing: each save's of a size of its own), never the
// other's; in the end both save whole and open with what they saved.
TEST_F(ProjectStoreTest, KillsDuringSavesOfAProjectAndItsCopyInTurnLeaveEachItsOwn) {
    const QString folder = dir_.path() + "/kills";
    ASSERT_TRUE(QDir().mkpath(folder));
    killsInTurn(folder, false);
}

// A project moved with its data folder into another folder of its file system keeps opening and saving as its
// own, its identity with it, also one saved before folders recorded their place. One copied (to another disk,
// with cp -a or cp -r, restored from a tar archive, or copied to another disk and back) opens and saves and
// takes an identity of its own, as does one saved before project files recorded their place, or before
// identities. The save says nothing of another project's, only the project's file and data folder are left
// where it now is, and the project it was copied from opens as it was, from the same files.
TEST_F(ProjectStoreTest, AProjectMovedOrCopiedWithItsDataFolderOpensAndSaves) {
    enum Where { Moved, CopiedToAnotherDisk, CopiedCpA, CopiedCpR, RestoredFromTar, ToAnotherDiskAndBack };
    enum Saved { ThisBuild, FoldersBeforePlaces, BeforePlaces, BeforeIdentities };
    const struct {
        const char* name;
        Where where;
        Saved saved;
        bool keepsItsId;
    } cases[] = {
        {"moved, saved by this build", Moved, ThisBuild, true},
        {"moved, saved before folders recorded their place", Moved, FoldersBeforePlaces, true},
        {"moved, saved before places", Moved, BeforePlaces, false},
        {"moved, saved before identities", Moved, BeforeIdentities, false},
        {"copied to another disk, saved by this build", CopiedToAnotherDisk, ThisBuild, false},
        {"copied to another disk, saved before places", CopiedToAnotherDisk, BeforePlaces, false},
        {"copied with cp -a, saved by this build", CopiedCpA, ThisBuild, false},
        {"copied with cp -a, saved before folders recorded their place", CopiedCpA, FoldersBeforePlaces, false},
        {"copied with cp -r, saved by this build", CopiedCpR, ThisBuild, false},
        {"restored from a tar archive, saved by this build", RestoredFromTar, ThisBuild, false},
        {"copied to another disk and back, saved by this build", ToAnotherDiskAndBack, ThisBuild, false},
    };
    oktest::SmallTmpfs disk(dir_.path() + "/disk");
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool needsDisk = c.where == CopiedToAnotherDisk || c.where == ToAnotherDiskAndBack;
        if (needsDisk && !disk.mounted()) {
            std::printf("%s: not run (%s)\n", c.name, disk.skipReason().c_str());
            continue;
        }
        const QString from = dir_.path() + QString("/from%1").arg(++round);
        const QString to = (c.where == CopiedToAnotherDisk ? disk.path() : dir_.path()) + QString("/to%1").arg(round);
        ASSERT_TRUE(QDir().mkpath(from));
        ASSERT_TRUE(QDir().mkpath(to));
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(from + "/Trip"));
        const QString fromFile = from + "/Trip.orvaneProject", fromData = from + "/Trip.orvanedata";
        if (c.saved == FoldersBeforePlaces || c.saved == BeforePlaces) {
            ASSERT_NO_FATAL_FAILURE(saveBeforeStates(fromFile, fromData));
            ASSERT_TRUE(QFile::remove(fromData + "/" + kProjectPlaceFile));
        }
        if (c.saved == BeforePlaces) {
            QSettings keys(fromFile, QSettings::IniFormat);
            keys.remove(kSavedFileKey);
            keys.remove(kSavedDataKey);
        } else if (c.saved == BeforeIdentities) {
            saveBeforeIdentities(fromFile, fromData);
        }
        const QString idBefore = QSettings(fromFile, QSettings::IniFormat).value(kProjectIdKey).toString();
        const std::map<QString, ino_t> fromFiles = inodesIn(fromData);
        const QStringList both = {fromFile, fromData};
        switch (c.where) {
        case Moved:
            ASSERT_TRUE(QDir().rename(fromFile, to + "/Trip.orvaneProject"));
            ASSERT_TRUE(QDir().rename(fromData, to + "/Trip.orvanedata"));
            break;
        case CopiedToAnotherDisk:
            ASSERT_TRUE(QFile::copy(fromFile, to + "/Trip.orvaneProject"));
            ASSERT_TRUE(copyDir(fromData, to + "/Trip.orvanedata", false));
            break;
        case CopiedCpA:
            ASSERT_TRUE(runTool("cp", QStringList{"-a"} + both + QStringList{to}));
            break;
        case CopiedCpR:
            ASSERT_TRUE(runTool("cp", QStringList{"-r"} + both + QStringList{to}));
            break;
        case RestoredFromTar: {
            const QString archive = dir_.path() + QString("/trip%1.tar").arg(round);
            ASSERT_TRUE(runTool("tar", {"-cf", archive, "-C", from, "Trip.orvaneProject", "Trip.orvanedata"}));
            ASSERT_TRUE(runTool("tar", {"-xf", archive, "-C", to}));
            break;
        }
        case ToAnotherDiskAndBack: {
            const QString there = disk.path() + QString("/there%1").arg(round);
            ASSERT_TRUE(QDir().mkpath(there));
            ASSERT_TRUE(runTool("cp", QStringList{"-a"} + both + QStringList{there}));
            ASSERT_TRUE(runTool("cp", {"-a", there + "/Trip.orvaneProject", there + "/Trip.orvanedata", to}));
            break;
        }
        }
        const QString project = to + "/Trip.orvaneProject";
        EXPECT_EQ(widthOpened(project), 40);
        window_.replaceSeries(makeSeries(24, 16));
        saveAct_.setEnabled(true);
        oktest::ModelProgressRecorder progress;
        bool ok = false;
        console([&] { ok = store_->saveProject(); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        const QString id = QSettings(project, QSettings::IniFormat).value(kProjectIdKey).toString();
        EXPECT_TRUE(IsProjectId(id));
        if (c.keepsItsId) {
            EXPECT_EQ(id, idBefore);
        } else {
            EXPECT_NE(id, idBefore);
        }
        EXPECT_EQ(readAll(to + "/Trip.orvanedata/" + kProjectIdFile), id.toLatin1() + "\n");
        EXPECT_EQ(QDir(to).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({"Trip.orvaneProject", "Trip.orvanedata"}));
        EXPECT_EQ(widthOpened(project), 24);
        if (c.where != Moved) {
            EXPECT_EQ(widthOpened(fromFile), 40);
            EXPECT_EQ(inodesIn(fromData), fromFiles);
        }
    }
}

// A project the user renames in a file manager, its file and data folder together, opens and saves under its
// new name: one saved by this build and one saved before identities. The save says nothing of another
// project's, and only the renamed project's file and data folder are left.
TEST_F(ProjectStoreTest, AProjectRenamedWithItsDataFolderOpensAndSavesUnderItsNewName) {
    for (const bool beforeIdentities : {false, true}) {
        SCOPED_TRACE(beforeIdentities ? "saved before identities" : "saved by this build");
        const QString folder = dir_.path() + (beforeIdentities ? "/before" : "/now");
        ASSERT_TRUE(QDir().mkpath(folder));
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(folder + "/Trip"));
        if (beforeIdentities)
            saveBeforeIdentities(folder + "/Trip.orvaneProject", folder + "/Trip.orvanedata");
        ASSERT_TRUE(QDir(folder).rename("Trip.orvaneProject", "Journey.orvaneProject"));
        ASSERT_TRUE(QDir(folder).rename("Trip.orvanedata", "Journey.orvanedata"));
        const QString journey = folder + "/Journey.orvaneProject";
        EXPECT_EQ(widthOpened(journey), 40);
        window_.replaceSeries(makeSeries(24, 16));
        saveAct_.setEnabled(true);
        oktest::ModelProgressRecorder progress;
        bool ok = false;
        console([&] { ok = store_->saveProject(); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        const QString id = QSettings(journey, QSettings::IniFormat).value(kProjectIdKey).toString();
        EXPECT_TRUE(IsProjectId(id));
        EXPECT_EQ(readAll(folder + "/Journey.orvanedata/" + kProjectIdFile), id.toLatin1() + "\n");
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({"Journey.orvaneProject", "Journey.orvanedata"}));
        EXPECT_EQ(widthOpened(journey), 24);
    }
}

// A save under another name makes the work the project of that name, as it always has: the user's own project
// whose file stands there is replaced (its data folder with it), and a new name gives a new identity. A file
// of another user's there lends the save nothing: the save takes a new identity, the data folder of the
// project his file names is kept as it is under a name of its own, and so is his file; the save says both, as
// information.
TEST_F(ProjectStoreTest, ASaveUnderAnotherNameTakesOverOnlyAProjectFileOfTheUsersOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const auto idOf = [](const QString& file) {
        return QSettings(file, QSettings::IniFormat).value(kProjectIdKey).toString();
    };
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/Holiday"));
    window_.replaceSeries(makeSeries(32, 24));
    ASSERT_TRUE(saveAs(group + "/Old"));
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(group + "/Trip"));
    const QString holidayId = idOf(group + "/Holiday.orvaneProject"), oldId = idOf(group + "/Old.orvaneProject");
    const QString holidayData = group + "/Holiday.orvanedata";
    ASSERT_EQ(::chmod(encodedPath(holidayData).constData(), 02750), 0);

    // Over the user's own project: it is replaced, as before.
    const QByteArray oldCmap = readAll(group + "/Old.orvanedata/CMap0000.dat");
    {
        oktest::ModelProgressRecorder progress;
        EXPECT_TRUE(saveAs(group + "/Old"));
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
    }
    EXPECT_EQ(idOf(group + "/Old.orvaneProject"), oldId);
    EXPECT_NE(readAll(group + "/Old.orvanedata/CMap0000.dat"), oldCmap);
    EXPECT_EQ(widthOpened(group + "/Old.orvaneProject"), 40);
    // Under a new name: a new project.
    ASSERT_TRUE(saveAs(group + "/New"));
    const QString newId = idOf(group + "/New.orvaneProject");
    EXPECT_TRUE(IsProjectId(newId));
    EXPECT_NE(newId, oldId);

    // His file records Holiday's identity under the name the user chooses, and Holiday's data folder stands
    // under that name's data folder's name.
    const QString chosen = group + "/Chosen.orvaneProject", chosenData = group + "/Chosen.orvanedata";
    const std::map<QString, ino_t> holidayFiles = inodesIn(holidayData);
    const std::string acted = [&] {
        oktest::ActingUser other(kOtherUser);
        if (!other.ok())
            return std::string("no identity of his");
        QFile his(chosen);
        if (!his.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            his.write("[General]\nProjectId=" + holidayId.toLatin1() + "\n") <= 0)
            return std::string("his file: ") + his.errorString().toStdString();
        if (::rename(encodedPath(holidayData).constData(), encodedPath(chosenData).constData()) != 0)
            return std::string("rename Holiday's folder: ") + std::strerror(errno);
        return std::string("done");
    }();
    ASSERT_EQ(acted, "done");
    struct stat his {};
    ASSERT_EQ(::lstat(encodedPath(chosen).constData(), &his), 0);
    oktest::ModelProgressRecorder progress;
    EXPECT_TRUE(saveAs(chosen));
    const QStringList keptFolders = QDir(group).entryList({".Chosen.orvanedata.kept.*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(keptFolders.size(), 1);
    const QString holidayNow = group + "/" + keptFolders[0];
    EXPECT_EQ(inodesIn(holidayNow), holidayFiles);
    const QString chosenId = idOf(chosen);
    EXPECT_TRUE(IsProjectId(chosenId));
    EXPECT_NE(chosenId, holidayId);
    EXPECT_EQ(readAll(chosenData + "/" + kProjectIdFile), chosenId.toLatin1() + "\n");
    QString kept;
    for (const auto& [name, inode] : inodesIn(group))
        if (inode == his.st_ino)
            kept = group + "/" + name;
    ASSERT_FALSE(kept.isEmpty()) << "his file is gone";
    EXPECT_EQ(ownerOf(kept), kOtherUser);
    EXPECT_EQ(errorLines(progress), std::vector<QString>{});
    EXPECT_EQ(keptLines(progress),
              (std::vector<QString>{QString::fromUtf8(kKeptNotes[0].othersFile).arg(chosen, kept),
                                    QString::fromUtf8(kKeptNotes[0].dataFolder).arg(chosenData, holidayNow)}));
    EXPECT_EQ(widthOpened(chosen), 40);
    ASSERT_EQ(::rename(encodedPath(holidayNow).constData(), encodedPath(holidayData).constData()), 0);
    EXPECT_EQ(widthOpened(group + "/Holiday.orvaneProject"), 64);
}

// A project opens only with a data folder of its own: one that carries the identity its file records, or, for
// a file saved before identities, one that carries none. Anything else is refused before the work goes, in
// the user's language, naming the folder. A project saved before identities opens, saves (its file and new
// folder then carry one identity, its old folder goes as before) and opens again, and an undo point a project
// carries comes back with its identity and loads.
TEST_F(ProjectStoreTest, AProjectReadsOnlyADataFolderOfItsOwn) {
    window_.replaceSeries(makeOtherUsersSeries(64, 48));
    ASSERT_TRUE(saveAs(dir_.path() + "/Other"));
    const QString otherData = dir_.path() + "/Other.orvanedata";
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    const QString good = project() + ".good";
    ASSERT_TRUE(QFile::copy(project(), good));
    const QByteArray ownId = readAll(data() + "/" + kProjectIdFile);
    ASSERT_EQ(ownId, QSettings(project(), QSettings::IniFormat).value(kProjectIdKey).toString().toLatin1() + "\n");
    ASSERT_NE(readAll(otherData + "/" + kProjectIdFile), ownId);

    enum Change { OthersId, NoId, FileRecordsNone, IdALink };
    const struct {
        const char* name;
        Change change;
    } changes[] = {
        {"the data folder carries another project's identity", OthersId},
        {"the data folder carries none, the file one", NoId},
        {"the file records none, the data folder one", FileRecordsNone},
        {"the identity is a link to the project's own", IdALink},
    };
    const struct {
        const char* locale;
        const char* text; // %1: the data folder
    } languages[] = {
        {"de_DE", "Der Datenordner „%1“ gehört nicht zu diesem Projekt; seine Daten werden nicht als die des "
                  "Projekts gelesen."},
        {"en_GB", "The data folder “%1” does not belong to this project; its data are not read as the project's."},
    };
    const QString idFile = data() + "/" + kProjectIdFile;
    int round = 0;
    for (const auto& l : languages) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + l.locale));
        QCoreApplication::installTranslator(&translator);
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(l.locale) + ": " + c.name);
            // Each round's file differs in size: the settings class would take a file of the same size and
            // time for the one it read before.
            QFile::remove(project());
            ASSERT_TRUE(QFile::copy(good, project()));
            {
                QFile f(project());
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write("\n[Round]\nPadding=" + QByteArray(++round, 'x') + "\n");
            }
            QFile::remove(idFile);
            switch (c.change) {
            case OthersId:
                ASSERT_TRUE(QFile::copy(otherData + "/" + kProjectIdFile, idFile));
                break;
            case NoId:
                break;
            case FileRecordsNone: {
                QFile f(idFile);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(ownId);
                f.close();
                QSettings(project(), QSettings::IniFormat).remove(kProjectIdKey);
                break;
            }
            case IdALink: {
                QFile f(dir_.path() + "/id-elsewhere");
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(ownId);
                f.close();
                ASSERT_TRUE(QFile::link(dir_.path() + "/id-elsewhere", idFile));
                break;
            }
            }
            // The work stays as it was.
            window_.replaceSeries(makeSeries(16, 12));
            CExposureSeries* work = window_.series();
            ui_.warnings.clear();
            console([&] { store_->openProject(project()); });
            EXPECT_EQ(window_.series(), work);
            EXPECT_EQ(ui_.warnings, std::vector<QString>{QString::fromUtf8(l.text).arg(data())});
        }
        QCoreApplication::removeTranslator(&translator);
    }

    // The project as saved before identities opens and saves as before.
    QFile::remove(project());
    ASSERT_TRUE(QFile::copy(good, project()));
    QFile::remove(idFile);
    {
        QFile f(idFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ownId);
    }
    saveBeforeIdentities(project(), data());
    EXPECT_EQ(widthOpened(project()), 64);
    window_.replaceSeries(makeSeries(40, 30));
    saveAct_.setEnabled(true);
    oktest::ModelProgressRecorder progress;
    bool ok = false;
    console([&] { ok = store_->saveProjectFile(); });
    EXPECT_TRUE(ok);
    for (const auto& m : progress.messages)
        EXPECT_NE(m.kind, 2) << m.text.toStdString();
    const QString recorded = QSettings(project(), QSettings::IniFormat).value(kProjectIdKey).toString();
    EXPECT_TRUE(IsProjectId(recorded));
    EXPECT_EQ(readAll(idFile), recorded.toLatin1() + "\n");
    EXPECT_EQ(QDir(dir_.path()).entryList({".Test.orvanedata.*"}, QDir::AllEntries | QDir::Hidden), QStringList())
        << "the folder of the save before stays";
    EXPECT_EQ(widthOpened(project()), 40);

    // An undo point the project carries comes back with its identity, and loads.
    CExposureSeries* series = makeSeries(32, 24);
    window_.replaceSeries(series);
    ASSERT_TRUE(series->Allocate());
    window_.timelineDock = true;
    console([&] { ASSERT_TRUE(store_->saveUndoLevel()); });
    MP_UI_SetUndoFlag(1);
    saveAct_.setEnabled(true);
    console([&] { ASSERT_TRUE(store_->saveProjectFile()); });
    MP_UI_SetUndoFlag(0);
    removeDir(settings_);
    window_.undoEntries.clear();
    EXPECT_EQ(widthOpened(project()), 32);
    ASSERT_EQ(store_->m_iUndoLevel, 0);
    window_.onNewProject = [&] { window_.replaceSeries(nullptr); };
    ui_.warnings.clear();
    bool loaded = false;
    console([&] { loaded = store_->loadUndoLevel(0); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(ui_.warnings.empty());
    ASSERT_NE(window_.series(), nullptr);
    EXPECT_EQ(window_.series()->m_iWidth, 32);
}

TEST_F(ProjectStoreTest, ALoadReadsTheDataFolderItCheckedWhateverTakesItsNameLater) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    // The other member's project of the same size, with his picture and his undo point (a pipe among it).
    window_.replaceSeries(makeOtherUsersSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/His"));
    ASSERT_TRUE(QDir().mkpath(group + "/His.orvanedata/temp0"));
    ASSERT_TRUE(makePipe(group + "/His.orvanedata/temp0/undo.dat"));
    QSettings(group + "/His.orvanedata/timeline.ini", QSettings::IniFormat).setValue("undolevel", 0);
    ASSERT_TRUE(giveTo(group + "/His.orvanedata", kOtherUser));
    // The user's project carries one undo point.
    CExposureSeries* series = makeSeries(64, 48);
    window_.replaceSeries(series);
    ASSERT_TRUE(series->Allocate());
    window_.timelineDock = true;
    console([&] { ASSERT_TRUE(store_->saveUndoLevel()); });
    MP_UI_SetUndoFlag(1);
    ASSERT_TRUE(saveAs(group + "/Trip"));
    MP_UI_SetUndoFlag(0);
    const QByteArray ownThumbnail = readAll(tripData + "/temp0/undo.dat");
    ASSERT_EQ(ownThumbnail.size(), 115200);

    // After the checks, and after the series was read, he puts his project's folder under the name.
    for (const ProjectStep at : {ProjectStep::ProjectChecked, ProjectStep::SeriesLoaded}) {
        SCOPED_TRACE(at == ProjectStep::ProjectChecked ? "after the checks" : "after the series");
        int swaps = 0;
        StepHook hook([&](ProjectStep step, const QString&) {
            if (step != at)
                return;
            ASSERT_TRUE(QDir(group).rename("Trip.orvanedata", ".Trip.moved"));
            ASSERT_TRUE(QDir(group).rename("His.orvanedata", "Trip.orvanedata"));
            ++swaps;
        });
        removeDir(settings_);
        window_.undoEntries.clear();
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        console([&] { store_->openProject(trip); });
        EXPECT_EQ(swaps, 1);
        EXPECT_TRUE(ui_.warnings.empty());
        EXPECT_GT(firstValue(window_.series()), 10000) << "the user's own picture";
        EXPECT_EQ(store_->m_iUndoLevel, 0);
        EXPECT_EQ(readAll(settings_ + "temp0/undo.dat"), ownThumbnail) << "the user's own undo point";
        ASSERT_TRUE(QDir(group).rename("Trip.orvanedata", "His.orvanedata"));
        ASSERT_TRUE(QDir(group).rename(".Trip.moved", "Trip.orvanedata"));
    }
}

// --- the same swaps as a real race with the other user's process -------------------------------------------

constexpr const char* kRaceFolder = "OK_RACE_FOLDER"; // the group folder
constexpr const char* kRaceMode = "OK_RACE_MODE";     // "save" or "load"

// Run only as the child of the race tests below: the other user, who swaps folders in the group folder as
// fast as he can, until the stop file appears, at most for 30 seconds or 200000 rounds.
TEST(ProjectStoreRace, DISABLED_OtherUserSwapsFolders) {
    const QByteArray folder = qgetenv(kRaceFolder);
    const QByteArray mode = qgetenv(kRaceMode);
    if (folder.isEmpty())
        GTEST_SKIP();
    // The saved ids stay root's, so that the process can clean up after itself as it began.
    if (::setresgid(kOtherUser, kOtherUser, 0) != 0 || ::setresuid(kOtherUser, kOtherUser, 0) != 0)
        ::_exit(3);
    {
        QFile ready(QString::fromLocal8Bit(folder) + "/ready");
        ready.open(QIODevice::WriteOnly);
    }
    const QByteArray stop = folder + "/stop";
    const auto at = [&](const char* name) { return folder + "/" + name; };
    const auto started = std::chrono::steady_clock::now();
    int round = 0;
    for (; round < 200000 && std::chrono::steady_clock::now() - started < std::chrono::seconds(30); ++round) {
        if (::access(stop.constData(), F_OK) == 0)
            break;
        if (mode == "save") {
            // Every new folder of the user's saves is moved away and replaced by one of his own.
            const QStringList names = QDir(QString::fromLocal8Bit(folder))
                                          .entryList({".Race.orvanedata.*"}, QDir::Dirs | QDir::Hidden);
            for (const QString& name : names) {
                const QByteArray path = folder + "/" + QFile::encodeName(name);
                struct stat st {};
                if (::lstat(path.constData(), &st) != 0 || st.st_uid == kOtherUser)
                    continue;
                const QByteArray away = folder + "/.taken." + QByteArray::number(round);
                if (::rename(path.constData(), away.constData()) == 0) {
                    ::mkdir(path.constData(), 0777);
                    ::chmod(path.constData(), 0777);
                }
            }
        } else {
            // The user's data folder and his own trade places, back and forth.
            ::rename(at("Race.orvanedata").constData(), at(".Race.moved").constData());
            ::rename(at("His.orvanedata").constData(), at("Race.orvanedata").constData());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::rename(at("Race.orvanedata").constData(), at("His.orvanedata").constData());
            ::rename(at(".Race.moved").constData(), at("Race.orvanedata").constData());
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    std::printf("rounds: %d\n", round);
    ::unlink((folder + "/ready").constData());
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
        ::_exit(4);
}

// Starts the other user's process on the group folder.
std::unique_ptr<QProcess> startOtherUser(const QString& folder, const char* mode) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRaceFolder, folder);
    env.insert(kRaceMode, mode);
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=ProjectStoreRace.DISABLED_OtherUserSwapsFolders", "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(process->waitForStarted(10000));
    // Until his process runs its rounds.
    for (int i = 0; i < 1200 && !QFileInfo::exists(folder + "/ready") && process->state() != QProcess::NotRunning; ++i)
        process->waitForFinished(50);
    EXPECT_TRUE(QFileInfo::exists(folder + "/ready"));
    return process;
}

void stopOtherUser(const QString& folder, QProcess& process) {
    QFile stop(folder + "/stop");
    stop.open(QIODevice::WriteOnly);
    stop.close();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    QFile::remove(folder + "/stop");
}

TEST_F(ProjectStoreTest, SavesRacingAnotherUserNeverWriteIntoHisFoldersNorReportSuccessWithThem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString race = group + "/Race.orvaneProject", raceData = group + "/Race.orvanedata";
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/Race"));

    auto other = startOtherUser(group, "save");
    int saved = 0, failed = 0;
    for (int i = 0; i < 4; ++i) {
        store_->m_sProjectFile = race;
        bool ok = false;
        console([&] { ok = store_->saveProjectFile(); });
        ok ? ++saved : ++failed;
        if (ok) {
            EXPECT_EQ(ownerOf(raceData), 0u) << "a save that reports success made its own folder the data folder";
        }
    }
    stopOtherUser(group, *other);
    std::printf("saves: %d good, %d failed\n", saved, failed);
    // His folders hold nothing of the user's, and the project opens with the user's picture.
    QDirIterator it(group, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (ownerOf(entry) == kOtherUser && QFileInfo(entry).isDir()) {
            EXPECT_EQ(QDir(entry).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList())
                << entry.toStdString();
        }
    }
    window_.replaceSeries(nullptr);
    ui_.warnings.clear();
    console([&] { store_->openProject(race); });
    EXPECT_TRUE(ui_.warnings.empty());
    EXPECT_GT(firstValue(window_.series()), 10000);
}

TEST_F(ProjectStoreTest, LoadsRacingAnotherUserNeverShowHisPicture) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString race = group + "/Race.orvaneProject";
    window_.replaceSeries(makeOtherUsersSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/His"));
    ASSERT_TRUE(giveTo(group + "/His.orvanedata", kOtherUser));
    window_.replaceSeries(makeSeries(64, 48));
    ASSERT_TRUE(saveAs(group + "/Race"));

    auto other = startOtherUser(group, "load");
    int own = 0, refused = 0, his = 0;
    for (int i = 0; i < 16; ++i) {
        window_.replaceSeries(nullptr);
        ui_.warnings.clear();
        console([&] { store_->openProject(race); });
        const int value = firstValue(window_.series());
        value > 10000 ? ++own : value == 1000 ? ++his : ++refused;
    }
    stopOtherUser(group, *other);
    std::printf("loads: %d the user's, %d refused, %d his\n", own, refused, his);
    EXPECT_EQ(his, 0);
}

// A save that fails says why, in the words every writer of the program uses, ends its bar, and leaves the work
// with the project it had (the title names that one): onto a full disk and into a folder the user may read but
// not write, in German and in English.
TEST_F(ProjectStoreTest, AFailedSaveSaysWhyEndsItsBarAndKeepsTheProjectThatExists) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full disk and a second user need root";
    window_.replaceSeries(makeSeries(600, 500));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    oktest::SmallTmpfs disk(dir_.path() + "/disk", "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    disk.fill();
    // A folder of root's that the saving user may enter but not write; his own private working folder.
    const QString locked = dir_.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_EQ(::chmod(encodedPath(dir_.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(encodedPath(locked).constData(), 0755), 0);
    QTemporaryDir runtime;
    ASSERT_EQ(::chown(encodedPath(runtime.path()).constData(), oktest::kSavingUser, oktest::kSavingUser), 0);
    ASSERT_EQ(::chmod(encodedPath(runtime.path()).constData(), 0700), 0);
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");

    struct Case {
        const char* locale;
        bool lockedFolder; // else the full disk
        std::vector<QString> lines; // the error lines of the save, in order
    };
    const QString full = disk.path() + "/Voll.orvaneProject";
    const QString shut = locked + "/Gesperrt.orvaneProject";
    const Case cases[] = {
        {"de_DE", false,
         {"Dateifehler: " + full +
          QString::fromUtf8(" konnte nicht erstellt werden: auf dem Datenträger ist kein Platz mehr frei")}},
        {"en_GB", false, {"File error: " + full + " could not be created: the disk is full"}},
        {"de_DE", true,
         {"Dateifehler: " + shut + QString::fromUtf8(" konnte nicht erstellt werden: im Ordner „") + locked +
          QString::fromUtf8("“ darf nicht geschrieben werden")}},
        {"en_GB", true,
         {"File error: " + shut + QString::fromUtf8(" could not be created: writing to the folder “") + locked +
          QString::fromUtf8("” is not allowed")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.lockedFolder ? " locked folder" : " full disk"));
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + c.locale));
        QCoreApplication::installTranslator(&translator);
        oktest::ModelProgressRecorder progress;
        saveAct_.setEnabled(true);
        ui_.saveAnswer = c.lockedFolder ? locked + "/Gesperrt" : disk.path() + "/Voll";
        bool saved = true;
        if (c.lockedFolder) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            console([&] {
                oktest::ActingUser user(oktest::kSavingUser);
                ASSERT_TRUE(user.ok());
                saved = store_->saveProjectAs();
            });
            qputenv("XDG_RUNTIME_DIR", runtimeBefore);
        } else {
            console([&] { saved = store_->saveProjectAs(); });
        }
        QCoreApplication::removeTranslator(&translator);
        EXPECT_FALSE(saved);
        std::vector<QString> lines;
        bool ended = false;
        for (const auto& m : progress.messages) {
            if (m.step == 9 && m.kind == 2)
                lines.push_back(m.text);
            if (m.step == 9 && m.value >= 1.0f)
                ended = true;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(ended) << "the bar of a failed save ends";
        EXPECT_TRUE(saveAct_.isEnabled()) << "the work stays marked as unsaved";
        EXPECT_EQ(store_->m_sProjectFile, project()) << "the title names the project that exists";
        EXPECT_FALSE(QFileInfo::exists(c.lockedFolder ? shut : full));
    }
}

// A project's data stand under its own name after every save, whatever tools, backups and older versions of the
// program did to its files, and a save removes only what a cut-off save of the project made. The user's project
// Trip, saved by this build in a group folder that another member may rename in:
// - its file rewritten with its own bytes as sync clients, editors and version control write a file (cp -p and
//   mv: a new inode);
// - restored from a cp -a backup (the backup stays beside it); the same where the folder's or the file's place
//   comes back by chance (the recorded place is made to match, as a disk or a restore may give the number back);
// - a hard-link copy (cp -al) of it opened and saved as a project of its own;
// - a hard-link backup of it, never opened, whose names the member gives Trip's leftover patterns after Trip
//   was saved again; or a hard-link copy opened and saved once, its names so given;
// - what an older version of the program left: a folder of its cut-off save under Trip's leftover pattern (with
//   Trip saved by this build, and by that version), or a save of that version cut off after its project file
//   took the name (the file names its new folder, the data folder's name holds the state before).
// The user opens the project and saves it twice, in German or in English: no save shows a file error or asks for
// anything, at most what the row allows is kept aside and each is said once as information, the project's data
// stand under its visible data folder's name, and moved with its file and that folder the project opens as last
// saved. Every file of the other project (the backup, the copy, Trip for a copy) keeps its inode, and it opens
// whole once its names are back.
TEST_F(ProjectStoreTest, AProjectsDataStandUnderItsOwnNameWhateverToolsBackupsAndOlderVersionsDid) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    enum Row { Rewritten, Restored, FolderPlaceByChance, FilePlaceByChance, HardLinkCopy, HardLinkBackupHidden,
               HardLinkCopySavedHidden, OlderLeftover, OlderLeftoverOlderProject, OlderCutOffAfterItsFile };
    const struct {
        const char* name;
        Row row;
        const char* locale;
        int kept; // entries the two saves keep aside
    } rows[] = {
        {"a file rewritten as tools write it (cp -p, mv)", Rewritten, "de_DE", 0},
        {"restored from a cp -a backup", Restored, "en_GB", 0},
        // The folder records its own place and holds the state the file records: it is that file's folder.
        {"restored, the folder's place back by chance", FolderPlaceByChance, "de_DE", 0},
        // The file records its own place, the folder not: a copy, whose first save takes the folder for its own.
        {"restored, the file's place back by chance", FilePlaceByChance, "en_GB", 0},
        {"a hard-link copy opened and saved", HardLinkCopy, "de_DE", 0},
        {"a hard-link backup never opened, under names of Trip's leftovers", HardLinkBackupHidden, "en_GB", 2},
        {"a hard-link copy saved once, under names of Trip's leftovers", HardLinkCopySavedHidden, "de_DE", 0},
        {"an older version's cut-off folder under a leftover name", OlderLeftover, "en_GB", 1},
        {"the same, Trip saved by that version", OlderLeftoverOlderProject, "de_DE", 1},
        {"an older version's save cut off after its file took the name", OlderCutOffAfterItsFile, "en_GB", 1},
    };
    // An older version's files: the project file records no place and no state (its lines dropped where it
    // stands), its folders carry the project's identity and nothing else of a save's marks.
    const auto olderFolder = [](const QString& data) {
        QFile::remove(data + "/" + kProjectPlaceFile);
        QFile::remove(data + "/" + kProjectStateFile);
    };
    const auto olderFile = [](const QString& file) {
        for (const char* key : {kSavedFileKey, kSavedDataKey})
            dropKeyInPlace(file, key);
        fileBeforeStates(file);
    };
    const auto placeText = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(encodedPath(path).constData(), &st), 0);
        return PlaceText(st.st_dev, st.st_ino).toLatin1();
    };
    const auto asHim = [](const std::vector<std::pair<QString, QString>>& renames) {
        oktest::ActingUser him(kOtherUser);
        if (!him.ok())
            return std::string("no identity of his");
        for (const auto& [from, to] : renames)
            if (::rename(encodedPath(from).constData(), encodedPath(to).constData()) != 0)
                return "rename " + from.toStdString() + ": " + std::strerror(errno);
        return std::string("done");
    };
    // A save of a picture `width` wide in the language `locale` (what it says goes to the recorder installed).
    const auto saveOnce = [&](int width, const char* locale) { return saveInLanguage(locale, QSize(width, 20)); };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(emptyFolder(group));
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(group + "/Trip"));
        QString project = trip; // the project the user then opens and saves
        int width = 40;         // its picture's width
        // The other project: its file and data folder, where they are and the names they get back.
        struct {
            QString file, data, fileNow, dataNow;
            ino_t fileInode = 0;
            std::map<QString, ino_t> files;
            QByteArray cmap;
            int width = 0;
        } other;
        const auto takeOther = [&](const QString& file, const QString& data, int otherWidth) {
            other.width = otherWidth;
            other.file = other.fileNow = file;
            other.data = other.dataNow = data;
            other.fileInode = inodeOf(file);
            other.files = inodesIn(data);
            other.cmap = readAll(data + "/CMap0000.dat");
        };
        const QString backup = group + "/backup";
        switch (r.row) {
        case Rewritten:
            ASSERT_TRUE(runTool("cp", {"-p", trip, group + "/.t"}));
            ASSERT_EQ(::rename(encodedPath(group + "/.t").constData(), encodedPath(trip).constData()), 0);
            break;
        case Restored:
        case FolderPlaceByChance:
        case FilePlaceByChance:
            // The project lost, its backup restored. (The lost files are removed once the restore made its own:
            // here no number comes back by chance; the rows below give it back on purpose.)
            ASSERT_TRUE(QDir().mkpath(backup));
            ASSERT_TRUE(QDir().mkpath(group + "/lost"));
            ASSERT_TRUE(runTool("cp", {"-a", trip, tripData, backup}));
            ASSERT_TRUE(QDir().rename(trip, group + "/lost/Trip.orvaneProject"));
            ASSERT_TRUE(QDir().rename(tripData, group + "/lost/Trip.orvanedata"));
            ASSERT_TRUE(runTool("cp", {"-a", backup + "/Trip.orvaneProject", backup + "/Trip.orvanedata", group}));
            ASSERT_TRUE(removeDir(group + "/lost"));
            takeOther(backup + "/Trip.orvaneProject", backup + "/Trip.orvanedata", 40);
            if (r.row == FolderPlaceByChance) {
                QFile place(tripData + "/" + kProjectPlaceFile);
                ASSERT_TRUE(place.open(QIODevice::WriteOnly | QIODevice::Truncate));
                place.write(placeText(tripData) + "\n");
                place.close();
                ASSERT_NO_FATAL_FAILURE(setKeyInPlace(trip, kSavedDataKey, placeText(tripData)));
            } else if (r.row == FilePlaceByChance) {
                ASSERT_NO_FATAL_FAILURE(setKeyInPlace(trip, kSavedFileKey, placeText(trip)));
            }
            break;
        case HardLinkCopy:
            ASSERT_TRUE(runTool("cp", {"-al", trip, group + "/TripH.orvaneProject"}));
            ASSERT_TRUE(runTool("cp", {"-al", tripData, group + "/TripH.orvanedata"}));
            takeOther(trip, tripData, 40);
            project = group + "/TripH.orvaneProject";
            break;
        case HardLinkBackupHidden: {
            ASSERT_TRUE(runTool("cp", {"-al", trip, group + "/Trip-backup.orvaneProject"}));
            ASSERT_TRUE(runTool("cp", {"-al", tripData, group + "/Trip-backup.orvanedata"}));
            // Trip, which the window holds, saved again: the backup is an earlier state.
            oktest::ModelProgressRecorder progress;
            ASSERT_TRUE(saveOnce(36, r.locale));
            EXPECT_EQ(keptLines(progress), std::vector<QString>{});
            width = 36;
            takeOther(group + "/Trip-backup.orvaneProject", group + "/Trip-backup.orvanedata", 40);
            other.fileNow = group + "/.Trip.orvaneProject.Ba12Ck";
            other.dataNow = group + "/.Trip.orvanedata.Ba12Ck";
            ASSERT_EQ(asHim({{other.file, other.fileNow}, {other.data, other.dataNow}}), "done");
            break;
        }
        case HardLinkCopySavedHidden: {
            const QString copy = group + "/TripH.orvaneProject", copyData = group + "/TripH.orvanedata";
            ASSERT_TRUE(runTool("cp", {"-al", trip, copy}));
            ASSERT_TRUE(runTool("cp", {"-al", tripData, copyData}));
            ASSERT_EQ(widthOpened(copy), 40);
            oktest::ModelProgressRecorder progress;
            ASSERT_TRUE(saveOnce(34, r.locale));
            EXPECT_EQ(errorLines(progress), std::vector<QString>{});
            // The copy as its save left it: its file and the folder that file reads.
            const QString staged = group + "/" + QSettings(copy, QSettings::IniFormat).value("DataStaging").toString();
            takeOther(copy, QFileInfo(staged).isDir() ? staged : copyData, 34);
            other.fileNow = group + "/.Trip.orvaneProject.Co12Py";
            other.dataNow = group + "/.Trip.orvanedata.Co12Py";
            ASSERT_EQ(asHim({{other.file, other.fileNow}, {other.data, other.dataNow}}), "done");
            break;
        }
        case OlderLeftover:
        case OlderLeftoverOlderProject: {
            // What the older version's cut-off save left: a folder with the project's identity and side files.
            const QString leftover = group + "/.Trip.orvanedata.Ol1dCu";
            ASSERT_TRUE(copyDir(tripData, leftover, false));
            olderFolder(leftover);
            if (r.row == OlderLeftoverOlderProject) {
                ASSERT_NO_FATAL_FAILURE(olderFile(trip));
                olderFolder(tripData);
            }
            other.dataNow = leftover;
            other.files = inodesIn(leftover);
            other.cmap = readAll(leftover + "/CMap0000.dat");
            break;
        }
        case OlderCutOffAfterItsFile: {
            // The state before stays under the data folder's name; the older version's cut-off save wrote its new
            // state (32 wide) into a folder of its own, which its file, in place, names.
            ASSERT_TRUE(copyDir(tripData, group + "/.before", false));
            ASSERT_EQ(widthOpened(trip), 40);
            oktest::ModelProgressRecorder progress;
            ASSERT_TRUE(saveOnce(32, r.locale));
            const QString staged = ".Trip.orvanedata.Ne3wSt";
            ASSERT_TRUE(QDir(group).rename("Trip.orvanedata", staged));
            ASSERT_TRUE(QDir(group).rename(".before", "Trip.orvanedata"));
            ASSERT_NO_FATAL_FAILURE(olderFile(trip));
            ASSERT_NO_FATAL_FAILURE(setKeyInPlace(trip, "DataStaging", staged.toLatin1()));
            olderFolder(tripData);
            olderFolder(group + "/" + staged);
            width = 32;
            break;
        }
        }
        const QString projectData = ProjectPaths(project).dataFolder;

        // The user opens the project and saves it twice.
        const QStringList keptBefore =
            QDir(group).entryList({"*.kept.*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
        ASSERT_EQ(keptBefore, QStringList{});
        ASSERT_EQ(widthOpened(project), width);
        std::vector<QString> errors, kept;
        ui_.told.clear();
        for (const int saved : {26, 28}) {
            oktest::ModelProgressRecorder progress;
            EXPECT_TRUE(saveOnce(saved, r.locale));
            for (const QString& line : errorLines(progress))
                errors.push_back(line);
            for (const QString& line : keptLines(progress))
                kept.push_back(line);
        }
        EXPECT_EQ(errors, std::vector<QString>{});
        const QStringList keptEntries =
            QDir(group).entryList({"*.kept.*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
        EXPECT_EQ(keptEntries.size(), r.kept) << keptEntries.join(' ').toStdString();
        EXPECT_EQ(kept.size(), size_t(keptEntries.size())) << "each kept entry said once";
        // The window tells it too, once the save's progress has ended, in one box for the save that kept it.
        EXPECT_EQ(ui_.told, kept.empty() ? std::vector<QStringList>{}
                                         : std::vector<QStringList>{QStringList(kept.begin(), kept.end())});
        // The data stand under the data folder's name, not under a hidden one the file names.
        const QSettings keys(project, QSettings::IniFormat);
        const QString staged = keys.value("DataStaging").toString();
        EXPECT_FALSE(QFileInfo::exists(group + "/" + staged)) << staged.toStdString();
        EXPECT_EQ(readAll(projectData + "/" + kProjectIdFile), keys.value(kProjectIdKey).toString().toLatin1() + "\n");

        // The other project's files are the same files: where they were put, or kept aside.
        if (!other.files.empty()) {
            if (!QFileInfo(other.dataNow).isDir()) {
                for (const QString& name : keptEntries)
                    if (inodesIn(group + "/" + name) == other.files)
                        other.dataNow = group + "/" + name;
            }
            if (const testing::AssertionResult same = sameFolder(other.dataNow, other.files, other.cmap); !same)
                ADD_FAILURE() << "the other project's data folder: " << same.message();
        }
        if (!other.file.isEmpty()) {
            if (inodeOf(other.fileNow) != other.fileInode) {
                for (const auto& [name, inode] : inodesIn(group))
                    if (inode == other.fileInode)
                        other.fileNow = group + "/" + name;
            }
            EXPECT_EQ(inodeOf(other.fileNow), other.fileInode) << "the other project's file";
        }

        // Moved with its file and visible data folder, the project opens as last saved.
        const QString done = group + "/done";
        ASSERT_TRUE(QDir().mkpath(done));
        ASSERT_TRUE(QDir().rename(project, done + "/" + QFileInfo(project).fileName()));
        ASSERT_TRUE(QDir().rename(projectData, done + "/" + QFileInfo(projectData).fileName()));
        EXPECT_EQ(widthOpened(done + "/" + QFileInfo(project).fileName()), 28);

        // The other project opens whole once its names are back.
        if (!other.file.isEmpty()) {
            const auto putBack = [](const QString& now, const QString& name) {
                return now == name || ::rename(encodedPath(now).constData(), encodedPath(name).constData()) == 0;
            };
            if (!putBack(other.fileNow, other.file) || !putBack(other.dataNow, other.data)) {
                ADD_FAILURE() << "the other project's file or data folder is gone";
                continue;
            }
            EXPECT_EQ(widthOpened(other.file), other.width);
            EXPECT_EQ(inodesIn(other.data), other.files);
        }
    }
}


// --- disks whose file systems lack calls -------------------------------------------------------------------

// What stands in `folder` but the entries named in `besides`, and the entries kept aside (".kept.").
QStringList leftBeside(const QString& folder, const QStringList& besides) {
    QStringList left;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!besides.contains(name) && !name.contains(".kept."))
            left << name;
    return left;
}

QStringList keptBeside(const QString& folder) {
    return QDir(folder).entryList({"*.kept.*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

void ProjectStoreTest::pullDuringASave(oktest::ExfatDisk& disk, const QString& folder, std::optional<ProjectStep> at,
                                       const char* locale, int width, const std::vector<QString>& expected, int next,
                                       std::optional<ProjectStep> dropAt) {
    const int deadMount = disk.mountId();
    ASSERT_GE(deadMount, 0);
    if (!at) {
        ASSERT_TRUE(disk.pull());
    }
    std::vector<QString> errors;
    {
        const InLanguage language(locale);
        ASSERT_TRUE(language.loaded());
        StepHook hook([&](ProjectStep step, const QString&) {
            if (step == dropAt) {
                ASSERT_TRUE(oktest::ExfatDisk::dropCaches());
            }
            if (step == at) {
                ASSERT_TRUE(disk.pull());
            }
        });
        EXPECT_FALSE(saveWithLines(width, &errors));
    }
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(oktest::ExfatDisk::descriptorsOn(deadMount), 0) << "what the window holds of the dead card";
    ASSERT_TRUE(disk.plugIn());
    std::vector<QString> kept;
    errors.clear();
    EXPECT_TRUE(saveWithLines(next, &errors, &kept));
    EXPECT_EQ(errors, std::vector<QString>{});
    EXPECT_EQ(kept, std::vector<QString>{});
    EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
}

void ProjectStoreTest::saveTripOnCard(oktest::ExfatDisk& disk, bool reopened) {
    ASSERT_TRUE(QDir().mkpath(disk.path() + "/DCIM"));
    freshStore();
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(disk.path() + "/DCIM/Trip"));
    if (reopened) {
        freshStore();
        ASSERT_TRUE(disk.remount());
        ASSERT_EQ(widthOpened(disk.path() + "/DCIM/Trip.orvaneProject"), 40);
    }
    ui_.told.clear();
}

void ProjectStoreTest::threeSavesOfAPlainUser(SaveChild& child, uid_t uid, const QTemporaryDir& runtime,
                                              const QString& trip, const QString& seen,
                                              const std::function<bool()>& remount, SaveRound* round) {
    ASSERT_EQ(::chown(encodedPath(runtime.path()).constData(), uid, uid), 0);
    ASSERT_EQ(::chmod(encodedPath(runtime.path()).constData(), 0700), 0);
    SaveRound& user = *round;
    user.uid = uid;
    const QByteArray runtimePath = QFile::encodeName(runtime.path());
    std::memcpy(user.runtime, runtimePath.constData(), size_t(runtimePath.size()));
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE("the plain user's save " + std::to_string(save));
        user.opened = 20 + save - 1;
        const KilledRun run = child.run(user, trip, 0, QSize(20 + save, 16), save > 1);
        if (!run.started && run.exitCode == 4)
            GTEST_SKIP() << "the system refuses a process tracing its child's file changes (ptrace, seccomp)";
        ASSERT_EQ(run.exitCode, 0) << "6: the open was refused, 7: it opened another picture, 3: the save failed";
        EXPECT_EQ(leftBeside(seen, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
        EXPECT_EQ(keptBeside(seen), QStringList{});
        ASSERT_TRUE(remount());
    }
}

void ProjectStoreTest::endsWhole(const QString& folder, const std::function<bool()>& remount, int width) {
    EXPECT_EQ(ui_.told, std::vector<QStringList>{});
    EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    EXPECT_EQ(keptBeside(folder), QStringList{});
    freshStore();
    ASSERT_TRUE(remount());
    EXPECT_EQ(widthOpened(folder + "/Trip.orvaneProject"), width);
    freshStore();
}

void ProjectStoreTest::saveThreeTimes(const QString& folder, const std::function<bool()>& remount) {
    const QString trip = folder + "/Trip.orvaneProject";
    int width = 0;
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE("save " + std::to_string(save));
        if (save > 1) {
            ASSERT_TRUE(remount());
            ASSERT_EQ(widthOpened(trip), width) << testing::PrintToString(ui_.warnings);
            EXPECT_EQ(shownSize(window_.series()), QSize(width, 16));
        }
        width = 20 + save;
        window_.replaceSeries(makeSeries(width, 16));
        saveAct_.setEnabled(true);
        oktest::ModelProgressRecorder progress;
        ui_.saveAnswer = folder + "/Trip";
        bool ok = false;
        console([&] { ok = save == 1 ? store_->saveProjectAs() : store_->saveProjectFile(); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress), std::vector<QString>{});
    }
    ASSERT_TRUE(remount());
    EXPECT_EQ(widthOpened(trip), width);
    EXPECT_EQ(shownSize(window_.series()), QSize(width, 16));
    EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    EXPECT_EQ(keptBeside(folder), QStringList{});
}

// The file systems a photographer's pictures live on, as far as they lack a call a save would rather take: a
// memory card or an external drive formatted exFAT (through the kernel's driver or through FUSE, every inode
// number new at each mount), FAT, network shares and FUSE drivers (sshfs makes second links, but shows each under a
// number of its own).
struct FileSystemRow {
    const char* name;
    FileSystemAnswers answers;
    bool remounts; // every inode number is new each time the disk is mounted
};
// A cloud drive mounted with rclone: every entry numbered by its path (a rename gives it a new number, which a
// descriptor opened before does not show), no links (EIO), no rename flags.
FileSystemAnswers rcloneAnswers() {
    FileSystemAnswers answers;
    answers.link = EIO;
    answers.noReplace = EINVAL;
    answers.exchange = EINVAL;
    answers.renumbersAtRename = true;
    return answers;
}
// An SMB share mounted with smbnetfs: no rename of a file still open (EBUSY), no links (EPERM), no rename flags.
FileSystemAnswers smbnetfsAnswers() {
    FileSystemAnswers answers;
    answers.link = EPERM;
    answers.noReplace = EINVAL;
    answers.exchange = EINVAL;
    answers.busyWhileOpen = true;
    return answers;
}
const FileSystemRow kFileSystems[] = {
    {"no second links (exFAT, FAT: EPERM)", {EPERM, 0, 0, 0, 0}, false},
    {"no exchange of two names (EINVAL)", {0, 0, EINVAL, 0, 0}, false},
    {"no rename that never replaces (FUSE: EINVAL)", {0, EINVAL, 0, 0, 0}, false},
    {"no O_TMPFILE (EOPNOTSUPP), which no save needs", {0, 0, 0, EOPNOTSUPP, 0}, false},
    {"new inode numbers at every mount", {}, true},
    {"a network share: no rename that never replaces, no exchange", {0, EINVAL, EINVAL, 0, 0}, false},
    {"exFAT through the kernel's driver: no links, no exchange", {EPERM, 0, EINVAL, 0, 0}, true},
    {"exFAT through FUSE: none of these calls", {EPERM, EINVAL, EINVAL, EOPNOTSUPP, 0}, true},
    {"sshfs: no rename flags, each name of a file under a number of its own",
     {0, EINVAL, EINVAL, 0, 0, -1, /*linksApart*/ true}, true},
    {"rclone: a rename gives a new number, a link answers EIO, no rename flags", rcloneAnswers(), false},
    {"smbnetfs: no rename of a file still open (EBUSY), no links, no rename flags", smbnetfsAnswers(), false},
};

// The answers of `row` on the disk mounted for the `mount`-th time.
FileSystemAnswers answersOf(const FileSystemRow& row, int mount) {
    FileSystemAnswers answers = row.answers;
    answers.inodeSalt = row.remounts ? quint64(mount) * 0x9e3779b97f4a7c15ull : 0;
    return answers;
}

TEST_F(ProjectStoreTest, AProjectSavesAndOpensOnEveryFileSystemThatCanHoldItsFiles) {
    for (const FileSystemRow& row : kFileSystems) {
        SCOPED_TRACE(row.name);
        const QString folder = dir_.path() + "/disk";
        ASSERT_TRUE(removeDir(folder) && QDir().mkpath(folder));
        int mount = 0;
        FolderHandle::answerAs(answersOf(row, ++mount));
        const auto remount = [&] {
            if (row.remounts) {
                freshStore();
                FolderHandle::answerAs(answersOf(row, ++mount));
            }
            return true;
        };
        ASSERT_NO_FATAL_FAILURE(saveThreeTimes(folder, remount));
        FolderHandle::answerAs({});
    }
}

// The same three saves on a real exFAT disk (made, mounted and mounted again by the test), and the other
// writers of the program over files there: pictures in each format the save dialog offers, a batch, a preset.
TEST_F(ProjectStoreTest, AProjectSavesAndOpensOnARealExfatDisk) {
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString folder = disk.path() + "/DCIM";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(saveThreeTimes(folder, [&] {
        freshStore();
        return disk.remount();
    }));
    // A name the disk refuses (a colon): the save says so in true words, and the work stays the project it was.
    window_.replaceSeries(makeSeries(30, 16));
    oktest::ModelProgressRecorder progress;
    EXPECT_FALSE(saveAs(folder + "/Trip: Tag 1"));
    EXPECT_EQ(errorLines(progress),
              std::vector<QString>{"Dateifehler: " + folder +
                                   QString::fromUtf8("/Trip: Tag 1.orvaneProject konnte nicht erstellt werden: der "
                                                     "Datenträger erlaubt den Namen „Trip: Tag 1.orvaneProject“ nicht")});
    EXPECT_EQ(store_->m_sProjectFile, folder + "/Trip.orvaneProject");
    EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    freshStore();
}

// A save on such a disk killed at any step from its new project file written on (what it does before is done in
// its new folder alone, as on any disk) leaves the old project or the new one. Each round a process opens the
// project and saves it as the window does, killed before one more of its changes; the user, after the disk was
// mounted anew, opens the project, which opens with the picture of the last save that ran whole or of the one
// killed, never refused, never mixed, and saves it whole: that save says nothing but what it keeps aside and
// leaves nothing under the names of cut-off saves.
TEST_F(ProjectStoreTest, ASaveOnSuchADiskKilledAtAnyStepLeavesTheOldOrTheNewProject) {
    const QString folder = dir_.path() + "/disk";
    const QString trip = folder + "/Trip.orvaneProject";
    SaveChild child;
    // The roads of the disks without an exchange: the last file kept as a copy, or under a second name. Once the new
    // file is in place a save does the same on both: on the second, kills up to there. And the cloud drive that gives
    // an entry a new number at each rename, and the share that renames no file still open.
    const struct {
        const FileSystemRow& row;
        int steps; // the changes from the new file written on a save is killed before (0: all)
    } rows[] = {{kFileSystems[7], 0}, {kFileSystems[5], 4}, {kFileSystems[9], 0}, {kFileSystems[10], 0}};
    for (const auto& [row, steps] : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(removeDir(folder) && QDir().mkpath(folder));
        int mount = 0;
        int shown = 0; // the width the project last opened with
        const auto saveWhole = [&](int width) {
            window_.replaceSeries(makeSeries(width, 30));
            window_.series()->m_exposures.first()->m_bActive = false; // short loads, as in the kill test
            saveAct_.setEnabled(true);
            ui_.saveAnswer = folder + "/Trip";
            const int keptBefore = keptBeside(folder).size();
            oktest::ModelProgressRecorder progress;
            bool ok = false;
            console([&] { ok = shown == 0 ? store_->saveProjectAs() : store_->saveProjectFile(); });
            EXPECT_TRUE(ok);
            EXPECT_EQ(errorLines(progress), std::vector<QString>{});
            EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
            EXPECT_EQ(keptLines(progress).size(), size_t(keptBeside(folder).size() - keptBefore));
            shown = width;
        };
        const auto opens = [&](int width) {
            freshStore();
            FolderHandle::answerAs(answersOf(row, ++mount));
            const int opened = widthOpened(trip);
            if (opened < 0)
                return testing::AssertionFailure() << "refused";
            if (opened != shown && opened != width)
                return testing::AssertionFailure() << "opened as " << opened << ", saved " << shown << " and " << width;
            if (shownSize(window_.series()) != QSize(opened, 30))
                return testing::AssertionFailure() << "not a picture of its own";
            shown = opened;
            return testing::AssertionSuccess();
        };
        FolderHandle::answerAs(answersOf(row, ++mount));
        freshStore();
        ASSERT_NO_FATAL_FAILURE(saveWhole(40));
        const KilledRun whole = child.run(trip, 0, QSize(41, 30), true, answersOf(row, ++mount), true);
        if (!whole.started && whole.exitCode == 4)
            GTEST_SKIP() << "the system refuses a process tracing its child's file changes (ptrace, seccomp)";
        ASSERT_TRUE(whole.started) << "the child could not trace its save (exit " << whole.exitCode << ")";
        ASSERT_EQ(whole.exitCode, 0);
        ASSERT_GT(whole.changes, 2);
        ASSERT_TRUE(opens(41));
        for (int step = 1; step <= (steps > 0 ? steps : whole.changes); ++step) {
            SCOPED_TRACE("killed before change " + std::to_string(step) + " from the new file written on");
            ASSERT_NO_FATAL_FAILURE(saveWhole(step % 2 == 0 ? 40 : 39));
            const int width = 100 + step;
            const KilledRun run = child.run(trip, step, QSize(width, 30), true, answersOf(row, ++mount), true);
            ASSERT_NE(run.exitCode, 6) << "the open before the save was refused";
            ASSERT_TRUE(run.started);
            ASSERT_TRUE(run.killed) << "exit " << run.exitCode;
            EXPECT_TRUE(opens(width));
        }
        ASSERT_NO_FATAL_FAILURE(saveWhole(30));
        EXPECT_TRUE(opens(30));
        FolderHandle::answerAs({});
    }
}


// --- what a project reads and keeps of its own -------------------------------------------------------------

// Another member of a group folder, who can read the project file and so the hidden name its save gave the new
// data folder, renames the user's backup of an older state (a cp -a copy of file and folder) to that name; in one
// row he also puts a file of his own under the project file's name, which names the renamed backup and the
// state it holds. The user opens the project: it opens as last saved, or, his file, is refused as incomplete;
// never as the backup's older picture. The saves after that keep every committed state of the user's: the
// backup's files are the same files, where he put them or kept aside, and the user was told where.
TEST_F(ProjectStoreTest, ABackupUnderTheHiddenNameAProjectFileRecordsIsNeverReadAsTheProject) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString trip = group + "/Trip.orvaneProject", tripData = group + "/Trip.orvanedata";
    const QString backup = group + "/Tripbak.orvaneProject", backupData = group + "/Tripbak.orvanedata";
    for (const bool hisFile : {false, true}) {
        SCOPED_TRACE(hisFile ? "and his file under the project file's name" : "the backup under the hidden name");
        ASSERT_NO_FATAL_FAILURE(emptyFolder(group));
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(group + "/Trip"));
        ASSERT_TRUE(runTool("cp", {"-a", trip, backup}));
        ASSERT_TRUE(runTool("cp", {"-a", tripData, backupData}));
        ASSERT_EQ(widthOpened(trip), 40);
        ASSERT_TRUE(saveInLanguage("de_DE", QSize(44, 20)));
        const std::map<QString, ino_t> tripFiles = inodesIn(tripData), backupFiles = inodesIn(backupData);
        const QByteArray backupCmap = readAll(backupData + "/CMap0000.dat");
        const QString hidden = group + "/" + QSettings(trip, QSettings::IniFormat).value("DataStaging").toString();

        {
            oktest::ActingUser him(kOtherUser);
            ASSERT_TRUE(him.ok());
            ASSERT_EQ(::rename(encodedPath(backupData).constData(), encodedPath(hidden).constData()), 0);
            if (hisFile) {
                ASSERT_EQ(::rename(encodedPath(trip).constData(), encodedPath(group + "/.trip-aside").constData()), 0);
                QByteArray text;
                for (const QByteArray& line : readAll(backup).split('\n'))
                    text += (line.startsWith("DataStaging=") ? "DataStaging=" + QFileInfo(hidden).fileName().toUtf8()
                                                             : line) + '\n';
                QFile his(trip);
                ASSERT_TRUE(his.open(QIODevice::WriteOnly));
                ASSERT_EQ(his.write(text), text.size());
            }
        }
        if (hisFile) {
            EXPECT_EQ(widthOpened(trip), -1);
            EXPECT_EQ(ui_.warnings, std::vector<QString>{"Projektdateien unvollständig."});
            EXPECT_EQ(inodesIn(tripData), tripFiles) << "the last saved state";
            EXPECT_EQ(inodesIn(hidden), backupFiles) << "the backup";
            continue;
        }
        ASSERT_EQ(widthOpened(trip), 44);
        const std::vector<QString> kept = keptBySaves("de_DE", {48, 52});
        EXPECT_EQ(widthOpened(trip), 52);
        const QStringList keptNow = keptBeside(group);
        ASSERT_EQ(keptNow.size(), 1);
        EXPECT_EQ(kept, std::vector<QString>{QString::fromUtf8(kKeptNotes[0].leftover)
                                                  .arg(hidden, group + "/" + keptNow[0])});
        if (const testing::AssertionResult same = sameFolder(group + "/" + keptNow[0], backupFiles, backupCmap); !same)
            ADD_FAILURE() << "the backup: " << same.message();
        // With its name back, the backup opens as it was.
        ASSERT_TRUE(QDir(group).rename(keptNow[0], "Tripbak.orvanedata"));
        EXPECT_EQ(widthOpened(backup), 40);
    }
}

// A project on the copy road (a cp -a copy, a project restored from a cp -a backup) whose first save is cut off
// where its process ends: just after its new project file took the name, or once its new folder took the data
// folder's name. The program starts again; the project opens, as its new file says, and is saved twice. Nothing is
// left under the names of cut-off saves then, and what the first of those saves kept aside it said, once.
TEST_F(ProjectStoreTest, WhatACutOffFirstSaveOfACopyLeftIsRemovedOrKeptAsideAndSaid) {
    const QString folder = dir_.path() + "/photos";
    const QString backup = dir_.path() + "/backup";
    const struct {
        const char* name;
        bool copy; // else restored
        ProjectStep cutAt;
    } rows[] = {
        {"a copy, cut off once its data folder took its name", true, ProjectStep::DataFolderPlaced},
        {"restored, cut off once its project file took its name", false, ProjectStep::ProjectFilePlaced},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(removeDir(folder) && removeDir(backup) && QDir().mkpath(folder) && QDir().mkpath(backup));
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(folder + "/Trip"));
        QString project = folder + "/Trip.orvaneProject";
        QStringList besides = {"Trip.orvaneProject", "Trip.orvanedata"};
        std::map<QString, ino_t> otherFiles;
        if (r.copy) {
            ASSERT_NO_FATAL_FAILURE(copyProject(folder, "Trip", "Trip2", CopyMade::CpA));
            project = folder + "/Trip2.orvaneProject";
            besides << "Trip2.orvaneProject" << "Trip2.orvanedata";
            otherFiles = inodesIn(folder + "/Trip.orvanedata");
        } else {
            ASSERT_TRUE(runTool("cp", {"-a", project, folder + "/Trip.orvanedata", backup}));
            ASSERT_TRUE(removeDir(folder) && QDir().mkpath(folder));
            ASSERT_TRUE(runTool("cp", {"-a", backup + "/Trip.orvaneProject", backup + "/Trip.orvanedata", folder}));
        }
        ASSERT_EQ(widthOpened(project), 40);
        window_.replaceSeries(makeSeries(44, 30));
        ASSERT_TRUE(saveCutOffAt(r.cutAt));
        ASSERT_FALSE(leftBeside(folder, besides).isEmpty()) << "what the cut-off save left";

        freshStore();
        ASSERT_EQ(widthOpened(project), 44);
        const std::vector<QString> kept = keptBySaves("en_GB", {48, 52});
        EXPECT_EQ(leftBeside(folder, besides), QStringList{});
        EXPECT_EQ(kept.size(), size_t(keptBeside(folder).size())) << "each kept entry said once";
        EXPECT_EQ(widthOpened(project), 52);
        if (r.copy) {
            EXPECT_EQ(inodesIn(folder + "/Trip.orvanedata"), otherFiles) << "the project it was copied from";
            EXPECT_EQ(widthOpened(folder + "/Trip.orvaneProject"), 40);
        }
    }
}

// A photographer's tools at work on the live photo folder: a snapshot script that copies it with hard links
// every day (cp -al), with a save a day; a project file rewritten with its own bytes before the project is opened
// (cp -p and mv, as sync clients and version control write files), three times; and one rewritten so while the
// project is open, three times, a save after each. No save keeps anything aside or says anything, the project
// opens as last saved, and every snapshot keeps its files and opens as that day's.
TEST_F(ProjectStoreTest, SnapshotsAndRewritesOfTheLiveFolderKeepNothingAside) {
    const QString photos = dir_.path() + "/Photos", snaps = dir_.path() + "/snaps";
    const QString trip = photos + "/Trip.orvaneProject";
    enum Road { Snapshots, RewrittenBeforeTheOpen, RewrittenWhileOpen };
    for (const Road road : {Snapshots, RewrittenBeforeTheOpen, RewrittenWhileOpen}) {
        SCOPED_TRACE(road == Snapshots ? "snapshots" : road == RewrittenBeforeTheOpen ? "rewritten before the open"
                                                                                      : "rewritten while open");
        ASSERT_TRUE(removeDir(photos) && removeDir(snaps) && QDir().mkpath(photos) && QDir().mkpath(snaps));
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(photos + "/Trip"));
        ui_.told.clear();
        int width = 40;
        std::map<QString, std::map<QString, ino_t>> snapshots; // each day's data folder, by inode
        for (int day = 1; day <= 3; ++day) {
            SCOPED_TRACE("day " + std::to_string(day));
            const QString snapshot = snaps + "/day-" + QString::number(day);
            if (road == Snapshots) {
                ASSERT_TRUE(runTool("cp", {"-al", photos, snapshot}));
                snapshots[snapshot] = inodesIn(snapshot + "/Trip.orvanedata");
            } else {
                ASSERT_TRUE(runTool("cp", {"-p", trip, photos + "/.t"}));
                ASSERT_EQ(::rename(encodedPath(photos + "/.t").constData(), encodedPath(trip).constData()), 0);
            }
            if (road != RewrittenWhileOpen || day == 1) {
                freshStore();
                ASSERT_EQ(widthOpened(trip), width);
            }
            width = 40 + day;
            EXPECT_EQ(keptBySaves("de_DE", {width}), std::vector<QString>{});
        }
        EXPECT_EQ(ui_.told, std::vector<QStringList>{});
        EXPECT_EQ(keptBeside(photos), QStringList{});
        EXPECT_EQ(leftBeside(photos, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
        EXPECT_EQ(widthOpened(trip), width);
        int day = 0;
        for (const auto& [snapshot, files] : snapshots) {
            EXPECT_EQ(inodesIn(snapshot + "/Trip.orvanedata"), files) << snapshot.toStdString();
            EXPECT_EQ(widthOpened(snapshot + "/Trip.orvaneProject"), 40 + day++) << snapshot.toStdString();
        }
    }
}


// --- cards and shares ----------------------------------------------------------------------------------------

// The FUSE exFAT driver's answers (kFileSystems[7]) on a card mounted by another user with umask 0: every entry
// shows that user as its owner and every permission bit for everyone.
FileSystemAnswers ownerlessCard(int mount) {
    FileSystemAnswers answers = answersOf(kFileSystems[7], mount);
    answers.owner = 4242;
    return answers;
}

// A disk that keeps no owners, as a plain user meets a card or share that root mounted: a new project and two more
// saves, each opened again after the disk was mounted anew, whole and saying nothing, nothing beside the project;
// and a save that fails there (its side files cannot be written) leaves nothing it made and names the project as
// last saved. On the seam's answers in this process, and on a real exFAT card that root mounted with the driver's
// defaults, written by a process that has taken the saving user's uid.
TEST_F(ProjectStoreTest, AProjectSavesAndOpensOnADiskThatKeepsNoOwners) {
    {
        SCOPED_TRACE("the seam: every entry another user's, open to everyone");
        const QString folder = dir_.path() + "/card";
        ASSERT_TRUE(QDir().mkpath(folder));
        int mount = 0;
        FolderHandle::answerAs(ownerlessCard(++mount));
        ASSERT_NO_FATAL_FAILURE(saveThreeTimes(folder, [&] {
            freshStore();
            FolderHandle::answerAs(ownerlessCard(++mount));
            return true;
        }));
        ASSERT_EQ(widthOpened(folder + "/Trip.orvaneProject"), 23);
        SetSideFileWriteLimit(64);
        oktest::ModelProgressRecorder progress;
        EXPECT_FALSE(saveInLanguage("de_DE", QSize(30, 16)));
        SetSideFileWriteLimit(-1);
        EXPECT_FALSE(errorLines(progress).empty());
        EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
        freshStore();
        FolderHandle::answerAs(ownerlessCard(++mount));
        EXPECT_EQ(widthOpened(folder + "/Trip.orvaneProject"), 23);
        FolderHandle::answerAs({});
    }
    SCOPED_TRACE("a real card mounted by root, a plain user's process");
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    ASSERT_EQ(::chmod(encodedPath(dir_.path()).constData(), 0711), 0); // the user reaches the card's folder
    QTemporaryDir runtime;
    const QString folder = disk.path() + "/DCIM";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.orvaneProject";
    SaveChild child;
    SaveRound user;
    ASSERT_NO_FATAL_FAILURE(threeSavesOfAPlainUser(child, oktest::kSavingUser, runtime, trip, folder,
                                                   [&] { return disk.remount(); }, &user));
    if (IsSkipped())
        return;
    user.sideFileLimit = 64;
    user.opened = 23;
    EXPECT_EQ(child.run(user, trip, 0, QSize(30, 16), true).exitCode, 3) << "the save that fails";
    EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    user.sideFileLimit = -1;
    EXPECT_EQ(child.run(user, trip, 0, QSize(24, 16), true).exitCode, 0) << "opens as last saved";
}


// A disk that gives its files and folders new inode numbers: when it is mounted anew, and within one mount once
// the kernel has dropped them from its caches (as memory pressure does during a long day's work). The project's
// own file and data folder stay its own through that: the saves after it say nothing, keep nothing aside and show
// no box, and the project opens as last saved. The renumbering comes on the seam's answers (the salt changed
// while the project is open, which renumbers what the window holds too, as a card put in again does), after a
// rewrite with its own bytes on a card mounted anew, and on a real card: its caches dropped while the project is
// open, and the card pulled out during a save and put in again while the project stays open. That save fails and
// says, in both languages, that the disk cannot be reached and that the project as last saved is unchanged.
TEST_F(ProjectStoreTest, AFileOrFolderTheDiskRenumbersStaysTheProjectsOwn) {
    const QString card = dir_.path() + "/card";
    const QString trip = card + "/Trip.orvaneProject";
    enum Road { SavedThenRenumbered, OpenedThenRenumbered, RewrittenAfterAMount };
    for (const Road road : {SavedThenRenumbered, OpenedThenRenumbered, RewrittenAfterAMount}) {
        SCOPED_TRACE(road == SavedThenRenumbered    ? "saved, then renumbered while open"
                     : road == OpenedThenRenumbered ? "opened after a mount, then renumbered while open"
                                                    : "opened after a mount, then rewritten with its own bytes");
        ASSERT_TRUE(removeDir(card) && QDir().mkpath(card));
        int mount = 0;
        FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(card + "/Trip"));
        if (road != SavedThenRenumbered) {
            freshStore();
            FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
            ASSERT_EQ(widthOpened(trip), 40);
        }
        ui_.told.clear();
        for (int width : {44, 48}) {
            if (road == RewrittenAfterAMount) {
                ASSERT_TRUE(runTool("cp", {"-p", trip, card + "/.t"}));
                ASSERT_EQ(::rename(encodedPath(card + "/.t").constData(), encodedPath(trip).constData()), 0);
            } else {
                FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
            }
            std::vector<QString> errors, kept;
            EXPECT_TRUE(saveWithLines(width, &errors, &kept));
            EXPECT_EQ(errors, std::vector<QString>{});
            EXPECT_EQ(kept, std::vector<QString>{});
        }
        endsWhole(card,
                  [&] {
                      FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
                      return true;
                  },
                  48);
        FolderHandle::answerAs({});
    }

    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString folder = disk.path() + "/DCIM";
    const QString project = folder + "/Trip.orvaneProject";
    ASSERT_NO_FATAL_FAILURE(saveTripOnCard(disk, true));
    std::vector<QString> errors, kept;
    if (oktest::ExfatDisk::dropCaches()) {
        SCOPED_TRACE("the card's entries dropped from the caches while the project is open");
        EXPECT_TRUE(saveWithLines(44, &errors, &kept));
        EXPECT_EQ(errors, std::vector<QString>{});
        EXPECT_EQ(kept, std::vector<QString>{});
    }
    // Pulled out during a save (once its new folder is made), put in again, saved again: in German, then in English.
    const struct {
        const char* locale;
        QString lines[2];
    } pulls[] = {
        {"de_DE",
         {QString::fromUtf8("Dateifehler: Eine Datei konnte nicht geschrieben werden: der Datenträger ist nicht mehr "
                            "erreichbar"),
          "Dateifehler: " + project +
              QString::fromUtf8(" konnte nicht gespeichert werden: der Datenträger ist nicht mehr erreichbar; das "
                                "zuletzt gespeicherte Projekt ist unverändert")}},
        {"en_GB",
         {"File error: A file could not be written: the disk can no longer be reached",
          "File error: " + project +
              " could not be saved: the disk can no longer be reached; the project as last saved is unchanged"}},
    };
    int width = 44;
    for (const auto& pull : pulls) {
        SCOPED_TRACE(std::string("pulled during a save, ") + pull.locale);
        width += 4;
        ASSERT_NO_FATAL_FAILURE(pullDuringASave(disk, folder, ProjectStep::DataFolderMade, pull.locale, 60,
                                                std::vector<QString>(std::begin(pull.lines), std::end(pull.lines)),
                                                width));
    }
    endsWhole(folder, [&] { return disk.remount(); }, width);
}

// A hard-link copy of Trip (cp -al of its file and folder, in a group folder) opened and saved becomes a project
// of its own: its file then records an identity of its own. Another member gives the copy's file and folder the
// names of Trip's leftovers, or Trip's the copy's: the user's next save of the project whose names they now carry
// deletes none of them (it may keep them aside and say so), and with their names back both open as last saved.
TEST_F(ProjectStoreTest, AHardLinkCopyOpenedAndSavedIsAProjectOfItsOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    const QString names[2] = {"Trip", "Tripbak"};
    for (const int renamed : {1, 0}) {
        const int saved = 1 - renamed;
        SCOPED_TRACE(names[renamed].toStdString() + "'s names given to " + names[saved].toStdString() + "'s leftovers");
        ASSERT_NO_FATAL_FAILURE(emptyFolder(group));
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(group + "/Trip"));
        ASSERT_TRUE(runTool("cp", {"-al", group + "/Trip.orvaneProject", group + "/Tripbak.orvaneProject"}));
        ASSERT_TRUE(runTool("cp", {"-al", group + "/Trip.orvanedata", group + "/Tripbak.orvanedata"}));
        const int widths[2] = {44, 48};
        for (int p = 0; p < 2; ++p) {
            ASSERT_EQ(widthOpened(group + "/" + names[p] + ".orvaneProject"), 40);
            ASSERT_TRUE(saveInLanguage("de_DE", QSize(widths[p], 20)));
        }
        EXPECT_NE(QSettings(group + "/Trip.orvaneProject", QSettings::IniFormat).value(kProjectIdKey),
                  QSettings(group + "/Tripbak.orvaneProject", QSettings::IniFormat).value(kProjectIdKey));
        const QString file = group + "/" + names[renamed] + ".orvaneProject";
        const QString data = group + "/" + names[renamed] + ".orvanedata";
        const ino_t fileInode = inodeOf(file);
        const std::map<QString, ino_t> dataFiles = inodesIn(data);
        const ino_t dataInode = inodeOf(data);
        {
            oktest::ActingUser him(kOtherUser);
            ASSERT_TRUE(him.ok());
            const QString to = group + "/." + names[saved];
            const QByteArray fileTo = encodedPath(to + ".orvaneProject.Hh1Hh1");
            const QByteArray dataTo = encodedPath(to + ".orvanedata.Hh2Hh2");
            ASSERT_EQ(::rename(encodedPath(file).constData(), fileTo.constData()), 0);
            ASSERT_EQ(::rename(encodedPath(data).constData(), dataTo.constData()), 0);
        }
        ASSERT_EQ(widthOpened(group + "/" + names[saved] + ".orvaneProject"), widths[saved]);
        const std::vector<QString> kept = keptBySaves("de_DE", {52});
        // Wherever they stand now, the other project's file and folder are there, whole.
        QString fileNow, dataNow;
        for (const QString& name : QDir(group).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (inodeOf(group + "/" + name) == fileInode)
                fileNow = name;
            if (inodeOf(group + "/" + name) == dataInode)
                dataNow = name;
        }
        ASSERT_FALSE(fileNow.isEmpty()) << "the other project's file was deleted";
        ASSERT_FALSE(dataNow.isEmpty()) << "the other project's data folder was deleted";
        EXPECT_EQ(inodesIn(group + "/" + dataNow), dataFiles);
        EXPECT_EQ(kept.size(), size_t(keptBeside(group).size())) << "each entry kept aside said once";
        ASSERT_EQ(::rename(encodedPath(group + "/" + fileNow).constData(), encodedPath(file).constData()), 0);
        ASSERT_EQ(::rename(encodedPath(group + "/" + dataNow).constData(), encodedPath(data).constData()), 0);
        EXPECT_EQ(widthOpened(file), widths[renamed]);
        EXPECT_EQ(widthOpened(group + "/" + names[saved] + ".orvaneProject"), 52);
    }
}

// Files of the user's that are no project files, which another member gave names of the project file's leftovers:
// a photograph, a large video, notes under the name of a lock file, a list under the name of the settings class's
// new content. The user's save deletes none of them: it keeps
// each aside under a name of its own, with its bytes, and says so once; the next save says nothing. A lock file an
// earlier version's save left beside its cut-off new file still goes with it, unsaid.
TEST_F(ProjectStoreTest, FilesThatAreNoProjectFilesUnderTheLeftoverNamesAreKeptAsideNeverDeleted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const QString group = makeGroupFolder(dir_.path() + "/group");
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(group + "/Trip"));
    const struct {
        const char* name;
        const char* as;
        QByteArray bytes;
    } files[] = {
        {"IMG_0001.jpg", ".Trip.orvaneProject.Pp1Pp1",
         (QByteArray("\xff\xd8\xff\xe0") + " a photograph").repeated(500)},
        {"notes.txt", ".Trip.orvaneProject.Pp2Pp2.lock", "12 Tage am Meer\nFilm: Delta 400\n"},
        {"MOV_0002.mp4", ".Trip.orvaneProject.Pp3Pp3", QByteArray()}, // 20 MB, sparse
        {"list.csv", ".Trip.orvaneProject.Pp4Pp4.Qx9Zz1", "Bild;Blende\nIMG_0001;8\n"},
    };
    for (const auto& f : files) {
        const QString path = group + "/" + f.name;
        if (f.bytes.isEmpty()) {
            ASSERT_TRUE(makeSparse(path, 20 * 1024 * 1024));
        } else {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(f.bytes), f.bytes.size());
        }
    }
    {
        oktest::ActingUser him(kOtherUser);
        ASSERT_TRUE(him.ok());
        for (const auto& f : files)
            ASSERT_EQ(::rename(encodedPath(group + "/" + f.name).constData(),
                               encodedPath(group + "/" + f.as).constData()),
                      0);
    }
    // An earlier version's cut-off save: its new file and the lock beside it.
    ASSERT_TRUE(saveCutOff(QString(), ".Trip.orvaneProject.Ab12Cd"));
    {
        QFile lock(group + "/.Trip.orvaneProject.Ab12Cd.lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("4242\norvane-kestova-professional\nhost\n");
    }
    const std::vector<QString> kept = keptBySaves("en_GB", {44, 48});
    const QStringList keptNow = keptBeside(group);
    ASSERT_EQ(keptNow.size(), 4);
    std::vector<QString> expected;
    for (const auto& f : files) {
        QString keptAs;
        for (const QString& name : keptNow)
            if (QFileInfo(group + "/" + name).size() == (f.bytes.isEmpty() ? 20 * 1024 * 1024 : f.bytes.size()))
                keptAs = name;
        ASSERT_FALSE(keptAs.isEmpty()) << f.name;
        if (!f.bytes.isEmpty()) {
            EXPECT_EQ(readAll(group + "/" + keptAs), f.bytes) << f.name;
        }
        expected.push_back(QString::fromUtf8(kKeptNotes[1].leftoverFile).arg(group + "/" + f.as, group + "/" + keptAs));
    }
    std::vector<QString> said = kept;
    std::sort(said.begin(), said.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(said, expected);
    EXPECT_EQ(leftBeside(group, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    EXPECT_EQ(widthOpened(group + "/Trip.orvaneProject"), 48);
}

// Saves on a card cut off in a row, each just after its new project file took the name, the card mounted anew
// after each (the project opened again, as its new file says), and then two whole saves: what the cut-off saves left
// is removed as the project's or kept aside and said once, and nothing stays unsaid under the leftover names.
TEST_F(ProjectStoreTest, SavesCutOffInARowOnACardLeaveNothingUnsaid) {
    const QString card = dir_.path() + "/card";
    const QString trip = card + "/Trip.orvaneProject";
    for (const int cuts : {2, 3}) {
        SCOPED_TRACE(std::to_string(cuts) + " saves cut off in a row");
        ASSERT_TRUE(removeDir(card) && QDir().mkpath(card));
        int mount = 0;
        FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(card + "/Trip"));
        for (int cut = 1; cut <= cuts; ++cut) {
            window_.replaceSeries(makeSeries(40 + cut, 30));
            ASSERT_TRUE(saveCutOffAt(ProjectStep::ProjectFilePlaced));
            freshStore();
            FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
            ASSERT_EQ(widthOpened(trip), 40 + cut);
        }
        const std::vector<QString> kept = keptBySaves("de_DE", {60, 64});
        EXPECT_EQ(leftBeside(card, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
        EXPECT_EQ(kept.size(), size_t(keptBeside(card).size())) << "each entry kept aside said once";
        freshStore();
        FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
        EXPECT_EQ(widthOpened(trip), 64);
        FolderHandle::answerAs({});
    }
}

// The bytes this process has written so far (wchar of /proc/self/io: every write, whatever the disk).
qint64 bytesWritten() {
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The bytes of the regular files under `path`.
qint64 bytesUnder(const QString& path) {
    qint64 total = QFileInfo(path).isFile() ? QFileInfo(path).size() : 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// A project that carries its undo points (the engine's undo flag set): a save writes each point once, on a disk
// with second links and on one without (exFAT, FAT): what one save writes stays within a tenth more than the
// project's size on the disk.
TEST_F(ProjectStoreTest, ASaveWritesEachUndoPointOnce) {
    ASSERT_NO_FATAL_FAILURE(workWithUndoPoints(QSize(320, 240), 4));
    MP_UI_SetUndoFlag(1);
    for (const FileSystemRow& row : {FileSystemRow{"a disk with second links", {}, false}, kFileSystems[0]}) {
        SCOPED_TRACE(row.name);
        const QString folder = dir_.path() + "/undo-" + QString::number(row.answers.link);
        ASSERT_TRUE(QDir().mkpath(folder));
        FolderHandle::answerAs(row.answers);
        ASSERT_TRUE(saveAs(folder + "/Trip"));
        saveAct_.setEnabled(true);
        const qint64 before = bytesWritten();
        bool ok = false;
        console([&] { ok = store_->saveProjectFile(); });
        const qint64 written = bytesWritten() - before;
        EXPECT_TRUE(ok);
        const qint64 size = bytesUnder(folder + "/Trip.orvaneProject") + bytesUnder(folder + "/Trip.orvanedata");
        EXPECT_GT(bytesUnder(folder + "/Trip.orvanedata/temp3"), 0);
        EXPECT_LE(written, size + size / 10) << "the project holds " << size << " bytes";
        FolderHandle::answerAs({});
    }
    MP_UI_SetUndoFlag(0);
}


// --- a save on a card, from its start to its end -----------------------------------------------------------

// The steps of a save at which a test changes what the disk shows, with their names for the traces.
const struct {
    ProjectStep step;
    const char* name;
} kSaveSteps[] = {
    {ProjectStep::DataFolderMade, "once its new folder is made"},
    {ProjectStep::ProjectFileStaged, "once its new file is made"},
    {ProjectStep::ProjectFileWritten, "once its new file is written"},
    {ProjectStep::ProjectFilePlaced, "once its new file took the name"},
    {ProjectStep::DataFolderPlaced, "once its new folder took the name"},
};

// A card whose entries the kernel numbers anew during a save (it dropped its caches, as memory pressure does while a
// large project is written to a slow card), at each step of a save: on the seam's answers (the FUSE exFAT driver's,
// whose renumbering spares what the process holds open) and on a real exFAT card. The project was opened after the
// card was put in; each save succeeds, says nothing, keeps nothing aside and shows no box, and the project opens as
// last saved.
TEST_F(ProjectStoreTest, ASaveDuringWhichTheCardNumbersItsEntriesAnewSaysNothingAndKeepsNothing) {
    const auto saveWithDrops = [&](const QString& folder, const std::function<bool()>& remount,
                                   const std::function<void()>& drop) {
        const QString trip = folder + "/Trip.orvaneProject";
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(folder + "/Trip"));
        freshStore();
        ASSERT_TRUE(remount());
        ASSERT_EQ(widthOpened(trip), 40);
        ui_.told.clear();
        int width = 40;
        for (const auto& at : kSaveSteps) {
            SCOPED_TRACE(std::string("numbered anew ") + at.name);
            StepHook hook([&](ProjectStep step, const QString&) {
                if (step == at.step)
                    drop();
            });
            std::vector<QString> errors, kept;
            width += 2;
            EXPECT_TRUE(saveWithLines(width, &errors, &kept));
            EXPECT_EQ(errors, std::vector<QString>{});
            EXPECT_EQ(kept, std::vector<QString>{});
        }
        endsWhole(folder, remount, width);
    };
    {
        SCOPED_TRACE("the seam: the FUSE exFAT driver's answers");
        const QString card = dir_.path() + "/card";
        ASSERT_TRUE(QDir().mkpath(card));
        int mount = 0;
        quint64 drops = 0;
        FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
        saveWithDrops(
            card,
            [&] {
                FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
                return true;
            },
            [&] { FolderHandle::renumberUnheld((quint64(mount) << 48) ^ (++drops * 0x2545f4914f6cdd1dull)); });
        FolderHandle::answerAs({});
    }
    SCOPED_TRACE("a real exFAT card");
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    if (!oktest::ExfatDisk::dropCaches())
        GTEST_SKIP() << "the system does not let this test drop the kernel's caches";
    const QString folder = disk.path() + "/DCIM";
    ASSERT_TRUE(QDir().mkpath(folder));
    saveWithDrops(folder, [&] { return disk.remount(); }, [] { ASSERT_TRUE(oktest::ExfatDisk::dropCaches()); });
}

// A save on a disk without second links cut off just after its new project file took the name (the program ended,
// or the card was pulled out then): the program starts again and the project opens as its new file says, with the
// card put in again between or not; two saves follow. Nothing is kept aside or said, nothing of the cut-off save is
// left beside the project, and it opens as last saved. On the seam's answers of the FUSE exFAT driver and on a real
// exFAT card.
TEST_F(ProjectStoreTest, ASaveCutOffOnceItsFileTookTheNameIsFinishedSilentlyByTheNext) {
    const auto cutThenSave = [&](const QString& folder, const std::function<bool()>& remount) {
        const QString trip = folder + "/Trip.orvaneProject";
        ASSERT_TRUE(removeDir(folder) && QDir().mkpath(folder));
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(folder + "/Trip"));
        window_.replaceSeries(makeSeries(44, 30));
        ASSERT_TRUE(saveCutOffAt(ProjectStep::ProjectFilePlaced));
        freshStore();
        ASSERT_TRUE(remount());
        ASSERT_EQ(widthOpened(trip), 44);
        ui_.told.clear();
        EXPECT_EQ(keptBySaves("de_DE", {48, 52}), std::vector<QString>{});
        endsWhole(folder, remount, 52);
    };
    for (const bool putBack : {false, true}) {
        SCOPED_TRACE(putBack ? "the seam, the card put in again between" : "the seam, the card left in");
        int mount = 0;
        FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
        cutThenSave(dir_.path() + "/card", [&] {
            if (putBack)
                FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
            return true;
        });
        FolderHandle::answerAs({});
    }
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    for (const bool putBack : {false, true}) {
        SCOPED_TRACE(putBack ? "a real card, put in again between" : "a real card, left in");
        cutThenSave(disk.path() + "/DCIM", [&] { return !putBack || disk.remount(); });
    }
}

// A real exFAT card pulled out during a save (its driver ends), at each step of the save, in German and in English:
// the save fails with a line that says that the disk can no longer be reached and whether the project as last saved
// is unchanged; the window then holds nothing of the dead card, so that the card put in again mounts at once; the
// next save says nothing and keeps nothing aside, and the project opens as last saved. The same for a card pulled out
// the moment the new file took the name, before the save could judge what stood there, and for a card pulled out
// while the window is idle, before the save the user then starts.
TEST_F(ProjectStoreTest, ACardPulledDuringASaveIsLetGoAndTheNextSaveIsSilent) {
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString folder = disk.path() + "/DCIM";
    const QString trip = folder + "/Trip.orvaneProject";
    ASSERT_NO_FATAL_FAILURE(saveTripOnCard(disk, true));
    const struct {
        const char* locale;
        QString failed, unreachable, unchanged, mayBeReplaced, sideFile;
    } languages[] = {
        {"de_DE", "Dateifehler: " + trip + " konnte nicht gespeichert werden",
         QString::fromUtf8(": der Datenträger ist nicht mehr erreichbar"),
         QString::fromUtf8("; das zuletzt gespeicherte Projekt ist unverändert"),
         QString::fromUtf8("; das zuletzt gespeicherte Projekt kann schon durch die neue Fassung ersetzt sein"),
         QString::fromUtf8(
             "Dateifehler: Eine Datei konnte nicht geschrieben werden: der Datenträger ist nicht mehr erreichbar")},
        {"en_GB", "File error: " + trip + " could not be saved", ": the disk can no longer be reached",
         "; the project as last saved is unchanged",
         "; the project as last saved may already have been replaced by the new version",
         "File error: A file could not be written: the disk can no longer be reached"},
    };
    int width = 40;
    for (const auto& at : kSaveSteps) {
        for (const auto& language : languages) {
            SCOPED_TRACE(std::string("pulled ") + at.name + ", " + language.locale);
            const bool placed = at.step == ProjectStep::ProjectFilePlaced || at.step == ProjectStep::DataFolderPlaced;
            // Before the new file is written, the side files' writer has said why first.
            const bool sideFiles = at.step == ProjectStep::DataFolderMade;
            std::vector<QString> expected;
            if (sideFiles)
                expected.push_back(language.sideFile);
            expected.push_back(language.failed + language.unreachable +
                               (placed ? language.mayBeReplaced : language.unchanged));
            width += 4;
            ASSERT_NO_FATAL_FAILURE(
                pullDuringASave(disk, folder, at.step, language.locale, width - 3, expected, width));
        }
    }
    // Pulled the moment the new file took the project file's name, before what stood there could be judged (the
    // kernel had dropped the card's entries from its caches before, so that the last file shows another number than
    // the save read): the project as last saved may already be replaced.
    for (const auto& language : languages) {
        if (!oktest::ExfatDisk::dropCaches()) {
            std::printf("pulled as the new file took the name: not run (the kernel's caches cannot be dropped)\n");
            break;
        }
        SCOPED_TRACE(std::string("pulled as its new file took the name, its entries renumbered before, ") +
                     language.locale);
        width += 4;
        ASSERT_NO_FATAL_FAILURE(pullDuringASave(disk, folder, ProjectStep::ProjectFileNamed, language.locale,
                                                width - 3,
                                                {language.failed + language.unreachable + language.mayBeReplaced},
                                                width, ProjectStep::ProjectFileWritten));
    }
    for (const auto& language : languages) {
        SCOPED_TRACE(std::string("pulled while the window is idle, then saved, ") + language.locale);
        width += 4;
        ASSERT_NO_FATAL_FAILURE(pullDuringASave(disk, folder, std::nullopt, language.locale, width - 3,
                                                {language.failed + language.unreachable + language.unchanged}, width));
    }
    endsWhole(folder, [&] { return disk.remount(); }, width);
}

// "Save as" with a name typed without the project's ending, where a project of that name stands: the question comes
// for the name the save will write, in both languages, and "Nein" saves nothing; "Ja" replaces it. A name typed with
// its ending was asked about by the file dialog itself, and a free name is asked about by nobody.
TEST_F(ProjectStoreTest, SaveAsAsksBeforeReplacingAProjectTypedWithoutItsEnding) {
    oktest::RecordingDialogSeam seam;
    IDialogSeam::install(&seam);
    ui_.replaceThroughDialogs = true;
    const QString folder = dir_.path() + "/projects";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.orvaneProject";
    const auto questions = [&] {
        std::vector<QString> asked;
        for (const auto& request : seam.of(oktest::RecordingDialogSeam::Kind::Question))
            asked.push_back(request.question.title + " | " + request.question.text + " | " +
                            request.question.acceptText + " / " + request.question.rejectText);
        seam.requests.clear();
        return asked;
    };
    window_.replaceSeries(makeSeries(40, 30));
    EXPECT_TRUE(saveAs(folder + "/Trip"));
    EXPECT_EQ(questions(), std::vector<QString>{}) << "a free name";
    const QByteArray saved = readAll(trip);
    const struct {
        const char* locale;
        const char* question;
    } languages[] = {
        {"de_DE", "Projekt speichern | Die Datei „Trip.orvaneProject“ existiert bereits. Ersetzen? | Ja / Nein"},
        {"en_GB", "Save project | The file “Trip.orvaneProject” already exists. Replace it? | Yes / No"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        freshStore();
        window_.replaceSeries(makeSeries(44, 30));
        seam.answer(IDialogSeam::Answer::Reject);
        {
            const InLanguage shown(language.locale);
            ASSERT_TRUE(shown.loaded());
            EXPECT_FALSE(saveAs(folder + "/Trip"));
        }
        EXPECT_EQ(questions(), std::vector<QString>{QString::fromUtf8(language.question)});
        EXPECT_EQ(readAll(trip), saved);
        EXPECT_TRUE(store_->m_sProjectFile.isEmpty());
        EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    }
    seam.answer(IDialogSeam::Answer::Accept);
    EXPECT_TRUE(saveAs(folder + "/Trip"));
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_EQ(widthOpened(trip), 44);
    window_.replaceSeries(makeSeries(48, 30));
    EXPECT_TRUE(saveAs(trip));
    EXPECT_EQ(questions(), std::vector<QString>{}) << "typed with its ending: the file dialog asked";
    EXPECT_EQ(widthOpened(trip), 48);
    IDialogSeam::install(nullptr);
}

// --- what a save removes by its own record, and the disk it writes onto -----------------------------------------

// A project's file and data folder as they stand: the file by its inode and bytes, the folder by its inode, the
// inodes of its files and its picture's bytes.
struct ProjectEntries {
    ino_t file = 0;
    QByteArray bytes;
    ino_t folder = 0;
    std::map<QString, ino_t> files;
    QByteArray cmap;
};

ProjectEntries entriesOf(const QString& file, const QString& data) {
    return {inodeOf(file), readAll(file), inodeOf(data), inodesIn(data), readAll(data + "/CMap0000.dat")};
}

// Whether the project `was` still stands in `folder` whole, under whatever names: its file with its bytes, its data
// folder with the same files and picture.
testing::AssertionResult standsWhole(const QString& folder, const ProjectEntries& was) {
    QString file, data;
    for (const auto& [name, inode] : inodesIn(folder)) {
        if (inode == was.file && QFileInfo(folder + "/" + name).isFile())
            file = folder + "/" + name;
        if (inode == was.folder && QFileInfo(folder + "/" + name).isDir())
            data = folder + "/" + name;
    }
    if (file.isEmpty() || readAll(file) != was.bytes)
        return testing::AssertionFailure() << "its project file was deleted or changed";
    if (data.isEmpty())
        return testing::AssertionFailure() << "its data folder was deleted";
    return sameFolder(data, was.files, was.cmap);
}

QString recorded(const QString& file, const char* key) {
    return QSettings(file, QSettings::IniFormat).value(key).toString();
}

// Another member of a group folder renames the user's files (he may, though he may not remove them): a project of the
// user's whose file and data folder hold the identity and the state another project of his records as the state its
// last save replaced goes under the names that project's file records: the file under the hidden name its last save
// parked the replaced file under, its data folder under a name of that project's leftovers, or under its data folder's
// name while the window holds it (its own moved to a leftover name). On a disk that keeps its numbers, the save of
// that project removes nothing of the renamed one: every entry of it stands, whole, where he put it or kept aside
// (and said once). The rows: the save of a copy (cp -a, cp -al) opened and saved, with the original renamed; the
// original's save, with that copy renamed; the original's save with a copy of the state its last save replaced
// that was never opened; and the same where the user had moved that state's data folder aside before the save (and
// copied its file), so that the folder renamed is the one that save's project held. The same on the seam's answers of
// a disk that keeps owners but not its numbers and on a group folder through bindfs, where what the save's own record
// cannot prove is kept aside and said.
TEST_F(ProjectStoreTest, AMembersRenamesNeverMakeASaveDeleteAnotherProjectOfTheUsers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    onEveryGroupDisk([&](const QString& group) { membersRenames(group); });
}

void ProjectStoreTest::membersRenames(const QString& group) {
    enum Whose { TheCopys, TheOriginals, ABackupOfTheReplacedState, TheReplacedStateMovedAside };
    const struct {
        Whose whose;
        const char* name;
    } saves[] = {{TheCopys, "the copy's save, the original renamed"},
                 {TheOriginals, "the original's save, the copy renamed"},
                 {ABackupOfTheReplacedState, "the original's save, a copy of the state it replaced renamed"},
                 {TheReplacedStateMovedAside, "the original's save, the state it replaced moved aside by the user "
                                              "(its folder itself, its file a copy) renamed"}};
    for (const auto& whose : saves) {
        for (const char* copy : {"-a", "-al"}) {
            for (const bool underDataName : {false, true}) {
                SCOPED_TRACE(std::string(whose.name) + ", cp " + copy +
                             (underDataName ? ", its folder under the data folder's name while held"
                                            : ", its folder under a leftover name"));
                ASSERT_NO_FATAL_FAILURE(emptyFolder(group));
                freshStore();
                const auto copyAs = [&](const QString& to) {
                    ASSERT_TRUE(
                        runTool("cp", {copy, group + "/Trip.orvaneProject", group + "/" + to + ".orvaneProject"}));
                    ASSERT_TRUE(runTool("cp", {copy, group + "/Trip.orvanedata", group + "/" + to + ".orvanedata"}));
                };
                window_.replaceSeries(makeSeries(40, 30));
                ASSERT_TRUE(saveAs(group + "/Trip"));
                QString saved = "Trip", other = "Trip2";
                switch (whose.whose) {
                case TheCopys:
                    ASSERT_NO_FATAL_FAILURE(copyAs("Trip2"));
                    ASSERT_EQ(widthOpened(group + "/Trip2.orvaneProject"), 40);
                    ASSERT_TRUE(saveInLanguage("de_DE", QSize(44, 20)));
                    std::swap(saved, other);
                    break;
                case TheOriginals:
                    ASSERT_TRUE(saveInLanguage("de_DE", QSize(42, 20)));
                    ASSERT_NO_FATAL_FAILURE(copyAs("Trip2"));
                    ASSERT_EQ(widthOpened(group + "/Trip2.orvaneProject"), 42);
                    ASSERT_TRUE(saveInLanguage("de_DE", QSize(44, 20)));
                    ASSERT_EQ(widthOpened(group + "/Trip.orvaneProject"), 42);
                    break;
                case ABackupOfTheReplacedState:
                    ASSERT_NO_FATAL_FAILURE(copyAs("Tripbak"));
                    ASSERT_TRUE(saveInLanguage("de_DE", QSize(44, 20)));
                    other = "Tripbak";
                    break;
                case TheReplacedStateMovedAside:
                    ASSERT_TRUE(QDir(group).rename("Trip.orvanedata", "Tripalt.orvanedata"));
                    ASSERT_TRUE(runTool("cp", {copy, group + "/Trip.orvaneProject", group + "/Tripalt.orvaneProject"}));
                    ASSERT_TRUE(saveInLanguage("de_DE", QSize(44, 20)));
                    other = "Tripalt";
                    break;
                }
                const QString savedFile = group + "/" + saved + ".orvaneProject";
                const QString savedData = group + "/" + saved + ".orvanedata";
                const QString otherFile = group + "/" + other + ".orvaneProject";
                const QString otherData = group + "/" + other + ".orvanedata";
                const QString parkedName = recorded(savedFile, kSupersededFileKey);
                ASSERT_FALSE(parkedName.isEmpty());
                const ProjectEntries was = entriesOf(otherFile, otherData);
                {
                    oktest::ActingUser him(kOtherUser);
                    ASSERT_TRUE(him.ok());
                    const auto rename = [](const QString& from, const QString& to) {
                        return ::rename(encodedPath(from).constData(), encodedPath(to).constData()) == 0;
                    };
                    ASSERT_TRUE(rename(otherFile, group + "/" + parkedName));
                    const QString leftover = group + "/." + saved + ".orvanedata.Ab12Cd";
                    if (underDataName) {
                        ASSERT_TRUE(rename(savedData, leftover));
                        ASSERT_TRUE(rename(otherData, savedData));
                    } else {
                        ASSERT_TRUE(rename(otherData, leftover));
                    }
                }
                const std::vector<QString> kept = keptBySaves("de_DE", {48});
                EXPECT_TRUE(standsWhole(group, was));
                EXPECT_EQ(kept.size(), size_t(keptBeside(group).size())) << "each entry kept aside said once";
                EXPECT_EQ(widthOpened(savedFile), 48);
            }
        }
    }
}

// Another member of a group folder, who may rename the user's entries there but neither remove them nor write into his
// folders, sets up a save of one of the user's projects to delete another of them:
// - a file of his own under the project file's name, a copy of the user's whose record names the other project as
//   what the project's last save parked (its identity among those the project had, its state, its place and links),
//   with the other project under the hidden names that record gives: the user opens the project through it (no
//   warning) and saves;
// - a project file of an earlier version, which records no place of the file its save parked, beside its data folder
//   renamed to the hidden name the file records (as a save cut off before its folder settled leaves it), and a backup
//   of the state that save replaced (cp -a, cp -al) renamed under the names of what it parked;
// - a copy's first save cut off once its file took the name, then the original's data folder renamed to a name of the
//   copy's leftovers, or put under the copy's data folder's name with the copy's own moved to such a name.
// Two saves of the user's project later every entry of the other project stands whole, where the member put it or
// kept aside (each said once), and the project opens as last saved; the copy's own old data folder went as its own,
// without a word.
TEST_F(ProjectStoreTest, APlantedRecordAFakedCutOffOrACopysCutOffSaveNeverMakeASaveDeleteAnotherProject) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    onEveryGroupDisk([&](const QString& group) { plantedOrFakedRecords(group); });
}

void ProjectStoreTest::plantedOrFakedRecords(const QString& group) {
    const auto rename = [&](const QString& from, const QString& to) {
        return ::rename(encodedPath(group + "/" + from).constData(), encodedPath(group + "/" + to).constData()) == 0;
    };
    const QString trip = group + "/Trip.orvaneProject";
    // The place of `name` in the group folder as the program sees it (on the seam, its numbers).
    const auto placeOf = [&](const QString& name) {
        struct stat st {};
        const FolderHandle folder = FolderHandle::open(group);
        return folder.statAt(name, &st) ? PlaceText(st.st_dev, st.st_ino) : QString();
    };
    enum Setup { PlantedRecord, EarlierVersionCpA, EarlierVersionCpAl, CopysCutOffLeftoverName, CopysCutOffDataName };
    const struct {
        Setup setup;
        const char* name;
        const char* saved;
        int width;   // as the saved project opens before the saves
        int maxKept; // entries the saves may keep aside: the other project's, his file and the folder beside it
        bool exact;  // and no fewer (the copy's own old folder is not among them)
    } rows[] = {
        {PlantedRecord, "a file of his own under the project file's name, recording the other project", "Trip", 40, 4,
         false},
        {EarlierVersionCpA, "an earlier version's file, a cut-off faked, a cp -a backup renamed", "Trip", 42, 2, false},
        {EarlierVersionCpAl, "an earlier version's file, a cut-off faked, a cp -al backup renamed", "Trip", 42, 2,
         false},
        {CopysCutOffLeftoverName, "a copy's cut-off first save, the original's folder under a leftover name", "Trip2", 44,
         1, true},
        {CopysCutOffDataName, "a copy's cut-off first save, the original's folder under the copy's data folder's name",
         "Trip2", 44, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(emptyFolder(group));
        freshStore();
        ProjectEntries was;
        switch (row.setup) {
        case PlantedRecord: {
            ASSERT_NO_FATAL_FAILURE(saveHolidayAndTrip(group));
            freshStore();
            const QString holiday = group + "/Holiday.orvaneProject";
            was = entriesOf(holiday, group + "/Holiday.orvanedata");
            // His file: Trip's keys, recording Holiday as the file Trip's last save parked.
            const QString forged = dir_.path() + "/forged.ini";
            QFile::remove(forged);
            ASSERT_TRUE(QFile::copy(trip, forged));
            {
                QSettings keys(forged, QSettings::IniFormat);
                keys.setValue(kFormerIdsKey, QStringList{recorded(holiday, kProjectIdKey)});
                keys.setValue(kSupersededKey, recorded(holiday, kSavedStateKey));
                keys.setValue(kSupersededFileKey, ".Trip.orvaneProject.Ab12Cd");
                keys.setValue(kSupersededPlaceKey, placeOf("Holiday.orvaneProject"));
                keys.setValue(kSupersededLinksKey, 1);
            }
            const QByteArray bytes = readAll(forged);
            oktest::ActingUser him(kOtherUser);
            ASSERT_TRUE(him.ok());
            ASSERT_TRUE(rename("Trip.orvaneProject", "Trip-aside.orvaneProject"));
            QFile his(trip);
            ASSERT_TRUE(his.open(QIODevice::WriteOnly) && his.write(bytes) == bytes.size());
            his.close();
            ASSERT_TRUE(rename("Holiday.orvaneProject", ".Trip.orvaneProject.Ab12Cd"));
            ASSERT_TRUE(rename("Holiday.orvanedata", ".Trip.orvanedata.Ab12Cd"));
            break;
        }
        case EarlierVersionCpA:
        case EarlierVersionCpAl: {
            window_.replaceSeries(makeSeries(40, 30));
            ASSERT_TRUE(saveAs(group + "/Trip"));
            const QString copy = row.setup == EarlierVersionCpA ? "-a" : "-al";
            ASSERT_TRUE(runTool("cp", {copy, trip, group + "/Tripbak.orvaneProject"}));
            ASSERT_TRUE(runTool("cp", {copy, group + "/Trip.orvanedata", group + "/Tripbak.orvanedata"}));
            ASSERT_TRUE(saveInLanguage("de_DE", QSize(42, 20)));
            freshStore();
            const QString parked = recorded(trip, kSupersededFileKey), staging = recorded(trip, "DataStaging");
            ASSERT_FALSE(parked.isEmpty());
            ASSERT_FALSE(staging.isEmpty());
            // As an earlier version wrote it: no place nor links of the file its save parked.
            ASSERT_NO_FATAL_FAILURE(dropKeyInPlace(trip, kSupersededPlaceKey));
            ASSERT_NO_FATAL_FAILURE(dropKeyInPlace(trip, kSupersededLinksKey));
            was = entriesOf(group + "/Tripbak.orvaneProject", group + "/Tripbak.orvanedata");
            oktest::ActingUser him(kOtherUser);
            ASSERT_TRUE(him.ok());
            ASSERT_TRUE(rename("Trip.orvanedata", staging));
            ASSERT_TRUE(rename("Tripbak.orvaneProject", parked));
            ASSERT_TRUE(rename("Tripbak.orvanedata", ".Trip.orvanedata.Ab12Cd"));
            break;
        }
        case CopysCutOffLeftoverName:
        case CopysCutOffDataName: {
            window_.replaceSeries(makeSeries(40, 30));
            ASSERT_TRUE(saveAs(group + "/Trip"));
            ASSERT_NO_FATAL_FAILURE(copyProject(group, "Trip", "Trip2", CopyMade::CpA));
            freshStore();
            ASSERT_EQ(widthOpened(group + "/Trip2.orvaneProject"), 40);
            window_.replaceSeries(makeSeries(44, 20));
            ASSERT_TRUE(saveCutOffAt(ProjectStep::ProjectFilePlaced));
            freshStore();
            was = entriesOf(trip, group + "/Trip.orvanedata");
            oktest::ActingUser him(kOtherUser);
            ASSERT_TRUE(him.ok());
            if (row.setup == CopysCutOffDataName) {
                ASSERT_TRUE(rename("Trip2.orvanedata", ".Trip2.orvanedata.Ef34Gh"));
                ASSERT_TRUE(rename("Trip.orvanedata", "Trip2.orvanedata"));
            } else {
                ASSERT_TRUE(rename("Trip.orvanedata", ".Trip2.orvanedata.Ab12Cd"));
            }
            break;
        }
        }
        const QString saved = group + "/" + row.saved + ".orvaneProject";
        ASSERT_EQ(widthOpened(saved), row.width);
        ui_.told.clear();
        const std::vector<QString> kept = keptBySaves("de_DE", {46, 48});
        EXPECT_TRUE(standsWhole(group, was));
        EXPECT_EQ(kept.size(), size_t(keptBeside(group).size())) << "each entry kept aside said once";
        if (row.exact)
            EXPECT_EQ(kept.size(), size_t(row.maxKept)) << "the copy's own old folder is its own";
        else
            EXPECT_LE(kept.size(), size_t(row.maxKept));
        EXPECT_EQ(widthOpened(saved), 48);
    }
}

// The same in a group folder, where before each round another member renames the other project's file to the hidden
// name the saved project's file records for the file its last save parked (where that is free) and the other's data
// folder to a name of the saved project's leftovers, and after it the user gives them their names back from wherever
// they stand (kept aside, say): nothing of the other project is ever removed, and in the end the folder holds the two
// projects alone. On an ordinary disk and on the seam's answers of a disk that keeps owners but not its numbers.
TEST_F(ProjectStoreTest, KillsDuringSavesOfAProjectAndItsCopyWithAMembersRenamesNeverRemoveTheOther) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    {
        SCOPED_TRACE("an ordinary disk");
        ASSERT_NO_FATAL_FAILURE(killsInTurn(makeGroupFolder(dir_.path() + "/group"), true));
    }
    SCOPED_TRACE("the seam: a disk that keeps owners but not its numbers");
    freshStore();
    const FileSystemAnswers answers = answersOf(kFileSystems[7], 1);
    FolderHandle::answerAs(answers);
    killsInTurn(makeGroupFolder(dir_.path() + "/seam"), true, answers);
}

void ProjectStoreTest::killsInTurn(const QString& folder, bool membersRenames, const FileSystemAnswers& answers) {
    const QString names[2] = {"Trip", "Trip2"};
    const QString projects[2] = {folder + "/Trip.orvaneProject", folder + "/Trip2.orvaneProject"};
    const QString datas[2] = {folder + "/Trip.orvanedata", folder + "/Trip2.orvanedata"};
    window_.replaceSeries(makeSeries(40, 30));
    window_.series()->m_exposures.first()->m_bActive = false; // short loads, as in the kill test
    ASSERT_TRUE(saveAs(folder + "/Trip"));
    ASSERT_NO_FATAL_FAILURE(copyProject(folder, "Trip", "Trip2", CopyMade::CpA));
    // The original's pictures are 30 high, the copy's 20; each round's size is a width of its own.
    const int heights[2] = {30, 20};
    int shown[2] = {40, 40};
    const auto opens = [&](int which, int width) {
        const int opened = widthOpened(projects[which]);
        if (opened < 0)
            return testing::AssertionFailure() << "refused";
        if (opened != shown[which] && opened != width)
            return testing::AssertionFailure() << "opened as " << opened << ", saved " << shown[which] << " and "
                                               << width;
        if (shownSize(window_.series()) != QSize(opened, opened == 40 ? 30 : heights[which]))
            return testing::AssertionFailure() << "not a picture of its own";
        shown[which] = opened;
        return testing::AssertionSuccess();
    };
    // The name in the folder of the entry `inode` (empty: none).
    const auto nameOf = [&](ino_t inode) {
        for (const auto& [name, there] : inodesIn(folder))
            if (there == inode)
                return name;
        return QString();
    };
    const auto free = [&](const QString& name) { return !QFileInfo::exists(folder + "/" + name); };

    SaveChild child;
    const KilledRun whole = child.run(projects[0], 0, QSize(41, heights[0]), true, answers);
    if (!whole.started && whole.exitCode == 4)
        GTEST_SKIP() << "the system refuses a process tracing its child's file changes (ptrace, seccomp)";
    ASSERT_TRUE(whole.started) << "the child could not trace its save (exit " << whole.exitCode << ")";
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_TRUE(opens(0, 41));
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    for (int round = 1; round <= 24; ++round) {
        const int which = round % 2, other = 1 - which;
        const int width = 41 + round;
        // Beyond the changes a whole save makes, the save runs to its end.
        const int killAt = 1 + int(random.bounded(quint32(whole.changes + 3)));
        SCOPED_TRACE("round " + std::to_string(round) + (which ? ", the copy" : ", the original") + ", killed at " +
                     std::to_string(killAt));
        // The other project's data: its data folder, or where a killed save of it left them, the folder its file names.
        const QString otherDataName =
            QFileInfo::exists(datas[other]) ? names[other] + ".orvanedata" : recorded(projects[other], "DataStaging");
        const ino_t otherFile = inodeOf(projects[other]), otherData = inodeOf(folder + "/" + otherDataName);
        if (membersRenames) {
            const QString parked = recorded(projects[which], kSupersededFileKey);
            const QString leftover = "." + names[which] + ".orvanedata.Ab12Cd";
            oktest::ActingUser him(kOtherUser);
            ASSERT_TRUE(him.ok());
            const auto rename = [&](const QString& from, const QString& to) {
                ASSERT_EQ(::rename(encodedPath(folder + "/" + from).constData(), encodedPath(folder + "/" + to).constData()),
                          0);
            };
            if (!parked.isEmpty() && free(parked)) {
                ASSERT_NO_FATAL_FAILURE(rename(names[other] + ".orvaneProject", parked));
            }
            if (free(leftover)) {
                ASSERT_NO_FATAL_FAILURE(rename(otherDataName, leftover));
            }
        }
        const KilledRun run = child.run(projects[which], killAt, QSize(width, heights[which]), true, answers);
        ASSERT_NE(run.exitCode, 6) << "the open before the save was refused";
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.killed || run.exitCode == 0) << "exit " << run.exitCode;
        if (membersRenames) {
            // The other project's file and folder stand, whatever their names now; the user gives them theirs back.
            const QString file = nameOf(otherFile), data = nameOf(otherData);
            ASSERT_FALSE(file.isEmpty()) << "the other project's file was removed";
            ASSERT_FALSE(data.isEmpty()) << "the other project's data folder was removed";
            ASSERT_TRUE(QDir(folder).rename(file, names[other] + ".orvaneProject") || file == names[other] + ".orvaneProject");
            ASSERT_TRUE(QDir(folder).rename(data, otherDataName) || data == otherDataName);
        }
        EXPECT_TRUE(opens(which, width));
        EXPECT_TRUE(opens(other, -1));
    }
    for (const int which : {0, 1}) {
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(std::string(which ? "the copy" : "the original") + ", save " + std::to_string(again + 1));
            ASSERT_GE(widthOpened(projects[which]), 0);
            window_.replaceSeries(makeSeries(70 + which, heights[which]));
            saveAct_.setEnabled(true);
            bool ok = false;
            console([&] { ok = store_->saveProject(); });
            EXPECT_TRUE(ok);
        }
    }
    for (const int which : {0, 1}) {
        EXPECT_EQ(widthOpened(projects[which]), 70 + which);
        EXPECT_EQ(shownSize(window_.series()), QSize(70 + which, heights[which]));
    }
    if (membersRenames) {
        EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata", "Trip2.orvaneProject", "Trip2.orvanedata"}),
                  QStringList{});
    }
}

void ProjectStoreTest::onEveryGroupDisk(const std::function<void(const QString& group)>& rows) {
    {
        SCOPED_TRACE("an ordinary disk");
        freshStore();
        ASSERT_NO_FATAL_FAILURE(rows(makeGroupFolder(dir_.path() + "/group")));
    }
    {
        SCOPED_TRACE("the seam: a disk that keeps owners but not its numbers");
        freshStore();
        FolderHandle::answerAs(answersOf(kFileSystems[7], 1));
        ASSERT_NO_FATAL_FAILURE(rows(makeGroupFolder(dir_.path() + "/seam")));
        FolderHandle::answerAs({});
    }
    SCOPED_TRACE("a group folder through bindfs");
    freshStore();
    oktest::BindfsFolder bindfs(makeGroupFolder(dir_.path() + "/below"), dir_.path() + "/bindfs");
    if (!bindfs.mounted()) {
        std::printf("a group folder through bindfs: not run (%s)\n", bindfs.skipReason().c_str());
        return;
    }
    ASSERT_NO_FATAL_FAILURE(rows(bindfs.path()));
    freshStore(); // holds nothing of the mount, which goes next
}

// The line of a save whose disk has gone (%1 the project file), in German and in English.
const struct {
    const char* locale;
    const char* line;
} kDiskGoneLines[] = {
    {"de_DE", "Dateifehler: %1 konnte nicht gespeichert werden: der Datenträger ist nicht mehr erreichbar; das "
              "zuletzt gespeicherte Projekt ist unverändert"},
    {"en_GB", "File error: %1 could not be saved: the disk can no longer be reached; the project as last saved is "
              "unchanged"},
};

// The disk a project is on goes while the window holds it (a share that ended as the laptop slept, a card the system
// took away), and its path leads to the empty folder the disk was mounted on, on the home disk: a save writes nothing
// there (no folder, no file) and says, in German and in English, that the disk can no longer be reached and that the
// project as last saved is unchanged. An sshfs share whose server ended, a small disk mounted by the test and taken
// away, and a card pulled out whose mount went; the card put in again, the next save is silent and the project opens
// as last saved.
TEST_F(ProjectStoreTest, ASaveWritesOnlyOntoTheDiskItsProjectIsOn) {
    const auto savesNothingThere = [&](const QString& mountPoint, const QString& trip, int width) {
        for (const auto& language : kDiskGoneLines) {
            SCOPED_TRACE(language.locale);
            std::vector<QString> errors;
            {
                const InLanguage shown(language.locale);
                ASSERT_TRUE(shown.loaded());
                EXPECT_FALSE(saveWithLines(width, &errors));
            }
            EXPECT_EQ(errors, std::vector<QString>{QString::fromUtf8(language.line).arg(trip)});
            EXPECT_EQ(QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{})
                << "written onto the home disk";
        }
    };
    {
        SCOPED_TRACE("a share whose server ended");
        QTemporaryDir work;
        oktest::SshfsShare share(work.path());
        if (!share.mounted()) {
            std::printf("a share whose server ended: not run (%s)\n", share.skipReason().c_str());
        } else {
            const QString trip = share.path() + "/Trip.orvaneProject";
            window_.replaceSeries(makeSeries(40, 30));
            ASSERT_TRUE(saveAs(share.path() + "/Trip"));
            ASSERT_TRUE(share.end());
            ASSERT_NO_FATAL_FAILURE(savesNothingThere(share.path(), trip, 44));
            const QDir served(share.served());
            EXPECT_EQ(served.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                      QStringList({"Trip.orvaneProject", "Trip.orvanedata"}))
                << "the project as last saved, on the other computer";
        }
    }
    {
        SCOPED_TRACE("a small disk taken away");
        oktest::SmallTmpfs share(dir_.path() + "/share", "size=16m");
        if (!share.mounted()) {
            std::printf("a small disk taken away: not run (%s)\n", share.skipReason().c_str());
        } else {
            const QString trip = share.path() + "/Trip.orvaneProject";
            window_.replaceSeries(makeSeries(40, 30));
            ASSERT_TRUE(saveAs(share.path() + "/Trip"));
            ASSERT_EQ(::umount2(encodedPath(share.path()).constData(), MNT_DETACH), 0);
            ASSERT_NO_FATAL_FAILURE(savesNothingThere(share.path(), trip, 44));
        }
    }
    SCOPED_TRACE("a card pulled out, its mount gone");
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString folder = disk.path() + "/DCIM";
    const QString trip = folder + "/Trip.orvaneProject";
    ASSERT_NO_FATAL_FAILURE(saveTripOnCard(disk, false));
    ASSERT_TRUE(disk.pull());
    ASSERT_EQ(::umount2(encodedPath(disk.path()).constData(), MNT_DETACH), 0);
    ASSERT_NO_FATAL_FAILURE(savesNothingThere(disk.path(), trip, 44));
    ASSERT_TRUE(disk.plugIn());
    std::vector<QString> errors, kept;
    EXPECT_TRUE(saveWithLines(48, &errors, &kept));
    EXPECT_EQ(errors, std::vector<QString>{});
    EXPECT_EQ(kept, std::vector<QString>{});
    endsWhole(folder, [&] { return disk.remount(); }, 48);
}

// The bytes of every file under `folder`, by its path below it.
std::map<QString, QByteArray> contentsUnder(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path.mid(folder.size())] = readAll(path);
    }
    return files;
}

// The card a project is on pulled out while the window holds the project, and at its folder another card (two cards
// of one camera carry one label, so the desktop mounts each at the same folder) holding a copy of the project that a
// file manager made (cp -a), of the state the window holds or one save older: Ctrl+S writes nothing on that card and
// says, in German and in English, that the disk can no longer be reached; with the project's own card put in again,
// the next save is silent and the project opens as saved. And the project's card pulled out and the project opened and
// saved through another mount of it (another computer, another user; Ctrl+S had said meanwhile that the card could no
// longer be reached), then the card put in again where the window had it: the save succeeds, keeps the version saved meanwhile aside and says so, once for its file and once for its
// folder; the next save is silent, and the project opens as the window saved it. On real exFAT cards.
TEST_F(ProjectStoreTest, ASaveWritesOnlyOntoTheProjectsOwnCardComeBackNeverOntoAnotherCardAtItsFolder) {
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    QTemporaryDir elsewhere;
    oktest::ExfatDisk other(elsewhere.path());
    ASSERT_TRUE(other.mounted()) << other.skipReason();
    const QString cardPath = disk.path(), otherPath = other.path();
    const QString folder = cardPath + "/DCIM", trip = folder + "/Trip.orvaneProject";
    for (const bool olderCopy : {false, true}) {
        SCOPED_TRACE(olderCopy ? "another card holding a copy one save older" : "another card holding a copy");
        ASSERT_TRUE(removeDir(folder));
        ASSERT_NO_FATAL_FAILURE(saveTripOnCard(disk, false));
        const QString copied = otherPath + "/DCIM";
        ASSERT_TRUE(removeDir(copied) && QDir().mkpath(copied));
        const auto copyToOtherCard = [&] {
            ASSERT_TRUE(runTool("cp", {"-a", trip, folder + "/Trip.orvanedata", copied}));
        };
        if (olderCopy) {
            ASSERT_NO_FATAL_FAILURE(copyToOtherCard());
            ASSERT_TRUE(saveWithLines(44));
        } else {
            ASSERT_NO_FATAL_FAILURE(copyToOtherCard());
        }
        const std::map<QString, QByteArray> onOtherCard = contentsUnder(copied);
        ASSERT_TRUE(disk.pull());
        ::umount2(encodedPath(cardPath).constData(), MNT_DETACH);
        ASSERT_TRUE(other.moveTo(cardPath));
        for (const auto& language : kDiskGoneLines) {
            SCOPED_TRACE(language.locale);
            std::vector<QString> errors;
            {
                const InLanguage shown(language.locale);
                ASSERT_TRUE(shown.loaded());
                EXPECT_FALSE(saveWithLines(50, &errors));
            }
            EXPECT_EQ(errors, std::vector<QString>{QString::fromUtf8(language.line).arg(trip)});
            EXPECT_EQ(contentsUnder(folder), onOtherCard) << "written onto the other card";
        }
        ASSERT_TRUE(other.moveTo(otherPath));
        ASSERT_TRUE(disk.plugIn());
        std::vector<QString> errors, kept;
        EXPECT_TRUE(saveWithLines(52, &errors, &kept));
        EXPECT_EQ(errors, std::vector<QString>{});
        EXPECT_EQ(kept, std::vector<QString>{});
        ASSERT_NO_FATAL_FAILURE(endsWhole(folder, [&] { return disk.remount(); }, 52));
        EXPECT_EQ(contentsUnder(copied), onOtherCard);
    }

    SCOPED_TRACE("the project saved through another mount while the card was out of the window's reach");
    ASSERT_TRUE(removeDir(folder));
    ASSERT_NO_FATAL_FAILURE(saveTripOnCard(disk, false));
    ASSERT_TRUE(disk.pull());
    const QString secondMount = dir_.path() + "/another-computer";
    // Ctrl+S with the card out: the window lets go of it (a card cannot be mounted again while anything of its dead
    // mount is held open).
    std::vector<QString> errors, kept;
    EXPECT_FALSE(saveWithLines(42, &errors));
    EXPECT_EQ(errors.size(), 1u);
    ASSERT_TRUE(disk.moveTo(secondMount));
    std::unique_ptr<CProjectStore> window = std::move(store_);
    freshStore();
    ASSERT_EQ(widthOpened(secondMount + "/DCIM/Trip.orvaneProject"), 40);
    ASSERT_TRUE(saveWithLines(46, &errors, &kept));
    store_ = std::move(window);
    ASSERT_TRUE(disk.moveTo(cardPath));
    {
        const InLanguage shown("de_DE");
        EXPECT_TRUE(saveWithLines(56, &errors, &kept));
    }
    EXPECT_EQ(errors, std::vector<QString>{});
    EXPECT_EQ(kept.size(), size_t(2)) << "the version saved meanwhile: its file and its folder";
    EXPECT_EQ(keptBeside(folder).size(), 2);
    EXPECT_TRUE(saveWithLines(58, &errors, &kept));
    EXPECT_EQ(errors, std::vector<QString>{});
    EXPECT_EQ(kept, std::vector<QString>{});
    EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    EXPECT_EQ(widthOpened(trip), 58);
}

// What a save cut off once its file took the name left (the project file it parked, the data folder it replaced) goes
// silently with the next save, known by the marks that save wrote into them, on a disk that keeps owners but not its
// numbers as on one that keeps no owners. Without those marks (what an earlier version's save left), identity and state
// alone decide only where every entry shows one owner (a card mounted for another user, or by root: anyone who may
// write the folder may remove any entry there by hand): there it goes silently as well; elsewhere the parked file and
// the replaced folder are kept aside and said. On the seam's answers of both disks.
TEST_F(ProjectStoreTest, WhatACutOffSaveLeftGoesByItsMarksAndByIdentityAloneOnlyWhereEveryEntryShowsOneOwner) {
    const struct {
        const char* name;
        bool ownerless;
        bool marks;
        size_t kept;
    } rows[] = {
        {"a disk that keeps owners but not its numbers, the save's marks", false, true, 0},
        {"a disk that keeps owners but not its numbers, an earlier version's save without them", false, false, 2},
        {"a disk that keeps no owners, the save's marks", true, true, 0},
        {"a disk that keeps no owners, an earlier version's save without them", true, false, 0},
    };
    const QString card = dir_.path() + "/card";
    const QString trip = card + "/Trip.orvaneProject";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int mount = 0;
        const auto remount = [&] {
            freshStore();
            FolderHandle::answerAs(row.ownerless ? ownerlessCard(++mount) : answersOf(kFileSystems[7], ++mount));
            return true;
        };
        ASSERT_TRUE(removeDir(card) && QDir().mkpath(card));
        remount();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(card + "/Trip"));
        window_.replaceSeries(makeSeries(44, 30));
        ASSERT_TRUE(saveCutOffAt(ProjectStep::ProjectFilePlaced));
        const QString parked = card + "/" + recorded(trip, kSupersededFileKey);
        ASSERT_EQ(recorded(parked, kParkedByKey), recorded(trip, kSavedStateKey)) << "the parked file's mark";
        ASSERT_TRUE(QFile::exists(card + "/Trip.orvanedata/" + kProjectSuccessorFile)) << "the replaced folder's mark";
        if (!row.marks) {
            ASSERT_NO_FATAL_FAILURE(dropKeyInPlace(parked, kParkedByKey));
            ASSERT_TRUE(QFile::remove(card + "/Trip.orvanedata/" + kProjectSuccessorFile));
        }
        remount();
        ASSERT_EQ(widthOpened(trip), 44);
        ui_.told.clear();
        EXPECT_EQ(keptBySaves("de_DE", {46, 48}).size(), row.kept);
        EXPECT_EQ(keptBeside(card).size(), qsizetype(row.kept));
        EXPECT_EQ(leftBeside(card, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
        remount();
        EXPECT_EQ(widthOpened(trip), 48);
    }
    FolderHandle::answerAs({});
}

// A save on a card cut off at each of its steps (the program ended, or the card was pulled out then), once and three
// times in a row, the program started again after each, with the card put in again or left in:
// the next save says nothing and keeps nothing aside, nothing of the cut-off saves stays beside the project, the
// project keeps its identity (and the identities it had before), and it opens as last saved. A copy of it made with
// file tools under another name, in another folder and on another card is a project of its own: its first save gives
// it an identity of its own, and the project opens as it was. On the seam's answers of the FUSE exFAT driver (another
// card: a small disk the test mounts) and on real exFAT cards.
TEST_F(ProjectStoreTest, AProjectOnACardIsItselfAfterItsCutOffSavesAndACopyIsAProjectOfItsOwn) {
    const auto cutsThenSave = [&](const QString& folder, const std::function<bool()>& remount) {
        const QString trip = folder + "/Trip.orvaneProject";
        for (const auto& at : kSaveSteps) {
            for (const int cuts : {1, 3}) {
                for (const bool putBack : {false, true}) {
                    SCOPED_TRACE(std::string("cut off ") + at.name + ", " + std::to_string(cuts) + " time(s), " +
                                 (putBack ? "the card put in again and the program started again"
                                          : "the program started again"));
                    ASSERT_TRUE(removeDir(folder) && QDir().mkpath(folder));
                    freshStore();
                    window_.replaceSeries(makeSeries(40, 30));
                    ASSERT_TRUE(saveAs(folder + "/Trip"));
                    const QString id = recorded(trip, kProjectIdKey);
                    const QString former = recorded(trip, kFormerIdsKey);
                    const bool named = at.step == ProjectStep::ProjectFilePlaced ||
                                       at.step == ProjectStep::DataFolderPlaced;
                    int width = 40;
                    for (int cut = 1; cut <= cuts; ++cut) {
                        window_.replaceSeries(makeSeries(40 + cut, 30));
                        ASSERT_TRUE(saveCutOffAt(at.step));
                        if (named)
                            width = 40 + cut;
                        freshStore();
                        if (putBack) {
                            ASSERT_TRUE(remount());
                        }
                        ASSERT_EQ(widthOpened(trip), width);
                    }
                    ui_.told.clear();
                    EXPECT_EQ(keptBySaves("de_DE", {60}), std::vector<QString>{});
                    EXPECT_EQ(recorded(trip, kProjectIdKey), id) << "the project's identity";
                    EXPECT_EQ(recorded(trip, kFormerIdsKey), former);
                    ASSERT_NO_FATAL_FAILURE(endsWhole(folder, remount, 60));
                }
            }
        }
    };
    const auto copiesAreTheirOwn = [&](const QString& folder, const QString& otherCard,
                                       const std::function<bool()>& remount) {
        const QString trip = folder + "/Trip.orvaneProject";
        const QString id = recorded(trip, kProjectIdKey);
        const QString copies[] = {folder + "/Trip3", folder + "2/Trip", otherCard + "/Trip"};
        for (const QString& copy : copies) {
            SCOPED_TRACE("a copy as " + copy.toStdString());
            ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
            ASSERT_TRUE(runTool("cp", {"-a", trip, copy + ".orvaneProject"}));
            ASSERT_TRUE(runTool("cp", {"-a", folder + "/Trip.orvanedata", copy + ".orvanedata"}));
            freshStore();
            ASSERT_TRUE(remount());
            ASSERT_EQ(widthOpened(copy + ".orvaneProject"), 60);
            ASSERT_TRUE(saveInLanguage("de_DE", QSize(64, 20)));
            EXPECT_NE(recorded(copy + ".orvaneProject", kProjectIdKey), id);
            EXPECT_EQ(widthOpened(copy + ".orvaneProject"), 64);
            EXPECT_EQ(widthOpened(trip), 60);
            EXPECT_EQ(recorded(trip, kProjectIdKey), id);
        }
    };
    {
        SCOPED_TRACE("the seam: the FUSE exFAT driver's answers");
        const QString card = dir_.path() + "/card/DCIM";
        int mount = 0;
        const auto remount = [&] {
            FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
            return true;
        };
        remount();
        cutsThenSave(card, remount);
        oktest::SmallTmpfs otherCard(dir_.path() + "/card2", "size=16m");
        if (otherCard.mounted())
            copiesAreTheirOwn(card, otherCard.path(), remount);
        else
            std::printf("another card on the seam: not run (%s)\n", otherCard.skipReason().c_str());
        FolderHandle::answerAs({});
    }
    SCOPED_TRACE("real exFAT cards");
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString folder = disk.path() + "/DCIM";
    cutsThenSave(folder, [&] { return disk.remount(); });
    QTemporaryDir second;
    oktest::ExfatDisk otherCard(second.path());
    ASSERT_TRUE(otherCard.mounted()) << otherCard.skipReason();
    copiesAreTheirOwn(folder, otherCard.path(), [&] { return disk.remount(); });
}

// "Save as" over the user's own project on a card, answered "Ja": a picture saved as the project Neu, another picture
// opened, the card's entries dropped from the kernel's caches or the card put in again, the other picture saved as
// Neu. The project is replaced with its data folder, silently, as on the home disk: nothing kept aside, nothing beside
// it, and it opens as the new picture. On a card whose names ignore case, the name typed with the ending in other
// letters is the project's own file: the save replaces it under its ending as written, asks nothing more and writes no
// second project. On the seam's answers of the FUSE exFAT driver and on a real exFAT card.
TEST_F(ProjectStoreTest, SaveAsOverTheUsersOwnProjectOnACardReplacesItSilently) {
    const auto replacesOwn = [&](const QString& folder, const char* how, const std::function<void()>& change) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(removeDir(folder) && QDir().mkpath(folder));
        freshStore();
        window_.replaceSeries(makeSeries(40, 30));
        ASSERT_TRUE(saveAs(folder + "/Neu"));
        store_->closeProject();
        window_.replaceSeries(makeSeries(44, 30));
        change();
        oktest::ModelProgressRecorder progress;
        ui_.asked.clear();
        ui_.told.clear();
        EXPECT_TRUE(saveAs(folder + "/Neu"));
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress), std::vector<QString>{});
        EXPECT_EQ(ui_.told, std::vector<QStringList>{});
        EXPECT_EQ(leftBeside(folder, {"Neu.orvaneProject", "Neu.orvanedata"}), QStringList{});
        EXPECT_EQ(keptBeside(folder), QStringList{});
        EXPECT_EQ(widthOpened(folder + "/Neu.orvaneProject"), 44);
    };
    {
        SCOPED_TRACE("the seam: the FUSE exFAT driver's answers");
        const QString card = dir_.path() + "/card";
        int mount = 0;
        FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount));
        quint64 drops = 0;
        replacesOwn(card, "the card's entries dropped from the caches", [&] {
            FolderHandle::renumberUnheld((quint64(mount) << 48) ^ (++drops * 0x2545f4914f6cdd1dull));
        });
        replacesOwn(card, "the card put in again",
                    [&] { FolderHandle::answerAs(answersOf(kFileSystems[7], ++mount)); });
        FolderHandle::answerAs({});
    }
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString folder = disk.path() + "/DCIM";
    if (oktest::ExfatDisk::dropCaches())
        replacesOwn(folder, "a real card, its entries dropped from the caches",
                    [] { ASSERT_TRUE(oktest::ExfatDisk::dropCaches()); });
    replacesOwn(folder, "a real card put in again", [&] { ASSERT_TRUE(disk.remount()); });

    SCOPED_TRACE("a real card, the name typed with the ending in other letters");
    window_.replaceSeries(makeSeries(48, 30));
    store_->closeProject();
    ui_.asked.clear();
    EXPECT_TRUE(saveAs(folder + "/Neu.orvaneproject"));
    EXPECT_EQ(store_->m_sProjectFile, folder + "/Neu.orvaneProject");
    EXPECT_EQ(std::count_if(ui_.asked.begin(), ui_.asked.end(),
                            [](const QString& question) { return question.startsWith("replace"); }),
              0);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Neu.orvaneProject", "Neu.orvanedata"}));
    EXPECT_EQ(widthOpened(folder + "/Neu.orvaneProject"), 48);

    SCOPED_TRACE("a real card, the project's name typed in other letters");
    window_.replaceSeries(makeSeries(52, 30));
    store_->closeProject();
    ui_.asked.clear();
    ui_.told.clear();
    oktest::ModelProgressRecorder progress;
    EXPECT_TRUE(saveAs(folder + "/neu"));
    EXPECT_EQ(store_->m_sProjectFile, folder + "/Neu.orvaneProject");
    std::vector<QString> questions;
    std::copy_if(ui_.asked.begin(), ui_.asked.end(), std::back_inserter(questions),
                 [](const QString& question) { return question.startsWith("replace"); });
    EXPECT_EQ(questions, std::vector<QString>{"replace " + folder + "/Neu.orvaneProject"});
    EXPECT_EQ(errorLines(progress), std::vector<QString>{});
    EXPECT_EQ(keptLines(progress), std::vector<QString>{});
    EXPECT_EQ(ui_.told, std::vector<QStringList>{});
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Neu.orvaneProject", "Neu.orvanedata"}));
    EXPECT_EQ(widthOpened(folder + "/Neu.orvaneProject"), 52);
}

// --- network shares --------------------------------------------------------------------------------------------

// A project on a share mounted with sshfs (rename's flags refused, every name of a file under a number of its own, a
// number given anew once sshfs forgot an entry): a new project and four more saves, the share mounted anew before the
// third and the fifth, each saying nothing, the project opening as last saved, nothing beside it; what saves that failed
// there left (a new project file of the project's, in a state never committed) goes silently; "save as" over the
// project (answered "Ja"), which replaces it silently; a save cut off at each of its steps, each followed by two saves
// that say nothing and keep nothing aside. Then a plain user on a share of his own mount (which nobody else may enter):
// a new project and two more saves, the share mounted anew between, each opening as last saved.
TEST_F(ProjectStoreTest, AProjectSavesOnAShareMountedWithSshfs) {
    QTemporaryDir work;
    oktest::SshfsShare share(work.path());
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    const QString folder = share.path() + "/Fotos";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.orvaneProject";
    const auto nothingBeside = [&] {
        EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
        EXPECT_EQ(keptBeside(folder), QStringList{});
    };
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(folder + "/Trip"));
    int width = 40;
    for (int save = 2; save <= 5; ++save) {
        SCOPED_TRACE("save " + std::to_string(save));
        if (save == 3 || save == 5) {
            freshStore();
            ASSERT_TRUE(share.remount());
            ASSERT_EQ(widthOpened(trip), width);
        }
        std::vector<QString> errors, kept;
        width = 40 + save;
        EXPECT_TRUE(saveWithLines(width, &errors, &kept));
        EXPECT_EQ(errors, std::vector<QString>{});
        EXPECT_EQ(kept, std::vector<QString>{});
        nothingBeside();
    }
    {
        SCOPED_TRACE("what saves that failed there left");
        // The new project file each failed save of an earlier version left under a hidden name: the project's identity
        // and a state never committed.
        for (const QString name : {".Trip.orvaneProject.Ab12Cd", ".Trip.orvaneProject.Ef34Gh"}) {
            ASSERT_TRUE(QFile::copy(trip, folder + "/" + name));
            QSettings(folder + "/" + name, QSettings::IniFormat).setValue(kSavedStateKey, NewProjectId());
        }
        freshStore();
        ASSERT_TRUE(share.remount());
        EXPECT_EQ(widthOpened(trip), width);
        EXPECT_EQ(keptBySaves("de_DE", {46}), std::vector<QString>{});
        nothingBeside();
        width = 46;
    }
    freshStore();
    ASSERT_TRUE(share.remount());
    EXPECT_EQ(widthOpened(trip), width);
    {
        SCOPED_TRACE("save as over the project");
        freshStore();
        window_.replaceSeries(makeSeries(50, 30));
        oktest::ModelProgressRecorder progress;
        EXPECT_TRUE(saveAs(folder + "/Trip"));
        EXPECT_EQ(errorLines(progress), std::vector<QString>{});
        EXPECT_EQ(keptLines(progress), std::vector<QString>{});
        nothingBeside();
        EXPECT_EQ(widthOpened(trip), 50);
    }
    width = 50;
    for (const auto& at : kSaveSteps) {
        SCOPED_TRACE(std::string("cut off ") + at.name);
        window_.replaceSeries(makeSeries(++width, 30));
        ASSERT_TRUE(saveCutOffAt(at.step));
        freshStore();
        ASSERT_TRUE(share.remount());
        ASSERT_GT(widthOpened(trip), 0);
        ui_.told.clear();
        EXPECT_EQ(keptBySaves("de_DE", {60, 62}), std::vector<QString>{});
        EXPECT_EQ(ui_.told, std::vector<QStringList>{});
        nothingBeside();
        EXPECT_EQ(widthOpened(trip), 62);
    }

    SCOPED_TRACE("a plain user's own mount");
    QTemporaryDir userWork, runtime;
    ASSERT_EQ(::chmod(encodedPath(userWork.path()).constData(), 0711), 0);
    oktest::SshfsShare his(userWork.path(), kOtherUser);
    if (!his.mounted())
        GTEST_SKIP() << his.skipReason();
    const QString hisTrip = his.path() + "/Trip.orvaneProject";
    SaveChild child;
    SaveRound user;
    ASSERT_NO_FATAL_FAILURE(threeSavesOfAPlainUser(child, kOtherUser, runtime, hisTrip, his.served(),
                                                   [&] { return his.remount(); }, &user));
    if (IsSkipped())
        return;
    user.opened = 23;
    EXPECT_EQ(child.run(user, hisTrip, 0, QSize(24, 16), true).exitCode, 0) << "opens as last saved";
}

// The seam's disk refuses to give an entry named `name`, in any folder, the next `times` times, with `error`.
void refuseReads(const QString& name, int error, int times) {
    FileSystemAnswers answers;
    const QByteArray bytes = QFile::encodeName(name);
    std::memcpy(answers.refusedName, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 63)));
    answers.refusedError = error;
    answers.refusedTimes = times;
    FolderHandle::answerAs(answers);
}

// For its scope, an open waits for no time before it reads again what a disk refused for a while: the pauses
// it took are recorded instead.
class RecordedOpenPauses {
  public:
    RecordedOpenPauses() {
        CProjectStore::setOpenPause([this](int ms) { pauses.push_back(ms); });
    }
    ~RecordedOpenPauses() { CProjectStore::setOpenPause(nullptr); }
    RecordedOpenPauses(const RecordedOpenPauses&) = delete;
    RecordedOpenPauses& operator=(const RecordedOpenPauses&) = delete;
    int total() const { return std::accumulate(pauses.begin(), pauses.end(), 0); }
    std::vector<int> pauses;
};

// A project on a cloud drive mounted with rclone (every entry numbered by its path, so that a rename gives it a new
// number; no links; without its cache, files taken only written front to back), without the cache, with it for writes
// and in full (uploading a file a moment after its close, during which a folder renamed meanwhile reads nothing of
// it): a new project and two more saves, the drive mounted anew before each, each saying nothing and opening as last
// saved, nothing beside the project; a save that fails, which leaves nothing; "save as" under another name and over the project itself; then a save cut off at
// each of its steps, each followed by two saves that say nothing and keep nothing aside, the project opening as last
// saved with nothing beside it. A suite of its own, one case for each mode, so that each part of the suite's run
// stays short.
class ProjectStoreCloudTest : public ProjectStoreTest {
  protected:
    void savesOnRclone(oktest::RcloneMount::Cache cache);
};

TEST_F(ProjectStoreCloudTest, AProjectSavesOnACloudDriveWithoutItsCache) {
    savesOnRclone(oktest::RcloneMount::Cache::Off);
}

TEST_F(ProjectStoreCloudTest, AProjectSavesOnACloudDriveWithItsCacheForWrites) {
    savesOnRclone(oktest::RcloneMount::Cache::Writes);
}

TEST_F(ProjectStoreCloudTest, AProjectSavesOnACloudDriveWithItsFullCache) {
    savesOnRclone(oktest::RcloneMount::Cache::Full);
}

void ProjectStoreCloudTest::savesOnRclone(oktest::RcloneMount::Cache cache) {
    QTemporaryDir work;
    // (rclone uploads a second after a file's close, not five: what a save meets is the same.)
    oktest::RcloneMount drive(work.path(), cache, 1000);
    if (!drive.mounted() && !drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    ASSERT_TRUE(drive.mounted()) << drive.problem();
    const QString folder = drive.path() + "/Fotos";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.orvaneProject";
    const auto nothingBeside = [&](const QStringList& projects) {
        QStringList names;
        for (const QString& project : projects)
            names << project + ".orvaneProject" << project + ".orvanedata";
        EXPECT_EQ(leftBeside(folder, names), QStringList{});
        EXPECT_EQ(keptBeside(folder), QStringList{});
    };
    const auto remounted = [&] {
        freshStore();
        return drive.remount();
    };
    freshStore();
    ASSERT_NO_FATAL_FAILURE(saveThreeTimes(folder, remounted));
    {
        SCOPED_TRACE("a save that fails (its side files cannot be written)");
        ASSERT_TRUE(remounted());
        ASSERT_EQ(widthOpened(trip), 23);
        SetSideFileWriteLimit(64);
        oktest::ModelProgressRecorder progress;
        EXPECT_FALSE(saveInLanguage("de_DE", QSize(30, 16)));
        SetSideFileWriteLimit(-1);
        EXPECT_FALSE(errorLines(progress).empty());
        // What a drive uploads at a file's close came back after the save had removed it, if anything.
        ASSERT_TRUE(remounted());
        nothingBeside({"Trip"});
    }
    {
        SCOPED_TRACE("save as under another name, and over the project itself");
        ASSERT_TRUE(remounted());
        ASSERT_EQ(widthOpened(trip), 23);
        for (const char* name : {"Trip2", "Trip2"}) {
            window_.replaceSeries(makeSeries(30, 16));
            oktest::ModelProgressRecorder progress;
            EXPECT_TRUE(saveAs(folder + "/" + name));
            EXPECT_EQ(errorLines(progress), std::vector<QString>{});
            EXPECT_EQ(keptLines(progress), std::vector<QString>{});
        }
        nothingBeside({"Trip", "Trip2"});
        ASSERT_TRUE(remounted());
        EXPECT_EQ(widthOpened(folder + "/Trip2.orvaneProject"), 30);
        EXPECT_EQ(widthOpened(trip), 23);
    }
    int width = 50;
    for (const auto& at : kSaveSteps) {
        SCOPED_TRACE(std::string("cut off ") + at.name);
        window_.replaceSeries(makeSeries(++width, 30));
        ASSERT_TRUE(saveCutOffAt(at.step));
        ASSERT_TRUE(remounted());
        ASSERT_GT(widthOpened(trip), 0);
        ui_.told.clear();
        EXPECT_EQ(keptBySaves("de_DE", {60, 62}), std::vector<QString>{});
        EXPECT_EQ(ui_.told, std::vector<QStringList>{});
        nothingBeside({"Trip", "Trip2"});
        ASSERT_TRUE(remounted());
        EXPECT_EQ(widthOpened(trip), 62);
    }
    freshStore();
}

// A project on an SMB share mounted with smbnetfs, which renames no file still open (EBUSY): a new project and two more
// saves, each opened again, whole and saying nothing, nothing beside the project; and a preset exported there, anew and
// over the file. On the seam's answers of such a share, and on a real one (a samba of the test's own).
TEST_F(ProjectStoreTest, AProjectAndAPresetSaveOnAShareMountedWithSmbnetfs) {
    const auto savesThere = [&](const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_NO_FATAL_FAILURE(saveThreeTimes(folder, [&] {
            freshStore();
            return true;
        }));
        CPostProcessing preset;
        for (const char* name : {"Abend", "Morgen"}) {
            preset.m_name = QString::fromLatin1(name);
            EXPECT_TRUE(preset.saveAs(folder + "/Preset.ini")) << preset.lastError().toStdString();
            EXPECT_EQ(QSettings(folder + "/Preset.ini", QSettings::IniFormat).value("DisplayName").toString(),
                      QString::fromLatin1(name));
        }
        EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata", "Preset.ini"}), QStringList{});
    };
    {
        SCOPED_TRACE("the seam: a share that renames no file still open");
        FolderHandle::answerAs(smbnetfsAnswers());
        ASSERT_NO_FATAL_FAILURE(savesThere(dir_.path() + "/share"));
        FolderHandle::answerAs({});
    }
    SCOPED_TRACE("a real share mounted with smbnetfs");
    QTemporaryDir work;
    oktest::SmbnetfsShare share(work.path());
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    savesThere(share.path() + "/Fotos");
    freshStore();
}

// An open the disk refuses what it reads says, in German and in English, what could not be read and the disk's reason,
// never that the project is incomplete or another project's: the project file, its data folder, the folder of a
// cut-off save the file names, and the data folder's identity and state, each refused with an input/output error and
// without permission to read. Refused once only (as a share's first look-ups after it was mounted again are), the open
// reads it at its repeat and opens the project. On the seam's answers; and on an sshfs share whose server may not read
// the data folder's identity.
TEST_F(ProjectStoreTest, AnOpenTheDiskRefusesSaysWhyAndOneThatARepeatReadsOpens) {
    const QString folder = dir_.path() + "/refused";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.orvaneProject", data = folder + "/Trip.orvanedata";
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(folder + "/Trip"));
    // A second project, whose last save was cut off once its file took the name: the file names its new folder.
    const QString cut = folder + "/Cut.orvaneProject";
    ASSERT_TRUE(saveAs(folder + "/Cut"));
    window_.replaceSeries(makeSeries(44, 30));
    ASSERT_TRUE(saveCutOffAt(ProjectStep::ProjectFilePlaced));
    const QString staged = QSettings(cut, QSettings::IniFormat).value("DataStaging").toString();
    ASSERT_TRUE(QFileInfo(folder + "/" + staged).isDir());
    const struct {
        const char* name;
        QString project, refused, shown;
        int width;
    } rows[] = {
        {"the project file", trip, "Trip.orvaneProject", trip, 40},
        {"its data folder", trip, "Trip.orvanedata", data, 40},
        {"its data folder's identity", trip, kProjectIdFile, data, 40},
        {"its data folder's state", trip, kProjectStateFile, data, 40},
        {"the folder of a cut-off save its file names", cut, staged, folder + "/" + staged, 44},
    };
    const struct {
        const char* locale;
        const char* line;
        int error;
        const char* reason;
    } refusals[] = {
        {"de_DE", "Das Projekt lässt sich nicht öffnen: „%1“ kann nicht gelesen werden (%2).", EIO,
         "der Datenträger meldet einen Lese- oder Schreibfehler"},
        {"de_DE", "Das Projekt lässt sich nicht öffnen: „%1“ kann nicht gelesen werden (%2).", EACCES,
         "keine Berechtigung zum Lesen"},
        {"en_GB", "The project cannot be opened: “%1” cannot be read (%2).", EIO, "the disk reports a read or write error"},
        {"en_GB", "The project cannot be opened: “%1” cannot be read (%2).", EACCES, "no permission to read it"},
    };
    const auto refuse = refuseReads;
    // (An input/output error is read again for a while, as a share's first look-ups after a mount are: the
    // test's open waits no time for it.)
    RecordedOpenPauses pauses;
    for (const auto& row : rows) {
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(std::string(row.name) + ", " + refusal.locale + ", " + std::strerror(refusal.error));
            freshStore();
            refuse(row.refused, refusal.error, 1000);
            {
                const InLanguage shown(refusal.locale);
                ASSERT_TRUE(shown.loaded());
                EXPECT_EQ(widthOpened(row.project), -1);
            }
            EXPECT_EQ(ui_.warnings, std::vector<QString>{QString::fromUtf8(refusal.line)
                                                             .arg(row.shown, QString::fromUtf8(refusal.reason))});
            freshStore();
            refuse(row.refused, refusal.error, 1);
            EXPECT_EQ(widthOpened(row.project), row.width) << "refused once, read at the repeat";
            EXPECT_EQ(ui_.warnings, std::vector<QString>{});
            FolderHandle::answerAs({});
        }
    }

    SCOPED_TRACE("an sshfs share whose server may not read the data folder's identity");
    QTemporaryDir work;
    ASSERT_EQ(::chmod(encodedPath(work.path()).constData(), 0711), 0);
    oktest::SshfsShare share(work.path(), 0, kOtherUser);
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    freshStore();
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(share.path() + "/Trip"));
    ASSERT_EQ(::chmod(encodedPath(share.served() + "/Trip.orvanedata/" + kProjectIdFile).constData(), 0), 0);
    freshStore();
    ASSERT_TRUE(share.remount());
    EXPECT_EQ(widthOpened(share.path() + "/Trip.orvaneProject"), -1);
    EXPECT_EQ(ui_.warnings,
              std::vector<QString>{QString::fromUtf8("Das Projekt lässt sich nicht öffnen: „%1“ kann nicht gelesen "
                                                     "werden (keine Berechtigung zum Lesen).")
                                       .arg(share.path() + "/Trip.orvanedata")});
    ASSERT_EQ(::chmod(encodedPath(share.served() + "/Trip.orvanedata/" + kProjectIdFile).constData(), 0644), 0);
    EXPECT_EQ(widthOpened(share.path() + "/Trip.orvaneProject"), 40);
}

// A project on an SMB share opened through the desktop (GVfs: no second links, no rename flags, no write
// after a read on one descriptor, and input/output errors at the first look-ups after the share was mounted
// again, for most of a second here), saved by the user whose session mounted it (a FUSE mount that answers
// nobody else): a new project and two more saves, each opened first right after the share was mounted anew
// (as soon as GVfs mounted it, before it answers), each opening as last saved with nothing beside it; and an
// open right after the share was mounted anew once more.
TEST_F(ProjectStoreTest, AProjectSavesOnAShareOpenedThroughTheDesktop) {
    QTemporaryDir work, runtime;
    oktest::GvfsShare share(work.path());
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    const QString trip = share.path() + "/Trip.orvaneProject";
    SaveChild child;
    SaveRound user;
    ASSERT_NO_FATAL_FAILURE(threeSavesOfAPlainUser(
        child, share.uid(), runtime, trip, share.folder(), [&] { return share.remountAtOnce(); }, &user));
    if (IsSkipped())
        return;
    user.opened = 23;
    EXPECT_EQ(child.run(user, trip, 0, QSize(24, 16), true).exitCode, 0) << "opens as last saved";
}

// An open that a disk refuses as a share does for a while (just mounted again: input/output errors; its
// server not reached for a moment: ENOTCONN) reads again after pauses that grow, about three seconds in all:
// refused a few times, the project opens and nothing is said; refused throughout, the open says what could
// not be read and why once the pauses took those three seconds (and no more than one pause longer). Any other
// refusal (no permission) is said after the one repeat at once. On the seam's answers, the open's pauses
// recorded instead of waited. And with the pauses waited: the window's events go on while the open waits for
// the disk.
TEST_F(ProjectStoreTest, AnOpenReadsAgainForAWhileWhatAShareRefusesJustAfterItWasMounted) {
    const QString folder = dir_.path() + "/share";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.orvaneProject";
    window_.replaceSeries(makeSeries(40, 30));
    ASSERT_TRUE(saveAs(folder + "/Trip"));
    const QString data = folder + "/Trip.orvanedata";
    const struct {
        const char* what;
        const char* refused;
        int error;
        int times;
        int width; // -1: refused, with the line naming `shown` and `reason`
        QString shown;
        const char* reason;
        int pausedFrom; // the pauses' total lies in [pausedFrom, pausedTo]
        int pausedTo;
    } rows[] = {
        {"the project file, an input/output error six times",
         "Trip.orvaneProject",
         EIO,
         6,
         40,
         {},
         "",
         1,
         2999},
        {"its data folder's identity, not reached nine times",
         kProjectIdFile,
         ENOTCONN,
         9,
         40,
         {},
         "",
         1,
         2999},
        {"the project file, an input/output error throughout", "Trip.orvaneProject", EIO, 1000, -1, trip,
         "der Datenträger meldet einen Lese- oder Schreibfehler", 3000, 3400},
        {"its data folder, not reached throughout", "Trip.orvanedata", ENOTCONN, 1000, -1, data,
         "der Datenträger ist nicht mehr erreichbar", 3000, 3400},
        {"the project file, no permission twice", "Trip.orvaneProject", EACCES, 2, -1, trip,
         "keine Berechtigung zum Lesen", 0, 0},
    };
    RecordedOpenPauses pauses;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        freshStore();
        pauses.pauses.clear();
        refuseReads(row.refused, row.error, row.times);
        EXPECT_EQ(widthOpened(trip), row.width);
        FolderHandle::answerAs({});
        std::vector<QString> said;
        if (row.width < 0)
            said.push_back(
                QString::fromUtf8("Das Projekt lässt sich nicht öffnen: „%1“ kann nicht gelesen werden (%2).")
                    .arg(row.shown, QString::fromUtf8(row.reason)));
        EXPECT_EQ(ui_.warnings, said);
        EXPECT_GE(pauses.total(), row.pausedFrom);
        EXPECT_LE(pauses.total(), row.pausedTo);
    }

    SCOPED_TRACE("the pauses waited");
    CProjectStore::setOpenPause(nullptr);
    freshStore();
    int ticks = 0;
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&] { ++ticks; });
    window.start(5);
    refuseReads("Trip.orvaneProject", EIO, 4);
    EXPECT_EQ(widthOpened(trip), 40);
    EXPECT_GT(ticks, 0) << "the window's events went on while the open waited";
}

// A project that carries its undo points (the engine's undo flag set) saved on a disk that keeps no modes
// (GVfs answers every mode change with EOPNOTSUPP): each point's folders are copied whole and the save says
// nothing but that the project is saved (so it does where the points are carried as they stand, the flag off); it
// opens with its points. A mode change the disk fails (an
// input/output error) fails the save with the disk's reason in its line, and the project as last saved is
// unchanged. On the seam's answers.
TEST_F(ProjectStoreTest, UndoPointsAreSavedOnADiskThatKeepsNoModes) {
    ASSERT_NO_FATAL_FAILURE(workWithUndoPoints(QSize(64, 48), 2));
    MP_UI_SetUndoFlag(1);
    const QString folder = dir_.path() + "/modes";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.orvaneProject", data = folder + "/Trip.orvanedata";
    ASSERT_TRUE(saveAs(folder + "/Trip"));
    const QByteArray lastFile = readAll(trip);
    const struct {
        const char* what;
        int answer;
        bool carried; // the undo flag off: the save carries the points as they stand
        std::vector<QString> errors;
    } rows[] = {
        {"no modes kept (EOPNOTSUPP)", EOPNOTSUPP, false, {}},
        {"no modes kept, the points carried as they stand", EOPNOTSUPP, true, {}},
        {"a mode change the disk fails (EIO)",
         EIO,
         false,
         {QString::fromUtf8(
              "Dateifehler: %1 konnte nicht gespeichert werden: der Datenträger meldet einen Lese- oder "
              "Schreibfehler; das zuletzt gespeicherte Projekt ist unverändert")
              .arg(trip)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FileSystemAnswers answers;
        answers.mode = row.answer;
        FolderHandle::answerAs(answers);
        MP_UI_SetUndoFlag(row.carried ? 0 : 1);
        std::vector<QString> errors;
        EXPECT_EQ(saveWithLines(50, &errors), row.errors.empty());
        FolderHandle::answerAs({});
        EXPECT_EQ(errors, row.errors);
        EXPECT_TRUE(QFileInfo(data + "/temp1/undo.orvanedata").isDir());
        EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    }
    MP_UI_SetUndoFlag(0);
    EXPECT_NE(readAll(trip), lastFile) << "saved by the first row";
    removeDir(settings_);
    window_.undoEntries.clear();
    EXPECT_EQ(widthOpened(trip), 50);
    EXPECT_EQ(window_.undoEntries.size(), 2u);
}

// A project that carries its undo points, on an SMB share opened through the desktop (GVfs: every mode change
// refused), saved by the user whose session mounted it: a new project with two points; then, the user's GVfs
// daemons and their D-Bus bus started anew as at his next login (GVfs's FUSE mount now under another device
// number), opened and saved again with two more points. Each save is whole with every point's folders and
// leaves nothing beside the project, and the project keeps its identity: the same ProjectId, none former.
TEST_F(ProjectStoreTest,
       AProjectWithUndoPointsOnAShareOpenedThroughTheDesktopKeepsItsIdentityAtTheNextLogin) {
    QTemporaryDir work, runtime;
    oktest::GvfsShare share(work.path());
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    ASSERT_EQ(::chown(encodedPath(runtime.path()).constData(), share.uid(), share.gid()), 0);
    ASSERT_EQ(::chmod(encodedPath(runtime.path()).constData(), 0700), 0);
    const QString trip = share.path() + "/Trip.orvaneProject";
    const QString seen = share.folder() + "/Trip.orvaneProject",
                  seenData = share.folder() + "/Trip.orvanedata";
    SaveChild child;
    SaveRound user;
    user.uid = share.uid();
    const QByteArray runtimePath = QFile::encodeName(runtime.path());
    std::memcpy(user.runtime, runtimePath.constData(), size_t(runtimePath.size()));
    user.undoPoints = 2;
    const KilledRun first = child.run(user, trip, 0, QSize(21, 16));
    if (!first.started && first.exitCode == 4)
        GTEST_SKIP() << "the system refuses a process tracing its child's file changes (ptrace, seccomp)";
    ASSERT_EQ(first.exitCode, 0) << "6: the undo points were not set, 3: the save failed";
    const QString id = QSettings(seen, QSettings::IniFormat).value(kProjectIdKey).toString();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(QFileInfo(seenData + "/temp1/undo.orvanedata").isDir());

    if (!share.restart())
        GTEST_SKIP() << share.skipReason();
    user.opened = 21;
    ASSERT_EQ(child.run(user, trip, 0, QSize(22, 16), true).exitCode, 0)
        << "6: the open was refused, 7: it opened another picture, 3: the save failed";
    const QSettings saved(seen, QSettings::IniFormat);
    EXPECT_EQ(saved.value(kProjectIdKey).toString(), id);
    EXPECT_EQ(saved.value(kFormerIdsKey).toStringList(), QStringList{});
    EXPECT_TRUE(QFileInfo(seenData + "/temp3/undo.orvanedata").isDir());
    EXPECT_EQ(leftBeside(share.folder(), {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
    EXPECT_EQ(keptBeside(share.folder()), QStringList{});
}

// --- undo points that do not fit, and what a save says ---

// The regular files under `folder` (relative names) with their sizes.
std::map<QString, qint64> filesUnder(const QString& folder) {
    std::map<QString, qint64> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files[QDir(folder).relativeFilePath(it.filePath())] = it.fileInfo().size();
    }
    return files;
}

// The room the files under `path` take on their disk.
qint64 roomUnder(const QString& path) {
    qint64 room = 0;
    QStringList paths{path};
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& file : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
            room += qint64(st.st_blocks) * 512;
    }
    return room;
}

// Takes the room of the disk of `filler`'s folder with that file, all but `left` bytes.
bool leaveRoom(const QString& filler, qint64 left) {
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(QFileInfo(filler).absolutePath()).constData(), &disk) != 0)
        return false;
    const qint64 take = (qint64(disk.f_bavail) * qint64(disk.f_frsize) - left) / 4096 * 4096;
    const int fd = ::open(QFile::encodeName(filler).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    const bool taken = fd >= 0 && (take <= 0 || ::posix_fallocate(fd, 0, take) == 0);
    if (fd >= 0)
        ::close(fd);
    return taken;
}

// The lines of the save's step that say in `saved` that the project is saved.
int savedLines(const oktest::ModelProgressRecorder& progress, const QString& saved) {
    return int(std::count_if(progress.messages.begin(), progress.messages.end(), [&](const oktest::RecordedMessage& m) {
        return m.step == 9 && m.kind == 0 && m.text == saved;
    }));
}

// The user's project Trip with four undo points, saved with its points (the undo flag set), saved again where the
// disk fills: with the points before the n-th written whole, for each n, or before the side files; on a small tmpfs,
// and on any disk where the copies' limit of the tests stands in for a full disk. The save fails with the full disk's
// reason in its own line (after the side files' line where those did not fit) and never says the project is saved;
// the project file and the data folder with its points stay as last saved, nothing is left beside them, and the
// project opens as last saved with its four points.
TEST_F(ProjectStoreTest, ASaveWhoseUndoPointsDoNotFitFailsWithTheDisksReasonAndKeepsTheLastSave) {
    ASSERT_NO_FATAL_FAILURE(workWithUndoPoints(QSize(320, 240), 4));
    MP_UI_SetUndoFlag(1);
    struct CopiesWithoutLimit {
        ~CopiesWithoutLimit() {
            SetCopyWriteLimit(-1);
            MP_UI_SetUndoFlag(0);
        }
    } noLimitAfter;
    oktest::SmallTmpfs disk(dir_.path() + "/disk", "size=16m");
    const struct {
        const char* locale;
        const char* failed;   // the save's line, %1 the project file
        const char* sideFile; // the side files' line
        const char* saved;
    } languages[] = {
        {"de_DE",
         "Dateifehler: %1 konnte nicht gespeichert werden: auf dem Datenträger ist kein Platz mehr frei; das zuletzt "
         "gespeicherte Projekt ist unverändert",
         "Dateifehler: Eine Datei konnte nicht geschrieben werden: auf dem Datenträger ist kein Platz mehr frei",
         "Projekt gespeichert"},
        {"en_GB", "File error: %1 could not be saved: the disk is full; the project as last saved is unchanged",
         "File error: A file could not be written: the disk is full", "Project saved"},
    };
    const struct {
        const char* name;
        int language;
        int fitting; // the points written whole before the one that does not fit; -1: not the side files either
        bool seam;   // the copies' limit instead of a small disk
    } rows[] = {
        {"the side files do not fit", 0, -1, false},  {"the first point does not fit", 0, 0, false},
        {"the second point does not fit", 0, 1, false}, {"the last point does not fit", 0, 3, false},
        {"the third point does not fit, in English", 1, 2, false},
        {"the third point does not fit the copies' limit", 0, 2, true},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.seam && !disk.mounted())
            continue;
        const auto& language = languages[r.language];
        const QString folder = (r.seam ? dir_.path() : disk.path()) + "/row" + QString::number(++row);
        const QString trip = folder + "/Trip.orvaneProject", tripData = folder + "/Trip.orvanedata";
        const QString filler = disk.path() + "/filler";
        ASSERT_TRUE(QDir().mkpath(folder));
        window_.replaceSeries(makeSeries(40, 20));
        oktest::ModelProgressRecorder firstSave;
        {
            const InLanguage shown(language.locale);
            ASSERT_TRUE(saveAs(folder + "/Trip"));
            EXPECT_EQ(savedLines(firstSave, QString::fromUtf8(language.saved)), 1);
        }
        const QByteArray lastFile = readAll(trip);
        const std::map<QString, qint64> lastData = filesUnder(tripData);
        ASSERT_TRUE(lastData.count("temp3/undo.orvanedata/CMap0000.dat"));

        // What the new folder takes before the part that does not fit, and half of that part.
        qint64 room = 0, bytes = 0;
        for (const char* mark : {"project.id", "project.place", "project.state"})
            room += roomUnder(tripData + "/" + mark);
        if (r.fitting >= 0) {
            room += roomUnder(tripData + "/CMap0000.dat") + roomUnder(tripData + "/MWMap0000.dat");
            for (int i = 0; i < r.fitting; ++i) {
                room += roomUnder(tripData + "/temp" + QString::number(i));
                bytes += bytesUnder(tripData + "/temp" + QString::number(i));
            }
            room += roomUnder(tripData + "/temp" + QString::number(r.fitting)) / 2;
            bytes += bytesUnder(tripData + "/temp" + QString::number(r.fitting)) / 2;
        } else {
            room += 2 * 4096; // the new side files of a picture 2000 wide take far more
        }
        if (r.seam)
            SetCopyWriteLimit(bytes);
        else
            ASSERT_TRUE(leaveRoom(filler, room));

        window_.replaceSeries(makeSeries(r.fitting >= 0 ? 44 : 2000, 20));
        saveAct_.setEnabled(true);
        oktest::ModelProgressRecorder progress;
        bool saved = true;
        {
            const InLanguage shown(language.locale);
            console([&] { saved = store_->saveProjectFile(); });
            EXPECT_EQ(savedLines(progress, QString::fromUtf8(language.saved)), 0);
        }
        SetCopyWriteLimit(-1);
        EXPECT_FALSE(saved);
        std::vector<QString> expected;
        if (r.fitting < 0)
            expected.push_back(QString::fromUtf8(language.sideFile));
        expected.push_back(QString::fromUtf8(language.failed).arg(trip));
        EXPECT_EQ(errorLines(progress), expected);
        EXPECT_TRUE(saveAct_.isEnabled()) << "the work stays marked as unsaved";
        EXPECT_EQ(readAll(trip), lastFile);
        EXPECT_EQ(filesUnder(tripData), lastData);
        EXPECT_EQ(leftBeside(folder, {"Trip.orvaneProject", "Trip.orvanedata"}), QStringList{});
        EXPECT_EQ(keptBeside(folder), QStringList{});

        QFile::remove(filler);
        EXPECT_EQ(widthOpened(trip), 40);
        EXPECT_EQ(store_->m_iUndoLevel, 3);
        EXPECT_EQ(readAll(settings_ + "temp3/undo.orvanedata/CMap0000.dat"),
                  readAll(tripData + "/temp3/undo.orvanedata/CMap0000.dat"));
        ASSERT_TRUE(removeDir(folder));
    }
    if (!disk.mounted())
        GTEST_SKIP() << "only the copies' limit: " << disk.skipReason();
}

// An undo point that cannot be loaded (its picture cut short or removed, its keys garbled, the point emptied) leaves
// the work, its series and its project as they were, and says so in one line of its own, in German and in English:
// no window of a project that could not be loaded, no box about the settings folder's inner files. The next save
// says nothing, and the project opens as last saved.
TEST_F(ProjectStoreTest, AnUndoPointThatCannotBeLoadedLeavesTheWorkAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(workWithUndoPoints(QSize(64, 48), 2));
    ASSERT_TRUE(saveAs(dir_.path() + "/Test"));
    window_.onNewProject = [&] { window_.replaceSeries(nullptr); }; // as the window gives up its work
    const QString point = settings_ + "temp1";
    const QString pointData = point + "/undo.orvanedata/CMap0000.dat";
    const QString sound = dir_.path() + "/sound-point";
    ASSERT_TRUE(copyDir(point, sound, false));
    enum Damage { CutShort, Removed, KeysGarbled, Emptied };
    const QString german = QString::fromUtf8("Der Undopunkt lässt sich nicht laden: seine Dateien sind unvollständig oder "
                                             "beschädigt. Die Arbeit bleibt, wie sie ist.");
    const QString english =
        "The undo point cannot be loaded: its files are incomplete or damaged. Your work stays as it is.";
    const struct {
        const char* name;
        const char* locale;
        Damage damage;
        bool unsaved;
        QString line;
    } rows[] = {
        {"its data file cut short, saved work", "de_DE", CutShort, false, german},
        {"its data file removed, unsaved work, in English", "en_GB", Removed, true, english},
        {"its keys garbled", "de_DE", KeysGarbled, false, german},
        {"the point emptied, in English", "en_GB", Emptied, true, english},
    };
    int width = 64;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(window_.series()->m_iWidth, width);
        switch (r.damage) {
        case CutShort: {
            QFile cut(pointData);
            ASSERT_TRUE(cut.resize(cut.size() / 2));
            break;
        }
        case Removed:
            ASSERT_TRUE(QFile::remove(pointData));
            break;
        case KeysGarbled: {
            QFile keys(point + "/undo.orvaneProject");
            ASSERT_TRUE(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_GT(keys.write("ProjectId=12\n[ExposureSeries\nWidth=x\n\x01\x02"), 0);
            break;
        }
        case Emptied:
            ASSERT_TRUE(removeDir(point) && QDir().mkpath(point));
            break;
        }
        saveAct_.setEnabled(r.unsaved);
        const CExposureSeries* work = window_.series();
        ASSERT_NE(work, nullptr);
        const QSize size(work->m_iWidth, work->m_iHeight);
        const int newProjects = window_.newProjects;
        ui_.warnings.clear();
        oktest::ModelProgressRecorder progress;
        {
            const InLanguage shown(r.locale);
            console([&] { store_->getUndo(); });
        }
        EXPECT_EQ(errorLines(progress), std::vector<QString>{r.line});
        EXPECT_EQ(ui_.warnings, std::vector<QString>{}) << "a box of its own";
        EXPECT_EQ(window_.newProjects, newProjects) << "nothing was reset";
        ASSERT_EQ(window_.series(), work);
        EXPECT_EQ(QSize(work->m_iWidth, work->m_iHeight), size);
        EXPECT_EQ(store_->m_sProjectFile, project());
        EXPECT_EQ(saveAct_.isEnabled(), r.unsaved);
        EXPECT_EQ(store_->m_iUndoLevel, 1);
        EXPECT_EQ(window_.removedUndoPoints, std::vector<int>{});

        ASSERT_TRUE(removeDir(point) && copyDir(sound, point, false));
        std::vector<QString> errors, kept;
        width += 2;
        EXPECT_TRUE(saveWithLines(width, &errors, &kept));
        EXPECT_EQ(errors, std::vector<QString>{});
        EXPECT_EQ(kept, std::vector<QString>{});
    }
    EXPECT_EQ(widthOpened(project()), width);
}

// The save's line that the project is saved comes once the whole save succeeded, in German and in English, and
// never from a save that then fails: where a part fails after the series wrote its files, or where the new folder
// is moved away once the new project file took the name.
TEST_F(ProjectStoreTest, OnlyASaveThatSucceededSaysTheProjectIsSaved) {
    FailingPart part;
    const QString folder = dir_.path() + "/projects";
    ASSERT_TRUE(QDir().mkpath(folder));
    enum Failure { None, Part, FolderMoved };
    const struct {
        const char* name;
        const char* locale;
        const char* saved;
        Failure failure;
    } rows[] = {
        {"a first save", "de_DE", "Projekt gespeichert", None},
        {"a save again, in English", "en_GB", "Project saved", None},
        {"a part fails", "de_DE", "Projekt gespeichert", Part},
        {"the new folder is moved away once the file took the name", "de_DE", "Projekt gespeichert", FolderMoved},
    };
    store_->m_sProjectFile = folder + "/Trip.orvaneProject";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        part.fail = r.failure == Part;
        StepHook hook([&](ProjectStep step, const QString& name) {
            if (r.failure == FolderMoved && step == ProjectStep::ProjectFilePlaced)
                QDir(folder).rename(name, ".moved-away");
        });
        window_.replaceSeries(makeSeries(40, 30));
        saveAct_.setEnabled(true);
        oktest::ModelProgressRecorder progress;
        bool saved = false;
        {
            const InLanguage shown(r.locale);
            console([&] { saved = store_->saveProjectFile(); });
            EXPECT_EQ(savedLines(progress, r.saved), r.failure == None ? 1 : 0);
        }
        EXPECT_EQ(saved, r.failure == None);
        removeDir(folder + "/.moved-away");
    }
}

} // namespace
