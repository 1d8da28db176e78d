// The module's entry: the globals kept in a host handle between calls, the selectors, and the turning of
// every failure into the host's result code.
#include "plugin/ConvertBuffer.h"
#include "plugin/ExportFile.h"
#include "plugin/HandOff.h"
#include "plugin/PluginGlobals.h"
#include "plugin/PluginHost.h"
#include "plugin/PluginPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The two levels are needed because # takes its argument unexpanded: a single macro would put the
// name OK_PLUGIN_WORD_BITS into the About text instead of its number.
#define OK_STRINGIFY2(x) #x
#define OK_STRINGIFY(x) OK_STRINGIFY2(x)

namespace okplugin {

const char kAboutText[] = "ORVANE kestova professional Plugin (" OK_STRINGIFY(OK_PLUGIN_WORD_BITS) "-Bit) v1.50\n"
                          "\n"
                          "\n"
                          "An Export plug-in module for Adobe Photoshop\xC2\xAE.\n"
                          "\n"
                          "Copyright \xC2\xA9 2026 Orvane Kestova";

// Centres the dialog across the reference, a third of the spare height down, shifted left by a
// caption button or two thirds of one. With a reference of 1000 x 900 at 0,0, a dialog of 400 x
// 300 and a button of 30, x is 600 / 2 - 30 = 270 with a system menu, 280 without, and y is 600 /
// 3 = 200.
DialogPoint CentreDialog(const DialogRect& reference, int dialogWidth, int dialogHeight, int screenWidth,
                         int screenHeight, int captionButtonWidth, bool hasSystemMenu) {
    const int caption = hasSystemMenu ? captionButtonWidth : captionButtonWidth - captionButtonWidth / 3;
    DialogPoint p;
    p.x = std::max(reference.width() - dialogWidth, 0) / 2 + reference.left - caption;
    // A dialog that would pass the right edge is moved back to end there: x 900 with width 400 on
    // a 1200 screen becomes 800. One wider than the screen starts at 0.
    if (p.x + dialogWidth > screenWidth)
        p.x = std::max(0, screenWidth - dialogWidth);
    p.y = std::max(reference.height() - dialogHeight, 0) / 3 + reference.top;
    if (p.y + dialogHeight > screenHeight)
        p.y = std::max(0, screenHeight - dialogHeight);
    return p;
}

} // namespace okplugin

// Keeps the first failure of a call: a later code never replaces one already in the slot. The
// return value speaks of the given code alone, so callers can chain steps with &&, and it says
// nothing about failures stored before.
bool StoreResult(PluginGlobals* globals, int16_t code) {
    if (!globals || !globals->result)
        throw EErrorInternal;
    if (code == 0)
        return true;
    if (*globals->result == 0)
        *globals->result = code;
    return false;
}

namespace {

// The host's basic suite of the current call; kept for the host's utility routines, read by nothing else.
void* g_sSPBasic = nullptr;

// --- the globals handle: the host's callbacks, or system memory when it offers none --------------------------

bool HostHandles(const ExportRecord* record) {
    // One missing callback rules out all four, because a block has to go back to the allocator it
    // came from. The choice is made anew at every use, so the host must offer the same set for as
    // long as the handle lives.
    const HandleProcs* procs = record->handleProcs;
    return procs && procs->newProc && procs->disposeProc && procs->lockProc && procs->unlockProc;
}

PIHandle NewHandle(const ExportRecord* record, int32_t size) {
    if (HostHandles(record))
        return record->handleProcs->newProc(size);
    // A master pointer followed by the block it points at.
    auto* handle = static_cast<char**>(std::malloc(sizeof(char*) + static_cast<size_t>(size)));
    if (handle)
        *handle = reinterpret_cast<char*>(handle + 1);
    return handle;
}

void DisposeHandle(const ExportRecord* record, PIHandle handle) {
    if (HostHandles(record))
        record->handleProcs->disposeProc(handle);
    else
        std::free(handle);
}

// A system-memory block does not move, so locking it means no more than reading the master
// pointer, and UnlockHandle has nothing to undo.
char* LockHandle(const ExportRecord* record, PIHandle handle) {
    if (HostHandles(record))
        return record->handleProcs->lockProc(handle, 0);
    return *handle;
}

void UnlockHandle(const ExportRecord* record, PIHandle handle) {
    if (HostHandles(record))
        record->handleProcs->unlockProc(handle);
}

// --- selectors -----------------------------------------------------------------------------------------------

int16_t DoAbout(const AboutRecord* about) {
    if (!about->platformData)
        return okplugin::ResultParameterError;
    return static_cast<int16_t>(okplugin::ShowAboutText(about->platformData->hostWindow, okplugin::kAboutText));
}

void ClearRequest(ExportRecord* record) { record->theRect32 = VRect{0, 0, 0, 0}; }

// Both checks come before the record is changed, so a refused document leaves the host's budget as
// it was offered.
void DoPrepare(PluginGlobals* globals) {
    ExportRecord* record = globals->exportRecord;
    if (record->HostSupports32BitCoordinates != 1) {
        StoreResult(globals, okplugin::ResultParameterError);
        return;
    }
    if (ClassifyImage(record) == 0) {
        StoreResult(globals, okplugin::ResultUnsupportedMode);
        return;
    }
    // Lowers the strip budget, never raises it: an offer of 2000000 bytes becomes 524288, an offer
    // of 300000 stays.
    record->maxData = std::min<int32_t>(record->maxData, 524288);
    record->PluginUsing32BitCoordinates = 1;
}

// The whole export runs inside this one selector. A path that cannot be built keeps the file from
// being opened, and a file that did not open is neither written nor closed.
void DoStart(PluginGlobals* globals) {
    ExportRecord* record = globals->exportRecord;
    if (StoreResult(globals, BuildExportPath(globals)) && StoreResult(globals, OpenExportFile(globals))) {
        const bool written = StoreResult(globals, WriteImage(globals));
        // Runs after a failed write too, so the file does not stay open; the write's code remains
        // the result because it was stored first. The main program is started only for a file that
        // was both written and closed without an error.
        const bool closed = StoreResult(globals, CloseExportFile(globals));
        if (written && closed)
            StoreResult(globals, LaunchMainProgram(globals->path));
    }
    // Nothing more is wanted: the host does not call Continue.
    ClearRequest(record);
}

// Start leaves an empty rectangle, so a call here is out of order. Clearing the request again
// keeps a host that loops on the rectangle from coming back.
void DoContinue(PluginGlobals* globals) {
    ClearRequest(globals->exportRecord);
    StoreResult(globals, okplugin::ResultParameterError);
}

// After a failed call: the file closed, the converter gone, no more data wanted and the handle unlocked, so
// locks and unlocks balance on every path.
void Abandon(ExportRecord* record, PluginGlobals* globals, PIHandle handle, bool locked) {
    // The globals lie inside the locked block, so they have to be used before the unlock at the
    // end.
    if (globals) {
        FileClose(globals->fileDescriptor);
        DeleteConverter(globals->converter);
    }
    ClearRequest(record);
    if (locked)
        UnlockHandle(record, handle);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                                 int16_t* result) {
    // Without a result slot no error can be reported, and without the other two no work can be
    // done.
    if (!record || !data || !result)
        return;
    // Comes first because this selector passes a record of another type; it neither creates nor
    // locks the globals handle.
    if (selector == okplugin::SelectorAbout) {
        const auto* about = static_cast<const AboutRecord*>(record);
        g_sSPBasic = about->sSPBasic;
        *result = DoAbout(about);
        return;
    }

    auto* exportRecord = static_cast<ExportRecord*>(record);
    g_sSPBasic = exportRecord->sSPBasic;
    PIHandle handle = nullptr;
    PluginGlobals* globals = nullptr;
    bool locked = false;
    try {
        // A zero slot marks the first call. Later calls find the handle there and go on with the
        // same globals.
        if (*data == 0) {
            handle = NewHandle(exportRecord, static_cast<int32_t>(sizeof(PluginGlobals)));
            char* block = handle ? LockHandle(exportRecord, handle) : nullptr;
            if (!block) {
                // A block that could not be locked is given back, and the slot stays 0, so the
                // next call starts afresh.
                if (handle)
                    DisposeHandle(exportRecord, handle);
                *result = okplugin::ResultMemoryError;
                return;
            }
            locked = true;
            // Built in place in the handle's memory, which is what lets the globals outlive this
            // call.
            globals = new (block) PluginGlobals;
            globals->result = result;
            globals->exportRecord = exportRecord;
            globals->fileDescriptor = -1;
            globals->converter = nullptr;
            std::memset(globals->path, 0, sizeof(globals->path));
            *data = reinterpret_cast<intptr_t>(handle);
        } else {
            handle = reinterpret_cast<PIHandle>(*data);
            char* block = LockHandle(exportRecord, handle);
            // The slot keeps its handle here, so the globals are still there for a later call.
            if (!block) {
                *result = okplugin::ResultMemoryError;
                return;
            }
            locked = true;
            globals = reinterpret_cast<PluginGlobals*>(block);
            // Both addresses belong to the current call; those kept from the call before may no
            // longer be valid.
            globals->result = result;
            globals->exportRecord = exportRecord;
        }
        *result = 0;

        switch (selector) {
        case okplugin::SelectorStart:
            DoStart(globals);
            break;
        case okplugin::SelectorContinue:
            DoContinue(globals);
            break;
        // Nothing is left to do, as Start closes its own file. The handle stays in the slot for a
        // further export.
        case okplugin::SelectorFinish:
            break;
        case okplugin::SelectorPrepare:
            DoPrepare(globals);
            break;
        // An unknown selector is answered with the 0 already in the slot.
        default:
            break;
        }

        // Cleared before the unlock, so an exception out of it could not make Abandon unlock a
        // second time.
        locked = false;
        UnlockHandle(exportRecord, handle);
    } catch (EError error) {
        // The thrown code then overwrites whatever StoreResult had put into the slot.
        Abandon(exportRecord, globals, handle, locked);
        *result = static_cast<int16_t>(error);
    } catch (const std::bad_alloc&) {
        // Nothing may escape into the host: memory that could not be had ends the call like a missing handle.
        Abandon(exportRecord, globals, handle, locked);
        *result = okplugin::ResultMemoryError;
    }
}
