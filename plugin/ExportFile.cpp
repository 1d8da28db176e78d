/*
 * Writes a document to a new PPM or PFM file, pulling its pixels from the host strip by strip.
 * OpenExportFile, WriteImage and CloseExportFile are meant to run in that order and share the
 * descriptor in PluginGlobals. For each strip WriteImage asks the host for a rectangle, converts
 * it, writes it and polls for cancellation, and the first nonzero result code stops the loops.
 * Broken preconditions throw EErrorInternal, while ordinary failures come back as result codes or
 * false.
 */
#include "plugin/ExportFile.h"

#include "plugin/ConvertBuffer.h"
#include "plugin/PluginPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileOpen(int& descriptor, const char* path, bool create, bool write) {
    if (!path || !*path)
        throw EErrorInternal;
    int flags = (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
    // Creating fails if the path already exists, even as a symbolic link, so an existing file
    // isn't overwritten. The new file is readable and writable by its owner alone.
    if (create)
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd;
    do {
        fd = create ? ::open(path, flags, 0600) : ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    descriptor = fd;
    return fd >= 0;
}

bool FileClose(int& descriptor) {
    if (descriptor == -1)
        return true;
    // Cleared before the close, so a second call finds -1 and returns true instead of closing a
    // number that may since have been reused.
    const int fd = descriptor;
    descriptor = -1;
    // A close interrupted by a signal has still released the descriptor on Linux: never retried.
    return ::close(fd) == 0;
}

bool FileWrite(int descriptor, const void* buffer, unsigned n) {
    if (descriptor == -1 || !buffer)
        throw EErrorInternal;
    if (n == 0)
        return false;
    const char* p = static_cast<const char*>(buffer);
    size_t left = n;
    // write may accept just part of the bytes, so the loop advances until nothing is left. On
    // failure the part already written stays in the file.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool FileRead(int descriptor, void* buffer, unsigned n) {
    if (descriptor == -1 || !buffer)
        throw EErrorInternal;
    if (n == 0)
        return false;
    char* p = static_cast<char*>(buffer);
    size_t left = n;
    while (left > 0) {
        const ssize_t got = ::read(descriptor, p, left);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file before n bytes counts as failure, though the buffer may already hold the
        // bytes read so far.
        if (got <= 0)
            return false;
        p += got;
        left -= static_cast<size_t>(got);
    }
    return true;
}

// A failed query and an empty file both give 0.
long long FileLength(int descriptor) {
    if (descriptor == -1)
        throw EErrorInternal;
    struct stat st;
    if (::fstat(descriptor, &st) != 0 || st.st_size <= 0)
        return 0;
    return static_cast<long long>(st.st_size);
}

int16_t RequestStrip(ExportRecord* record, const StripRequest& request) {
    if (!record)
        throw EErrorInternal;
    if (!record->advanceState) {
        okplugin::ShowHostWarning("This plug-in needs a newer version of the host program.");
        return okplugin::ResultParameterError;
    }
    // The rectangle and plane range have to be in the record before advanceState is called, since
    // that call takes no arguments. ConvertStrip reads the record's data and rowBytes afterwards.
    record->theRect32.top = request.top;
    record->theRect32.left = request.left;
    record->theRect32.bottom = request.bottom;
    record->theRect32.right = request.right;
    record->loPlane = request.loPlane;
    record->hiPlane = request.hiPlane;
    return record->advanceState();
}

int16_t ConvertStrip(IConvertBuffer* converter, const ExportRecord* record, unsigned pixels, void** data,
                     unsigned* bytes) {
    if (!converter || !record)
        throw EErrorInternal;
    // One row's bytes are the limit because WriteImage requests strips one row high. A negative
    // rowBytes becomes 0, for which Load throws rather than returning false.
    const unsigned available = record->rowBytes > 0 ? static_cast<unsigned>(record->rowBytes) : 0u;
    if (!converter->Load(record->data, available, pixels) || !converter->Convert(pixels) ||
        !converter->Output(data, bytes, pixels))
        return okplugin::ResultParameterError;
    return okplugin::ResultOk;
}

int16_t CheckAbort(const ExportRecord* record) {
    if (!record)
        throw EErrorInternal;
    // A host without an abort callback is treated as not cancelling.
    return record->abortProc && record->abortProc() ? okplugin::ResultUserCanceled : okplugin::ResultOk;
}

int16_t WriteExportBytes(PluginGlobals* globals, const void* data, unsigned n) {
    if (!globals)
        throw EErrorInternal;
    return FileWrite(globals->fileDescriptor, data, n) ? okplugin::ResultOk : okplugin::ResultWriteFailed;
}

namespace {

int16_t WriteToken(PluginGlobals* globals, char (&buffer)[33]) {
    const size_t length = std::strlen(buffer);
    // Text up to 30 characters passes. Longer text is cut by snprintf at 32 at most, so it still
    // lands here and is refused instead of being written shortened.
    if (length >= 31)
        return okplugin::ResultParameterError;
    // The newline replaces the terminating zero, which is fine because the write goes by count:
    // "65535" becomes 6 bytes.
    buffer[length] = '\n';
    return WriteExportBytes(globals, buffer, static_cast<unsigned>(length + 1));
}

} // namespace

int16_t WriteHeaderToken(PluginGlobals* globals, const char* text) {
    if (!text)
        throw EErrorInternal;
    char buffer[33] = {};
    std::snprintf(buffer, sizeof(buffer), "%s", text);
    return WriteToken(globals, buffer);
}

int16_t WriteHeaderToken(PluginGlobals* globals, int number) {
    char buffer[33] = {};
    std::snprintf(buffer, sizeof(buffer), "%i", number);
    return WriteToken(globals, buffer);
}

// A 640 x 480 PPM gets "P6", "640", "480" and "65535", each on its own line. The maximum above 255
// announces two-byte samples, high byte first, and the negative PFM scale announces little-endian
// floats; both must agree with what the Sample functions produce.
int16_t WriteHeader(PluginGlobals* globals, int fileKind) {
    if (!globals || !globals->exportRecord)
        throw EErrorInternal;
    if (fileKind != 1 && fileKind != 2)
        return okplugin::ResultParameterError;
    const ExportRecord* record = globals->exportRecord;
    int16_t code = WriteHeaderToken(globals, fileKind == 1 ? "P6" : "PF");
    if (code == 0)
        code = WriteHeaderToken(globals, static_cast<int>(record->imageSize32.h));
    if (code == 0)
        code = WriteHeaderToken(globals, static_cast<int>(record->imageSize32.v));
    if (code == 0)
        code = WriteHeaderToken(globals, fileKind == 1 ? "65535" : "-1.0000");
    return code;
}

int16_t WriteImage(PluginGlobals* globals) {
    if (!globals || !globals->exportRecord)
        throw EErrorInternal;
    ExportRecord* record = globals->exportRecord;
    const int kind = ClassifyImage(record);
    const int width = record->imageSize32.h;
    const int height = record->imageSize32.v;
    // A document without pixels would give a header that no reader accepts.
    if (width <= 0 || height <= 0)
        return okplugin::ResultParameterError;

    globals->converter = CreateConverter(record);
    if (!globals->converter)
        return okplugin::ResultParameterError;
    // This code stands if Init fails or no pixel fits a chunk, and nothing has been written by
    // then.
    int16_t code = okplugin::ResultParameterError;
    unsigned p = 0;
    if (globals->converter->Init(ColourKindOf(kind), record->planes))
        p = globals->converter->PixelsPerChunk();
    if (p != 0)
        code = WriteHeader(globals, FileKindOf(kind));
    if (p != 0 && code == 0) {
        okplugin::RunConverterHook(globals->converter);
        // Rounds up so the remainder gets its own chunk: width 25000 with 10000 pixels per chunk
        // gives 3, the last one 5000 wide.
        const int chunks = static_cast<int>((static_cast<long long>(width) + p - 1) / p);
        // PFM stores its rows from bottom to top, so row height - 1 is requested first; PPM starts
        // at row 0.
        const bool bottomUp = FileKindOf(kind) == 2;
        // Plane numbers start at 0, so 3 planes give 0 to 2. Requesting the full range matches the
        // pixel stride that Init derived from the same plane count.
        const int16_t hiPlane = static_cast<int16_t>(record->planes > 1 ? record->planes - 1 : 0);
        for (int k = 0; k < height && code == 0; ++k) {
            const int r = bottomUp ? height - 1 - k : k;
            for (int j = 0; j < chunks && code == 0; ++j) {
                const long long left = static_cast<long long>(j) * p;
                const long long right = std::min<long long>(left + p, width);
                const StripRequest request{r, static_cast<int32_t>(left), r + 1, static_cast<int32_t>(right), 0,
                                           hiPlane};
                code = RequestStrip(record, request);
                void* data = nullptr;
                unsigned bytes = 0;
                if (code == 0)
                    code = ConvertStrip(globals->converter, record, static_cast<unsigned>(request.width()), &data,
                                        &bytes);
                if (code == 0)
                    code = WriteExportBytes(globals, data, bytes);
                // Polled after each chunk. A cancel ends both loops but leaves the partly written
                // file open for the caller to deal with.
                if (code == 0)
                    code = CheckAbort(record);
            }
            if (record->progressProc)
                record->progressProc(k, height);
        }
    }
    // Reached with success and error codes alike, so the converter doesn't outlive a normal
    // return.
    DeleteConverter(globals->converter);
    return code;
}

int16_t OpenExportFile(PluginGlobals* globals) {
    if (!globals)
        throw EErrorInternal;
    // Set before the path check, so CloseExportFile after a failed open has nothing to close and
    // reports success.
    globals->fileDescriptor = -1;
    if (globals->path[0] == '\0')
        return okplugin::ResultParameterError;
    return FileOpen(globals->fileDescriptor, globals->path, true, true) ? okplugin::ResultOk
                                                                        : okplugin::ResultCreateFailed;
}

int16_t CloseExportFile(PluginGlobals* globals) {
    if (!globals)
        throw EErrorInternal;
    return FileClose(globals->fileDescriptor) ? okplugin::ResultOk : okplugin::ResultParameterError;
}
