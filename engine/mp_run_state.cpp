#include "mp_run_state.h"

#include "fusion/mp_weight_window.h"
#include "mp_layer.h"
#include "mp_params.h"
#include "mp_tasks.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<KernelJobRecord> && std::is_trivially_copyable_v<PreviewJobRecord> &&
                  std::is_trivially_copyable_v<TaskFuncParams> && std::is_trivially_copyable_v<MP_ProgressState> &&
                  std::is_trivially_copyable_v<MP_GeometryBuffers>,
              "the records a run keeps are copied as bytes");

namespace {

// Memory of texture slots emptied or refilled while an inner run worked; guarded by the run lock.
std::vector<void*>& keptTextures() {
    static std::vector<void*> kept;
    return kept;
}

} // namespace

MP_SetAsideRun::MP_SetAsideRun() {
    // The job records and task templates of the running kernel and of the operation it may run, and the
    // progress state its batches report with.
    blocks_.push_back({&KernelJob, sizeof KernelJob});
    blocks_.push_back({&PreviewJob, sizeof PreviewJob});
    blocks_.push_back({&KernelTaskTemplate, sizeof KernelTaskTemplate});
    blocks_.push_back({&PreviewTaskTemplate, sizeof PreviewTaskTemplate});
    blocks_.push_back({&MP_KernelProgress, sizeof MP_KernelProgress});
    // The local masks: the prepared masks, their ramps and the pointers to their buffers.
    blocks_.push_back({&MP_Geometry, sizeof MP_Geometry});
    MP_SettingsRunState(blocks_);
    MP_SupportRunState(blocks_);
    MP_WarpRunState(blocks_);
    MP_ColourPixelRunState(blocks_);
    // The window of the exposure weights' neighbourhood measures.
    blocks_.push_back({&MP_CurrentWeightWindow, sizeof MP_CurrentWeightWindow});

    size_t total = 0;
    for (const MP_StateBlock& b : blocks_)
        total += b.bytes;
    copy_.reset(new unsigned char[total]);
    unsigned char* at = copy_.get();
    for (const MP_StateBlock& b : blocks_) {
        std::memcpy(at, b.data, b.bytes);
        at += b.bytes;
    }

    // The inner run's masks go into buffers of their own; the running kernel's stay as they are.
    MP_GeometryBuffers& g = MP_Geometry;
    for (auto*& t : g.terms)
        t = nullptr;
    g.termEntries = 0;
    g.addList = g.subList = nullptr;
    g.addCount = g.subCount = nullptr;
    g.listRows = 0;

    device_ = MP_SetAsideDeviceRunState();
}

MP_SetAsideRun::~MP_SetAsideRun() {
    MP_BringBackDeviceRunState(device_);
    MP_FreeGeometryBuffers(); // the inner run's
    const unsigned char* at = copy_.get();
    for (const MP_StateBlock& b : blocks_) {
        std::memcpy(b.data, at, b.bytes);
        at += b.bytes;
    }
}

void MP_KeepTextureMemory(void* data) {
    if (!data)
        return;
    if (MP_InnerRunDepth() > 0) {
        try {
            keptTextures().push_back(data);
            return;
        } catch (const std::bad_alloc&) {
            // No room to keep it: the slot's memory stays allocated for good rather than freed under a
            // running kernel.
            return;
        }
    }
    std::free(data);
}

void MP_ReleaseKeptTextureMemory() {
    std::vector<void*>& kept = keptTextures();
    for (void* p : kept)
        std::free(p);
    kept.clear();
}
