/*
 * Plays the host's side of an export in memory. Each call into the module first makes this object
 * the active one, because the callbacks are plain functions that find their host through g_active.
 * When the module asks for pixels, deliverStrip logs the request, checks it against the document
 * and the budget, and points the record at a buffer that the next request overwrites. The document
 * has to be set before an export, and a switch before the call it is meant to affect.
 */
#include "plugin/host/SimulatedHost.h"

#include <algorithm>
#include <cstdlib>

namespace okhost {

namespace {

SimulatedHost* g_active = nullptr;

// The host's movable block: the module sees the address of `block`.
struct HostBlock {
    // Has to stay the first member: the handle is this field's address, and DisposeProc casts it
    // back to the whole HostBlock.
    char* block;
    int32_t size;
};

} // namespace

Document PatternDocument(int16_t mode, int16_t depth, int16_t planes, int32_t width, int32_t height,
                         uint32_t seed) {
    Document d;
    d.mode = mode;
    d.depth = depth;
    d.planes = planes;
    d.width = width;
    d.height = height;
    d.resize();
    uint32_t s = seed;
    const size_t samples = d.pixels.size() / static_cast<size_t>(d.bytesPerSample());
    for (size_t i = 0; i < samples; ++i) {
        // A linear congruential step; unsigned overflow wraps by rule, so a seed gives the same
        // document on every machine. The low eight bits are dropped below because they repeat
        // after short periods.
        s = s * 1664525u + 1013904223u;
        const uint32_t r = s >> 8;
        if (depth == 8) {
            d.pixels[i] = static_cast<uint8_t>(r);
        } else if (depth == 16) {
            // The remainder runs from 0 to 32768 inclusive, the full range of a 16-bit document.
            const uint16_t v = static_cast<uint16_t>(r % 32769u);
            std::memcpy(d.pixels.data() + 2 * i, &v, 2);
        } else {
            const float v = static_cast<float>(r % 200001u) / 100000.0f - 0.25f; // -0.25 .. 1.75
            std::memcpy(d.pixels.data() + 4 * i, &v, 4);
        }
    }
    return d;
}

SimulatedHost::SimulatedHost(PluginEntryProc entry) : m_entry(entry) {
    std::memset(&m_record, 0, sizeof(m_record));
    std::memset(&m_about, 0, sizeof(m_about));
    m_platformData.hostWindow = this;
    m_handleProcs = {&SimulatedHost::NewProc, &SimulatedHost::DisposeProc, &SimulatedHost::LockProc,
                     &SimulatedHost::UnlockProc};
    // Static, so the address stays valid beyond any single host; the integer itself is not read
    // here.
    static int basicSuite = 0;
    m_record.sSPBasic = &basicSuite;
    m_about.sSPBasic = &basicSuite;
}

SimulatedHost::~SimulatedHost() {
    if (m_data != 0) {
        // The switch tells which allocator made the handle, so it must not change between the
        // module's first call and this point. The block is freed directly because DisposeProc
        // would need g_active, which may be another host by now, and would count the disposal
        // there.
        if (withHandleProcs) {
            auto* block = reinterpret_cast<HostBlock*>(m_data);
            std::free(block->block);
            delete block;
        } else {
            std::free(reinterpret_cast<void*>(m_data)); // the module's own system-memory handle
        }
    }
    // A host that became active later keeps its place.
    if (g_active == this)
        g_active = nullptr;
}

void SimulatedHost::setDocument(Document document) {
    m_document = std::move(document);
    m_record.imageMode = m_document.mode;
    m_record.depth = m_document.depth;
    m_record.planes = m_document.planes;
    // The vertical value comes first in a VPoint.
    m_record.imageSize32 = VPoint{m_document.height, m_document.width};
    const size_t n = std::min<size_t>(m_document.fileName.size(), 255);
    // A length byte followed by the characters, without a terminator; one byte can count no more
    // than 255, hence the cut above.
    m_record.filename[0] = static_cast<uint8_t>(n);
    std::memcpy(m_record.filename + 1, m_document.fileName.data(), n);
}

// Repeated before every call with the export record, so a switch that a test changes between two
// selectors takes effect at the next one.
void SimulatedHost::armCallbacks() {
    g_active = this;
    m_record.handleProcs = withHandleProcs ? &m_handleProcs : nullptr;
    m_record.advanceState = withAdvanceState ? &SimulatedHost::AdvanceState : nullptr;
    m_record.abortProc = withAbortProc ? &SimulatedHost::TestAbort : nullptr;
    m_record.progressProc = withProgressProc ? &SimulatedHost::Progress : nullptr;
    m_record.HostSupports32BitCoordinates = supports32BitCoordinates ? 1 : 0;
}

int16_t SimulatedHost::call(int16_t selector) {
    armCallbacks();
    if (selector == okplugin::SelectorPrepare) {
        // Set for Prepare only: the module lowers the value there, and the lowered one has to last
        // through Start. The offer is kept apart so that deliverStrip also notices a budget the
        // module raised.
        m_record.maxData = maxData;
        m_offeredMaxData = maxData;
    }
    int16_t result = 12345; // the module must write the slot
    m_entry(selector, &m_record, &m_data, &result);
    selectors.push_back(selector);
    results.push_back(result);
    return result;
}

int16_t SimulatedHost::about(bool withPlatformData) {
    g_active = this;
    m_about.platformData = withPlatformData ? &m_platformData : nullptr;
    int16_t result = 12345;
    m_entry(okplugin::SelectorAbout, &m_about, &m_data, &result);
    selectors.push_back(okplugin::SelectorAbout);
    results.push_back(result);
    return result;
}

int16_t SimulatedHost::exportDocument() {
    int16_t first = call(okplugin::SelectorPrepare);
    if (first != 0)
        return first;
    // Emptied so that Continue follows only when Start itself leaves a rectangle.
    m_record.theRect32 = VRect{0, 0, 0, 0};
    first = call(okplugin::SelectorStart);
    // The bound ends the loop for a module that never clears its rectangle.
    for (int i = 0; i < 4; ++i) {
        const VRect& r = m_record.theRect32;
        if (r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0)
            break;
        const int16_t code = call(okplugin::SelectorContinue);
        if (first == 0)
            first = code;
    }
    // Finish is called even when Start failed; only a failed Prepare ends the export before it.
    const int16_t finish = call(okplugin::SelectorFinish);
    return first != 0 ? first : finish;
}

// --- callbacks -----------------------------------------------------------------------------------------------

PIHandle SimulatedHost::NewProc(int32_t size) {
    SimulatedHost* host = g_active;
    // Counted before the refusal, so attempts that yield no handle are included.
    ++host->handles.created;
    if (host->failNewHandle || size <= 0)
        return nullptr;
    auto* block = new HostBlock{static_cast<char*>(std::calloc(1, static_cast<size_t>(size))), size};
    return &block->block;
}

void SimulatedHost::DisposeProc(PIHandle handle) {
    SimulatedHost* host = g_active;
    ++host->handles.disposed;
    auto* block = reinterpret_cast<HostBlock*>(handle);
    std::free(block->block);
    delete block;
}

char* SimulatedHost::LockProc(PIHandle handle, uint8_t) {
    SimulatedHost* host = g_active;
    ++host->handles.locked;
    if (host->failLock)
        return nullptr;
    // Rises only for a lock that was granted, while the count above includes refused ones; a
    // balanced module brings the depth back to 0.
    ++host->lockDepth;
    return *handle;
}

void SimulatedHost::UnlockProc(PIHandle) {
    SimulatedHost* host = g_active;
    ++host->handles.unlocked;
    --host->lockDepth;
}

int16_t SimulatedHost::AdvanceState() { return g_active->deliverStrip(); }

int16_t SimulatedHost::deliverStrip() {
    const VRect r = m_record.theRect32;
    const int16_t lo = m_record.loPlane;
    const int16_t hi = m_record.hiPlane;
    // The number of requests before this one is its 0-based index, compared with advanceFailAt;
    // the default of -1 matches none. A request that is made to fail is logged as well.
    const int index = static_cast<int>(requests.size());
    requests.push_back(Request{r, lo, hi});
    if (index == advanceFailAt)
        return advanceFailCode;
    const Document& d = m_document;
    const int bps = d.bytesPerSample();
    // Both plane bounds are included: 0 to 2 gives three planes.
    const long long planes = static_cast<long long>(hi) - lo + 1;
    const long long width = static_cast<long long>(r.right) - r.left;
    const long long rows = static_cast<long long>(r.bottom) - r.top;
    const long long bytes = width * rows * planes * bps;
    // Checked before anything is copied, so no read leaves the document. A strip of 1000 x 100
    // pixels with three 16-bit planes takes 600000 bytes and is refused once Prepare has cut the
    // budget to 524288.
    if (r.top < 0 || r.left < 0 || r.bottom > d.height || r.right > d.width || width <= 0 || rows <= 0 ||
        lo < 0 || hi >= d.planes || planes <= 0 || bytes > m_record.maxData || bytes > m_offeredMaxData) {
        ++badRequests;
        return okplugin::ResultParameterError;
    }
    const size_t rowBytes = static_cast<size_t>(width * planes * bps);
    m_strip.assign(rowBytes * static_cast<size_t>(rows), 0);
    for (long long y = 0; y < rows; ++y) {
        uint8_t* out = m_strip.data() + static_cast<size_t>(y) * rowBytes;
        const int32_t docY = static_cast<int32_t>(r.top + y);
        // As many planes as the document has can only start at plane 0 after the check above, so a
        // row is one contiguous run. Otherwise the wanted planes are picked pixel by pixel.
        if (planes == d.planes) {
            std::memcpy(out, d.pixels.data() + d.sampleIndex(r.left, docY, 0) * bps, rowBytes);
            continue;
        }
        for (long long x = 0; x < width; ++x)
            std::memcpy(out + static_cast<size_t>(x * planes * bps),
                        d.pixels.data() + d.sampleIndex(static_cast<int32_t>(r.left + x), docY, lo) * bps,
                        static_cast<size_t>(planes * bps));
    }
    // Valid until the next delivery, whose assign may move or overwrite the buffer.
    m_record.data = m_strip.data();
    m_record.rowBytes = static_cast<int32_t>(rowBytes);
    return 0;
}

uint8_t SimulatedHost::TestAbort() {
    SimulatedHost* host = g_active;
    // The index is taken before the count rises, so exactly one call answers stop and later ones
    // let the export go on.
    const int index = host->abortCalls++;
    return index == host->abortAt ? 1 : 0;
}

void SimulatedHost::Progress(int32_t done, int32_t total) { g_active->progress.emplace_back(done, total); }

} // namespace okhost
