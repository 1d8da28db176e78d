// A project the window closes is let go: once its work is replaced (the start page, a picture from another
// disk, the batch window), nothing of this process holds a file or folder of the project open any more, so a
// memory card holding it can be unmounted.
#include "app/project/CProjectStore.h"
#include "workflow_support.h"

#include "../support/exfat_disk.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <system_error>

namespace {

// The descriptors of this process whose target lies in `folder` or under it.
int descriptorsUnder(const QString& folder) {
    const std::string root = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString();
    int held = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (!linkError && (target == root || target.rfind(root + "/", 0) == 0))
            ++held;
    }
    return held;
}

// Project dialogs that answer without a window; a warning would mean the project did not open.
class QuietProjectUi : public IProjectUi {
  public:
    QuietProjectUi() { previous_ = IProjectUi::install(this); }
    ~QuietProjectUi() override { IProjectUi::install(previous_); }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    void warnIncomplete(QWidget*) override { warnings << "incomplete"; }
    void warnIncompatible(QWidget*) override { warnings << "incompatible"; }
    int screenWidth() const override { return 1920; }
    bool showsProgress() const override { return false; }

    QStringList warnings;

  private:
    IProjectUi* previous_ = nullptr;
};

// The batch window double that counts, while it shows, what the process still holds of the project.
class BatchWindowWatchingProject : public oktest::BatchWindowDouble {
  public:
    int exec() override {
        heldWhileShown = descriptorsUnder(folder);
        return BatchWindowDouble::exec();
    }
    QString folder;
    int heldWhileShown = -1;
};

class ProjectReleasedTest : public oktest::WorkflowTest {
  protected:
    // The window with a 40 x 30 picture, saved as a project in `folder` and opened from there.
    HDRMainWindow& windowWithProjectIn(const QString& folder) {
        HDRMainWindow& w = loadedWindow(40, 30);
        const QString project = folder + "/Trip.orvaneProject";
        w.projectStore()->m_sProjectFile = project;
        EXPECT_TRUE(w.projectStore()->saveProjectFile());
        w.projectStore()->openProject(project);
        EXPECT_TRUE(ui.warnings.isEmpty()) << ui.warnings.join(", ").toStdString();
        EXPECT_EQ(w.projectStore()->m_sProjectFile, project);
        EXPECT_TRUE(w.m_pExposureSeries);
        return w;
    }

    QuietProjectUi ui;
    BatchWindowWatchingProject watchingBatch; // outlives the window
};

TEST_F(ProjectReleasedTest, ReplacingTheWorkLetsGoOfEveryFileAndFolderOfItsProject) {
    struct Road {
        const char* name;
        std::function<void(HDRMainWindow&)> take;
        bool showsBatchWindow;
    };
    const QString elsewhere = jpeg("elsewhere.jpg", 40, 30);
    const Road roads[] = {
        {"the start page", [](HDRMainWindow& w) { w.newProjectAct->trigger(); }, false},
        {"a picture from another disk", [&](HDRMainWindow& w) { w.loadImage(elsewhere); }, false},
        {"the batch window", [](HDRMainWindow& w) { w.batchProcessing(); }, true},
    };
    int row = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const QString folder = file(QStringLiteral("card%1").arg(row++));
        ASSERT_TRUE(QDir().mkpath(folder));
        HDRMainWindow& w = windowWithProjectIn(folder);
        watchingBatch.folder = folder;
        watchingBatch.runs = 0;
        w.installBatchWindow(&watchingBatch);
        ASSERT_GT(descriptorsUnder(folder), 0)
            << "the open project holds nothing: the check below proves nothing";

        road.take(w);
        EXPECT_EQ(descriptorsUnder(folder), 0);
        EXPECT_TRUE(w.projectStore()->m_sProjectFile.isEmpty());
        EXPECT_FALSE(w.windowTitle().contains("Trip.orvaneProject")) << w.windowTitle().toStdString();
        if (road.showsBatchWindow) {
            EXPECT_EQ(watchingBatch.runs, 1);
            EXPECT_EQ(watchingBatch.heldWhileShown, 0) << "the card stays busy while the batch window shows";
        }
    }
}

// An undo point's load replaces the work with the point's, which still belongs to the open project: the
// project stays held and named until the work is closed.
TEST_F(ProjectReleasedTest, AnUndoPointsLoadKeepsTheProjectTheWorkBelongsTo) {
    const QString folder = file("card");
    ASSERT_TRUE(QDir().mkpath(folder));
    HDRMainWindow& w = windowWithProjectIn(folder);
    const int held = descriptorsUnder(folder);
    ASSERT_GT(held, 0);
    w.setUndoAct->trigger();
    w.getUndoAct->trigger();
    ASSERT_EQ(counter("m_iUndoLoaded"), 1);
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.projectStore()->m_sProjectFile, folder + "/Trip.orvaneProject");
    EXPECT_EQ(descriptorsUnder(folder), held);

    w.newProjectAct->trigger();
    EXPECT_EQ(descriptorsUnder(folder), 0);
}

// A project on a real exFAT card: once the start page closes it, the card unmounts.
TEST_F(ProjectReleasedTest, ACardHoldingAClosedProjectUnmounts) {
    oktest::ExfatDisk disk(dir.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString folder = disk.path() + "/DCIM";
    ASSERT_TRUE(QDir().mkpath(folder));
    HDRMainWindow& w = windowWithProjectIn(folder);
    ASSERT_GT(descriptorsUnder(disk.path()), 0)
        << "the open project holds nothing: the check below proves nothing";

    w.newProjectAct->trigger();
    EXPECT_EQ(descriptorsUnder(disk.path()), 0);
    EXPECT_TRUE(disk.remount()) << "umount: the card is still busy";
}

} // namespace
