// The text rules behind a picture's metadata: the exposure time shown as the nearest usual shutter speed,
// GPS positions in decimal degrees and the Exif capture date in seconds. Every text comes from a file and is
// checked before use; a text that does not parse gives the documented fallback, never an error.
#pragma once

#include <QString>
#include <QtGlobal>

// The exposure-time rule for a tag text "n/d unit" (FreeImage prints rationals so, or "n unit" for whole
// seconds). display is the text to show for 0 < n, 0 < d, as the camera set it: from 0.3 s up decimal seconds
// ("4/10 sec" shows "0.4 sec", "13/10 sec" "1.3 sec", "30/1 sec" "30 sec"; values that are no whole tenth
// the nearest speed of the third-stop series, whole seconds beyond 30 s); below, "1/k" when the reduced
// fraction is 1/k ("1/248 sec", "10/1250 sec" shows "1/125 sec"), otherwise the nearest speed of the series
// 1/8000 … 1/4 in log space. Any other text is shown unchanged. seconds is n/d, d when there is no
// numerator, 0 when there is no denominator. Numbers that do not parse (or do not fit an int) count as 0.
struct ExposureTimeText {
    QString display;
    float seconds = 0.0f;
};
ExposureTimeText ExposureTimeFromText(const QString& value);

// reference followed by the position of "degrees:minutes:seconds[.hundredths]" (1-3, 1-2, 1-2 and 0-2
// digits) in decimal degrees, six significant digits; the reference alone for an empty or malformed text.
QString GpsDecimalDegrees(const QString& reference, const QString& position);

// Seconds since 1980-01-01 00:00:00 of "year:month:day hour:minute:second" (six numbers, month 1-12, day
// 1-31, hour 0-23, minute and second 0-59, year 1980-2054); -1 otherwise.
qint64 ExifTimeFromText(const QString& value);

// One row of a metadata table: key, value and description (an empty description shows as "&nbsp;"), each
// HTML-escaped.
QString MetadataTableRow(const QString& key, const QString& value, const QString& description);

// The value text of a tag as the reader shows it: the fixed texts the image library gives the enumerated Exif
// tags (orientation, units, exposure program, metering, light source, flash and the like) in the chosen
// language; every other text, and every text of another tag, unchanged.
QString ExifValueText(const QString& key, const QString& value);
