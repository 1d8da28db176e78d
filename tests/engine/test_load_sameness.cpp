// A picture comes back from the program's load (MP_LoadBitmapFromFile, the decoder's road) whole and the same
// as from the loader's road in this process (mp_load::loadHere): every format the loader opens, with the
// program's flags and without pixels, and everything a picture carries besides its pixels. The pictures
// (tests/support/picture_fixtures.h) are written into a temporary folder; each is checked to come back with
// what was put into it, so that the sameness is not that of two empty bitmaps. The comparer itself is checked
// to see a change of each field.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "support/bitmap_sameness.h"
#include "support/picture_fixtures.h"
#include "support/raw_fixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
namespace load_sameness {

// The deleter that makes both loads' results owned: unique_ptr doesn't call it for a null pointer,
// so a failed load needs no special case.
struct Unload {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

// A file of the temporary folder, open for reading while it lives.
class PictureFile {
  public:
    // Writes the bytes, then opens the finished file for reading. If opening, writing or reopening
    // fails, no error is raised here and the descriptor stays negative, so a test has to check
    // fd() before it loads anything. The folder must outlive the object, since only a path into it
    // is kept.
    PictureFile(const QTemporaryDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
        : path_(QFile::encodeName(dir.path() + "/" + QString::fromStdString(name))) {
        QFile f(QFile::decodeName(path_));
        if (f.open(QIODevice::WriteOnly) &&
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
                static_cast<qint64>(bytes.size())) {
            // Closing flushes QFile's buffer. Were the descriptor opened and read before that, a
            // small picture could still be missing from the file.
            f.close();
            fd_ = MP_OpenPlainFileAt(AT_FDCWD, path_.constData());
        }
    }
    // Closes the descriptor and leaves the file itself in place; QTemporaryDir removes that
    // together with the folder.
    ~PictureFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would hold the same descriptor number, and the second destructor would close it
    // again, perhaps after another file had been given that number.
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    int fd() const { return fd_; }
    // The pointer goes into path_, so it is good for as long as this object lives.
    const char* path() const { return path_.constData(); }

  private:
    QByteArray path_;
    int fd_ = -1;
};

// Writes the flags in hexadecimal, so that single bits can be read off a failure message. The
// longest text is 8 characters, 8 hex digits and the ending null, 17 bytes, which fits the 32.
std::string flagsText(int flags) {
    char text[32];
    std::snprintf(text, sizeof text, "flags 0x%x", static_cast<unsigned>(flags));
    return text;
}

// Returns the tag's value as text. A missing tag gives "(none)" and a tag without text gives "",
// so an expectation can tell the two apart. The result is a copy, because the library hands out a
// pointer into storage of its own.
std::string tagText(FIBITMAP* b, FREE_IMAGE_MDMODEL model, const char* key) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(model, b, key, &tag) || !tag)
        return "(none)";
    const char* text = FreeImage_TagToString(model, tag);
    return text ? text : "";
}

// What the case put into the picture is in what came back.
void expectCarried(FIBITMAP* b, unsigned carries, const std::string& where) {
    using namespace oktest;
    // The expectations below print no context of their own; the trace adds the case and its flags
    // to whatever fails in this function.
    SCOPED_TRACE(where);
    // Each bit of carries asks for one check and the checks are independent. A bit that is not set
    // claims nothing: the picture may carry that item all the same and pass.
    if (carries & kCarriesPalette) {
        EXPECT_GT(FreeImage_GetColorsUsed(b), 0u);
        EXPECT_NE(FreeImage_GetPalette(b), nullptr);
    }
    if (carries & kCarriesTransparency) {
        EXPECT_TRUE(FreeImage_IsTransparent(b));
        EXPECT_GT(FreeImage_GetTransparencyCount(b), 0u);
    }
    if (carries & kCarriesBackground) {
        EXPECT_TRUE(FreeImage_HasBackgroundColor(b));
    }
    // 72 dots an inch are 72 / 0.0254 = 2834.6 dots a metre, rounded to 2835. One axis that
    // differs is enough to show that a resolution was read.
    if (carries & kCarriesResolution) {
        // Other than the library's 72 dots an inch.
        EXPECT_TRUE(FreeImage_GetDotsPerMeterX(b) != 2835 || FreeImage_GetDotsPerMeterY(b) != 2835);
    }
    if (carries & kCarriesIcc) {
        const FIICCPROFILE* icc = FreeImage_GetICCProfile(b);
        const std::vector<uint8_t> put = pictures::iccProfile();
        // The size is asserted, not just expected, because the memcmp after it reads put.size()
        // bytes from the profile. A mismatch leaves this function at once, so the checks further
        // down are skipped for that picture.
        ASSERT_EQ(icc->size, static_cast<long>(put.size()));
        EXPECT_EQ(std::memcmp(icc->data, put.data(), put.size()), 0);
    }
    if (carries & kCarriesExif) {
        EXPECT_EQ(tagText(b, FIMD_EXIF_MAIN, "Make"), "Canon");
        EXPECT_EQ(tagText(b, FIMD_EXIF_EXIF, "DateTimeOriginal"), "2024:05:17 06:41:12");
    }
    if (carries & kCarriesGps) {
        EXPECT_EQ(tagText(b, FIMD_EXIF_GPS, "GPSLatitudeRef"), "N");
        // A lower bound for GPS, while the maker note below must have its exact number of tags: an
        // extra tag passes here and fails there.
        EXPECT_GE(FreeImage_GetMetadataCount(FIMD_EXIF_GPS, b), 9u);
    }
    if (carries & kCarriesMakerNote) {
        EXPECT_EQ(tagText(b, FIMD_EXIF_MAKERNOTE, "OwnerName"), "Kestova Studio");
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAKERNOTE, b), 5u);
    }
    if (carries & kCarriesInterop) {
        EXPECT_EQ(tagText(b, FIMD_EXIF_INTEROP, "InteroperabilityIndex"), "R98");
    }
    if (carries & kCarriesExifRaw) {
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_RAW, b), 1u);
    }
    if (carries & kCarriesIptc) {
        EXPECT_EQ(tagText(b, FIMD_IPTC, "Caption-Abstract"), "Boats in the harbour at dawn");
    }
    if (carries & kCarriesXmp) {
        EXPECT_NE(tagText(b, FIMD_XMP, "XMLPacket").find("<dc:title>"), std::string::npos);
    }
    if (carries & kCarriesComments) {
        EXPECT_GT(FreeImage_GetMetadataCount(FIMD_COMMENTS, b), 0u);
    }
    if (carries & kCarriesThumbnail) {
        EXPECT_NE(FreeImage_GetThumbnail(b), nullptr);
    }
    // The two 16-bit layouts share one check. With both bits set 565 would win. Green is what sets
    // them apart most plainly, 6 bits (0x07E0) against 5 (0x03E0), which also moves red up by one
    // bit; blue is 0x001F in both.
    if (carries & (kCarries555 | kCarries565)) {
        const bool six = (carries & kCarries565) != 0;
        EXPECT_EQ(FreeImage_GetBPP(b), 16u);
        EXPECT_EQ(FreeImage_GetRedMask(b), six ? unsigned(FI16_565_RED_MASK) : unsigned(FI16_555_RED_MASK));
        EXPECT_EQ(FreeImage_GetGreenMask(b),
                  six ? unsigned(FI16_565_GREEN_MASK) : unsigned(FI16_555_GREEN_MASK));
        EXPECT_EQ(FreeImage_GetBlueMask(b),
                  six ? unsigned(FI16_565_BLUE_MASK) : unsigned(FI16_555_BLUE_MASK));
    }
    if (carries & kCarriesAnimation) {
        // Any frame time will do, even an empty text; just the tag's absence fails.
        EXPECT_NE(tagText(b, FIMD_ANIMATION, "FrameTime"), "(none)");
    }
}

} // namespace load_sameness

using namespace load_sameness;

// Every case, loaded in this process and by the program's load, with every flag the program uses.
TEST(LoadSameness, EveryPictureComesBackTheSameBothWays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const oktest::PictureCase& c : oktest::pictureCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.make();
        // An empty file would make the later failures look like faults of the loader, so the test
        // ends here with the cause named.
        ASSERT_FALSE(bytes.empty()) << "the writer wrote nothing";
        // One descriptor serves the type detection and both loads under every flag, one after
        // another. A load therefore can't count on finding the file position at the start.
        const PictureFile file(dir, c.name + "." + c.ending, bytes);
        ASSERT_GE(file.fd(), 0);
        // The type as the library's own detection gives it, with its camera RAW probe in a decoder.
        bool byContent = false;
        // byContent starts as false, so the expectation after this one holds only if the call
        // itself reports that the type came from the file's content.
        EXPECT_EQ(MP_PictureFileType(file.fd(), file.path(), &byContent), FreeImage_GetFileType(file.path(), 0));
        EXPECT_TRUE(byContent);
        for (int flags : oktest::loadFlagsOf(c.fif)) {
            const std::string where = c.name + ", " + flagsText(flags);
            MP_LoadReport here, program;
            // Both results are owned from the moment they are returned, so a failed assertion
            // further down doesn't leak them.
            const Bitmap inProcess(mp_load::loadHere(c.fif, file.fd(), file.path(), flags, here));
            const Bitmap loaded(MP_LoadBitmapFromFile(c.fif, file.fd(), file.path(), flags, &program));
            // Both pointers are asserted before the comparison because the comparer calls two null
            // bitmaps the same. Without this a picture that neither road can open would pass.
            ASSERT_TRUE(inProcess) << where << ": " << here.reason;
            ASSERT_TRUE(loaded) << where << ": " << program.reason;
            EXPECT_EQ(here.outcome, MP_LoadOk) << where;
            EXPECT_FALSE(here.damaged) << where;
            oktest::expectSameBitmap(inProcess.get(), loaded.get(), where);
            // The expectations above hold the in-process report to fixed values; the program's
            // report is tied to them through this comparison.
            oktest::expectSameReport(here, program, where);

            const bool withoutPixels = (flags & FIF_LOAD_NOPIXELS) != 0;
            // A load without pixels must really have left them out, and one without that flag must
            // have them; otherwise two equally wrong bitmaps would still agree.
            EXPECT_EQ(FreeImage_HasPixels(inProcess.get()), !withoutPixels) << where;
            // One bitmap is enough here, since the comparison above has already tied the other to
            // it.
            expectCarried(inProcess.get(), c.carries, where);
        }
    }
}

// A thumbnail larger than a file's thumbnail is (mp_format::kThumbnailPixels; here a TIFF's reduced picture,
// which may be of any size) is dropped on both roads alike, with and without pixels; one as large as that
// stays.
TEST(LoadSameness, AThumbnailLargerThanAFilesThumbnailIsDroppedOnBothRoads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct Case {
        // The sizes sit on both sides of the limit: 1024 x 1024 is 1,048,576 pixels and stays, one
        // column more makes 1,049,600 and is dropped. If the limit is changed, both sizes have to
        // move with it.
        uint32_t width, height;
        bool kept;
    } cases[] = {{1024, 1024, true}, {1025, 1024, false}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        // The file is built from the inside out. Each block or directory returns its offset when
        // it is added, and a directory can name only what has an offset already: first the pixels,
        // then the thumbnail's directory, then the main one.
        oktest::tiff::Writer t;
        const std::vector<uint8_t> pixels(8 * 6 * 3, 90);
        const std::vector<uint8_t> reduced(size_t(c.width) * c.height * 3, 40);
        const uint32_t pixelsAt = t.block(pixels);
        const uint32_t reducedAt = t.block(reduced);
        // Builds one uncompressed RGB directory whose pixels lie in a single strip, which is why
        // the height is given twice, as the picture's height and as the rows of a strip. The
        // fields stand in ascending tag order, as TIFF requires; keep that when adding one.
        const auto rgb = [](uint32_t width, uint32_t height, uint32_t at, uint32_t bytes, uint32_t kind) {
            return std::vector<oktest::tiff::Field>{
                oktest::tiff::longs(254, {kind}),   oktest::tiff::longs(256, {width}),
                oktest::tiff::longs(257, {height}), oktest::tiff::shorts(258, {8, 8, 8}),
                oktest::tiff::shorts(259, {1}),     oktest::tiff::shorts(262, {2}),
                oktest::tiff::longs(273, {at}),     oktest::tiff::shorts(277, {3}),
                oktest::tiff::longs(278, {height}), oktest::tiff::longs(279, {bytes}),
            };
        };
        // Kind 1 marks the directory as a reduced picture; the main picture gets 0. It is written
        // before the main directory, which needs its offset.
        const uint32_t thumbnailAt =
            t.directory(rgb(c.width, c.height, reducedAt, static_cast<uint32_t>(reduced.size()), 1));
        std::vector<oktest::tiff::Field> first = rgb(8, 6, pixelsAt, static_cast<uint32_t>(pixels.size()), 0);
        // Links the thumbnail's directory to the main one. As tag 330 is higher than 279, the last
        // of the shared fields, appending it keeps the order ascending.
        first.push_back(oktest::tiff::longs(330, {thumbnailAt}));
        t.setFirst(t.directory(first));
        const PictureFile file(dir, name + ".tif", t.bytes());
        ASSERT_GE(file.fd(), 0);
        // The load without pixels takes part because it returns a thumbnail too, so the limit has
        // to hold there as well.
        for (int flags : {0, FIF_LOAD_NOPIXELS}) {
            const std::string where = flagsText(flags);
            MP_LoadReport here, program;
            const Bitmap inProcess(mp_load::loadHere(FIF_TIFF, file.fd(), file.path(), flags, here));
            const Bitmap loaded(MP_LoadBitmapFromFile(FIF_TIFF, file.fd(), file.path(), flags, &program));
            ASSERT_TRUE(inProcess) << where << ": " << here.reason;
            ASSERT_TRUE(loaded) << where << ": " << program.reason;
            EXPECT_EQ(FreeImage_GetThumbnail(inProcess.get()) != nullptr, c.kept) << where;
            oktest::expectSameBitmap(inProcess.get(), loaded.get(), where);
        }
    }
}

// The DNG fixture is a camera RAW file to the library: developed to 48-bit RGB at the mosaic's size, and its
// preview, where it has one, is handed out as written.
TEST(LoadSameness, TheDngFixtureOpensAsACameraRaw) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each shape is the mosaic's width and height, then the preview's. The last one has no preview
    // and takes the branch that ends early below.
    const oktest::DngShape shapes[] = {{64, 48, 16, 12}, {640, 480, 160, 120}, {64, 48, 0, 0}};
    for (const oktest::DngShape& shape : shapes) {
        // Width and preview width are enough to keep the names apart: mosaic-64-16, mosaic-640-160
        // and mosaic-64-0.
        const std::string name =
            "mosaic-" + std::to_string(shape.width) + "-" + std::to_string(shape.previewWidth);
        SCOPED_TRACE(name);
        const PictureFile file(dir, name + ".dng", oktest::makeDng(shape));
        ASSERT_GE(file.fd(), 0);
        EXPECT_EQ(FreeImage_GetFileType(file.path()), FIF_RAW);
        EXPECT_EQ(MP_PictureFileType(file.fd(), file.path()), FIF_RAW);

        MP_LoadReport report;
        const Bitmap developed(MP_LoadBitmapFromFile(FIF_RAW, file.fd(), file.path(), RAW_DEFAULT, &report));
        ASSERT_TRUE(developed) << report.reason;
        EXPECT_EQ(FreeImage_GetImageType(developed.get()), FIT_RGB16);
        EXPECT_EQ(FreeImage_GetBPP(developed.get()), 48u);
        EXPECT_EQ(FreeImage_GetWidth(developed.get()), shape.width);
        EXPECT_EQ(FreeImage_GetHeight(developed.get()), shape.height);
        // Red rises to the right in the mosaic, and so in the developed picture.
        const auto* middle =
            reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(developed.get(), int(shape.height / 2)));
        // Compares the third column from either edge, for a width of 64 columns 2 and 61, to keep
        // clear of the border. The margin of 8000 makes a flat or nearly flat row fail. The 16-bit
        // value is widened to int before the addition, so it can't wrap.
        EXPECT_LT(middle[2].red + 8000, middle[shape.width - 3].red);

        const Bitmap preview(MP_LoadBitmapFromFile(FIF_RAW, file.fd(), file.path(), RAW_PREVIEW, &report));
        ASSERT_TRUE(preview) << report.reason;
        EXPECT_EQ(FreeImage_GetImageType(preview.get()), FIT_BITMAP);
        EXPECT_EQ(FreeImage_GetBPP(preview.get()), 24u);
        if (shape.previewWidth == 0) {
            // Without a preview, the developed picture in 24 bits.
            EXPECT_EQ(FreeImage_GetWidth(preview.get()), shape.width);
            EXPECT_EQ(FreeImage_GetHeight(preview.get()), shape.height);
            continue;
        }
        // Sizes are asserted because the loops below take their bounds from the fixture and would
        // read past a smaller bitmap.
        ASSERT_EQ(FreeImage_GetWidth(preview.get()), shape.previewWidth);
        ASSERT_EQ(FreeImage_GetHeight(preview.get()), shape.previewHeight);
        // Wrong pixels are counted and reported once; an expectation for each would print up to
        // 160 x 120 = 19,200 failures.
        unsigned wrong = 0;
        for (uint32_t y = 0; y < shape.previewHeight; ++y) {
            // The bottom scan line first.
            const BYTE* line = FreeImage_GetScanLine(preview.get(), int(shape.previewHeight - 1 - y));
            for (uint32_t x = 0; x < shape.previewWidth; ++x) {
                uint8_t rgb[3];
                oktest::dngPreviewPixel(shape, x, y, rgb);
                const BYTE* px = line + 3 * x;
                // Adds 1 for a pixel with one or more wrong channels. The channel positions come
                // from the library's constants because their order in memory depends on the
                // platform.
                wrong +=
                    px[FI_RGBA_RED] != rgb[0] || px[FI_RGBA_GREEN] != rgb[1] || px[FI_RGBA_BLUE] != rgb[2];
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The comparer sees a change of each field: a clone of a loaded picture is the same, and stops being the same
// with any one change.
TEST(LoadSameness, TheComparerSeesEachFieldThatDiffers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Loads one of the shared cases by name. An unknown name gives an empty Bitmap, which the
    // assertions after the calls catch; a fatal assertion can't stand in here, as the lambda
    // returns a value.
    const auto load = [&dir](const std::string& caseName, int flags) {
        for (const oktest::PictureCase& c : oktest::pictureCases())
            if (c.name == caseName) {
                const PictureFile file(dir, c.name + "." + c.ending, c.make());
                MP_LoadReport report;
                return Bitmap(mp_load::loadHere(c.fif, file.fd(), file.path(), flags, report));
            }
        return Bitmap();
    };
    // Exif, maker note, IPTC, XMP, ICC and a thumbnail; a palette with a transparency table and a background
    // colour whose rows leave room in their pitch.
    const Bitmap camera = load("jpeg-everything", JPEG_ACCURATE | JPEG_EXIFROTATE);
    const Bitmap palette = load("png-8bit-palette-transparent", 0);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(palette);
    ASSERT_NE(FreeImage_GetThumbnail(camera.get()), nullptr);
    ASSERT_GT(FreeImage_GetPitch(palette.get()), FreeImage_GetLine(palette.get()));

    // One way of making a clone differ. The change works on the clone alone, so source stays as
    // loaded for the rows after it.
    struct Change {
        const char* what;
        FIBITMAP* source;
        std::function<void(FIBITMAP*)> change;
        const char* seen; // in the description
    } changes[] = {
        {"a pixel", camera.get(), [](FIBITMAP* b) { FreeImage_GetScanLine(b, 5)[7] ^= 1; },
         "pixels of scan line 5"},
        {"a byte between the rows", palette.get(),
         [](FIBITMAP* b) { FreeImage_GetBits(b)[FreeImage_GetPitch(b) - 1] ^= 1; }, "pixel block"},
        {"a palette entry", palette.get(), [](FIBITMAP* b) { FreeImage_GetPalette(b)[3].rgbGreen ^= 1; },
         "palette"},
        {"a metadata value", camera.get(),
         [](FIBITMAP* b) {
             FITAG* tag = nullptr;
             // Inside the lambda a failed assertion leaves just the lambda. The clone then stays
             // unchanged, and the search for the difference below fails too.
             ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAKERNOTE, b, "OwnerName", &tag));
             // Built from the tag's length and not up to a null, so the text written back has the
             // same number of bytes; FreeImage_SetTagValue takes its size from the tag.
             std::string value(static_cast<const char*>(FreeImage_GetTagValue(tag)),
                               FreeImage_GetTagLength(tag));
             value[0] = 'k';
             FreeImage_SetTagValue(tag, value.data());
         },
         "FIMD_EXIF_MAKERNOTE tag"},
        {"a metadata tag less", camera.get(),
         [](FIBITMAP* b) { FreeImage_SetMetadata(FIMD_EXIF_GPS, b, "GPSLatitudeRef", nullptr); },
         "FIMD_EXIF_GPS tag count"},
        {"the ICC flags", camera.get(),
         [](FIBITMAP* b) { FreeImage_GetICCProfile(b)->flags ^= FIICC_COLOR_IS_CMYK; }, "ICC profile flags"},
        {"an ICC byte", camera.get(),
         [](FIBITMAP* b) { static_cast<BYTE*>(FreeImage_GetICCProfile(b)->data)[140] ^= 1; },
         "ICC profile: byte 140"},
        {"the transparency count", palette.get(),
         [](FIBITMAP* b) {
             // Copied out first, so the bitmap isn't handed its own table as the source. The
             // entries that remain keep their values, and the count is what differs.
             std::vector<BYTE> table(FreeImage_GetTransparencyTable(b),
                                     FreeImage_GetTransparencyTable(b) + FreeImage_GetTransparencyCount(b));
             FreeImage_SetTransparencyTable(b, table.data(), static_cast<int>(table.size()) - 1);
         },
         "transparency count"},
        {"a transparency entry", palette.get(),
         [](FIBITMAP* b) { FreeImage_GetTransparencyTable(b)[2] ^= 1; }, "transparency table"},
        {"the background colour", palette.get(),
         [](FIBITMAP* b) {
             RGBQUAD c{};
             FreeImage_GetBackgroundColor(b, &c);
             c.rgbBlue ^= 1;
             FreeImage_SetBackgroundColor(b, &c);
         },
         "background colour"},
        {"the dots per metre", camera.get(),
         [](FIBITMAP* b) { FreeImage_SetDotsPerMeterY(b, FreeImage_GetDotsPerMeterY(b) + 1); },
         "dots per metre Y"},
        {"an info header field", palette.get(),
         [](FIBITMAP* b) { FreeImage_GetInfoHeader(b)->biClrImportant ^= 1; }, "biClrImportant"},
        {"a thumbnail pixel", camera.get(),
         [](FIBITMAP* b) { FreeImage_GetScanLine(FreeImage_GetThumbnail(b), 2)[4] ^= 1; },
         "thumbnail: pixels of scan line 2"},
        {"no thumbnail", camera.get(), [](FIBITMAP* b) { FreeImage_SetThumbnail(b, nullptr); },
         "thumbnail: bitmap: present vs none"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // A fresh clone for each row, so the changes don't pile up and a difference found belongs
        // to this row.
        const Bitmap clone(FreeImage_Clone(c.source));
        ASSERT_TRUE(clone);
        // The baseline: a clone that already differed would let the search below succeed without
        // the change being seen.
        EXPECT_EQ(oktest::bitmapDifference(c.source, clone.get()), "");
        c.change(clone.get());
        const std::string seen = oktest::bitmapDifference(c.source, clone.get());
        // Searched for, not compared whole, as the description may say more than the part that
        // matters here.
        EXPECT_NE(seen.find(c.seen), std::string::npos) << seen;
        // Checks the asserting form as well: this macro passes only if the statement gives exactly
        // one non-fatal failure whose message contains the text.
        EXPECT_NONFATAL_FAILURE(oktest::expectSameBitmap(c.source, clone.get(), "the changed clone"), c.seen);
    }

    // A picture and its header alone.
    const Bitmap header = load("jpeg-everything", JPEG_ACCURATE | JPEG_EXIFROTATE | FIF_LOAD_NOPIXELS);
    EXPECT_NE(oktest::bitmapDifference(camera.get(), header.get()).find("has pixels: 1 vs 0"),
              std::string::npos);
    EXPECT_NE(oktest::bitmapDifference(camera.get(), nullptr), "");
    EXPECT_EQ(oktest::bitmapDifference(nullptr, nullptr), "");

    // Each field of the report.
    MP_LoadReport loaded;
    loaded.outcome = MP_LoadOk;
    loaded.width = 40;
    loaded.height = 24;
    struct ReportChange {
        std::function<void(MP_LoadReport&)> change;
        const char* seen;
    } reportChanges[] = {
        {[](MP_LoadReport& r) { r.outcome = MP_LoadRefused; }, "outcome"},
        {[](MP_LoadReport& r) { r.damaged = true; }, "damaged"},
        {[](MP_LoadReport& r) { r.exifDropped = true; }, "exifDropped"},
        {[](MP_LoadReport& r) { r.width = 41; }, "width"},
        {[](MP_LoadReport& r) { r.height = 23; }, "height"},
        {[](MP_LoadReport& r) { r.reason = "size"; }, "reason"},
        {[](MP_LoadReport& r) { r.changed = true; }, "changed"},
        {[](MP_LoadReport& r) { r.decoder = MP_DecoderStopped; }, "decoder"},
    };
    // A copy of the text at another address. The comparison that follows has to go by the
    // characters, because equal reasons from the two roads need not be the same pointer.
    const std::string reason(loaded.reason);
    MP_LoadReport sameText = loaded;
    sameText.reason = reason.c_str(); // the same text elsewhere
    EXPECT_EQ(oktest::reportDifference(loaded, sameText), "");
    for (const ReportChange& c : reportChanges) {
        MP_LoadReport changed = loaded;
        c.change(changed);
        // The "report " before the name keeps a match from coming out of some other part of the
        // description.
        EXPECT_NE(oktest::reportDifference(loaded, changed).find(std::string("report ") + c.seen),
                  std::string::npos)
            << c.seen;
    }
}

} // namespace
