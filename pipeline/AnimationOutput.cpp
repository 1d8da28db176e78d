/*
 * Builds in memory what the before/after animation, the exposure series and the depth map output
 * need. For an animation, composeFrame joins two equally sized pictures into one wipe frame, which
 * renderMovieFrame or renderWebFrame then scales into a buffer of the caller. A movie is written
 * as movieHeader, the encoded frames without gaps, then movieAtom; the atom refers to that layout
 * by fixed offsets and sizes, so the order cannot change. Pictures are rows of three 16-bit words
 * per pixel without padding. Apart from the allocation hook, nothing is kept between calls.
 */
#include "pipeline/AnimationOutput.h"

#include "engine/image/mp_resample.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace animation {

namespace {

// Null lets allocateWords go straight to the allocation. The pointer has no lock, so it is to be
// set while no other thread allocates.
AllocationHook g_allocationHook = nullptr;

// Big-endian writer of the movie atoms.
class AtomWriter {
public:
    // Every number ends up here byte by byte, so the result does not depend on the byte order of
    // the machine.
    void u8(quint8 v) { m_bytes.append(static_cast<char>(v)); }
    void u16(quint16 v) {
        u8(static_cast<quint8>(v >> 8));
        u8(static_cast<quint8>(v));
    }
    void u32(quint32 v) {
        u16(static_cast<quint16>(v >> 16));
        u16(static_cast<quint16>(v));
    }
    // Appends the characters without a terminating zero; an atom type has to be exactly four
    // characters, or the sizes written around it no longer fit.
    void text(const char* four) { m_bytes.append(four, static_cast<int>(std::strlen(four))); }
    void zeros(int n) { m_bytes.append(n, '\0'); }
    // The size counts these eight bytes of header as well as everything inside the atom, nested
    // atoms included. It is passed in and not checked against what follows.
    void atom(quint32 size, const char* type) {
        u32(size);
        text(type);
    }
    // A single length byte comes first, so a name can have at most 255 characters.
    void counted(const char* name) {
        u8(static_cast<quint8>(std::strlen(name)));
        text(name);
    }
    // The first two columns are 16.16 fixed point (0x00010000 is 1.0), the last one is 2.30
    // (0x40000000 is 1.0).
    void identityMatrix() {
        for (quint32 v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
            u32(v);
    }
    // A handler atom: component type and subtype, zero manufacturer and flags, the name as a counted string.
    void handler(const char* type, const char* subtype, const char* name) {
        // 33 is 8 bytes of header, 4 of version and flags, 4 + 4 of type and subtype, 12 zeros and
        // the length byte. "VideoHandler" has 12 characters and gives 45, "DataHandler" has 11 and
        // gives 44; the enclosing sizes in movieAtom count on these lengths.
        atom(static_cast<quint32>(33 + std::strlen(name)), "hdlr");
        u32(0);
        text(type);
        text(subtype);
        zeros(12);
        counted(name);
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

constexpr quint32 kMovieDuration = 14000;

} // namespace

// Fits to the full canvas width first and turns to the full height only when the result is too
// high. 3000 x 2000 gives 800 x 533 at (0, 33); 2000 x 3000 first gives a height of 1200, then 400
// x 600 at (200, 0). An empty image gets the default 1 x 1 frame.
MovieFrame movieFrame(int width, int height) {
    MovieFrame f;
    if (width < 1 || height < 1)
        return f;
    int l = kCanvasWidth;
    int m = static_cast<int>(static_cast<float>(height) * 800.0f / static_cast<float>(width));
    if (m > kCanvasHeight) {
        l = static_cast<int>(static_cast<float>(l) * 600.0f / static_cast<float>(m));
        m = kCanvasHeight;
    }
    // Truncation can bring a side of an extreme image to 0: 2000 x 1 gives a height of 0, raised
    // to 1 here. The upper bounds keep the row copies of renderMovieFrame inside the canvas.
    f.width = std::clamp(l, 1, kCanvasWidth);
    f.height = std::clamp(m, 1, kCanvasHeight);
    f.x = (kCanvasWidth - f.width) / 2;
    f.y = (kCanvasHeight - f.height) / 2;
    return f;
}

// 3000 x 2000 becomes 1280 x 853 and 2000 x 3000 becomes 682 x 1024, fractions being cut off. A
// square image counts as landscape, so 1280 x 1280 stays as it is.
QSize webFrameSize(int width, int height) {
    int w = width;
    int h = height;
    if (height > width && height > 1024) {
        w = static_cast<int>(static_cast<float>(width) * 1024.0f / static_cast<float>(height));
        h = 1024;
    } else if (width > 1280) {
        w = 1280;
        h = static_cast<int>(static_cast<float>(height) * 1280.0f / static_cast<float>(width));
    }
    return QSize(std::max(w, 1), std::max(h, 1));
}

// For a width of 1000, frames 0 to 4 give 0, 200, 400, 600 and 800, frames 5 to 9 give 0, and
// frames 10 to 13 give 200 to 800. The full width is never returned: the finished wipe is the next
// frame, 5 or again 0, whose split is 0 with the other picture on the right.
int splitColumn(int n, int width) {
    // The product with n is formed in 64 bits, so that it cannot overflow for a wide image.
    const qint64 w = width;
    if (n <= 4)
        return static_cast<int>(n * w / 5);
    if (n <= 9)
        return 0;
    return static_cast<int>((n - 9) * w / 5);
}

// The composition must not overlap either source, since the rows are copied with memcpy. Null
// pointers or an empty size leave it untouched.
void composeFrame(int n, const quint16* before, const quint16* after, int width, int height,
                  quint16* composition) {
    if (!before || !after || !composition || width < 1 || height < 1)
        return;
    // Counted in words: the factor 3 keeps the split on a pixel border. With n in 0..13 it is at
    // most four fifths of the row, so row - split below cannot wrap around.
    const std::size_t split = static_cast<std::size_t>(splitColumn(n, width)) * 3;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    // Frames 5 to 9 have a split of 0, so the left copy is empty and "after", on the right, fills
    // the row.
    const quint16* left = n <= 4 ? after : before;
    const quint16* right = n <= 4 ? before : after;
    for (int y = 0; y < height; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * row;
        std::memcpy(composition + start, left + start, split * sizeof(quint16));
        std::memcpy(composition + start + split, right + start + split, (row - split) * sizeof(quint16));
    }
}

// frame needs room for g.width x g.height pixels and canvas for the full 800 x 600, three words
// each. g is expected from movieFrame, which keeps the rectangle inside the canvas.
void renderMovieFrame(const quint16* composition, int width, int height, const MovieFrame& g, quint16* frame,
                      quint16* canvas) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    MP_ZoomThreaded(static_cast<float>(g.width), static_cast<float>(g.height), static_cast<float>(g.width), w, h,
                    0.03f * w, 0.03f * h, 0.97f * w, 0.97f * h, composition, frame);
    // The frame covers only part of the canvas, so whatever an earlier frame left in the borders
    // has to be cleared first.
    std::memset(canvas, 0, sizeof(quint16) * 3 * kCanvasWidth * kCanvasHeight);
    for (int y = 0; y < g.height; ++y)
        std::memcpy(canvas + (static_cast<std::size_t>(y + g.y) * kCanvasWidth + g.x) * 3,
                    frame + static_cast<std::size_t>(y) * g.width * 3, sizeof(quint16) * 3 * g.width);
}

// Unlike the movie frame this one takes the source from edge to edge and has no border, so frame
// needs just size.width() x size.height() pixels.
void renderWebFrame(const quint16* composition, int width, int height, QSize size, quint16* frame) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    MP_ZoomThreaded(static_cast<float>(size.width()), static_cast<float>(size.height()),
                    static_cast<float>(size.width()), w, h, 0.0f, 0.0f, w, h, composition, frame);
}

QString subtitle(const QString& title, const QString& author) {
    if (!title.isEmpty() && !author.isEmpty())
        return title + QStringLiteral(" - ") + author;
    // With both texts empty this returns the empty author.
    return title.isEmpty() ? author : title;
}

// 20 + 8 + 8 bytes make the 36 that movieAtom gives as the chunk offset; an atom added here has to
// be added there too.
QByteArray movieHeader(quint32 mediaBytes) {
    AtomWriter w;
    w.atom(20, "ftyp");
    w.text("qt  ");
    w.u32(0x00000200);
    w.text("qt  ");
    w.atom(8, "wide");
    // The size includes the atom's own header and is a 32-bit field, so mediaBytes has to leave
    // room for 8 more.
    w.atom(mediaBytes + 8, "mdat");
    return w.bytes();
}

// The atom sizes are constants worked out by hand. A field or name that changes length means
// correcting every atom around it: 736 = 8 + 108 (mvhd) + 587 (trak) + 33 (udta).
QByteArray movieAtom(const std::array<quint32, kFrameCount>& frameSizes) {
    AtomWriter w;
    w.atom(736, "moov");

    w.atom(108, "mvhd");
    w.u32(0);          // version and flags
    w.u32(0);          // creation time
    w.u32(0);          // modification time
    w.u32(1000);       // time scale
    w.u32(kMovieDuration);
    w.u32(0x00010000); // preferred rate
    w.u16(0x0100);     // preferred volume
    w.zeros(10);
    w.identityMatrix();
    w.zeros(24);       // preview time and duration, poster time, selection time and duration, current time
    w.u32(2);          // next track ID

    // 8 + 92 (tkhd) + 36 (edts) + 451 (mdia).
    w.atom(587, "trak");
    w.atom(92, "tkhd");
    w.u32(0x00000003); // enabled, in movie
    w.u32(0);
    w.u32(0);
    w.u32(1);          // track ID
    w.u32(0);
    w.u32(kMovieDuration);
    w.zeros(8);
    w.u16(0);          // layer
    w.u16(0);          // alternate group
    w.u16(0);          // volume
    w.u16(0);
    w.identityMatrix();
    // The canvas size once more as 16.16 fixed point, 0x320 being 800 and 0x258 being 600; it does
    // not follow kCanvasWidth and kCanvasHeight by itself.
    w.u32(0x03200000); // 800.0
    w.u32(0x02580000); // 600.0

    w.atom(36, "edts");
    w.atom(28, "elst");
    w.u32(0);
    w.u32(1);
    w.u32(kMovieDuration);
    w.u32(0);          // media time
    w.u32(0x00010000); // media rate

    // 8 + 32 (mdhd) + 45 (hdlr) + 366 (minf).
    w.atom(451, "mdia");
    w.atom(32, "mdhd");
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.u32(15360);      // time scale
    w.u32(14336);      // 14 samples of 1024
    w.u16(0);          // language
    w.u16(0);          // quality

    w.handler("mhlr", "vide", "VideoHandler");

    // 8 + 20 (vmhd) + 44 (hdlr) + 36 (dinf) + 258 (stbl).
    w.atom(366, "minf");
    w.atom(20, "vmhd");
    w.u32(0x00000001);
    w.u16(0);          // graphics mode: copy
    w.u16(0);
    w.u16(0);
    w.u16(0);

    w.handler("dhlr", "url ", "DataHandler");

    w.atom(36, "dinf");
    w.atom(28, "dref");
    w.u32(0);
    w.u32(1);
    w.atom(12, "url ");
    w.u32(0x00000001); // data in the same file

    // 8 + 102 (stsd) + 24 (stts) + 28 (stsc) + 76 (stsz) + 20 (stco).
    w.atom(258, "stbl");
    w.atom(102, "stsd");
    w.u32(0);
    w.u32(1);
    w.u32(86);         // description size
    w.text("jpeg");
    w.zeros(6);
    w.u16(1);          // data reference index
    w.u16(0);          // version
    w.u16(0);          // revision level
    w.text("OKES");    // vendor
    w.u32(512);        // temporal quality
    w.u32(512);        // spatial quality
    w.u16(kCanvasWidth);
    w.u16(kCanvasHeight);
    w.u32(0x00480000); // 72 dpi
    w.u32(0x00480000);
    w.u32(0);          // data size
    w.u16(1);          // frame count
    w.zeros(32);       // compressor name
    w.u16(24);         // depth
    w.u16(0xFFFF);     // no colour table

    // One run covers all frames: 14 samples of 1024 units add up to the 14336 given in mdhd.
    w.atom(24, "stts");
    w.u32(0);
    w.u32(1);
    w.u32(kFrameCount);
    w.u32(1024);

    // A single entry puts all fourteen samples into chunk 1, with sample description 1. Readers
    // find a frame by adding up the sizes before it, hence no gaps between the frames in the file.
    w.atom(28, "stsc");
    w.u32(0);
    w.u32(1);
    w.u32(1);          // first chunk
    w.u32(kFrameCount);
    w.u32(1);

    // 76 is 20 bytes of fixed fields and 14 x 4 bytes of sizes; the sizes have to be in the order
    // in which the frames were written.
    w.atom(76, "stsz");
    w.u32(0);
    w.u32(0);          // sizes follow
    w.u32(kFrameCount);
    for (quint32 size : frameSizes)
        w.u32(size);

    w.atom(20, "stco");
    w.u32(0);
    w.u32(1);
    w.u32(36);         // the one chunk starts right after the media-data header

    w.atom(33, "udta");
    w.atom(25, "\xA9swr");
    // The length of the text below, without the language code; 8 + 2 + 2 + 13 gives the 25 of this
    // atom.
    w.u16(13);
    // Three letters of five bits, each less 0x60: u = 21, n = 14, d = 4.
    w.u16(0x55C4);     // "und"
    w.text("OrvaneKestova");
    return w.bytes();
}

// Inserted texts are joined with +, not arg(), so a "%1" in a title stays as typed.
// toHtmlEscaped() also replaces double quotes, which keeps the homepage inside its href attribute.
QString webPageText(const WebPage& page) {
    const QString title = page.pageTitle.toHtmlEscaped();
    QStringList lines;
    lines << QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">")
          << QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">")
          << QStringLiteral("<head>")
          << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />")
          << QStringLiteral(" <title>") + title + QStringLiteral("</title>");

    // Each step triggers the next: Next advances the index and wraps 14 to 0, ShowImage sets the
    // picture, its onload calls NextImage, and that sets the timer for Next. As onload passes an
    // event instead of an index, NextImage falls back to 0 through isNaN. The index is raised
    // before showing, so the first change goes to frame 1; frame 0 is already in the page.
    lines << QStringLiteral("<SCRIPT language=\"JavaScript\">;")
          << QStringLiteral("var DelayMs = %1;").arg(1000)
          << QStringLiteral("var AnimationArr = new Array ();")
          << QStringLiteral("    AnimationArr[0] = new Array ();")
          << QStringLiteral("    AnimationArr[0][1] = %1;").arg(kFrameCount)
          << QStringLiteral("    AnimationArr[0][2] = 0;")
          << QStringLiteral("    AnimationArr[0][3] = null;")
          << QStringLiteral("function StartAnimation()")
          << QStringLiteral("{")
          << QStringLiteral("    for (var i = 0; i < AnimationArr.length; i++)")
          << QStringLiteral("        Next(i);")
          << QStringLiteral("}")
          << QStringLiteral("function ShowImage(idx)")
          << QStringLiteral("{")
          << QStringLiteral("    var shown = document.getElementById(\"Animation\");")
          << QStringLiteral("    var loaded = document.getElementById(\"FP\" + AnimationArr[idx][2]);")
          << QStringLiteral("    shown.onload = NextImage;")
          << QStringLiteral("    shown.src = loaded.src;")
          << QStringLiteral("}")
          << QStringLiteral("function Next(idx)")
          << QStringLiteral("{")
          << QStringLiteral("    AnimationArr[idx][2]++;")
          << QStringLiteral("    if (AnimationArr[idx][2] > AnimationArr[idx][1] - 1)")
          << QStringLiteral("        AnimationArr[idx][2] = 0;")
          << QStringLiteral("    ShowImage(idx);")
          << QStringLiteral("}")
          << QStringLiteral("function NextImage(idx)")
          << QStringLiteral("{")
          << QStringLiteral("    if (isNaN(idx))")
          << QStringLiteral("        idx = 0;")
          << QStringLiteral("    AnimationArr[idx][3] = window.setTimeout(function() { Next(idx); }, DelayMs);")
          << QStringLiteral("}")
          << QStringLiteral("</SCRIPT>");

    lines << QStringLiteral("<style>")
          << QStringLiteral("BR.clear { height: 2px; font-size: 2px; clear: both; }")
          << QStringLiteral("#LoadAllImages { display: none; }")
          << QStringLiteral("#ImageStart { float: left; margin: 0 0px; padding: 3px; border: 3px solid #808080; }")
          << QStringLiteral("#resolution { float: left; margin: 0 0px; padding: 3px; border: 3px solid #808080; "
                            "display: none; }")
          << QStringLiteral("</style>")
          << QStringLiteral("</head>")
          << QStringLiteral("<body bgcolor=\"#272727\">")
          << QStringLiteral("<font face=Arial,Verdana>");

    if (!page.headline.isEmpty())
        lines << QStringLiteral(" <font size=\"6\" color=\"#cfcfcf\"> ") + page.headline.toHtmlEscaped() +
                     QStringLiteral("</br>");

    lines << QStringLiteral("<div id=\"frame\">")
          << QStringLiteral(" <br class=\"clear\" />")
          << QStringLiteral(" <div id=\"content\">")
          << QStringLiteral("  <br class=\"clear\"/>")
          << QStringLiteral("  <div id=\"images-container\">")
          << QStringLiteral("    <div id='ImageStart'><img src=\"ImageSequence/0000.jpg\" id=\"Animation\" "
                            "align=\"left\" valign=\"top\" /></div>")
          << QStringLiteral("    <div id='resolution'><img src=\"ImageSequence/0000.jpg\" /></div>")
          << QStringLiteral("    <br class=\"clear\"/>")
          << QStringLiteral("  </div>")
          << QStringLiteral(" <br class=\"clear\"/>")
          << QStringLiteral(" </div>")
          << QStringLiteral(" <br class=\"clear\"/>")
          << QStringLiteral("</div>");

    // Hidden copies of all frames; ShowImage takes its source from them. The file names have four
    // digits (0000.jpg to 0013.jpg), but the ids are plain FP0 to FP13, because the script appends
    // the bare number to "FP". The animation starts from window.onload, thus after these images
    // have loaded.
    QString preload = QStringLiteral("<div id=\"LoadAllImages\">");
    for (int i = 0; i < kFrameCount; ++i)
        preload += QStringLiteral(" <img src=\"ImageSequence/") + QString::asprintf("%04d", i) +
                   QStringLiteral(".jpg\" id=\"FP") + QString::asprintf("%d", i) + QStringLiteral("\"/>");
    preload += QStringLiteral("</div>");
    lines << preload;

    lines << QStringLiteral(" <font size=\"4\" color=\"#cfcfcf\">") + page.date.toHtmlEscaped() +
                 QStringLiteral(", ") + page.time.toHtmlEscaped() + QStringLiteral("</font></br></br>")
          << QStringLiteral(" <font size=\"5\" color=\"#cfcfcf\">") + page.creditText.toHtmlEscaped() +
                 QStringLiteral(" <a href=\"http://") + page.homepage.toHtmlEscaped() + QStringLiteral("\">") +
                 title + QStringLiteral("</a></font></br>")
          << QStringLiteral("</font>")
          << QStringLiteral("</body>")
          << QStringLiteral("<SCRIPT language=\"JavaScript\">")
          << QStringLiteral("    window.onload = function() \t{")
          << QStringLiteral("        StartAnimation();")
          << QStringLiteral("    }")
          << QStringLiteral("</SCRIPT>")
          << QStringLiteral("</html>");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// An exponent above 1 darkens, one below 1 brightens, and both ends stay put: with exponent 4, the
// value 32768 becomes 4096, while 0 and 65535 keep their values.
std::vector<quint16> toneCurve(float exponent) {
    // One entry for every 16-bit value, so applyToneCurve can index without a range check.
    std::vector<quint16> curve(65536);
    for (int v = 0; v < 65536; ++v) {
        const float x = static_cast<float>(v) / 65535.0f;
        const float y = std::pow(x, exponent) * 65535.0f;
        curve[static_cast<std::size_t>(v)] = static_cast<quint16>(std::clamp(static_cast<int>(y), 0, 65535));
    }
    return curve;
}

// The curve must have all 65536 entries, as toneCurve makes it. source and target may be the same
// buffer, since each value is read before its place is written.
void applyToneCurve(const std::vector<quint16>& curve, const quint16* source, quint16* target, std::size_t count) {
    const quint16* table = curve.data();
    for (std::size_t i = 0; i < count; ++i)
        target[i] = table[source[i]];
}

// Each exponent is the one before times the factor: 3 gives 4, 1, 0.25; 5 gives 4, 2, 1, 0.5,
// 0.25; 9 runs from 16 down to 0.0625. The middle one is exactly 1, as powers of two carry no
// rounding error in a float.
std::vector<float> seriesExponents(int count) {
    float first = 0.0f;
    float factor = 0.0f;
    switch (count) {
    case 3: first = 4.0f; factor = 0.25f; break;
    case 5: first = 4.0f; factor = 0.5f; break;
    case 9: first = 16.0f; factor = 0.5f; break;
    default: return {};
    }
    std::vector<float> exponents;
    float e = first;
    for (int k = 0; k < count; ++k, e *= factor)
        exponents.push_back(e);
    return exponents;
}

// "out/pic.tif" with k = 3 gives "out/pic_03.tif".
QString seriesFileName(const QString& path, int k) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? path : path.left(dot);
    const QString ending = dot < 0 ? QString() : path.mid(dot + 1);
    return QStringLiteral("%1_%2.%3").arg(base).arg(k, 2, 10, QLatin1Char('0')).arg(ending);
}

void depthMapToGrey(const quint16* depthMap, int width, int height, quint16* grey) {
    if (!depthMap || !grey || width < 1 || height < 1)
        return;
    // Multiplied as size_t, so that a large picture does not overflow int.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        // Read before the three writes, so the map can be turned grey in its own buffer.
        const quint16 g = depthMap[i * 3 + 1];
        grey[i * 3] = g;
        grey[i * 3 + 1] = g;
        grey[i * 3 + 2] = g;
    }
}

std::unique_ptr<quint16[]> allocateWords(std::size_t count) {
    // This limit has to come before the hook, as it keeps the byte count passed there from
    // wrapping around. A count of 0 also gives null, which a caller cannot tell from a failed
    // allocation.
    if (count == 0 || count > static_cast<std::size_t>(-1) / sizeof(quint16))
        return nullptr;
    if (g_allocationHook && !g_allocationHook(count * sizeof(quint16)))
        return nullptr;
    return std::unique_ptr<quint16[]>(new (std::nothrow) quint16[count]);
}

// Returns the hook that was set before, so that the caller can put it back afterwards.
AllocationHook setAllocationHook(AllocationHook hook) {
    const AllocationHook before = g_allocationHook;
    g_allocationHook = hook;
    return before;
}

} // namespace animation
