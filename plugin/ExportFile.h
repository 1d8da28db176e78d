// The export file: low-level file helpers, the PPM and PFM headers, and the image written strip by strip as the
// host delivers it.
#pragma once

#include "plugin/PluginGlobals.h"

#include <cstdint>

// Descriptor-based file access. An empty path, a descriptor of -1 or a null buffer throws EError.
// create: a new file only (never an existing one, never through a symbolic link), readable and writable by
// the owner alone. write: write-only access, else read-only.
bool FileOpen(int& descriptor, const char* path, bool create, bool write);
// True when the descriptor was -1 or closing succeeded; the descriptor becomes -1.
bool FileClose(int& descriptor);
// True only when exactly n > 0 bytes moved.
bool FileWrite(int descriptor, const void* buffer, unsigned n);
bool FileRead(int descriptor, void* buffer, unsigned n);
// The file's length, or 0 when it is not positive.
long long FileLength(int descriptor);

// The rectangle and plane range of one request to the host.
struct StripRequest {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
    int16_t loPlane;
    int16_t hiPlane;
    int32_t width() const { return left < 0 || right < 0 || left >= right ? 0 : right - left; }
};

// Asks the host for the strip: 0 with the host's data and rowBytes describing it, -50 without an
// advance-state callback, or the callback's own code.
int16_t RequestStrip(ExportRecord* record, const StripRequest& request);
// Loads, converts and hands out the strip's pixels; -50 when a step refuses.
int16_t ConvertStrip(IConvertBuffer* converter, const ExportRecord* record, unsigned pixels, void** data,
                     unsigned* bytes);
// -128 when the host's abort callback asks to stop.
int16_t CheckAbort(const ExportRecord* record);

// 0 when all n bytes were written to the open export file, else -20.
int16_t WriteExportBytes(PluginGlobals* globals, const void* data, unsigned n);
// One header token and its line feed: "%s" for text, "%i" for a number; -50 when it is 31 characters or more.
int16_t WriteHeaderToken(PluginGlobals* globals, const char* text);
int16_t WriteHeaderToken(PluginGlobals* globals, int number);
// The PPM or PFM header of the document; -50 for any other file kind.
int16_t WriteHeader(PluginGlobals* globals, int fileKind);
// Header and every pixel row of the document into the open export file; 0 or a result code.
int16_t WriteImage(PluginGlobals* globals);

// Creates the export file at the globals' path: 0, or -23.
int16_t OpenExportFile(PluginGlobals* globals);
// 0, or -50 when closing fails.
int16_t CloseExportFile(PluginGlobals* globals);
