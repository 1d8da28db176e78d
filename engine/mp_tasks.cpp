#include "mp_tasks.h"

#include "mp_buffers.h"

#include "mp_layer.h"
#include "mp_progress.h"
#include "mp_run_state.h"
#include "mp_settings.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

KernelJobRecord KernelJob;
PreviewJobRecord PreviewJob;
TaskFuncParams KernelTaskTemplate = {0, 0, 0, 0, 0, 1, nullptr, &KernelJob};
TaskFuncParams PreviewTaskTemplate = {0, 0, 0, 0, 0, 1, nullptr, &PreviewJob};
MP_ProgressState MP_KernelProgress;

namespace {

// The order between a dispatching thread and its tasks, stated in atomics: what the dispatcher wrote before
// a start is published by a release on `started` and taken by the task's acquire as it begins; what a task
// wrote is published by a release on `finished` as it ends and taken by the dispatcher's acquire after the
// wait. The pool's own hand-off orders all of this already; the atomics say it in a form that a data-race
// checker sees too (it cannot look into the pool's locks). Tasks never acquire `finished`, so tasks of one
// batch gain no order among themselves. Shared with the tasks: a dispatcher may end before a task it did
// not wait for.
struct TaskFences {
    std::atomic<unsigned> started{0};
    std::atomic<unsigned> finished{0};
};

const std::shared_ptr<TaskFences>& taskFences() {
    thread_local const std::shared_ptr<TaskFences> fences = std::make_shared<TaskFences>();
    return fences;
}

// The tasks one dispatching thread started since its last wait: how many have not ended yet, and where the
// waiter sleeps until the last one ends.
struct TaskGroup {
    std::atomic<int> pending{0};
    std::mutex mutex;
    std::condition_variable ended;
};

void runTaskBody(MP_TaskFunc fn, const TaskFuncParams& args, TaskFences& fences, bool inRun);

// Engine tasks started and not yet begun, over all dispatchers.
std::atomic<int>& queuedTasks() {
    static std::atomic<int> count{0};
    return count;
}

// A worker of the pool that has no task sleeps until the pool wakes it for a new one, and waking a sleeping
// thread takes longer here than a whole row task. A dispatcher starts its next batch a few microseconds after
// its last task ends, so a worker that has just ended a task looks for a queued one for a short while first:
// while it runs in a task the pool counts it as busy and queues new tasks without waking anyone, and as soon
// as it returns it takes the first queued one.
constexpr std::chrono::microseconds kLinger{100};

void lingerForWork() {
    const auto end = std::chrono::steady_clock::now() + kLinger;
    while (queuedTasks().load(std::memory_order_relaxed) <= 0 && std::chrono::steady_clock::now() < end) {
    }
}

// A started task on the global pool. The pool does not own it: the dispatcher's list and the run hold one
// reference each, and the last to let go deletes it (the pool does not touch a runnable of its own after
// run() when it does not own it). While the list holds its reference the task's address stays taken, so
// QThreadPool::tryTake on it can never meet another dispatcher's task.
class EngineTask final : public QRunnable {
  public:
    EngineTask(MP_TaskFunc fn, const TaskFuncParams& args, std::shared_ptr<TaskFences> fences,
               std::shared_ptr<TaskGroup> group, bool inRun)
        : fn_(fn), args_(args), fences_(std::move(fences)), group_(std::move(group)), inRun_(inRun) {
        setAutoDelete(false);
    }

    // On a worker of the pool: the task, then a short look for the next queued task (see lingerForWork).
    void run() override {
        execute();
        lingerForWork();
    }

    // The task itself; the waiter calls it for a task it took back from the queue.
    void execute() {
        queuedTasks().fetch_sub(1, std::memory_order_relaxed);
        runTaskBody(fn_, args_, *fences_, inRun_);
        const std::shared_ptr<TaskGroup> group = group_; // outlives this task's deletion below
        release();
        if (group->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard<std::mutex> lock(group->mutex);
            group->ended.notify_all();
        }
    }

    void release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

  private:
    MP_TaskFunc fn_;
    TaskFuncParams args_;
    std::shared_ptr<TaskFences> fences_;
    std::shared_ptr<TaskGroup> group_;
    bool inRun_;
    std::atomic<int> refs_{2};
};

// One list per dispatching thread: a view drawn on the interface thread while a kernel runs on a job thread
// starts and awaits its own tasks, never the other's. A thread that ends without waiting leaves its tasks to
// the pool.
struct StartedTasks {
    std::vector<EngineTask*> tasks;
    std::shared_ptr<TaskGroup> group;
    ~StartedTasks() {
        for (EngineTask* t : tasks)
            t->release();
    }
};

StartedTasks& startedTasks() {
    thread_local StartedTasks list;
    return list;
}

// A kernel writes all of its scratch buffer right after it is allocated: from 2 MB on the buffer comes in huge
// pages (MP_AllocOwnBuffer), whose first touch costs far less than that of 4 KB pages.
uint8_t* g_scratch = nullptr;
size_t g_scratchSize = 0;

struct ZeroJob {
    uint8_t* data;
    size_t bytes;
    size_t chunk;
};

void zeroSlice(TaskFuncParams t) {
    const auto* job = static_cast<const ZeroJob*>(t.job);
    const size_t first = static_cast<size_t>(t.firstRow) * job->chunk;
    const size_t end = std::min(job->bytes, static_cast<size_t>(t.endRow) * job->chunk);
    if (end > first)
        std::memset(job->data + first, 0, end - first);
}

std::recursive_mutex& runMutex() {
    static std::recursive_mutex m;
    return m;
}
thread_local int t_runLocks = 0; // run locks this thread holds
thread_local int t_runTasks = 0; // tasks of a holder's run this thread is executing (nested when stolen)
thread_local int t_reportLocks = 0; // t_runLocks at the progress report this thread's run is in, 0 outside one
thread_local int t_reports = 0;     // progress reports this thread is in, one inside another

// An inner run of this thread (mp_run_state.h): the report it belongs to, and the running kernel's scratch
// buffer and state, set aside.
struct InnerRun {
    int report = 0;
    uint8_t* scratch = nullptr;
    size_t scratchSize = 0;
    std::unique_ptr<MP_SetAsideRun> state;
    InnerRun* below = nullptr;
};
thread_local InnerRun* t_inner = nullptr;
thread_local int t_innerDepth = 0;

void beginInnerRun() {
    // The running kernel's tasks end first: none of them may read its state while the inner run changes it.
    if (!startedTasks().tasks.empty())
        MP_WaitForAllTasks();
    auto inner = std::make_unique<InnerRun>();
    inner->report = t_reports;
    inner->scratch = g_scratch;
    inner->scratchSize = g_scratchSize;
    try {
        inner->state = std::make_unique<MP_SetAsideRun>();
    } catch (const std::bad_alloc&) {
        // Without room for the copy the two runs cannot be kept apart: both stop, as on a cancel, rather
        // than the inner one working on the running kernel's tables.
        MP_UI_SetAbort(1);
    }
    g_scratch = nullptr;
    g_scratchSize = 0;
    inner->below = t_inner;
    t_inner = inner.release();
    ++t_innerDepth;
}

void endInnerRun() {
    std::unique_ptr<InnerRun> inner(t_inner);
    if (!startedTasks().tasks.empty())
        MP_WaitForAllTasks();
    inner->state.reset(); // puts the running kernel's state back
    MP_DropBuffer(g_scratch);
    g_scratch = inner->scratch;
    g_scratchSize = inner->scratchSize;
    t_inner = inner->below;
    --t_innerDepth;
}

// Marks the executing thread as part of the run whose holder started the task (when `inRun`).
class RunTaskScope {
  public:
    explicit RunTaskScope(bool inRun) : inRun_(inRun) {
        if (inRun_)
            ++t_runTasks;
    }
    ~RunTaskScope() {
        if (inRun_)
            --t_runTasks;
    }
    RunTaskScope(const RunTaskScope&) = delete;
    RunTaskScope& operator=(const RunTaskScope&) = delete;

  private:
    const bool inRun_;
};
} // namespace

MP_RunLock::MP_RunLock() : locked_(t_runTasks == 0) {
    // A task of a run works for the holder, which waits for it: taking the lock here would wait for the
    // holder and never end, and would put the run's tasks one after another.
    if (locked_) {
        runMutex().lock();
        ++t_runLocks;
        // The first lock the work of a progress report takes (the reporting run holds the ones below).
        if (t_reportLocks != 0 && t_runLocks == t_reportLocks + 1 && !(t_inner && t_inner->report == t_reports))
            beginInnerRun();
    }
}

MP_RunLock::~MP_RunLock() {
    if (locked_) {
        if (--t_runLocks == 0)
            MP_ReleaseKeptTextureMemory();
        runMutex().unlock();
    }
}

bool MP_RunLock::heldByThisThread() { return t_runLocks > 0 || t_runTasks > 0; }

int MP_InnerRunDepth() { return t_innerDepth; }

// Inside a task the thread's run cannot be set aside (the other tasks read it meanwhile): no mark.
MP_ReportScope::MP_ReportScope() : saved_(t_reportLocks) {
    t_reportLocks = t_runTasks == 0 ? t_runLocks : 0;
    ++t_reports;
}

// The inner run lasts as long as the report: work of several calls (a chain on the device, a caller that
// sets the scratch buffer's content in one call and reads it in the next) keeps its state from one to the
// next, and the running kernel gets its own back before it goes on.
MP_ReportScope::~MP_ReportScope() {
    if (t_inner && t_inner->report == t_reports)
        endInnerRun();
    --t_reports;
    t_reportLocks = saved_;
}

namespace {
void runTaskBody(MP_TaskFunc fn, const TaskFuncParams& args, TaskFences& fences, bool inRun) {
    fences.started.load(std::memory_order_acquire);
    {
        const RunTaskScope scope(inRun);
        fn(args);
    }
    fences.finished.fetch_add(1, std::memory_order_release);
}

// How long a waiter whose last tasks are still running checks for their end before it sleeps: a batch's
// tasks end within microseconds of one another, and waking a sleeping thread costs more than that here.
constexpr std::chrono::microseconds kWaitSpin{50};
} // namespace

bool MP_StartTask(MP_TaskFunc fn, const TaskFuncParams& args) {
    if (MP_UI_GetAbort())
        return false;
    std::shared_ptr<TaskFences> fences = taskFences();
    fences->started.fetch_add(1, std::memory_order_release);
    StartedTasks& list = startedTasks();
    if (!list.group)
        list.group = std::make_shared<TaskGroup>();
    list.group->pending.fetch_add(1, std::memory_order_relaxed);
    auto* task = new EngineTask(fn, args, std::move(fences), list.group, MP_RunLock::heldByThisThread());
    list.tasks.push_back(task);
    queuedTasks().fetch_add(1, std::memory_order_relaxed);
    QThreadPool::globalInstance()->start(task);
    return true;
}

// The waiter does not sit idle while its tasks queue for a worker: it takes back every task of its own that
// no worker has begun (the last started first, as the workers take the first) and runs it itself, then
// waits for the ones running elsewhere. A task it runs may start and await tasks of its own: the list is
// taken out before, so such a nested wait sees only those.
void MP_WaitForAllTasks() {
    StartedTasks& list = startedTasks();
    std::vector<EngineTask*> tasks;
    tasks.swap(list.tasks);
    std::shared_ptr<TaskGroup> group;
    group.swap(list.group);
    if (group) {
        QThreadPool* pool = QThreadPool::globalInstance();
        for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
            if (pool->tryTake(*it))
                (*it)->execute();
        const auto spinEnd = std::chrono::steady_clock::now() + kWaitSpin;
        while (group->pending.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < spinEnd) {
        }
        if (group->pending.load(std::memory_order_acquire) > 0) {
            std::unique_lock<std::mutex> lock(group->mutex);
            group->ended.wait(lock, [&] { return group->pending.load(std::memory_order_acquire) == 0; });
        }
    }
    for (EngineTask* t : tasks)
        t->release();
    taskFences()->finished.load(std::memory_order_acquire);
}

uint8_t* MP_GetScratchBuffer(size_t size) {
    const MP_RunLock lock;
    if (size <= g_scratchSize)
        return g_scratch;
    MP_DropBuffer(g_scratch);
    g_scratch = static_cast<uint8_t*>(MP_AllocOwnBuffer(size));
    g_scratchSize = g_scratch ? size : 0;
    return g_scratch;
}

void MP_FreeScratchBuffer() {
    const MP_RunLock lock;
    MP_DropBuffer(g_scratch);
    g_scratch = nullptr;
    g_scratchSize = 0;
}

size_t MP_GetScratchSize() {
    const MP_RunLock lock;
    return g_scratchSize;
}

void MP_ZeroBuffer(void* buffer, size_t bytes) {
    if (!buffer || bytes == 0)
        return;
    // Below a megabyte the tasks would cost more than they save.
    constexpr size_t kChunk = size_t(256) << 10;
    if (bytes < 4 * kChunk || MP_UI_GetThreadCount() <= 1) {
        std::memset(buffer, 0, bytes);
        return;
    }
    ZeroJob job{static_cast<uint8_t*>(buffer), bytes, kChunk};
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &job};
    const size_t chunks = (bytes + kChunk - 1) / kChunk;
    if (chunks > static_cast<size_t>(std::numeric_limits<int>::max()) || !MP_RunSlices(zeroSlice, tmpl, int(chunks)))
        std::memset(buffer, 0, bytes); // a refused start (abort) leaves slices undone
}

int MP_SliceEnd(int k, int n, int taskCount) {
    const int e = static_cast<int>(static_cast<float>(k) * static_cast<float>(n) / static_cast<float>(taskCount));
    return std::min(n, e);
}

bool MP_RunSlices(MP_TaskFunc fn, TaskFuncParams& tmpl, int n) {
    const int T = std::max(1, MP_UI_GetThreadCount());
    bool complete = true;
    int prev = 0;
    for (int k = 1; k <= T; ++k) {
        const int end = (k == T) ? n : MP_SliceEnd(k, n, T);
        if (end > prev) {
            tmpl.firstRow = prev;
            tmpl.endRow = end;
            complete = MP_StartTask(fn, tmpl) && complete;
            prev = end;
        }
    }
    MP_WaitForAllTasks();
    return complete;
}

bool MP_RunTableTasks(MP_TaskFunc fn, TaskFuncParams& tmpl) {
    const int T = std::max(1, MP_UI_GetThreadCount());
    bool complete = true;
    int prev = 0;
    for (int k = 1; k <= T; ++k) {
        const int end = std::min(MP_TABLE_SIZE, static_cast<int>(k * 65536.0 / T));
        if (end > prev) {
            tmpl.firstRow = prev;
            tmpl.endRow = end;
            complete = MP_StartTask(fn, tmpl) && complete;
            prev = end;
        }
    }
    MP_WaitForAllTasks();
    return complete;
}

int MP_BatchCount(int height, int taskCount, int rowsPerTask) {
    return std::max(1, height / (taskCount * std::max(1, rowsPerTask)));
}

bool MP_RunRowBatches(MP_TaskFunc fn, TaskFuncParams& tmpl, int height, int cadence, int rowsPerTask) {
    const int T = std::max(1, MP_UI_GetThreadCount());
    const int B = MP_BatchCount(height, T, rowsPerTask);
    const float h = static_cast<float>(height);
    bool complete = true;
    int prev = 0;
    for (int j = 0; j < B; ++j) {
        const float batchStart = static_cast<float>(j) * h / static_cast<float>(B);
        for (int k = 1; k <= T; ++k) {
            const float inBatch = static_cast<float>(k) * h / static_cast<float>(T * B);
            int end = std::min(height, static_cast<int>(inBatch + batchStart));
            // The single-precision sum may land just below the last row; the last task always ends there.
            if (j == B - 1 && k == T)
                end = height;
            if (end > prev) {
                tmpl.firstRow = prev;
                tmpl.endRow = end;
                complete = MP_StartTask(fn, tmpl) && complete;
                prev = end;
            }
        }
        MP_WaitForAllTasks();
        if (MP_KernelProgress.step >= 0 && cadence > 0 && j % cadence == 0 && height > 0) {
            const float value =
                static_cast<float>(prev) / h * MP_KernelProgress.scale + MP_KernelProgress.offset;
            MP_ReportProgress(MP_KernelProgress.step, value);
        }
    }
    return complete;
}

bool MP_NeedsFullRowTask(const Params* params, int layerSlot) {
    if (params->geometry_needed != 0)
        return true;
    // Non-finite or out-of-range ids act as the normal method, without an undefined conversion.
    const int method = MP_LayerMethodId(params->p[layerSlot][0]);
    const float opacity = MP_LayerOpacity(params, layerSlot);
    return method > 0 || opacity < 1.0f;
}
