// The mutation driver: changes a few bytes of small sound picture files, thousands of times from a seed, and
// opens every variant as the program does (the loader's checked opening step, the conversion into an engine
// image, the metadata reader), the loader's road in its own process. Built with the sanitizers, any over-read, overflow or crash stops it with the
// variant kept for the corpus; so does a variant that keeps a reader busy for 30 seconds.
//
//   damaged_fuzz [--seed N] [--count N] [--keep FOLDER] FILE...   open each FILE, then `count` variants of it
//   damaged_fuzz --make-corpus FOLDER                             write the damaged-file corpus
//
// Before each variant is opened it is written to FOLDER/last-<name> (default: the system's temporary
// folder), so the input that stopped a run is there to keep.
#include "../damaged_corpus.h"

#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "model/exposure/CExposure.h"
#include "model/threads/CImageLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

// As in the test binaries: an allocation the system refuses returns null (a reader then fails as it would
// outside the sanitizer build) instead of stopping the run.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// Opens the file as the loader, the conversion and the metadata reader do, with the loader's road in this
// process (in the program it runs in a decoder, where a fault would end as a refusal instead of stopping the
// run); returns the load's outcome.
int exercise(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = MP_OpenPlainFileAt(AT_FDCWD, name.constData());
    if (fd < 0)
        return -1;
    const FREE_IMAGE_FORMAT fif = mp_load::pictureFileTypeHere(fd, name.constData());
    if (fif == FIF_UNKNOWN) {
        ::close(fd);
        return -1;
    }
    MP_LoadReport report;
    FIBITMAP* bitmap =
        mp_load::loadHere(fif, fd, name.constData(), fif == FIF_JPEG ? JPEG_ACCURATE | JPEG_EXIFROTATE : 0, report);
    if (bitmap) {
        const uint64_t w = FreeImage_GetWidth(bitmap), h = FreeImage_GetHeight(bitmap);
        if (FreeImage_HasPixels(bitmap) && w > 0 && h > 0) {
            std::vector<uint16_t> image(static_cast<size_t>(w * h * 3));
            own_FreeImage_ConvertToRGB16(bitmap, image.data(), false);
        }
        FreeImage_Unload(bitmap);
    }
    // The metadata reader reads the file without pixels (a camera RAW file: its embedded preview) and turns
    // every metadata model into its tables.
    const int metadataFlags = fif == FIF_RAW                       ? RAW_PREVIEW
                              : FreeImage_FIFSupportsNoPixels(fif) ? FIF_LOAD_NOPIXELS
                                                                   : 0;
    MP_LoadReport metadataReport;
    if (FIBITMAP* metadata = mp_load::loadHere(fif, fd, name.constData(), metadataFlags, metadataReport)) {
        CExposure picture;
        picture.ReadAllMetadata(metadata);
        FreeImage_Unload(metadata);
    }
    ::close(fd);
    return static_cast<int>(report.outcome);
}

// One to four changes: a bit flipped, a byte set (to 0, 0xFF or anything), a 16- or 32-bit field set to
// its extreme, a byte range repeated, or the end cut off.
std::vector<uint8_t> mutate(std::vector<uint8_t> d, std::mt19937& rng) {
    const auto pick = [&rng](size_t n) {
        return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0;
    };
    const int changes = 1 + static_cast<int>(pick(4));
    for (int c = 0; c < changes && !d.empty(); ++c) {
        const size_t at = pick(d.size());
        switch (pick(7)) {
        case 0:
            d[at] ^= static_cast<uint8_t>(1u << pick(8));
            break;
        case 1:
            d[at] = static_cast<uint8_t>(pick(256));
            break;
        case 2:
            d[at] = pick(2) ? 0xFF : 0x00;
            break;
        case 3:
            for (size_t i = at; i < d.size() && i < at + 2; ++i)
                d[i] = pick(2) ? 0xFF : 0x00;
            break;
        case 4:
            for (size_t i = at; i < d.size() && i < at + 4; ++i)
                d[i] = static_cast<uint8_t>(i == at ? 0x7F : 0xFF);
            break;
        case 5: {
            const size_t n = 1 + pick(16);
            if (at + n <= d.size())
                d.insert(d.begin() + static_cast<std::ptrdiff_t>(at),
                         d.begin() + static_cast<std::ptrdiff_t>(at),
                         d.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        default:
            d.resize(std::max<size_t>(1, at));
            break;
        }
    }
    return d;
}

int usage() {
    std::fprintf(stderr, "damaged_fuzz [--seed N] [--count N] [--keep FOLDER] FILE...\n"
                         "damaged_fuzz --make-corpus FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InitialiseFreeImageOnce();
    // Damaged headers may claim any size: keep what is decoded small so a run stays quick.
    MP_LoadLimitPixels(16u * 1000u * 1000u);
    QStringList args = app.arguments().mid(1);
    unsigned seed = 1;
    long count = 1000;
    QString keep = QDir::tempPath();
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--make-corpus") && i + 1 < args.size()) {
            QDir().mkpath(args[i + 1]);
            return oktest::writeDamagedCorpus(args[i + 1]) ? 0 : 1;
        }
        if (a == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toUInt();
        else if (a == QLatin1String("--count") && i + 1 < args.size())
            count = args[++i].toLong();
        else if (a == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (a.startsWith(QLatin1String("--")))
            return usage();
        else
            files << a;
    }
    if (files.isEmpty() || count < 0)
        return usage();
    // The console lines of every load would drown the summary.
    std::fflush(stdout);
    FILE* quiet = std::freopen("/dev/null", "w", stdout);
    long opened = 0, refused = 0, failed = 0;
    for (int f = 0; f < files.size(); ++f) {
        QFile in(files[f]);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(files[f]));
            return 1;
        }
        const QByteArray original = in.readAll();
        const std::vector<uint8_t> bytes(original.begin(), original.end());
        std::mt19937 rng(seed * 7919u + static_cast<unsigned>(f));
        // The file as it is first (with --count 0 that is all: a kept input is replayed this way).
        static const char* const kOutcomes[] = {"opens", "unreadable", "too large", "refused"};
        const int first = exercise(files[f]);
        if (count == 0)
            std::fprintf(stderr, "%s: %s\n", qPrintable(files[f]),
                         first >= 0 && first <= 3 ? kOutcomes[first] : "unknown format");
        const QString variant = keep + QStringLiteral("/last-") + QFileInfo(files[f]).fileName();
        for (long i = 0; i < count; ++i) {
            if (!oktest::writeBytes(variant, mutate(bytes, rng))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(variant));
                return 1;
            }
            // A variant that keeps a reader busy for half a minute stops the run like a crash.
            alarm(30);
            const int outcome = exercise(variant);
            alarm(0);
            opened += outcome == MP_LoadOk;
            refused += outcome == MP_LoadTooLarge || outcome == MP_LoadRefused;
            failed += outcome != MP_LoadOk && outcome != MP_LoadTooLarge && outcome != MP_LoadRefused;
        }
        QFile::remove(variant);
    }
    (void)quiet;
    std::fprintf(
        stderr, "damaged_fuzz: %ld variants of %d files (seed %u): %ld opened, %ld refused, %ld unreadable\n",
        count * static_cast<long>(files.size()), static_cast<int>(files.size()), seed, opened, refused,
        failed);
    return 0;
}
