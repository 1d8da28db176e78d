// One post-processing stack (a preset): an ordered list of operators, each naming one pixel kernel with its
// parameter slots, the preset's name, category and file, and the pipeline that runs the stack on the two
// work buffers shared by every stack (the main buffer holds the processed result, the thumbnail buffer the
// preset tiles' previews).
#pragma once

#include "engine/mp_params.h"

#include <QPixmap>
#include <QString>
#include <QtGlobal>

#include <vector>

class CExposureSeries;

// One parameter slot of an operator. eType: 0 slider, 1 position, 2 spline, 3 colour, 4 line, 5 layer,
// 6 geometry.
struct SParameter {
    int eType = 0;
    float pfValues[MP_MAX_PARAMETERSETS] = {};
};

// One operator of a stack. Slot k is the kernel's Params slot k; an operator has at most MP_MAX_PARAMETER
// slots.
struct SOperator {
    QString Kernel; // "MP_calcPixel" + the kernel's name
    quint32 id = 0; // operatorId(Kernel); lives in memory only
    QString label;  // display text, filled by the post-processing dock, never stored in the preset file
    int eType = 0;  // 0 tonemapping, 1 enhance, 2 geometry, 3 exposure, 4 color, 5 smooth, 6 artwork
    bool bActive = true;
    int iprecalcSmooth = 0;
    bool bReadBWPoint = false;
    bool bCalcBW = false;
    bool bCalcGradation = false;
    bool bPano = false; // never in preset files
    std::vector<SParameter> parameters;
};

// The identifier of an operator in the docks.
quint32 operatorId(const QString& kernel);

// The shared settings of the post-processing dock that every run takes over: the grey conversion, the film
// type with its intensity and grain, and the film-type table. The dock implements it and installs itself;
// with none installed a run keeps the stack's own values and the film table has no rows.
class IPostProcessingDockSettings {
  public:
    static constexpr int kFilmRowSize = 17;

    virtual ~IPostProcessingDockSettings() = default;
    virtual float greyColor() const = 0;      // relative value of the grey conversion's "Farbton" slider
    virtual float greySaturation() const = 0; // its "Intensität" slider
    virtual int filmType() const = 0;         // current index of the "Filmtyp" box (-1 when empty)
    virtual float filmIntensity() const = 0;  // film "Intensität" slider
    virtual float filmGrain() const = 0;      // "Körnung" slider
    virtual int filmTableRows() const = 0;
    // Row `row` of the film table (kFilmRowSize values); false when there is no such row.
    virtual bool filmTableRow(int row, float values[kFilmRowSize]) const = 0;

    // The installed settings or null. install returns the ones installed before (not owned).
    static IPostProcessingDockSettings* current();
    static IPostProcessingDockSettings* install(IPostProcessingDockSettings* settings);
};

class CPostProcessing {
  public:
    CPostProcessing();
    virtual ~CPostProcessing();

    void setName(const QString& name) { m_name = name; }
    void setCategory(const QString& category) { m_category = category; }
    void setFileName(const QString& path) { m_filePath = path; }
    const QString& fileName() const { return m_filePath; }
    const QString& category() const { return m_category; }

    void setGreyScaleColor(float value) { m_greyColor = value; }
    void setGreyScaleSaturation(float value) { m_greySaturation = value; }
    void setFilmType(int type) { m_filmType = type; }
    void setExposureSeries(CExposureSeries* series) { m_series = series; }
    void setStructureDetection(int type, float v0, float v1, float v2, float v3, float v4, bool flag, int c0,
                               int c1, int c2, int c3);

    // m_name unchanged for category "user", else its translation in context "PPPreset".
    QString displayName() const;
    // The display name, prefixed with the "PPPresetCategory" translation of the category and a blank when
    // there is a category that the name does not already contain (ignoring case).
    QString fullDisplayName() const;

    // The largest preset file that is read. The factory presets hold about 3 KB; even a dozen operators
    // whose every slot carries a full 256-point curve stay below it. A file beyond it is no preset.
    static constexpr qint64 kMaxPresetFileSize = 2 * 1024 * 1024;
    // Whether the path names a file that may be read as a preset: a regular file (links followed; a named
    // pipe or a device would hold the reader) of at most kMaxPresetFileSize bytes.
    static bool isReadablePresetFile(const QString& path);
    // Reads the preset file at path once: opened without blocking (a pipe or a device is refused, not
    // waited on), and only a regular file of at most kMaxPresetFileSize bytes is read, as the descriptor
    // holds it. Every later look at the preset goes to these bytes, never to the name again (someone may put
    // another file in its place meanwhile). `missing` tells a name with nothing at it.
    static bool readPresetFile(const QString& path, QByteArray* out, bool* missing = nullptr);
    // The most operators a preset file may hold. The factory presets hold three at most; a stack put together
    // by hand in the post-processing dock, or joined from two presets in the combination window, holds a few
    // dozen at the very most. Every operator runs once for each tile preview and each change of the picture,
    // so a file with thousands of them (a 1.4 MB file holds ten thousand) would hold the window for seconds,
    // with slow kernels for minutes: a file beyond this bound is no preset.
    static constexpr int kMaxPresetOperators = 256;
    // Why the file at path cannot be taken as a preset, as a console text, or an empty text when it can: no
    // readable preset file (isReadablePresetFile), or more operators than kMaxPresetOperators, counted as
    // load() reads them. The test that the presets dock's start-up, the preset import and the check of a
    // received project share.
    static QString presetFileProblem(const QString& path);
    // The same for the bytes of a preset file, for a reader that holds them already (read relative to a
    // folder it holds open). They are examined in a private copy in the temporary folder; when none can be
    // made, that is the problem.
    static QString presetTextProblem(const QByteArray& text);
    // Whether the stack holds more operators than a preset file may: such a stack is never written
    // (save/saveAs refuse it), since no reader would take the file.
    bool isBeyondOperatorBound() const { return m_operators.size() > size_t(kMaxPresetOperators); }

    // Reads the preset file m_filePath. A missing file gives an empty stack. Returns false (with
    // lastError()) when the file exists but is no readable preset file (isReadablePresetFile), cannot be
    // read as INI or holds more than kMaxPresetOperators operators; the stack is then left as it was.
    bool load();
    // Appends the operators of another preset file; name, category, time stamp and m_filePath stay.
    bool loadFrom(const QString& path);
    // Writes the stack to m_filePath (save) or to path (saveAs, m_filePath unchanged). The file is written
    // through the staged writer (a new file of its own beside the target, put in place only when every write
    // succeeded, never through a link at the name, the mode taken only from the user's own file); false
    // (with lastError()) and the old file untouched otherwise, and without any write for a stack beyond the
    // operator bound (isBeyondOperatorBound).
    bool save();
    bool saveAs(const QString& path);
    const QString& lastError() const { return m_lastError; }

    // Layer state of operator i for the dock's layer icons: 4 out of range or without slots; otherwise a
    // layer slot sets 1 (blend mode not 0) or 0, and each geometry slot with a mask adds 2.
    int operatorFlags(int i) const;

    // --- the shared work buffers -------------------------------------------------------------------------

    // Fits (wantWidth, wantHeight) to the source by FitInto, (re)allocates the main or thumbnail buffer for
    // that size unless it already has it, and resamples the whole source into it. When the memory cannot
    // be had the user is told (a critical box on the interface thread, an error line on progress step 5
    // elsewhere), the buffer is freed (size -1 x -1) and false comes back.
    static bool allocateBuffer(const uint16_t* source, int sourceWidth, int sourceHeight, int wantWidth,
                               int wantHeight, bool thumbnail);
    static void freeBuffers();
    static uint16_t* fullBuffer();
    static void fullBufferSize(int& width, int& height);
    static uint16_t* thumbnailBuffer();
    static void thumbnailBufferSize(int& width, int& height);
    static QPixmap bufferPixmap(bool frameColour, bool thumbnail);
    static QPixmap bufferHistogram(int width, int height, int luminance, int red, int green, int blue,
                                   int cumulative);

    // Runs the stack in place on the thumbnail buffer (thumbnail true) or the main buffer. fullWidth and
    // fullHeight are the full-resolution size of the picture. Returns at once when the buffer was never
    // allocated.
    void Process(int fullWidth, int fullHeight, bool thumbnail);
    // The film-type pass in place on a buffer (width x height).
    void applyFilmType(int fullWidth, int fullHeight, bool thumbnail, uint16_t* buffer, int width, int height);

    // Chain flags of operator i (write the source to the device, read the result back), as Process passes
    // them to the runner.
    bool isOperatorKernelActive(const SOperator& op) const;
    bool previousKernelOnCPU(int i) const;
    bool nextKernelOnCPU(int i) const;

    std::vector<SOperator> m_operators;
    QString m_name;
    QString m_category;
    QString m_filePath;
    bool m_bAppendOnLoad = false;
    bool m_bRecalculate = false;
    bool m_bModified = false;
    bool m_bSharedSettingsChanged = false;
    quint32 m_timeStamp = 0;
    float m_greyColor = 0.0f;
    float m_greySaturation = 0.0f;
    int m_structureType = 0;
    float m_structureValues[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int m_structureColors[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    bool m_structureFlag = false;
    int m_filmType = 0;
    float m_filmIntensity = 0.0f;
    float m_filmGrain = 0.0f;
    CExposureSeries* m_series = nullptr;

  private:
    void syncFromPostProcessingDock();
    void fillHeader(Params& p, int width, int height, int fullWidth, int fullHeight, bool depthMap) const;
    void runOperator(int i, int done, int n, bool thumbnail, uint16_t* buffer, int width, int height,
                     int fullWidth, int fullHeight);
    static void drawAbortPicture(uint16_t* buffer, int width, int height);

    QString m_lastError;
};
