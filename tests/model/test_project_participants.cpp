// The project-participant table: slot order, a full table, freed slots and the loading flag.
#include "model/project/IProject.h"
#include "model/services/FolderHandle.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QString>

#include <memory>
#include <vector>

namespace {

// One log is shared by several participants through a raw pointer, so it has to outlive their
// calls. A test sets settings and folder before it calls saveAll or loadAll, because sameArguments
// compares addresses with them. That flag is sticky: one mismatch keeps it false for the rest of
// the test.
struct CallLog {
    std::vector<int> saves;
    std::vector<int> loads;
    std::vector<bool> loadingSeen;
    QSettings* settings = nullptr;
    const FolderHandle* folder = nullptr;
    bool sameArguments = true;
    int failingId = -1; // the participant whose save fails
};

class Participant : public IProject {
  public:
    Participant(int id, CallLog* log) : id_(id), log_(log) {}
    bool saveToProject(QSettings* settings, const FolderHandle& folder) override {
        // The id is logged before the result is decided, so a participant that fails still appears
        // in saves.
        log_->saves.push_back(id_);
        log_->sameArguments = log_->sameArguments && settings == log_->settings && &folder == log_->folder;
        return id_ != log_->failingId;
    }
    void loadFromProject(QSettings* settings, const FolderHandle& folder) override {
        log_->loads.push_back(id_);
        // The static flag is sampled inside the call, which shows its state during loading and not
        // just before or after it.
        log_->loadingSeen.push_back(IProject::bLoading);
        log_->sameArguments = log_->sameArguments && settings == log_->settings && &folder == log_->folder;
    }

  private:
    int id_;
    CallLog* log_;
};

TEST(ProjectParticipants, SlotsFillInOrderAndAFullTableLeavesLaterOnesOut) {
    CallLog log;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "okTest", "participants");
    log.settings = &settings;
    QTemporaryDir data;
    const FolderHandle folder = FolderHandle::open(data.path());
    log.folder = &folder;

    std::vector<std::unique_ptr<Participant>> eight;
    // Creation order decides the slots: each constructor takes a free slot, so participant i lands
    // in slot i when the table starts empty.
    for (int i = 0; i < 8; ++i)
        eight.push_back(std::make_unique<Participant>(i, &log));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(IProject::participant(i), eight[i].get());

    // The table is full here, so this object lives on without a slot, and its id 8 must not turn
    // up in saves or loads.
    auto ninth = std::make_unique<Participant>(8, &log);
    eight[3].reset();
    EXPECT_EQ(IProject::participant(3), nullptr) << "the unregistered ninth never moves into a freed slot";
    auto tenth = std::make_unique<Participant>(10, &log);
    EXPECT_EQ(IProject::participant(3), tenth.get());

    EXPECT_TRUE(IProject::saveAll(&settings, folder));
    // The order is that of the slots, not of creation: 10 took slot 3 and so runs between 2 and 4.
    EXPECT_EQ(log.saves, (std::vector<int>{0, 1, 2, 10, 4, 5, 6, 7}));
    EXPECT_TRUE(log.sameArguments);

    // A failing participant fails the whole save, and the later ones still write their keys.
    log.saves.clear();
    log.failingId = 2;
    EXPECT_FALSE(IProject::saveAll(&settings, folder));
    EXPECT_EQ(log.saves, (std::vector<int>{0, 1, 2, 10, 4, 5, 6, 7}));
    log.failingId = -1;

    EXPECT_FALSE(IProject::bLoading);
    IProject::loadAll(&settings, folder);
    EXPECT_EQ(log.loads, (std::vector<int>{0, 1, 2, 10, 4, 5, 6, 7}));
    EXPECT_EQ(log.loadingSeen, std::vector<bool>(8, true));
    EXPECT_FALSE(IProject::bLoading);
    EXPECT_TRUE(log.sameArguments);

    // The ninth holds no slot, so destroying it must not disturb the table. The table is static,
    // and leaving it empty keeps these participants out of later tests in the same process.
    eight.clear();
    tenth.reset();
    ninth.reset();
    for (int i = 0; i < IProject::kSlotCount; ++i)
        EXPECT_EQ(IProject::participant(i), nullptr);
}

} // namespace
