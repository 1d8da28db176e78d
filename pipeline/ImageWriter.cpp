#include "pipeline/ImageWriter.h"

#include "pipeline/CodecBuffers.h"
#include "pipeline/OutputFile.h"
#include "pipeline/OutputMetadata.h"

#include "engine/image/mp_load.h"
#include "engine/image/mp_convert.h"
#include "engine/image/mp_view.h"
#include "engine/mp_buffers.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/fusion/mp_merge.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/IMainWindowServices.h"
#include "model/services/CModelProgress.h"
#include "model/services/PictureFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The band behind a subtitle: four passes over the text rectangle grown by a margin that rises with the
// text height, each one pixel larger and each darkening by 240/256, so the band fades out at its edge.
// Clipped to the crop rectangle [left, right) x [top, bottom) of the whole picture.
void paintTextBand(quint16* full, int width, int minX, int maxX, int minY, int maxY, int left, int right, int top,
                   int bottom) {
    const int m = std::max(static_cast<int>(std::pow((maxY - minY) / 6.0, 0.8)) + 1, 2);
    int x0 = minX - m, x1 = maxX + m, y0 = minY - m, y1 = maxY + m;
    for (int pass = 0; pass < 4; ++pass) {
        const int cx0 = std::max(x0, left), cx1 = std::min(x1, right - 1);
        const int cy0 = std::max(y0, top), cy1 = std::min(y1, bottom - 1);
        for (int y = cy0; y < cy1; ++y) {
            quint16* row = full + (static_cast<std::size_t>(y) * width + cx0) * 3;
            for (int i = 0; i < (cx1 - cx0) * 3; ++i)
                row[i] = static_cast<quint16>((static_cast<unsigned>(row[i]) * 240u) >> 8);
        }
        --x0;
        ++x1;
        --y0;
        ++y1;
    }
}

QString writerFileErrorText(const QString& path) {
    return QCoreApplication::translate("HDRMainWindow", "Dateifehler:") + " " + path + " " +
           QCoreApplication::translate("HDRMainWindow", "konnte nicht erstellt werden");
}

QString writerFileErrorText(const QString& path, const QString& reason) {
    return writerFileErrorText(path) + ": " + reason;
}

QString writerSavedText() {
    return QCoreApplication::translate("HDRMainWindow", "Speichern erfolgreich");
}

QString writerNoMemoryText() {
    return QCoreApplication::translate("HDRMainWindow", "Nicht genug Arbeitsspeicher zum Speichern verfügbar.");
}

namespace {

ISubtitlePainter* g_subtitlePainter = nullptr;
WriterAllocationHook g_cropAllocationHook = nullptr;

constexpr int kStep = 4;

QString trWindow(const char* text) { return QCoreApplication::translate("HDRMainWindow", text); }

// Why the last write of this thread failed, as its error line said (writeImageFile hands it to a caller
// that keeps its own list of what was not saved).
thread_local QString t_lastProblem;

// The error line ends the step: the bar stands full under the message instead of where the write stopped.
void reportFileError(const QString& path, const QString& reason) {
    t_lastProblem = reason;
    CModelProgress::message(kStep, writerFileErrorText(path, reason), 2, 1.0f);
}

void reportFileError(const QString& path, int error) { reportFileError(path, writeProblemText(error, path)); }

// A failed save in the format `fif`: on a disk that takes files only written front to back (a cloud drive mounted by
// rclone without its cache answers ESPIPE) a format whose writer goes back in its file (TIFF, EXR) is named as the
// reason too.
void reportFileError(const QString& path, int error, FREE_IMAGE_FORMAT fif) {
    if (error == ESPIPE && (fif == FIF_TIFF || fif == FIF_EXR))
        reportFileError(path, writeProblemText(error, path) + QStringLiteral(", ") +
                                  trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "beim Schreiben einer %1-Datei muss aber "
                                                                              "an frühere Stellen der Datei "
                                                                              "zurückgegangen werden"))
                                      .arg(fif == FIF_TIFF ? QStringLiteral("TIFF") : QStringLiteral("OpenEXR")));
    else
        reportFileError(path, error);
}

void reportNoPicture() {
    t_lastProblem = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Kein Bild zum Speichern vorhanden."));
    CModelProgress::message(kStep, t_lastProblem, 2, 1.0f);
}

void reportNoMemory() {
    t_lastProblem = writerNoMemoryText();
    CModelProgress::message(kStep, t_lastProblem, 2, 1.0f);
}

// What a save adds beside FreeImage's own writing (see MasterFile::lendTo).
struct SaveExtras {
    FIBITMAP* tiffMaster = nullptr; // not owned
    QByteArray iptc;
    QByteArray pngChunk;
};

enum class Format { Unknown, Tif8, Jpg, Tiff16, Png16, Jp2, Hdr, Exr, Tif32, Pfm };

struct FormatEntry {
    const char* ending;
    Format format;
    const char* announcement;
};

const FormatEntry kFormats[] = {
    {".tif", Format::Tif8, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als 8-Bit .tif gespeichert.")},
    {".jpg", Format::Jpg, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als 8-Bit .jpg gespeichert.")},
    {".tiff", Format::Tiff16, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als 16-Bit .tiff gespeichert.")},
    {".png", Format::Png16, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als 16-Bit .png gespeichert.")},
    {".jp2", Format::Jp2, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als 16-Bit .jp2 gespeichert.")},
    {".hdr", Format::Hdr, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als HDR .hdr gespeichert.")},
    {".exr", Format::Exr, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als OpenEXR .exr gespeichert.")},
    {".tif32", Format::Tif32, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als 32-Bit .tif32 gespeichert.")},
    {".pfm", Format::Pfm, QT_TRANSLATE_NOOP("HDRMainWindow", "wird als 32-Bit .pfm gespeichert.")},
};

const FormatEntry* formatFor(const QString& path) {
    for (const FormatEntry& e : kFormats)
        if (path.endsWith(QLatin1String(e.ending), Qt::CaseSensitive))
            return &e;
    return nullptr;
}

// The master file lends its metadata only; its pixels are not decoded where the format allows it.
class MasterFile {
  public:
    explicit MasterFile(const QString& masterPath) {
        // The master is opened once and read through that descriptor only: a master that is no regular file
        // (a pipe put in its place) lends nothing instead of holding the save.
        const PictureFile master = PictureFile::open(masterPath);
        if (!master.isOpen())
            return;
        const QByteArray name = QFile::encodeName(masterPath);
        const FREE_IMAGE_FORMAT fif = master.format();
        if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
            return;
        int flags = 0;
        if (fif == FIF_RAW)
            flags = RAW_PREVIEW;
        else if (FreeImage_FIFSupportsNoPixels(fif))
            flags = FIF_LOAD_NOPIXELS;
        bitmap_ = master.load(fif, flags);
        if (!bitmap_)
            return;
        MP_Console("Load Master to CloneMetaData: %s\n", name.constData());
        FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap_);
        if (icc && icc->data && icc->size > 0)
            MP_Console("ICC Profile in %s -> Size: %ld\n", name.constData(), static_cast<long>(icc->size));
    }
    ~MasterFile() {
        if (bitmap_)
            FreeImage_Unload(bitmap_);
    }
    MasterFile(const MasterFile&) = delete;
    MasterFile& operator=(const MasterFile&) = delete;

    FIBITMAP* bitmap() const { return bitmap_; }

    // Copies the master's metadata made true for the written picture (Exif orientation, resolution, size,
    // no thumbnail), sets 300 dpi and stamps the program tags; nothing without a master. What a format's
    // FreeImage writer cannot carry is prepared in `extra`: for a TIFF the IPTC block that libtiff adds
    // after the save (FreeImage writes no Exif into a TIFF and trips over Exif tags it is handed, so the
    // bitmap keeps none), for a PNG the eXIf chunk and the program tags as text chunks.
    void lendTo(FIBITMAP* target, FREE_IMAGE_FORMAT fif, int width, int height, SaveExtras* extra) const {
        if (!bitmap_)
            return;
        FreeImage_CloneMetadata(target, bitmap_);
        FreeImage_SetDotsPerMeterX(target, 11811);
        FreeImage_SetDotsPerMeterY(target, 11811);
        adaptCopiedMetadata(target, width, height);
        writeProgramTags(target);
        if (fif == FIF_TIFF) {
            extra->tiffMaster = bitmap_;
            extra->iptc = iptcBlock(target);
            for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_GPS, FIMD_EXIF_MAKERNOTE,
                                             FIMD_EXIF_INTEROP, FIMD_EXIF_RAW, FIMD_IPTC})
                FreeImage_SetMetadata(model, target, nullptr, nullptr);
        } else if (fif == FIF_PNG) {
            extra->pngChunk = pngExifChunk(target);
            FITAG* tag = nullptr;
            FIMETADATA* it = FreeImage_FindFirstMetadata(FIMD_IPTC, target, &tag);
            std::vector<std::pair<QByteArray, QByteArray>> texts;
            if (it) {
                do {
                    if (FreeImage_GetTagType(tag) == FIDT_ASCII && FreeImage_GetTagKey(tag) && FreeImage_GetTagValue(tag))
                        texts.push_back({QByteArray(FreeImage_GetTagKey(tag)),
                                         QByteArray(static_cast<const char*>(FreeImage_GetTagValue(tag)),
                                                    int(FreeImage_GetTagLength(tag)))});
                } while (FreeImage_FindNextMetadata(it, &tag));
                FreeImage_FindCloseMetadata(it);
            }
            for (auto& t : texts) {
                const int nul = t.second.indexOf('\0');
                if (nul >= 0)
                    t.second.truncate(nul);
                writeMetadataText(FIMD_COMMENTS, target, t.first.constData(), t.second.constData());
            }
        }
    }

  private:
    FIBITMAP* bitmap_ = nullptr;
};

// The library's handle on the output file, keeping the system's error number of the first write or seek that
// failed (the library itself reports only that the save did not work; a write lets a page of the file go to the
// disk, so a full disk shows on a write, or else at the commit).
struct RecordingHandle {
    OutputFile* out = nullptr;
    int error = 0;

    static unsigned DLL_CALLCONV write(void* buffer, unsigned size, unsigned count, fi_handle handle) {
        auto* self = static_cast<RecordingHandle*>(handle);
        errno = 0;
        const unsigned written = self->out->io()->write_proc(buffer, size, count, self->out->handle());
        if (written != count && self->error == 0)
            self->error = errno;
        return written;
    }
    static unsigned DLL_CALLCONV read(void* buffer, unsigned size, unsigned count, fi_handle handle) {
        auto* self = static_cast<RecordingHandle*>(handle);
        return self->out->io()->read_proc(buffer, size, count, self->out->handle());
    }
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin) {
        auto* self = static_cast<RecordingHandle*>(handle);
        errno = 0;
        const int result = self->out->io()->seek_proc(self->out->handle(), offset, origin);
        if (result != 0 && self->error == 0)
            self->error = errno;
        return result;
    }
    static long DLL_CALLCONV tell(fi_handle handle) {
        auto* self = static_cast<RecordingHandle*>(handle);
        return self->out->io()->tell_proc(self->out->handle());
    }
};

// Saves through a checked temporary file beside the target that replaces the target only once every byte
// is on the disk (OutputFile), so a failed write never leaves a broken file in place of a good one and the
// old file keeps its place, its permissions and its links. On failure `error` holds the system's error
// number of the step that failed (0 when the step gave none).
bool saveBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT fif, int flags, const OutputTarget& target, int* error,
                const SaveExtras& extra = SaveExtras(), int width = 0, int height = 0) {
    *error = 0;
    errno = 0;
    // TIFF's writer reads back and rewrites its header and directories, EXR's its table of lines; every other codec
    // writes its file front to back.
    OutputFile out(target, fif == FIF_TIFF || fif == FIF_EXR ? OutputFile::Course::GoesBack
                                                             : OutputFile::Course::FrontToBack);
    if (!out.isOpen()) {
        *error = errno;
        // A folder at the name is refused before any file is begun, without a system error.
        struct stat st {};
        const QByteArray name = QFile::encodeName(target.folderFd >= 0 ? target.fileName : target.path);
        if (*error == 0 &&
            ::fstatat(target.folderFd >= 0 ? target.folderFd : AT_FDCWD, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode))
            *error = EISDIR;
        return false;
    }
    if (fif == FIF_PNG && !extra.pngChunk.isEmpty())
        out.insertAt(kPngChunkInsertAt, extra.pngChunk);
    bool saved = false;
    RecordingHandle recording;
    recording.out = &out;
    FreeImageIO io{&RecordingHandle::read, &RecordingHandle::write, &RecordingHandle::seek, &RecordingHandle::tell};
    {
        // The JPEG encoder keeps every coefficient of the picture for its optimised tables.
        std::optional<CodecBufferScope> blocks;
        if (fif == FIF_JPEG)
            blocks.emplace();
        saved = FreeImage_SaveToHandle(fif, bitmap, &io, &recording, flags) != 0;
    }
    if (!saved || out.failed()) {
        *error = recording.error != 0 ? recording.error : out.error();
        return false;
    }
    errno = 0;
    if (fif == FIF_TIFF && extra.tiffMaster && !amendTiff(out, extra.tiffMaster, extra.iptc, width, height)) {
        *error = out.error() != 0 ? out.error() : errno;
        return false;
    }
    if (!out.commit()) {
        *error = out.error();
        return false;
    }
    return true;
}

// A bitmap over pixels from the engine's buffers (huge pages, not cleared): FreeImage's own allocation
// clears every byte, on fresh pages at that, only for the conversion to overwrite them. The conversions
// that fill it write every byte of every scan line, the pitch's padding included.
class PixelBitmap {
  public:
    PixelBitmap(FREE_IMAGE_TYPE type, int width, int height, unsigned bpp, unsigned redMask = 0,
                unsigned greenMask = 0, unsigned blueMask = 0) {
        if (width < 1 || height < 1)
            return;
        // FreeImage's pitch: whole 32-bit words per scan line.
        const uint64_t pitch = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
        if (pitch > 0x7fffffffu)
            return;
        bits_ = static_cast<BYTE*>(MP_AllocBuffer(static_cast<std::size_t>(pitch * static_cast<uint64_t>(height))));
        if (!bits_)
            return;
        bitmap_ = FreeImage_ConvertFromRawBitsEx(FALSE, bits_, type, width, height, static_cast<int>(pitch), bpp,
                                                 redMask, greenMask, blueMask, FALSE);
    }
    ~PixelBitmap() {
        if (bitmap_)
            FreeImage_Unload(bitmap_); // the header only: the pixels are the engine's
        MP_DropBuffer(bits_);
    }
    PixelBitmap(const PixelBitmap&) = delete;
    PixelBitmap& operator=(const PixelBitmap&) = delete;

    FIBITMAP* get() const { return bitmap_; }

  private:
    BYTE* bits_ = nullptr;
    FIBITMAP* bitmap_ = nullptr;
};

// 8-bit (24 or 32 bits, from the high bytes) or 16-bit bitmap of the picture, converted on the task pool in
// parts of height / 20 + 1 scan lines with a progress report after each: the share of lines done times 0.5.
// False when the conversion refused the bitmap.
bool fillBitmap(FIBITMAP* bmp, const quint16* px, int width, int height) {
    const bool eight = FreeImage_GetImageType(bmp) == FIT_BITMAP;
    const int every = height / 20 + 1;
    for (int r = 0; r < height; r += every) {
        const int end = std::min(height, r + every);
        const int done = eight ? MP_ToFreeImage8(width, height, bmp, px, r, end)
                               : MP_ToFreeImageRGB16(width, height, bmp, px, r, end);
        if (done != MP_CONVERT_OK)
            return false;
        CModelProgress::progress(kStep, static_cast<float>(r) / static_cast<float>(height) * 0.5f);
    }
    return true;
}

// Float to int for frame edges: NaN gives 0 and values beyond the int range are limited, so an odd frame
// or aspect can never make the conversion undefined; the frame is clamped into the picture afterwards.
int edge(float v) {
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f));
}

float fraction(float v, float fallback) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : fallback; }

quint16* allocWords(std::size_t words, bool cleared) {
    if (g_cropAllocationHook && !g_cropAllocationHook(words * sizeof(quint16)))
        return nullptr;
    quint16* p = new (std::nothrow) quint16[words];
    if (p && cleared)
        std::memset(p, 0, words * sizeof(quint16));
    return p;
}

// The crop step: frame in pixels, aspect, subtitle mask, shadow, band and text blend. Returns false when
// the crop buffers could not be had (nothing to write then). On success *out is the picture to write
// (the crop picture, or null when the crop is dropped and the whole picture is written).
bool cropPicture(const quint16* pixels, int width, int height, const CropData& crop, quint16** out, int* outW,
                 int* outH) {
    *out = nullptr;
    int left = std::clamp(edge(static_cast<float>(width) * fraction(crop.frame.x0, 0.0f)), 0, width - 1);
    int right = std::clamp(edge(static_cast<float>(width) * fraction(crop.frame.x1, 1.0f)), 1, width);
    int top = std::clamp(edge(static_cast<float>(height) * fraction(crop.frame.y0, 0.0f)), 0, height - 1);
    int bottom = std::clamp(edge(static_cast<float>(height) * fraction(crop.frame.y1, 1.0f)), 1, height);

    const float a = crop.fAspect;
    if (a > 0.0f && std::isfinite(a) && right > left && bottom > top) {
        MP_Console("Initial Ratio: %f\n", static_cast<double>(right - left) / (bottom - top));
        const float w = static_cast<float>(right - left);
        const float h = static_cast<float>(bottom - top);
        const float cx = (left + right) * 0.5f;
        const float cy = (top + bottom) * 0.5f;
        if (std::fabs(a - 1.0f) < 0.001f) {
            if (w > h) {
                left = edge(cx - h / 2);
                right = edge(cx + h / 2);
            } else if (h > w) {
                top = edge(cy - w / 2);
                bottom = edge(cy + w / 2);
            }
        } else if (w / h > a) {
            left = edge(cx - (h / 2) * a);
            right = edge(cx + (h / 2) * a);
        } else if (a > w / h) {
            top = edge(cy - (w / 2) / a);
            bottom = edge(cy + (w / 2) / a);
        }
        if (left < 0) {
            right -= left;
            left = 0;
        }
        if (right > width) {
            left += width - right;
            right = width;
        }
        if (top < 0) {
            bottom -= top;
            top = 0;
        }
        if (bottom > height) {
            top += height - bottom;
            bottom = height;
        }
        left = std::clamp(left, 0, width);
        right = std::clamp(right, 0, width);
        top = std::clamp(top, 0, height);
        bottom = std::clamp(bottom, 0, height);
        if (bottom > top)
            MP_Console("Final Ratio: %f\n", static_cast<double>(right - left) / (bottom - top));
    }

    const int cw = right - left;
    const int ch = bottom - top;
    if (cw < 1 || ch < 1)
        return true; // dropped without a message: the whole picture is written

    const std::size_t cropWords = static_cast<std::size_t>(cw) * ch * 3;
    const std::size_t fullWords = static_cast<std::size_t>(width) * height * 3;
    quint16* cropPx = allocWords(cropWords, true);
    quint16* full = allocWords(fullWords, false);
    if (!cropPx || !full) {
        delete[] cropPx;
        delete[] full;
        CModelProgress::message(
            kStep,
            trWindow(QT_TRANSLATE_NOOP("HDRMainWindow",
                                       "Nicht genug Arbeitsspeicher für den Bildbeschnitt verfügbar.")),
            2, 1.0f);
        return false;
    }
    std::memcpy(full, pixels, fullWords * sizeof(quint16));

    const bool hasText = !crop.strText.isEmpty();
    double t = MP_TimeNow();
    if (hasText) {
        int sw = cw, sh = ch, f = 1;
        while (sw > 32767 || sh > 32767 || static_cast<double>(sw) * static_cast<double>(sh) > 536870911.0) {
            sw /= 2;
            sh /= 2;
            f *= 2;
        }
        sw = std::max(sw, 1);
        sh = std::max(sh, 1);
        MP_Console("QImage scaling Faktor: %d - %d,%d\n", f, sw, sh);
        QImage canvas(sw, sh, QImage::Format_RGB32);
        if (!canvas.isNull()) {
            canvas.fill(0xff000000u);
            if (g_subtitlePainter) {
                QPainter painter(&canvas);
                g_subtitlePainter->paintSubtitle(&painter, crop);
                painter.end();
            }
            const float rx = static_cast<float>(sw) / static_cast<float>(cw);
            const float ry = static_cast<float>(sh) / static_cast<float>(ch);
            for (int y = 0; y < ch; ++y) {
                const int sy = f == 1 ? y : std::min(sh - 1, static_cast<int>(static_cast<float>(y) * ry));
                const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(sy));
                quint16* dst = cropPx + static_cast<std::size_t>(y) * cw * 3;
                for (int x = 0; x < cw; ++x) {
                    const int sx = f == 1 ? x : std::min(sw - 1, static_cast<int>(static_cast<float>(x) * rx));
                    if ((line[sx] & 0x00ffffffu) != 0) {
                        dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = 65535;
                    }
                }
            }
            MP_Console("CropData.strText=%s\n", crop.strText.toUtf8().constData());
        }
        MP_Console("%.0f ms - Paint subtitle to QImage\n", MP_TimeSince(t));
    }
    MP_Console("Crop Dimension: %d,%d to %d,%d\n", width, height, cw, ch);

    if (hasText) {
        t = MP_TimeNow();
        int minX = right, maxX = left, minY = bottom, maxY = top;
        for (int y = 0; y < ch; ++y) {
            const quint16* row = cropPx + static_cast<std::size_t>(y) * cw * 3;
            for (int x = 0; x < cw; ++x) {
                if (row[x * 3] != 0) {
                    minX = std::min(minX, left + x);
                    maxX = std::max(maxX, left + x);
                    minY = std::min(minY, top + y);
                    maxY = std::max(maxY, top + y);
                }
            }
        }
        MP_Console("%.0f ms - Find minimum rectangle of Text (%d,%d)-(%d,%d)\n", MP_TimeSince(t), minX, minY, maxX,
                   maxY);
        // A mask without a text pixel leaves the rectangle inverted: no shadow and no band then.
        if (minX <= maxX && minY <= maxY) {
            t = MP_TimeNow();
            MP_UI_PaintTextShadows(full, cropPx, width, cw, ch, minX, maxX, minY, maxY, left, right, top, bottom);
            MP_Console("%.0f ms - Paint Text Shadows\n", MP_TimeSince(t));
            if (crop.bBackground) {
                t = MP_TimeNow();
                paintTextBand(full, width, minX, maxX, minY, maxY, left, right, top, bottom);
                MP_Console("%.0f ms - Paint Text Background\n", MP_TimeSince(t));
            }
        }
    }

    t = MP_TimeNow();
    for (int y = 0; y < ch; ++y) {
        quint16* dst = cropPx + static_cast<std::size_t>(y) * cw * 3;
        const quint16* src = full + (static_cast<std::size_t>(top + y) * width + left) * 3;
        for (int x = 0; x < cw; ++x) {
            if (dst[x * 3] != 0) {
                for (int c = 0; c < 3; ++c)
                    dst[x * 3 + c] =
                        static_cast<quint16>((static_cast<unsigned>(src[x * 3 + c]) * 76u + dst[x * 3 + c] * 180u) >> 8);
            } else {
                dst[x * 3] = src[x * 3];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 2];
            }
        }
    }
    if (hasText)
        MP_Console("%.0f ms - Copy Text to Image\n", MP_TimeSince(t));
    delete[] full;
    *out = cropPx;
    *outW = cw;
    *outH = ch;
    return true;
}

// Fills a float bitmap of w x h with the fused picture of the current series: only when the series' size
// in the current mode equals the picture's size and an active exposure with its planes exists. Returns 1
// when filled, 0 when the fusion does not apply, -1 when its row buffers could not be had.
int fillFromSeries(FIBITMAP* bmp, int w, int h) {
    CExposureSeries* series = CExposureSeries::current();
    if (!series || series->currentWidth() != w || series->currentHeight() != h)
        return 0;
    HDRMergeContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.width = w;
    ctx.height = h;
    ctx.compression = IMainWindowServices::current()->compressionValue();
    ctx.scaling = 1.0f;
    if (CExposure* picture = series->FusedExposure()) {
        ctx.images[0] = picture->currentImage();
        ctx.weights[0] = picture->currentWeightMap();
        ctx.masks[0] = picture->currentMaskMap();
        ctx.synthetic[0] = picture->m_bSynthetic ? 1 : 0;
        ctx.globalWeights[0] = picture->m_fGlobalWeight;
        ctx.luminances[0] = picture->m_fAverageLuminance;
    }
    if (!ctx.images[0] || !ctx.weights[0] || !ctx.masks[0])
        return 0;
    ctx.reference = series->m_pMaster ? series->m_pMaster->currentImage() : ctx.images[0];
    ctx.floatImage = bmp;
    const int r = MP_MergeToFloat(&ctx, 0, h, kStep);
    return r == 0 ? 1 : r == -1 ? -1 : 0;
}

} // namespace

ISubtitlePainter* installSubtitlePainter(ISubtitlePainter* painter) {
    ISubtitlePainter* previous = g_subtitlePainter;
    g_subtitlePainter = painter;
    return previous;
}

ISubtitlePainter* subtitlePainter() { return g_subtitlePainter; }

WriterAllocationHook setCropAllocationHook(WriterAllocationHook hook) {
    WriterAllocationHook previous = g_cropAllocationHook;
    g_cropAllocationHook = hook;
    return previous;
}

int jpegSaveFlags(unsigned int quality) {
    if (quality >= 1 && quality <= 99)
        return static_cast<int>(quality) | JPEG_OPTIMIZE;
    return JPEG_OPTIMIZE | JPEG_QUALITYSUPERB;
}

void writeMetadataText(FREE_IMAGE_MDMODEL model, FIBITMAP* bitmap, const char* key, const char* text) {
    FITAG* tag = FreeImage_CreateTag();
    if (!tag)
        return;
    const DWORD length = static_cast<DWORD>(std::strlen(text) + 1);
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagLength(tag, length);
    FreeImage_SetTagCount(tag, length);
    FreeImage_SetTagValue(tag, text);
    FreeImage_SetMetadata(model, bitmap, FreeImage_GetTagKey(tag), tag);
    FreeImage_DeleteTag(tag);
}

void writeProgramTags(FIBITMAP* bitmap) {
    const QString name = QString("%1").arg(QCoreApplication::translate("Program", "VERSION_NAME ORVANE"), 0, QChar(' '));
    const QString version = QString("%1 %2").arg(QCoreApplication::translate("Program", "ORVANE VERSION_PRO"),
                                                 QCoreApplication::translate("Program", "V1.14.02132"));
    writeMetadataText(FIMD_IPTC, bitmap, "OriginatingProgram", name.toLatin1().constData());
    writeMetadataText(FIMD_IPTC, bitmap, "ProgramVersion", version.toLatin1().constData());
    // Their IPTC dataset numbers (2:65 and 2:70), for the block the writer assembles itself.
    FITAG* tag = nullptr;
    if (FreeImage_GetMetadata(FIMD_IPTC, bitmap, "OriginatingProgram", &tag) && tag)
        FreeImage_SetTagID(tag, 0x241);
    if (FreeImage_GetMetadata(FIMD_IPTC, bitmap, "ProgramVersion", &tag) && tag)
        FreeImage_SetTagID(tag, 0x246);
}

bool writeImageFile(const QString& path, quint16* pixels, unsigned int quality, bool seriesResult, int width,
                    int height, const QString& masterPath, const CropData* crop, QString* problem) {
    return writeImageFile(OutputTarget(path), pixels, quality, seriesResult, width, height, masterPath, crop,
                          problem);
}

namespace {

bool writeImageFileTo(const OutputTarget& where, quint16* pixels, unsigned int quality, bool seriesResult,
                      int width, int height, const QString& masterPath, const CropData* crop);

} // namespace

bool writeImageFile(const OutputTarget& where, quint16* pixels, unsigned int quality, bool seriesResult, int width,
                    int height, const QString& masterPath, const CropData* crop, QString* problem) {
    t_lastProblem.clear();
    const bool saved = writeImageFileTo(where, pixels, quality, seriesResult, width, height, masterPath, crop);
    if (problem)
        *problem = saved ? QString() : t_lastProblem.isEmpty() ? writeProblemText(0, where.path) : t_lastProblem;
    return saved;
}

namespace {

bool writeImageFileTo(const OutputTarget& where, quint16* pixels, unsigned int quality, bool seriesResult,
                      int width, int height, const QString& masterPath, const CropData* crop) {
    const QString& path = where.path;
    MP_FreeScratchBuffer();
    installTiffMessageFilter();

    // Unknown endings are refused before any work, with the file-error line.
    const FormatEntry* entry = formatFor(path);
    if (!entry) {
        reportFileError(path, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow",
                                                         "Bilder werden nur als .tif, .jpg, .tiff, .png, .jp2, .hdr, "
                                                         ".exr, .tif32 und .pfm gespeichert")));
        return false;
    }
    if (!pixels || width < 1 || height < 1) {
        reportNoPicture();
        return false;
    }

    quint16* cropped = nullptr;
    const quint16* picture = pixels;
    int w = width, h = height;
    if (crop) {
        if (!cropPicture(pixels, width, height, *crop, &cropped, &w, &h))
            return false;
        if (cropped)
            picture = cropped;
        else {
            w = width;
            h = height;
        }
    } else {
        MP_Console("CropData=NULL\n");
    }

    MasterFile master(masterPath);

    FREE_IMAGE_FORMAT fif = FIF_TIFF;
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    unsigned bpp = 0;
    int flags = 0;
    OutputTarget target = where;
    switch (entry->format) {
    case Format::Tif8:
        bpp = 32;
        flags = TIFF_NONE;
        break;
    case Format::Jpg:
        bpp = 24;
        fif = FIF_JPEG;
        flags = jpegSaveFlags(quality);
        break;
    case Format::Tiff16:
    case Format::Png16:
    case Format::Jp2:
        type = FIT_RGB16;
        bpp = 48;
        fif = entry->format == Format::Tiff16 ? FIF_TIFF : entry->format == Format::Png16 ? FIF_PNG : FIF_JP2;
        flags = entry->format == Format::Tiff16 ? TIFF_NONE : entry->format == Format::Png16 ? PNG_Z_BEST_SPEED : 0;
        break;
    case Format::Hdr:
    case Format::Exr:
    case Format::Tif32:
    case Format::Pfm:
        type = FIT_RGBF;
        bpp = 96;
        fif = entry->format == Format::Hdr ? FIF_HDR : entry->format == Format::Exr ? FIF_EXR
                                                     : entry->format == Format::Pfm ? FIF_PFM
                                                                                    : FIF_TIFF;
        flags = entry->format == Format::Exr ? EXR_NONE : entry->format == Format::Tif32 ? TIFF_LZW : 0;
        if (entry->format == Format::Tif32)
            target = where.renamed(path.left(path.size() - 6) + ".tif"); // only the final ending changes
        break;
    case Format::Unknown:
        break;
    }
    const bool rgb = type == FIT_BITMAP;
    PixelBitmap pixelBitmap(type, w, h, bpp, rgb ? FI_RGBA_RED_MASK : 0, rgb ? FI_RGBA_GREEN_MASK : 0,
                            rgb ? FI_RGBA_BLUE_MASK : 0);
    FIBITMAP* bmp = pixelBitmap.get();
    bool filled = false;
    if (bmp && type == FIT_RGBF) {
        // The fused picture of the series only for the whole, uncropped series result; a cropped picture
        // (with its subtitle) or a series of another size converts the 16-bit pixels. Either writes every
        // scan line (a float line has no padding).
        const int fused = seriesResult && !cropped ? fillFromSeries(bmp, w, h) : 0;
        filled = fused > 0 || (fused == 0 && MP_ToFreeImageFloat(w, h, bmp, picture) == MP_CONVERT_OK);
    } else if (bmp) {
        filled = fillBitmap(bmp, picture, w, h);
    }
    if (!filled) {
        delete[] cropped;
        reportNoMemory();
        return false;
    }

    CModelProgress::message(kStep, path + " " + trWindow(entry->announcement), 0, 0.5f);
    // A float map stores its bottom row first, but the library writes the bitmap's top scan line first: the
    // rows are turned over before it writes them.
    if (fif == FIF_PFM && !FreeImage_FlipVertical(bmp)) {
        delete[] cropped;
        reportNoMemory();
        return false;
    }
    SaveExtras extra;
    master.lendTo(bmp, fif, w, h, &extra);
    int error = 0;
    const bool saved = saveBitmap(bmp, fif, flags, target, &error, extra, w, h);
    delete[] cropped;
    // A file of a batch is only finished here: whether it takes its name is for the batch to say.
    if (saved && !where.batch)
        CModelProgress::message(kStep, writerSavedText(), 0, 1.0f);
    else if (!saved)
        reportFileError(path, error, fif);
    return saved;
}

} // namespace

bool writeExposureFile(const QString& path, const quint16* rgb, const quint16* weights, const qint16* masks,
                       unsigned int width, unsigned int height, bool withAlpha, const QString& masterPath) {
    return writeExposureFile(OutputTarget(path), rgb, weights, masks, width, height, withAlpha, masterPath);
}

bool writeExposureFile(const OutputTarget& where, const quint16* rgb, const quint16* weights, const qint16* masks,
                       unsigned int width, unsigned int height, bool withAlpha, const QString& masterPath) {
    const QString& path = where.path;
    MP_FreeScratchBuffer();
    installTiffMessageFilter();
    const bool tif8 = path.endsWith(QLatin1String(".tif"), Qt::CaseSensitive);
    const bool tif16 = path.endsWith(QLatin1String(".tiff"), Qt::CaseSensitive);
    if (!tif8 && !tif16)
        return false;
    if (!rgb || width < 1 || height < 1 || (withAlpha && (!weights || !masks))) {
        reportNoPicture();
        return false;
    }
    if (width > 0x7fffffffu || height > 0x7fffffffu) {
        reportNoMemory();
        return false;
    }
    MasterFile master(masterPath);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Every byte of a line is written below: 4 or 8 bytes a pixel leave no padding.
    const PixelBitmap pixelBitmap = tif8 ? PixelBitmap(FIT_BITMAP, w, h, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                        FI_RGBA_BLUE_MASK)
                                          : PixelBitmap(FIT_RGBA16, w, h, 64);
    FIBITMAP* bmp = pixelBitmap.get();
    if (!bmp) {
        reportNoMemory();
        return false;
    }
    for (int r = 0; r < h; ++r) {
        const std::size_t row = static_cast<std::size_t>(h - 1 - r) * w;
        const quint16* src = rgb + row * 3;
        BYTE* line = FreeImage_GetScanLine(bmp, r);
        for (int x = 0; x < w; ++x) {
            int alpha = 65535;
            if (withAlpha)
                alpha = std::clamp(static_cast<int>(weights[row + x]) + static_cast<int>(masks[row + x]), 0, 65535);
            if (tif8) {
                BYTE* d = line + x * 4;
                d[FI_RGBA_RED] = static_cast<BYTE>(src[x * 3] >> 8);
                d[FI_RGBA_GREEN] = static_cast<BYTE>(src[x * 3 + 1] >> 8);
                d[FI_RGBA_BLUE] = static_cast<BYTE>(src[x * 3 + 2] >> 8);
                d[FI_RGBA_ALPHA] = static_cast<BYTE>(alpha >> 8);
            } else {
                FIRGBA16& d = reinterpret_cast<FIRGBA16*>(line)[x];
                d.red = src[x * 3];
                d.green = src[x * 3 + 1];
                d.blue = src[x * 3 + 2];
                d.alpha = static_cast<WORD>(alpha);
            }
        }
    }
    SaveExtras extra;
    master.lendTo(bmp, FIF_TIFF, w, h, &extra);
    int error = 0;
    const bool saved = saveBitmap(bmp, FIF_TIFF, TIFF_NONE, where, &error, extra, w, h);
    if (!saved)
        reportFileError(path, error, FIF_TIFF);
    return saved;
}
