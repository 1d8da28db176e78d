// The style engine: the seven fixed palettes and the free palette, the engine view colours, "stylecode.ini",
// the style menu and the shipped application sheet with its images.
#include "app/style/CStyleEngine.h"
#include "engine/mp_settings.h"
#include "gui/widgets/widget_host.h"
#include "model/scoped_home.h"
#include "support/engine_fixtures.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <set>

// Resource registration lives in the global namespace.
static void unregisterStyleSheetResource() {
    // The macro declares an external function named after the resource. Inside a namespace that
    // declaration would mean a different function, and the program would not link.
    Q_CLEANUP_RESOURCE(okstyles);
}
static void registerStyleSheetResource() {
    // Undoes the cleanup above. Resources are registered for the whole process, so a test that
    // removes the sheet has to call this before another test reads it.
    Q_INIT_RESOURCE(okstyles);
}

namespace {

// One placeholder with its value under style codes 0 to 6, the code being the index. Colours are
// six lower-case hex digits without "#", radii carry their "px", and both are compared as text.
struct PaletteRow {
    const char* name;
    const char* value[7];
};

// The fixed palettes as the interface shows them.
const PaletteRow kPalettes[36] = {
    {"STYLE_BACKGROUND+9", {"bebebe", "9e9e99", "9e9e9e", "fefefe", "9e9eae", "aea7a7", "aea79e"}},
    {"STYLE_BACKGROUND+6", {"8e8e8e", "6e6e69", "6e6e6e", "eeeeee", "6e6e7e", "7e7777", "7e776e"}},
    {"STYLE_BACKGROUND+5", {"7e7e7e", "5e5e59", "5e5e5e", "dedede", "5e5e6e", "6e6767", "6e675e"}},
    {"STYLE_BACKGROUND+4", {"6e6e6e", "4e4e49", "4e4e4e", "cecece", "4e4e5e", "5e5757", "5e574e"}},
    {"STYLE_BACKGROUND+3", {"5e5e5e", "3e3e39", "3e3e3e", "bebebe", "3e3e4e", "4e4747", "4e473e"}},
    {"STYLE_BACKGROUND+2", {"4e4e4e", "2e2e29", "2e2e2e", "aeaeae", "2e2e3e", "3e3737", "3e372e"}},
    {"STYLE_BACKGROUND+1", {"3e3e3e", "1e1e19", "1e1e1e", "9e9e9e", "1e1e2e", "2e2727", "2e271e"}},
    {"STYLE_BACKGROUND", {"2e2e2e", "0e0e09", "0e0e0e", "8e8e8e", "0e0e1e", "1e1717", "1e170e"}},
    {"STYLE_BORDERCOLOR+3", {"3f3f3f", "2f2f29", "2f2f2f", "7f7f7f", "2f2f3f", "3f3737", "3f372e"}},
    {"STYLE_BORDERCOLOR+2", {"2f2f2f", "272721", "272727", "6f6f6f", "272737", "372f2f", "372f27"}},
    {"STYLE_BORDERCOLOR+1", {"1f1f1f", "1f1f19", "1f1f1f", "5f5f5f", "1f1f2f", "2f2727", "2f271e"}},
    {"STYLE_BORDERCOLOR", {"0f0f0f", "171711", "171717", "4f4f4f", "171727", "271f1f", "271f17"}},
    {"STYLE_BOXCOLOR+1", {"5e5e5e", "2e2e29", "2e2e2e", "eeeeee", "2e2e3e", "3e3737", "3e372f"}},
    {"STYLE_BOXCOLOR-1", {"3e3e3e", "1e1e19", "1e1e1e", "dedede", "1e1e2e", "2e2727", "2e271f"}},
    {"STYLE_BOXCOLOR", {"4e4e4e", "272721", "272727", "cecece", "272737", "372f2f", "372f27"}},
    {"STYLE_BORDERRADIUS-3", {"2px", "1px", "2px", "0px", "2px", "0px", "2px"}},
    {"STYLE_BORDERRADIUS-2", {"3px", "2px", "3px", "1px", "3px", "1px", "3px"}},
    {"STYLE_BORDERRADIUS-1", {"4px", "2px", "4px", "1px", "4px", "1px", "4px"}},
    {"STYLE_BORDERRADIUS+1", {"6px", "6px", "6px", "6px", "6px", "6px", "6px"}},
    {"STYLE_BORDERRADIUS", {"5px", "3px", "5px", "2px", "5px", "2px", "5px"}},
    {"STYLE_PROBARTEXTCOL", {"dfdfff", "e1e1d7", "e1e1e1", "212121", "e1e1f1", "f1e7e7", "f1e7df"}},
    {"STYLE_TEXTCOLOR-9", {"414141", "41413b", "414141", "070707", "414151", "514747", "51473f"}},
    {"STYLE_TEXTCOLOR-8", {"515151", "51514b", "515151", "0f0f0f", "515161", "615757", "61574f"}},
    {"STYLE_TEXTCOLOR-4", {"919191", "91918b", "919191", "171717", "9191a1", "a19797", "a1978f"}},
    {"STYLE_TEXTCOLOR-1", {"c1c1c1", "c1c1bb", "c1c1c1", "1f1f1f", "c1c1d1", "d1c7c7", "d1c7bf"}},
    {"STYLE_TEXTCOLOR+1", {"e1e1e1", "e1e1db", "e1e1e1", "2f2f2f", "e1e1f1", "f1e7e7", "f1e7df"}},
    {"STYLE_TEXTCOLOR+2", {"f1f1f1", "f1f1eb", "f1f1f1", "373737", "f1f1ff", "fff7f7", "fff7ef"}},
    {"STYLE_TEXTCOLOR", {"d1d1d1", "d1d1cb", "d1d1d1", "272727", "d1d1e1", "e1d7d7", "e1d7cf"}},
    {"STYLE_SELECTCOLOR", {"8f8f9f", "8f8f7f", "8f8f7f", "3f3f3f", "8f8f9f", "9f9797", "9f978f"}},
    {"STYLE_MAINCOLOR-2", {"6f6f7f", "4f4f3f", "4f4f4f", "bfbfbf", "4f4f5f", "5f5757", "5f574f"}},
    {"STYLE_MAINCOLOR-1", {"7f7f8f", "5f5f4f", "5f5f5f", "c7c7c7", "5f5f6f", "6f6767", "6f675f"}},
    {"STYLE_MAINCOLOR+1", {"9f9faf", "7f7f6f", "7f7f7f", "d7d7d7", "7f7f8f", "8f8787", "8f877f"}},
    {"STYLE_MAINCOLOR+2", {"afafbf", "8f8f7f", "8f8f8f", "dfdfdf", "8f8f9f", "9f9797", "9f978f"}},
    {"STYLE_MAINCOLOR+3", {"bfbfcf", "9f9f8f", "9f9f9f", "efefef", "9f9faf", "afa7a7", "afa79f"}},
    {"STYLE_MAINCOLOR+5", {"dfdfff", "bfbfaf", "bfbfbf", "ffffff", "bfbfcf", "cfc7c7", "cfc7bf"}},
    {"STYLE_MAINCOLOR", {"8f8f9f", "6f6f5f", "6f6f6f", "cfcfcf", "6f6f7f", "7f7777", "7f776f"}},
};
// Indexed by style code as well. The values match STYLE_BACKGROUND+1 except for codes 1 and 6
// (0x1E1E1E against 1e1e19, 0x2E2727 against 2e271e), so they are kept as their own table and not
// derived from the palette.
const int kEngineBackground[7] = {0x3E3E3E, 0x1E1E1E, 0x1E1E1E, 0x9E9E9E, 0x1E1E2E, 0x2E2727, 0x2E2727};
// Code 3 is the light palette and the one whose accent is darker than its background, 0x5F5F5F on
// 0x9E9E9E. In the other six the accent is the lighter of the two.
const int kEngineAccent[7] = {0xBFBFBF, 0x9F9F8F, 0x9F9F9F, 0x5F5F5F, 0x9F9FAF, 0xAF9F9F, 0xAF9F9F};

// The prefix covers the bare radius name and its four suffixed forms. Radii need telling apart
// because they take no "#" and do not follow the base colour.
bool isRadius(const QString& name) {
    return name.startsWith("STYLE_BORDERRADIUS");
}

// How the placeholder is written in a sheet: colours behind "#", radii alone.
QString token(const QString& name) {
    return isRadius(name) ? name : "#" + name;
}

int engineBackground() {
    // Reads a setting kept outside the style engine object, so a value left by an earlier step
    // survives until something sets it again. Tests that check it therefore write a known value
    // first or resolve a sheet just before.
    return MP_UI_GetBackgroundColor();
}
int engineAccent() {
    return MP_UI_GetAccentColor(1);
}

class StyleEngineTest : public testing::Test {
  protected:
    // Resolves one placeholder under the current style.
    QString resolveOne(const QString& name) {
        // The brackets mark both ends of the placeholder, so the value can be cut out whatever its
        // length. Under code 3, "[#STYLE_TEXTCOLOR]" becomes "[#272727]" and the result is
        // "272727", while "[STYLE_BORDERRADIUS]" becomes "[2px]" and gives "2px".
        const QString out = engine.resolveStyleSheet("[" + token(name) + "]");
        return out.mid(1, out.size() - 2).remove('#');
    }

    // Must stay declared before the engine: members are built in order of declaration and
    // destroyed in reverse, so the engine is created and destroyed while the scoped home exists.
    // The file tests look for the engine's "stylecode.ini" in this home.
    oktest::ScopedHome home;
    CStyleEngine engine;
};

TEST_F(StyleEngineTest, FixedPalettesReplaceEveryPlaceholderAndSetTheEngineColours) {
    // Every placeholder in one sheet, bare names written before their suffixed forms, so a bare name that
    // ate the front of a suffixed one shows.
    QString sheet, expected[7];
    // The table lists each bare name after its suffixed forms, so walking it backwards puts the
    // bare one first. A resolver that replaced STYLE_MAINCOLOR first would turn row 34 into
    // "#8f8f9f+5" under code 0, where "#dfdfff" is expected. The row number in front of each entry
    // shows which one differs.
    for (int row = 35; row >= 0; --row) {
        const PaletteRow& p = kPalettes[row];
        sheet += QString("%1:%2;").arg(row).arg(token(p.name));
        for (int code = 0; code < 7; ++code)
            expected[code] +=
                QString("%1:%2%3;").arg(row).arg(isRadius(p.name) ? "" : "#").arg(p.value[code]);
    }
    for (int code = 0; code < 7; ++code) {
        engine.saveStyleCode(code, 0x5F5F5F, true);
        // Resets both colours to a value that no palette uses. Codes 5 and 6 share background and
        // accent, so without the reset code 6 would pass on what code 5 had left behind.
        MP_UI_SetBackgroundColor(0x010203);
        MP_UI_SetAccentColor(0x010203);
        EXPECT_EQ(engine.resolveStyleSheet(sheet), expected[code]) << "code " << code;
        EXPECT_EQ(engineBackground(), kEngineBackground[code]) << "code " << code;
        EXPECT_EQ(engineAccent(), kEngineAccent[code]) << "code " << code;
    }
}

TEST_F(StyleEngineTest, ResolvingLeavesTheCallerAloneAndAnEmptySheetStillSetsColours) {
    engine.saveStyleCode(0, 0, false);
    const QString original = "QWidget { background: #STYLE_BACKGROUND+2; }";
    QString copy = original;
    EXPECT_EQ(engine.resolveStyleSheet(copy), "QWidget { background: #4e4e4e; }");
    EXPECT_EQ(copy, original);

    // Setting the engine colours is a side effect of resolving and does not depend on the sheet
    // holding a placeholder. Zero differs from both values expected below, so they can only come
    // from this call.
    MP_UI_SetBackgroundColor(0);
    MP_UI_SetAccentColor(0);
    EXPECT_EQ(engine.resolveStyleSheet(QString()), QString());
    EXPECT_EQ(engineBackground(), 0x3E3E3E);
    EXPECT_EQ(engineAccent(), 0xBFBFBF);

    // Saved without rounded borders, yet the radii equal the code 3 column that the palette test
    // checks with rounded borders. The border flag changes nothing for this fixed palette.
    engine.saveStyleCode(3, 0, false);
    EXPECT_EQ(resolveOne("STYLE_BORDERRADIUS-3"), "0px");
    EXPECT_EQ(resolveOne("STYLE_BORDERRADIUS"), "2px");
}

TEST_F(StyleEngineTest, CodeWithoutPaletteLeavesSheetAndEngineColours) {
    // Saving keeps a code without palette as it is, whereas loading the same 42 from the file
    // turns it into 3. Resolving must therefore cope with such a code itself.
    engine.saveStyleCode(42, 0x5F5F5F, true);
    MP_UI_SetBackgroundColor(0x111111);
    MP_UI_SetAccentColor(0x222222);
    EXPECT_EQ(engine.resolveStyleSheet("a: #STYLE_MAINCOLOR;"), "a: #STYLE_MAINCOLOR;");
    EXPECT_EQ(engineBackground(), 0x111111);
    EXPECT_EQ(engineAccent(), 0x222222);
}

TEST_F(StyleEngineTest, ScaledColourTruncatesClampsAndPads) {
    struct Case {
        int r, g, b;
        float factor;
        const char* hex;
    };
    // Each channel is multiplied, clamped to 0 to 255 and cut to a whole number: 255 x 0.5 = 127.5
    // gives 7f, and 95 x 3.3 = 313.5 gives ff. Negative results become 00, and 15 is padded to
    // "0f" so that the text keeps six digits.
    const Case cases[] = {
        {255, 128, 0, 0.5f, "7f4000"}, {0, 0, 15, 1.0f, "00000f"},      {95, 95, 95, 0.2f, "131313"},
        {95, 95, 95, 3.3f, "ffffff"},  {255, 255, 255, 1.5f, "ffffff"}, {10, 20, 30, -1.0f, "000000"},
        {300, -5, 1, 1.0f, "ff0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CStyleEngine::scaledColourHex(c.r, c.g, c.b, c.factor), c.hex)
            << c.r << "," << c.g << "," << c.b << " x " << c.factor;
}

TEST_F(StyleEngineTest, FreePaletteFollowsTheBaseColour) {
    struct Case {
        int color;
        bool rounded;
        const char* name;
        const char* value;
    };
    // The brightness switch lies at a truncated channel mean of 128: 0x7F7F80 sums to 382, a mean
    // of 127, and counts as dark. For 0x204080 the selection colour keeps the tint, 32, 64 and 128
    // becoming 57, 115 and 230, about 1.8 times each. Without rounded borders the radii shrink,
    // but STYLE_BORDERRADIUS+1 stays at 6px.
    const Case cases[] = {
        {0x5F5F5F, true, "STYLE_BACKGROUND", "131313"},
        {0x5F5F5F, true, "STYLE_BACKGROUND+2", "3d3d3d"},
        {0x5F5F5F, true, "STYLE_MAINCOLOR", "727272"},
        {0x5F5F5F, true, "STYLE_TEXTCOLOR-4", "ededed"},
        {0x5F5F5F, true, "STYLE_TEXTCOLOR", "ffffff"},
        {0x7F7F80, true, "STYLE_PROBARTEXTCOL", "f1e7df"}, // mean 127: dark
        {0x808080, true, "STYLE_PROBARTEXTCOL", "212121"}, // mean 128: bright
        {0xFFFFFF, true, "STYLE_BACKGROUND+9", "ffffff"},
        {0xFFFFFF, true, "STYLE_TEXTCOLOR-9", "191919"},
        {0x204080, true, "STYLE_SELECTCOLOR", "3973e6"},
        {0x204080, true, "STYLE_TEXTCOLOR-1", "e5e5e5"}, // text is a grey of the mean (74)
        {0x5F5F5F, true, "STYLE_BORDERRADIUS-3", "4px"},
        {0x5F5F5F, true, "STYLE_BORDERRADIUS-2", "5px"},
        {0x5F5F5F, true, "STYLE_BORDERRADIUS-1", "5px"},
        {0x5F5F5F, true, "STYLE_BORDERRADIUS+1", "6px"},
        {0x5F5F5F, true, "STYLE_BORDERRADIUS", "6px"},
        {0x5F5F5F, false, "STYLE_BORDERRADIUS-3", "0px"},
        {0x5F5F5F, false, "STYLE_BORDERRADIUS-2", "0px"},
        {0x5F5F5F, false, "STYLE_BORDERRADIUS-1", "1px"},
        {0x5F5F5F, false, "STYLE_BORDERRADIUS+1", "6px"},
        {0x5F5F5F, false, "STYLE_BORDERRADIUS", "1px"},
    };
    for (const Case& c : cases) {
        engine.saveStyleCode(CStyleEngine::kFreeStyleCode, c.color, c.rounded);
        EXPECT_EQ(resolveOne(c.name), c.value) << std::hex << c.color << " " << c.name;
    }

    // Black is black everywhere but on progress bars.
    engine.saveStyleCode(CStyleEngine::kFreeStyleCode, 0x000000, true);
    // Scaling zero by any factor leaves zero, so the colours collapse to 000000. The progress bar
    // text is chosen by brightness instead of scaled, and a mean of 0 takes the same f1e7df as the
    // dark 0x7F7F80 row above.
    for (const PaletteRow& p : kPalettes) {
        if (isRadius(p.name))
            continue;
        EXPECT_EQ(resolveOne(p.name), QString(p.name) == "STYLE_PROBARTEXTCOL" ? "f1e7df" : "000000")
            << p.name;
    }
}

TEST_F(StyleEngineTest, FreePaletteEngineColours) {
    struct Case {
        int color, background, accent;
    };
    // A dark base is halved for the background, each channel truncated: 0x5F is 95 and gives 47,
    // or 0x2F. A bright base is taken unchanged. The accent is one of two fixed greys, and the
    // switch falls between 0x7F7F80 and 0x808080 as it does for the progress bar text.
    const Case cases[] = {
        {0x5F5F5F, 0x2F2F2F, 0xAFAFAF}, {0x000000, 0x000000, 0xAFAFAF}, {0xFFFFFF, 0xFFFFFF, 0x5F5F5F},
        {0x7F7F80, 0x3F3F40, 0xAFAFAF}, {0x808080, 0x808080, 0x5F5F5F},
    };
    for (const Case& c : cases) {
        engine.saveStyleCode(CStyleEngine::kFreeStyleCode, c.color, true);
        engine.resolveStyleSheet(QString());
        EXPECT_EQ(engineBackground(), c.background) << std::hex << c.color;
        EXPECT_EQ(engineAccent(), c.accent) << std::hex << c.color;
    }
}

// --- "stylecode.ini"
// ----------------------------------------------------------------------------------------

class StyleFileTest : public StyleEngineTest {
  protected:
    // The folder may not exist yet, so it is created first. The QSettings object writes its
    // changes when it is destroyed at the end of this function, so the file is complete before
    // load() runs. The file name is appended directly, which relies on settingsFolder() ending in
    // a separator.
    void writeStyleFile(const std::function<void(QSettings&)>& fill) {
        QDir().mkpath(home.settingsFolder());
        QSettings ini(home.settingsFolder() + "stylecode.ini", QSettings::IniFormat);
        fill(ini);
    }
    // Runs loadStyle() and returns what it printed. Carriage returns are stripped so that the
    // expected texts can use a plain "\n" on each platform.
    std::string load() {
        testing::internal::CaptureStdout();
        engine.loadStyle();
        return oktest::stripCR(testing::internal::GetCapturedStdout());
    }
};

TEST_F(StyleFileTest, MissingFileGivesTheDefaultsAndPrintsThem) {
    // 6250335 is 0x5F5F5F in decimal. These defaults belong to a missing file; an existing file
    // without the keys gives 0, 0 and false, as the next test shows.
    EXPECT_EQ(load(), "StyleCodeFromFolderSettings: 3\nStyleColorFromFolderSettings: 6250335\n"
                      "StyleBorderFromFolderSettings: 1\n");
    EXPECT_EQ(engine.styleCode(), 3);
    EXPECT_EQ(engine.styleColor(), 6250335);
    EXPECT_TRUE(engine.styleBorder());
}

TEST_F(StyleFileTest, ExistingFileReadsMissingKeysAsZeroAndRepairsCodesAndColours) {
    struct Case {
        // An invalid QVariant stands for a key that is left out of the file, which is different
        // from a key holding 0.
        QVariant code, color, border;
        int expectedCode, expectedColor;
        bool expectedBorder;
    };
    // Codes 0 to 6 and 99 are the ones with a palette; 42, 7 and -1 fall back to 3. "abc" reads as
    // 0, which is a valid code and so is not repaired to 3. Colours keep their low 24 bits: -1
    // becomes 0xFFFFFF and 0x1ABCDEF becomes 0xABCDEF.
    const Case cases[] = {
        {QVariant(), QVariant(), QVariant(), 0, 0, false},
        {6, 0x123456, true, 6, 0x123456, true},
        {99, 255, false, 99, 255, false},
        {42, 0, false, 3, 0, false},
        {7, 0, false, 3, 0, false},
        {-1, -1, true, 3, 0xFFFFFF, true},
        {"abc", 0x1ABCDEF, "false", 0, 0xABCDEF, false},
    };
    for (const Case& c : cases) {
        // Without this, keys written by the previous case would remain and a case that omits them
        // would read old values.
        QFile::remove(home.settingsFolder() + "stylecode.ini");
        writeStyleFile([&](QSettings& ini) {
            // Makes sure the file exists even when a case sets none of the three keys. Otherwise
            // the first case would test the missing file and get the defaults.
            ini.setValue("unrelated", 1);
            if (c.code.isValid())
                ini.setValue("stylecode", c.code);
            if (c.color.isValid())
                ini.setValue("stylecolor", c.color);
            if (c.border.isValid())
                ini.setValue("styleborder", c.border);
        });
        const std::string out = load();
        EXPECT_EQ(engine.styleCode(), c.expectedCode) << c.code.toString().toStdString();
        EXPECT_EQ(engine.styleColor(), c.expectedColor) << c.color.toString().toStdString();
        EXPECT_EQ(engine.styleBorder(), c.expectedBorder);
        // The printed values are the repaired ones, so a stored 42 is reported as 3.
        EXPECT_EQ(out, "StyleCodeFromFolderSettings: " + std::to_string(c.expectedCode) +
                           "\nStyleColorFromFolderSettings: " + std::to_string(c.expectedColor) +
                           "\nStyleBorderFromFolderSettings: " + (c.expectedBorder ? "1" : "0") + "\n");
    }
}

TEST_F(StyleFileTest, SaveWritesAllThreeKeysAndTakesThemOver) {
    engine.saveStyleCode(3, 0x5F5F5F, true);
    // Differs from the first save in code, colour and border, so a key that was not overwritten
    // shows.
    engine.saveStyleCode(5, 0x6F5F5F, false);
    {
        QSettings ini(home.settingsFolder() + "stylecode.ini", QSettings::IniFormat);
        // Compared as strings because an INI file stores text, which also fixes the written form
        // of the flag as "false".
        EXPECT_EQ(ini.value("stylecode").toString(), "5");
        EXPECT_EQ(ini.value("stylecolor").toString(), QString::number(0x6F5F5F));
        EXPECT_EQ(ini.value("styleborder").toString(), "false");
    }
    EXPECT_EQ(engine.styleCode(), 5);
    EXPECT_EQ(engine.styleColor(), 0x6F5F5F);
    EXPECT_FALSE(engine.styleBorder());

    // A second engine on the same folder has no memory of the saves, so what it reports after
    // loading must come from the file.
    CStyleEngine reader(home.settingsFolder());
    // The capture only keeps the loader's three lines out of the test output; the text is dropped.
    testing::internal::CaptureStdout();
    reader.loadStyle();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reader.styleCode(), 5);
    EXPECT_EQ(reader.styleColor(), 0x6F5F5F);
    EXPECT_FALSE(reader.styleBorder());
}

// --- style menu
// ---------------------------------------------------------------------------------------------

TEST_F(StyleEngineTest, StyleMenuShowsTheCurrentStyle) {
    QWidget owner;
    engine.createStyleActions(&owner);
    ASSERT_NE(engine.m_pStyleMenu, nullptr);
    const QList<QAction*> listed = engine.m_pStyleMenu->actions();
    // Eight actions exist but the menu lists four, those of codes 0 to 3. Codes 4, 5, 6 and 99 are
    // reached through styleAction() and still have to carry the check mark.
    ASSERT_EQ(listed.size(), 4);
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 99};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(listed[i], engine.styleAction(codes[i]));
    for (int code : codes) {
        ASSERT_NE(engine.styleAction(code), nullptr);
        EXPECT_TRUE(engine.styleAction(code)->isCheckable());
        // The actions belong to the owner widget and are deleted with it at the end of this test
        // body, before the fixture's engine goes.
        EXPECT_EQ(engine.styleAction(code)->parent(), &owner);
    }
    EXPECT_EQ(engine.styleAction(7), nullptr);

    // Collects the codes whose action is checked. Comparing the whole set also catches a mark left
    // on the previous style, which a check of the new action alone would miss.
    auto checked = [&] {
        std::set<int> on;
        for (int code : codes)
            if (engine.styleAction(code)->isChecked())
                on.insert(code);
        return on;
    };

    // Before any file: code 3.
    EXPECT_EQ(engine.m_pStyleMenu->title(), "Styles... (StyleSheet 4)");
    // No updateStyleMenu() call has been made so far, so createStyleActions() itself has to set
    // the title and the mark. Titles count from one: code 3 reads "StyleSheet 4".
    EXPECT_EQ(checked(), std::set<int>{3});

    engine.saveStyleCode(99, 0x5F5F5F, true);
    engine.updateStyleMenu();
    EXPECT_EQ(engine.m_pStyleMenu->title(), "Styles... (StyleSheet free)");
    EXPECT_EQ(checked(), std::set<int>{99});

    engine.saveStyleCode(5, 0x5F5F5F, true);
    engine.updateStyleMenu();
    EXPECT_EQ(engine.m_pStyleMenu->title(), "Styles... (StyleSheet 6)");
    EXPECT_EQ(checked(), std::set<int>{5});

    // A code without palette keeps the title and checks nothing.
    engine.saveStyleCode(42, 0x5F5F5F, true);
    engine.updateStyleMenu();
    EXPECT_EQ(engine.m_pStyleMenu->title(), "Styles... (StyleSheet 6)");
    EXPECT_TRUE(checked().empty());
}

// --- the shipped application sheet
// ----------------------------------------------------------------------------

QString shippedSheet() {
    // Read from the compiled-in resource. If that cannot be opened the result is an empty string,
    // which callers have to tell apart from a real sheet.
    QFile file(":/styles/style.css");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

TEST_F(StyleEngineTest, ShippedSheetUsesTwentyNinePaletteNamesAndTheComputedTextsAndResolvesUnderEveryStyle) {
    QFile file(":/styles/style.css");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Plain ASCII reads the same as Latin-1 and as UTF-8. The cast matters where char is signed: a
    // byte such as 0xE4 would be negative there and pass the comparison.
    for (char c : bytes)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "not plain ASCII";
    const QString sheet = QString::fromLatin1(bytes);

    std::set<QString> used;
    // The optional sign and digit are matched greedily, so STYLE_BACKGROUND+9 is recorded whole
    // and not as the bare name.
    const QRegularExpression placeholder("STYLE_[A-Z]+(?:[+-][0-9])?");
    for (auto it = placeholder.globalMatch(sheet); it.hasNext();)
        used.insert(it.next().captured());
    std::set<QString> expected;
    for (const PaletteRow& p : kPalettes)
        expected.insert(p.name);
    // The table's 36 names less these seven leave 29, and the four computed texts added below make
    // 33. The sets must be equal, so a name newly used in the sheet fails here just as one that is
    // no longer used does.
    for (const char* unused : {"STYLE_BORDERCOLOR+2", "STYLE_TEXTCOLOR-9", "STYLE_TEXTCOLOR-8", "STYLE_TEXTCOLOR-4",
                               "STYLE_TEXTCOLOR+2", "STYLE_SELECTCOLOR", "STYLE_MAINCOLOR+5"})
        expected.erase(unused);
    // Selected items, text views and the menu bar's titles write in the colour the engine finds readable on
    // their background.
    expected.insert("STYLE_SELECTTEXT");
    expected.insert("STYLE_VIEWTEXT");
    expected.insert("STYLE_BARTEXT");
    // Disabled buttons write in the colour the engine dims below the enabled text.
    expected.insert("STYLE_DISABLEDTEXT");
    EXPECT_EQ(used, expected);

    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 99};
    for (int code : codes) {
        for (bool rounded : {true, false}) {
            engine.saveStyleCode(code, 0x635F67, rounded);
            // Two checks follow. The first finds a placeholder that the engine did not know. The
            // second finds a "#" after a space that is not followed by six lower-case hex digits
            // and then a character that is neither digit nor letter, so "#12345;" and "#1234567"
            // both fail.
            const QString resolved = engine.resolveStyleSheet(sheet);
            EXPECT_FALSE(resolved.contains("STYLE_")) << "code " << code;
            // Every colour became six hex digits.
            EXPECT_FALSE(resolved.contains(QRegularExpression(" #(?![0-9a-f]{6}[^0-9a-zA-Z])")))
                << "code " << code;
        }
    }
}

TEST_F(StyleEngineTest, ImagesNamedByTheSheetAreCompiledIn) {
    const QString sheet = shippedSheet();
    std::set<QString> named;
    // Captures the resource path between the brackets of url(...). A set collects the paths, so an
    // image used in several rules counts once towards the ten.
    const QRegularExpression url("url\\((:/[^)]+)\\)");
    for (auto it = url.globalMatch(sheet); it.hasNext();)
        named.insert(it.next().captured(1));
    EXPECT_EQ(named.size(), 10u);
    for (const char* name :
         {":/checkbox_checked.png", ":/checkbox_unchecked.png", ":/checkbox_checked_hover.png",
          ":/checkbox_unchecked_hover.png", ":/checkbox_checked_pressed.png",
          ":/checkbox_unchecked_pressed.png", ":/checkbox_checked_disabled.png",
          ":/checkbox_unchecked_disabled.png", ":/combobox_downarrow.png", ":/combobox_downarrow_on.png"})
        named.insert(name);
    // The set is now the union of what the sheet names and the list above, so an image missing
    // from either side is still loaded. QImage is null when the resource is absent or cannot be
    // decoded.
    for (const QString& name : named) {
        const QImage image(name);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
    // Checked and unchecked differ.
    EXPECT_NE(QImage(":/checkbox_checked.png"), QImage(":/checkbox_unchecked.png"));
}

TEST_F(StyleEngineTest, ApplicationSheetIsResolvedOntoTheWidgetOrLeftAlone) {
    engine.saveStyleCode(1, 0, false);
    QWidget window;
    engine.applyApplicationStyle(&window);
    EXPECT_EQ(window.styleSheet(), engine.resolveStyleSheet(shippedSheet()));
    // The comparison above would also hold if both sides were empty. The code 1 value of
    // STYLE_BACKGROUND proves that a real sheet was resolved.
    EXPECT_TRUE(window.styleSheet().contains("#0e0e09"));

    // A marker sheet: with the resource gone the engine cannot open its file, and this text must
    // survive instead of being replaced by nothing.
    window.setStyleSheet("QWidget { color: red; }");
    unregisterStyleSheetResource();
    engine.applyApplicationStyle(&window);
    // Restored right after the one call that needs it gone, ahead of the check, because later
    // tests in the same process read the sheet too.
    registerStyleSheetResource();
    EXPECT_EQ(window.styleSheet(), "QWidget { color: red; }");
    // A null widget is accepted; the call only has to return.
    engine.applyApplicationStyle(nullptr);
}

// Uses no fixture because the engine has to be destroyed in the middle of the test, while the
// fixture's engine lives until the end.
TEST(StyleEngineResolver, EngineResolvesTheWidgetKitSheetsWhileItLives) {
    oktest::ScopedHome home;
    const QString sheet = "QLabel { color: #STYLE_TEXTCOLOR; }";
    {
        // Constructing the engine is enough to connect it to the widget kit. The kit's sheet
        // resolves with code 3 at once and follows a later save without being told.
        CStyleEngine engine;
        EXPECT_EQ(WidgetHost::resolveStyleSheet(sheet), "QLabel { color: #272727; }");
        engine.saveStyleCode(0, 0, true);
        EXPECT_EQ(WidgetHost::resolveStyleSheet(sheet), "QLabel { color: #d1d1d1; }");
    }
    // With the engine gone the kit returns the sheet unchanged, placeholder included, so a
    // destroyed engine is no longer called.
    EXPECT_EQ(WidgetHost::resolveStyleSheet(sheet), sheet);
}

} // namespace
