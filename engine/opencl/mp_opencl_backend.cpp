// The OpenCL back-end of OpenCLManager: loading the runtime, measuring a device, building the kernel
// program, launching kernels in packs of rows, and the device runner that runs a kernel over the whole image
// (through the two persistent buffers of a chain) or in bands of 500 rows.
#include "mp_opencl_manager.h"

#include "../mp_console.h"
#include "../mp_progress.h"
#include "../mp_run_state.h"
#include "../mp_settings.h"
#include "../mp_tasks.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr int kBandHeight = 500; // output rows of one band
// The whole structure goes to the device as raw bytes, so its layout has to match what the kernels
// read from argument 4.
constexpr size_t kParamsBytes = sizeof(Params);
// A device reporting 268435456 bytes is entered as 268304384. A report of 131072 or less gives
// zero or a negative size, which init refuses.
constexpr double kAllocReserve = 131072.0; // bytes kept back from a device's largest allocation
// Upper limit for the work-group width, whatever the device reports; the groups of a launch are
// one row high.
constexpr unsigned kMaxGroupWidth = 256;
constexpr const char* kSeparator = "_____________________________________________________________";

// Guards the uses of a mode as an index into devices_ and limits_; a value that is neither device
// mode must not reach those arrays.
bool isDeviceMode(int mode) {
    return mode == MP_CALCMODE_OPENCL_CPU || mode == MP_CALCMODE_OPENCL_GPU;
}

// Every mode other than the GPU one gives the CPU type, so callers test isDeviceMode first.
cl_device_type deviceType(int mode) {
    return mode == MP_CALCMODE_OPENCL_GPU ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_CPU;
}

// Milliseconds as the integer of the start-up lines; a clock that misbehaves cannot overflow the cast.
int wholeMs(double ms) {
    // Written as a negated comparison so that NaN gives 0 as well, along with zero and negative
    // times.
    if (!(ms > 0.0))
        return 0;
    // Values at or above the largest int are cut to it, since casting a double outside the int
    // range is undefined.
    return ms < 2147483647.0 ? static_cast<int>(ms) : 2147483647;
}

} // namespace

// --- the device runner
// ----------------------------------------------------------------------------------------

// Runs kernels on the device of the run's mode with the manager's context, queue and program.
class OpenCLDeviceRunner : public MP_DeviceRunner {
  public:
    // The manager creates the runner and owns it, so the plain pointer stays valid for the
    // runner's whole life.
    explicit OpenCLDeviceRunner(OpenCLManager* m) : m_(m) {}

    int runWhole(const MP_DeviceRun& run) override;
    int runBands(const MP_DeviceRun& run) override;
    // Gives 0 when no chain image is on the device; otherwise the exact size that
    // downloadChainImage expects.
    size_t chainImageBytes() const override;
    int downloadChainImage(uint16_t* host, size_t bytes) override;
    void releaseChain() override;

    // The manager's device state of a running kernel while an inner run works (mp_run_state.h).
    static void* setAsideRunState(OpenCLManager* m);
    // Takes ownership of `state` and deletes it on every path, so a state can be brought back
    // once.
    static void bringBackRunState(OpenCLManager* m, void* state);

  private:
    // A reference into the manager, not a copy: after another loadLibrary the runner calls through
    // the new pointers at once.
    const MP_OpenCLApi& api() const { return m_->api_; }
    // Releases the events of the last run and empties both lists.
    void clearEvents();
    // Creates a buffer; a failed creation prints its checkErr line and gives null. `failure` receives -1 for
    // a device that is out of memory and -6 for any other refusal.
    cl_mem createBuffer(cl_context context, cl_mem_flags flags, size_t bytes, int& failure);
    // Sets the caller's handle to null, so a second call on the same variable does nothing.
    void releaseBuffer(cl_mem& buffer);
    // Makes the persistent buffer of `slot` hold exactly `bytes`; true when it was created anew.
    bool ensurePersistent(int slot, cl_context context, size_t bytes, int& failure);
    void releasePersistent();
    cl_kernel createKernel(cl_program program, const char* name);
    // Sets the five arguments every kernel takes and, when `table` is not null, the sixth.
    bool setArgs(cl_kernel kernel, cl_uint width, cl_uint rows, cl_mem in, cl_mem out, cl_mem params,
                 cl_mem table);
    // Makes and fills the buffer of a run's table (null when the run has none). The upload ends before
    // this returns, so no later event list has to wait for it.
    cl_mem uploadTable(cl_context context, cl_command_queue queue, const MP_DeviceRun& run, int& failure);
    // Reads a kernel's output once its events are done; false (after the error line) on failure.
    bool readAfterKernel(cl_command_queue queue, cl_mem buffer, size_t offset, size_t bytes, void* host);
    // Ends whatever was enqueued; a failure becomes -6 unless an earlier one is already recorded.
    void flushAndFinish(cl_command_queue queue, int& failure);

    OpenCLManager* m_;
};

// Both lists have to be empty before a run enqueues anything: waitEvents_ is handed to every
// launch and kernelEvents_ to the read, and an event left from an earlier run would become a
// dependency of this one.
void OpenCLDeviceRunner::clearEvents() {
    if (api().clReleaseEvent) {
        for (cl_event e : m_->waitEvents_)
            if (e)
                api().clReleaseEvent(e);
        for (cl_event e : m_->kernelEvents_)
            if (e)
                api().clReleaseEvent(e);
    }
    // The lists are emptied even when the runtime has no clReleaseEvent; the handles are then
    // dropped without a release.
    m_->waitEvents_.clear();
    m_->kernelEvents_.clear();
}

// Tries the creation whatever `failure` already holds, so a caller can make several buffers in a
// row and test `failure` once at the end. The caller owns the buffer it gets.
cl_mem OpenCLDeviceRunner::createBuffer(cl_context context, cl_mem_flags flags, size_t bytes, int& failure) {
    cl_int err = CL_SUCCESS;
    cl_mem buffer = api().clCreateBuffer(context, flags, bytes, nullptr, &err);
    m_->lastError_ = err;
    m_->checkErr(err, "clCreateBuffer");
    // A buffer that was not created would reach the kernel as a null argument; every refusal therefore
    // ends the device run, out of memory (-4) as -1, the others as -6.
    if (err != CL_SUCCESS || !buffer) {
        // The first failure wins: when the input buffer fails with -1 and the parameter buffer
        // then fails for another reason, the run still returns -1. A null buffer that comes with
        // CL_SUCCESS counts as -6.
        if (failure == 0)
            failure = err == CL_MEM_OBJECT_ALLOCATION_FAILURE ? -1 : -6;
        // A handle that arrives together with an error is given back here, because the caller sees
        // null and could not release it.
        if (buffer)
            api().clReleaseMemObject(buffer);
        return nullptr;
    }
    return buffer;
}

// Accepts null, which lets the end of a run release all its buffers without asking which of them
// were made. lastError_ is overwritten with the result of the release.
void OpenCLDeviceRunner::releaseBuffer(cl_mem& buffer) {
    if (!buffer)
        return;
    m_->lastError_ = api().clReleaseMemObject(buffer);
    m_->checkErr(m_->lastError_, "clReleaseMemObject");
    // Cleared even when the release reports an error, so the handle is not released twice.
    buffer = nullptr;
}

// The result tells the caller that the slot's former content is gone. It is also true when the
// creation failed, so `failure` has to be looked at before the buffer is used.
bool OpenCLDeviceRunner::ensurePersistent(int slot, cl_context context, size_t bytes, int& failure) {
    // A reference to the member itself: releaseBuffer and the assignment below change the
    // manager's slot.
    cl_mem& buffer = m_->persistent_[slot];
    // A buffer of another size belongs to an earlier image: it is made anew for this one.
    if (buffer && m_->persistentBytes_[slot] == bytes)
        return false;
    // The old buffer goes before the new one is requested, so the two need not fit on the device
    // together.
    releaseBuffer(buffer);
    // Size and handle change together. If the creation below fails, the slot is left as null with
    // 0 bytes and the next call tries again.
    m_->persistentBytes_[slot] = 0;
    if (slot == m_->inputSlot_)
        m_->chainOnDevice_ = false; // the chain's image went with the old input buffer
    // Readable and writable for kernels, because the two slots swap roles after a run that keeps
    // its output on the device.
    buffer = createBuffer(context, CL_MEM_READ_WRITE, bytes, failure);
    if (buffer)
        m_->persistentBytes_[slot] = bytes;
    return true;
}

// inputSlot_ and outputSlot_ keep their values: with both slots empty it makes no difference which
// of them serves as input next.
void OpenCLDeviceRunner::releasePersistent() {
    releaseBuffer(m_->persistent_[0]);
    releaseBuffer(m_->persistent_[1]);
    m_->persistentBytes_[0] = m_->persistentBytes_[1] = 0;
    m_->chainOnDevice_ = false;
}

// Null covers an error code as well as a missing handle. The caller owns the kernel and releases
// it after the queue has finished.
cl_kernel OpenCLDeviceRunner::createKernel(cl_program program, const char* name) {
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = api().clCreateKernel(program, name, &err);
    m_->lastError_ = err;
    if (!m_->checkErr(err, "clCreateKernel") || !kernel)
        return nullptr;
    return kernel;
}

// The argument order is fixed for all kernels: 0 width, 1 rows, 2 input, 3 output, 4 parameters, 5
// table. `rows` is the number of rows in the buffers, which for a band differs from the image
// height.
bool OpenCLDeviceRunner::setArgs(cl_kernel kernel, cl_uint width, cl_uint rows, cl_mem in, cl_mem out,
                                 cl_mem params, cl_mem table) {
    // The codes are combined with OR, so the sum is zero only if every call succeeded. Two
    // different failures mix their bits, for example -38 and -49 give -33; with more than one
    // failure the printed number is no single error code.
    cl_int err = api().clSetKernelArg(kernel, 0, sizeof(cl_uint), &width);
    err |= api().clSetKernelArg(kernel, 1, sizeof(cl_uint), &rows);
    err |= api().clSetKernelArg(kernel, 2, sizeof(cl_mem), &in);
    err |= api().clSetKernelArg(kernel, 3, sizeof(cl_mem), &out);
    err |= api().clSetKernelArg(kernel, 4, sizeof(cl_mem), &params);
    // A kernel without a table has no argument 5 and would refuse the index, so the call is left
    // out for it.
    if (table)
        err |= api().clSetKernelArg(kernel, 5, sizeof(cl_mem), &table);
    m_->lastError_ = err;
    return m_->checkErr(err, "clSetKernelArg");
}

// Null means either that the run has no table or that something failed; `failure` tells the two
// apart. After an earlier failure no buffer is made at all.
cl_mem OpenCLDeviceRunner::uploadTable(cl_context context, cl_command_queue queue, const MP_DeviceRun& run,
                                       int& failure) {
    if (failure != 0 || !run.table || run.tableFloats == 0)
        return nullptr;
    const size_t bytes = run.tableFloats * sizeof(float);
    cl_mem buffer = createBuffer(context, CL_MEM_READ_ONLY, bytes, failure);
    if (!buffer)
        return nullptr;
    // CL_TRUE blocks until the table has been copied. The queue may be out of order, and a
    // non-blocking write without an event could be overtaken by the kernel that reads the table.
    m_->lastError_ = api().clEnqueueWriteBuffer(queue, buffer, CL_TRUE, 0, bytes, run.table, 0, nullptr, nullptr);
    if (!m_->checkErr(m_->lastError_, "clEnqueueWriteBuffer")) {
        failure = -6;
        // Also sets `buffer` to null, so the return below hands out no table after a failed
        // upload.
        releaseBuffer(buffer);
    }
    return buffer;
}

// Despite the bool result the data is not there yet on return: the read is non-blocking, and
// `host` has to stay valid and untouched until flushAndFinish has returned.
bool OpenCLDeviceRunner::readAfterKernel(cl_command_queue queue, cl_mem buffer, size_t offset, size_t bytes,
                                         void* host) {
    cl_event e = nullptr;
    // The kernel events form the wait list, which keeps an out-of-order queue from reading the
    // buffer before the launches have written it. OpenCL wants a null list when the count is 0,
    // hence the test for an empty array.
    m_->lastError_ = api().clEnqueueReadBuffer(queue, buffer, CL_FALSE, offset, bytes, host,
                                               static_cast<cl_uint>(m_->kernelEvents_.size()),
                                               m_->kernelEvents_.isEmpty() ? nullptr : m_->kernelEvents_.data(), &e);
    if (!m_->checkErr(m_->lastError_, "clEnqueueReadBuffer"))
        return false;
    // The read's own event joins the list so that clearEvents releases it with the others.
    m_->kernelEvents_.append(e);
    return true;
}

// Called after failures too: transfers enqueued before the failure still use host memory and
// device buffers, which must not be reused or released until the queue is empty.
void OpenCLDeviceRunner::flushAndFinish(cl_command_queue queue, int& failure) {
    m_->lastError_ = api().clFlush(queue);
    if (!m_->checkErr(m_->lastError_, "clFlush") && failure == 0)
        failure = -6;
    m_->lastError_ = api().clFinish(queue);
    if (!m_->checkErr(m_->lastError_, "clFinish") && failure == 0)
        failure = -6;
}

// Runs one kernel over the full image and gives 0, -1 (out of device memory) or -6 (any other
// failure). Input and output are the persistent buffers; parameters and table get buffers of their
// own that live for this run. An abort is no failure: the run then returns 0 without having read
// its output.
int OpenCLDeviceRunner::runWhole(const MP_DeviceRun& run) {
    const int mode = run.mode;
    cl_context context = m_->context(mode);
    cl_command_queue queue = m_->queue(mode);
    cl_program program = m_->program(mode);
    if (!api().complete() || !context || !queue || !program || !run.params || run.width <= 0 ||
        run.height <= 0)
        return -6;
    // The kernel first: one the program lacks ends the run before any buffer is made or image moved, and
    // leaves a chain's image where it is.
    cl_kernel kernel = createKernel(program, run.name);
    if (!kernel)
        return -6;
    // Buffers of another mode's context cannot serve this one.
    if ((m_->persistent_[0] || m_->persistent_[1]) && m_->chainMode_ != mode)
        releasePersistent();
    // Records whose context the persistent buffers belong to. downloadChainImage picks its queue
    // by this value, and init uses it to decide whether the buffers must go.
    m_->chainMode_ = mode;

    // Both factors are widened first: 50000 x 50000 pixels is 2500000000, too much for a 32-bit
    // int.
    const size_t pixels = static_cast<size_t>(run.width) * static_cast<size_t>(run.height);
    const size_t inBytes = pixels * static_cast<size_t>(run.srcBpp);
    const size_t outBytes = pixels * static_cast<size_t>(run.dstBpp);
    // The slot numbers are kept in locals; the members are swapped at the end of a run that leaves
    // its output on the device.
    const int in = m_->inputSlot_;
    const int out = m_->outputSlot_;

    int failure = 0;
    // A new input buffer has no content, so the result forces an upload below even when the run
    // asks for none.
    const bool inputNew = ensurePersistent(in, context, inBytes, failure);
    ensurePersistent(out, context, outBytes, failure);
    // The parameters get a fresh buffer for each run, released at the end whatever the outcome.
    cl_mem paramsBuffer = createBuffer(context, CL_MEM_READ_ONLY, kParamsBytes, failure);
    cl_mem tableBuffer = uploadTable(context, queue, run, failure);

    // The input comes from the host unless it is the chain's image, already in the input slot.
    const bool upload = run.writeInput || inputNew || !m_->chainOnDevice_;
    // Starts the run with an empty wait list; the two uploads below put their events into it and
    // the launches wait for them.
    clearEvents();
    if (failure == 0) {
        cl_event e = nullptr;
        // A run that continues a chain skips this transfer: the previous kernel's output is
        // already in the input slot.
        if (upload) {
            // Non-blocking, so run.src must stay unchanged until flushAndFinish below has
            // returned.
            m_->lastError_ = api().clEnqueueWriteBuffer(queue, m_->persistent_[in], CL_FALSE, 0, inBytes,
                                                        run.src, 0, nullptr, &e);
            if (!m_->checkErr(m_->lastError_, "clEnqueueWriteBuffer"))
                failure = -6;
            else
                m_->waitEvents_.append(e);
        }
        if (failure == 0) {
            // Reset so that the handle of the image upload cannot be appended a second time.
            e = nullptr;
            m_->lastError_ = api().clEnqueueWriteBuffer(queue, paramsBuffer, CL_FALSE, 0, kParamsBytes,
                                                        run.params, 0, nullptr, &e);
            if (!m_->checkErr(m_->lastError_, "clEnqueueWriteBuffer"))
                failure = -6;
            else
                m_->waitEvents_.append(e);
        }
    }

    if (failure == 0 && !setArgs(kernel, static_cast<cl_uint>(run.width), static_cast<cl_uint>(run.height),
                                 m_->persistent_[in], m_->persistent_[out], paramsBuffer, tableBuffer))
        failure = -6;
    // The launch covers rows 0 to height - 1. A negative pack size is raised to 0 because the cast
    // to unsigned would make it huge; with 0 the launch is refused and the run ends with -6.
    if (failure == 0 &&
        m_->enqueueKernel2D(kernel, 0, static_cast<unsigned>(run.width), static_cast<unsigned>(run.height),
                            static_cast<unsigned>(std::max(run.pixelsPerPack, 0)), queue, run.progressStep,
                            run.progressOffset, run.progressScale) != 0)
        failure = -6;
    // After an abort some packs may not have run, so the output is not fetched and run.dst keeps
    // its content. The caller learns of it from the abort flag, not from the result.
    if (failure == 0 && run.readOutput && MP_UI_GetAbort() == 0) {
        if (!readAfterKernel(queue, m_->persistent_[out], 0, outBytes, run.dst))
            failure = -6;
    }
    // Whatever was enqueued ends before the buffers are touched again.
    flushAndFinish(queue, failure);
    // Released after the queue has finished, when no launch uses the kernel any more.
    m_->lastError_ = api().clReleaseKernel(kernel);
    m_->checkErr(m_->lastError_, "clReleaseKernel");
    clearEvents();

    if (failure == 0) {
        // Fetching the output ends a chain, so both persistent buffers are given back. A run that
        // keeps its output on the device leaves them for its successor.
        if (run.readOutput) {
            releasePersistent();
        } else {
            // This run's output is the next run's input; the old input buffer receives the next output.
            m_->inputSlot_ = (m_->inputSlot_ - 1) & 1;
            // The & 1 folds -1 to 1: slots 0 and 1 become 1 and 0 after one run, and 0 and 1 again
            // after the next.
            m_->outputSlot_ = (m_->outputSlot_ - 1) & 1;
            // From here on the input slot counts as holding an image, and the next run may leave
            // its upload out.
            m_->chainOnDevice_ = true;
        }
    }
    // After a failure nothing moves: the chain's image, if there is one, is still in the input slot, and
    // the runner takes it from there for the CPU.
    releaseBuffer(paramsBuffer);
    // Null when the run had no table; releaseBuffer then does nothing.
    releaseBuffer(tableBuffer);
    return failure;
}

// Cuts the image into bands and sends each with up to `radius` extra rows above and below, so that
// a kernel looking that far up or down finds its neighbours in the buffer. The results are
// collected in host memory and copied to run.dst once every band has succeeded. It uses none of
// the persistent buffers, so an image a chain holds on the device stays there.
int OpenCLDeviceRunner::runBands(const MP_DeviceRun& run) {
    const int mode = run.mode;
    cl_context context = m_->context(mode);
    cl_command_queue queue = m_->queue(mode);
    cl_program program = m_->program(mode);
    if (!api().complete() || !context || !queue || !program || !run.params || run.width <= 0 ||
        run.height <= 0 || run.radius < 0 || run.radius > MP_MAX_KERNEL_HEIGHT)
        return -6;

    const size_t width = static_cast<size_t>(run.width);
    const size_t height = static_cast<size_t>(run.height);
    // The first band after the top starts at row 500 and subtracts the radius from it in unsigned
    // arithmetic; a radius above 500 would wrap around.
    const size_t r = static_cast<size_t>(run.radius);
    const size_t srcRow = width * static_cast<size_t>(run.srcBpp);
    const size_t dstRow = width * static_cast<size_t>(run.dstBpp);

    int failure = 0;
    // Collects the output rows of all bands. Because run.dst is not written before the end, a
    // failure leaves it unchanged, and a later band still reads original rows even if source and
    // destination are the same memory. The buffer is not freed here.
    uint8_t* staging = MP_GetScratchBuffer(height * dstRow);
    if (!staging)
        failure = -1;
    cl_mem inBuffer = nullptr, outBuffer = nullptr, paramsBuffer = nullptr;
    if (failure == 0) {
        // Sized for the largest band, which has the extra rows on both sides: with radius 10 that
        // is 520 rows. All bands share this one buffer.
        inBuffer = createBuffer(context, CL_MEM_READ_ONLY, srcRow * (2 * r + kBandHeight), failure);
        // As many rows as the input buffer, although the extra rows are not read back: the
        // computed rows sit at the same row numbers in both buffers.
        outBuffer = createBuffer(context, CL_MEM_WRITE_ONLY, dstRow * (2 * r + kBandHeight), failure);
        paramsBuffer = createBuffer(context, CL_MEM_READ_ONLY, kParamsBytes, failure);
    }
    // Uploaded once for all bands. It does nothing when a buffer above has failed.
    cl_mem tableBuffer = uploadTable(context, queue, run, failure);
    cl_kernel kernel = nullptr;
    if (failure == 0) {
        kernel = createKernel(program, run.name);
        if (!kernel)
            failure = -6;
    }

    const auto* src = reinterpret_cast<const uint8_t*>(run.src);
    // `k` is the image row at which the band's output begins. The loop is entered with failure ==
    // 0 only, which also guarantees that the kernel exists.
    for (size_t k = 0; failure == 0 && k < height; k += kBandHeight) {
        // Leaves the loop with failure still 0; the abort test after the loop then keeps the
        // unfinished result away from run.dst.
        if (MP_UI_GetAbort() != 0)
            break;
        const bool first = k == 0;
        const size_t top = first ? 0 : k - r; // first image row in the band buffer
        // With 1200 rows and radius 10 the band at k = 0 sends rows 0 to 509 (510 rows), the one
        // at 500 sends rows 490 to 1009 (520 rows), and the one at 1000 sends rows 990 to 1199
        // (210 rows).
        size_t bufferRows = first ? r + kBandHeight : 2 * r + kBandHeight;
        // Fewer than `radius` rows are left below the band, so the buffer ends with the image. For
        // 1005 rows and radius 10 the band at 500 gets 505 + 10 = 515 rows instead of 520.
        if (k + kBandHeight + r > height)
            bufferRows = (height - k) + (first ? 0 : r);
        // Buffer row of the first output row. It is the launch's row offset and the read's offset,
        // so the extra rows on top are neither computed nor fetched.
        const size_t firstComputed = first ? 0 : r;
        // The last band may be shorter: at k = 1000 of 1200 rows it has 200.
        const size_t rows = k + kBandHeight > height ? height - k : kBandHeight;
        // The kernel counts rows from the top of the buffer; this tells it which image row that
        // is, 490 for the band at 500 with radius 10. It changes the caller's structure, which is
        // possible because the previous band's upload of it has ended in flushAndFinish.
        run.params->y_offset = static_cast<int32_t>(top);

        // Drops the events of the previous band, whose commands have all finished.
        clearEvents();
        cl_event e = nullptr;
        // Copies the band with its extra rows to the start of the buffer; what a longer band left
        // behind it stays there, outside the row count given to the kernel.
        m_->lastError_ = api().clEnqueueWriteBuffer(queue, inBuffer, CL_FALSE, 0, bufferRows * srcRow,
                                                    src + top * srcRow, 0, nullptr, &e);
        if (!m_->checkErr(m_->lastError_, "clEnqueueWriteBuffer"))
            failure = -6;
        else
            m_->waitEvents_.append(e);
        if (failure == 0) {
            e = nullptr;
            // Sent again for every band because y_offset differs.
            m_->lastError_ = api().clEnqueueWriteBuffer(queue, paramsBuffer, CL_FALSE, 0, kParamsBytes,
                                                        run.params, 0, nullptr, &e);
            if (!m_->checkErr(m_->lastError_, "clEnqueueWriteBuffer"))
                failure = -6;
            else
                m_->waitEvents_.append(e);
        }
        // The row count is that of the buffer, extra rows included, so the kernel can find the
        // buffer's lower edge.
        if (failure == 0 && !setArgs(kernel, static_cast<cl_uint>(width), static_cast<cl_uint>(bufferRows),
                                     inBuffer, outBuffer, paramsBuffer, tableBuffer))
            failure = -6;
        // Step -1 turns off the progress reports of the launch: its share would refer to one band
        // and start over at 0 each time. The loop reports for the whole image instead.
        if (failure == 0 && m_->enqueueKernel2D(kernel, static_cast<unsigned>(firstComputed),
                                                static_cast<unsigned>(width), static_cast<unsigned>(rows),
                                                static_cast<unsigned>(std::max(run.pixelsPerPack, 0)), queue,
                                                -1, 0.0f, 0.0f) != 0)
            failure = -6;
        if (failure == 0 && MP_UI_GetAbort() == 0) {
            // Skips the extra rows at the top of the device buffer and puts the band at its final
            // place in the image, row `k`.
            if (!readAfterKernel(queue, outBuffer, firstComputed * dstRow, rows * dstRow, staging + k * dstRow))
                failure = -6;
        }
        // The next band reuses the same buffers and changes the parameters, so this one has to be
        // completely finished first.
        flushAndFinish(queue, failure);
        clearEvents();
        if (failure == 0 && run.progressStep >= 0) {
            // The share of rows done; the last band of an image whose height is no multiple of 500 ends at 1.
            const float done =
                static_cast<float>(std::min(k + kBandHeight, height)) / static_cast<float>(height);
            // Maps the share into the part of the progress bar this run was given: with scale 0.5
            // and offset 0.25 the reports end at 0.75.
            MP_ReportProgress(run.progressStep, done * run.progressScale + run.progressOffset);
        }
    }

    // An aborted run leaves the destination as it was: the staging buffer holds rows of earlier runs
    // wherever the bands stopped.
    if (failure == 0 && MP_UI_GetAbort() == 0)
        std::memcpy(run.dst, staging, height * dstRow);

    // Null when a buffer failed before the kernel was made or when the program lacks it.
    if (kernel) {
        m_->lastError_ = api().clReleaseKernel(kernel);
        m_->checkErr(m_->lastError_, "clReleaseKernel");
    }
    // Reached by failed and aborted runs too; buffers that were not made are null and are passed
    // over.
    releaseBuffer(inBuffer);
    releaseBuffer(outBuffer);
    releaseBuffer(paramsBuffer);
    releaseBuffer(tableBuffer);
    return failure;
}

// The size is that of the input slot, because the swap after a run has made its output the next
// input.
size_t OpenCLDeviceRunner::chainImageBytes() const {
    if (!m_->chainOnDevice_ || !m_->persistent_[m_->inputSlot_])
        return 0;
    return m_->persistentBytes_[m_->inputSlot_];
}

// Copies the chain's image to the host with a blocking read, so `host` is filled on return. The
// image also stays on the device until releaseChain or a later run gives it up. Gives 0 or -6.
int OpenCLDeviceRunner::downloadChainImage(uint16_t* host, size_t bytes) {
    cl_command_queue queue = m_->queue(m_->chainMode_);
    cl_mem buffer = m_->persistent_[m_->inputSlot_];
    if (!m_->chainOnDevice_ || !buffer || !queue || !host) {
        // No OpenCL call has been made at this point; the code is chosen so that the log line
        // looks like that of a failed read. lastError_ is left alone.
        m_->checkErr(CL_INVALID_MEM_OBJECT, "clEnqueueReadBuffer");
        return -6;
    }
    // The size must match exactly. A smaller host buffer is refused as well, rather than filled
    // with part of the image.
    if (bytes != m_->persistentBytes_[m_->inputSlot_]) {
        m_->checkErr(CL_INVALID_VALUE, "clEnqueueReadBuffer");
        return -6;
    }
    // Uses the queue of chainMode_, the mode whose context the buffer was created in.
    m_->lastError_ = api().clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes, host, 0, nullptr, nullptr);
    if (!m_->checkErr(m_->lastError_, "clEnqueueReadBuffer"))
        return -6;
    return 0;
}

void OpenCLDeviceRunner::releaseChain() {
    releasePersistent();
}

// --- inner runs
// ---------------------------------------------------------------------------------------------------

namespace {
// Holds the handles of a run that is set aside. It has no destructor that releases them, so
// deleting it frees the record and leaves the OpenCL objects alone.
struct DeviceRunState {
    // The manager the handles came from; bringBackRunState compares it before it puts anything
    // back.
    OpenCLManager* owner = nullptr;
    cl_mem persistent[2] = {nullptr, nullptr};
    size_t persistentBytes[2] = {0, 0};
    int inputSlot = 0;
    int outputSlot = 1;
    bool chainOnDevice = false;
    int chainMode = 0;
    bool holdChain = false;
    QVarLengthArray<cl_event, 256> waitEvents;
    QVarLengthArray<cl_event, 256> kernelEvents;
    cl_int lastError = CL_SUCCESS;
};
} // namespace

// Moves the outer run's buffers and events out of the manager and leaves it with empty slots, so
// that the inner run can neither overwrite nor release them. The result is owned by the caller
// until it is handed to bringBackRunState.
void* OpenCLDeviceRunner::setAsideRunState(OpenCLManager* m) {
    auto* s = new DeviceRunState;
    s->owner = m;
    for (int i = 0; i < 2; ++i) {
        s->persistent[i] = m->persistent_[i];
        s->persistentBytes[i] = m->persistentBytes_[i];
        // Without this the inner run would take the outer run's buffer as its own and release it
        // when it ends.
        m->persistent_[i] = nullptr;
        m->persistentBytes_[i] = 0;
    }
    s->inputSlot = m->inputSlot_;
    s->outputSlot = m->outputSlot_;
    s->chainOnDevice = m->chainOnDevice_;
    // chainMode_ is saved but not reset: with both slots null, runWhole finds nothing to release
    // and sets the mode itself.
    s->chainMode = m->chainMode_;
    s->holdChain = m->holdChain_;
    // Copies the handles without retaining the events. The lists in the manager are cleared right
    // after, so one owner remains for each event.
    s->waitEvents = m->waitEvents_;
    s->kernelEvents = m->kernelEvents_;
    s->lastError = m->lastError_;
    m->waitEvents_.clear();
    m->kernelEvents_.clear();
    m->inputSlot_ = 0;
    m->outputSlot_ = 1;
    m->chainOnDevice_ = false;
    m->holdChain_ = false;
    return s;
}

// The counterpart of setAsideRunState: first releases what the inner run left in the manager, then
// restores the saved fields. Doing it the other way round would lose the inner run's handles.
void OpenCLDeviceRunner::bringBackRunState(OpenCLManager* m, void* state) {
    // The unique_ptr deletes the record on the early return as well.
    const std::unique_ptr<DeviceRunState> s(static_cast<DeviceRunState*>(state));
    // A manager made (or made anew) inside the inner run holds no kernel's state of the run around it.
    if (!s || s->owner != m)
        return;
    // What the inner run left on the device is its own.
    const MP_OpenCLApi& api = m->api_;
    // The lists were emptied when the outer run was set aside, so the events found here were added
    // since.
    if (api.clReleaseEvent) {
        for (cl_event e : m->waitEvents_)
            if (e)
                api.clReleaseEvent(e);
        for (cl_event e : m->kernelEvents_)
            if (e)
                api.clReleaseEvent(e);
    }
    // The loop variable is a reference, so the slot itself becomes null. The entry point is tested
    // because the table may have been loaded incompletely.
    for (cl_mem& b : m->persistent_) {
        if (b && api.clReleaseMemObject)
            api.clReleaseMemObject(b);
        b = nullptr;
    }
    // From here the manager looks to the outer run as it did before the interruption, down to the
    // slot numbers and the last error.
    for (int i = 0; i < 2; ++i) {
        m->persistent_[i] = s->persistent[i];
        m->persistentBytes_[i] = s->persistentBytes[i];
    }
    m->inputSlot_ = s->inputSlot;
    m->outputSlot_ = s->outputSlot;
    m->chainOnDevice_ = s->chainOnDevice;
    m->chainMode_ = s->chainMode;
    m->holdChain_ = s->holdChain;
    m->waitEvents_ = s->waitEvents;
    m->kernelEvents_ = s->kernelEvents;
    m->lastError_ = s->lastError;
}

// Gives null when no manager exists, which MP_BringBackDeviceRunState takes as nothing to do.
void* MP_SetAsideDeviceRunState() {
    return OpenCLManager::hasInstance() ? OpenCLDeviceRunner::setAsideRunState(OpenCLManager::instance())
                                        : nullptr;
}

void MP_BringBackDeviceRunState(void* state) {
    if (!state)
        return;
    // Without a manager there is no table of entry points to release the handles with, so the
    // record alone is freed.
    if (!OpenCLManager::hasInstance()) {
        delete static_cast<DeviceRunState*>(state);
        return;
    }
    // Hands over ownership of the state; it must not be used after this call.
    OpenCLDeviceRunner::bringBackRunState(OpenCLManager::instance(), state);
}

// --- the manager's back-end
// -----------------------------------------------------------------------------------

OpenCLManager::OpenCLManager() : runner_(std::make_unique<OpenCLDeviceRunner>(this)) {
    // One event is added for each pack launched, so up to 1024 packs need no further allocation of
    // the list.
    kernelEvents_.reserve(1024);
}

OpenCLManager::~OpenCLManager() {
    // Unregisters the runner before it is destroyed with the manager. A runner that someone else
    // has registered is left in place.
    if (deviceRunner() == runner_.get())
        setDeviceRunner(nullptr);
    // The buffers go before the contexts they were created in. The pointer is tested because the
    // library may not have been loaded.
    if (api_.clReleaseMemObject) {
        for (cl_mem& b : persistent_)
            if (b) {
                api_.clReleaseMemObject(b);
                b = nullptr;
            }
    }
    // Does nothing for a mode that was not initialised, as its handles are null.
    releaseMode(MP_CALCMODE_OPENCL_CPU);
    releaseMode(MP_CALCMODE_OPENCL_GPU);
}

// Brings a mode back to its state before init: objects released, handles null, limits unknown. It
// can be called repeatedly and with an incomplete table. Persistent buffers are not covered, so
// callers release those first.
void OpenCLManager::releaseMode(int mode) {
    if (!isDeviceMode(mode))
        return;
    const bool gpu = mode == MP_CALCMODE_OPENCL_GPU;
    // References, so that the assignments below clear the members.
    cl_program& program = gpu ? gpuProgram_ : cpuProgram_;
    cl_command_queue& queue = gpu ? gpuQueue_ : cpuQueue_;
    cl_context& context = gpu ? gpuContext_ : cpuContext_;
    // Program and queue are released before the context they belong to.
    if (program && api_.clReleaseProgram) {
        lastError_ = api_.clReleaseProgram(program);
        checkErr(lastError_, "clReleaseProgram");
    }
    if (queue && api_.clReleaseCommandQueue) {
        lastError_ = api_.clReleaseCommandQueue(queue);
        checkErr(lastError_, "clReleaseCommandQueue");
    }
    if (context && api_.clReleaseContext) {
        lastError_ = api_.clReleaseContext(context);
        // The different label tells the GPU context from the CPU one in the log.
        checkErr(lastError_, gpu ? "clReleaseContext2" : "clReleaseContext");
    }
    // Cleared whether or not the releases succeeded, so that a later call does not release them
    // again.
    program = nullptr;
    queue = nullptr;
    context = nullptr;
    devices_[mode] = nullptr;
    // Forgets the cached limits, so the next launch in this mode queries the device again.
    limits_[mode] = DeviceLimits();
}

// The manager keeps ownership; callers must not delete the runner.
MP_DeviceRunner* OpenCLManager::openCLRunner() const {
    return runner_.get();
}

// Null for a mode that is not initialised or is no device mode. The runner takes a null context,
// queue or program as a refusal with -6.
cl_context OpenCLManager::context(int mode) const {
    return mode == MP_CALCMODE_OPENCL_CPU ? cpuContext_
                                          : (mode == MP_CALCMODE_OPENCL_GPU ? gpuContext_ : nullptr);
}
cl_command_queue OpenCLManager::queue(int mode) const {
    return mode == MP_CALCMODE_OPENCL_CPU ? cpuQueue_
                                          : (mode == MP_CALCMODE_OPENCL_GPU ? gpuQueue_ : nullptr);
}
cl_program OpenCLManager::program(int mode) const {
    return mode == MP_CALCMODE_OPENCL_CPU ? cpuProgram_
                                          : (mode == MP_CALCMODE_OPENCL_GPU ? gpuProgram_ : nullptr);
}
// Set by init once a device was found, and null again after releaseMode.
cl_device_id OpenCLManager::device(int mode) const {
    return isDeviceMode(mode) ? devices_[mode] : nullptr;
}

// Prints and judges the code it is given, but does not store it: callers set lastError_
// themselves.
bool OpenCLManager::checkErr(int code, const char* label) {
    if (code == CL_SUCCESS)
        return true;
    MP_Console("ERROR checkErr: %s (%d)\r\n", label ? label : "", code);
    return false;
}

// Like checkErr, but follows a failed build with the compiler's log, since the code by itself does
// not say what is wrong in the source.
bool OpenCLManager::checkBuildErr(int code, const char* label, cl_device_id device, cl_program program) {
    if (code == CL_SUCCESS)
        return true;
    MP_Console("ERROR checkBuildErr: %s (%d)\r\n", label ? label : "", code);
    size_t size = 0;
    // The first call asks for the length of the log alone; the second one fetches the text.
    cl_int err = api_.clGetProgramBuildInfo
                     ? api_.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size)
                     : CL_INVALID_OPERATION;
    if (err == CL_SUCCESS && size > 0) {
        // One byte more than reported, filled with zeros, so the text ends even if the runtime
        // does not terminate it.
        std::vector<char> log(size + 1, '\0');
        err = api_.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
        if (err == CL_SUCCESS) {
            MP_Console("%s\r\n", log.data());
            return false;
        }
    }
    // Reached when the length query failed or gave 0, or when the text could not be fetched; the
    // number is the code of the last query.
    MP_Console("(no build log: %d)\r\n", err);
    return false;
}

// Logs found pointers as well as missing ones, so the log shows how far the resolving came.
bool OpenCLManager::checkFuncPtr(const void* pointer, const char* name) {
    MP_Console("%scheckFuncPtr: %s %p\r\n", pointer ? "SUCCESS " : "ERROR ", name ? name : "", pointer);
    return pointer != nullptr;
}

// Has to succeed before setMaxMemAllocSize or init can do anything, because both refuse a table
// that is not complete. False means that the library or one of the 22 entry points is missing.
bool OpenCLManager::loadLibrary() {
    // Emptied first, so that a failed load does not leave pointers of an earlier one in use.
    api_ = MP_OpenCLApi();
    // Tries the name with major version 1 first, which on Linux is the .so.1 file that is present
    // without development packages; the plain name is the second attempt.
    library_.setFileNameAndVersion(libraryName_, 1);
    if (!library_.load()) {
        library_.setFileName(libraryName_);
        if (!library_.load()) {
            MP_Console("OpenCL.dll could not be loaded\r\n");
            return false;
        }
    }
    MP_Console("OpenCL.dll loaded\r\n");

    MP_OpenCLApi loaded;
    bool ok = true;
    // After the first missing entry the remaining ones are skipped and stay null, so the log ends
    // with the name that was not found.
    auto resolve = [&](auto& slot, const char* name) {
        if (!ok)
            return;
        // The target type is taken from the slot, so each address gets the signature declared in
        // the OpenCL headers.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library_.resolve(name));
        ok = checkFuncPtr(reinterpret_cast<const void*>(slot), name);
    };
    resolve(loaded.clGetPlatformIDs, "clGetPlatformIDs");
    resolve(loaded.clGetPlatformInfo, "clGetPlatformInfo");
    resolve(loaded.clGetDeviceIDs, "clGetDeviceIDs");
    resolve(loaded.clGetDeviceInfo, "clGetDeviceInfo");
    resolve(loaded.clCreateContext, "clCreateContext");
    resolve(loaded.clReleaseContext, "clReleaseContext");
    resolve(loaded.clCreateProgramWithSource, "clCreateProgramWithSource");
    resolve(loaded.clBuildProgram, "clBuildProgram");
    resolve(loaded.clGetProgramBuildInfo, "clGetProgramBuildInfo");
    resolve(loaded.clReleaseProgram, "clReleaseProgram");
    resolve(loaded.clCreateCommandQueue, "clCreateCommandQueue");
    resolve(loaded.clReleaseCommandQueue, "clReleaseCommandQueue");
    resolve(loaded.clEnqueueWriteBuffer, "clEnqueueWriteBuffer");
    resolve(loaded.clEnqueueReadBuffer, "clEnqueueReadBuffer");
    resolve(loaded.clCreateBuffer, "clCreateBuffer");
    resolve(loaded.clReleaseMemObject, "clReleaseMemObject");
    resolve(loaded.clCreateKernel, "clCreateKernel");
    resolve(loaded.clSetKernelArg, "clSetKernelArg");
    resolve(loaded.clEnqueueNDRangeKernel, "clEnqueueNDRangeKernel");
    resolve(loaded.clReleaseKernel, "clReleaseKernel");
    resolve(loaded.clFlush, "clFlush");
    resolve(loaded.clFinish, "clFinish");
    // Resolved outside the chain above: a missing clReleaseEvent neither prints a line nor changes
    // the result.
    loaded.clReleaseEvent =
        reinterpret_cast<decltype(loaded.clReleaseEvent)>(library_.resolve("clReleaseEvent"));
    // Stored even when an entry is missing; complete() then gives false, and init and the runs
    // refuse to work.
    api_ = loaded;
    return ok;
}

// Measures the first device of the first platform and stores how large one buffer may be; init
// refuses a mode whose stored size is not above 0. The result is -1 when a query fails or the
// device is ruled out by its version, and 0 otherwise, which includes a device that is present but
// cannot be used.
int OpenCLManager::setMaxMemAllocSize(int mode) {
    MP_Console("%s\r\n", kSeparator);
    MP_Console("OpenCLManager::setMaxMemAllocSize\r\n");
    if (!isDeviceMode(mode))
        return -1;
    // Set to 0 before the first query, so every early return leaves the mode marked as unusable.
    MP_UI_SetMaxMemAllocSize(mode, 0.0);
    if (!api_.complete())
        return -1;
    const cl_device_type type = deviceType(mode);
    MP_Console("Device Type: %d\r\n", static_cast<int>(type));

    // This first call asks for the number of platforms and passes no array.
    cl_uint numPlatforms = 0;
    MP_Console("call clGetPlatformIDs(0, NULL, &num_platforms)\r\n");
    lastError_ = api_.clGetPlatformIDs(0, nullptr, &numPlatforms);
    MP_Console("%d - num_platforms:%u\r\n", lastError_, numPlatforms);
    if (!checkErr(lastError_, "clGetPlatformIDs"))
        return -1;

    // Room for two handles, of which the first is used. numPlatforms is the number installed and
    // may be larger than 2.
    cl_platform_id platforms[2] = {};
    MP_Console("call clGetPlatformIDs(num_entries, platforms, &num_platforms)\r\n");
    lastError_ = api_.clGetPlatformIDs(2, platforms, &numPlatforms);
    MP_Console("%d\r\n", lastError_);
    if (!checkErr(lastError_, "clGetPlatformIDs"))
        return -1;
    if (numPlatforms == 0 || !platforms[0])
        return -1;

    // The same pattern for devices: up to two handles are requested and the first one counts.
    cl_device_id devices[2] = {};
    cl_uint numDevices = 0;
    MP_Console("call clGetDeviceIDs(platforms[0], device_type, num_entries, devices, &num_devices)\r\n");
    lastError_ = api_.clGetDeviceIDs(platforms[0], type, 2, devices, &numDevices);
    MP_Console("%d\r\n", lastError_);
    if (!checkErr(lastError_, "clGetDeviceIDs"))
        return -1;
    if (numDevices == 0 || !devices[0])
        return -1;

    // CL_FALSE to begin with, so an answer that is not filled in counts as unavailable.
    cl_bool available = CL_FALSE;
    MP_Console(
        "call clGetDeviceInfo(devices[0], CL_DEVICE_AVAILABLE , sizeof(available), &available, NULL)\r\n");
    lastError_ =
        api_.clGetDeviceInfo(devices[0], CL_DEVICE_AVAILABLE, sizeof(available), &available, nullptr);
    MP_Console("%d\r\n", lastError_);
    if (!checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_AVAILABLE"))
        return -1;

    cl_bool compilerAvailable = CL_FALSE;
    MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_COMPILER_AVAILABLE  , sizeof(compileravailable), "
               "&compileravailable, NULL)\r\n");
    lastError_ = api_.clGetDeviceInfo(devices[0], CL_DEVICE_COMPILER_AVAILABLE, sizeof(compilerAvailable),
                                      &compilerAvailable, nullptr);
    MP_Console("%d\r\n", lastError_);
    if (!checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_COMPILER_AVAILABLE "))
        return -1;
    // The queries worked, so this is no error, but a device that is unavailable or has no compiler
    // cannot build the program. The stored size stays 0.
    if (!available || !compilerAvailable)
        return 0;

    // Equal to the reserve, so a value the query leaves untouched results in a size of 0.
    cl_ulong maxAlloc = 131072;
    MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof(max_mem_alloc_size), "
               "&max_mem_alloc_size, NULL)\r\n");
    lastError_ =
        api_.clGetDeviceInfo(devices[0], CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof(maxAlloc), &maxAlloc, nullptr);
    MP_Console("%d\r\n", lastError_);
    if (!checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_MAX_MEM_ALLOC_SIZE"))
        return -1;

    char version[512] = {};
    size_t versionSize = 0;
    MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_VERSION, sizeof(device_version), device_version, "
               "&device_version_size_ret)\r\n");
    // One byte is held back from the query, which keeps room for the terminating zero.
    lastError_ =
        api_.clGetDeviceInfo(devices[0], CL_DEVICE_VERSION, sizeof(version) - 1, version, &versionSize);
    MP_Console("%d\r\n", lastError_);
    if (!checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_VERSION"))
        return -1;
    version[sizeof(version) - 1] = '\0';
    // The ten characters cover the prefix and the version number, so "OpenCL 1.0" followed by
    // vendor text matches while "OpenCL 1.1" does not. Version 1.0 devices are turned down because
    // the engine is built against the 1.1 interface.
    if (std::strncmp(version, "OpenCL 1.0", 10) == 0) {
        MP_UI_SetMaxMemAllocSize(mode, 0.0);
        return -1;
    }
    // A device with 1073741824 bytes is stored as 1073610752.
    MP_UI_SetMaxMemAllocSize(mode, static_cast<double>(maxAlloc) - kAllocReserve);
    return 0;
}

// Builds context, queue and program for one mode and registers the runner if that worked.
// loadLibrary and setMaxMemAllocSize have to come first: the one fills the table, the other stores
// the size tested below. Gives 0 or -1.
int OpenCLManager::init(int mode) {
    const double start = MP_TimeNow();
    MP_Console("%s\r\n", kSeparator);
    MP_Console("OpenCLManager::init\r\n");
    if (!isDeviceMode(mode))
        return -1;
    const bool gpu = mode == MP_CALCMODE_OPENCL_GPU;
    MP_Console(gpu ? "Initializing OpenCL: GPU\r\n" : "Initializing OpenCL: CPU\r\n");
    if (!api_.complete())
        return -1;
    // A mode initialised again starts from nothing: the chain's buffers and the old objects go first.
    if (chainMode_ == mode)
        runner_->releaseChain();
    // Comes after releaseChain, because the chain's buffers belong to the context that is released
    // here.
    releaseMode(mode);

    int result = 0;
    cl_platform_id platforms[2] = {};
    cl_uint numPlatforms = 0;
    MP_Console("call clGetPlatformIDs(num_entries, platforms, &num_platforms)\r\n");
    // A failure does not return at once: platforms[0] stays null, and the calls below then report
    // CL_INVALID_PLATFORM.
    lastError_ = api_.clGetPlatformIDs(2, platforms, &numPlatforms);
    checkErr(lastError_, "clGetPlatformIDs");

    char text[512];
    // The answers are not used; the loop shows in the log whether the platform responds. A
    // failure, such as a text longer than the 512 bytes, prints its line and does not change the
    // result.
    for (cl_uint i = 0; i < 5; ++i) {
        MP_Console("call clGetPlatformInfo(platforms[0], 0x0900+i, sizeof(param_value), param_value, "
                   "&param_value_size_ret)\r\n");
        size_t size = 0;
        lastError_ = platforms[0]
                         ? api_.clGetPlatformInfo(platforms[0], 0x0900 + i, sizeof(text), text, &size)
                         : CL_INVALID_PLATFORM;
        checkErr(lastError_, "clGetPlatformInfo");
    }

    cl_device_id devices[2] = {};
    cl_uint numDevices = 0;
    MP_Console("call clGetDeviceIDs(platforms[0], device_type, num_entries, devices, &num_devices)\r\n");
    lastError_ = platforms[0] ? api_.clGetDeviceIDs(platforms[0], deviceType(mode), 2, devices, &numDevices)
                              : CL_INVALID_PLATFORM;
    checkErr(lastError_, "clGetDeviceIDs");
    // Without a device or a positive buffer size everything below is skipped. The negated
    // comparison also refuses NaN.
    if (lastError_ != CL_SUCCESS || !devices[0] || !(MP_UI_GetMaxMemAllocSize(mode) > 0.0))
        result = -1;

    if (result == 0) {
        cl_device_id dev = devices[0];
        // The device report, for the log only.
        cl_uint computeUnits = 0;
        MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(max_compute_units), "
                   "&max_compute_units, NULL)\r\n");
        lastError_ = api_.clGetDeviceInfo(dev, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(computeUnits),
                                          &computeUnits, nullptr);
        if (checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_MAX_COMPUTE_UNITS"))
            MP_Console("Compute units: %u\r\n", computeUnits);

        cl_uint dims = 0;
        MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, "
                   "sizeof(max_work_item_dimensions), &max_work_item_dimensions, NULL)\r\n");
        lastError_ =
            api_.clGetDeviceInfo(dev, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, sizeof(dims), &dims, nullptr);
        if (checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS"))
            MP_Console("Max. workitem dimensions: %u\r\n", dims);

        MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_MAX_WORK_ITEM_SIZES, "
                   "max_work_item_dimensions*sizeof(size_t), max_work_item_sizes, NULL)\r\n");
        // At least one element, so that the query gets a valid array even if the number of
        // dimensions could not be read.
        std::vector<size_t> sizes(std::max<cl_uint>(dims, 1), 0);
        lastError_ = api_.clGetDeviceInfo(dev, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizes.size() * sizeof(size_t),
                                          sizes.data(), nullptr);
        if (checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_MAX_WORK_ITEM_SIZES")) {
            // Joins the sizes with slashes, for example 1024/1024/1024.
            QByteArray joined;
            for (size_t i = 0; i < sizes.size(); ++i) {
                if (i)
                    joined += '/';
                joined += QByteArray::number(static_cast<qulonglong>(sizes[i]));
            }
            MP_Console("Max. workitem sizes: %s\r\n", joined.constData());
        }

        size_t groupSize = 0;
        MP_Console(
            "call clGetDeviceInfo(devices[0], CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(max_work_group_size), "
            "&max_work_group_size, NULL)\r\n");
        lastError_ =
            api_.clGetDeviceInfo(dev, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(groupSize), &groupSize, nullptr);
        if (checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_MAX_WORK_GROUP_SIZE"))
            MP_Console("Max. workgroup size: %zu\r\n", groupSize);

        cl_ulong value = 0;
        MP_Console(
            "call clGetDeviceInfo(devices[0], CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof(max_mem_alloc_size), "
            "&max_mem_alloc_size, NULL)\r\n");
        lastError_ = api_.clGetDeviceInfo(dev, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof(value), &value, nullptr);
        // Bytes divided by 1048576: 268435456 is printed as 256 MB.
        if (checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_MAX_MEM_ALLOC_SIZE"))
            MP_Console("Max. memory allocsize: %f MB\r\n", static_cast<double>(value) / 1048576.0);
        MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(global_mem_size), "
                   "&global_mem_size, NULL)\r\n");
        lastError_ = api_.clGetDeviceInfo(dev, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(value), &value, nullptr);
        checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_GLOBAL_MEM_SIZE");
        MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, "
                   "sizeof(max_constant_buffer_size), &max_constant_buffer_size, NULL)\r\n");
        lastError_ =
            api_.clGetDeviceInfo(dev, CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, sizeof(value), &value, nullptr);
        checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE");
        MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_LOCAL_MEM_SIZE, sizeof(local_mem_size), "
                   "&local_mem_size, NULL)\r\n");
        lastError_ = api_.clGetDeviceInfo(dev, CL_DEVICE_LOCAL_MEM_SIZE, sizeof(value), &value, nullptr);
        checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_LOCAL_MEM_SIZE");

        // Cleared before each text query and queried with one byte less than its size, so the text
        // is terminated and nothing of an earlier answer shows.
        std::memset(text, 0, sizeof(text));
        MP_Console("call clGetDeviceInfo(devices[0], CL_DEVICE_NAME, sizeof(device_name), device_name, "
                   "&device_name_size_ret)\r\n");
        lastError_ = api_.clGetDeviceInfo(dev, CL_DEVICE_NAME, sizeof(text) - 1, text, nullptr);
        if (checkErr(lastError_, "clGetDeviceInfo:CL_DEVICE_NAME"))
            MP_Console("Device: %s\r\n", text);
        std::memset(text, 0, sizeof(text));
        MP_Console(
            "call clGetDeviceInfo(devices[0], CL_DEVICE_OPENCL_C_VERSION, sizeof(device_opencl_version), "
            "device_opencl_version, &device_opencl_version_size_ret)\r\n");
        // Not passed through checkErr: a device that does not answer this query produces no error
        // line and leaves lastError_ as it was.
        if (api_.clGetDeviceInfo(dev, CL_DEVICE_OPENCL_C_VERSION, sizeof(text) - 1, text, nullptr) ==
            CL_SUCCESS)
            MP_Console("%s\r\n", text);

        // Context.
        cl_context& context = gpu ? gpuContext_ : cpuContext_;
        cl_command_queue& queue = gpu ? gpuQueue_ : cpuQueue_;
        cl_program& program = gpu ? gpuProgram_ : cpuProgram_;
        // A list of name and value pairs that ends with 0; it ties the context to the platform the
        // device came from.
        const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                    reinterpret_cast<cl_context_properties>(platforms[0]), 0};
        MP_Console("call clCreateContext(context_properties, 1, devices, NULL, NULL, &err)\r\n");
        cl_int err = CL_SUCCESS;
        context = api_.clCreateContext(properties, 1, &dev, nullptr, nullptr, &err);
        lastError_ = err;
        checkErr(err, "clCreateContext");

        // Queue: out of order where the device allows it.
        err = CL_SUCCESS;
        // With an out-of-order queue commands may overtake each other. That is why uploads,
        // launches and reads are linked by event lists.
        queue = api_.clCreateCommandQueue(context, dev, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, &err);
        // This one error means that the device cannot run commands out of order; the second
        // attempt asks for a plain queue. Other errors go straight to the check below.
        if (err == CL_INVALID_QUEUE_PROPERTIES) {
            MP_Console(
                gpu ? "call clCreateCommandQueue(gpu_context, devices[0], command_queue_properties, &err)\r\n"
                    : "call clCreateCommandQueue(cpu_context, devices[0], command_queue_properties, "
                      "&err)\r\n");
            queue = api_.clCreateCommandQueue(context, dev, 0, &err);
        }
        lastError_ = err;
        checkErr(err, "clCreateCommandQueue");
        if (err != CL_SUCCESS)
            queue = nullptr;

        // Source: the two feature lines, then the program file.
        QByteArray source(
            "#define FEATURE_FILTERLIST_GEOMETRY \r\n#define FEATURE_FILTERLIST_LAYEREFFECT \r\n");
        QFile file(programResource_);
        // Text mode turns line ends into single line feeds before the source is appended to the
        // two feature lines.
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            source += file.readAll();
            file.close();
        } else {
            checkErr(-1, "MP_calc.cl");
        }

        MP_Console("Creating program from source\r\n");
        MP_Console("call clCreateProgramWithSource(cpu_context, 1, strings, lengths, &err)\r\n");
        const char* strings[] = {source.constData()};
        // The length includes the terminating zero.
        const size_t lengths[] = {static_cast<size_t>(source.size()) + 1};
        err = CL_SUCCESS;
        // Without a context the call is skipped and the matching error code is set by hand, so the
        // failure appears in the log in the usual form.
        program = context ? api_.clCreateProgramWithSource(context, 1, strings, lengths, &err) : nullptr;
        if (!context)
            err = CL_INVALID_CONTEXT;
        lastError_ = err;
        checkErr(err, "clCreateProgramWithSource");
        MP_Console("%d ms - clCreateProgramWithSource\r\n", wholeMs(MP_TimeSince(start)));

        // Allows the compiler to compute a * b + c with a faster, less exact instruction, so
        // device results may differ slightly from those of the CPU.
        static const char kOptions[] = "-cl-mad-enable";
        if (gpu)
            MP_Console("call clBuildProgram(gpu_program, 1, devices, \"%s\", NULL, NULL )\r\n", kOptions);
        err =
            program ? api_.clBuildProgram(program, 1, &dev, kOptions, nullptr, nullptr) : CL_INVALID_PROGRAM;
        lastError_ = err;
        // Decides the result of this block. A failed context or program creation ends here too,
        // because a null program is reported as CL_INVALID_PROGRAM.
        if (!checkBuildErr(err, "clBuildProgram", dev, program))
            result = -1;
        devices_[mode] = dev;
    }

    MP_Console("%d ms - OpenCL Init\r\n", wholeMs(MP_TimeSince(start)));
    // Registered after success only; a failed init leaves the runner that was registered before in
    // place.
    if (result == 0)
        setDeviceRunner(runner_.get());
    return result;
}

// Launches the kernel over `rows` rows from `firstRow` in packs of about `pixelsPerPack` pixels.
// The columns are split into a main part, a multiple of the group width, and a narrower rest with
// a group width of its own. Each launch waits for waitEvents_ and adds its event to kernelEvents_.
// Gives 0, also after an abort, or -6.
int OpenCLManager::enqueueKernel2D(cl_kernel kernel, unsigned firstRow, unsigned width, unsigned rows,
                                   unsigned pixelsPerPack, cl_command_queue queue, int progressStep,
                                   float progressOffset, float progressScale) {
    if (MP_UI_GetAbort() == 1)
        return 0;
    // Time of the last progress report, used to space the reports out.
    double clock = MP_TimeNow();
    int result = 0;

    // The limits of the current mode's first device, queried once per mode.
    const int mode = MP_UI_GetCalcMode();
    // The mode is the one currently set, not a parameter, so it has to match the device that
    // `queue` belongs to.
    if (!isDeviceMode(mode) || !api_.complete())
        return -6;
    // A reference to the cached entry of the mode; releaseMode resets it.
    DeviceLimits& limits = limits_[mode];
    if (!limits.known) {
        cl_platform_id platforms[2] = {};
        cl_uint numPlatforms = 0;
        lastError_ = api_.clGetPlatformIDs(2, platforms, &numPlatforms);
        if (!checkErr(lastError_, "clGetPlatformIDs, num_entries") || !platforms[0])
            return -6;
        cl_device_id devices[2] = {};
        cl_uint numDevices = 0;
        lastError_ = api_.clGetDeviceIDs(platforms[0], deviceType(mode), 2, devices, &numDevices);
        if (!checkErr(lastError_, "clGetDeviceIDs, platforms") || !devices[0])
            return -6;
        cl_uint dims = 0;
        lastError_ = api_.clGetDeviceInfo(devices[0], CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, sizeof(dims), &dims,
                                          nullptr);
        if (!checkErr(lastError_, "max_work_item_dimensions") || dims == 0)
            return -6;
        std::vector<size_t> sizes(dims, 0);
        lastError_ = api_.clGetDeviceInfo(devices[0], CL_DEVICE_MAX_WORK_ITEM_SIZES, dims * sizeof(size_t),
                                          sizes.data(), nullptr);
        if (!checkErr(lastError_, "max_work_item_sizes"))
            return -6;
        size_t groupSize = 1;
        lastError_ = api_.clGetDeviceInfo(devices[0], CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(groupSize),
                                          &groupSize, nullptr);
        if (!checkErr(lastError_, "max_work_group_size"))
            return -6;
        limits.maxWorkGroupSize = groupSize;
        limits.maxWorkItemSize0 = sizes[0];
        // Set last, so a query that fails halfway leaves the entry unknown and the next launch
        // asks again.
        limits.known = true;
    }

    // With a device maximum of 1024 the group width is capped at 256.
    const size_t group = std::min<size_t>(limits.maxWorkGroupSize, kMaxGroupWidth);
    // Also limited by the image: a width of 100 gives groups of 100, which leaves no rest columns.
    const size_t local = std::min<size_t>(std::min<size_t>(limits.maxWorkItemSize0, group), width);
    // Happens for an image of width 0 or a device that reports a limit of 0. The return also keeps
    // the division below from dividing by 0.
    if (local == 0) {
        // Nothing fits a group of width 0: the launch is refused as an invalid range.
        lastError_ = CL_INVALID_WORK_GROUP_SIZE;
        checkErr(lastError_, "clEnqueueNDRangeKernel");
        return -6;
    }
    // OpenCL 1.x wants the range to be a multiple of the group size. For width 1000 and groups of
    // 256 the main part is 768 columns, and the other 232 get a pass of their own.
    const size_t mainWidth = (width / local) * local;
    // Computed as double, so that large images do not overflow the product.
    const double pixelsTotal = static_cast<double>(width) * static_cast<double>(rows);
    double pixelsDone = 0.0;

    auto progress = [&]() {
        // A negative step turns reporting off; otherwise at least 100 ms lie between two reports.
        if (progressStep < 0 || MP_TimeSince(clock) < 100.0)
            return;
        clock = MP_TimeNow();
        const double share = pixelsTotal > 0.0 ? pixelsDone / pixelsTotal : 0.0;
        MP_ReportProgress(progressStep, static_cast<float>(share * progressScale + progressOffset));
    };
    // One range: offset (x0, row), size (w, h), groups (groupWidth, 1); then the wait for the queue.
    auto launch = [&](size_t x0, size_t row, size_t w, size_t h, size_t groupWidth) {
        if (h == 0 || w == 0) {
            // A pack of no rows is no valid range; it would never advance.
            lastError_ = CL_INVALID_GLOBAL_WORK_SIZE;
            checkErr(lastError_, "clEnqueueNDRangeKernel");
            result = -6;
            return;
        }
        // The offset makes the kernel's global ids start at this column and row, so each pack
        // addresses its own part of the same buffers.
        const size_t offset[2] = {x0, row};
        const size_t global[2] = {w, h};
        const size_t localSize[2] = {groupWidth, 1};
        cl_event e = nullptr;
        // The wait list holds the uploads of the run. Later packs pass it again, although the
        // uploads have finished by then.
        lastError_ = api_.clEnqueueNDRangeKernel(queue, kernel, 2, offset, global, localSize,
                                                 static_cast<cl_uint>(waitEvents_.size()),
                                                 waitEvents_.isEmpty() ? nullptr : waitEvents_.data(), &e);
        if (!checkErr(lastError_, "clEnqueueNDRangeKernel")) {
            result = -6;
            return;
        }
        // readAfterKernel waits for these events before it fetches the output.
        kernelEvents_.append(e);
        pixelsDone += static_cast<double>(w) * static_cast<double>(h);
        progress();
        // Waiting after each pack gives the abort test in `pass` its effect; otherwise all packs
        // would be queued before the first had finished.
        lastError_ = api_.clFinish(queue);
        if (!checkErr(lastError_, "clFinish"))
            result = -6;
    };
    // A pass over columns x0 .. x0 + w - 1 in packs of pixelsPerPack / w rows.
    auto pass = [&](size_t x0, size_t w, size_t groupWidth) {
        // With 8192 pixels per pack, a pass of 768 columns takes 10 rows at a time and one of 232
        // columns takes 35. The limit to `rows` sends a small image in one launch. pixelsPerPack
        // has to be at least `w`: with fewer the quotient is 0, and launch ends the pass with -6.
        const size_t packRows = std::min<size_t>(pixelsPerPack / w, rows);
        size_t done = 0;
        // Full packs only. For 500 rows in packs of 35 this makes 14 launches and reaches row 490.
        while (done + packRows <= rows && result == 0) {
            launch(x0, firstRow + done, w, packRows, groupWidth);
            done += packRows;
            if (MP_UI_GetAbort() != 0)
                break;
        }
        // The rows that fill no whole pack, the last 10 in that example. Skipped after an abort or
        // a failed launch.
        if (MP_UI_GetAbort() == 0 && done < rows && result == 0)
            launch(x0, firstRow + done, w, rows - done, groupWidth);
    };

    if (MP_UI_GetAbort() == 0)
        pass(0, mainWidth, local);
    // The columns on the right that fill no whole group, with one group per row. Skipped when the
    // main pass failed or was aborted.
    if (mainWidth < width && result == 0 && MP_UI_GetAbort() == 0)
        pass(mainWidth, width - mainWidth, width - mainWidth);
    return result;
}

// Measures nothing in spite of its name and log line: the pack size is set to the fixed value
// 8192.
void OpenCLManager::calcPixelPerKernelPack() {
    MP_Console("%s\r\n", kSeparator);
    MP_Console("Calculating PixelPerKernelPack\r\n");
    MP_UI_SetPixelPerKernelPack(8192);
    // Reads the value back instead of printing the constant, so the log shows what is actually
    // stored.
    MP_Console("MaxPixelPerKernelPack: %d\r\n", MP_UI_GetPixelPerKernelPack());
    MP_Console("%s\r\n", kSeparator);
}
