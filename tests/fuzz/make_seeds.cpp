// Writes small sound pictures of every format the loader takes, as starting points of the fuzz harnesses:
// make_seeds FOLDER writes FOLDER/<family>/<name> for the families jpeg, png, tiff, psd, exr and rest.
#include <FreeImage.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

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

    for (FIBITMAP* b : {rgb, rgba, grey, mono, rgb16, rgbf, rgbaf, greyf})
        FreeImage_Unload(b);
    std::printf("%d seeds\n", written);
    return 0;
}
