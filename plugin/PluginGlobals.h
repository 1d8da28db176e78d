// The module's state between host calls, its one exception type and the first-error rule every step of a
// call goes through.
#pragma once

#include "plugin/PluginHost.h"

#include <cstdint>

class IConvertBuffer;

// The module's internal exception: thrown on a null argument, an index outside a buffer or a converter used
// before Init; caught only in PluginMain, which reports it as -1715.
enum EError : int16_t {
    EErrorInternal = -1715,
};

constexpr int kExportPathSize = 260; // path bytes including the final NUL

// Kept in a host handle of this size between calls.
struct PluginGlobals {
    int16_t* result;             // the host's result slot of the current call
    ExportRecord* exportRecord;  // the host's record of the current call
    int fileDescriptor;          // the open export file, -1 when none
    IConvertBuffer* converter;   // the converter of the running export, null otherwise
    char path[kExportPathSize];  // full path of the export file, NUL-terminated; all zero when not built
};

// 0 gives true. Any other code gives false and is written into the result slot when it still holds 0, so the
// first failure of a call is the one the host sees.
bool StoreResult(PluginGlobals* globals, int16_t code);

namespace okplugin {

// The rectangle the About dialog is placed in, in screen coordinates.
struct DialogRect {
    int left;
    int top;
    int right;
    int bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct DialogPoint {
    int x;
    int y;
};

// The About dialog's top-left corner: centred horizontally and at a third of the height over the reference
// (the parent's client rectangle, or the desktop's), moved left by the caption allowance and kept on screen.
// The allowance is the caption-button width, a third less when the dialog has no system menu.
DialogPoint CentreDialog(const DialogRect& reference, int dialogWidth, int dialogHeight, int screenWidth,
                         int screenHeight, int captionButtonWidth, bool hasSystemMenu);

// The About text (string 16000).
extern const char kAboutText[];

} // namespace okplugin
