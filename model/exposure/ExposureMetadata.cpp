// Picture metadata: the titled HTML tables of the file's metadata models, read lazily, the Exif values the
// series and the views use, and the text rules that turn tag texts into shutter speeds, decimal degrees and
// capture times.
#include "model/exposure/ExposureMetadata.h"

#include "engine/image/mp_load.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/services/PictureFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringList>

#include <FreeImage.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

// FreeImage_TagToString formats into one process-wide buffer: every call, and the copy of its text, happens
// under this lock.
std::mutex g_tagTextMutex;

// ReadMetadataModel opens each table with this text, adds the rows of MetadataTableRow and closes
// it itself.
const char* const kTableStart = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\">";

// A text of the file: UTF-8 when it is valid UTF-8, else Latin-1 (older cameras), so no byte is lost.
QString fileText(const char* text) {
    if (!text)
        return QString();
    const QByteArray bytes(text);
    // Stateless makes a sequence that is cut off at the end of the text count as an error;
    // otherwise the decoder would wait for more bytes, and the fallback below would not be
    // reached.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    // A lone byte 0xE9 followed by a blank is not valid UTF-8 and is read again as the Latin-1
    // letter é. Latin-1 has a character for every byte value, so this second attempt cannot fail.
    if (utf8.hasError())
        decoded = QString::fromLatin1(bytes);
    return decoded;
}

// Call with g_tagTextMutex held.
QString tagText(FREE_IMAGE_MDMODEL model, FITAG* tag) {
    // The result is a string of its own, so the caller may release the lock as soon as it has it.
    return fileText(FreeImage_TagToString(model, tag, nullptr));
}

// Stricter than toInt, which also accepts signs and surrounding blanks. A minimum of 0 lets an
// empty text pass, and the maximum keeps a later toInt within range: nine digits are at most
// 999999999.
bool isDigits(const QString& text, int minimum, int maximum) {
    if (text.size() < minimum || text.size() > maximum)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A number of the file; 0 when it is not one or does not fit an int.
int numberOrZero(const QString& text) {
    // "3000000000" is too large for an int and "0.5" is not a whole number, so both give 0.
    // Callers cannot tell this from a real 0 and treat the two alike.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The third-stop shutter series of cameras, in seconds: 1/8000 … 1/4, then 0.3 … 30.
const double kShutterSeries[] = {
    1.0 / 8000, 1.0 / 6400, 1.0 / 5000, 1.0 / 4000, 1.0 / 3200, 1.0 / 2500, 1.0 / 2000, 1.0 / 1600, 1.0 / 1250,
    1.0 / 1000, 1.0 / 800,  1.0 / 640,  1.0 / 500,  1.0 / 400,  1.0 / 320,  1.0 / 250,  1.0 / 200,  1.0 / 160,
    1.0 / 125,  1.0 / 100,  1.0 / 80,   1.0 / 60,   1.0 / 50,   1.0 / 40,   1.0 / 30,   1.0 / 25,   1.0 / 20,
    1.0 / 15,   1.0 / 13,   1.0 / 10,   1.0 / 8,    1.0 / 6,    1.0 / 5,    1.0 / 4,    0.3,        0.4,
    0.5,        0.6,        0.8,        1.0,        1.3,        1.6,        2.0,        2.5,        3.2,
    4.0,        5.0,        6.0,        8.0,        10.0,       13.0,       15.0,       20.0,       25.0,
    30.0};

// The speed of the series nearest to t in log space (each step a third of a stop).
double nearestSeriesSpeed(double t) {
    // Compares ratios and not differences, because shutter steps are factors. For 0.35 s the
    // factor to 0.4 is smaller than that to 0.3, so 0.4 wins. On a tie the shorter time stays, as
    // it comes first in the series. t must be above 0 for the logarithm.
    double best = kShutterSeries[0];
    for (double s : kShutterSeries)
        if (std::fabs(std::log(s / t)) < std::fabs(std::log(best / t)))
            best = s;
    return best;
}

// The display of an exposure of n/d seconds (n, d > 0): what the camera set, as a photographer writes it.
// From 0.3 s up decimal seconds ("0.4", "1.3", "30"), exact tenths as they are, other values as the nearest
// speed of the series (whole seconds beyond it). Below, "1/k" when the reduced fraction is 1/k, otherwise
// the nearest speed of the series.
QString shutterText(qint64 n, qint64 d) {
    const double t = double(n) / double(d);
    // The small tolerance keeps a time that is 0.3 apart from rounding on the decimal side.
    if (t >= 0.3 - 1e-9) {
        double shown = t;
        const double tenths = t * 10.0;
        // 13/10 is exactly 13 tenths and stays 1.3, and 455/10 stays 45.5. 1/3 is 3.33 tenths and
        // becomes the nearest speed, 0.3; 6123/100 lies beyond the series and becomes 61.
        if (std::fabs(tenths - std::round(tenths)) > 1e-9)
            shown = t <= 30.0 ? nearestSeriesSpeed(t) : std::round(t);
        // Whole seconds are written without a decimal place: "30" and not "30.0".
        if (std::fabs(shown - std::round(shown)) < 1e-9)
            return QString::number(qint64(std::round(shown)));
        return QString::number(shown, 'f', 1);
    }
    // Euclid's algorithm: a ends as the greatest common divisor. Since n and d are above 0 it is
    // at least 1, so the divisions below cannot fail. 10/1250 has the divisor 10 and is shown as
    // "1/125".
    qint64 a = n, b = d;
    while (b != 0) {
        const qint64 r = a % b;
        a = b;
        b = r;
    }
    if (n / a == 1)
        return QStringLiteral("1/%1").arg(d / a);
    // Reached when the reduced numerator is not 1. 3/400 s is 1/133.3, and the nearest speed of
    // the series makes it "1/125".
    const double nearest = nearestSeriesSpeed(t);
    // A time just under the limit can have 0.3 as its nearest speed, for example 29/100. It is
    // written as a decimal, because the reciprocal would be rounded to "1/3".
    return nearest >= 0.3 - 1e-9 ? QString::number(nearest, 'f', 1)
                                 : QStringLiteral("1/%1").arg(qint64(std::llround(1.0 / nearest)));
}

// The tags whose values the image library writes as fixed English texts.
const char* const kEnumeratedTags[] = {
    "Orientation",   "ResolutionUnit", "FocalPlaneResolutionUnit", "YCbCrPositioning", "ExposureProgram",
    "MeteringMode",  "LightSource",    "Flash",                    "ColorSpace",       "SensingMethod",
    "CustomRendered", "ExposureMode",  "WhiteBalance",             "SceneCaptureType", "GainControl",
    "Contrast",      "Saturation",     "Sharpness",                "SubjectDistanceRange",
};

// Those texts, each one translated under "ExifValue".
const char* const kEnumeratedValues[] = {
    QT_TRANSLATE_NOOP("ExifValue", "(No unit)"),
    QT_TRANSLATE_NOOP("ExifValue", "(Not defined)"),
    QT_TRANSLATE_NOOP("ExifValue", "(Other)"),
    QT_TRANSLATE_NOOP("ExifValue", "Aperture priority"),
    QT_TRANSLATE_NOOP("ExifValue", "Auto bracket"),
    QT_TRANSLATE_NOOP("ExifValue", "Auto exposure"),
    QT_TRANSLATE_NOOP("ExifValue", "Auto white balance"),
    QT_TRANSLATE_NOOP("ExifValue", "Average"),
    QT_TRANSLATE_NOOP("ExifValue", "Center of pixel array"),
    QT_TRANSLATE_NOOP("ExifValue", "Center weighted average"),
    QT_TRANSLATE_NOOP("ExifValue", "Close view"),
    QT_TRANSLATE_NOOP("ExifValue", "Cloudy weather"),
    QT_TRANSLATE_NOOP("ExifValue", "Color sequential area sensor"),
    QT_TRANSLATE_NOOP("ExifValue", "Color sequential linear sensor"),
    QT_TRANSLATE_NOOP("ExifValue", "Cool white fluorescent (W 3900 - 4500K)"),
    QT_TRANSLATE_NOOP("ExifValue", "Custom process"),
    QT_TRANSLATE_NOOP("ExifValue", "D50"),
    QT_TRANSLATE_NOOP("ExifValue", "D55"),
    QT_TRANSLATE_NOOP("ExifValue", "D65"),
    QT_TRANSLATE_NOOP("ExifValue", "D75"),
    QT_TRANSLATE_NOOP("ExifValue", "Datum point"),
    QT_TRANSLATE_NOOP("ExifValue", "Day white fluorescent (N 4600 - 5400K)"),
    QT_TRANSLATE_NOOP("ExifValue", "Daylight"),
    QT_TRANSLATE_NOOP("ExifValue", "Daylight fluorescent (D 5700 - 7100K)"),
    QT_TRANSLATE_NOOP("ExifValue", "Distant view"),
    QT_TRANSLATE_NOOP("ExifValue", "Fine weather"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash did not fire"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash did not fire, auto mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash did not fire, compulsory flash mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, auto mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, auto mode, red-eye reduction mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, auto mode, return light detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, auto mode, return light detected, red-eye reduction mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, auto mode, return light not detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, auto mode, return light not detected, red-eye reduction mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, compulsory flash mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, compulsory flash mode, red-eye reduction mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, compulsory flash mode, return light detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, compulsory flash mode, return light not detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, red-eye reduction mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, red-eye reduction mode, return light detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Flash fired, red-eye reduction mode, return light not detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Fluorescent"),
    QT_TRANSLATE_NOOP("ExifValue", "Hard"),
    QT_TRANSLATE_NOOP("ExifValue", "High gain down"),
    QT_TRANSLATE_NOOP("ExifValue", "High gain up"),
    QT_TRANSLATE_NOOP("ExifValue", "High saturation"),
    QT_TRANSLATE_NOOP("ExifValue", "ISO studio tungsten"),
    QT_TRANSLATE_NOOP("ExifValue", "Landscape"),
    QT_TRANSLATE_NOOP("ExifValue", "Landscape mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Low gain down"),
    QT_TRANSLATE_NOOP("ExifValue", "Low gain up"),
    QT_TRANSLATE_NOOP("ExifValue", "Low saturation"),
    QT_TRANSLATE_NOOP("ExifValue", "Macro"),
    QT_TRANSLATE_NOOP("ExifValue", "Manual control"),
    QT_TRANSLATE_NOOP("ExifValue", "Manual exposure"),
    QT_TRANSLATE_NOOP("ExifValue", "Manual white balance"),
    QT_TRANSLATE_NOOP("ExifValue", "Multi-segment"),
    QT_TRANSLATE_NOOP("ExifValue", "Multi-spot"),
    QT_TRANSLATE_NOOP("ExifValue", "Night scene"),
    QT_TRANSLATE_NOOP("ExifValue", "No flash function"),
    QT_TRANSLATE_NOOP("ExifValue", "None"),
    QT_TRANSLATE_NOOP("ExifValue", "Normal"),
    QT_TRANSLATE_NOOP("ExifValue", "Normal process"),
    QT_TRANSLATE_NOOP("ExifValue", "One-chip color area sensor"),
    QT_TRANSLATE_NOOP("ExifValue", "Partial"),
    QT_TRANSLATE_NOOP("ExifValue", "Portrait"),
    QT_TRANSLATE_NOOP("ExifValue", "Portrait mode"),
    QT_TRANSLATE_NOOP("ExifValue", "Program action (high-speed program)"),
    QT_TRANSLATE_NOOP("ExifValue", "Program creative (slow program)"),
    QT_TRANSLATE_NOOP("ExifValue", "Program normal"),
    QT_TRANSLATE_NOOP("ExifValue", "Shade"),
    QT_TRANSLATE_NOOP("ExifValue", "Shutter priority"),
    QT_TRANSLATE_NOOP("ExifValue", "Soft"),
    QT_TRANSLATE_NOOP("ExifValue", "Spot"),
    QT_TRANSLATE_NOOP("ExifValue", "Standard"),
    QT_TRANSLATE_NOOP("ExifValue", "Standard light A"),
    QT_TRANSLATE_NOOP("ExifValue", "Standard light B"),
    QT_TRANSLATE_NOOP("ExifValue", "Standard light C"),
    QT_TRANSLATE_NOOP("ExifValue", "Strobe return light detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Strobe return light not detected"),
    QT_TRANSLATE_NOOP("ExifValue", "Three-chip color area sensor"),
    QT_TRANSLATE_NOOP("ExifValue", "Trilinear sensor"),
    QT_TRANSLATE_NOOP("ExifValue", "Tungsten (incandescent light)"),
    QT_TRANSLATE_NOOP("ExifValue", "Two-chip color area sensor"),
    QT_TRANSLATE_NOOP("ExifValue", "Undefined"),
    QT_TRANSLATE_NOOP("ExifValue", "Unknown"),
    QT_TRANSLATE_NOOP("ExifValue", "White fluorescent (WW 3200 - 3700K)"),
    QT_TRANSLATE_NOOP("ExifValue", "bottom, left side"),
    QT_TRANSLATE_NOOP("ExifValue", "bottom, right side"),
    QT_TRANSLATE_NOOP("ExifValue", "cm"),
    QT_TRANSLATE_NOOP("ExifValue", "inches"),
    QT_TRANSLATE_NOOP("ExifValue", "left side, bottom"),
    QT_TRANSLATE_NOOP("ExifValue", "left side, top"),
    QT_TRANSLATE_NOOP("ExifValue", "right side, bottom"),
    QT_TRANSLATE_NOOP("ExifValue", "right side, top"),
    QT_TRANSLATE_NOOP("ExifValue", "sRGB"),
    QT_TRANSLATE_NOOP("ExifValue", "top, left side"),
    QT_TRANSLATE_NOOP("ExifValue", "top, right side"),
    QT_TRANSLATE_NOOP("ExifValue", "unknown"),
};

// Model numbers and titles of the models read, in reading order.
struct ModelTitle {
    FREE_IMAGE_MDMODEL model;
    const char* title; // null: the makernote, titled by the camera make
};
// The order matters beyond the display: ReadMetadataModel takes exposure time, ISO and camera
// model from any model that has such a tag, so the model read last decides.
const ModelTitle kModels[] = {
    {FIMD_COMMENTS, "Comments"},
    {FIMD_EXIF_MAIN, "Exif - main info"},
    {FIMD_EXIF_EXIF, "Exif - advanced info"},
    {FIMD_EXIF_GPS, "Exif GPS"},
    {FIMD_EXIF_INTEROP, "Exif interoperability"},
    {FIMD_EXIF_MAKERNOTE, nullptr},
    {FIMD_IPTC, "IPTC/NAA"},
    {FIMD_GEOTIFF, "GEOTIFF"},
};

} // namespace

// --- text rules --------------------------------------------------------------------------------------------

ExposureTimeText ExposureTimeFromText(const QString& value) {
    ExposureTimeText result;
    // The text of the file remains the display unless a fraction of two positive numbers is found
    // below.
    result.display = value;

    const int slash = value.indexOf(QLatin1Char('/'));
    const int blank = value.lastIndexOf(QLatin1Char(' '));
    // The unit is the text after the last blank, when that blank follows the number; without one the
    // number runs to the end and the unit is empty.
    const bool hasUnit = blank >= 0 && blank > slash;
    // In "10/1250 sec" the slash is at 2 and the last blank at 7: the unit is "sec", n is 10 and d
    // is 1250. The display becomes "1/125 sec" and the time 0.008 s.
    const QString unit = hasUnit ? value.mid(blank + 1) : QString();
    const int numberEnd = hasUnit ? blank : static_cast<int>(value.size());

    int n = 0;
    int d = 0;
    if (slash >= 0) {
        n = numberOrZero(value.left(slash));
        d = numberOrZero(value.mid(slash + 1, numberEnd - slash - 1));
    } else {
        // A number without a slash goes into d while n stays 0, which the calculation of the
        // seconds below takes as whole seconds: "2 sec" gives 2, and its display is left as it is.
        d = numberOrZero(value.left(numberEnd));
    }

    // shutterText divides by d and takes a logarithm, so it is called for positive numbers only.
    if (n > 0 && d > 0)
        result.display = shutterText(n, d) + QLatin1Char(' ') + unit;

    // The seconds come from the fraction itself and not from the rounded display: 3/400 gives
    // 0.0075 although "1/125" is shown. A numerator without a usable denominator, as in "1/0",
    // gives 0 instead of a division by zero.
    if (n != 0 && d != 0)
        result.seconds = static_cast<float>(n) / static_cast<float>(d);
    else if (n == 0)
        result.seconds = static_cast<float>(d);
    else
        result.seconds = 0.0f;
    return result;
}

// Joins the hemisphere letter and the position into one text such as "N48.5". Whatever cannot be
// read as degrees, minutes and seconds gives the reference alone, so a damaged position does not
// show up as a wrong number.
QString GpsDecimalDegrees(const QString& reference, const QString& position) {
    if (position.isEmpty())
        return reference;
    // FreeImage prints a position as "%d:%d:%.2f": minutes and seconds below 10 have one digit, so the
    // fields are read by their separators, not by fixed character positions.
    const QStringList fields = position.split(QLatin1Char(':'));
    if (fields.size() != 3)
        return reference;
    QString seconds = fields[2];
    QString fraction;
    // The hundredths are separated as text, so that each part can be checked digit by digit before
    // it is converted.
    const int dot = seconds.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        fraction = seconds.mid(dot + 1);
        seconds = seconds.left(dot);
    }
    // The fraction may be missing, so "30" is accepted as well as "30.25"; signs, blanks and
    // longer fields are not.
    if (!isDigits(fields[0], 1, 3) || !isDigits(fields[1], 1, 2) || !isDigits(seconds, 1, 2) ||
        !isDigits(fraction, 0, 2))
        return reference;
    const int degrees = fields[0].toInt();
    const int minutes = fields[1].toInt();
    const int wholeSeconds = seconds.toInt();
    // A single digit stands for tenths: ".5" is 50 hundredths, while ".05" is 5.
    const int hundredths = fraction.isEmpty() ? 0 : fraction.toInt() * (fraction.size() == 1 ? 10 : 1);
    // "48:30:0.00" gives 48 + 30/60 = 48.5. One hundredth of a second is 1/360000 of a degree.
    const float value = static_cast<float>(degrees) + static_cast<float>(minutes) / 60.0f +
                        static_cast<float>(wholeSeconds) / 3600.0f +
                        static_cast<float>(hundredths) / 360000.0f;
    return reference + QStringLiteral("%1").arg(static_cast<double>(value), 0, 'g', -1, QLatin1Char(' '));
}

// Turns "year:month:day hour:minute:second" into the seconds since the start of 1980, with no time
// zone applied; -1 means that the text is not a usable time.
qint64 ExifTimeFromText(const QString& value) {
    QString text = value;
    // With the blank between date and time turned into a colon, one split yields all six fields. A
    // second blank makes an empty extra field, and the text is refused.
    text.replace(QLatin1Char(' '), QLatin1Char(':'));
    const QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() != 6)
        return -1;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        // Up to nine digits fit an int, and as no sign can pass, the fields cannot be negative.
        if (!isDigits(fields[i], 1, 9))
            return -1;
        v[i] = fields[i].toInt();
    }
    const int year = v[0], month = v[1], day = v[2], hour = v[3], minute = v[4], second = v[5];
    // Hour, minute and second need an upper limit only, because the digit check has ruled out
    // negative values.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return -1;
    // Starting at 1980 keeps the result at 0 or above, so -1 stays free as the error value. Within
    // these years every fourth one is a leap year, 2000 included, which the simple rules below
    // depend on.
    if (year < 1980 || year > 2054)
        return -1;
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The second term counts the leap days of the years already finished: 0 for 1980, 1 for 1981
    // and also for 1984, 2 for 1985.
    qint64 days = static_cast<qint64>(year - 1980) * 365 + (year - 1980 + 3) / 4;
    // The leap day of the year itself counts only from March on, because the month table gives
    // February 28 days.
    if (year % 4 == 0 && month >= 3)
        days += 1;
    for (int m = 0; m < month - 1; ++m)
        days += kMonthDays[m];
    // The first of a month adds nothing. For 1 March 1984 the sum is 1460 + 1 + 1 + 31 + 28 + 0 =
    // 1521 days.
    days += day - 1;
    // The whole sum is formed in 64 bits, since the last years allowed exceed the range of a
    // signed 32-bit number. One second past midnight on 2 January 1980 gives 86401.
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

QString ExifValueText(const QString& key, const QString& value) {
    // Only tags with fixed texts are translated. Otherwise a free text, such as a camera model or
    // a comment that happens to read "Normal", would be changed too.
    bool enumerated = false;
    for (const char* tag : kEnumeratedTags)
        enumerated = enumerated || key == QLatin1String(tag);
    if (!enumerated)
        return value;
    // The comparison is exact and heeds upper and lower case, which is why "Unknown" and "unknown"
    // are separate entries. A text not in the list is shown untranslated.
    for (const char* text : kEnumeratedValues)
        if (value == QLatin1String(text))
            return QCoreApplication::translate("ExifValue", text);
    return value;
}

// All three texts can come from the file, so they are escaped: a "<" or "&" in a tag appears as a
// character and cannot break the table. An empty description becomes a fixed blank so that its
// cell is not empty.
QString MetadataTableRow(const QString& key, const QString& value, const QString& description) {
    return QStringLiteral("<TR><TD width=\"125\">") + key.toHtmlEscaped() +
           QStringLiteral("</TD><TD width=\"200\">") + value.toHtmlEscaped() +
           QStringLiteral("</TD><TD width=\"200\">") +
           (description.isEmpty() ? QStringLiteral("&nbsp;") : description.toHtmlEscaped()) +
           QStringLiteral("</TD></TR>");
}

// --- CExposure ---------------------------------------------------------------------------------------------

CExposure::MetadataMaps CExposure::Metadata() {
    // The file is read at the first request only. LoadExif sets the flag even if it finds nothing,
    // so a picture without metadata is not opened again at each call.
    if (!m_bMetadataLoaded)
        LoadExif();
    return MetadataMaps{m_metadataTitles, m_metadataTables};
}

void CExposure::LoadExif() {
    const double start = MP_TimeNow();
    // Tables of an earlier reading (before a reload) do not outlive the file they came from.
    m_metadataTitles.clear();
    m_metadataTables.clear();

    // The file is opened once and read only through that descriptor: a name that no longer is a regular
    // file (a pipe put in the picture's place, or named by a received project) gives no metadata at once
    // instead of holding the window in the read.
    const PictureFile file = PictureFile::open(m_filePath);
    // A file that could not be opened counts as an unknown format: it fails the list below, and
    // the tables stay empty.
    const FREE_IMAGE_FORMAT format = file.isOpen() ? file.format() : FIF_UNKNOWN;
    const bool listed = format == FIF_JPEG || format == FIF_PNG || format == FIF_TIFF || format == FIF_GIF ||
                        format == FIF_RAW;
    if (listed && FreeImage_FIFSupportsReading(format)) {
        // Only the metadata are wanted: no pixels are decoded where the format allows it; a RAW file gives
        // its embedded preview, which carries the camera's Exif data.
        int flags = 0;
        if (format == FIF_RAW)
            flags = RAW_PREVIEW;
        else if (FreeImage_FIFSupportsNoPixels(format))
            flags = FIF_LOAD_NOPIXELS;
        // The bitmap serves only as the carrier of the tags. Their texts have been copied into
        // strings by the time it is unloaded.
        if (FIBITMAP* bitmap = file.load(format, flags)) {
            ReadAllMetadata(bitmap);
            FreeImage_Unload(bitmap);
        }
    }
    m_bMetadataLoaded = true;
    MP_Console("%11.4f ms LoadExif()\r\n", MP_TimeSince(start));
}

void CExposure::ReadAllMetadata(FIBITMAP* bitmap) {
    if (!bitmap)
        return;
    for (const ModelTitle& entry : kModels) {
        // A model without tags gets no entry in the maps at all.
        if (FreeImage_GetMetadataCount(entry.model, bitmap) == 0)
            continue;
        QString title;
        if (entry.title) {
            title = QString::fromLatin1(entry.title);
        } else {
            // The lock covers only the reading of the make and ends with this branch.
            // ReadMetadataModel below locks the same mutex, which is not recursive, so holding it
            // any longer would block the thread for good.
            std::lock_guard<std::mutex> lock(g_tagTextMutex);
            FITAG* make = nullptr;
            if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Make", &make) && make)
                title = tagText(FIMD_EXIF_MAIN, make);
            title += QStringLiteral(" Makernote");
        }
        ReadMetadataModel(bitmap, title, entry.model);
    }
}

// Goes through the tags of one model once, building the table and picking out the values the
// picture keeps as members. The four GPS texts are gathered first and handed over together after
// the loop.
void CExposure::ReadMetadataModel(FIBITMAP* bitmap, const QString& title, int model) {
    const auto md = static_cast<FREE_IMAGE_MDMODEL>(model);
    QString table;
    QString latitudeRef, longitudeRef, latitude, longitude;
    bool found = false;
    {
        // Held for the whole loop, because tagText needs it for each tag. Nothing called inside
        // may lock the mutex itself.
        std::lock_guard<std::mutex> lock(g_tagTextMutex);
        FITAG* tag = nullptr;
        // Without a bitmap or without tags there is no search handle; the model then gets an empty
        // title and an empty table.
        FIMETADATA* search = bitmap ? FreeImage_FindFirstMetadata(md, bitmap, &tag) : nullptr;
        if (search) {
            found = true;
            table = QString::fromLatin1(kTableStart);
            do {
                const QString value = tagText(md, tag);
                const QString key = fileText(FreeImage_GetTagKey(tag));
                const QString description = fileText(FreeImage_GetTagDescription(tag));
                // Two texts are carried along: the value as the file gives it and the form to be
                // shown. They differ only for the exposure time.
                QString shown = value;
                if (key == QLatin1String("ExposureTime")) {
                    const ExposureTimeText time = ExposureTimeFromText(value);
                    shown = time.display;
                    m_fExposureTime = time.seconds;
                } else if (key == QLatin1String("ISOSpeedRatings")) {
                    bool ok = false;
                    const int iso = value.toInt(&ok);
                    // -1 stands for an unreadable sensitivity, for instance a text with several
                    // values.
                    m_iISO = ok ? iso : -1;
                } else if (key == QLatin1String("Model")) {
                    m_cameraModel = value;
                } else if (key == QLatin1String("GPSLatitudeRef")) {
                    latitudeRef = value;
                } else if (key == QLatin1String("GPSLongitudeRef")) {
                    longitudeRef = value;
                } else if (key == QLatin1String("GPSLatitude")) {
                    latitude = value;
                } else if (key == QLatin1String("GPSLongitude")) {
                    longitude = value;
                }
                // The form without a description shows FreeImage's own text.
                table += description.isEmpty() ? MetadataTableRow(key, ExifValueText(key, value), QString())
                                               : MetadataTableRow(key, ExifValueText(key, shown), description);
            } while (FreeImage_FindNextMetadata(search, &tag));
            // The handle belongs to this method and is released after the last tag; it exists only
            // if the search found something.
            FreeImage_FindCloseMetadata(search);
            table += QStringLiteral("</table>");
        }
    }
    // Called for every model, also for those without GPS tags, whose texts are then all empty.
    SetGpsTexts(latitudeRef, longitudeRef, latitude, longitude);
    m_metadataTitles[model] = found ? title : QString();
    m_metadataTables[model] = table;
}

void CExposure::SetGpsTexts(const QString& latitudeRef, const QString& longitudeRef, const QString& latitude,
                            const QString& longitude) {
    // Empty texts are skipped so that a model without GPS tags, read after the GPS model, does not
    // wipe out the position already found.
    if (!latitudeRef.isEmpty())
        m_gpsLatitudeRef = latitudeRef;
    if (!longitudeRef.isEmpty())
        m_gpsLongitudeRef = longitudeRef;
    if (!latitude.isEmpty())
        m_gpsLatitude = latitude;
    if (!longitude.isEmpty())
        m_gpsLongitude = longitude;
}

// The decimal form is made anew at each call from the two stored texts. Being const, this does not
// start the reading of the file: before the metadata have been read there is nothing to convert.
QString CExposure::GpsLatitude() const {
    return GpsDecimalDegrees(m_gpsLatitudeRef, m_gpsLatitude);
}

QString CExposure::GpsLongitude() const {
    return GpsDecimalDegrees(m_gpsLongitudeRef, m_gpsLongitude);
}

void CExposure::ReadExifDateTime(FIBITMAP* bitmap) {
    // Set first, so that a missing bitmap, a missing tag or an unreadable text leaves "no time"
    // and not the time of an earlier file.
    m_iExifTime = -1;
    if (!bitmap)
        return;
    QString text;
    {
        // The lock is needed for the tag text only; the parsing below works on the copy and runs
        // without it. The early return releases it as well.
        std::lock_guard<std::mutex> lock(g_tagTextMutex);
        FITAG* tag = nullptr;
        if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "DateTime", &tag) || !tag)
            return;
        text = tagText(FIMD_EXIF_MAIN, tag);
    }
    m_iExifTime = ExifTimeFromText(text);
}
