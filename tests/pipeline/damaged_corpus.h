// The damaged-file corpus: small hand-made files, each showing one way a picture file can lie about itself,
// with the outcome the program gives for it. `damaged_fuzz --make-corpus <folder>` writes them (they are
// kept in tests/pipeline/data/damaged/); the corpus test reads that folder, and the mutation driver takes
// the sound files as its seeds.
#pragma once

#include "model/test_metadata_files.h"
#include "support/byte_writer.h"
#include "writer_fixtures.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oktest {

enum class Outcome {
    Opens,    // opens, no line in the progress log
    Warns,    // opens, with the warning that the file is damaged or incomplete
    TooLarge, // refused as larger than the largest picture the program opens, its size named
    Refused,  // refused with the message that the file is damaged or not supported
};

struct CorpusFile {
    const char* name;
    Outcome outcome;
    const char* what;
    const char* size = nullptr; // TooLarge: the size its header names, as the refusal names it
};

// Every file of the corpus, with its outcome through the load thread.
inline const std::vector<CorpusFile>& damagedCorpus() {
    static const std::vector<CorpusFile> files = {
        {"exif_sound.jpg", Outcome::Opens, "a camera JPEG with main, Exif and GPS directories (a seed)"},
        {"iptc_app13.jpg", Outcome::Opens,
         "a camera JPEG with Exif and an IPTC block in its APP13 segment (a seed)"},
        {"exif_65535_entries.jpg", Outcome::Opens, "the first Exif directory claims 65535 entries"},
        {"exif_value_outside.jpg", Outcome::Opens, "an Exif value lies beyond the segment"},
        {"exif_loop.jpg", Outcome::Opens, "the Exif directory links to itself"},
        {"exif_thumbnail_bomb.jpg", Outcome::Opens, "the Exif thumbnail claims 30000 x 30000"},
        {"exif_in_first_directory.jpg", Outcome::Opens, "Exif-directory tags in the first directory"},
        {"exif_sound.webp", Outcome::Opens, "a WebP with the camera Exif chunk"},
        {"exif_65535_entries.webp", Outcome::Opens,
         "a WebP whose Exif chunk's first directory claims 65535 entries"},
        {"iptc_sound.tif", Outcome::Opens, "a TIFF with a sound IPTC block (a seed)"},
        {"iptc_junk_byte.tif", Outcome::Opens, "one junk byte before a dataset claiming 64 bytes"},
        {"iptc_past_end.tif", Outcome::Opens, "a dataset running past the block"},
        {"iptc_block_outside.tif", Outcome::Opens, "the IPTC block lies beyond the file"},
        {"sound.png", Outcome::Opens, "a small PNG with a text chunk (a seed)"},
        {"negative_height.hdr", Outcome::Refused, "a Radiance file with a negative height"},
        {"section_beyond.psd", Outcome::Refused, "a PSD whose resource section runs past the file"},
        {"zero_channels.psd", Outcome::Refused, "a PSD with no channel"},
        {"one_byte_short.psd", Outcome::Warns, "a PSD one byte short"},
        {"bomb_30000.jpg", Outcome::TooLarge, "a few hundred bytes of JPEG claiming 30000 x 30000",
         "30000 × 30000"},
        {"bomb.ppm", Outcome::TooLarge, "119 bytes of PPM claiming 65535 x 65535", "65535 × 65535"},
        {"bomb.gif", Outcome::TooLarge, "a GIF whose screen is 65535 x 65535", "65535 × 65535"},
        {"bomb.j2k", Outcome::TooLarge, "a JPEG 2000 code stream claiming 100000 x 100000", "100000 × 100000"},
        {"bomb.jp2", Outcome::TooLarge, "a JP2 file whose code stream claims 100000 x 100000",
         "100000 × 100000"},
        {"header_only.ppm", Outcome::Warns, "a PPM with its header only"},
        {"truncated.tif", Outcome::Warns, "a TIFF cut off in its pixel strip"},
        {"int16.tif", Outcome::Opens, "signed 16-bit samples"},
        {"int32.tif", Outcome::Opens, "signed 32-bit samples"},
        {"double.tif", Outcome::Refused, "double samples"},
        {"image.sgi", Outcome::Refused, "a format whose reader is not opened"},
        {"no_signature.pcd", Outcome::Refused, "a Photo CD file without its image pack signature"},
        {"short.pcd", Outcome::Warns, "a Photo CD file that ends before its base picture"},
        // Kept from mutation runs (not written by writeDamagedCorpus).
        {"found_psd_run_past_row.psd", Outcome::Refused, "a run-length PSD whose runs overrun their row"},
        {"found_pcx_width_beyond_line.pcx", Outcome::Refused, "a PCX wider than the bytes its lines hold"},
        {"found_exr_header_cut_off.exr", Outcome::Refused,
         "an OpenEXR header cut off in its first attribute"},
        {"found_exif_directory_at_0.jpg", Outcome::Warns,
         "the first Exif directory at offset 0 (the TIFF header), and a damaged quantisation table"},
        {"found_png_text_chunk_claims_2gb.png", Outcome::Refused,
         "a text chunk that claims 2 GB in a file of 255 bytes (the reader allocated it before reading)"},
    };
    return files;
}

// --- builders ----------------------------------------------------------------------------------------------

// An 8 x 8 RGB TIFF, one uncompressed strip, with an IPTC entry (type UNDEFINED) of `iptc` stored after the
// pixels; `iptcOffset` >= 0 places the block elsewhere.
inline std::vector<uint8_t> tiffWithIptc(const std::vector<uint8_t>& iptc, int64_t iptcOffset = -1) {
    const int n = 10;
    const uint32_t pixels = 8 + 2 + n * 12 + 4 + 6; // after the directory and the BitsPerSample values
    const uint32_t bpsAt = pixels - 6;
    const uint32_t block = pixels + 8 * 8 * 3;
    std::vector<uint8_t> d = {'I', 'I', 42, 0};
    putLE(d, 8, 4);
    putLE(d, n, 2);
    const auto entry = [&d](unsigned tag, unsigned type, uint32_t count, uint32_t value) {
        putLE(d, tag, 2);
        putLE(d, type, 2);
        putLE(d, count, 4);
        putLE(d, value, 4);
    };
    entry(256, 3, 1, 8);
    entry(257, 3, 1, 8);
    entry(258, 3, 3, bpsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, pixels);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, 8);
    entry(279, 4, 1, 8 * 8 * 3);
    entry(33723, 7, static_cast<uint32_t>(iptc.size()),
          static_cast<uint32_t>(iptcOffset >= 0 ? iptcOffset : block));
    putLE(d, 0, 4);
    for (int i = 0; i < 3; ++i)
        putLE(d, 8, 2);
    for (int i = 0; i < 8 * 8 * 3; ++i)
        d.push_back(static_cast<uint8_t>(i * 7));
    d.insert(d.end(), iptc.begin(), iptc.end());
    return d;
}

inline std::vector<uint8_t> soundIptc() {
    std::vector<uint8_t> b;
    const auto dataset = [&b](uint8_t tag, const std::string& text) {
        b.insert(b.end(),
                 {0x1C, 2, tag, static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())});
        b.insert(b.end(), text.begin(), text.end());
    };
    dataset(120, "Bridge at dusk");
    dataset(25, "bridge");
    dataset(25, "river");
    dataset(65, "Camera 1.0");
    while (b.size() % 4)
        b.push_back(0);
    return b;
}

// A PSD of 8 x 8 RGB, 8 bits, uncompressed, with the three length fields given.
inline std::vector<uint8_t> psd(int channels, uint32_t resources, bool resourceBytes = true) {
    std::vector<uint8_t> d = bytesOf("8BPS");
    putBE(d, 1, 2);
    d.insert(d.end(), 6, 0);
    putBE(d, static_cast<uint64_t>(channels), 2);
    putBE(d, 8, 4);
    putBE(d, 8, 4);
    putBE(d, 8, 2);
    putBE(d, 3, 2);
    putBE(d, 0, 4); // colour mode data
    putBE(d, resources, 4);
    if (resourceBytes)
        d.insert(d.end(), resources, 0);
    putBE(d, 0, 4); // layers
    putBE(d, 0, 2); // raw
    for (int i = 0; i < 8 * 8 * (channels > 0 ? channels : 3); ++i)
        d.push_back(static_cast<uint8_t>(i * 3));
    return d;
}

// The bytes FreeImage writes for a bitmap in the format.
inline std::vector<uint8_t> savedBytes(FIBITMAP* b, FREE_IMAGE_FORMAT fif, int flags = 0) {
    std::vector<uint8_t> out;
    FIMEMORY* m = FreeImage_OpenMemory();
    if (FreeImage_SaveToMemory(fif, b, m, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(m, &data, &size);
        out.assign(data, data + size);
    }
    FreeImage_CloseMemory(m);
    return out;
}

inline std::vector<uint8_t> typedTiff(FREE_IMAGE_TYPE type) {
    FIBITMAP* b = FreeImage_AllocateT(type, 16, 16);
    const unsigned bytes = FreeImage_GetBPP(b) / 8;
    for (unsigned y = 0; y < 16; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, static_cast<int>(y));
        for (unsigned x = 0; x < 16; ++x) {
            const double v = (static_cast<double>(x) - 4.0) * 1000.0 + y;
            if (type == FIT_INT16) {
                const int16_t s = static_cast<int16_t>(v);
                std::memcpy(line + x * bytes, &s, 2);
            } else if (type == FIT_INT32) {
                const int32_t s = static_cast<int32_t>(v * 1000.0);
                std::memcpy(line + x * bytes, &s, 4);
            } else {
                std::memcpy(line + x * bytes, &v, 8);
            }
        }
    }
    std::vector<uint8_t> out = savedBytes(b, FIF_TIFF, TIFF_NONE);
    FreeImage_Unload(b);
    return out;
}

// The JPEG with the size in its frame header replaced.
inline std::vector<uint8_t> withJpegSize(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(h);
            jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(w);
            break;
        }
    }
    return jpeg;
}

// The Exif segment's TIFF structure of a small JPEG with the camera block; `patch` changes it.
template <typename Patch> inline std::vector<uint8_t> exifJpeg(Patch patch) {
    FIBITMAP* b = gradientBitmap(32, 24, 5);
    const std::vector<uint8_t> jpeg = jpegBytes(b, 80);
    FreeImage_Unload(b);
    std::vector<uint8_t> tiff = cameraExif();
    patch(tiff);
    return jpegWithExif(jpeg, tiff);
}

// A JPEG 2000 code stream header (SIZ) of w x h, three components, and its end marker.
inline std::vector<uint8_t> j2kStream(uint32_t w, uint32_t h) {
    std::vector<uint8_t> d = {0xFF, 0x4F, 0xFF, 0x51};
    putBE(d, 38 + 3 * 3, 2);
    putBE(d, 0, 2);
    for (uint32_t v : {w, h, 0u, 0u, w, h, 0u, 0u})
        putBE(d, v, 4);
    putBE(d, 3, 2);
    for (int c = 0; c < 3; ++c)
        d.insert(d.end(), {7, 1, 1});
    d.insert(d.end(), {0xFF, 0xD9});
    return d;
}

// A JP2 file: signature, file type, header (image header box) and the code stream box.
inline std::vector<uint8_t> jp2File(uint32_t w, uint32_t h) {
    std::vector<uint8_t> d;
    const auto box = [&d](const char* type, const std::vector<uint8_t>& body) {
        putBE(d, 8 + body.size(), 4);
        d.insert(d.end(), type, type + 4);
        d.insert(d.end(), body.begin(), body.end());
    };
    box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    box("ftyp", bytesOf(std::string("jp2 \0\0\0\0jp2 ", 12)));
    std::vector<uint8_t> ihdr;
    putBE(ihdr, 8 + 14, 4);
    ihdr.insert(ihdr.end(), {'i', 'h', 'd', 'r'});
    putBE(ihdr, h, 4);
    putBE(ihdr, w, 4);
    putBE(ihdr, 3, 2);
    ihdr.insert(ihdr.end(), {7, 7, 0, 0});
    box("jp2h", ihdr);
    box("jp2c", j2kStream(w, h));
    return d;
}

// A small lossy WebP in the extended form with an EXIF chunk holding the TIFF structure.
inline std::vector<uint8_t> webpWithExif(const std::vector<uint8_t>& tiff) {
    FIBITMAP* b = gradientBitmap(24, 16, 8);
    const std::vector<uint8_t> simple = savedBytes(b, FIF_WEBP);
    FreeImage_Unload(b);
    std::vector<uint8_t> body = bytesOf("WEBPVP8X");
    putLE(body, 10, 4);
    body.insert(body.end(), {0x08, 0, 0, 0});
    putLE(body, 24 - 1, 3);
    putLE(body, 16 - 1, 3);
    if (simple.size() > 12)
        body.insert(body.end(), simple.begin() + 12, simple.end());
    std::vector<uint8_t> exif = bytesOf(std::string("Exif\0\0", 6));
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    const std::vector<uint8_t> name = bytesOf("EXIF");
    body.insert(body.end(), name.begin(), name.end());
    putLE(body, exif.size(), 4);
    body.insert(body.end(), exif.begin(), exif.end());
    if (exif.size() % 2)
        body.push_back(0);
    std::vector<uint8_t> out = bytesOf("RIFF");
    putLE(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Writes every file of the corpus into the folder; false when one cannot be written.
inline bool writeDamagedCorpus(const QString& folder) {
    const auto put = [&folder](const char* name, const std::vector<uint8_t>& bytes) {
        return writeBytes(folder + QLatin1Char('/') + QLatin1String(name), bytes);
    };
    bool ok = true;
    ok &= put("exif_sound.jpg", exifJpeg([](std::vector<uint8_t>&) {}));
    {
        std::vector<uint8_t> iptc;
        iptcDataset(iptc, 120, "Harbour at dawn");
        iptcDataset(iptc, 25, "harbour");
        iptcDataset(iptc, 25, "boats");
        iptcDataset(iptc, 116, "(c) 2021 Ana Example");
        ok &= put("iptc_app13.jpg", jpegWithIptc(exifJpeg([](std::vector<uint8_t>&) {}), iptc));
    }
    ok &= put("exif_65535_entries.jpg", exifJpeg([](std::vector<uint8_t>& t) { t[8] = t[9] = 0xFF; }));
    ok &= put("exif_value_outside.jpg", exifJpeg([](std::vector<uint8_t>& t) {
                  // The first entry (Make, ASCII) gets a long count whose value lies beyond the segment.
                  t[10 + 4] = 0x00;
                  t[10 + 5] = 0x10;
                  t[10 + 8] = 0xF0;
                  t[10 + 9] = 0xFF;
              }));
    {
        std::vector<uint8_t> tiff = cameraExif();
        tiff[8] = tiff[9] = 0xFF;
        ok &= put("exif_65535_entries.webp", webpWithExif(tiff));
        ok &= put("exif_sound.webp", webpWithExif(cameraExif()));
    }
    {
        FIBITMAP* tiny = gradientBitmap(8, 8, 2);
        const std::vector<uint8_t> thumb = withJpegSize(jpegBytes(tiny, 10), 30000, 30000);
        const std::vector<uint8_t> picture = jpegBytes(tiny, 80);
        FreeImage_Unload(tiny);
        ok &= put("exif_thumbnail_bomb.jpg",
                  jpegWithExif(picture, withThumbnail(tiffStructure({tiffAscii(0x010F, "Acme")}), thumb)));
    }
    ok &= put("exif_loop.jpg", exifJpeg([](std::vector<uint8_t>& t) {
                  // The first directory's next link points at itself.
                  const uint16_t n = static_cast<uint16_t>(t[8] | (t[9] << 8));
                  const size_t next = 10 + 12 * size_t(n);
                  t[next] = 8;
                  t[next + 1] = t[next + 2] = t[next + 3] = 0;
              }));
    {
        FIBITMAP* b = gradientBitmap(32, 24, 6);
        const std::vector<uint8_t> jpeg = jpegBytes(b, 80);
        FreeImage_Unload(b);
        ok &= put(
            "exif_in_first_directory.jpg",
            jpegWithExif(jpeg, tiffStructure({tiffAscii(0x010F, "Acme"), tiffRationals(0x829A, {{1, 250}}),
                                              tiffRationals(0x829D, {{56, 10}}), tiffShorts(0x8827, {400}),
                                              tiffAscii(0x9003, "2022:01:02 03:04:05"),
                                              tiffRationals(0x920A, {{35, 1}}), tiffShorts(0xA402, {0})})));
        FIBITMAP* tiny = gradientBitmap(8, 8, 1);
        ok &= put("bomb_30000.jpg", withJpegSize(jpegBytes(tiny, 10), 30000, 30000));
        FreeImage_Unload(tiny);
    }
    ok &= put("iptc_sound.tif", tiffWithIptc(soundIptc()));
    {
        std::vector<uint8_t> junk = {0x00, 0x1C, 2, 120, 0, 64};
        junk.insert(junk.end(), 5, 'A');
        ok &= put("iptc_junk_byte.tif", tiffWithIptc(junk));
        std::vector<uint8_t> past = {0x1C, 2, 120, 0x01, 0x2C};
        past.insert(past.end(), 95, 'B');
        ok &= put("iptc_past_end.tif", tiffWithIptc(past));
        ok &= put("iptc_block_outside.tif", tiffWithIptc(soundIptc(), 1 << 20));
    }
    {
        FIBITMAP* b = gradientBitmap(24, 16, 7);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, b, "Comment", "A small sound picture");
        ok &= put("sound.png", savedBytes(b, FIF_PNG));
        FreeImage_Unload(b);
        // Cut in the middle of the pixel strip; the IPTC block behind it is gone too.
        std::vector<uint8_t> tif = tiffWithIptc(soundIptc());
        tif.resize(8 + 2 + 10 * 12 + 4 + 6 + 96);
        ok &= put("truncated.tif", tif);
    }
    {
        std::vector<uint8_t> hdr = bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y -8 +X 8\n");
        hdr.insert(hdr.end(), 8 * 8 * 4, 0x80);
        ok &= put("negative_height.hdr", hdr);
    }
    ok &= put("section_beyond.psd", psd(3, 0x7FFFFF00u, false));
    ok &= put("zero_channels.psd", psd(0, 0));
    {
        std::vector<uint8_t> shortPsd = psd(3, 0);
        shortPsd.pop_back();
        ok &= put("one_byte_short.psd", shortPsd);
    }
    {
        std::vector<uint8_t> ppm = bytesOf("P6\n65535 65535\n255\n");
        ppm.resize(119, 0x55);
        ok &= put("bomb.ppm", ppm);
        ok &= put("header_only.ppm", bytesOf("P6\n16 16\n255\n"));
    }
    {
        std::vector<uint8_t> gif = bytesOf("GIF89a");
        putLE(gif, 65535, 2);
        putLE(gif, 65535, 2);
        gif.insert(gif.end(), {0x80, 0, 0});
        gif.insert(gif.end(), {0, 0, 0, 255, 255, 255});
        gif.push_back(0x2C);
        putLE(gif, 0, 2);
        putLE(gif, 0, 2);
        putLE(gif, 65535, 2);
        putLE(gif, 65535, 2);
        gif.insert(gif.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
        ok &= put("bomb.gif", gif);
    }
    ok &= put("bomb.j2k", j2kStream(100000, 100000));
    ok &= put("bomb.jp2", jp2File(100000, 100000));
    ok &= put("int16.tif", typedTiff(FIT_INT16));
    ok &= put("int32.tif", typedTiff(FIT_INT32));
    ok &= put("double.tif", typedTiff(FIT_DOUBLE));
    {
        // SGI: magic, verbatim storage, one byte a channel, 8 x 8 x 3, in a 512-byte header.
        std::vector<uint8_t> sgi;
        putBE(sgi, 474, 2);
        sgi.push_back(0);
        sgi.push_back(1);
        putBE(sgi, 3, 2);
        putBE(sgi, 8, 2);
        putBE(sgi, 8, 2);
        putBE(sgi, 3, 2);
        putBE(sgi, 0, 4);
        putBE(sgi, 255, 4);
        sgi.resize(512, 0);
        sgi.insert(sgi.end(), 8 * 8 * 3, 0x40);
        ok &= put("image.sgi", sgi);
        ok &= put("no_signature.pcd", std::vector<uint8_t>(4096, 0x20));
        std::vector<uint8_t> pcd(0x900, 0x40);
        const std::vector<uint8_t> signature = bytesOf("PCD_IPI");
        std::copy(signature.begin(), signature.end(), pcd.begin() + 0x800);
        ok &= put("short.pcd", pcd);
    }
    return ok;
}

} // namespace oktest
