// The widget-free parts of the animation exports, the synthetic series and the depth-map output: frame
// sizes, the wipe, the movie container against a copy built field by field, the page text and the curves.
#include "pipeline/AnimationOutput.h"

#include "engine/mp_settings.h"
#include "model/test_exposure_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace animation;

// The movie frame fills an 800 x 600 canvas as far as the shape allows and x, y centre it: 3000 x
// 2000 becomes 800 x 533, and the 67 rows left over give y = 33, the half row dropped. In these
// cases a web frame is at most 1280 wide when landscape or square and at most 1024 high when
// portrait, and 1000 x 800, which is already smaller, keeps its size.
TEST(AnimationGeometry, MovieAndWebFrameSizes) {
    struct Case {
        int w, h;
        MovieFrame movie;
        QSize web;
    };
    const Case cases[] = {
        {3000, 2000, {800, 533, 0, 33}, {1280, 853}},
        {2000, 3000, {400, 600, 200, 0}, {682, 1024}},
        {4000, 3000, {800, 600, 0, 0}, {1280, 960}},
        {1000, 800, {750, 600, 25, 0}, {1000, 800}},
        {2000, 2000, {600, 600, 100, 0}, {1280, 1280}},
        // Extreme shapes still give frames of at least one pixel.
        {1431655, 500, {800, 1, 0, 299}, {1280, 1}},
        {500, 1431655, {1, 600, 399, 0}, {1, 1024}},
    };
    // Each message ends with the source size, as a failing line number alone would not tell which
    // row of the table broke.
    for (const Case& c : cases) {
        const MovieFrame m = movieFrame(c.w, c.h);
        EXPECT_EQ(m.width, c.movie.width) << c.w << "x" << c.h;
        EXPECT_EQ(m.height, c.movie.height) << c.w << "x" << c.h;
        EXPECT_EQ(m.x, c.movie.x) << c.w << "x" << c.h;
        EXPECT_EQ(m.y, c.movie.y) << c.w << "x" << c.h;
        EXPECT_EQ(webFrameSize(c.w, c.h), c.web) << c.w << "x" << c.h;
    }
}

// Before is 1 everywhere, after 2: the composition tells which source each column came from.
TEST(AnimationGeometry, WipeTakesTheColumnsOfTheSplit) {
    const int w = 1000, h = 2;
    const std::vector<quint16> before(w * h * 3, 1), after(w * h * 3, 2);
    std::vector<quint16> out(w * h * 3, 0);
    // The number of leading columns that hold leftValue in every row and channel; every other column must
    // hold the other source's value.
    const auto lastAfterColumn = [&](int n, quint16 leftValue) {
        // The whole output is rewritten for each frame number, so one buffer serves all calls.
        composeFrame(n, before.data(), after.data(), w, h, out.data());
        const quint16 rightValue = leftValue == 1 ? 2 : 1;
        int columns = 0;
        // The first row's first channel alone finds the split; the loops below then hold every row
        // and channel to that same column, so a split that differs between rows fails.
        while (columns < w && out[columns * 3] == leftValue)
            ++columns;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(out[(row * w + x) * 3 + c], x < columns ? leftValue : rightValue)
                        << "frame " << n << " column " << x;
        return columns;
    };
    // A result of 0 still checks the full picture: with leftValue 2 and no leading 2, every value
    // had to be 1. The split moves by a fifth of the width per frame: frames 1 and 4 show 200 and
    // 800 columns of after, frames 12 and 13 show 600 and 800 columns of before.
    EXPECT_EQ(lastAfterColumn(0, 2), 0);   // all before
    EXPECT_EQ(lastAfterColumn(1, 2), 200); // columns 0..199 after
    EXPECT_EQ(lastAfterColumn(4, 2), 800);
    EXPECT_EQ(lastAfterColumn(7, 1), 0);   // all after
    EXPECT_EQ(lastAfterColumn(12, 1), 600); // columns 0..599 before
    EXPECT_EQ(lastAfterColumn(13, 1), 800);
}

TEST(AnimationGeometry, MovieFrameCutsThreePercentAndCentresOnBlack) {
    // A 100 x 100 picture whose outer 3 pixels are bright and whose inside is dark: the frame shows only the
    // inside (the edge pixels blend the last dark with the first bright source pixel), centred on black.
    const int w = 100, h = 100;
    // Three percent of 100 is 3 pixels on each side, so the bright border is exactly what the cut
    // must remove.
    std::vector<quint16> picture(w * h * 3, 50000);
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x)
            for (int c = 0; c < 3; ++c)
                picture[(y * w + x) * 3 + c] = 1000;
    const MovieFrame g = movieFrame(w, h);
    ASSERT_EQ(g.width, 600);
    ASSERT_EQ(g.x, 100);
    // The canvas starts at 7, not 0, so the black expected beside the frame has to be written by
    // the call. The frame buffer must hold three values for each pixel of the size movieFrame
    // gave.
    std::vector<quint16> frame(g.width * g.height * 3), canvas(kCanvasWidth * kCanvasHeight * 3, 7);
    renderMovieFrame(picture.data(), w, h, g, frame.data(), canvas.data());
    // Reads the first channel only; 800 is the canvas width, so y counts canvas rows and not frame
    // rows. The frame covers columns 100 to 699, which makes 99 and 700 the nearest black columns.
    const auto at = [&](int x, int y) { return canvas[(y * 800 + x) * 3]; };
    EXPECT_EQ(at(400, 300), 1000);
    EXPECT_EQ(at(102, 2), 1000); // the bright border was cut off
    EXPECT_LT(at(697, 597), 50000);
    EXPECT_EQ(at(99, 300), 0);
    EXPECT_EQ(at(700, 300), 0);

    // A wide picture leaves black bands above and below.
    const int ww = 300, wh = 100;
    const std::vector<quint16> wide(ww * wh * 3, 40000);
    const MovieFrame band = movieFrame(ww, wh);
    std::vector<quint16> bandFrame(band.width * band.height * 3);
    renderMovieFrame(wide.data(), ww, wh, band, bandFrame.data(), canvas.data());
    // The index is column 0 of a row, which belongs to the picture here because the wide frame
    // spans the full canvas width. The four rows checked lie directly on either side of the
    // frame's top and bottom edges.
    EXPECT_EQ(canvas[(band.y - 1) * 800 * 3], 0);
    EXPECT_EQ(canvas[band.y * 800 * 3], 40000);
    EXPECT_EQ(canvas[(band.y + band.height - 1) * 800 * 3], 40000);
    EXPECT_EQ(canvas[(band.y + band.height) * 800 * 3], 0);
}

TEST(AnimationGeometry, FramesAreEqualWithOneTwoAndSixteenTasks) {
    // Neither size divides evenly by 2 or 16, so the tasks get uneven shares of the rows or
    // columns.
    const int w = 613, h = 401;
    std::vector<quint16> picture(w * h * 3);
    // The multiplication and shift give neighbouring values that are far apart (0, 28403, 56806
    // for the first three), so a pixel taken from the wrong place changes the result.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<quint16>((i * 2654435761u) >> 7);
    const MovieFrame g = movieFrame(w, h);
    const QSize web = webFrameSize(w, h);
    // Renders both kinds of frame and joins them into one vector, so a single comparison covers
    // the canvas and the web frame.
    const auto render = [&] {
        std::vector<quint16> frame(g.width * g.height * 3), canvas(kCanvasWidth * kCanvasHeight * 3);
        renderMovieFrame(picture.data(), w, h, g, frame.data(), canvas.data());
        std::vector<quint16> webFrame(web.width() * web.height() * 3);
        renderWebFrame(picture.data(), w, h, web, webFrame.data());
        canvas.insert(canvas.end(), webFrame.begin(), webFrame.end());
        return canvas;
    };
    oktest::startEngine(1);
    const std::vector<quint16> reference = render();
    for (int tasks : {2, 16}) {
        oktest::startEngine(tasks);
        EXPECT_TRUE(render() == reference) << tasks << " tasks";
    }
    // The engine is shared by the whole test program; this puts back the 4 tasks the test
    // environment started it with.
    oktest::startEngine(4);
}

// The dash stands only between two texts that are both present. An empty result matters too: it is
// what leaves the headline line out of the web page.
TEST(AnimationText, Subtitle) {
    EXPECT_EQ(subtitle("T", "A"), "T - A");
    EXPECT_EQ(subtitle("", "A"), "A");
    EXPECT_EQ(subtitle("T", ""), "T");
    EXPECT_EQ(subtitle("", ""), "");
}

// --- the movie container ---------------------------------------------------------------------------------

// The movie atom built from the container's field tables, independently of the writer.
class GoldenAtom {
public:
    // Every byte starts at zero and goldenMovieAtom sets only the fields that differ, so a
    // reserved or unused field in which the writer leaves anything else fails the comparison.
    GoldenAtom() : bytes(736, 0) {}
    // Container numbers are stored with the highest byte first: 14000 is 0x36B0 and becomes 00 00
    // 36 B0.
    void u32(int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }
    void u16(int at, quint16 v) {
        bytes[at] = static_cast<unsigned char>(v >> 8);
        bytes[at + 1] = static_cast<unsigned char>(v);
    }
    // Copies the letters without the closing zero, so a four-letter type fills its field exactly
    // and leaves the next one alone.
    void text(int at, const char* s) { std::memcpy(bytes.data() + at, s, std::strlen(s)); }
    // The identity matrix of nine 32-bit values. The first two diagonal entries are 16.16 fixed
    // point, but the last is 2.30, which is why its 1.0 is written 0x40000000.
    void matrix(int at) {
        u32(at, 0x00010000);
        u32(at + 16, 0x00010000);
        u32(at + 32, 0x40000000);
    }
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> goldenMovieAtom(const std::array<quint32, kFrameCount>& sizes) {
    GoldenAtom g;
    struct Atom {
        int offset;
        const char* type;
        quint32 size;
    };
    // Offsets count from the start of the movie atom, and a size includes the atom's own 8-byte
    // header and all its children. The first child therefore starts 8 bytes after its parent, and
    // neighbours join without a gap: trak at 116 with 587 bytes ends at 703, where udta begins. A
    // change in one size moves every later offset and enlarges every parent.
    const Atom atoms[] = {{0, "moov", 736},   {8, "mvhd", 108},   {116, "trak", 587}, {124, "tkhd", 92},
                          {216, "edts", 36},  {224, "elst", 28},  {252, "mdia", 451}, {260, "mdhd", 32},
                          {292, "hdlr", 45},  {337, "minf", 366}, {345, "vmhd", 20},  {365, "hdlr", 44},
                          {409, "dinf", 36},  {417, "dref", 28},  {445, "stbl", 258}, {453, "stsd", 102},
                          {555, "stts", 24},  {579, "stsc", 28},  {607, "stsz", 76},  {683, "stco", 20},
                          {703, "udta", 33},  {711, "\xA9swr", 25}};
    for (const Atom& a : atoms) {
        g.u32(a.offset, a.size);
        g.text(a.offset + 4, a.type);
    }
    // mvhd
    g.u32(8 + 20, 1000);
    // The duration is in movie units, 1000 to the second, and must be the same in the track header
    // and the edit list, which use this scale as well.
    g.u32(8 + 24, 14000);
    g.u32(8 + 28, 0x00010000);
    g.u16(8 + 32, 0x0100);
    g.matrix(8 + 44);
    // The next free track number, one above the only track's number 1 in tkhd.
    g.u32(8 + 104, 2);
    // tkhd
    g.u32(124 + 8, 0x000003);
    g.u32(124 + 20, 1);
    g.u32(124 + 28, 14000);
    g.matrix(124 + 48);
    // Width and height are 16.16 fixed point here, 0x0320 being 800 and 0x0258 being 600; the
    // sample description below holds them as plain 16-bit numbers.
    g.u32(124 + 84, 0x03200000);
    g.u32(124 + 88, 0x02580000);
    // elst
    g.u32(224 + 12, 1);
    g.u32(224 + 16, 14000);
    g.u32(224 + 24, 0x00010000);
    // mdhd
    g.u32(260 + 20, 15360);
    // The media has its own time scale, and its duration must equal the sum in stts: 14 frames of
    // 1024 units are 14336.
    g.u32(260 + 24, 14336);
    // media hdlr
    g.text(292 + 12, "mhlr");
    g.text(292 + 16, "vide");
    // The name is a counted string: a length byte, then 12 letters without a closing zero, which
    // end at 33 + 12 = 45, the atom's size.
    g.bytes[292 + 32] = 12;
    g.text(292 + 33, "VideoHandler");
    // vmhd
    g.u32(345 + 8, 0x000001);
    // data hdlr
    g.text(365 + 12, "dhlr");
    g.text(365 + 16, "url ");
    g.bytes[365 + 32] = 11;
    g.text(365 + 33, "DataHandler");
    // dref
    g.u32(417 + 12, 1);
    g.u32(417 + 16, 12);
    g.text(417 + 20, "url ");
    // This flag says that the picture data is in the same file, so the url entry carries no
    // address and is just 12 bytes long.
    g.u32(417 + 24, 0x000001);
    // stsd
    g.u32(453 + 12, 1);
    g.u32(453 + 16, 86);
    g.text(453 + 20, "jpeg");
    g.u16(453 + 30, 1);
    g.text(453 + 36, "OKES");
    g.u32(453 + 40, 512);
    g.u32(453 + 44, 512);
    g.u16(453 + 48, 800);
    g.u16(453 + 50, 600);
    g.u32(453 + 52, 0x00480000);
    g.u32(453 + 56, 0x00480000);
    g.u16(453 + 64, 1);
    g.u16(453 + 98, 24);
    g.u16(453 + 100, 0xFFFF);
    // stts, stsc
    g.u32(555 + 12, 1);
    g.u32(555 + 16, 14);
    g.u32(555 + 20, 1024);
    // One chunk holds all 14 frames, which is why stco needs a single offset and the frames must
    // follow each other without gaps.
    g.u32(579 + 12, 1);
    g.u32(579 + 16, 1);
    g.u32(579 + 20, 14);
    g.u32(579 + 24, 1);
    // stsz, stco
    g.u32(607 + 16, 14);
    // The sizes are the only part that depends on the input. The 20 bytes before them and 14
    // entries of 4 bytes make the 76 of stsz, so the array must hold 14 frames.
    for (int i = 0; i < kFrameCount; ++i)
        g.u32(607 + 20 + 4 * i, sizes[i]);
    g.u32(683 + 12, 1);
    // The first frame starts right after the 36 bytes of movieHeader: 20 for ftyp, 8 for wide and
    // 8 for the mdat header. A longer header would need a new offset here.
    g.u32(683 + 16, 36);
    // the encoder text
    g.u16(711 + 8, 13);
    g.u16(711 + 10, 0x55C4);
    g.text(711 + 12, "OrvaneKestova");
    return g.bytes;
}

TEST(MovieContainer, EveryByteFollowsTheFieldTables) {
    std::array<quint32, kFrameCount> sizes{};
    quint32 total = 0;
    for (int i = 0; i < kFrameCount; ++i) {
        // Each frame gets a different size, so swapped or repeated entries in the size table show
        // up.
        sizes[i] = 40000u + 1237u * i;
        total += sizes[i];
    }
    const QByteArray header = movieHeader(total);
    const unsigned char expectedHeader[36] = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ',
                                              0, 0, 2, 0,  'q', 't', ' ', ' ', 0,   0,   0,   8,
                                              'w', 'i', 'd', 'e', 0, 0, 0, 0,  'm', 'd', 'a', 't'};
    ASSERT_EQ(header.size(), 36);
    std::vector<unsigned char> want(expectedHeader, expectedHeader + 36);
    // The mdat size counts its own 8-byte header: the frames add up to 672567 bytes, so 672575 is
    // written over the four zero bytes at 28.
    const quint32 mdat = total + 8;
    for (int i = 0; i < 4; ++i)
        want[28 + i] = static_cast<unsigned char>(mdat >> (24 - 8 * i));
    EXPECT_TRUE(std::vector<unsigned char>(header.begin(), header.end()) == want);

    const QByteArray atom = movieAtom(sizes);
    ASSERT_EQ(atom.size(), 736);
    const std::vector<unsigned char> golden = goldenMovieAtom(sizes);
    // Comparing byte by byte names the offset of each difference, which can be looked up in the
    // atom table of goldenMovieAtom.
    for (int i = 0; i < 736; ++i)
        EXPECT_EQ(static_cast<unsigned char>(atom[i]), golden[i]) << "movie atom byte " << i;
}

// --- the web page ----------------------------------------------------------------------------------------

WebPage samplePage() {
    // The headline stays empty, so tests can check the page without one and then set their own.
    WebPage page;
    page.pageTitle = "Orvane Kestova Pro - V1";
    page.date = "Sun Mar 3 2024";
    page.time = "14:05:09";
    page.creditText = "Erstellt mit";
    page.homepage = "www.example.org";
    return page;
}

TEST(WebPageText, LayoutPreloadListAndHeadline) {
    WebPage page = samplePage();
    const QString text = webPageText(page);
    const QStringList lines = text.split('\n');
    EXPECT_TRUE(text.endsWith("</html>\n"));
    EXPECT_FALSE(text.contains('\r'));
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines[2], "<head>");
    EXPECT_EQ(lines[3], "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    EXPECT_EQ(lines[4], " <title>Orvane Kestova Pro - V1</title>");
    EXPECT_FALSE(text.contains("<font size=\"6\"")); // neither title nor author: no headline line

    // The preload line holds exactly the fourteen frames FP0..FP13.
    const QStringList preload = lines.filter("LoadAllImages\">");
    ASSERT_EQ(preload.size(), 1);
    QRegularExpression image(" <img src=\"ImageSequence/(\\d{4})\\.jpg\" id=\"FP(\\d+)\"/>");
    int count = 0;
    // The running count is compared with both numbers of each match, so the frames must be in
    // order and start at 0; the pattern also demands four digits in the file name, as in 0013.jpg.
    for (auto it = image.globalMatch(preload[0]); it.hasNext(); ++count) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_EQ(m.captured(1).toInt(), count);
        EXPECT_EQ(m.captured(2).toInt(), count);
    }
    EXPECT_EQ(count, 14);
    EXPECT_TRUE(lines.contains(" <font size=\"4\" color=\"#cfcfcf\">Sun Mar 3 2024, 14:05:09</font></br></br>"));
    EXPECT_TRUE(lines.contains(" <font size=\"5\" color=\"#cfcfcf\">Erstellt mit <a href=\"http://www.example.org\">"
                               "Orvane Kestova Pro - V1</a></font></br>"));

    page.headline = subtitle("Title", "Author");
    EXPECT_TRUE(webPageText(page).split('\n').contains(" <font size=\"6\" color=\"#cfcfcf\"> Title - Author</br>"));
}

TEST(WebPageText, TextsAreEscaped) {
    WebPage page = samplePage();
    // The markup characters must become entities while the two UTF-8 bytes of the umlaut stay one
    // plain letter, as the page declares utf-8.
    page.headline = QString::fromUtf8("<b>&\xc3\xbc");
    page.pageTitle = "<script>x</script>";
    page.homepage = "a\"onclick=\"x";
    const QString text = webPageText(page);
    EXPECT_TRUE(text.contains(QString::fromUtf8("&lt;b&gt;&amp;\xc3\xbc</br>")));
    // These checks search the whole page, so the fixed page text may not contain a bare script or
    // b tag either.
    EXPECT_FALSE(text.contains("<script>"));
    EXPECT_FALSE(text.contains("<b>"));
    // The quotes inside the homepage are escaped, so the last quote matched here is the one that
    // closes the attribute itself.
    EXPECT_TRUE(text.contains("http://a&quot;onclick=&quot;x\""));
}

// --- synthetic series ------------------------------------------------------------------------------------

TEST(SeriesCurves, ExponentsAndMidGrey) {
    // The exponents fall from high to low around 1, so the first file is the darkest. Three files
    // step by a factor of 4, five and nine by 2; for a count of 4 the list is empty.
    const std::vector<float> three = seriesExponents(3);
    EXPECT_EQ(three, (std::vector<float>{4.0f, 1.0f, 0.25f}));
    EXPECT_EQ(seriesExponents(5), (std::vector<float>{4.0f, 2.0f, 1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(seriesExponents(9),
              (std::vector<float>{16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f}));
    EXPECT_TRUE(seriesExponents(4).empty());

    // 32768 is close to half of 65535: to the 4th power that is a sixteenth, 4096, and to the
    // power 0.25 about 0.841, which gives 55108.
    const quint16 expected[] = {4096, 32768, 55108};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(toneCurve(three[k])[32768], expected[k]) << "file " << k + 1;
}

TEST(SeriesCurves, ExponentOneIsTheIdentityAndEndsAreFixed) {
    const std::vector<quint16> identity = toneCurve(1.0f);
    // ASSERT ends the test at the first wrong entry instead of reporting up to 65536 of them.
    for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(identity[v], v) << v;
    for (float e : seriesExponents(9)) {
        const std::vector<quint16> curve = toneCurve(e);
        // The curve works on values scaled to 0..1, where 0 and 1 stay the same under every
        // exponent; in between, an exponent above 1 darkens and one below 1 brightens.
        EXPECT_EQ(curve[0], 0) << e;
        EXPECT_EQ(curve[65535], 65535) << e;
        if (e > 1.0f) {
            EXPECT_LT(curve[30000], 30000) << e;
        } else if (e < 1.0f) {
            EXPECT_GT(curve[30000], 30000) << e;
        }
    }
}

TEST(SeriesCurves, FileNames) {
    EXPECT_EQ(seriesFileName("/p/shot.tiff", 1), "/p/shot_01.tiff");
    EXPECT_EQ(seriesFileName("/p/series.tif", 9), "/p/series_09.tif");
    // Only the last dot starts the ending, and the number is padded to two digits before it.
    EXPECT_EQ(seriesFileName("/p/a.b.tif", 12), "/p/a.b_12.tif");
}

TEST(DepthMap, GreyTakesTheGreenValue) {
    const int w = 640, h = 480;
    std::vector<quint16> map(w * h * 3);
    for (int i = 0; i < w * h; ++i) {
        map[i * 3] = 11;
        // Green runs through the 16-bit range and wraps, pixel 9363 giving 5, while red and blue
        // hold fixed values that would show if they were used or mixed in.
        map[i * 3 + 1] = static_cast<quint16>(i * 7);
        map[i * 3 + 2] = 65000;
    }
    std::vector<quint16> grey(w * h * 3, 1);
    depthMapToGrey(map.data(), w, h, grey.data());
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(grey[i * 3 + c], map[i * 3 + 1]) << "pixel " << i;
}

TEST(OutputBuffers, HookRefusesAndOverflowFails) {
    EXPECT_TRUE(allocateWords(16));
    EXPECT_FALSE(allocateWords(0));
    // The byte count for this many words does not fit into size_t and must fail rather than wrap
    // to a smaller request.
    EXPECT_FALSE(allocateWords(static_cast<std::size_t>(-1)));
    const AllocationHook before = setAllocationHook([](std::size_t bytes) { return bytes < 100; });
    // The hook sees bytes, two for each word: 49 words are 98 bytes and pass, 50 words are 100 and
    // are refused.
    EXPECT_TRUE(allocateWords(49));
    EXPECT_FALSE(allocateWords(50));
    // The hook outlives the test, so the previous one is put back for whatever allocates next.
    setAllocationHook(before);
}

} // namespace
