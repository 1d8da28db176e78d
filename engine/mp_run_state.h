// What a kernel run keeps in the engine between its steps, and how a run that starts inside it sets that
// aside.
//
// A run keeps process-wide state between its passes: its job records and task templates, its progress
// state, the scratch buffer and its content, the local-mask buffers and prepared masks, the work, weight and
// power tables its table passes filled, the rotation, swirl and weight-window records of its family, the
// runner's calculation mode and timer, the random generator it draws from, and on a device the persistent
// buffers, chain and event lists of the OpenCL manager. A progress report of the run pumps the interface's
// events, and work started there (a timer, a hand-over) runs its own kernels on the same thread, inside the
// reporting run. Such an inner run begins with the first run lock taken inside the report (MP_RunLock,
// mp_tasks.h) and lasts until the report returns: all of the above is copied aside when it begins, the inner
// work gets a scratch buffer, mask buffers and device buffers of its own (kept from one of its calls to the
// next, so that a chain or a caller of several calls works as it would alone), and when the report returns
// the inner work's buffers are freed and the running kernel's state is put back, byte for byte, before the
// kernel goes on. Texture slots emptied or refilled by
// an inner run keep their memory until the outermost holder lets go of the lock (the running kernel reads
// the texture it took). Settings (the alignment's quality and interpolation table among them) are no run's
// state: one changed inside stays changed.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A process-wide record or table a run keeps, copied aside as bytes.
struct MP_StateBlock {
    void* data;
    size_t bytes;
};

// The blocks each part of the engine keeps for a run (the kernel families' own records and tables).
void MP_SettingsRunState(std::vector<MP_StateBlock>& blocks);   // tables, calculation mode, timer, random
void MP_SupportRunState(std::vector<MP_StateBlock>& blocks);    // power table, swirl record
void MP_WarpRunState(std::vector<MP_StateBlock>& blocks);       // rotation record of Rotate and Horizon
void MP_ColourPixelRunState(std::vector<MP_StateBlock>& blocks); // the time of day's power table

// The running kernel's state while a run inside it works; put back when it is destroyed.
class MP_SetAsideRun {
  public:
    MP_SetAsideRun();
    ~MP_SetAsideRun();
    MP_SetAsideRun(const MP_SetAsideRun&) = delete;
    MP_SetAsideRun& operator=(const MP_SetAsideRun&) = delete;

  private:
    std::vector<MP_StateBlock> blocks_;
    std::unique_ptr<unsigned char[]> copy_;
    void* device_ = nullptr;
};

// A progress report of the run this thread holds; the engine's progress door (MP_ReportProgress) opens one
// around the interface's hook. The first run lock taken inside it begins an inner run, which ends with the
// report; the running kernel's tasks are complete before it begins. Inside a task of a run there is no such
// mark (the other tasks read the run's state meanwhile).
class MP_ReportScope {
  public:
    MP_ReportScope();
    ~MP_ReportScope();
    MP_ReportScope(const MP_ReportScope&) = delete;
    MP_ReportScope& operator=(const MP_ReportScope&) = delete;

  private:
    int saved_;
};

// The inner runs this thread is in, 0 in none.
int MP_InnerRunDepth();

// The OpenCL manager's part, under the run lock: the running kernel's persistent buffers, buffer slots, chain
// and event lists are set aside and the inner run starts with none; bringing them back releases whatever
// device buffers and events the inner run left. Null when there is no manager.
void* MP_SetAsideDeviceRunState();
void MP_BringBackDeviceRunState(void* state);

// Texture slots: memory an inner run frees is kept until the outermost run ends.
void MP_KeepTextureMemory(void* data); // frees at once outside an inner run
void MP_ReleaseKeptTextureMemory();    // called by the run lock when its outermost holder lets go
