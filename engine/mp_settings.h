// Engine settings and process-wide state: calculation modes, quality and preview settings, the flags the
// interface raises for the engine, view colours, texture registry, random generator, timer, luminance
// weights and the look-up tables the kernels share.
#pragma once

#include <cstdint>

enum MP_CalcMode {
    MP_CALCMODE_NONE = 0,
    MP_CALCMODE_CPU = 1,
    MP_CALCMODE_OPENCL_CPU = 2,
    MP_CALCMODE_OPENCL_GPU = 3,
};

// --- start-up and shutdown -------------------------------------------------------------------------------
// Both hold the engine's run lock (MP_RunLock, mp_tasks.h), as do the texture registry's allocating and
// freeing calls and MP_UI_CalcZoomTable: they wait for a running kernel.
int MP_UI_Init(const char* texturePath, int taskCount);
void MP_UI_Shutdown();
const char* MP_GetTexturePath();

// --- calculation modes -----------------------------------------------------------------------------------
void MP_UI_SetCalcMode(int mode);
int MP_UI_GetCalcMode();
void MP_UI_SetCalcForceMode(int mode);
int MP_UI_GetCalcForceMode();
void MP_UI_SetMaxMemAllocSize(int mode, double bytes);
double MP_UI_GetMaxMemAllocSize(int mode);
double MP_UI_GetMaxPictureSize(int mode);
int MP_UI_GetThreadCount();

// --- settings --------------------------------------------------------------------------------------------
// Setters clamp where their setting has a range. A float setter keeps the previous value for NaN and for
// either infinity, so no setting ever holds a value that is not finite.
void MP_UI_SetPreviewSize(float megapixels);
float MP_UI_GetPreviewSize();
void MP_UI_SetPreviewMode(int mode);
int MP_UI_GetPreviewMode();
void MP_UI_SetPreviewScale(float scale);
float MP_UI_GetPreviewScale();
void MP_UI_SetKernelExp(float e);
float MP_UI_GetKernelExp();
int MP_UI_GetLoopstep();
float MP_UI_GetOptimizeExponent();
void MP_UI_SetTimingLog(int on);
int MP_UI_GetTimingLog();
void MP_SetAlignOption(int option);
int MP_GetAlignOption();
void MP_UI_SetQuality(float quality);
float MP_UI_GetQuality();
void MP_UI_SetShowBorderPixels(int on);
int MP_UI_GetShowBorderPixels();
int MP_UI_GetPreviewFlag();
void MP_UI_SetSampleRate(float rate);
float MP_UI_GetSampleRate();
void MP_SetRandomSeed(int32_t seed);
int32_t MP_GetRandomSeed();
void MP_UI_SetAnimCount(float count);
float MP_UI_GetAnimCount();
void MP_UI_SetPanoramaMode(int on);
int MP_UI_GetPanoramaMode();
void MP_UI_SetRadiusDisplay(int value);
int MP_UI_GetPreviewDivisor();
void MP_UI_SetLoadFlag(int flag);
void MP_UI_SetAutoDeghost(int on);
int MP_UI_GetAutoDeghost();
void MP_UI_SetTMRepeat(int repeat);
int MP_UI_GetTMRepeat();
void MP_UI_SetGamma(float gamma);
float MP_UI_GetGamma();
void MP_UI_SetCompressionLevel(int level);
int MP_UI_GetCompressionLevel();
void MP_UI_SetOpenMode(int mode);
int MP_UI_GetOpenMode();
void MP_UI_SetProjectFlag(int flag);
int MP_UI_GetProjectFlag();
void MP_UI_SetCompressTemp(int on);
int MP_UI_GetCompressTemp();
void MP_UI_SetMultiThreading(int on);
int MP_UI_GetMultiThreading();
void MP_UI_SetOpenFlag(int flag);
int MP_UI_GetOpenFlag();
void MP_UI_SetFilmTypeMode(int mode);
int MP_UI_GetFilmTypeMode();
void MP_UI_SetPlayback(int on);
int MP_UI_GetPlayback();
void MP_UI_SetPlaybackFrameTime(float ms);
float MP_UI_GetPlaybackFrameTime(); // nothing in the program reads it; for tests
void MP_UI_SetPlaybackStop(int on);
int MP_UI_GetPlaybackStop();
void MP_UI_SetPixelPerKernelPack(int pixels);
int MP_UI_GetPixelPerKernelPack();
void MP_UI_SetSliderValue(float value);
float MP_UI_GetSliderValue(); // nothing in the program reads it; for tests
void MP_UI_SetGammaView(int on);
int MP_UI_GetGammaView();
void MP_UI_SetBackgroundColor(int rgb);
int MP_UI_GetBackgroundColor();
void MP_UI_SetForegroundColor(int rgb);
void MP_UI_SetStyleFactor(float factor);
float MP_UI_GetStyleFactor(); // nothing in the program reads it; for tests
void MP_UI_SetAccentColor(int rgb);
int MP_UI_GetAccentColor(int kind);
void MP_UI_SetBoxColor1(int rgb);
void MP_UI_SetBoxColor2(int rgb);
void MP_UI_SetTMMultiple(int value);
int MP_UI_GetTMMultiple();
void MP_UI_SetMergeFlag(int flag);
void MP_UI_SetBusy(int on);
int MP_UI_GetBusy();
void MP_UI_SetAbort(int on);
int MP_UI_GetAbort();
void MP_UI_SetBatchMode(int mode);
int MP_UI_GetBatchMode();
void MP_UI_SetStencilActive(int on);
int MP_UI_GetStencilActive();
void MP_UI_SetUndoFlag(int flag);
int MP_UI_GetUndoFlag();
void MP_UI_SetPanoramaSource(int on);
int MP_UI_GetPanoramaSource();
float MP_UI_SetLuminanceWeights(float r, float g, float b);
void MP_UI_GetLuminanceWeights(float* r, float* g, float* b);
void MP_GetLuminancePreset(int preset, float* r, float* g, float* b);

// --- zoom table and image size ---------------------------------------------------------------------------
void MP_UI_CalcZoomTable(int kind);
void MP_UI_LimitImageSize(int width, int height, int* widthOut, int* heightOut);

// --- texture registry ------------------------------------------------------------------------------------
constexpr int MP_TEXTURE_SLOTS = 512;
void MP_InitTextures();
int MP_UI_AllocTexture(int slot, int width, int height, int bytesPerPixel, int kind);
// Empties a slot: its memory is freed and it reads as absent (null data, size -1).
void MP_UI_FreeTexture(int slot);
void MP_UI_SetTextureWanted(int slot, int flag);
int MP_UI_GetTextureWanted(int slot);
uint16_t* MP_GetTextureData(int slot);
int MP_GetTextureWidth(int slot);
int MP_GetTextureHeight(int slot);
int MP_GetTextureKind(int slot);
double MP_GetTextureMemory();
void MP_FreeTextures();

// --- random generator and timer --------------------------------------------------------------------------
int MP_Random();
void MP_RandomStep();
void MP_TimerStart();
double MP_TimerElapsed();
double MP_TimeNow();
double MP_TimeSince(double counter);

// --- memory and disk -------------------------------------------------------------------------------------
int MP_ProbeImageCapacity(int width, int height, int bytesPerPixel);
void MP_GetDiskSpace(const char* path, double* totalGiB, double* freeGiB);

// --- scalar helpers --------------------------------------------------------------------------------------
struct MP_Float3 {
    float x, y, z;
};
float MP_FitRatio(int a, int b, int c, int d);
float MP_Fabs(float v);
float MP_Log(float v);
float MP_Log2(float v);
float MP_LogBase(float a, float b);
float MP_Exp(float v);
float MP_Sqrt(float v);
float MP_Pow(float base, float exponent);
float MP_MinF(float a, float b);
float MP_MaxF(float a, float b);
int MP_Min(int a, int b);
int MP_Max(int a, int b);
float MP_Sign(float v);
float MP_ClampF(float v, float lo, float hi);
int MP_Clamp(int v, int lo, int hi);
MP_Float3 MP_Normalize3(float* v);
// Truncation toward zero that stays defined for every float: NaN gives 0, values beyond the int range give the
// nearest int. Slot values come from files and sliders and may be anything.
inline int MP_TruncToInt(float v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// --- diagnostic counters ---------------------------------------------------------------------------------
void MP_ResetDebugCounters();
void MP_PrintDebugCounters();

// --- look-up and work tables -----------------------------------------------------------------------------
constexpr int MP_TABLE_SIZE = 65536;
constexpr int MP_COLORWHEEL_SIZE = 80;
constexpr int MP_WARMUP_SIZE = 250;
constexpr int MP_WEIGHT_TABLE_SIZE = 1001; // offsets -500..500, centre at 500

struct MP_LookupTables {
    float negExp[MP_TABLE_SIZE];  // exp(-i / 65535)
    float sqrtTab[MP_TABLE_SIZE]; // sqrt(i / 65535)
    float logTab[MP_TABLE_SIZE];  // log2(i / 65535 + 1), entry 0 is 0.001
    int zoom[MP_TABLE_SIZE];      // interpolation weights 0..16384
    uint16_t colorWheel[MP_COLORWHEEL_SIZE * MP_COLORWHEEL_SIZE * 3];
    uint16_t warmup[MP_WARMUP_SIZE * MP_WARMUP_SIZE * 3];
};
extern MP_LookupTables MP_Tables;

// Process-wide scratch tables of the kernels; every kernel rebuilds the entries it reads.
extern float MP_WorkTableA[MP_TABLE_SIZE];
extern float MP_WorkTableB[MP_TABLE_SIZE];
extern float MP_WorkTableC[MP_TABLE_SIZE];
extern float MP_WorkTableD[MP_TABLE_SIZE];
extern int MP_WorkTableInt[MP_TABLE_SIZE];
// The second integer work table (F), beside MP_WorkTableInt (E), for the kernels that need two.
extern int MP_WorkTableIntF[MP_TABLE_SIZE];
extern float MP_SpatialWeights[MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE];
