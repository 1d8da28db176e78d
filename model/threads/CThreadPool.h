// Numbered jobs of the image model and the pool that runs them. A job (CAlignmentThread) carries the inputs
// and outputs of exactly one call: a transform or preview rebuild of one picture, a band of rows of the
// fusion, a mask blur, a brightness match. A pool made on the stack of a series operation starts its jobs
// in list order, 32 at a time with multi-threading on and one at a time otherwise, and blocks the caller
// until every job has run. Jobs of one pool must not share a picture or overlap in rows.
#pragma once

#include "model/threads/ThreadWaves.h"

#include <QString>
#include <QThread>
#include <QVector>

#include <cstdint>

class FolderHandle;
class CExposure;
struct HDRMergeContext;
struct Params;

// Job kinds; 6, 8, 12, 13, 14, 22 and 25 are reserved. A job whose kind runs nothing here, or lies outside
// 1..25, does nothing. The alignment passes (1, 2, 3, 23, 24) read the master image m_pReferenceImage, the
// master bitmap m_pReferenceBitmap and the scratch block m_pAlignScratch (null: the pass allocates its own),
// align m_pImage in place and leave the match before and after in m_fResult1 and m_fResult2.
enum AlignmentJobKind {
    kJobAlignScroll = 1,      // MP_AlignScroll: quality m_fPass1, radius m_fPass2; bounds into the rectangle
    kJobAlignDetail = 2,      // MP_AlignDetail: m_iInterpolation and the four pass parameters
    kJobAlignMikro = 3,       // MP_AlignMikro: m_iInterpolation
    kJobCrop = 4,             // CExposure::Crop of the picture with the rectangle
    kJobPreview = 5,          // preview rebuild of the picture
    kJobMergeRows = 7,        // MP_MergeRows of the merge context for [first row, end row)
    kJobMaskBlur = 9,         // MP_BoxBlur16 of the mask plane in place
    kJobDetectGhosts = 10,    // MP_DetectGhosts: preview size m_iWidth x m_iHeight, full size m_iNumber1 x
                              // m_iNumber2, preview image m_pImage, reference bitmap, preview mask
                              // m_pSecondPlane, full mask m_pMaskPlane, strength m_fGhostThreshold
    kJobMatchBrightness = 11, // MP_MatchBrightness
    kJobWriteSideFiles = 15,  // WriteSideFiles of the picture (m_iNumber1: pack mode); m_iResult -1 on failure
    kJobReadSideFiles = 16,   // ReadSideFiles of the picture (m_iNumber1: pack mode); m_iResult its code
    kJobProjectPreview = 17,  // preview rebuild, as kind 5
    kJobRotateLeft = 18,      // CExposure::RotateLeft
    kJobRotateRight = 19,     // CExposure::RotateRight
    kJobMirror = 20,          // CExposure::Mirror
    kJobFlip = 21,            // CExposure::Flip
    kJobAlignRotate = 23,     // MP_AlignRotate: m_iPassNumber, m_iInterpolation, m_fPass1, 0.1, m_fPass4;
                              // bounds into the rectangle
    kJobAlignZoom = 24,       // MP_AlignZoom, as kind 23
};

class CAlignmentThread : public QThread {
  public:
    explicit CAlignmentThread(int kind = 0);
    // Waits for the job if it still runs.
    ~CAlignmentThread() override;

    CAlignmentThread(const CAlignmentThread&) = delete;
    CAlignmentThread& operator=(const CAlignmentThread&) = delete;

    int m_iKind;
    int m_iResult = 0;                       // return code of the call (0 success, negative engine codes)
    CExposure* m_pExposure = nullptr;        // the picture of a picture job
    uint16_t* m_pReferenceImage = nullptr;   // master image, or the picture's own image (brightness match)
    uint16_t* m_pImage = nullptr;            // the picture's full image
    uint16_t* m_pReferencePreview = nullptr; // brightness match only
    uint16_t* m_pImagePreview = nullptr;     // brightness match only
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iNumber1 = 0; // integer inputs of ghost detection and brightness match
    int m_iNumber2 = 0;
    float m_fPass1 = 0.0f; // inputs of the alignment passes
    float m_fPass2 = 0.0f;
    int m_iPass3 = 0;
    float m_fPass4 = 0.0f;
    float m_fResult1 = 0.0f; // outputs of the alignment passes
    float m_fResult2 = 1.0f;
    int m_iLeft = 0; // output of the shift, rotation and zoom passes, input of the crop
    int m_iTop = 0;
    int m_iRight = 0;
    int m_iBottom = 0;
    uint8_t* m_pReferenceBitmap = nullptr; // threshold or ghost bitmap read by alignment and ghost detection
    int m_iIndex = -1;                     // the picture's index in its series
    Params* m_pParams = nullptr;           // parameters of the mask blur
    HDRMergeContext* m_pMergeContext = nullptr;
    int m_iFirstRow = 0; // band of a fusion job, end exclusive
    int m_iEndRow = 0;
    uint16_t* m_pMaskPlane = nullptr;   // worked on by the mask blur and ghost detection
    uint16_t* m_pSecondPlane = nullptr; // further plane of ghost detection
    float m_fGhostThreshold = 0.5f;
    float m_fBrightness1 = 0.5f; // current and target luminance of the brightness match
    float m_fBrightness2 = 0.5f;
    const FolderHandle* m_pFolder = nullptr; // the folder of the picture's side files, and their names in it
    QString m_imageFile;
    QString m_maskFile;
    void* m_pAlignScratch = nullptr; // per-job working record of the alignment passes
    int m_iInterpolation = 0;
    int m_iPassNumber = 0;
    ThreadDoneFence m_doneFence; // marked as run() ends

  protected:
    // Executes the job's kind once.
    void run() override;
};

class CThreadPool {
  public:
    // The limit is 32 while the engine's multi-threading switch is on, else 1; the thread count does not
    // change it.
    explicit CThreadPool(int threadCount = 0);
    // Deletes every job.
    ~CThreadPool();

    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // A new job of that kind with the default inputs, appended to the list; the caller fills its inputs.
    CAlignmentThread* AddJob(int kind);
    // Runs every job: waves of at most the limit in list order, each wave waited for before the next. A job
    // whose thread the system refuses to create gets the result -1.
    void RunAll();
    // Deletes every job and empties the list.
    void DeleteAll();

    int m_iLimit;
    QVector<CAlignmentThread*> m_jobs; // owned
};
