// A simulated host image editor for the export module: it holds a document in memory, fills the records the
// module reads, serves the handle, advance-state, abort and progress callbacks, and records what the module
// asked of it. It drives the module's selectors as a host does (Prepare, Start, Continue while a rectangle is
// requested, Finish) and lets tests make single callbacks fail. One host is active at a time (the callbacks
// carry no context); it is no part of the module.
#pragma once

#include "plugin/PluginHost.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace okhost {

// A document: planes interleaved, rows from the top, samples of depth / 8 bytes in the machine's order
// (16-bit documents hold 0 .. 32768, 32-bit ones floats).
struct Document {
    int16_t mode = okplugin::ModeRGB;
    int16_t depth = 8;
    int16_t planes = 3;
    int32_t width = 0;
    int32_t height = 0;
    std::string fileName = "Bild.tif"; // as the host passes it: up to 255 bytes
    std::vector<uint8_t> pixels;

    int bytesPerSample() const { return depth / 8; }
    size_t sampleIndex(int32_t x, int32_t y, int plane) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                   static_cast<size_t>(planes) +
               static_cast<size_t>(plane);
    }
    void resize() {
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(planes) *
                          static_cast<size_t>(bytesPerSample()),
                      0);
    }
    template <typename T>
    void set(int32_t x, int32_t y, int plane, T value) {
        std::memcpy(pixels.data() + sampleIndex(x, y, plane) * sizeof(T), &value, sizeof(T));
    }
    template <typename T>
    T get(int32_t x, int32_t y, int plane) const {
        T value;
        std::memcpy(&value, pixels.data() + sampleIndex(x, y, plane) * sizeof(T), sizeof(T));
        return value;
    }
};

// A document of the given kind whose samples differ from their neighbours (a fixed pseudo-random pattern).
Document PatternDocument(int16_t mode, int16_t depth, int16_t planes, int32_t width, int32_t height,
                         uint32_t seed = 1);

struct HandleCounts {
    int created = 0;
    int disposed = 0;
    int locked = 0;
    int unlocked = 0;
    int total() const { return created + disposed + locked + unlocked; }
};

class SimulatedHost {
  public:
    explicit SimulatedHost(PluginEntryProc entry = PluginMain);
    // Disposes the module's globals handle, as a host does when it unloads the module.
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    // Fills the record's document fields from the document (the document is kept by the host).
    void setDocument(Document document);
    const Document& document() const { return m_document; }

    // Makes this host the active one and puts its callbacks (as switched below) into the export record.
    void armCallbacks();
    // One call of the module with the export record; returns the result slot.
    int16_t call(int16_t selector);
    // The About selector; without a host window the record's platformData is null.
    int16_t about(bool withPlatformData);
    // Prepare, then Start, Continue as long as the module requests a rectangle (at most a few times), and
    // Finish; the first non-zero result of these calls, else 0.
    int16_t exportDocument();

    ExportRecord& record() { return m_record; }
    AboutRecord& aboutRecord() { return m_about; }
    intptr_t& dataSlot() { return m_data; }

    // --- behaviour ---------------------------------------------------------------------------------------
    bool withHandleProcs = true;
    bool withAdvanceState = true;
    bool withAbortProc = true;
    bool withProgressProc = true;
    bool failNewHandle = false;
    bool failLock = false;
    int advanceFailAt = -1;      // the advance-state call (0-based) that answers advanceFailCode
    int16_t advanceFailCode = 7;
    int abortAt = -1;            // the abort call (0-based) that answers "stop"
    int32_t maxData = 2000000;   // the budget offered in Prepare
    bool supports32BitCoordinates = true;

    // --- what the module did ------------------------------------------------------------------------------
    struct Request {
        VRect rect;
        int16_t loPlane;
        int16_t hiPlane;
    };
    std::vector<Request> requests;
    std::vector<std::pair<int32_t, int32_t>> progress;
    int abortCalls = 0;
    int badRequests = 0;       // requests outside the document, its planes or the data budget
    HandleCounts handles;
    int lockDepth = 0;         // locks not yet unlocked
    std::vector<int16_t> results; // every call's result, in order
    std::vector<int16_t> selectors;

  private:
    static PIHandle NewProc(int32_t size);
    static void DisposeProc(PIHandle handle);
    static char* LockProc(PIHandle handle, uint8_t moveHigh);
    static void UnlockProc(PIHandle handle);
    static int16_t AdvanceState();
    static uint8_t TestAbort();
    static void Progress(int32_t done, int32_t total);

    int16_t deliverStrip();

    PluginEntryProc m_entry;
    Document m_document;
    ExportRecord m_record;
    AboutRecord m_about;
    AboutPlatformData m_platformData;
    HandleProcs m_handleProcs;
    intptr_t m_data = 0;
    std::vector<uint8_t> m_strip;
    int32_t m_offeredMaxData = 0;
};

} // namespace okhost
