// The host image editor's side of the export-module interface, as this module uses it: the records the host
// hands to PluginMain, the callbacks they carry, and the selector, image-mode and result numbers both sides
// agree on. Only the fields the module reads or writes are declared; the host fills them before each call.
#pragma once

#include <cstdint>

extern "C" {

// A movable block of host memory: a pointer to the block's current address.
typedef char** PIHandle;

// The host's memory callbacks for the globals kept between calls.
struct HandleProcs {
    PIHandle (*newProc)(int32_t size);                  // null when the host has no memory
    void (*disposeProc)(PIHandle handle);
    char* (*lockProc)(PIHandle handle, uint8_t moveHigh); // the block's address while locked; null on failure
    void (*unlockProc)(PIHandle handle);
};

struct VPoint {
    int32_t v; // rows
    int32_t h; // columns
};

// A rectangle of the document; right and bottom are exclusive.
struct VRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

typedef uint8_t (*TestAbortProc)(void);                     // non-zero: the user asked to stop
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef int16_t (*AdvanceStateProc)(void);                   // delivers the requested strip; 0 on success

// The record of every export selector (Prepare, Start, Continue, Finish).
struct ExportRecord {
    TestAbortProc abortProc;
    ProgressProc progressProc;
    int32_t maxData;   // bytes the host may hand over at once; the module may lower it in Prepare
    int16_t imageMode; // one of the image modes below
    int16_t depth;     // bits per sample: 8, 16 or 32
    int16_t planes;    // samples per pixel, alpha planes included
    int16_t loPlane;   // requested plane range, inclusive
    int16_t hiPlane;
    void* data;        // the delivered strip: one row of the requested pixels, planes interleaved
    int32_t rowBytes;  // bytes of one delivered row
    uint8_t filename[256]; // the document's file name: a length byte, then up to 255 bytes
    HandleProcs* handleProcs;
    AdvanceStateProc advanceState;
    void* sSPBasic;    // the host's basic suite; kept, not used
    uint8_t HostSupports32BitCoordinates;
    uint8_t PluginUsing32BitCoordinates;
    VPoint imageSize32;
    VRect theRect32;   // the requested rectangle; all zero asks for nothing more
};

// The record of the About selector.
struct AboutPlatformData {
    void* hostWindow;
};

struct AboutRecord {
    AboutPlatformData* platformData;
    void* sSPBasic;
};

// The module's only entry.
typedef void (*PluginEntryProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);
__attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                      int16_t* result);

} // extern "C"

namespace okplugin {

enum Selector : int16_t {
    SelectorAbout = 0,
    SelectorStart = 1,
    SelectorContinue = 2,
    SelectorFinish = 3,
    SelectorPrepare = 4,
};

enum ImageMode : int16_t {
    ModeBitmap = 0,
    ModeGrayScale = 1,
    ModeIndexedColor = 2,
    ModeRGB = 3,
    ModeCMYK = 4,
    ModeHSL = 5,
    ModeHSB = 6,
    ModeMultichannel = 7,
    ModeDuotone = 8,
    ModeLab = 9,
    ModeGray16 = 10,
    ModeRGB48 = 11,
    ModeLab48 = 12,
    ModeCMYK64 = 13,
    ModeDeepMultichannel = 14,
    ModeDuotone16 = 15,
    ModeRGB96 = 16,
    ModeGray32 = 17,
};

// Result codes the module reports.
enum ResultCode : int16_t {
    ResultOk = 0,
    ResultParameterError = -50,
    ResultMemoryError = -108,
    ResultCreateFailed = -23,
    ResultWriteFailed = -20,
    ResultUserCanceled = -128,
    ResultUnsupportedMode = -30201,
    ResultLaunchFailed = -30901,
    ResultInternalError = -1715,
};

} // namespace okplugin
