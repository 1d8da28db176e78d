// The loaded exposure series. Here only what the picture import needs of it: the rescaling of a freshly
// loaded bitmap, which depends on no state of a series, so a reload works without a current series.
#pragma once

#include "model/exposure/IExposure.h"
#include "model/exposure/ISequenceFrames.h"
#include "model/project/IProject.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct FIBITMAP;
class CAlignmentThread;
class CExposure;
class CExposureBatch;
class CExposureSeries;
class IRawDevelopmentOptions;

// One entry of a file list to load: the path, the bitmap the loader put there (taken over by the picture
// made from it) and the loader's value (a RAW file's embedded-preview luminance, else -1).
struct SExp {
    QString path;
    FIBITMAP* bitmap = nullptr;
    float value = -1.0f;
    bool damaged = false; // set by LoadExposures: the loader reported the file damaged or incomplete
};
using VecSExp = QVector<SExp>;

// The state a computation depends on, stored before a change and spent by the next change test: the first
// picture's values, the kernel name and the operator parameters.
struct SParameterSnapshot {
    SParameterSnapshot() { Reset(); }
    void Reset();
    void Store(const CExposureSeries& series);
    bool Matches(const CExposureSeries& series) const;

    CExposure* picture;
    float averageLuminance;
    float globalWeight;
    bool active, master, synthetic;
    float exposureValue;
    QString kernelName;
    float parameters[10][256];
};

// What the preparation after loading does, read from the RAW development options.
struct SPreparationPlan {
    bool align = false;
    int firstDetailPass = 2;
    bool shift = false, rotate = false, zoom = false, detail = false, micro = false;
    float radius = 0.0f;   // slider value mapped by PreparationSliderValue
    float accuracy = 0.0f; // likewise
    bool autoCrop = false;
    int interpolation = 0;
    bool severalPasses = false;
    CExposure* only = nullptr; // alignment restricted to this picture
    bool optimiseLatitude = false;
    bool recreateSynthetic = false;
    bool deghost = false;
    float deghostStrength = 0.0f;
};

class CExposureSeries : public IExposure, public IProject, public ISequenceFrames {
  public:
    static constexpr size_t kReserveBytes = 315000000u;

    // Empty, registered as a project participant and current.
    CExposureSeries();
    // Deletes the pictures; no series is current afterwards.
    ~CExposureSeries() override;

    // The series the docks and viewers work on: the one constructed last, null after any series went.
    static CExposureSeries* current();
    // Makes this series the current one again, after another one was made and went.
    void makeCurrent();

    // Project keys and side files (written by the project storage). The save writes the side files of the
    // first picture beside their final names and moves them into place only when all of them were written;
    // false (with the error line on step 9) when anything failed, the old files then untouched. The load
    // reads the side files with m_iProjectPackMode; keys that describe no picture this program can hold, or a
    // side file that is refused, leave the series without pictures.
    bool saveToProject(QSettings* settings, const FolderHandle& dataFolder) override;
    // The system's reason of the side file that failed in the last save (0: none, or none known).
    int saveError() const override { return m_iSaveError; }
    // The side files every saveToProject writes anew or removes, whatever the series holds: a project's save need
    // not start its new data folder with the last save's.
    static QStringList SavedSideFiles();
    void loadFromProject(QSettings* settings, const FolderHandle& dataFolder) override;
    // Whether a load of the project's series would succeed with these keys and side files: the keys describe
    // a picture this program can hold and every side file decompresses to exactly its size. The check before
    // the work is given up for the project; false with the load's error line (step 10).
    static bool ProjectSideFilesSound(QSettings* settings, const FolderHandle& dataFolder);
    // The pack mode of the side files (the project's "SaveMode"): set by the project storage before a save
    // or load.
    int m_iProjectPackMode = 8;

    // --- pictures ---------------------------------------------------------------------------------------
    // Opens and loads one list entry as a new picture; true when the series holds exactly one picture
    // afterwards (it is full). A bitmap the series refuses is released and the entry's pointer cleared.
    bool AddExposure(SExp& entry);
    // Appends a batch thumbnail picture (up to three, kept sorted by luminance); a picture of another size
    // than the series' is refused with a console line. The caller deletes a picture the list did not take.
    void AddBatchExposure(CExposureBatch* picture);
    void RemoveExposure(CExposure* picture, bool deletePicture, bool force);
    bool UpdateSyntheticExposure(CExposure* picture, float exposureValue, bool append, bool recompute);
    void SwapExposures(int i, int j);
    void SortByLuminance();
    void UpdateMaster();
    // Re-exposes every synthetic picture from the master; without a master they are left as they are.
    void RecreateSyntheticExposures();
    int ActiveExposureCount() const;
    // The picture the one-picture fusion takes: the master when it is active, else the last active
    // picture; null without an active picture.
    CExposure* FusedExposure() const;
    QString HDRKernelName() const { return m_hdrKernelName; }

    // Current-mode buffers of the picture at the clamped index; null (or an empty name) on an empty list.
    const uint16_t* ExposureBuffer(int index) const override;
    const uint16_t* WeightMap(int index) const override;
    const int16_t* MaskMap(int index) const override;
    QString ExposureFileName(int index) const override;
    int SequenceFrameCount() const override { return m_exposures.size(); }
    QSize SequenceFrameSize() const override { return QSize(currentWidth(), currentHeight()); }

    // A name for output files made from the pictures' file names; empty without a non-synthetic picture.
    QString SeriesName(int limit) const;

    // --- previews and transforms ------------------------------------------------------------------------
    void RebuildPreviews();
    void ResizePreviewBuffers();
    // Crops every picture and the series; 0 when done, -1 (nothing changed) when the rectangle does not
    // lie inside the series or a picture is not of the series' size.
    int Crop(int left, int top, int right, int bottom);
    int Mirror();
    int Flip();
    int RotateLeft();
    int RotateRight();

    bool ClaimReserve();
    void ReleaseReserve();
    bool reserveHeld() const { return m_pReserve != nullptr; }

    // --- loading and computation ------------------------------------------------------------------------
    void LoadExposures(VecSExp& list);
    // Computes the result unless `forced` is false and nothing changed since the stored snapshot; true when
    // it computed. `second` has no effect. False without an active picture or when the result buffers
    // cannot be had (the series then keeps no result).
    bool CalcHDR(bool forced, bool second = true);
    void StoreParameterSnapshot();
    bool ParametersChanged(bool reset);
    // The preparation the options ask for after loading (a picture restricts alignment to it and skips ghost
    // removal).
    static SPreparationPlan PlanPreparation(const IRawDevelopmentOptions& options, CExposure* picture);
    // A slider's relative value as the preparation passes it on: v x 0.6 + 0.2 below 0.5, else v.
    static float PreparationSliderValue(float v);
    void RunPreparation(CExposure* picture);
    void ApplyWeightPreset(int preset);
    void CalcGlobalHDRWeightsLuminance();
    // Presets 3 and 4: the congruence c of every picture's blurred threshold bitmap with the master's (1 for
    // the master and synthetic pictures) gives c squared, and for preset 4 that times a brightness factor.
    // Without their three scratch planes the weights stay as they were.
    void CalcGlobalHDRWeightsCongruence();
    void CalcGlobalHDRWeights();

    // --- alignment, exposure optimisation, ghost removal ------------------------------------------------
    // Lines the pictures up with the master on the full-size images: brightness normalised for the
    // comparison, the enabled phases (rotate, shift, zoom, detail, mikro) run as jobs over one or more
    // passes, every picture's result reported on step 6, the series optionally cropped to the area every
    // aligned picture still covers, the brightness restored and the previews rebuilt. `only` restricts it to
    // that picture. The quality comes from the RAW development options.
    void Align(int firstDetailPass, bool shift, bool rotate, bool zoom, bool detail, bool mikro, float radius,
               float accuracy, bool autoCrop, int interpolation, bool severalPasses, CExposure* only);
    // Spreads the brightness of the measured pictures between the darkest and the brightest one.
    void OptimizeLatitude();
    // Marks the areas where a picture differs from the best-exposed one in its mask maps and softens them;
    // a larger strength (0..1) gives a smaller smoothing radius.
    void DeGhost(float strength);
    // How well the picture would fit the series: 0 for another size or file ending, else the time factor's
    // root times the mean agreement of its blurred threshold bitmap with the sampled pictures' previews.
    float MatchScore(CExposure* picture);
    // The phase share of the alignment's progress: 0.85 with the shift phase on, else 0.95, divided by the
    // number of enabled phases.
    static float AlignPhaseShare(bool shift, bool rotate, bool zoom, bool detail, bool mikro);
    // Grows the alignment's crop rectangle to at least 500 x 500 pixels inside width x height, one pixel a
    // side per repetition, at most 1000 repetitions; returns the repetitions.
    static int GrowCropRectangle(int& left, int& top, int& right, int& bottom, int width, int height);
    // Tests only: called for every job of the alignment, the exposure optimisation and the ghost removal
    // once its pool has run, with the alignment pass number (0 outside the alignment); empty: none.
    using JobObserver = std::function<void(int pass, const CAlignmentThread& job)>;
    static void TestObserveJobs(JobObserver observer);
    static const JobObserver& testJobObserver();
    // Tests only: while set, the alignment cannot have its threshold bitmap, or its work buffers.
    static void TestRefuseAlignmentBuffers(bool bitmap, bool workBuffers);

    // Scales a loaded bitmap by the RAW development scaling: scale > 0 is a linear factor, otherwise the
    // options' area percentage gives it. The short side is enlarged to at least 500.25 pixels and the size
    // kept below 715.827882 megapixels. Returns the bitmap itself when the size does not change or the
    // rescaling fails; otherwise a new bitmap with the metadata of the old one, which is released. Null in,
    // null out.
    static FIBITMAP* RescaleLoadedBitmap(FIBITMAP* bitmap, float scale);

    // The end row (exclusive) of fusion band k (1..32) of an image `height` rows high.
    static int FusionBandEnd(int k, int height);

    // Tests only: while set, the result buffers of a computation cannot be allocated.
    static void TestFailResultAllocation(bool fail);

    QVector<CExposure*> m_exposures; // owned
    CExposure* m_pMaster = nullptr;
    QString m_hdrKernelName;
    float m_hdrParameters[10][256] = {};
    void* m_pReserve = nullptr;
    int m_iReserveClaims = 0;
    float m_fDynamicRange = 1.0f;
    int m_iDepthMapWidth = 0;
    int m_iDepthMapHeight = 0;
    uint16_t* m_pDepthMap = nullptr; // owned
    SParameterSnapshot m_snapshot;
    // A series of the batch window: its computations leave the main window's project state and compare dock
    // alone.
    bool m_bBatchSeries = false;

  private:
    int m_iSaveError = 0;
    // Allocates both result buffers (cleared) without any message; false leaves the series without result.
    bool allocateResult();
    void reportResultMemory();
    int transform(int kind, const char* label);
    void fitPreviewSize(int width, int height, int* previewWidth, int* previewHeight) const;
};
