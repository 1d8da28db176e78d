// The presets dock's exchange with the outside: the import test of a preset file, the import through the dialog
// seam with its report and its effect on the dock, its failures, and the export of the highlighted preset.
#include "presets_dock_support.h"

#include "model/services/HDRStatistic.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/LastSaveSettings.h"
#include "support/small_tmpfs.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>

namespace {

using oktest::PresetsDockTest;
using oktest::RecordingDialogSeam;
using Kind = RecordingDialogSeam::Kind;

// The header of a preset file and the program's own version keys, as text.
const char* const kOwnVersion = "VersionFamily=2\nVersionMajor=1\nVersionMinor=14\nVersionBuild=2132\n";

class PresetExchangeTest : public PresetsDockTest {
protected:
    void SetUp() override {
        PresetsDockTest::SetUp();
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(statisticDir.isValid());
    }
    void TearDown() override {
        services.stats = nullptr;
        statistic.reset();
        PresetsDockTest::TearDown();
    }

    // A file outside the program's folders with the given text.
    QString outsideFile(const QString& name, const QByteArray& text) {
        const QString path = outside.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    // A preset file outside, written as the program writes presets.
    QString outsidePreset(const QString& name, const oktest::PresetRecipe& recipe) {
        const QString path = outside.filePath(name);
        oktest::writePreset(path, recipe);
        return path;
    }
    void countUses() {
        statistic = std::make_unique<HDRStatistic>(statisticDir.path() + "/");
        services.stats = statistic.get();
    }
    int uses(const char* key) const { return statistic ? statistic->counter(key) : -1; }

    void pressImport(const QStringList& chosen) {
        seam.answerFiles(chosen);
        click(dock->importButton());
    }
    std::vector<RecordingDialogSeam::Request> reports() const { return seam.of(Kind::Question); }

    QTemporaryDir outside;
    QTemporaryDir statisticDir;
    std::unique_ptr<HDRStatistic> statistic;
};

TEST_F(PresetExchangeTest, ImportTestClassifiesFiles) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    const QByteArray header = "TimeStamp=7\nDisplayName=Neu\nCategory=user\n";
    const QByteArray installed = "TimeStamp=42\nDisplayName=Eins\nCategory=natural\n";
    const auto version = [](int family, int major, int minor, int build) {
        return QString::asprintf("VersionFamily=%d\nVersionMajor=%d\nVersionMinor=%d\nVersionBuild=%d\n", family,
                                 major, minor, build)
            .toLatin1();
    };

    // One operator, written as the program writes presets.
    const auto oneOperator = [&](const QString& name, const char* kernel, int type, int slotType) {
        CPostProcessing stack;
        stack.setName("Fremd");
        stack.setCategory("user");
        stack.m_timeStamp = 8;
        SOperator op;
        op.Kernel = kernel;
        op.eType = type;
        SParameter slot;
        slot.eType = slotType;
        op.parameters.push_back(slot);
        stack.m_operators.push_back(op);
        ASSERT_TRUE(stack.saveAs(outside.filePath(name)));
    };
    oneOperator("kernel.ini", "MP_calcPixelNoSuchKernel", 1, 0);
    oneOperator("slot.ini", "MP_calcPixelSharpen", 1, 9);
    oneOperator("optype.ini", "MP_calcPixelSharpen", -1, 0);
    oneOperator("known.ini", "MP_calcPixelSharpen", 6, 6);
    QByteArray binary;
    for (int i = 0; i < 512; ++i)
        binary.append(char((i * 37) & 0xFF));

    const struct Case {
        QString name;
        QByteArray text; // empty: the file written above
        int code;
    } cases[] = {
        {"nostamp.ini", "DisplayName=Neu\nCategory=user\n", 1},
        {"noname.ini", "TimeStamp=7\nCategory=user\n", 2},
        {"noheader.ini", "Other=1\n", 3},
        {"family3.ini", "TimeStamp=7\nDisplayName=Neu\n" + version(3, 1, 14, 2132), 4},
        {"own.ini", header + kOwnVersion, 0},
        {"build2133.ini", header + version(2, 1, 14, 2133), 4},
        {"minor15.ini", header + version(2, 1, 15, 0), 4},
        {"older.ini", header + version(2, 0, 99, 0), 0},
        {"someversion.ini", header + "VersionMajor=9\nVersionMinor=99\n", 0},
        {"nonumber.ini", header + "VersionFamily=2\nVersionMajor=x\nVersionMinor=y\nVersionBuild=z\n", 0},
        // 215 x 10^7 does not fit in 32 bits; wrapped, it would pass.
        {"major215.ini", header + version(2, 215, 0, 0), 4},
        {"hugemajor.ini", header + "VersionFamily=2\nVersionMajor=99999999999999999999\nVersionMinor=0\n"
                                   "VersionBuild=0\n", 4},
        {"negativebuild.ini", header + version(2, 1, 14, -1), 4},
        {"newduplicate.ini", installed + version(2, 1, 15, 0), 4},
        {"duplicate.ini", installed + kOwnVersion, 5},
        {"stamp042.ini", "TimeStamp=042\nDisplayName=Eins\nCategory=natural\n" + QByteArray(kOwnVersion), 0},
        {"kernel.ini", {}, 6},
        {"slot.ini", {}, 6},
        {"optype.ini", {}, 6},
        {"known.ini", {}, 0},
        {"binary.ini", binary, 3},
    };
    std::vector<QByteArray> before;
    for (const Case& c : cases) {
        if (!c.text.isEmpty())
            outsideFile(c.name, c.text);
        before.push_back(oktest::readBytes(outside.filePath(c.name)));
    }
    // A user preset takes part in the duplicate search as well.
    userPreset(0, {"Meins", "user", 20, 1});
    const QString userCopy = outsidePreset("usercopy.ini", {"Meins", "user", 20, 1});
    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(userCopy), 5);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(outside.filePath(c.name)), c.code) << c.name.toStdString();
        EXPECT_EQ(oktest::readBytes(outside.filePath(c.name)), before[i]) << c.name.toStdString();
    }
}

TEST_F(PresetExchangeTest, ReportListsEachSectionInOrder) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    build();
    const QString a = outsidePreset("a.ini", {"Neu", "user", 7, 1});
    const QString b = outsidePreset("b.ini", {"Eins", "natural", 42, 1});
    const QString c = outsideFile("c.ini", "Other=1\n");
    const QString d = outsideFile("d.ini", QByteArray("TimeStamp=1\nDisplayName=x\nCategory=y\n") +
                                               "VersionFamily=3\nVersionMajor=1\nVersionMinor=0\nVersionBuild=0\n");

    pressImport({a, b, c});
    ASSERT_EQ(reports().size(), 1u);
    const IDialogSeam::Question q = reports()[0].question;
    EXPECT_EQ(q.text, "Importierte Presets: a.ini  \r\n\r\nBereits vorhandene Presets: b.ini  \r\n\r\n"
                      "Fehlerhafte Presets: c.ini  ");
    EXPECT_EQ(q.icon, QMessageBox::Information);
    EXPECT_EQ(q.title, "Preset Import Messagetitle");
    EXPECT_TRUE(q.acceptText.isEmpty());
    EXPECT_EQ(q.rejectText, "Ok");
    EXPECT_EQ(reports()[0].parent, dock);

    const auto open = seam.of(Kind::OpenFiles);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].caption, "Presets importieren");
    EXPECT_EQ(open[0].filter, "ini (*.ini)");
    EXPECT_EQ(open[0].selectedFilterIn, "ini (*.ini)");

    // Only sections with files are shown; the incompatible one sits between present and faulty.
    seam.requests.clear();
    pressImport({d, c, b});
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].question.text, "Bereits vorhandene Presets: b.ini  \r\n\r\nInkompatible Presets: d.ini  "
                                          "\r\n\r\nFehlerhafte Presets: c.ini  ");
}

TEST_F(PresetExchangeTest, SameFileTwiceIsImportedOnce) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    build();
    countUses();
    const QString a = outsidePreset("a.ini", {"Neu", "user", 7, 2});
    pressImport({a, a});
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].question.text, "Importierte Presets: a.ini  \r\n\r\nBereits vorhandene Presets: a.ini  ");
    EXPECT_EQ(dock->tiles().size(), 2u);
    EXPECT_EQ(uses("m_iPresetsImported"), 1);
}

TEST_F(PresetExchangeTest, ImportAddsAnAppliedUserTile) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    factoryPreset("orvanepp_v3_b.ini", {"Zwei", "landscape", 43, 1});
    const struct Case {
        int checkedBefore;
        std::vector<int> checkedAfter;
    } cases[] = {{4, {1}}, {0, {0}}};
    for (const Case& c : cases) {
        QDir(userFolder()).removeRecursively();
        build();
        click(filter(c.checkedBefore));
        ASSERT_EQ(checkedFilters(), std::vector<int>{c.checkedBefore});
        window->calls.clear();
        const QString source = outsidePreset("a.ini", {"Neu", "user", quint32(7 + c.checkedBefore), 2});
        const QByteArray sourceBytes = oktest::readBytes(source);

        pressImport({source});

        const QString copy = userFolder() + "orvanepp_vu_000000.ini";
        EXPECT_EQ(oktest::readBytes(copy), sourceBytes);
        EXPECT_EQ(oktest::readBytes(source), sourceBytes);
        ASSERT_EQ(dock->tiles().size(), 3u);
        HDRPresetGroupBox* tile = dock->tiles().back();
        EXPECT_EQ(tile->stack()->fileName(), copy);
        EXPECT_EQ(tile->stack()->m_operators.size(), 2u);
        ASSERT_EQ(window->applies().size(), 1u);
        EXPECT_EQ(window->applies()[0].tile, tile);
        EXPECT_EQ(highlighted(), std::vector<int>{2});
        EXPECT_EQ(checkedFilters(), c.checkedAfter) << c.checkedBefore;
        QScrollBar* bar = dock->tileArea()->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Neither the import nor its report stores a dialog folder.
    EXPECT_TRUE(loadLastSetting("lastDialogPath").isEmpty());
}

TEST_F(PresetExchangeTest, CancelledImportShowsNothing) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    build();
    pressImport({});
    EXPECT_EQ(seam.of(Kind::OpenFiles).size(), 1u);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(dock->tiles().size(), 1u);
}

TEST_F(PresetExchangeTest, FailedCopyIsReportedAndAddsNoTile) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    QDir().mkpath(userFolder());
    const oktest::SmallTmpfs disk(userFolder(), "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    build();
    countUses();
    disk.fill();
    const QString a = outsidePreset("a.ini", {"Neu", "user", 7, 2});

    pressImport({a});

    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].question.text, "Fehlerhafte Presets: a.ini  ");
    EXPECT_EQ(dock->tiles().size(), 1u);
    EXPECT_EQ(uses("m_iPresetsImported"), 0);
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "orvanepp_vu_000000.ini"));
    window.reset();
}

TEST_F(PresetExchangeTest, ExportWritesTheHighlightedStack) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    factoryPreset("orvanepp_v3_b.ini", {"Zwei", "landscape", 43, 3});
    build();
    countUses();
    ASSERT_TRUE(saveLastSetting(outside.path() + "/last", "lastDialogPath", false));

    // Nothing highlighted: no dialog.
    click(dock->exportButton());
    EXPECT_TRUE(seam.of(Kind::SaveFile).empty());

    HDRPresetGroupBox* tile = dock->tiles()[1];
    click(tile->previewLabel());
    ASSERT_TRUE(tile->isHighlighted());
    const QString target = outside.filePath("export.ini");
    seam.answerFile(target);
    click(dock->exportButton());

    const auto saves = seam.of(Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].caption, "Preset exportieren");
    EXPECT_EQ(saves[0].startPath, outside.path() + "/last/" + tile->stack()->fullDisplayName());
    EXPECT_EQ(saves[0].filter, "ini (*.ini)");
    EXPECT_EQ(saves[0].selectedFilterIn, "ini (*.ini)");
    EXPECT_EQ(uses("m_iPresetsExported"), 1);
    {
        QSettings ini(target, QSettings::IniFormat);
        EXPECT_EQ(ini.value("TimeStamp").toString(), "43");
        EXPECT_EQ(ini.value("DisplayName").toString(), "Zwei");
        EXPECT_EQ(ini.value("Category").toString(), "landscape");
        EXPECT_EQ(ini.value("VersionFamily").toInt(), 2);
        EXPECT_EQ(ini.value("VersionMajor").toInt(), 1);
        EXPECT_EQ(ini.value("VersionMinor").toInt(), 14);
        EXPECT_EQ(ini.value("VersionBuild").toInt(), 2132);
    }
    CPostProcessing exported;
    exported.setFileName(target);
    ASSERT_TRUE(exported.load());
    EXPECT_EQ(exported.m_operators.size(), 3u);
    // The stack keeps its own file.
    EXPECT_EQ(tile->stack()->fileName(), factory.filePath("orvanepp_v3_b.ini"));

    // Exported from an installed preset, it is present for the import.
    pressImport({target});
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].question.text, "Bereits vorhandene Presets: export.ini  ");
    seam.requests.clear();

    // A cancelled dialog writes and counts nothing; a path that cannot be written is reported.
    const QString directory = outside.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(directory));
    seam.answerFile(QString());
    click(dock->exportButton());
    seam.answerFile(directory);
    click(dock->exportButton());
    EXPECT_EQ(seam.of(Kind::SaveFile).size(), 2u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].question.title, "Preset exportieren");
    EXPECT_EQ(reports()[0].question.text, "Die Voreinstellung konnte nicht gespeichert werden.");
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_EQ(uses("m_iPresetsExported"), 1);
}

TEST_F(PresetExchangeTest, DialogsStartInTheResultFolder) {
    factoryPreset("orvanepp_v3_a.ini", {"", "", 42, 1});
    build();
    ASSERT_TRUE(saveLastSetting("/last/folder", "lastDialogPath", false));
    services.resultFolder = outside.path();
    click(dock->tiles()[0]->previewLabel());
    click(dock->exportButton());
    pressImport({});
    ASSERT_EQ(seam.requests.size(), 2u);
    // A preset without a name is proposed as "MyPreset".
    EXPECT_EQ(seam.requests[0].startPath, outside.path() + "/MyPreset");
    EXPECT_EQ(seam.requests[1].startPath, outside.path());
    EXPECT_EQ(loadLastSetting("lastDialogPath"), "/last/folder");
    services.resultFolder.clear();
}

// A preset from elsewhere whose operators carry more slots than the program keeps and slider values far out
// of range is applied and rendered into its tile.
TEST_F(PresetExchangeTest, OutsidePresetIsAppliedAndRendered) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    const QString path = outside.filePath("wild.ini");
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("TimeStamp", 99);
        ini.setValue("DisplayName", "Wild");
        ini.setValue("Category", "user");
        const char* kernels[] = {"MP_calcPixelSharpen", "MP_calcPixelLocalContrast"};
        for (int i = 0; i < 2; ++i) {
            ini.beginGroup(QString::asprintf("Operator_%06d", i));
            ini.setValue("Kernel", kernels[i]);
            ini.setValue("eType", 1);
            ini.setValue("bActive", true);
            for (int j = 0; j < 12; ++j) {
                ini.beginGroup(QString("Parameter_%1").arg(j));
                ini.setValue("eType", 0);
                ini.beginWriteArray("pfValues", 4);
                for (int k = 0; k < 4; ++k) {
                    ini.setArrayIndex(k);
                    ini.setValue("uiValue", 4000000000u);
                }
                ini.endArray();
                ini.endGroup();
            }
            ini.endGroup();
        }
        ini.sync();
        ASSERT_EQ(ini.status(), QSettings::NoError);
    }
    ASSERT_EQ(HDRPresetsDockWidget::checkPresetFile(path), 0);
    giveSeries();
    build();
    pressImport({path});
    ASSERT_EQ(dock->tiles().size(), 2u);
    HDRPresetGroupBox* tile = dock->tiles().back();
    ASSERT_EQ(tile->stack()->m_operators.size(), 2u);
    for (const SOperator& op : tile->stack()->m_operators)
        EXPECT_LE(op.parameters.size(), size_t(MP_MAX_PARAMETER));
    tile->renderPreview();
    int width = 0, height = 0;
    CPostProcessing::thumbnailBufferSize(width, height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    ASSERT_NE(CPostProcessing::thumbnailBuffer(), nullptr);
    EXPECT_FALSE(tile->previewLabel()->pixmap().isNull());
}

} // namespace
