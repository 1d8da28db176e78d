// Running a stack: the shared work buffers, Process with its grey conversion, operator steps and
// tone-mapping detail passes, the chain flags and the abort picture.
#include "pipeline/CPostProcessing.h"

#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_console.h"
#include "engine/mp_greyconvert.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/exposure/CExposureSeries.h"
#include "model/exposure/IExposure.h"
#include "model/services/CModelProgress.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/stencil_repair.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One interleaved picture of three 16-bit channels per pixel. A null pointer with sizes of -1
// means there is no picture, and the accessors hand these values out unchanged.
struct WorkBuffer {
    uint16_t* data = nullptr;
    int width = -1;
    int height = -1;
};

// File-wide, so every CPostProcessing instance works on the same two pictures. Allocating through
// one instance replaces what another one would read.
WorkBuffer g_main;
WorkBuffer g_thumbnail;
// A single zero depth value that fillHeader points to when the series has no depth map, so that
// the kernels always receive a valid address and a size of at least 1 x 1.
uint16_t g_emptyDepthMap[1] = {0};

const char* const kLocalContrast = "MP_calcPixelLocalContrast";
const char* const kBWPoint = "MP_calcPixelbwpoint";
const char* const kGradation = "MP_calcPixelGradationLagrange";
const char* const kSubSharpen = "MP_calcPixelSubSharpen";
const char* const kSubDeNoise = "MP_calcPixelSubDeNoiseAverage";

bool onCPU(const char* kernel) {
    return MP_IsCPUOnlyKernel(kernel) != 0;
}

// The byte array has to stay a named local, because the kernel name is passed on as a pointer into
// it.
bool onCPU(const QString& kernel) {
    const QByteArray name = kernel.toLatin1();
    return onCPU(name.constData());
}

// Clears the parameter slots only. The header fields set by fillHeader, such as loop step,
// luminance weights and depth map, stay valid for the next pass.
void clearSlots(Params& p) {
    std::memset(p.p, 0, sizeof(p.p));
}

void setLayer(Params& p, int slot, float opacity) {
    p.p[slot][0] = 0.0f;
    p.p[slot][1] = opacity;
}

// Writes six (x, y) pairs with x evenly spaced from 0 to 1. For k = 3 the pair lands in elements 6
// and 7 with x = 0.6. Elements from 12 on keep what they held.
void setCurve(Params& p, int slot, const float (&y)[6]) {
    for (int k = 0; k < 6; ++k) {
        p.p[slot][2 * k] = 0.2f * float(k);
        p.p[slot][2 * k + 1] = y[k];
    }
}

// Copies the operator's slot `index` into Params slot `target`, or clears it when the operator lacks it.
void copySlot(Params& p, int target, const SOperator& op, int index) {
    // Callers may pass a geometry slot that the operator does not have, including a negative one.
    // It ends in the clearing branch, so no values of an earlier pass remain in the target.
    if (index >= 0 && index < int(op.parameters.size()) && index < MP_MAX_PARAMETER)
        std::memcpy(p.p[target], op.parameters[size_t(index)].pfValues, sizeof(p.p[target]));
    else
        std::memset(p.p[target], 0, sizeof(p.p[target]));
}

// Works in place: the same buffer is source and target. `write` is set when the newest pixels are
// in host memory, `read` when the step that follows needs them there. Between two device kernels
// both can be false, which saves the copies.
int run(const char* name, uint16_t* buffer, int width, int height, Params& p, int step, float offset, float scale,
        bool write, bool read) {
    return OpenCLManager::instance()->executeKernel(name, width, height, buffer, buffer, 6, 6, &p, step, offset,
                                                    scale, write, read);
}

// The dialog is tried only on the application's own thread. The short-circuit keeps any other
// thread from calling showCriticalError, and the text then goes to the progress messages, as it
// also does when the dialog reports false.
void reportAllocationFailure() {
    const QString title = QCoreApplication::translate("IExposure", "Kritischer Fehler");
    const QString text = QCoreApplication::translate("IExposure", "Es steht nicht genug Arbeitsspeicher zur Verfügung.");
    const QCoreApplication* app = QCoreApplication::instance();
    const bool interfaceThread = app && QThread::currentThread() == app->thread();
    if (!interfaceThread || !IMainWindowServices::current()->showCriticalError(title, text))
        CModelProgress::message(5, text, 2);
}

} // namespace

// --- work buffers -----------------------------------------------------------------------------------------

bool CPostProcessing::allocateBuffer(const uint16_t* source, int sourceWidth, int sourceHeight, int wantWidth,
                                     int wantHeight, bool thumbnail) {
    // Fills the chosen work buffer with the source scaled to the wanted size as adjusted by
    // FitInto. This has to succeed before Process has anything to work on. Invalid sizes return
    // early and leave the previous picture in place.
    WorkBuffer& b = thumbnail ? g_thumbnail : g_main;
    if (!source || sourceWidth <= 0 || sourceHeight <= 0)
        return false;
    int w = wantWidth;
    int h = wantHeight;
    FitInto(w, h, sourceWidth, sourceHeight);
    if (w <= 0 || h <= 0)
        return false;
    // A buffer of the right size is reused. Otherwise the old one is released before the new one
    // is requested, so both never exist together, and the entry is reset at once so that a failed
    // allocation leaves "no picture" and not a dangling pointer.
    if (!b.data || b.width != w || b.height != h) {
        MP_FreeBuffer(b.data);
        b = WorkBuffer();
        uint16_t* data = MP_AllocImage16(w, h, 3);
        if (!data) {
            reportAllocationFailure();
            return false;
        }
        b.data = data;
    }
    MP_UI_zoomPreviewPicture(float(w), float(h), float(w), float(sourceWidth), float(sourceHeight), 0.0f, 0.0f,
                             float(sourceWidth), float(sourceHeight), source, b.data);
    // The size is recorded only here; after a new allocation it stays at -1 until the pixels are
    // filled in.
    b.width = w;
    b.height = h;
    return true;
}

// Both entries are reset after the release, so later calls to Process, bufferPixmap and
// bufferHistogram find a null pointer and return early.
void CPostProcessing::freeBuffers() {
    MP_FreeBuffer(g_main.data);
    MP_FreeBuffer(g_thumbnail.data);
    g_main = WorkBuffer();
    g_thumbnail = WorkBuffer();
}

// The buffer keeps ownership. The pointer becomes invalid with freeBuffers, or when allocateBuffer
// is called for another size.
uint16_t* CPostProcessing::fullBuffer() {
    return g_main.data;
}

void CPostProcessing::fullBufferSize(int& width, int& height) {
    width = g_main.width;
    height = g_main.height;
}

uint16_t* CPostProcessing::thumbnailBuffer() {
    return g_thumbnail.data;
}

void CPostProcessing::thumbnailBufferSize(int& width, int& height) {
    width = g_thumbnail.width;
    height = g_thumbnail.height;
}

// Besides rendering the picture this sets the global frame colour: taken from the picture's border
// when `frameColour` is true, otherwise the neutral grey 46. Without a buffer, or when rendering
// fails with `frameColour` true, the frame colour stays as it was.
QPixmap CPostProcessing::bufferPixmap(bool frameColour, bool thumbnail) {
    const WorkBuffer& b = thumbnail ? g_thumbnail : g_main;
    if (!b.data)
        return QPixmap();
    QPixmap pixmap = RenderRGB16Pixmap(b.data, b.width, b.height, b.width, b.height);
    if (frameColour && !pixmap.isNull()) {
        // The border colour is read from raw bytes, so the image is first brought into a fixed
        // layout of four bytes per pixel.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        uint8_t r = 0, g = 0, bl = 0;
        MP_GetBorderColor(image.width(), image.height(), image.constBits(), &r, &g, &bl);
        IExposure::setFrameColor(r, g, bl);
    } else if (!frameColour) {
        IExposure::setFrameColor(46, 46, 46);
    }
    return pixmap;
}

QPixmap CPostProcessing::bufferHistogram(int width, int height, int luminance, int red, int green, int blue,
                                         int cumulative) {
    if (!g_main.data)
        return QPixmap();
    return RenderHistogram(g_main.data, g_main.width, g_main.height, width, height, luminance, red, green, blue,
                           cumulative);
}

// --- the run ----------------------------------------------------------------------------------------------

void CPostProcessing::syncFromPostProcessingDock() {
    // Without a dock the members keep their current values, so a run is possible without that part
    // of the interface.
    const IPostProcessingDockSettings* dock = IPostProcessingDockSettings::current();
    if (!dock)
        return;
    m_greyColor = dock->greyColor();
    m_greySaturation = dock->greySaturation();
    m_filmType = dock->filmType();
    m_filmIntensity = dock->filmIntensity();
    m_filmGrain = dock->filmGrain();
}

// Clears the whole structure first, slots and luminance range included, so callers must set those
// afterwards. The depth map is passed as a bare address and must stay alive until the kernels have
// run.
void CPostProcessing::fillHeader(Params& p, int width, int height, int fullWidth, int fullHeight,
                                 bool depthMap) const {
    std::memset(&p, 0, sizeof(Params));
    p.loopstep = MP_UI_GetLoopstep();
    MP_UI_GetLuminanceWeights(&p.lumr, &p.lumg, &p.lumb);
    const int fullSide = std::max(fullWidth, fullHeight);
    // Ratio of the longer sides: an 800 x 533 buffer of a 4000 x 2667 picture gives 0.2. An
    // unknown full size counts as unscaled, 1.0.
    p.previewscalingfactor = fullSide > 0 ? float(std::max(width, height)) / float(fullSide) : 1.0f;
    p.kernel_exponent = MP_UI_GetKernelExp();
    if (depthMap) {
        if (m_series && m_series->m_pDepthMap && m_series->m_iDepthMapWidth > 0 && m_series->m_iDepthMapHeight > 0) {
            p.depthmapwidth = m_series->m_iDepthMapWidth;
            p.depthmapheight = m_series->m_iDepthMapHeight;
            p.depthmap = uint64_t(reinterpret_cast<uintptr_t>(m_series->m_pDepthMap));
        } else {
            p.depthmapwidth = 1;
            p.depthmapheight = 1;
            p.depthmap = uint64_t(reinterpret_cast<uintptr_t>(g_emptyDepthMap));
        }
    }
}

// Judges the kernel by the operator's slots alone; the header stays zero. The chain functions use
// the answer to pass over kernels that do no work.
bool CPostProcessing::isOperatorKernelActive(const SOperator& op) const {
    Params p;
    std::memset(&p, 0, sizeof(Params));
    const int slotCount = std::min(int(op.parameters.size()), MP_MAX_PARAMETER);
    for (int k = 0; k < slotCount; ++k)
        copySlot(p, k, op, k);
    const QByteArray name = op.Kernel.toLatin1();
    return MP_IsKernelActive(name.constData(), &p);
}

// Finds the step that last changed the pixels before operator i. Within an operator the stages run
// as local contrast, kernel, black and white point, gradation, so looking backwards they are
// tested in reverse. With nothing before it the answer is true, because the picture then lies in
// host memory.
bool CPostProcessing::previousKernelOnCPU(int i) const {
    for (int j = std::min(i, int(m_operators.size())) - 1; j >= 0; --j) {
        const SOperator& op = m_operators[size_t(j)];
        if (!op.bActive)
            continue;
        if (op.bCalcGradation)
            return onCPU(kGradation);
        if (op.bCalcBW)
            return onCPU(kBWPoint);
        if (isOperatorKernelActive(op))
            return onCPU(op.Kernel);
        if (op.iprecalcSmooth > 0)
            return onCPU(kLocalContrast);
    }
    return true;
}

// Counterpart of previousKernelOnCPU, testing the stages in running order. After the last operator
// the answer is true, so the finished picture is brought back to host memory.
bool CPostProcessing::nextKernelOnCPU(int i) const {
    for (int j = std::max(i + 1, 0); j < int(m_operators.size()); ++j) {
        const SOperator& op = m_operators[size_t(j)];
        if (!op.bActive)
            continue;
        if (op.iprecalcSmooth > 0)
            return onCPU(kLocalContrast);
        if (isOperatorKernelActive(op))
            return onCPU(op.Kernel);
        if (op.bCalcBW)
            return onCPU(kBWPoint);
        if (op.bCalcGradation)
            return onCPU(kGradation);
    }
    return true;
}

// Runs up to four stages on the buffer: local-contrast pre-pass, the operator's kernel, black and
// white point, gradation. Each stage takes its `write` flag from the stage that ran before it and
// its `read` flag from the one after it, so adding or moving a stage means adjusting its
// neighbours' flags and the two chain functions.
void CPostProcessing::runOperator(int i, int done, int n, bool thumbnail, uint16_t* buffer, int width, int height,
                                  int fullWidth, int fullHeight) {
    const SOperator& op = m_operators[size_t(i)];
    const QByteArray nameBytes = op.Kernel.toLatin1();
    const char* name = nameBytes.constData();
    const int slotCount = std::min(int(op.parameters.size()), MP_MAX_PARAMETER);
    const auto slotExists = [&](int k) { return k >= 0 && k < slotCount; };
    const int step = thumbnail ? -1 : 5;
    float w = 0.0f;

    // 1. Header.
    Params p;
    fillHeader(p, width, height, fullWidth, fullHeight, true);
    if (op.bReadBWPoint)
        MP_GetMinMaxLuminance(float(width), float(height), buffer, &p.lummin, &p.lummax);

    // 2. The geometry slot and the layer slot before it.
    const int g = MP_GetGeometrySlot(name);

    const bool kernelActive = isOperatorKernelActive(op);
    const bool prePass = op.iprecalcSmooth > 0;

    // 3. Local-contrast pre-pass.
    if (prePass) {
        clearSlots(p);
        p.p[0][0] = 0.4f;
        p.p[1][0] = 0.0f;
        setCurve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 1.0f});
        // The layer opacity sits in the slot before the geometry slot. When the operator has none,
        // the pre-pass works at the full 100.
        setLayer(p, 3, slotExists(g - 1) ? op.parameters[size_t(g - 1)].pfValues[1] : 100.0f);
        if (slotExists(g))
            copySlot(p, 4, op, g);
        // The pre-pass is followed by the first stage of this operator that really runs, and only
        // if there is none by the next operator.
        bool read;
        if (kernelActive)
            read = onCPU(name);
        else if (op.bCalcBW)
            read = onCPU(kBWPoint);
        else if (op.bCalcGradation)
            read = onCPU(kGradation);
        else
            read = nextKernelOnCPU(i);
        run(kLocalContrast, buffer, width, height, p, step, thumbnail ? 0.0f : float(done) / float(n),
            thumbnail ? 0.0f : 0.5f / float(n), previousKernelOnCPU(i), read);
        // The pre-pass has used half of this operator's progress share. With done = 1 and n = 4 it
        // covers 0.25 to 0.375, and the kernel gets the rest up to 0.5.
        w = 0.5f;
    }

    // 4. The operator's own slots.
    for (int k = 0; k < slotCount; ++k)
        copySlot(p, k, op, k);

    // 5. Progress message.
    if (!thumbnail)
        CModelProgress::message(5, op.label, 0, (float(done) + w) / float(n));

    // 6. Chain flags of the kernel.
    const bool write = prePass ? onCPU(kLocalContrast) : previousKernelOnCPU(i);
    bool read;
    if (op.bCalcBW)
        read = onCPU(kBWPoint);
    else if (op.bCalcGradation)
        read = onCPU(kGradation);
    else
        read = nextKernelOnCPU(i);

    // 7. The kernel.
    if (MP_IsToneMappingKernel(name)) {
        const int t = std::max(0, MP_UI_GetTMRepeat());
        const int m = std::max(0, MP_UI_GetTMMultiple());
        // The operator's remaining share is cut into P parts: 20 for the main pass and the m
        // repeats, 2t for the sharpen and denoise pairs, 1 for the closing sharpen. With t = 2 and
        // m = 1, P is 25: main pass 0 to 19, repeat 19 to 20, pairs 20 to 24, closing pass 24 to
        // 25.
        const float P = float(2 * t + 21);
        const float Q = thumbnail ? 0.0f : (1.0f - w) / float(n) / P;
        const float R = thumbnail ? 0.0f : (float(done) + w) / float(n);
        // Has to be taken now, because the repeats below set both slots to zero while the sharpen
        // passes still need the value.
        const float detail = std::max(p.p[3][0], p.p[4][0]);
        if (m > 0) {
            const float v = p.p[1][0];
            // Lowers the strength of the main pass when repeats follow: 0.5 becomes about 0.33,
            // while 0 and 1 stay unchanged.
            p.p[1][0] = v * std::pow(v, 2.71f) + v * (1.0f - v);
        }
        // Only the last pass of the sequence may use `read`. While repeats or detail passes are
        // still to come, the picture stays where it is.
        run(name, buffer, width, height, p, step, R, float(20 - m) * Q, write, t == 0 && m == 0 ? read : false);
        for (int j = 0; j < m; ++j) {
            p.p[0][0] = 0.0f;
            // Each repeat moves the strength halfway towards 0.5: from 0.33 it goes to about 0.41,
            // then 0.46.
            p.p[1][0] = p.p[1][0] * 0.5f + 0.25f;
            p.p[3][0] = 0.0f;
            p.p[4][0] = 0.0f;
            copySlot(p, 7, op, g);
            run(name, buffer, width, height, p, step, float(20 - m + j) * Q + R, Q, false, j == m - 1 && t == 0);
        }
        if (t > 0) {
            // The divisor for the rising strength k / D. For t = 2 it is 3.4, so the passes use
            // about 0.29 and 0.59; for t = 20 it is 14 and the last pass reaches about 1.43.
            const float D = (1.7f - float(t - 2) / 18.0f) * float(t);
            for (int k = 1; k <= t; ++k) {
                p.p[0][0] = detail;
                p.p[1][0] = float(k) / D;
                copySlot(p, 2, op, g);
                run(kSubSharpen, buffer, width, height, p, step, float(18 + 2 * k) * Q + R, Q, false, false);
                copySlot(p, 2, op, g);
                run(kSubDeNoise, buffer, width, height, p, step, float(19 + 2 * k) * Q + R, Q, false, false);
            }
            // The closing sharpen keeps detail and strength of the last pair and hands the picture
            // on with the `read` flag held back until now.
            copySlot(p, 2, op, g);
            run(kSubSharpen, buffer, width, height, p, step, float(2 * t + 20) * Q + R, Q, false, read);
        }
    } else {
        run(name, buffer, width, height, p, step, thumbnail ? 0.0f : (float(done) + w) / float(n),
            thumbnail ? 0.0f : (1.0f - w) / float(n), write, read);
    }

    // 8. Black and white point.
    if (op.bCalcBW) {
        clearSlots(p);
        // The range is measured again because the kernel has changed the picture; the gradation
        // stage then inherits these values in the header.
        MP_GetMinMaxLuminance(float(width), float(height), buffer, &p.lummin, &p.lummax);
        // Looks back for the stage that really ran last: an inactive kernel is passed over in
        // favour of the pre-pass, and without that the previous operator counts.
        const bool bwWrite = kernelActive ? onCPU(name) : prePass ? onCPU(kLocalContrast) : previousKernelOnCPU(i);
        const bool bwRead = op.bCalcGradation ? onCPU(kGradation) : nextKernelOnCPU(i);
        run(kBWPoint, buffer, width, height, p, -1, 0.0f, 0.0f, bwWrite, bwRead);
    }

    // 9. Gradation.
    if (op.bCalcGradation) {
        clearSlots(p);
        setCurve(p, 0, {0.0f, 0.15f, 0.4f, 0.6f, 0.8f, 1.0f});
        setLayer(p, 1, 100.0f);
        if (slotExists(g))
            copySlot(p, 2, op, g);
        // The same search as for the black and white point, with that stage itself as the nearest
        // predecessor.
        const bool gWrite = op.bCalcBW       ? onCPU(kBWPoint)
                            : kernelActive   ? onCPU(name)
                            : prePass        ? onCPU(kLocalContrast)
                                             : previousKernelOnCPU(i);
        run(kGradation, buffer, width, height, p, -1, 0.0f, 0.0f, gWrite, nextKernelOnCPU(i));
    }
}

// Runs the whole stack in place on a buffer that allocateBuffer has filled. Thumbnail runs leave
// busy and abort flags, progress, the project state and m_bModified alone. Since the result
// overwrites the input, the buffer has to be filled afresh before the next run.
void CPostProcessing::Process(int fullWidth, int fullHeight, bool thumbnail) {
    WorkBuffer& b = thumbnail ? g_thumbnail : g_main;
    if (!b.data || b.width <= 0 || b.height <= 0)
        return;
    const bool log = !thumbnail && MP_UI_GetPlayback() == 0;

    // 1.
    if (!thumbnail) {
        if (log)
            MP_Console("BEGIN\n");
        MP_UI_SetBusy(1);
        // A request left over from before this run must not turn its result into the abort
        // picture.
        MP_UI_SetAbort(0);
        IMainWindowServices::current()->markProjectModified();
    }
    // 2.
    syncFromPostProcessingDock();

    // 3.
    const int panorama = MP_UI_GetPanoramaMode();
    uint16_t* buffer = b.data;
    const int width = b.width;
    const int height = b.height;
    // Panorama mode is switched off for buffers below 500 pixels on either side. The saved mode is
    // put back in step 10, so an early return added in between would leave the global setting
    // changed.
    if (width < 500 || height < 500)
        MP_UI_SetPanoramaMode(0);
    const double start = MP_TimeNow();

    // 4.
    if (MP_UI_GetFilmTypeMode() == 0) {
        if (log)
            MP_Console("Prcoess Filmtype (Pre) --------------------------------------------\n");
        applyFilmType(fullWidth, fullHeight, thumbnail, buffer, width, height);
    }

    // 5. Grey conversion.
    if (log)
        MP_Console("Grey Conversion ---------------------------------------------------\n");
    {
        Params p;
        fillHeader(p, width, height, fullWidth, fullHeight, true);
        MP_GetMinMaxLuminance(float(width), float(height), buffer, &p.lummin, &p.lummax);
        // Both flags are true for the two passes here, because the code around them works directly
        // on the buffer in host memory: the range measurement before and MP_ConvertBW after.
        run(kBWPoint, buffer, width, height, p, -1, 0.0f, 0.0f, true, true);

        const float saturation = std::max(0.0f, m_greySaturation);
        p.p[0][0] = 0.15f;
        // Falls as the saturation rises: 0 gives 0.25, 0.25 gives 0.125 and 1 gives 0. The clamp
        // above keeps the square root from receiving a negative value.
        p.p[1][0] = 0.25f - 0.25f * std::sqrt(saturation);
        setCurve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        setLayer(p, 3, 100.0f);
        std::memset(p.p[4], 0, sizeof(p.p[4]));
        run(kLocalContrast, buffer, width, height, p, -1, 0.0f, 0.0f, true, true);

        const double convStart = MP_TimeNow();
        MP_ConvertBW(m_greyColor * 6.0f, m_greySaturation * 2.5f, buffer, buffer, width, height);
        MP_Console("%11.4f ms Conversion\n", MP_TimeSince(convStart));
    }

    // 6. Operators.
    if (log)
        MP_Console("Post-Processing ---------------------------------------------------\n");
    // Only active operators count, so progress moves evenly: of three operators with one switched
    // off, the two others report 0.5 and 1.0.
    int n = 0;
    for (const SOperator& op : m_operators)
        n += op.bActive ? 1 : 0;
    n = std::max(n, 1);
    int done = 0;
    for (int i = 0; i < int(m_operators.size()); ++i) {
        if (!m_operators[size_t(i)].bActive)
            continue;
        runOperator(i, done, n, thumbnail, buffer, width, height, fullWidth, fullHeight);
        if (!thumbnail)
            CModelProgress::progress(5, float(done + 1) / float(n));
        ++done;
    }
    // 7.
    if (!thumbnail)
        CModelProgress::progress(5, 1.0f);

    // 8.
    if (MP_UI_GetFilmTypeMode() != 0) {
        if (log)
            MP_Console("Prcoess Filmtype (Post) -------------------------------------------\n");
        applyFilmType(fullWidth, fullHeight, thumbnail, buffer, width, height);
    }
    // The spot repairs of the spot-repair window, on the main result of the window's own series only.
    if (!thumbnail && MP_UI_GetStencilActive() == 1 && m_series && m_series == IMainWindowServices::current()->series())
        ApplyStencilRepair(buffer, width, height);
    // 9.
    if (!thumbnail)
        m_bModified = false;

    // 10.
    MP_UI_SetPanoramaMode(panorama);
    if (log)
        MP_Console("END\n");
    const double ms = MP_TimeSince(start);
    MP_Console("%11.4f ms Process()\n", ms);
    if (HDRStatistic* statistic = IMainWindowServices::current()->statistic()) {
        // Converting a NaN or a value beyond the int range is undefined in C++, so such times are
        // recorded as 0. Fractions are cut off: 1234.9 becomes 1234.
        const int whole = std::isfinite(ms) && ms >= 0.0 && ms < 2147483647.0 ? int(ms) : 0;
        statistic->add(QStringLiteral("m_iHighestPPCalcTime"), whole);
    }

    // 11.
    if (thumbnail)
        return;
    MP_UI_SetBusy(0);
    if (MP_UI_GetAbort() == 1) {
        MP_FreeScratchBuffer();
        // Six bytes per pixel, all 0x2E, make each channel 0x2E2E = 11822, the 16-bit equivalent
        // of the grey 46 that bufferPixmap uses for the frame.
        std::memset(buffer, 0x2E, size_t(width) * size_t(height) * 6);
        drawAbortPicture(buffer, width, height);
        IMainWindowServices::current()->setResultReady(true);
        IMainWindowServices::current()->setRefreshSuppressed(true);
    }
    MP_UI_SetAbort(0);
}

// Draws over a buffer that Process has already filled with grey. Both parts are clipped to the
// picture, so it may be smaller than the icon or the text band.
void CPostProcessing::drawAbortPicture(uint16_t* buffer, int width, int height) {
    // 1. The stop icon, blended half and half.
    QImage icon(QStringLiteral(":/images/Stop-256.png"));
    if (!icon.isNull()) {
        icon = icon.convertToFormat(QImage::Format_RGB32);
        const int left = width / 2 - icon.width() / 2;
        // Placed 64 pixels above the centre to leave room for the text. In a picture 1000 high, a
        // 256-pixel icon covers rows 308 to 563, and the text band starts at 514.
        const int top = height / 2 - icon.height() / 2 - 64;
        for (int y = 0; y < icon.height(); ++y) {
            const int ty = top + y;
            if (ty < 0 || ty >= height)
                continue;
            const QRgb* line = reinterpret_cast<const QRgb*>(icon.constScanLine(y));
            for (int x = 0; x < icon.width(); ++x) {
                const int tx = left + x;
                // Pure black counts as transparent, as the conversion to RGB32 leaves no usable
                // alpha.
                if (tx < 0 || tx >= width || (line[x] & 0xFFFFFF) == 0)
                    continue;
                uint16_t* px = buffer + (size_t(ty) * size_t(width) + size_t(tx)) * 3;
                const int c[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
                // The 8-bit value is raised to the 16-bit range and averaged with the background:
                // 255 on 11822 gives (65280 + 11822) / 2 = 38551.
                for (int ch = 0; ch < 3; ++ch)
                    px[ch] = uint16_t((c[ch] * 256 + int(px[ch])) / 2);
            }
        }
    }

    // 2. and 3. The text; drawing text needs the application's font system.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // As wide as the buffer, so that a column of the text image is also the column of the picture.
    QImage text(width, 100, QImage::Format_RGB32);
    if (text.isNull())
        return;
    text.fill(QColor(0, 0, 0));
    {
        // The inner block ends the painter before the image's lines are read.
        QPainter painter(&text);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setFont(QFont(QStringLiteral("Arial"), 28));
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, width - 1, 99), Qt::AlignHCenter | Qt::AlignVCenter,
                         QCoreApplication::translate("postprocessing", "Berechnung abgebrochen"));
    }
    const int top = height / 2 + 14;
    for (int y = 0; y < 100; ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= height)
            continue;
        const QRgb* line = reinterpret_cast<const QRgb*>(text.constScanLine(y));
        uint16_t* row = buffer + size_t(ty) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            if ((line[x] & 0xFFFFFF) == 0)
                continue;
            const int c[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            for (int ch = 0; ch < 3; ++ch) {
                const int old = row[3 * x + ch];
                // The text is white on black, so a channel value is coverage and colour at once,
                // and smoothed edges fade into the background. On 11822, full white gives 65071
                // and an edge value of 128 gives 5911 + 16384 = 22295. The sum stays below 2^24
                // and so fits an int.
                row[3 * x + ch] = uint16_t(((256 - c[ch]) * old + c[ch] * c[ch] * 256) / 256);
            }
        }
    }
}
