// Writes small sound pictures of every format the loader takes, as starting points of the fuzz harnesses:
// make_seeds FOLDER writes FOLDER/<family>/<name> for the families jpeg, png, tiff, psd, exr, gif, rest and
// raw; and FOLDER/answer/<name>, the answers a decoder sends for some of them (the answer harness's input).
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_decoder_wire.h"
#include "tests/support/byte_writer.h"
#include "tests/support/raw_fixture.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

FIBITMAP* gradient(FREE_IMAGE_TYPE type, int bpp, unsigned w, unsigned h) {
    FIBITMAP* b = type == FIT_BITMAP ? FreeImage_Allocate(w, h, bpp) : FreeImage_AllocateT(type, w, h, bpp);
    if (!b)
        return nullptr;
    for (unsigned y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, y);
        const unsigned bytes = FreeImage_GetLine(b);
        for (unsigned i = 0; i < bytes; ++i)
            line[i] = static_cast<BYTE>((i * 7 + y * 13) & 0xFF);
        if (type == FIT_RGBF || type == FIT_RGBAF || type == FIT_FLOAT) {
            float* f = reinterpret_cast<float*>(line);
            for (unsigned i = 0; i < bytes / 4; ++i)
                f[i] = static_cast<float>(i % 17) / 16.0f + static_cast<float>(y) / 32.0f;
        }
    }
    if (bpp == 8 && type == FIT_BITMAP) {
        RGBQUAD* pal = FreeImage_GetPalette(b);
        for (int i = 0; i < 256; ++i)
            pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = static_cast<BYTE>(i);
    }
    return b;
}

int written = 0;

void save(const std::string& folder, const std::string& family, const char* name, FREE_IMAGE_FORMAT fif,
          FIBITMAP* b, int flags = 0) {
    if (!b)
        return;
    ::mkdir((folder + "/" + family).c_str(), 0755);
    const std::string path = folder + "/" + family + "/" + name;
    if (FreeImage_Save(fif, b, path.c_str(), flags))
        ++written;
    else
        std::fprintf(stderr, "not written: %s\n", path.c_str());
}


// --- hand-built files: what the library's writers never write --------------------------------------------

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, unsigned v, bool little) {
    (little ? oktest::putLE : oktest::putBE)(b, v, 2);
}

void put32(Bytes& b, uint32_t v, bool little) {
    (little ? oktest::putLE : oktest::putBE)(b, v, 4);
}

void append(Bytes& b, const char* text) {
    for (; *text; ++text)
        b.push_back(static_cast<uint8_t>(*text));
}

void write(const std::string& folder, const std::string& family, const char* name, const Bytes& bytes) {
    ::mkdir((folder + "/" + family).c_str(), 0755);
    const std::string path = folder + "/" + family + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0) {
        ++written;
        return;
    }
    if (f)
        std::fclose(f);
    std::fprintf(stderr, "not written: %s\n", path.c_str());
}

// A small JPEG of the picture; with a frame that claims width x height when both are given.
Bytes jpegOf(FIBITMAP* b, unsigned claimW = 0, unsigned claimH = 0) {
    Bytes out;
    FIMEMORY* mem = FreeImage_OpenMemory();
    if (mem && FreeImage_SaveToMemory(FIF_JPEG, b, mem, JPEG_QUALITYNORMAL)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(mem, &data, &size);
        out.assign(data, data + size);
    }
    if (mem)
        FreeImage_CloseMemory(mem);
    if (claimW && claimH) {
        for (size_t i = 2; i + 9 < out.size(); ++i) {
            if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
                out[i + 5] = static_cast<uint8_t>(claimH >> 8);
                out[i + 6] = static_cast<uint8_t>(claimH);
                out[i + 7] = static_cast<uint8_t>(claimW >> 8);
                out[i + 8] = static_cast<uint8_t>(claimW);
                break;
            }
        }
    }
    return out;
}

// One Photoshop image resource: signature, id, an empty name, the length and the data, padded to even.
void resource(Bytes& b, unsigned id, const Bytes& data) {
    append(b, "8BIM");
    put16(b, id, false);
    put16(b, 0, false); // empty Pascal name, padded
    put32(b, static_cast<uint32_t>(data.size()), false);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2)
        b.push_back(0);
}

// The thumbnail resource (0x040C): its header and a JPEG of the thumbnail.
Bytes thumbnailResource(const Bytes& jpeg, unsigned w, unsigned h) {
    Bytes t;
    put32(t, 1, false); // JPEG, RGB
    put32(t, w, false);
    put32(t, h, false);
    put32(t, (w * 24 + 31) / 32 * 4, false);
    put32(t, (w * 24 + 31) / 32 * 4 * h, false);
    put32(t, static_cast<uint32_t>(jpeg.size()), false);
    put16(t, 24, false);
    put16(t, 1, false);
    t.insert(t.end(), jpeg.begin(), jpeg.end());
    return t;
}

// An IPTC block of a few datasets (record 2).
Bytes iptcBlock() {
    Bytes b;
    for (const char* text : {"Keyword one", "Keyword two", "A caption of a picture"}) {
        const std::string s = text;
        b.push_back(0x1C);
        b.push_back(2);
        b.push_back(s.size() > 15 ? 120 : 25);
        put16(b, static_cast<unsigned>(s.size()), false);
        append(b, text);
    }
    return b;
}

// Photoshop resources with a thumbnail (its frame claiming claimW x claimH, or its own size) and IPTC.
Bytes photoshopResources(FIBITMAP* thumb, unsigned claimW, unsigned claimH) {
    Bytes r;
    resource(r, 0x0404, iptcBlock());
    const Bytes jpeg = jpegOf(thumb, claimW, claimH);
    resource(r, 0x040C, thumbnailResource(jpeg, claimW ? claimW : FreeImage_GetWidth(thumb),
                                          claimH ? claimH : FreeImage_GetHeight(thumb)));
    return r;
}

struct TiffField {
    unsigned tag, type;
    uint32_t count;
    Bytes data; // the value's bytes (little-endian), in the entry when at most four
};

// A little-endian baseline TIFF of an 8 x 8 grey picture in one strip, with further fields: Photoshop
// resources (34377), IPTC (33723), an Exif directory (34665).
Bytes tiffWith(const Bytes& photoshop, const Bytes& iptc, bool exif) {
    constexpr unsigned w = 8, h = 8;
    std::vector<TiffField> fields;
    auto shortField = [&](unsigned tag, unsigned v) {
        Bytes d;
        put16(d, v, true);
        fields.push_back({tag, 3, 1, d});
    };
    auto longField = [&](unsigned tag, uint32_t v) {
        Bytes d;
        put32(d, v, true);
        fields.push_back({tag, 4, 1, d});
    };
    shortField(256, w);
    shortField(257, h);
    shortField(258, 8);
    shortField(259, 1);
    shortField(262, 1);
    longField(273, 0); // strip offset, set below
    shortField(277, 1);
    shortField(278, h);
    longField(279, w * h);
    if (!iptc.empty())
        fields.push_back({33723, 7, static_cast<uint32_t>(iptc.size()), iptc});
    if (!photoshop.empty())
        fields.push_back({34377, 1, static_cast<uint32_t>(photoshop.size()), photoshop});
    if (exif)
        longField(34665, 0); // the Exif directory's offset, set below

    Bytes out;
    append(out, "II");
    put16(out, 42, true);
    put32(out, 8, true);
    const size_t ifdBytes = 2 + fields.size() * 12 + 4;
    size_t next = 8 + ifdBytes;
    std::vector<size_t> valueAt(fields.size(), 0);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].data.size() > 4) {
            valueAt[i] = next;
            next += (fields[i].data.size() + 1) & ~size_t(1);
        }
    }
    const size_t exifAt = next;
    const Bytes exifDir = [] {
        Bytes e;
        put16(e, 2, true);
        put16(e, 0x829A, true); // exposure time, a rational beyond the entry
        put16(e, 5, true);
        put32(e, 1, true);
        put32(e, 0, true); // offset set by the caller's layout: right after the directory
        put16(e, 0x8827, true); // ISO speed
        put16(e, 3, true);
        put32(e, 1, true);
        put16(e, 200, true);
        put16(e, 0, true);
        put32(e, 0, true);
        put32(e, 1, true);
        put32(e, 125, true);
        return e;
    }();
    if (exif)
        next += exifDir.size();
    const size_t pixelsAt = next;
    put16(out, static_cast<unsigned>(fields.size()), true);
    for (size_t i = 0; i < fields.size(); ++i) {
        TiffField& f = fields[i];
        if (f.tag == 273) {
            f.data.clear();
            put32(f.data, static_cast<uint32_t>(pixelsAt), true);
        }
        if (f.tag == 34665) {
            f.data.clear();
            put32(f.data, static_cast<uint32_t>(exifAt), true);
        }
        put16(out, f.tag, true);
        put16(out, f.type, true);
        put32(out, f.count, true);
        if (f.data.size() > 4) {
            put32(out, static_cast<uint32_t>(valueAt[i]), true);
        } else {
            Bytes v = f.data;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        }
    }
    put32(out, 0, true);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].data.size() > 4) {
            out.insert(out.end(), fields[i].data.begin(), fields[i].data.end());
            if (fields[i].data.size() % 2)
                out.push_back(0);
        }
    }
    if (exif) {
        Bytes e = exifDir;
        const uint32_t rationalAt = static_cast<uint32_t>(exifAt + 2 + 2 * 12 + 4);
        e[2 + 8] = static_cast<uint8_t>(rationalAt);
        e[2 + 9] = static_cast<uint8_t>(rationalAt >> 8);
        e[2 + 10] = static_cast<uint8_t>(rationalAt >> 16);
        e[2 + 11] = static_cast<uint8_t>(rationalAt >> 24);
        out.insert(out.end(), e.begin(), e.end());
    }
    for (unsigned i = 0; i < w * h; ++i)
        out.push_back(static_cast<uint8_t>(i * 4));
    return out;
}

// A run-length PSD (RGB, 8 bits) of w x h whose image data holds `rows` of its rows; resources and a thumbnail
// when given. Every row is one literal run of its bytes (w at most 128).
Bytes psdRle(uint32_t w, uint32_t h, uint32_t rows, const Bytes& resources, uint32_t layerBytes = 0) {
    Bytes b;
    append(b, "8BPS");
    put16(b, 1, false);
    for (int i = 0; i < 6; ++i)
        b.push_back(0);
    put16(b, 3, false);
    put32(b, h, false);
    put32(b, w, false);
    put16(b, 8, false);
    put16(b, 3, false);
    put32(b, 0, false); // no colour mode data
    put32(b, static_cast<uint32_t>(resources.size()), false);
    b.insert(b.end(), resources.begin(), resources.end());
    put32(b, layerBytes, false);
    for (uint32_t i = 0; i < layerBytes && i < 64; ++i)
        b.push_back(0);
    put16(b, 1, false); // run-length
    const unsigned run = w < 128 ? w : 128;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t y = 0; y < h; ++y)
            put16(b, run + 1, false);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t y = 0; y < rows; ++y) {
            b.push_back(static_cast<uint8_t>(run - 1));
            for (unsigned x = 0; x < run; ++x)
                b.push_back(static_cast<uint8_t>(x * 3 + y + c * 40));
        }
    return b;
}

// A GIF89a of a logical screen sw x sh holding one image w x h, its LZW data as given, and `comments` comment
// extensions of 255-byte blocks before it.
Bytes gif(unsigned sw, unsigned sh, unsigned w, unsigned h, const Bytes& lzw, unsigned comments) {
    Bytes b;
    append(b, "GIF89a");
    put16(b, sw, true);
    put16(b, sh, true);
    b.push_back(0xF1); // global colour table of 4 entries
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            b.push_back(static_cast<uint8_t>(i * 80));
    for (unsigned i = 0; i < comments; ++i) {
        b.push_back(0x21);
        b.push_back(0xFE);
        for (int k = 0; k < 3; ++k) {
            b.push_back(255);
            for (int j = 0; j < 255; ++j)
                b.push_back(static_cast<uint8_t>('a' + j % 26));
        }
        b.push_back(0);
    }
    b.push_back(0x2C);
    put16(b, 0, true);
    put16(b, 0, true);
    put16(b, w, true);
    put16(b, h, true);
    b.push_back(0);
    b.push_back(2); // LZW minimum code size
    for (size_t at = 0; at < lzw.size(); at += 255) {
        const size_t n = std::min<size_t>(255, lzw.size() - at);
        b.push_back(static_cast<uint8_t>(n));
        b.insert(b.end(), lzw.begin() + static_cast<long>(at), lzw.begin() + static_cast<long>(at + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// --- answers of a decoder
// ------------------------------------------------------------------------------------

namespace wire = mp_load::wire;

void message(Bytes& b, uint8_t kind, const std::string& payload) {
    b.push_back(kind);
    const uint32_t n = static_cast<uint32_t>(payload.size());
    oktest::putLE(b, n, 4);
    b.insert(b.end(), payload.begin(), payload.end());
}

// A bitmap as a decoder hands it over the channel: its description, where its pixels lie (nowhere the program
// can read them) and, on the program's word, the pixels themselves.
void handOver(Bytes& b, FIBITMAP* bitmap, bool withThumbnail) {
    wire::Out description;
    wire::describeBitmap(description, bitmap, withThumbnail);
    message(b, wire::kBitmap, description.payload());
    const uint64_t bytes = wire::pixelBytes(bitmap);
    if (bytes == 0)
        return;
    wire::Out where;
    where.u64(0);
    where.u64(bytes);
    message(b, wire::kPixels, where.payload());
    const BYTE* bits = FreeImage_GetBits(bitmap);
    b.insert(b.end(), bits, bits + bytes);
}

// The answer a decoder sends for the load the harness's first byte picks (`load`): a console line, the
// checked turn, the report and the bitmap with its thumbnail; `bitmap` null for a refusal.
void answer(const std::string& folder, const char* name, uint8_t load, FIBITMAP* bitmap,
            const MP_LoadReport& r) {
    Bytes b = {load};
    wire::Out line;
    line.str("Damaged or incomplete file: answer.png\n");
    message(b, wire::kConsole, line.payload());
    wire::Out checked;
    checked.u32(r.width);
    checked.u32(r.height);
    checked.u32(bitmap ? std::max(1u, FreeImage_GetBPP(bitmap) / 8) : 3);
    message(b, wire::kChecked, checked.payload());
    wire::Out report;
    wire::putReport(report, r);
    report.u8(bitmap ? 1 : 0);
    report.u64(12u << 20);
    message(b, wire::kAnswer, report.payload());
    if (bitmap) {
        FIBITMAP* thumbnail = FreeImage_GetThumbnail(bitmap);
        handOver(b, bitmap, true);
        if (thumbnail)
            handOver(b, thumbnail, false);
    }
    write(folder, "answer", name, b);
}

// The answers of the loads of pictures written before, with pixels (load 0) and without (load 1).
void answers(const std::string& folder) {
    MP_LoadLimitPixels(1u << 20);
    const struct {
        const char* picture;
        FREE_IMAGE_FORMAT fif;
    } pictures[] = {
        {"jpeg/rgb.jpg", FIF_JPEG},       {"png/rgb16.png", FIF_PNG},
        {"gif/grey.gif", FIF_GIF},        {"tiff/photoshop-iptc-exif.tif", FIF_TIFF},
        {"tiff/iptc-exif.tif", FIF_TIFF}, {"psd/rle-thumbnail.psd", FIF_PSD},
        {"exr/rgbaf-zip.exr", FIF_EXR},   {"rest/rgba.tga", FIF_TARGA},
        {"rest/p4.pbm", FIF_PBMRAW},
    };
    for (const auto& p : pictures) {
        const std::string path = folder + "/" + p.picture;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        for (const uint8_t load : {0, 1}) {
            MP_LoadReport r;
            FIBITMAP* bitmap = mp_load::loadHere(p.fif, fd, path.c_str(), load ? FIF_LOAD_NOPIXELS : 0, r);
            std::string name = std::string(std::strchr(p.picture, '/') + 1) + (load ? "-no-pixels" : "");
            answer(folder, name.c_str(), load, bitmap, r);
            if (bitmap)
                FreeImage_Unload(bitmap);
        }
        ::close(fd);
    }
    MP_LoadReport refused;
    refused.outcome = MP_LoadRefused;
    refused.reason = "PSD size";
    refused.width = 40;
    refused.height = 30;
    answer(folder, "refused", 0, nullptr, refused);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "make_seeds FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);
    FIBITMAP* rgb = gradient(FIT_BITMAP, 24, 13, 9);
    FIBITMAP* rgba = gradient(FIT_BITMAP, 32, 11, 7);
    FIBITMAP* grey = gradient(FIT_BITMAP, 8, 9, 6);
    FIBITMAP* mono = FreeImage_Threshold(grey, 100);
    FIBITMAP* rgb16 = gradient(FIT_RGB16, 48, 7, 5);
    FIBITMAP* rgbf = gradient(FIT_RGBF, 96, 7, 5);
    FIBITMAP* rgbaf = gradient(FIT_RGBAF, 128, 6, 4);
    FIBITMAP* greyf = gradient(FIT_FLOAT, 32, 6, 4);

    save(out, "jpeg", "rgb.jpg", FIF_JPEG, rgb, JPEG_QUALITYNORMAL);
    save(out, "jpeg", "progressive.jpg", FIF_JPEG, rgb, JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_420);
    save(out, "jpeg", "grey.jpg", FIF_JPEG, grey, JPEG_QUALITYGOOD);

    save(out, "png", "rgb.png", FIF_PNG, rgb);
    save(out, "png", "rgba.png", FIF_PNG, rgba);
    save(out, "png", "grey.png", FIF_PNG, grey, PNG_INTERLACED);
    save(out, "png", "mono.png", FIF_PNG, mono);
    save(out, "png", "rgb16.png", FIF_PNG, rgb16);

    save(out, "tiff", "rgb-lzw.tif", FIF_TIFF, rgb, TIFF_LZW);
    save(out, "tiff", "rgba-deflate.tif", FIF_TIFF, rgba, TIFF_DEFLATE);
    save(out, "tiff", "grey-packbits.tif", FIF_TIFF, grey, TIFF_PACKBITS);
    save(out, "tiff", "mono-g4.tif", FIF_TIFF, mono, TIFF_CCITTFAX4);
    save(out, "tiff", "rgb16.tif", FIF_TIFF, rgb16, TIFF_NONE);
    save(out, "tiff", "rgbf.tif", FIF_TIFF, rgbf, TIFF_NONE);
    save(out, "tiff", "float.tif", FIF_TIFF, greyf, TIFF_LZW);
    save(out, "tiff", "rgb-jpeg.tif", FIF_TIFF, rgb, TIFF_JPEG);

    save(out, "psd", "rgb.psd", FIF_PSD, rgb);
    save(out, "psd", "rgba.psd", FIF_PSD, rgba);
    save(out, "psd", "grey.psd", FIF_PSD, grey);
    save(out, "psd", "rgb16.psd", FIF_PSD, rgb16);

    save(out, "exr", "rgbf-none.exr", FIF_EXR, rgbf, EXR_NONE | EXR_FLOAT);
    save(out, "exr", "rgbf-zip.exr", FIF_EXR, rgbf, EXR_ZIP);
    save(out, "exr", "rgbf-piz.exr", FIF_EXR, rgbf, EXR_PIZ);
    save(out, "exr", "rgbaf-zip.exr", FIF_EXR, rgbaf, EXR_ZIP | EXR_FLOAT);
    save(out, "exr", "grey-b44.exr", FIF_EXR, greyf, EXR_B44);
    save(out, "exr", "rgbf-pxr24.exr", FIF_EXR, rgbf, EXR_PXR24);

    save(out, "rest", "rgb.gif", FIF_GIF, grey);
    save(out, "rest", "p1.pbm", FIF_PBM, mono, PNM_SAVE_ASCII);
    save(out, "rest", "p4.pbm", FIF_PBMRAW, mono);
    save(out, "rest", "p2.pgm", FIF_PGM, grey, PNM_SAVE_ASCII);
    save(out, "rest", "p5.pgm", FIF_PGMRAW, grey);
    save(out, "rest", "p3.ppm", FIF_PPM, rgb, PNM_SAVE_ASCII);
    save(out, "rest", "p6.ppm", FIF_PPMRAW, rgb);
    save(out, "rest", "rgbf.pfm", FIF_PFM, rgbf);
    save(out, "rest", "grey.pfm", FIF_PFM, greyf);
    save(out, "rest", "rgbf.hdr", FIF_HDR, rgbf);
    save(out, "rest", "lossy.webp", FIF_WEBP, rgb, 50);
    save(out, "rest", "lossless.webp", FIF_WEBP, rgba, WEBP_LOSSLESS);
    save(out, "rest", "rgb.j2k", FIF_J2K, rgb);
    save(out, "rest", "rgb.jp2", FIF_JP2, rgb);
    save(out, "rest", "rgb.bmp", FIF_BMP, rgb);
    save(out, "rest", "grey-rle.bmp", FIF_BMP, grey, BMP_SAVE_RLE);
    save(out, "rest", "rgb-rle.tga", FIF_TARGA, rgb, TARGA_SAVE_RLE);
    save(out, "rest", "rgba.tga", FIF_TARGA, rgba);


    // Metadata the library decodes with every read: a TIFF's Photoshop resources (a thumbnail, IPTC), its
    // IPTC field and Exif directory; thumbnails of their own size and ones whose frame claims a large picture.
    FIBITMAP* thumb = gradient(FIT_BITMAP, 24, 16, 12);
    write(out, "tiff", "photoshop-thumbnail.tif", tiffWith(photoshopResources(thumb, 0, 0), {}, false));
    write(out, "tiff", "photoshop-thumbnail-claims-large.tif",
          tiffWith(photoshopResources(thumb, 20000, 10000), {}, false));
    write(out, "tiff", "photoshop-iptc-exif.tif", tiffWith(photoshopResources(thumb, 0, 0), iptcBlock(), true));
    write(out, "tiff", "iptc-exif.tif", tiffWith({}, iptcBlock(), true));

    // Run-length PSDs whose headers and sections claim more than the file holds.
    write(out, "psd", "rle-small.psd", psdRle(16, 8, 8, {}));
    write(out, "psd", "rle-rows-missing.psd", psdRle(100, 2000, 4, {}));
    write(out, "psd", "rle-wide-rows-missing.psd", psdRle(2000, 2000, 1, {}));
    write(out, "psd", "rle-thumbnail.psd", psdRle(16, 8, 8, photoshopResources(thumb, 0, 0)));
    write(out, "psd", "rle-thumbnail-claims-large.psd", psdRle(16, 8, 8, photoshopResources(thumb, 30000, 30000)));
    write(out, "psd", "rle-layers-claim-large.psd", psdRle(16, 8, 8, {}, 0x7FFFFFF0u));

    // GIFs whose screens and images claim large sizes, and many blocks before the image.
    const Bytes lzw = {0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F, 0x63, 0x2B, 0x00};
    write(out, "gif", "small.gif", gif(4, 4, 4, 4, lzw, 0));
    write(out, "gif", "screen-claims-large.gif", gif(65535, 65535, 4, 4, lzw, 0));
    write(out, "gif", "image-claims-large.gif", gif(2000, 2000, 2000, 2000, lzw, 0));
    write(out, "gif", "many-comments.gif", gif(4, 4, 4, 4, lzw, 40));
    save(out, "gif", "grey.gif", FIF_GIF, grey);
    FreeImage_Unload(thumb);

    // Camera RAW: small DNGs (a 16-bit mosaic, with and without an 8-bit RGB preview), each well below the
    // longest input of a run (64 KB).
    struct RawSeed {
        const char* name;
        oktest::DngShape shape;
    };
    const RawSeed raws[] = {
        {"64x48-preview.dng", {64, 48, 16, 12, 65535}},
        {"64x48.dng", {64, 48, 0, 0, 65535}},
        {"32x32-preview-8x8.dng", {32, 32, 8, 8, 65535}},
        {"33x23-preview-odd.dng", {33, 23, 11, 5, 65535}},
        {"96x64-12bit-preview.dng", {96, 64, 32, 24, 4095}},
        {"128x96-14bit.dng", {128, 96, 0, 0, 16383}},
        {"24x22.dng", {24, 22, 0, 0, 65535}},
    };
    for (const RawSeed& seed : raws)
        write(out, "raw", seed.name, oktest::makeDng(seed.shape));

    for (FIBITMAP* b : {rgb, rgba, grey, mono, rgb16, rgbf, rgbaf, greyf})
        FreeImage_Unload(b);
    answers(out);
    std::printf("%d seeds\n", written);
    return 0;
}
