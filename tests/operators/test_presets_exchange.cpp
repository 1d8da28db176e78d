// The presets dock's exchange with the outside: the import test of a preset file, the import through the dialog
// seam with its report and its effect on the dock, its failures, and the export of the highlighted preset.
#include "presets_dock_support.h"

#include "model/services/HDRStatistic.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/LastSaveSettings.h"
#include "support/exfat_disk.h"
#include "support/small_tmpfs.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A preset that cannot be written into the settings folder is a sound file all the same: the report names
// it apart from the faulty ones, with the reason, and no tile comes.
TEST_F(PresetExchangeTest, AFailedWriteIsReportedWithItsReasonAndAddsNoTile) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    const QString settings = QDir::cleanPath(userFolder());
    const struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"settings folder taken by a file", "es gibt keinen Ordner „"},
        {"full disk", "auf dem Datenträger ist kein Platz mehr frei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.requests.clear();
        std::unique_ptr<oktest::SmallTmpfs> disk;
        if (std::string(c.name) == "full disk") {
            QDir().mkpath(settings);
            disk = std::make_unique<oktest::SmallTmpfs>(settings, "size=64k");
            if (!disk->mounted())
                GTEST_SKIP() << disk->skipReason();
        } else {
            QDir(settings).removeRecursively();
            QDir().mkpath(QFileInfo(settings).path());
            QFile taken(settings);
            ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        }
        build();
        countUses();
        if (disk)
            disk->fill();
        const QString a = outsidePreset("a.ini", {"Neu", "user", 7, 2});
        const QString b = outsideFile("b.ini", "Other=1\n");

        pressImport({a, b});

        ASSERT_EQ(reports().size(), 1u);
        const IDialogSeam::Question q = reports()[0].question;
        EXPECT_TRUE(q.text.startsWith("Fehlerhafte Presets: b.ini  \r\n\r\nNicht gespeicherte Presets: a.ini (" +
                                      QString::fromUtf8(c.reason)))
            << q.text.toStdString();
        EXPECT_TRUE(q.text.endsWith(")  ")) << q.text.toStdString();
        EXPECT_EQ(q.icon, QMessageBox::Warning);
        EXPECT_EQ(dock->tiles().size(), 1u);
        EXPECT_EQ(uses("m_iPresetsImported"), 0);
        EXPECT_FALSE(QFileInfo::exists(settings + "/orvanepp_vu_000000.ini"));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        disk.reset();
        if (QFileInfo(settings).isFile())
            QFile::remove(settings);
    }
}

// Neither a named pipe nor a file far larger than any preset is opened as one: both are faulty at once, and
// nothing of them reaches the settings folder.
TEST_F(PresetExchangeTest, APipeOrAnOversizedFileIsFaultyAtOnce) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    const QString pipe = outside.filePath("pipe.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Should the pipe be opened after all, a writer answers with a sound preset, so the wrong answer shows
    // as an import instead of a test that never ends.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const QByteArray preset = QByteArray("TimeStamp=7\nDisplayName=Rohr\nCategory=user\n") + kOwnVersion;
        while (!stop) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                (void)!::write(fd, preset.constData(), size_t(preset.size()));
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // A sound header, then junk keys up to just past the limit.
    QByteArray big = QByteArray("TimeStamp=8\nDisplayName=Riese\nCategory=user\n") + kOwnVersion;
    while (big.size() <= CPostProcessing::kMaxPresetFileSize)
        big += "junk" + QByteArray::number(big.size()) + "=0123456789abcdef0123456789abcdef\n";
    const QString oversized = outsideFile("big.ini", big);
    // At the limit it is still read.
    QByteArray atLimit = QByteArray("TimeStamp=9\nDisplayName=Gross\nCategory=user\n") + kOwnVersion +
                         "[Padding]\nfill=";
    atLimit += QByteArray(int(CPostProcessing::kMaxPresetFileSize - atLimit.size() - 1), 'x') + "\n";
    ASSERT_EQ(atLimit.size(), CPostProcessing::kMaxPresetFileSize);
    const QString limit = outsideFile("limit.ini", atLimit);

    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(pipe), 3);
    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(oversized), 3);
    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(limit), 0);
    build();
    pressImport({pipe, oversized, limit});
    stop = true;
    writer.join();

    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].question.text, "Importierte Presets: limit.ini  \r\n\r\nFehlerhafte Presets: pipe.ini  big.ini  ");
    ASSERT_EQ(dock->tiles().size(), 2u);
    // The imported copy keeps what a preset holds, nothing else.
    const QString copy = userFolder() + "orvanepp_vu_000000.ini";
    EXPECT_LT(QFileInfo(copy).size(), 1024);
    QSettings ini(copy, QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Category", "DisplayName", "TimeStamp", "VersionBuild", "VersionFamily",
                                 "VersionMajor", "VersionMinor"}));
    EXPECT_EQ(ini.value("DisplayName").toString(), "Gross");
    // Besides the copy only the remembered preset folder.
    EXPECT_EQ(QDir(userFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              (QStringList{"lastsaveformat.ini", "orvanepp_vu_000000.ini"}));
    EXPECT_EQ(loadLastSetting("lastPresetPath"), outside.path());
}

// An oversized preset that already lies in the settings folder is left out at the start instead of being
// read at every start; the duplicate search passes over it too.
TEST_F(PresetExchangeTest, AnOversizedInstalledPresetIsLeftOut) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    userPreset(0, {"Meins", "user", 20, 1});
    QByteArray big = QByteArray("TimeStamp=8\nDisplayName=Riese\nCategory=user\n") + kOwnVersion;
    while (big.size() <= CPostProcessing::kMaxPresetFileSize)
        big += "junk" + QByteArray::number(big.size()) + "=0123456789abcdef0123456789abcdef\n";
    {
        QFile f(userFolder() + "orvanepp_vu_000001.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(big), big.size());
    }
    build();
    ASSERT_EQ(dock->tiles().size(), 2u);
    EXPECT_EQ(dock->tiles()[1]->stack()->fileName(), userFolder() + "orvanepp_vu_000000.ini");
    CPostProcessing stack;
    stack.setFileName(userFolder() + "orvanepp_vu_000001.ini");
    EXPECT_FALSE(stack.load());
    // A small preset with the oversized one's identity is no duplicate of it.
    const QString same = outsideFile("same.ini", QByteArray("TimeStamp=8\nDisplayName=Riese\nCategory=user\n") + kOwnVersion);
    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(same), 0);
}

// A file under the size limit can still hold far more operators than any stack; each would run for every
// tile preview. Such a file is faulty on import and left out at the start, with its reason; a stack at the
// bound is still a preset on both roads.
TEST_F(PresetExchangeTest, APresetWithMoreOperatorsThanAnyStackIsFaulty) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    const int bound = CPostProcessing::kMaxPresetOperators;
    const QString atBound = outsidePreset("atbound.ini", {"Lang", "user", 7, bound});
    const QString beyond = outsidePreset("beyond.ini", {"Zu lang", "user", 8, bound + 1});
    ASSERT_LT(QFileInfo(beyond).size(), CPostProcessing::kMaxPresetFileSize);
    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(atBound), 0);
    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(beyond), 3);

    build();
    pressImport({beyond, atBound});
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].question.text,
              "Importierte Presets: atbound.ini  \r\n\r\nFehlerhafte Presets: beyond.ini  ");
    ASSERT_EQ(dock->tiles().size(), 2u);
    EXPECT_EQ(dock->tiles()[1]->stack()->m_operators.size(), size_t(bound));
    EXPECT_EQ(QDir(userFolder()).entryList({"orvanepp_vu_*.ini"}, QDir::Files), QStringList{"orvanepp_vu_000000.ini"});
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Installed in the settings folder by hand, it is left out at the next start with its reason, and the
    // duplicate search passes over it.
    ASSERT_TRUE(QFile::copy(beyond, userFolder() + "orvanepp_vu_000001.ini"));
    testing::internal::CaptureStdout();
    build();
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(dock->tiles().size(), 2u);
    EXPECT_EQ(dock->tiles()[1]->stack()->fileName(), userFolder() + "orvanepp_vu_000000.ini");
    EXPECT_NE(console.find(QString(QDir::toNativeSeparators(userFolder()) + "orvanepp_vu_000001.ini: left out, no "
                                   "preset file (more than %1 operators)\n")
                               .arg(bound)
                               .toStdString()),
              std::string::npos)
        << console;
    const QString sameHeader = outsidePreset("same.ini", {"Zu lang", "user", 8, 1});
    EXPECT_EQ(HDRPresetsDockWidget::checkPresetFile(sameHeader), 0);
}

TEST_F(PresetExchangeTest, ExportWritesTheHighlightedStack) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    factoryPreset("orvanepp_v3_b.ini", {"Zwei", "landscape", 43, 3});
    build();
    countUses();
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/last"));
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
    EXPECT_EQ(reports()[0].question.text, "Die Voreinstellung konnte nicht gespeichert werden: der Name "
                                          "„folder.ini“ ist durch einen Ordner belegt.");
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_EQ(uses("m_iPresetsExported"), 1);
}

// A preset exported onto a real exFAT disk over a file of that name (the dialog asked about it): it replaces the
// file whole, though the disk's file system has no second links and no exchange of two names.
TEST_F(PresetExchangeTest, ExportReplacesAFileOnAnExfatDisk) {
    oktest::ExfatDisk disk(outside.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    factoryPreset("orvanepp_v3_b.ini", {"Zwei", "landscape", 43, 3});
    build();
    const QString target = disk.path() + "/export.ini";
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_EQ(old.write("[General]\nDisplayName=Alt\n"), 26);
    old.close();
    click(dock->tiles()[0]->previewLabel());
    seam.answerFile(target);
    click(dock->exportButton());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(QSettings(target, QSettings::IniFormat).value("DisplayName").toString(), "Zwei");
    CPostProcessing exported;
    exported.setFileName(target);
    ASSERT_TRUE(exported.load());
    EXPECT_EQ(exported.m_operators.size(), 3u);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"export.ini"});
}

// Records the file dialogs as its base does, but asks its questions with the real box.
class RealQuestionsSeam : public RecordingDialogSeam {
public:
    Answer ask(QWidget* parent, const Question& question) override {
        RecordingDialogSeam::ask(parent, question);
        return IDialogSeam::ask(parent, question);
    }
};

// Answers the next question box through its window, keeping its text.
class BoxAnswerer {
public:
    explicit BoxAnswerer(bool accept) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, accept] {
            auto* box = dynamic_cast<HDRMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            m_poll.stop();
            text = box->text();
            QPushButton* button = accept ? box->acceptButton() : box->rejectButton();
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, button->mapTo(box, button->rect().center()));
        });
        m_poll.start(10);
    }
    QString text;

private:
    QTimer m_poll;
};

// The export gives a name typed without an ending the ".ini" the import looks for; the replace question then
// concerns the completed name, asked in the real box.
TEST_F(PresetExchangeTest, ExportCompletesTheIniEnding) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 2});
    build();
    countUses();
    click(dock->tiles()[0]->previewLabel());
    const struct Case {
        const char* typed;
        const char* written;
    } cases[] = {
        {"Natürlich ausgewogen", "Natürlich ausgewogen.ini"},
        {"Portrait 1.5", "Portrait 1.5.ini"},
        {"Weich. Warm", "Weich. Warm.ini"},
        {"mit Punkt.", "mit Punkt.ini"},
        {"schon.ini", "schon.ini"},
        {"anders.txt", "anders.txt"},
    };
    int exported = 0;
    for (const Case& c : cases) {
        const QString typed = outside.filePath(QString::fromUtf8(c.typed));
        const QString written = outside.filePath(QString::fromUtf8(c.written));
        seam.answerFile(typed);
        click(dock->exportButton());
        EXPECT_TRUE(QFileInfo(written).isFile()) << c.written;
        if (typed != written) {
            EXPECT_FALSE(QFileInfo::exists(typed)) << c.typed;
        }
        EXPECT_EQ(uses("m_iPresetsExported"), ++exported);
    }
    EXPECT_TRUE(reports().empty());
    // What the import's filter shows.
    EXPECT_EQ(QDir(outside.path()).entryList({"*.ini"}, QDir::Files, QDir::Name),
              (QStringList{"Natürlich ausgewogen.ini", "Portrait 1.5.ini", "Weich. Warm.ini", "mit Punkt.ini",
                           "schon.ini"}));

    // Typed again without the ending: the question is about the completed name; No keeps the file.
    const QString completed = outside.filePath("Natürlich ausgewogen.ini");
    {
        QFile f(completed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old\n");
    }
    RealQuestionsSeam real;
    IDialogSeam::install(&real);
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        real.answerFile(outside.filePath("Natürlich ausgewogen"));
        BoxAnswerer answerer(accept);
        click(dock->exportButton());
        EXPECT_EQ(answerer.text, "Die Datei \"Natürlich ausgewogen.ini\" existiert bereits. Ersetzen?");
        EXPECT_EQ(oktest::readBytes(completed) == "old\n", !accept);
        EXPECT_EQ(uses("m_iPresetsExported"), exported + (accept ? 1 : 0));
    }
    IDialogSeam::install(&seam);
    EXPECT_EQ(QSettings(completed, QSettings::IniFormat).value("DisplayName").toString(), "Eins");
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("Natürlich ausgewogen")));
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

// With nothing remembered both dialogs start at home, never at the root. A preset file chosen in either makes
// its folder the start of both, while the shared dialog folder stays as it was; a remembered folder that is
// gone gives way to the shared one, and that to home.
TEST_F(PresetExchangeTest, DialogsStartInTheFolderLastUsedForPresets) {
    factoryPreset("orvanepp_v3_a.ini", {"Eins", "natural", 42, 1});
    build();
    click(dock->tiles()[0]->previewLabel());
    const QString home = QDir::homePath();
    // The folder part of the export's start path, checked to end in the proposed name.
    const auto exportStart = [&] {
        click(dock->exportButton());
        const QString start = seam.of(Kind::SaveFile).back().startPath;
        EXPECT_TRUE(start.endsWith("/" + dock->selectedPreset()->stack()->fullDisplayName())) << start.toStdString();
        return QFileInfo(start).path();
    };
    const auto importStart = [&] {
        pressImport({});
        return seam.of(Kind::OpenFiles).back().startPath;
    };
    ASSERT_NE(home, "/");
    EXPECT_EQ(exportStart(), home);
    EXPECT_EQ(importStart(), home);

    const QString presets = outside.filePath("presets");
    ASSERT_TRUE(QDir().mkpath(presets));
    seam.answerFile(presets + "/mine.ini");
    click(dock->exportButton());
    ASSERT_TRUE(QFileInfo(presets + "/mine.ini").isFile());
    EXPECT_EQ(exportStart(), presets);
    EXPECT_EQ(importStart(), presets);

    const QString received = outside.filePath("received");
    ASSERT_TRUE(QDir().mkpath(received));
    pressImport({outsidePreset("received/r.ini", {"Neu", "user", 7, 1})});
    EXPECT_EQ(exportStart(), received);
    EXPECT_TRUE(loadLastSetting("lastDialogPath").isEmpty());

    ASSERT_TRUE(QDir(received).removeRecursively());
    EXPECT_EQ(exportStart(), home);
    ASSERT_TRUE(saveLastSetting(presets, "lastDialogPath", false));
    EXPECT_EQ(exportStart(), presets);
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
