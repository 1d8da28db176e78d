/*
 * Turns style sheets with STYLE_ placeholders into finished ones by plain text replacement, using
 * one of seven fixed palettes or a free palette scaled from a single colour. The choice lives in
 * three members, read from and saved to stylecode.ini, and takes effect when a sheet is next
 * resolved. The constructor installs resolveStyleSheet as the resolver of WidgetHost. Resolving
 * first replaces the palette rows, then derives the contrast-dependent text colours from the
 * values just used, and also sets the MP_UI background and accent colours. Style actions and menu
 * show the current code after updateStyleMenu.
 */
#include "app/style/CStyleEngine.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "gui/widgets/widget_host.h"
#include "model/services/CApplicationSettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace {

// The engine currently installed as the widget kit's sheet resolver.
std::atomic<const CStyleEngine*> g_resolverEngine{nullptr};

// Must equal the number of rows in kFixed: too many rows fail to compile, but too few compile and
// leave rows at the end with null names.
constexpr int kPlaceholderCount = 36;
constexpr int kFixedPalettes = 7;

// The fixed palettes, one row per placeholder in replacement order: a suffixed name always comes before the
// bare name of its family, which is a prefix of it.
struct FixedRow {
    // Colours are six hex digits without '#', because relativeLuminance and mixedHex parse them as
    // plain hex numbers; the sheet has to write the '#' itself. Radii carry their "px".
    const char* name;
    const char* value[kFixedPalettes];
};

// The columns are indexed by the style code. The row order matters because the replacement is
// textual: with the bare "STYLE_TEXTCOLOR" first, "STYLE_TEXTCOLOR+1" would become "d1d1d1+1" in
// palette 0.
constexpr FixedRow kFixed[kPlaceholderCount] = {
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

// Packed as 0xRRGGBB and indexed by the style code, like the accents below. Neither table is
// derived from kFixed, so a palette edited there leaves these colours as they are.
constexpr int kFixedBackground[kFixedPalettes] = {0x3E3E3E, 0x1E1E1E, 0x1E1E1E, 0x9E9E9E,
                                                  0x1E1E2E, 0x2E2727, 0x2E2727};
constexpr int kFixedAccent[kFixedPalettes] = {0xBFBFBF, 0x9F9F8F, 0x9F9F9F, 0x5F5F5F,
                                              0x9F9FAF, 0xAF9F9F, 0xAF9F9F};

// The free palette's colour rows in replacement order: the base colour scaled (or the grey of its mean for
// text), or a fixed value for the progress-bar text.
enum class Source { Base, Grey, Fixed };

// The factor comes from "dark" when the mean of the base colour is below 128 and from "bright"
// otherwise; a Fixed row ignores both.
struct FreeRow {
    const char* name;
    Source source;
    float dark;
    float bright;
};

constexpr FreeRow kFree[] = {
    {"STYLE_BACKGROUND+9", Source::Base, 2.0f, 1.5f},   {"STYLE_BACKGROUND+6", Source::Base, 1.3f, 1.4f},
    {"STYLE_BACKGROUND+5", Source::Base, 1.2f, 1.3f},   {"STYLE_BACKGROUND+4", Source::Base, 1.0f, 1.2f},
    {"STYLE_BACKGROUND+3", Source::Base, 0.85f, 1.1f},  {"STYLE_BACKGROUND+2", Source::Base, 0.65f, 1.0f},
    {"STYLE_BACKGROUND+1", Source::Base, 0.45f, 0.9f},  {"STYLE_BACKGROUND", Source::Base, 0.2f, 0.8f},
    {"STYLE_BORDERCOLOR+3", Source::Base, 0.65f, 0.8f}, {"STYLE_BORDERCOLOR+2", Source::Base, 0.55f, 0.7f},
    {"STYLE_BORDERCOLOR+1", Source::Base, 0.45f, 0.6f}, {"STYLE_BORDERCOLOR", Source::Base, 0.35f, 0.5f},
    {"STYLE_BOXCOLOR+1", Source::Base, 0.6f, 1.3f},     {"STYLE_BOXCOLOR-1", Source::Base, 0.4f, 1.1f},
    {"STYLE_BOXCOLOR", Source::Base, 0.5f, 1.2f},       {"STYLE_PROBARTEXTCOL", Source::Fixed, 0.0f, 0.0f},
    {"STYLE_TEXTCOLOR-9", Source::Grey, 1.5f, 0.1f},    {"STYLE_TEXTCOLOR-8", Source::Grey, 1.7f, 0.15f},
    {"STYLE_TEXTCOLOR-4", Source::Grey, 2.5f, 0.25f},   {"STYLE_TEXTCOLOR-1", Source::Grey, 3.1f, 0.35f},
    {"STYLE_TEXTCOLOR+1", Source::Grey, 3.5f, 0.45f},   {"STYLE_TEXTCOLOR+2", Source::Grey, 3.7f, 0.5f},
    {"STYLE_TEXTCOLOR", Source::Grey, 3.3f, 0.4f},      {"STYLE_SELECTCOLOR", Source::Base, 1.8f, 1.8f},
    {"STYLE_MAINCOLOR-2", Source::Base, 1.0f, 1.1f},    {"STYLE_MAINCOLOR-1", Source::Base, 1.1f, 1.2f},
    {"STYLE_MAINCOLOR+1", Source::Base, 1.3f, 1.4f},    {"STYLE_MAINCOLOR+2", Source::Base, 1.4f, 1.5f},
    {"STYLE_MAINCOLOR+3", Source::Base, 1.5f, 1.6f},    {"STYLE_MAINCOLOR+5", Source::Base, 1.7f, 1.8f},
    {"STYLE_MAINCOLOR", Source::Base, 1.2f, 1.3f},
};

// The border flag of the style picks the column: rounded when set, square when not.
struct RadiusRow {
    const char* name;
    const char* rounded;
    const char* square;
};

constexpr RadiusRow kFreeRadii[] = {
    {"STYLE_BORDERRADIUS-3", "4px", "0px"}, {"STYLE_BORDERRADIUS-2", "5px", "0px"},
    {"STYLE_BORDERRADIUS-1", "5px", "1px"}, {"STYLE_BORDERRADIUS+1", "6px", "6px"},
    {"STYLE_BORDERRADIUS", "6px", "1px"},
};

// An entry's position and its code are separate things: the last entry sits at position 7 but
// carries kFreeStyleCode. Code that starts from a style code has to go through entryIndex first.
struct StyleEntry {
    int code;
    // The untranslated source text; QT_TRANSLATE_NOOP just marks it for extraction, and styleText
    // looks up the translation when called.
    const char* text;
    const char* icon;
};

// The action texts and the submenu title belong to the main window's translation context.
constexpr StyleEntry kStyles[8] = {
    {0, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet 1"), "StyleSheet1"},
    {1, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet 2"), "StyleSheet2"},
    {2, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet 3"), "StyleSheet3"},
    {3, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet 4"), "StyleSheet4"},
    {4, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet 5"), "StyleSheet5"},
    {5, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet 6"), "StyleSheet6"},
    {6, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet 7"), "StyleSheet7"},
    {CStyleEngine::kFreeStyleCode, QT_TRANSLATE_NOOP("HDRMainWindow", "StyleSheet free"), "StyleSheetFree"},
};

// The codes resolveStyleSheet has a palette for; ReadStyleCode uses this to turn down other values
// from the settings file.
bool selectsPalette(int code) {
    return (code >= 0 && code < kFixedPalettes) || code == CStyleEngine::kFreeStyleCode;
}

// Returns -1 for a code without an entry. Check for that before indexing kStyles or calling
// styleText, which does no range check.
int entryIndex(int code) {
    for (int i = 0; i < 8; ++i)
        if (kStyles[i].code == code)
            return i;
    return -1;
}

QString styleText(int entry) {
    return QCoreApplication::translate("HDRMainWindow", kStyles[entry].text);
}

QString styleMenuTitle() {
    return QCoreApplication::translate("HDRMainWindow", "Styles...");
}

// Text on selected items (lists, menus, combo pop-ups, tabs, the menu bar), whose background is the palette's
// "STYLE_MAINCOLOR-1", text in text views (browsers and text edits), whose background runs from
// "STYLE_BACKGROUND+9" to "STYLE_BACKGROUND+6", and the menu titles on the bar, whose background runs from
// "STYLE_BACKGROUND+2" to "STYLE_MAINCOLOR-1": the palette colour that reads best on every one of its
// backgrounds by the WCAG contrast ratio, when it reaches 7 : 1; otherwise black or white, whichever reads
// better (for a single background one of them always reaches 4.5 : 1). The margin above 4.5 : 1 keeps small
// anti-aliased text, whose thin strokes never show the full colour, readable.
struct ComputedText {
    const char* placeholder;
    const char* backgrounds[2]; // one or two; an unused entry is null
};
// These placeholders are replaced after the palette rows, so a new one must not begin with the
// name of a palette row, or the first pass would destroy it. The backgrounds must be names of
// palette rows, since valuesOf silently drops unknown ones.
const ComputedText kComputedText[] = {
    {"STYLE_SELECTTEXT", {"STYLE_MAINCOLOR-1"}},
    {"STYLE_VIEWTEXT", {"STYLE_BACKGROUND+9", "STYLE_BACKGROUND+6"}},
    {"STYLE_BARTEXT", {"STYLE_BACKGROUND+2", "STYLE_MAINCOLOR-1"}},
};
constexpr double kReadableContrast = 7.0;

// Text that carries a meaning in its colour: the progress log's info, warning and error lines on the log's
// background ("STYLE_BACKGROUND+3" to "STYLE_BACKGROUND+2"). The line keeps its own colour where that reads at
// 4.5 : 1 on both ends; otherwise it takes the nearest tone of the same hue (the lightness changed, hue and
// saturation kept) that reads at 4.6 : 1, as little paler or darker as the log allows, so that the line keeps
// as much of its colour as it can; black or white only when no tone of the hue gets there.
struct ComputedTone {
    const char* placeholder;
    unsigned preferred; // 0xRRGGBB
    const char* backgrounds[2];
};
const ComputedTone kComputedTone[] = {
    {"STYLE_LOGINFO", 0x80FF80, {"STYLE_BACKGROUND+3", "STYLE_BACKGROUND+2"}},
    {"STYLE_LOGWARNING", 0xFFFF80, {"STYLE_BACKGROUND+3", "STYLE_BACKGROUND+2"}},
    {"STYLE_LOGERROR", 0xFF8080, {"STYLE_BACKGROUND+3", "STYLE_BACKGROUND+2"}},
};
constexpr double kKeptToneContrast = 4.5;
constexpr double kToneContrast = 4.6;

// The text of a disabled push button, on its flat "STYLE_BACKGROUND+1": the enabled text colour
// ("STYLE_TEXTCOLOR+1") moved toward that background until it reads at about 3 : 1, and always at less
// contrast than the enabled text has on its own background ("STYLE_BACKGROUND+3" to "STYLE_BACKGROUND+2"), so
// the disabled button never looks the more active one.
constexpr const char* kDisabledText = "STYLE_DISABLEDTEXT";
constexpr const char* kDisabledBackground = "STYLE_BACKGROUND+1";
constexpr const char* kEnabledText = "STYLE_TEXTCOLOR+1";
constexpr const char* kEnabledBackgrounds[2] = {"STYLE_BACKGROUND+3", "STYLE_BACKGROUND+2"};
constexpr double kDisabledContrast = 3.0;

// The WCAG relative luminance, from 0 for black to 1 for white. Text that is no hex number parses
// as 0 and therefore counts as black.
double relativeLuminance(const QString& hex) {
    const uint rgb = hex.toUInt(nullptr, 16);
    const auto linear = [](uint c) {
        const double v = c / 255.0;
        // Undoes the sRGB gamma, which is a straight line near black and a power curve above it;
        // the weights below apply to linear light.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

// Symmetric in its arguments. The result runs from 1 for equal luminance to 1.05 / 0.05 = 21 for
// black against white.
double contrastRatio(const QString& a, const QString& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text colour on the worst of its backgrounds.
double worstContrast(const QString& colour, const QStringList& backgrounds) {
    // With no backgrounds the result stays 0, which is below each threshold used here.
    double worst = 0.0;
    for (int i = 0; i < backgrounds.size(); ++i) {
        const double ratio = contrastRatio(colour, backgrounds[i]);
        // The first ratio has to replace the initial 0, which would otherwise win each minimum.
        worst = i == 0 ? ratio : std::min(worst, ratio);
    }
    return worst;
}

// A tie goes to black, and so does an empty background list, where both sides rate 0.
QString blackOrWhite(const QStringList& backgrounds) {
    const QString black = QStringLiteral("000000");
    const QString white = QStringLiteral("ffffff");
    return worstContrast(black, backgrounds) >= worstContrast(white, backgrounds) ? black : white;
}

// Example for palette 0 and "STYLE_SELECTTEXT": on 7f7f8f black reaches about 5.3 : 1 and white
// about 3.9 : 1, so no palette colour can get to 7 : 1 and the result is black.
QString readableText(const QStringList& backgrounds, const QStringList& paletteColours) {
    QString best;
    double bestRatio = 0.0;
    for (const QString& colour : paletteColours) {
        const double ratio = worstContrast(colour, backgrounds);
        // The strict comparison keeps the first of equally good colours, so the row order of the
        // palette decides ties.
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = colour;
        }
    }
    if (bestRatio >= kReadableContrast)
        return best;
    return blackOrWhite(backgrounds);
}

QString hexOf(const QColor& colour) {
    // The mask drops the alpha byte. The padding restores leading zeros: 0x00FF80 would otherwise
    // come out as "ff80".
    return QString::number(colour.rgb() & 0xFFFFFFu, 16).rightJustified(6, QLatin1Char('0'));
}

// Backgrounds are judged by the worse of the two, so a tone is accepted when it reads on both ends
// of the gradient.
QString readableTone(unsigned preferred, const QStringList& backgrounds) {
    const QColor own(QRgb(0xFF000000u | preferred));
    if (worstContrast(hexOf(own), backgrounds) >= kKeptToneContrast)
        return hexOf(own);
    float hue = 0.0f, saturation = 0.0f, lightness = 0.0f;
    own.getHslF(&hue, &saturation, &lightness);
    // The nearest lightness first, in steps of 1/200, whichever side it lies on.
    for (int step = 1; step <= 200; ++step)
        for (int side : {-1, 1}) {
            // The darker side is tried first and wins at equal distance. The three log colours all
            // have a lightness of about 0.751, so step 1 tries 0.746 and then 0.756.
            const float l = lightness + float(side * step) / 200.0f;
            // Skips just this side, because the other may still have room: from 0.751 the lighter
            // side runs out after step 49, the darker one after step 150.
            if (l < 0.0f || l > 1.0f)
                continue;
            // The contrast is measured on the colour after rounding to 8 bits per channel, which
            // is exactly the value that goes into the sheet.
            const QString tone = hexOf(QColor::fromHslF(hue, saturation, l));
            if (worstContrast(tone, backgrounds) >= kToneContrast)
                return tone;
        }
    return blackOrWhite(backgrounds);
}

// Blends each channel separately; t = 0 gives "from" and t = 1 gives "to". Halfway from e1e1e1 to
// 3e3e3e each channel is (225 + 62) / 2 = 143.5, rounded to 144, giving "909090".
QString mixedHex(const QString& from, const QString& to, double t) {
    const uint a = from.toUInt(nullptr, 16), b = to.toUInt(nullptr, 16);
    int channels[3];
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const double va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
        channels[c] = int(std::lround(va + (vb - va) * t));
    }
    return QString::number(channels[0] * 65536 + channels[1] * 256 + channels[2], 16).rightJustified(6, QLatin1Char('0'));
}

// Walks from the enabled text colour toward the button background in steps of 1 % and takes the
// first mix whose contrast is down to the target.
QString disabledText(const QString& enabledText, const QStringList& enabledBackgrounds,
                     const QString& disabledBackground) {
    const QStringList background{disabledBackground};
    const double enabled = worstContrast(enabledText, enabledBackgrounds);
    // Below the enabled contrast by a clear step, and no higher than the target.
    const double target = std::min(kDisabledContrast, enabled / 1.5);
    for (int step = 0; step <= 100; ++step) {
        const QString colour = mixedHex(enabledText, disabledBackground, step / 100.0);
        if (worstContrast(colour, background) <= target)
            return colour;
    }
    // Reached when the target is below 1, that is, when the enabled contrast is under 1.5: even
    // the background colour itself, at 1 : 1, is then above the target.
    return disabledBackground;
}

// The values of the palette's rows, by name, as the sheet received them.
using PaletteValues = QHash<QString, QString>;

// Skips null entries and names without a value, so the list holds two, one or no colours.
QStringList valuesOf(const PaletteValues& values, const char* const (&names)[2]) {
    QStringList list;
    for (const char* name : names)
        if (name && values.contains(QLatin1String(name)))
            list << values.value(QLatin1String(name));
    return list;
}

// Replaces the computed text colours once every palette row is known.
void replaceComputedText(QString& sheet, const PaletteValues& values, const QStringList& colours) {
    for (const ComputedText& text : kComputedText)
        sheet.replace(QLatin1String(text.placeholder), readableText(valuesOf(values, text.backgrounds), colours),
                      Qt::CaseSensitive);
    for (const ComputedTone& tone : kComputedTone)
        sheet.replace(QLatin1String(tone.placeholder), readableTone(tone.preferred, valuesOf(values, tone.backgrounds)),
                      Qt::CaseSensitive);
    // Finding this colour can take up to 101 mixes, so it is done just for sheets that contain the
    // placeholder.
    if (sheet.contains(QLatin1String(kDisabledText)))
        sheet.replace(QLatin1String(kDisabledText),
                      disabledText(values.value(QLatin1String(kEnabledText)), valuesOf(values, kEnabledBackgrounds),
                                   values.value(QLatin1String(kDisabledBackground))),
                      Qt::CaseSensitive);
}

int channel(float product) {
    // Truncation toward zero, then clamping; the comparisons also send NaN to 0.
    if (!(product > 0.0f))
        return 0;
    // Must come before the cast, since converting a float beyond the range of int is undefined
    // behaviour.
    if (product >= 255.0f)
        return 255;
    return static_cast<int>(product);
}

} // namespace

// An empty folder means the application's own settings folder. The path is made to end in a slash
// because styleFile appends the file name directly.
CStyleEngine::CStyleEngine(const QString& settingsFolder)
    : m_sSettingsFolder(settingsFolder.isEmpty() ? CApplicationSettings::settingsFolder() : settingsFolder) {
    if (!m_sSettingsFolder.endsWith('/'))
        m_sSettingsFolder += '/';
    // The engine constructed last takes over as resolver. The lambda holds a raw pointer to this
    // engine, which the destructor has to withdraw.
    g_resolverEngine.store(this);
    WidgetHost::setStyleSheetResolver([this](const QString& sheet) { return resolveStyleSheet(sheet); });
}

CStyleEngine::~CStyleEngine() {
    const CStyleEngine* self = this;
    // Clears the resolver just when it is still this engine's: if a second engine was constructed
    // later, the exchange fails and that engine's resolver stays installed.
    if (g_resolverEngine.compare_exchange_strong(self, nullptr))
        WidgetHost::setStyleSheetResolver({});
}

QString CStyleEngine::styleFile() const {
    return m_sSettingsFolder + "stylecode.ini";
}

// Changes the members and nothing on screen; sheets already set keep their colours until they are
// resolved and set again.
void CStyleEngine::loadStyle() {
    m_iStyleCode = ReadStyleCode();
    m_iStyleColor = ReadStyleColor();
    m_bStyleBorder = ReadStyleBorder();
}

// Code 3 stands in for a missing file and for an unusable code. A file that lacks the key reads as
// 0, which is the first palette.
int CStyleEngine::ReadStyleCode() const {
    int code = 3;
    if (QFileInfo::exists(styleFile())) {
        QSettings ini(styleFile(), QSettings::IniFormat);
        code = ini.value("stylecode").toInt();
        // A hand-edited code that selects no palette would leave every sheet with raw placeholders.
        if (!selectsPalette(code))
            code = 3;
    }
    MP_Console("StyleCodeFromFolderSettings: %d\n", code);
    return code;
}

int CStyleEngine::ReadStyleColor() const {
    int color = 0x5F5F5F;
    if (QFileInfo::exists(styleFile())) {
        QSettings ini(styleFile(), QSettings::IniFormat);
        // The file holds the colour as a decimal number, 6250335 for 5F5F5F, because toInt reads
        // base 10. The mask keeps the 24 colour bits, so -1 becomes FFFFFF.
        color = ini.value("stylecolor").toInt() & 0xFFFFFF;
    }
    MP_Console("StyleColorFromFolderSettings: %d\n", color);
    return color;
}

bool CStyleEngine::ReadStyleBorder() const {
    bool border = true;
    if (QFileInfo::exists(styleFile())) {
        QSettings ini(styleFile(), QSettings::IniFormat);
        border = ini.value("styleborder").toBool();
    }
    MP_Console("StyleBorderFromFolderSettings: %d\n", border ? 1 : 0);
    return border;
}

// Stores the values unchecked and neither restyles widgets nor updates the menu; callers follow up
// with applyApplicationStyle and updateStyleMenu where that is wanted.
void CStyleEngine::saveStyleCode(int code, int color, bool border) {
    QDir().mkpath(m_sSettingsFolder);
    {
        // The inner block ends the life of this object, and its destructor writes pending changes
        // to the file before the members change.
        QSettings ini(styleFile(), QSettings::IniFormat);
        ini.setValue("stylecode", code);
        ini.setValue("stylecolor", color);
        ini.setValue("styleborder", border);
    }
    m_iStyleCode = code;
    m_iStyleColor = color;
    m_bStyleBorder = border;
}

// Scales each channel, cuts it to 0..255 and packs it as RRGGBB. The padding matters for dark
// results: a red value below 16 would otherwise shorten the string.
QString CStyleEngine::scaledColourHex(int r, int g, int b, float factor) {
    const int rs = channel(static_cast<float>(r) * factor);
    const int gs = channel(static_cast<float>(g) * factor);
    const int bs = channel(static_cast<float>(b) * factor);
    return QString::number(rs * 65536 + gs * 256 + bs, 16).rightJustified(6, QLatin1Char('0'));
}

QString CStyleEngine::freeStylePalette(QString sheet, int r, int g, int b, bool rounded) {
    // Integer mean, also the grey from which the text colours are scaled. Pure red FF0000 has the
    // mean 85 and counts as dark.
    const int mean = (r + g + b) / 3;
    const bool dark = mean < 128;
    QStringList colours;
    PaletteValues values;
    for (const FreeRow& row : kFree) {
        QString value;
        const float f = dark ? row.dark : row.bright;
        switch (row.source) {
        case Source::Base:
            value = scaledColourHex(r, g, b, f);
            break;
        case Source::Grey:
            value = scaledColourHex(mean, mean, mean, f);
            break;
        case Source::Fixed:
            value = dark ? QStringLiteral("f1e7df") : QStringLiteral("212121");
            break;
        }
        sheet.replace(QLatin1String(row.name), value, Qt::CaseSensitive);
        colours << value;
        values.insert(QLatin1String(row.name), value);
    }
    // Has to follow the loop, because the computed colours are chosen from the values collected
    // there.
    replaceComputedText(sheet, values, colours);
    // Keeps each channel within its byte, so that none spills into its neighbour when they are
    // packed below.
    const int rb = r & 0xFF, gb = g & 0xFF, bb = b & 0xFF;
    if (dark) {
        // Half the brightness of the base colour: 5F5F5F gives 2F2F2F.
        MP_UI_SetBackgroundColor(((rb >> 1) << 16) | ((gb >> 1) << 8) | (bb >> 1));
        MP_UI_SetAccentColor(0xAFAFAF);
    } else {
        MP_UI_SetBackgroundColor((rb << 16) | (gb << 8) | bb);
        MP_UI_SetAccentColor(0x5F5F5F);
    }
    // The radii go into neither "colours" nor "values", so they never become candidates for a text
    // colour.
    for (const RadiusRow& row : kFreeRadii)
        sheet.replace(QLatin1String(row.name), QLatin1String(rounded ? row.rounded : row.square),
                      Qt::CaseSensitive);
    return sheet;
}

// Although const, this also changes the MP_UI colours each time a palette applies. The sheet is a
// copy, so the caller's text keeps its placeholders and can be resolved again for another style.
QString CStyleEngine::resolveStyleSheet(QString sheet) const {
    if (m_iStyleCode == kFreeStyleCode)
        return freeStylePalette(sheet, (m_iStyleColor >> 16) & 0xFF, (m_iStyleColor >> 8) & 0xFF,
                                m_iStyleColor & 0xFF, m_bStyleBorder);
    // Protects the array index below, as saveStyleCode accepts any number. Such a sheet is
    // returned with its placeholders in place.
    if (m_iStyleCode < 0 || m_iStyleCode >= kFixedPalettes)
        return sheet;
    QStringList colours;
    PaletteValues values;
    for (const FixedRow& row : kFixed) {
        const QLatin1String value(row.value[m_iStyleCode]);
        sheet.replace(QLatin1String(row.name), value, Qt::CaseSensitive);
        // A radius must stay out of the candidates: "2px" parses as 0, would be rated like black
        // and could end up in the sheet as a text colour.
        if (!value.endsWith(QLatin1String("px")))
            colours << value;
        values.insert(QLatin1String(row.name), value);
    }
    replaceComputedText(sheet, values, colours);
    MP_UI_SetBackgroundColor(kFixedBackground[m_iStyleCode]);
    MP_UI_SetAccentColor(kFixedAccent[m_iStyleCode]);
    return sheet;
}

// The owner becomes the Qt parent of the actions and the menu and deletes them. Load the style
// first if the menu is to start with the stored choice.
void CStyleEngine::createStyleActions(QWidget* owner) {
    // In the order of kStyles, since the loop pairs both by index; styleAction relies on the same
    // order.
    QAction** members[8] = {&m_pStyleSheet1Act, &m_pStyleSheet2Act,   &m_pStyleSheet3Act,
                            &m_pStyleSheet4Act, &m_pStyleSheet5Act,   &m_pStyleSheet6Act,
                            &m_pStyleSheet7Act, &m_pStyleSheetFreeAct};
    for (int i = 0; i < 8; ++i) {
        auto* action = new QAction(QIcon::fromTheme(kStyles[i].icon), styleText(i), owner);
        // Without this, setChecked in updateStyleMenu would have no effect.
        action->setCheckable(true);
        *members[i] = action;
    }
    m_pStyleMenu = new QMenu(styleMenuTitle(), owner);
    m_pStyleMenu->setIcon(QIcon::fromTheme("StyleMenu"));
    // Four of the eight actions go into the menu; the others are available through styleAction.
    m_pStyleMenu->addAction(m_pStyleSheet1Act);
    m_pStyleMenu->addAction(m_pStyleSheet2Act);
    m_pStyleMenu->addAction(m_pStyleSheet3Act);
    m_pStyleMenu->addAction(m_pStyleSheet4Act);
    updateStyleMenu();
}

// Takes a style code, not a position, and returns null for a code without an entry.
QAction* CStyleEngine::styleAction(int code) const {
    switch (entryIndex(code)) {
    case 0:
        return m_pStyleSheet1Act;
    case 1:
        return m_pStyleSheet2Act;
    case 2:
        return m_pStyleSheet3Act;
    case 3:
        return m_pStyleSheet4Act;
    case 4:
        return m_pStyleSheet5Act;
    case 5:
        return m_pStyleSheet6Act;
    case 6:
        return m_pStyleSheet7Act;
    case 7:
        return m_pStyleSheetFreeAct;
    default:
        return nullptr;
    }
}

void CStyleEngine::updateStyleMenu() {
    if (!m_pStyleMenu)
        return;
    const int current = entryIndex(m_iStyleCode);
    // For an unknown code the title and icon stay as they were, while the loop below unchecks the
    // actions.
    if (current >= 0) {
        m_pStyleMenu->setTitle(styleMenuTitle() + " (" + styleText(current) + ")");
        m_pStyleMenu->setIcon(QIcon::fromTheme(kStyles[current].icon));
    }
    // Exclusive checking is done by hand here, with no action group. setChecked emits toggled but
    // not triggered, so a slot connected to triggered does not run from this.
    for (const StyleEntry& entry : kStyles)
        if (QAction* action = styleAction(entry.code))
            action->setChecked(entry.code == m_iStyleCode);
}

// Call again after a style change: the target holds finished colours, not placeholders. With no
// target or an unreadable resource the present look stays.
void CStyleEngine::applyApplicationStyle(QWidget* target) const {
    if (!target)
        return;
    QFile file(":/styles/style.css");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    const QString sheet = stream.readAll();
    file.close();
    // Resolved here explicitly, because QWidget::setStyleSheet takes the text as it is.
    target->setStyleSheet(resolveStyleSheet(sheet));
}
