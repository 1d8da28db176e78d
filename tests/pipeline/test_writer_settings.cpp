// "lastsaveformat.ini": the dialog folder, the format index with its preselected filter and the filter list.
#include "model/services/CApplicationSettings.h"
#include "pipeline/LastSaveSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace {

// Checks that save settings written through one call come back through the others, with the ini
// file on disk as the only state between them. Storing a path's ending changes the format index,
// which in turn picks a filter text; folders go through a separate key. The fixture deletes the
// file around each test, since a leftover key would change the expected defaults.
QString iniPath() { return CApplicationSettings::settingsFolder() + "lastsaveformat.ini"; }

class LastSaveSettingsTest : public testing::Test {
  protected:
    void SetUp() override { QFile::remove(iniPath()); }
    void TearDown() override { QFile::remove(iniPath()); }
};

TEST_F(LastSaveSettingsTest, FormatIndexFollowsTheSavedEnding) {
    // With no file at all the index is 1; a file that merely lacks the key gives 0, as the next
    // test shows.
    EXPECT_EQ(lastSavedFormatIndex(), 1u);
    EXPECT_EQ(preselectedFilter(1), QString("Jpeg 8-Bit (*.jpg)"));
    EXPECT_EQ(loadLastSetting("lastDialogPath"), QString());

    storeSavedFormat("/p/x.png");
    EXPECT_EQ(lastSavedFormatIndex(), 7u);
    EXPECT_EQ(preselectedFilter(7), QString("PNG 16-Bit (*.png)"));

    storeSavedFormat("/p/x.exr");
    EXPECT_EQ(lastSavedFormatIndex(), 4u);
    const QStringList offered = saveDialogFilterList().split(";;");
    EXPECT_EQ(offered.size(), 5);
    EXPECT_FALSE(offered.contains(preselectedFilter(4))); // the dialog starts with its first filter
    EXPECT_EQ(offered.first(), QString("TIF 8-Bit (*.tif)"));

    // Endings match case-sensitively and whole. An unknown one leaves the stored index untouched,
    // so the 4 expected here is the one left by x.exr above.
    for (const char* unknown : {"/p/x.TIF", "/p/x.jpeg", "/p/x"}) {
        storeSavedFormat(unknown);
        EXPECT_EQ(lastSavedFormatIndex(), 4u) << unknown;
    }
    storeSavedFormat("/p/x.tif32");
    EXPECT_EQ(lastSavedFormatIndex(), 5u);
    EXPECT_EQ(preselectedFilter(9), QString());
}

TEST_F(LastSaveSettingsTest, FileWithoutTheKeyGivesIndexZero) {
    // This write creates the file with the folder key alone, so the index default for a missing
    // file no longer applies.
    ASSERT_TRUE(saveLastSetting("/home/u/pics/a.jpg", "lastDialogPath", true));
    EXPECT_EQ(lastSavedFormatIndex(), 0u);
    EXPECT_EQ(loadLastSetting("lastDialogPath"), QString("/home/u/pics"));
    EXPECT_EQ(loadLastSetting("missing"), QString());
}

TEST_F(LastSaveSettingsTest, DialogPathTakesSlashesAndCutsTheFileName) {
    struct Case {
        const char* value;
        bool cut;
        const char* stored;
    } cases[] = {
        {"C:\\a\\b\\c.jpg", true, "C:/a/b"},
        {"C:\\a\\b", false, "C:/a/b"},
        {"noslash.jpg", true, "noslash.jpg"},
        {"/x/Köln ü/d.tif", true, "/x/Köln ü"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(saveLastSetting(QString::fromUtf8(c.value), "lastDialogPath", c.cut));
        EXPECT_EQ(loadLastSetting("lastDialogPath"), QString::fromUtf8(c.stored)) << c.value;
    }
}

} // namespace
