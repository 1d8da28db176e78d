// The task pool, the shared scratch buffer and the steps every CPU kernel dispatcher shares: slicing a
// range into T tasks, table tasks, row batches with progress, and the choice of the full or fast row task.
#pragma once

#include "mp_params.h"

#include <cstddef>
#include <cstdint>

using MP_TaskFunc = void (*)(TaskFuncParams);

// The engine's run lock: one run at a time over the state the whole process shares (the kernel runner and
// the CPU dispatchers' job records, the scratch buffer, the local-mask buffers, the work tables, the texture
// slots and PreviewJob). The kernel runner, MP_RunKernelOnCPU and every entry point that touches that state
// hold it for their whole call; code outside the engine holds it where it uses such state across several
// calls (for instance the scratch buffer's content). A second thread waits until the holder lets go.
//
// Re-entrant: a thread that holds it may take it again (a kernel that runs a helper or another kernel).
// The tasks a holder starts with MP_StartTask belong to its run: inside them the guard takes nothing, so the
// row tasks of one run never wait for one another. A holder waits for its tasks (MP_WaitForAllTasks) before
// it lets go.
class MP_RunLock {
  public:
    MP_RunLock();
    ~MP_RunLock();
    MP_RunLock(const MP_RunLock&) = delete;
    MP_RunLock& operator=(const MP_RunLock&) = delete;

    // True on a thread that holds the lock, or that runs a task of the holder's run.
    static bool heldByThisThread();

  private:
    bool locked_;
};

// Starts fn with a copy of args on the global worker pool, unless the abort flag is set. Returns whether
// the task was started.
bool MP_StartTask(MP_TaskFunc fn, const TaskFuncParams& args);
// Waits for every task the calling thread started and empties its list; the tasks no worker has begun yet
// run on the calling thread meanwhile.
void MP_WaitForAllTasks();

// Grow-only scratch buffer shared by all kernels; null when the allocation fails. Each call takes the run
// lock, so freeing the buffer waits for a running kernel; a caller outside a kernel that uses the buffer's
// content after the call holds an MP_RunLock around the whole use.
uint8_t* MP_GetScratchBuffer(size_t size);
void MP_FreeScratchBuffer();
size_t MP_GetScratchSize();

// End of task k (1..T) when 0..n is cut into T tasks.
int MP_SliceEnd(int k, int n, int taskCount);

// Progress of the kernel being run, stored by MP_RunKernelOnCPU before anything else.
struct MP_ProgressState {
    int step = -1;
    float offset = 0.0f;
    float scale = 1.0f;
};
extern MP_ProgressState MP_KernelProgress;

// A pass: cuts 0..n into T tasks, starts every non-empty one and waits. Returns whether every non-empty
// task was started (false after an abort).
bool MP_RunSlices(MP_TaskFunc fn, TaskFuncParams& tmpl, int n);
// A table pass over the indexes 0..65536.
bool MP_RunTableTasks(MP_TaskFunc fn, TaskFuncParams& tmpl);

// Reporting cadence of the row batches: after every batch whose index is a multiple of the cadence;
// MP_CADENCE_NONE reports nothing.
constexpr int MP_CADENCE_NONE = 0;

// Runs the rows 0..height in batches of T tasks (about rowsPerTask rows a task, 64 for most kernels), waits
// after each batch and reports progress by the cadence. Returns whether every non-empty task was started.
bool MP_RunRowBatches(MP_TaskFunc fn, TaskFuncParams& tmpl, int height, int cadence, int rowsPerTask = 64);

// The number of row batches for an image of this height: max(1, height / (T * rowsPerTask)).
int MP_BatchCount(int height, int taskCount, int rowsPerTask = 64);

// True when the full row task (with the finishing step) is needed: a local mask is active, the layer
// method id is above 0 or the opacity is below 100 %.
bool MP_NeedsFullRowTask(const Params* params, int layerSlot);
