// The preset file: what save writes, what load accepts, and the names and layer flags the docks show.
#include "pipeline/CPostProcessing.h"
#include "operator_fixture.h"
#include "support/long_preset.h"
#include "support/small_tmpfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Saves and loads CPostProcessing stacks as real ini files and checks the written text, the stack
// read back and the reported errors. The fixture's tests work in a temporary folder: they build a
// stack with makeOperator or write ini text by hand with writeText, send it through save, saveAs,
// load or loadFrom, and compare. The file carries values as whole thousandths, so an expected
// number is the float times 1000, cut toward zero. The last two tests need no file: one installs a
// translator to check the shown names, the other reads the flags of operators held in memory.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // A file that cannot be opened gives a null string, which compares equal to the text of an
    // empty file; tests that must tell the two apart check existence or non-empty content as well.
    return QString::fromUtf8(f.readAll());
}

// ASSERT_TRUE leaves only this helper on failure, not the calling test, and it compiles here
// because the function returns void.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

using oktest::makeOperator;

// GoogleTest builds a new fixture for a test, so the folder starts empty and goes with its
// contents when the fixture is destroyed. Names can therefore repeat between tests without one
// seeing the other's files.
class PresetFileTest : public testing::Test {
  protected:
    QString path(const char* name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

// Two slots with three non-zero values are saved and compared as ini text. The numbers under
// pfValues count from 1, so pfValues[0] is entry 1, and "size" gives the full slot length of 256
// however few values were set.
TEST_F(PresetFileTest, SaveWritesTheFileLayout) {
    CPostProcessing pp;
    pp.setName("Kontrast");
    pp.setCategory("Klassisch");
    pp.m_timeStamp = 1234567;
    // 0.7f lies a little below 0.7, yet the file must say 700 and not 699; 3 becomes 3000 and 40
    // becomes 40000.
    SOperator op = makeOperator("MP_calcPixelSharpen", {{0, {0.7f}}, {5, {3.0f, 40.0f}}});
    op.iprecalcSmooth = 1;
    op.bCalcBW = true;
    pp.m_operators.push_back(op);
    // save() writes to the name set here and has no argument for it, unlike saveAs().
    pp.setFileName(path("a.ini"));
    ASSERT_TRUE(pp.save()) << pp.lastError().toStdString();

    const QString text = readText(path("a.ini"));
    const QStringList lines = text.split('\n');
    // Whole lines are compared, so "uiValue=700" is not satisfied by "uiValue=7000". The order of
    // the lines is not checked by this loop.
    for (const char* expected :
         {"TimeStamp=1234567", "DisplayName=Kontrast", "Category=Klassisch", "VersionMajor=1", "VersionMinor=14",
          "VersionBuild=2132", "VersionFamily=2", "[Operator_000000]", "Kernel=MP_calcPixelSharpen", "bActive=true",
          "bCalcBW=true", "bCalcGradation=false", "iprecalcSmooth=1", "Parameter_0\\eType=0",
          "Parameter_0\\pfValues\\1\\uiValue=700", "Parameter_0\\pfValues\\size=256", "Parameter_1\\eType=5",
          "Parameter_1\\pfValues\\1\\uiValue=3000", "Parameter_1\\pfValues\\2\\uiValue=40000"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
    // Zero values write no entry: slot 0 has one value, slot 1 two.
    EXPECT_EQ(text.count("uiValue="), 3);
    // Header keys stay out of the operator group.
    EXPECT_LT(text.indexOf("VersionFamily=2"), text.indexOf("[Operator_000000]"));
    // No temporary file left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Both operators are saved, loaded into a second object and compared field by field. The file
// keeps three decimals, so values may shrink by less than 0.001 but may not grow.
TEST_F(PresetFileTest, RoundTripKeepsValuesUpToTheTruncation) {
    CPostProcessing pp;
    pp.setName("Name");
    pp.setCategory("user");
    // The number lies above 2147483647, the largest signed 32-bit value, so it comes back only if
    // the time stamp is written and read as unsigned.
    pp.m_timeStamp = 4000000000u;
    // The values with more than three decimals show the cut: 0.12345 is stored as 123 and returns
    // as 0.123, 0.9999 is stored as 999 and returns as 0.999.
    SOperator a = makeOperator("MP_calcPixelTMmeandiff", {{0, {0.12345f, 0.5f}}, {2, {0.0f, 0.2f, 0.9999f}}});
    // The label is set only to show that it is not stored: it has to come back empty.
    a.label = "Beschriftung";
    a.eType = 0;
    // An operator of a later version (unknown here) keeps even values no control of this one sets.
    SOperator b = makeOperator("MP_calcPixelFutureSharpen", {{0, {1.0f}}, {0, {-0.25f}}, {6, {1.0f, 0.5f}}});
    // The second operator gets other flags and another eType than the first, so a reader that
    // mixed up the two groups would be noticed.
    b.bActive = false;
    b.bReadBWPoint = true;
    b.bCalcGradation = true;
    b.eType = 5;
    pp.m_operators = {a, b};
    ASSERT_TRUE(pp.saveAs(path("r.ini")));

    CPostProcessing back;
    back.setFileName(path("r.ini"));
    ASSERT_TRUE(back.load());
    EXPECT_EQ(back.m_name, "Name");
    EXPECT_EQ(back.m_category, "user");
    EXPECT_EQ(back.m_timeStamp, 4000000000u);
    ASSERT_EQ(back.m_operators.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const SOperator& in = pp.m_operators[i];
        const SOperator& out = back.m_operators[i];
        EXPECT_EQ(out.Kernel, in.Kernel);
        // The id is not compared with the one of the saved operator but with the one operatorId
        // derives from the kernel name, also for the unknown kernel.
        EXPECT_EQ(out.id, operatorId(in.Kernel));
        EXPECT_TRUE(out.label.isEmpty());
        EXPECT_EQ(out.eType, in.eType);
        EXPECT_EQ(out.bActive, in.bActive);
        EXPECT_EQ(out.bReadBWPoint, in.bReadBWPoint);
        EXPECT_EQ(out.bCalcBW, in.bCalcBW);
        EXPECT_EQ(out.bCalcGradation, in.bCalcGradation);
        ASSERT_EQ(out.parameters.size(), in.parameters.size());
        for (size_t j = 0; j < in.parameters.size(); ++j) {
            EXPECT_EQ(out.parameters[j].eType, in.parameters[j].eType);
            // The loop runs over the whole slot, not just the values given above, so entries left
            // out of the file because they are zero have to return as zero.
            for (int k = 0; k < MP_MAX_PARAMETERSETS; ++k) {
                const float v = in.parameters[j].pfValues[k];
                // The bound is one thousandth plus a little room for float rounding.
                EXPECT_NEAR(out.parameters[j].pfValues[k], v, 0.0010001f) << i << " " << j << " " << k;
                // Only the magnitude is held down, which means a cut toward zero for both signs.
                // Rounding would bring 0.9999 back as 1.0, within the bound above, but would fail
                // here.
                EXPECT_LE(std::fabs(out.parameters[j].pfValues[k]), std::fabs(v) + 1e-6f);
            }
        }
    }
    EXPECT_FLOAT_EQ(back.m_operators[0].parameters[0].pfValues[0], 0.123f);
    // The key is called uiValue, but a sign has to survive: -0.25 travels as -250.
    EXPECT_FLOAT_EQ(back.m_operators[1].parameters[1].pfValues[0], -0.25f);
}

// A name with no file behind it is not an error. load() returns true, and what the object held
// before, here one operator and the name "alt", has to be gone.
TEST_F(PresetFileTest, MissingFileLoadsAsAnEmptyStack) {
    CPostProcessing pp;
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {}));
    pp.setName("alt");
    pp.setFileName(path("none.ini"));
    EXPECT_TRUE(pp.load());
    EXPECT_TRUE(pp.m_operators.empty());
    EXPECT_TRUE(pp.m_name.isEmpty());
}

TEST_F(PresetFileTest, LoadingRules) {
    // Numbering gap, missing "bActive", and bad values of every kind.
    writeText(path("gap.ini"), "[General]\nTimeStamp=abc\nDisplayName=G\n"
                               "[Operator_000000]\nKernel=MP_calcPixelSharpen\neType=x\n"
                               "Parameter_0\\eType=0\nParameter_0\\pfValues\\size=99999999\n"
                               "Parameter_0\\pfValues\\1\\uiValue=700\nParameter_0\\pfValues\\2\\uiValue=zz\n"
                               "Parameter_0\\pfValues\\3\\uiValue=99999999999999\n"
                               "Parameter_1\\eType=0\nParameter_1\\pfValues\\size=-5\n"
                               "Parameter_1\\pfValues\\1\\uiValue=5\n"
                               "[Operator_000002]\nKernel=MP_calcPixelSharpen\nbActive=true\n");
    CPostProcessing pp;
    pp.setFileName(path("gap.ini"));
    ASSERT_TRUE(pp.load());
    // A time stamp that is no number reads as 0 and does not stop the load.
    EXPECT_EQ(pp.m_timeStamp, 0u);
    // Reading ends at the first missing number: there is no section 000001, so 000002 is never
    // reached although it is well formed.
    ASSERT_EQ(pp.m_operators.size(), 1u);
    const SOperator& op = pp.m_operators[0];
    // The first section has no "bActive" line, and an absent flag means off.
    EXPECT_FALSE(op.bActive);
    EXPECT_EQ(op.eType, 0);
    // A bad "size" does not cost the slot itself; both groups are there, with the values checked
    // next.
    ASSERT_EQ(op.parameters.size(), 2u);
    // The size of 99999999 is far beyond a slot, yet the entries within the slot are still read:
    // 700 gives 0.7.
    EXPECT_FLOAT_EQ(op.parameters[0].pfValues[0], 0.7f);
    // Text that is no number becomes 0, and so does the next entry, whose fourteen digits do not
    // fit into 32 bits.
    EXPECT_EQ(op.parameters[0].pfValues[1], 0.0f);
    EXPECT_EQ(op.parameters[0].pfValues[2], 0.0f);
    // With a size of -5 no entry counts, so the 5 stored under entry 1 does not show up as 0.005.
    EXPECT_EQ(op.parameters[1].pfValues[0], 0.0f);

    // Twelve parameter groups: ten slots.
    QByteArray twelve = "[Operator_000000]\nKernel=MP_calcPixelSharpen\nbActive=true\n";
    // Group j holds 100 + j thousandths, so a slot's value tells which group it came from. The
    // first arg() fills all the %1 markers with j, the second fills %2.
    for (int j = 0; j < 12; ++j)
        twelve += QStringLiteral("Parameter_%1\\eType=0\nParameter_%1\\pfValues\\size=256\n"
                                 "Parameter_%1\\pfValues\\1\\uiValue=%2\n")
                      .arg(j)
                      .arg(100 + j)
                      .toLatin1();
    writeText(path("twelve.ini"), twelve);
    CPostProcessing many;
    many.setFileName(path("twelve.ini"));
    ASSERT_TRUE(many.load());
    ASSERT_EQ(many.m_operators.size(), 1u);
    ASSERT_EQ(many.m_operators[0].parameters.size(), size_t(MP_MAX_PARAMETER));
    // Slot 9 holds 109 thousandths, the value of group 9. The groups 10 and 11 are dropped and
    // have not overwritten an earlier slot.
    EXPECT_FLOAT_EQ(many.m_operators[0].parameters[9].pfValues[0], 0.109f);
}

// Hand-written presets: what no control can set is held to the controls' range, kernels of the image model
// are refused with one line naming them, unknown operators stay untouched, and of a repeated section the
// first stands.
TEST_F(PresetFileTest, HandWrittenPresetsLoadWithinTheControlsReach) {
    // Sections 0 and 3 name refused kernels, 1, 2 and 4 are kept, and a second section 1 follows
    // at the end. In section 4 the group Parameter_1 stands before Parameter_0, so slots must be
    // filled by number and not by their order in the text.
    writeText(path("hand.ini"),
              "[Operator_000000]\nKernel=MP_calcPixelCombinedPrePass\nbActive=true\n"
              "[Operator_000001]\nKernel=MP_calcPixelSharpen\nbActive=true\n"
              "Parameter_0\\eType=0\nParameter_0\\pfValues\\size=256\nParameter_0\\pfValues\\1\\uiValue=1000000000\n"
              "Parameter_1\\eType=0\nParameter_1\\pfValues\\size=256\nParameter_1\\pfValues\\1\\uiValue=nan\n"
              "Parameter_2\\eType=5\nParameter_2\\pfValues\\size=256\nParameter_2\\pfValues\\1\\uiValue=99000\n"
              "Parameter_2\\pfValues\\2\\uiValue=-5000\n"
              "[Operator_000002]\nKernel=MP_calcPixelFromTheFuture\nbActive=true\n"
              "Parameter_0\\eType=0\nParameter_0\\pfValues\\size=256\nParameter_0\\pfValues\\1\\uiValue=7000000\n"
              "[Operator_000003]\nKernel=MP_calcPixelHDRaverage\nbActive=true\n"
              "[Operator_000004]\nKernel=MP_calcPixelTMmeandiff\nbActive=true\n"
              "Parameter_1\\eType=0\nParameter_1\\pfValues\\size=256\nParameter_1\\pfValues\\1\\uiValue=500\n"
              "Parameter_0\\eType=0\nParameter_0\\pfValues\\size=256\nParameter_0\\pfValues\\1\\uiValue=4294967\n"
              "[Operator_000001]\nKernel=MP_calcPixelReExposePicture\nbActive=false\n");
    CPostProcessing pp;
    pp.setFileName(path("hand.ini"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(pp.load());
    const std::string console = testing::internal::GetCapturedStdout();

    // A refused section is stepped over, unlike a gap in the numbering, which ends the reading.
    // The kept operators move up: index 0, 1 and 2 come from the sections 1, 2 and 4.
    ASSERT_EQ(pp.m_operators.size(), 3u);
    const SOperator& sharpen = pp.m_operators[0];
    EXPECT_EQ(sharpen.Kernel, "MP_calcPixelSharpen");
    // The repeated section says bActive=false and names another kernel, so this flag and the
    // kernel name would both change if the later section won or were merged in.
    EXPECT_TRUE(sharpen.bActive) << "the first section stands";
    // The wanted values follow from the thousandths in the text and the control's range:
    // 1000000000 is 1e6 and is held to 1, 99000 is 99 and held to 31, -5000 is -5 and held to 0.
    // The unknown operator has no range to hold it, so 7000000 stays 7000, and 500 is in range and
    // stays 0.5.
    struct Case {
        const char* what;
        float value;
        float want;
    } cases[] = {{"slider 1e6", sharpen.parameters[0].pfValues[0], 1.0f},
                 {"slider NaN", sharpen.parameters[1].pfValues[0], 0.0f},
                 {"blend mode 99", sharpen.parameters[2].pfValues[0], 31.0f},
                 {"opacity -5", sharpen.parameters[2].pfValues[1], 0.0f},
                 {"unknown operator", pp.m_operators[1].parameters[0].pfValues[0], 7000.0f},
                 {"TMmeandiff radius", pp.m_operators[2].parameters[0].pfValues[0], 1.0f},
                 {"TMmeandiff in range", pp.m_operators[2].parameters[1].pfValues[0], 0.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.value, c.want) << c.what;
    EXPECT_EQ(pp.m_operators[1].Kernel, "MP_calcPixelFromTheFuture");

    // The line lists the refused kernels in section order and ends after the second. The kernel of
    // the repeated section must not be in it, since that section is not read at all.
    const std::string refused = "hand.ini: kernels that are no post-processing operators are skipped: "
                                "MP_calcPixelCombinedPrePass, MP_calcPixelHDRaverage\n";
    EXPECT_NE(console.find(refused), std::string::npos) << console;
    EXPECT_NE(console.find("hand.ini: the section [Operator_000001] appears more than once; the first one is used\n"),
              std::string::npos)
        << console;

    // A re-save keeps the unknown operator and its value.
    ASSERT_TRUE(pp.saveAs(path("again.ini")));
    CPostProcessing again;
    again.setFileName(path("again.ini"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(again.load());
    // A silent load shows that the re-saved file no longer holds the refused kernels or the
    // repeated section.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(again.m_operators.size(), 3u);
    EXPECT_EQ(again.m_operators[1].Kernel, "MP_calcPixelFromTheFuture");
    EXPECT_FLOAT_EQ(again.m_operators[1].parameters[0].pfValues[0], 7000.0f);
}

// Two saves to one path: the first creates the file and takes its mode from the umask, the second
// replaces it and has to carry the mode over.
TEST_F(PresetFileTest, NewPresetsFollowTheUmaskAndOldOnesKeepTheirMode) {
    CPostProcessing pp;
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}}));
    // The umask belongs to the whole process, so it is put back right after the save and before
    // any check can leave the test. With 077 a file asked for with 0666 gets 0600.
    const mode_t previous = ::umask(077);
    const bool saved = pp.saveAs(path("new.ini"));
    ::umask(previous);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("new.ini")).constData(), &st), 0);
    // st_mode also holds the file type, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // 0640 is neither the 0600 from before nor the 0644 a common umask of 022 would give, so it
    // can only be there after the save if it was taken from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(path("new.ini")).constData(), 0640), 0);
    ASSERT_TRUE(pp.saveAs(path("new.ini")));
    ASSERT_EQ(::stat(QFile::encodeName(path("new.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// loadFrom() adds a file's operators behind those already held and takes nothing else from it, and
// saveAs() writes elsewhere without changing the object's own file name.
TEST_F(PresetFileTest, LoadFromAppendsAndSaveAsKeepsThePath) {
    CPostProcessing three;
    for (const char* k : {"MP_calcPixelSharpen", "MP_calcPixelBasicTools", "MP_calcPixelAddGrain"})
        three.m_operators.push_back(makeOperator(k, {{0, {0.3f}}}));
    three.setName("Drei");
    ASSERT_TRUE(three.saveAs(path("three.ini")));
    EXPECT_TRUE(three.fileName().isEmpty());

    CPostProcessing pp;
    pp.setName("Zwei");
    pp.setCategory("Kat");
    pp.m_timeStamp = 7;
    pp.setFileName(path("own.ini"));
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {}));
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {}));
    // Two operators are held and three come from the file, which makes five; index 4 is the last
    // of the file's three.
    ASSERT_TRUE(pp.loadFrom(path("three.ini")));
    EXPECT_EQ(pp.m_operators.size(), 5u);
    EXPECT_EQ(pp.m_operators[4].Kernel, "MP_calcPixelAddGrain");
    // The file has its own name, "Drei", and its own header, but name, category, time stamp and
    // file name of the receiving stack must stand.
    EXPECT_EQ(pp.m_name, "Zwei");
    EXPECT_EQ(pp.m_category, "Kat");
    EXPECT_EQ(pp.m_timeStamp, 7u);
    EXPECT_EQ(pp.fileName(), path("own.ini"));
    // The append switch must be off after the call, so that it does not carry over into a later
    // load().
    EXPECT_FALSE(pp.m_bAppendOnLoad);

    ASSERT_TRUE(pp.saveAs(path("copy.ini")));
    EXPECT_EQ(pp.fileName(), path("own.ini"));
    // Setting a file name creates nothing, and the copy must not have gone to the object's own
    // path.
    EXPECT_FALSE(QFile::exists(path("own.ini")));
}

// Two errors that need no full disk: a save without a file name, which must also give a text, and
// a path that treats a plain file as a folder.
TEST_F(PresetFileTest, FailedWritesAreReported) {
    CPostProcessing noName;
    EXPECT_FALSE(noName.save());
    EXPECT_FALSE(noName.lastError().isEmpty());

    writeText(path("plain"), "x");
    CPostProcessing underFile;
    EXPECT_FALSE(underFile.saveAs(path("plain") + "/p.ini"));
    EXPECT_EQ(readText(path("plain")), "x");
}

// On a full disk the new preset cannot be written: the old file stays byte for byte and nothing is left beside it.
TEST_F(PresetFileTest, FailedWriteLeavesTheOldFile) {
    // The test needs a small file system of its own; where it cannot be mounted the test is
    // skipped rather than failed.
    const oktest::SmallTmpfs disk(path("small"), "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    CPostProcessing good;
    good.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}}));
    const QString target = disk.path() + "/p.ini";
    // The old file has to exist before the disk is filled; it is what the failed write below must
    // not touch.
    ASSERT_TRUE(good.saveAs(target));
    const QString before = readText(target);
    disk.fill();

    CPostProcessing other;
    other.setName("neu");
    // Forty operators with two slots make a text much longer than the old file, so the space of
    // the old file alone would not hold it.
    for (int i = 0; i < 40; ++i)
        other.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{0, {0.25f}}, {1, {0.75f}}}));
    EXPECT_FALSE(other.saveAs(target));
    EXPECT_FALSE(other.lastError().isEmpty());
    EXPECT_EQ(readText(target), before);
    // The listing below allows p.ini alone, so the space-filling content has to be gone first. The
    // old text is compared before this, while the disk is still full.
    ASSERT_TRUE(disk.drain());
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList() << "p.ini");
}

// The same failure without a full disk: a folder stands where the preset goes, which no write replaces (also
// for root). The write reports it, the folder and its file stay as they were and nothing is left beside.
TEST_F(PresetFileTest, FailedWriteLeavesWhatStandsAtThePath) {
    // The preset's own path is made a folder with a file in it, so putting a file in its place has
    // to fail.
    const QString target = path("p.ini");
    ASSERT_TRUE(QDir().mkpath(target));
    CPostProcessing good;
    good.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}}));
    ASSERT_TRUE(good.saveAs(target + "/inside.ini"));
    const QString before = readText(target + "/inside.ini");

    CPostProcessing other;
    other.setName("neu");
    other.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{0, {0.25f}}, {1, {0.75f}}}));
    EXPECT_FALSE(other.saveAs(target));
    EXPECT_FALSE(other.lastError().isEmpty());
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(readText(target + "/inside.ini"), before);
    // Files and folders are both listed, hidden ones too, so a leftover temporary of either kind
    // would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList() << "p.ini");
}

// A preset file is read once, by descriptor, without waiting on anything: a pipe nobody writes, a folder, a
// file beyond the size bound are refused at once, a missing name says so, and a regular file gives its bytes.
TEST_F(PresetFileTest, APresetFileIsReadOnceAndNeverWaitedOn) {
    writeText(path("good.ini"), "[General]\nDisplayName=G\n");
    // One byte above the bound, made of line breaks only, so its size and not its content is what
    // refuses it.
    writeText(path("large.ini"), QByteArray(CPostProcessing::kMaxPresetFileSize + 1, '\n'));
    // Opening a pipe for reading in the ordinary way blocks until somebody opens it for writing,
    // and nobody does here. A reader that waits would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.ini")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.ini")));
    ASSERT_EQ(::symlink(QFile::encodeName(path("good.ini")).constData(), QFile::encodeName(path("link.ini")).constData()), 0);
    struct Case {
        const char* name;
        bool read, missing;
    };
    const Case cases[] = {{"good.ini", true, false},  {"link.ini", true, false},  {"pipe.ini", false, false},
                          {"folder.ini", false, false}, {"large.ini", false, false}, {"none.ini", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        // The flag starts as the opposite of the wanted answer, so the check below passes only if
        // the function sets it in that case.
        bool missing = !c.missing;
        EXPECT_EQ(CPostProcessing::readPresetFile(path(c.name), &bytes, &missing), c.read);
        EXPECT_EQ(missing, c.missing);
        if (c.read) {
            EXPECT_EQ(bytes, "[General]\nDisplayName=G\n");
        }
        // The reader takes the same file the same way; a pipe is refused, not waited on.
        CPostProcessing stack;
        stack.setFileName(path(c.name));
        // For load() a missing file is an empty stack and thus a success, while a pipe, a folder
        // or an oversized file makes it fail.
        EXPECT_EQ(stack.load(), c.read || c.missing);
    }
}

// A preset holds at most kMaxPresetOperators operators on every road. No stack beyond the bound is written
// (what stands at the path stays); a file beyond it is no preset to the file test, the text test and the
// reader, which leaves the stack as it was, appending or not. At the bound everything is a preset.
TEST_F(PresetFileTest, NoRoadTakesMoreOperatorsThanAPresetHolds) {
    const int bound = CPostProcessing::kMaxPresetOperators;
    // The same steps run once at the bound and once one above it; "fits" turns the expectations
    // round.
    for (const int count : {bound, bound + 1}) {
        SCOPED_TRACE(count);
        const bool fits = count <= bound;

        CPostProcessing stack;
        stack.setName("Lang");
        stack.m_operators.assign(size_t(count), makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}}));
        EXPECT_EQ(stack.isBeyondOperatorBound(), !fits);
        const QString written = path("written.ini");
        // An older file with known content is put there first, so a refused save can be told from
        // one that emptied the file.
        writeText(written, "alt");
        EXPECT_EQ(stack.saveAs(written), fits);
        if (!fits) {
            EXPECT_EQ(readText(written), "alt");
            EXPECT_TRUE(stack.lastError().contains(QString("%1 operators").arg(count))) << stack.lastError().toStdString();
            EXPECT_TRUE(QDir(dir.path()).entryList({".written.ini*"}, QDir::Files | QDir::Hidden).isEmpty());
        }

        const QByteArray text = oktest::presetText("Lang", "user", count);
        // The text has to stay under the size bound, otherwise the refusal could come from its
        // length and not from the number of operators.
        ASSERT_LT(text.size(), CPostProcessing::kMaxPresetFileSize);
        const QString file = path("file.ini");
        writeText(file, text);
        EXPECT_EQ(CPostProcessing::presetFileProblem(file),
                  fits ? QString() : QString("no preset file (more than %1 operators)").arg(bound));
        // The text test and the file test must give the same wording, including the empty string
        // at the bound.
        EXPECT_EQ(CPostProcessing::presetTextProblem(text), CPostProcessing::presetFileProblem(file));

        CPostProcessing reader;
        reader.setName("vorher");
        // One operator of another kind and another name stand for the old state: they are replaced
        // by a good file and untouched by a refused one.
        reader.m_operators.push_back(makeOperator("MP_calcPixelBlur", {}));
        reader.setFileName(file);
        EXPECT_EQ(reader.load(), fits);
        EXPECT_EQ(reader.m_operators.size(), fits ? size_t(count) : 1u);
        EXPECT_EQ(reader.m_name, fits ? "Lang" : "vorher");
        EXPECT_EQ(reader.fileName(), file);

        CPostProcessing appending;
        appending.m_operators.push_back(makeOperator("MP_calcPixelBlur", {}));
        EXPECT_EQ(appending.loadFrom(file), fits);
        // The bound applies to what the file holds, not to the sum: at the bound the stack ends
        // with one operator more than a preset may hold.
        EXPECT_EQ(appending.m_operators.size(), fits ? size_t(count) + 1 : 1u);
    }
    // Text beyond the size bound is no preset either, whatever it holds.
    const QByteArray padded = oktest::presetText("Kurz", "user", 1) +
                              QByteArray(int(CPostProcessing::kMaxPresetFileSize), ';');
    // A preset that is good by itself is made too long by padding; the next line shows that the
    // same text without the padding is accepted.
    EXPECT_FALSE(CPostProcessing::presetTextProblem(padded).isEmpty());
    EXPECT_TRUE(CPostProcessing::presetTextProblem(oktest::presetText("Kurz", "user", 1)).isEmpty());
}

// A translator with two fixed entries, one under the context for preset names and one under the
// context for categories. For anything else it returns a null string, which makes Qt fall back to
// the source text.
class TableTranslator : public QTranslator {
  public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) == "PPPreset" && QByteArray(source) == "Weich")
            return QStringLiteral("Soft");
        if (QByteArray(context) == "PPPresetCategory" && QByteArray(source) == "Porträt")
            return QStringLiteral("Portrait");
        return QString();
    }
    // QTranslator counts as empty until it has loaded a translation file. This one answers from
    // code, so it has to say that it has something to offer.
    bool isEmpty() const override { return false; }
};

// The full name is the translated category, a space and the translated name, or the name alone
// when there is no category. Installing needs a running application object, and the translator is
// taken out again at the end because it is local to this test.
TEST(PresetNames, DisplayNamesTranslateExceptUserPresets) {
    TableTranslator translator;
    QCoreApplication::installTranslator(&translator);
    CPostProcessing pp;
    pp.setName("Weich");
    EXPECT_EQ(pp.displayName(), "Soft");
    EXPECT_EQ(pp.fullDisplayName(), "Soft");
    pp.setCategory("Porträt");
    EXPECT_EQ(pp.fullDisplayName(), "Portrait Soft");
    // A name that names its category already is not preceded by it again.
    pp.setName("Soft portrait");
    // The comparison uses the translated category and ignores case: "Portrait" is found in "Soft
    // portrait".
    EXPECT_EQ(pp.fullDisplayName(), "Soft portrait");
    pp.setName("Weich");
    pp.setCategory("user");
    // With the category "user" the name is the user's own text, so "Weich" stays although the
    // table has an entry for it.
    EXPECT_EQ(pp.displayName(), "Weich");
    EXPECT_EQ(pp.fullDisplayName(), "user Weich");
    QCoreApplication::removeTranslator(&translator);
}

// The expected numbers are sums of bits. From the cases, 1 goes with a layer slot (type 5) whose
// first value is 3, while 0.9 is not enough; 2 goes with a mask slot (type 6) holding a non-zero
// value, negative or in ninth place too; 4 means no layer slot. Operator 0 gives 1 + 2 = 3,
// operator 2 gives 4 + 2 = 6, and an index outside the stack gives 4 like an operator without
// slots.
TEST(PresetFlags, OperatorFlagsOfLayerAndMaskSlots) {
    CPostProcessing pp;
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}, {5, {3.0f, 100.0f}}, {6, {1.0f}}}));
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{5, {0.0f, 100.0f}}, {6, {}}}));
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}, {6, {0, 0, 0, 0, 0, 0, 0, 0, -1.0f}}}));
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {}));
    pp.m_operators.push_back(makeOperator("MP_calcPixelSharpen", {{5, {0.9f, 50.0f}}}));
    const struct {
        int index;
        int flags;
    } cases[] = {{0, 3}, {1, 0}, {2, 6}, {3, 4}, {4, 0}, {-1, 4}, {5, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(pp.operatorFlags(c.index), c.flags) << c.index;
}

} // namespace
