// The preset combination window over a presets dock: the combination of the two chosen presets, the kept
// result as a new tile, the scratch files, the failures of its writes, and the window's own widgets.
#include "presets_dock_support.h"

#include "gui/operators/HDRPresetCombineWindow.h"
#include "model/services/HDRStatistic.h"
#include "pipeline/CPostProcessing.h"
#include "support/small_tmpfs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

namespace {

using oktest::PresetsDockTest;
using oktest::RecordingDialogSeam;
using Kind = RecordingDialogSeam::Kind;

// A host whose info dock keeps the text it is given, as the main window's does.
class InfoHost : public oktest::RecordingHost {
public:
    void setInfoText(const QString& text) override {
        RecordingHost::setInfoText(text);
        html = text;
    }
};

class CombineWindowTest : public PresetsDockTest {
protected:
    void SetUp() override {
        PresetsDockTest::SetUp();
        WidgetHost::setHost(&host);
        // A: a factory preset of three operators; B: a user preset of two.
        factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 3});
        userPreset(0, {"Zwei", "user", 20, 2});
    }
    void TearDown() override {
        combine.reset();
        services.stats = nullptr;
        statistic.reset();
        WidgetHost::setHost(nullptr);
        PresetsDockTest::TearDown();
    }

    void open() {
        if (!dock)
            build();
        if (!combine)
            combine = std::make_unique<HDRPresetCombineWindow>(window.get(), dock);
        combine->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(combine.get()));
        QCoreApplication::processEvents();
    }
    // Picks an entry of a choice box with the keyboard, as the user does.
    void choose(QComboBox* box, int index) {
        box->setFocus();
        while (box->currentIndex() != index) {
            QTest::keyClick(combine->windowHandle(), box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
            QCoreApplication::processEvents();
        }
    }
    void press(QPushButton* button) {
        const QPoint at = button->mapTo(combine.get(), button->rect().center());
        QTest::mouseClick(combine->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    void countUses() {
        ASSERT_TRUE(statisticDir.isValid());
        statistic = std::make_unique<HDRStatistic>(statisticDir.path() + "/");
        services.stats = statistic.get();
    }
    // The first slot value of every operator of a stack in thousandths, as the file keeps it: each operator
    // of the sources has its own.
    static std::vector<int> strengths(const CPostProcessing& stack) {
        std::vector<int> out;
        for (const SOperator& op : stack.m_operators)
            out.push_back(op.parameters.empty() ? -1 : int(std::lround(op.parameters[0].pfValues[0] * 1000.0f)));
        return out;
    }
    static std::vector<int> strengthsOf(const QString& path) {
        CPostProcessing stack;
        stack.setFileName(path);
        EXPECT_TRUE(stack.load());
        return strengths(stack);
    }
    QString temp(char which) const { return userFolder() + QString("_temp%1.ini").arg(which); }
    QStringList userFiles() const {
        return QDir(userFolder()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name);
    }

    InfoHost host;
    QTemporaryDir statisticDir;
    std::unique_ptr<HDRStatistic> statistic;
    std::unique_ptr<HDRPresetCombineWindow> combine;
};

TEST_F(CombineWindowTest, ResultHoldsAsOperatorsThenBs) {
    open();
    // Nothing highlighted: both choices start at the first tile.
    EXPECT_EQ(combine->presetBoxA()->currentIndex(), 0);
    EXPECT_EQ(combine->presetBoxB()->currentIndex(), 0);
    ASSERT_EQ(combine->presetBoxA()->count(), 2);
    EXPECT_EQ(combine->presetBoxB()->itemText(1), dock->tiles()[1]->title());
    const QString result = combine->resultPath();
    EXPECT_EQ(result, userFolder() + "orvanepp_vu_000001.ini");
    // The same preset twice gives its operators twice.
    EXPECT_EQ(strengthsOf(result), (std::vector<int>{250, 500, 750, 250, 500, 750}));

    choose(combine->presetBoxB(), 1);
    EXPECT_EQ(strengthsOf(result), (std::vector<int>{250, 500, 750, 250, 500}));
    QSettings ini(result, QSettings::IniFormat);
    EXPECT_EQ(ini.value("DisplayName").toString(), "Eins + Zwei");
    EXPECT_EQ(ini.value("Category").toString(), "user");
    EXPECT_EQ(strengths(*combine->resultTile()->stack()), strengthsOf(result));
    EXPECT_EQ(combine->tileA()->stack()->m_operators.size(), 3u);
    EXPECT_EQ(combine->tileB()->stack()->m_operators.size(), 2u);
    EXPECT_TRUE(combine->confirmButton()->isEnabled());
    // The sources keep their own files.
    EXPECT_EQ(dock->tiles()[1]->stack()->fileName(), userFolder() + "orvanepp_vu_000000.ini");
}

TEST_F(CombineWindowTest, ChoiceAStartsAtTheHighlightedTile) {
    build();
    click(dock->tiles()[1]->previewLabel());
    ASSERT_TRUE(dock->tiles()[1]->isHighlighted());
    open();
    EXPECT_EQ(combine->presetBoxA()->currentIndex(), 1);
    EXPECT_EQ(combine->presetBoxB()->currentIndex(), 0);
    EXPECT_EQ(strengthsOf(combine->resultPath()), (std::vector<int>{250, 500, 250, 500, 750}));
}

TEST_F(CombineWindowTest, ConfirmingKeepsTheNamedResultAsANewTile) {
    countUses();
    open();
    choose(combine->presetBoxB(), 1);
    const QString result = combine->resultPath();

    // A cancelled name keeps the window open with its choices.
    seam.textAnswers.push_back(std::nullopt);
    press(combine->confirmButton());
    EXPECT_TRUE(combine->isVisible());
    EXPECT_EQ(combine->presetBoxB()->currentIndex(), 1);
    EXPECT_EQ(dock->tiles().size(), 2u);

    seam.textAnswers.push_back(QString("X"));
    press(combine->confirmButton());
    const auto texts = seam.of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].caption, "Voreinstellungen kombinieren");
    EXPECT_EQ(texts[1].startPath, "Vergeben sie einen Namen:");
    EXPECT_EQ(texts[1].filter, "Eins + Zwei");
    EXPECT_EQ(texts[1].parent, combine.get());

    EXPECT_FALSE(combine->isVisible());
    ASSERT_EQ(dock->tiles().size(), 3u);
    EXPECT_EQ(dock->tiles().back()->stack()->fileName(), result);
    QSettings ini(result, QSettings::IniFormat);
    EXPECT_EQ(ini.value("DisplayName").toString(), "X");
    EXPECT_LE(std::llabs(ini.value("TimeStamp").toLongLong() - QDateTime::currentSecsSinceEpoch()), 2);
    EXPECT_EQ(strengthsOf(result).size(), 5u);
    EXPECT_EQ(statistic->counter("m_iPresetCreated"), 1);
    EXPECT_EQ(userFiles(), (QStringList{"orvanepp_vu_000000.ini", "orvanepp_vu_000001.ini"}));

    // An empty name is kept.
    open();
    seam.textAnswers.push_back(QString(""));
    press(combine->confirmButton());
    ASSERT_EQ(dock->tiles().size(), 4u);
    const QString second = dock->tiles().back()->stack()->fileName();
    EXPECT_EQ(QSettings(second, QSettings::IniFormat).value("DisplayName").toString(), "");
    EXPECT_EQ(statistic->counter("m_iPresetCreated"), 2);
}

TEST_F(CombineWindowTest, CancellingLeavesNoFilesAndNoTile) {
    open();
    choose(combine->presetBoxA(), 1);
    ASSERT_TRUE(QFileInfo::exists(temp('A')));
    ASSERT_TRUE(QFileInfo::exists(combine->resultPath()));
    press(combine->cancelButton());
    EXPECT_FALSE(combine->isVisible());
    EXPECT_EQ(userFiles(), QStringList{"orvanepp_vu_000000.ini"});
    EXPECT_EQ(dock->tiles().size(), 2u);
}

TEST_F(CombineWindowTest, FailedWritesAreNeverKept) {
    countUses();
    // A scratch file that cannot be written: nothing to keep.
    QDir().mkpath(temp('A'));
    open();
    EXPECT_FALSE(combine->confirmButton()->isEnabled());
    press(combine->cancelButton());
    QDir().rmdir(temp('A'));
    open();
    EXPECT_TRUE(combine->confirmButton()->isEnabled());

    // The result's path taken away before confirmation: the user is told, and the window stays.
    const QString result = combine->resultPath();
    ASSERT_TRUE(QFile::remove(result));
    ASSERT_TRUE(QDir().mkpath(result));
    seam.textAnswers.push_back(QString("X"));
    press(combine->confirmButton());
    const auto boxes = seam.of(Kind::Question);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].question.title, "Voreinstellungen kombinieren");
    EXPECT_EQ(boxes[0].question.text, "Die Voreinstellung konnte nicht gespeichert werden: der Name „" +
                                          QFileInfo(result).fileName() + "“ ist durch einen Ordner belegt.");
    EXPECT_TRUE(combine->isVisible());
    EXPECT_EQ(dock->tiles().size(), 2u);
    EXPECT_EQ(statistic->counter("m_iPresetCreated"), 0);
    press(combine->cancelButton());
    QDir().rmdir(result);
}

// When the scratch or result files cannot be written, the window says why it cannot combine, and the tiles
// still show what was chosen.
TEST_F(CombineWindowTest, TheWindowSaysWhyItCannotCombine) {
    const struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"scratch file A taken by a folder", "der Name „_tempA.ini“ ist durch einen Ordner belegt"},
        {"full settings folder", "auf dem Datenträger ist kein Platz mehr frei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<oktest::SmallTmpfs> disk;
        if (std::string(c.name) == "full settings folder") {
            disk = std::make_unique<oktest::SmallTmpfs>(QDir::cleanPath(userFolder()), "size=64k");
            if (!disk->mounted())
                GTEST_SKIP() << disk->skipReason();
            userPreset(0, {"Zwei", "user", 20, 2});
            build();
            disk->fill();
        } else {
            ASSERT_TRUE(QDir().mkpath(temp('A')));
        }
        open();
        EXPECT_FALSE(combine->confirmButton()->isEnabled());
        EXPECT_TRUE(combine->problemLabel()->isVisible());
        EXPECT_EQ(combine->problemLabel()->text(),
                  "Kombinieren ist nicht möglich: " + QString::fromUtf8(c.reason) + ".");
        EXPECT_EQ(combine->tileA()->title(), dock->tiles()[0]->title());
        EXPECT_EQ(combine->tileA()->stack()->m_operators.size(), 3u);
        choose(combine->presetBoxB(), 1);
        EXPECT_EQ(combine->tileB()->title(), dock->tiles()[1]->title());
        EXPECT_EQ(strengths(*combine->resultTile()->stack()), (std::vector<int>{250, 500, 750, 250, 500}));
        EXPECT_EQ(combine->resultTile()->stack()->displayName(), "Eins + Zwei");
        EXPECT_EQ(combine->resultTile()->title(), combine->resultTile()->stack()->fullDisplayName());
        EXPECT_FALSE(combine->confirmButton()->isEnabled());
        press(combine->cancelButton());
        combine.reset();
        window.reset();
        dock = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (disk)
            disk.reset();
        else
            QDir().rmdir(temp('A'));
    }
    // Room again: nothing to say.
    open();
    EXPECT_TRUE(combine->confirmButton()->isEnabled());
    EXPECT_TRUE(combine->problemLabel()->text().isEmpty());
}

// Two presets together may hold more operators than a preset may: such a combination is shown but not kept,
// the window says why, and no file is left that the next start would leave out. At the bound it is kept.
TEST_F(CombineWindowTest, ACombinationBeyondTheOperatorBoundIsNotKept) {
    const int bound = CPostProcessing::kMaxPresetOperators;
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 11, 130});
    userPreset(0, {"Zwei", "user", 20, bound - 130});
    open();
    // "Eins" twice: 260 operators.
    EXPECT_EQ(combine->resultTile()->stack()->m_operators.size(), 260u);
    EXPECT_FALSE(combine->confirmButton()->isEnabled());
    EXPECT_EQ(combine->problemLabel()->text(),
              QString("Kombinieren ist nicht möglich: 260 Operatoren sind mehr, als eine Voreinstellung haben darf "
                      "(höchstens %1).")
                  .arg(bound));
    const QString result = combine->resultPath();
    EXPECT_FALSE(QFileInfo::exists(result));
    EXPECT_EQ(combine->tileA()->stack()->m_operators.size(), 130u);

    // "Eins" and "Zwei": at the bound, kept.
    choose(combine->presetBoxB(), 1);
    EXPECT_TRUE(combine->confirmButton()->isEnabled());
    EXPECT_TRUE(combine->problemLabel()->text().isEmpty());
    seam.textAnswers.push_back(QString("Voll"));
    press(combine->confirmButton());
    ASSERT_EQ(dock->tiles().size(), 3u);
    EXPECT_EQ(dock->tiles().back()->stack()->fileName(), result);
    EXPECT_EQ(dock->tiles().back()->stack()->m_operators.size(), size_t(bound));
    EXPECT_TRUE(CPostProcessing::presetFileProblem(result).isEmpty());

    // Beyond the bound again, then cancelled: nothing new stays.
    open();
    EXPECT_FALSE(combine->confirmButton()->isEnabled());
    press(combine->cancelButton());
    EXPECT_EQ(userFiles(), (QStringList{"orvanepp_vu_000000.ini", "orvanepp_vu_000001.ini"}));
    EXPECT_EQ(dock->tiles().size(), 3u);
}

TEST_F(CombineWindowTest, WindowShowsItsPartsAndGivesTheInfoTextBack) {
    host.html = "earlier";
    giveSeries();
    open();
    EXPECT_EQ(combine->windowTitle(), "Voreinstellungen kombinieren");
    QTabWidget* tabs = combine->tabWidget();
    EXPECT_EQ(tabs->objectName(), "combine_presets_tab");
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Addieren");
    EXPECT_EQ(tabs->widget(0)->objectName(), "combine_addition");
    EXPECT_EQ(combine->resultTile()->previewLabel()->size(), QSize(504, 320));
    for (HDRPresetGroupBox* tile : {combine->tileA(), combine->tileB(), combine->resultTile()}) {
        EXPECT_FALSE(tile->previewLabel()->m_bSelectable);
        for (QPushButton* b : {tile->copyButton(), tile->resetButton(), tile->saveButton(), tile->renameButton(),
                               tile->deleteButton(), tile->upButton(), tile->downButton()})
            EXPECT_FALSE(b->isVisible());
        // With a series, every tile shows its preview.
        EXPECT_FALSE(tile->previewLabel()->pixmap().isNull());
    }
    EXPECT_EQ(combine->confirmButton()->size(), QSize(76, 34));
    EXPECT_EQ(combine->cancelButton()->size(), QSize(76, 34));
    EXPECT_EQ(combine->confirmButton()->text(), "Kombinieren");
    EXPECT_EQ(combine->cancelButton()->text(), "Abbrechen");
    EXPECT_EQ(QApplication::focusWidget(), combine->confirmButton());
    ASSERT_FALSE(host.infoTexts.empty());
    EXPECT_EQ(host.infoTexts.back(), "HDRPresetCombineWindow Addition");

    press(combine->cancelButton());
    EXPECT_EQ(host.html, "earlier");
}

} // namespace
