/*
 * Runs image work as jobs, one thread per job. The caller gets a job from AddJob, fills the public
 * inputs its kind needs, and calls RunAll, which blocks; run() then picks the engine or picture
 * call by kind and leaves return code, match values and bounds in the job itself. Those fields
 * carry no lock, so inputs must be set before RunAll and results read after it, but before
 * DeleteAll or the pool's destructor frees the jobs.
 */
#include "model/threads/CThreadPool.h"

#include "engine/fusion/mp_align.h"
#include "engine/fusion/mp_ghost.h"
#include "engine/fusion/mp_merge.h"
#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "model/exposure/CExposure.h"
#include "model/project/ProjectFiles.h"
#include "model/threads/ThreadWaves.h"

namespace {

// Resamples the picture's whole full image into its preview image and box-averages its full mask map into
// the preview mask map with the same geometry.
void rebuildPreview(CExposure* p) {
    // Sizes below 1 would leave nothing to scale from or to, so such a picture keeps its preview
    // as it is.
    if (!p || p->m_iWidth < 1 || p->m_iHeight < 1 || p->m_iPreviewWidth < 1 || p->m_iPreviewHeight < 1)
        return;
    const float pw = static_cast<float>(p->m_iPreviewWidth);
    const float ph = static_cast<float>(p->m_iPreviewHeight);
    const float w = static_cast<float>(p->m_iWidth);
    const float h = static_cast<float>(p->m_iHeight);
    if (p->m_pImage && p->m_pPreviewImage)
        MP_UI_zoomPreviewPicture(pw, ph, pw, w, h, 0.0f, 0.0f, w, h, p->m_pImage, p->m_pPreviewImage);
    // Image and mask are handled apart: a picture without a mask map still gets its preview image.
    if (p->m_pMaskMap && p->m_pPreviewMaskMap)
        MP_BoxDownscale(pw, ph, pw, w, h, 0.0f, 0.0f, w, h, p->m_pMaskMap, p->m_pPreviewMaskMap);
}

} // namespace

// --- CAlignmentThread --------------------------------------------------------------------------------------

CAlignmentThread::CAlignmentThread(int kind) : m_iKind(kind) {}

// The wait has to happen here, not in the base class: run() uses this object's members, which are
// gone by the time ~QThread runs.
CAlignmentThread::~CAlignmentThread() {
    wait();
    m_doneFence.waitedFor();
}

void CAlignmentThread::run() {
    // Declared first so that it is destroyed last, after the switch has finished with the job's
    // fields, whichever case ran.
    const ThreadDoneFence::Mark ended(m_doneFence);
    uint8_t* scratch = static_cast<uint8_t*>(m_pAlignScratch);
    switch (m_iKind) {
    case kJobAlignScroll:
        // The pass receives pointers to the bounds, so they start as the whole picture: 6000 x
        // 4000 gives 0, 0, 6000, 4000. Anything the caller stored there is overwritten.
        m_iLeft = 0;
        m_iTop = 0;
        m_iRight = m_iWidth;
        m_iBottom = m_iHeight;
        m_iResult = MP_AlignScroll(scratch, m_pReferenceImage, m_pImage, m_iWidth, m_iHeight, m_fPass1, m_fPass2,
                                   &m_fResult1, &m_fResult2, &m_iLeft, &m_iTop, &m_iRight, &m_iBottom,
                                   m_pReferenceBitmap);
        break;
    case kJobAlignDetail:
        m_iResult = MP_AlignDetail(scratch, m_pReferenceImage, m_pImage, m_iWidth, m_iHeight, m_iInterpolation,
                                   m_fPass1, m_fPass2, m_iPass3, m_fPass4, &m_fResult1, &m_fResult2,
                                   m_pReferenceBitmap);
        break;
    case kJobAlignMikro:
        m_iResult = MP_AlignMikro(scratch, m_pReferenceImage, m_pImage, m_iWidth, m_iHeight, m_iInterpolation,
                                  &m_fResult1, &m_fResult2, m_pReferenceBitmap);
        break;
    case kJobAlignRotate:
    case kJobAlignZoom: {
        m_iLeft = 0;
        m_iTop = 0;
        m_iRight = m_iWidth;
        m_iBottom = m_iHeight;
        // Both passes share one signature, so a single call serves either kind. The fixed 0.1 is
        // passed here and m_fPass2 is not read.
        auto phase = m_iKind == kJobAlignRotate ? &MP_AlignRotate : &MP_AlignZoom;
        m_iResult = phase(m_iPassNumber, scratch, m_pReferenceImage, m_pImage, m_iWidth, m_iHeight,
                          m_iInterpolation, m_fPass1, 0.1f, m_fPass4, &m_fResult1, &m_fResult2, &m_iLeft, &m_iTop,
                          &m_iRight, &m_iBottom, m_pReferenceBitmap);
        break;
    }
    case kJobCrop:
        // Here the rectangle is an input, and its defaults are all 0, so the caller must set it.
        // Without a picture nothing happens and m_iResult stays 0.
        if (m_pExposure)
            m_pExposure->Crop(m_iLeft, m_iTop, m_iRight, m_iBottom);
        break;
    case kJobPreview:
    case kJobProjectPreview:
        rebuildPreview(m_pExposure);
        break;
    case kJobMergeRows:
        // The end row is exclusive: bands [0, 50) and [50, 100) cover 100 rows without sharing
        // one.
        if (m_pMergeContext)
            m_iResult = MP_MergeRows(m_pMergeContext, m_iFirstRow, m_iEndRow);
        break;
    case kJobMaskBlur:
        if (m_pMaskPlane && m_pParams)
            m_iResult = MP_BoxBlur16(m_iWidth, m_iHeight, m_pMaskPlane, m_pMaskPlane, 2, 2, m_pParams);
        break;
    case kJobDetectGhosts:
        m_iResult = MP_DetectGhosts(m_iWidth, m_iHeight, m_iNumber1, m_iNumber2, m_pImage, m_pReferenceBitmap,
                                    reinterpret_cast<int16_t*>(m_pSecondPlane),
                                    reinterpret_cast<int16_t*>(m_pMaskPlane), m_fGhostThreshold);
        break;
    case kJobMatchBrightness:
        m_iResult =
            MP_MatchBrightness(m_iWidth, m_iHeight, m_iNumber1, m_iNumber2, m_fBrightness1, m_fBrightness2,
                               m_pReferenceImage, m_pImage, m_pReferencePreview, m_pImagePreview);
        break;
    case kJobWriteSideFiles:
        // A missing folder counts as a failed write, -1; the read below answers 1 instead.
        m_iResult = m_pFolder ? WriteSideFiles(m_pExposure, *m_pFolder, m_imageFile, m_maskFile, m_iNumber1) : -1;
        break;
    case kJobReadSideFiles:
        m_iResult = m_pFolder ? ReadSideFiles(m_pExposure, *m_pFolder, m_imageFile, m_maskFile, m_iNumber1) : 1;
        break;
    case kJobRotateLeft:
        if (m_pExposure)
            m_pExposure->RotateLeft();
        break;
    case kJobRotateRight:
        if (m_pExposure)
            m_pExposure->RotateRight();
        break;
    case kJobMirror:
        if (m_pExposure)
            m_pExposure->Mirror();
        break;
    case kJobFlip:
        if (m_pExposure)
            m_pExposure->Flip();
        break;
    // A kind without a case leaves m_iResult at its initial 0.
    default:
        break;
    }
}

// --- CThreadPool -------------------------------------------------------------------------------------------

CThreadPool::CThreadPool(int /*threadCount*/) : m_iLimit(MP_UI_GetMultiThreading() ? 32 : 1) {}

CThreadPool::~CThreadPool() {
    DeleteAll();
}

// The pool keeps ownership; the returned pointer is for filling inputs and reading results, not
// for deleting.
CAlignmentThread* CThreadPool::AddJob(int kind) {
    auto* job = new CAlignmentThread(kind);
    m_jobs.append(job);
    return job;
}

void CThreadPool::RunAll() {
    // With 40 jobs and a limit of 32, the waves hold 32 and 8 jobs. The two empty callbacks mean
    // no progress is reported.
    if (RunThreadsInWaves(
            m_jobs, m_iLimit, [](CAlignmentThread*) {}, [] {}))
        return;
    // A job not finished by now never ran, and its initial 0 would read as success. Jobs that did
    // run keep their own result.
    for (CAlignmentThread* job : m_jobs)
        if (!job->isFinished())
            job->m_iResult = -1;
}

void CThreadPool::DeleteAll() {
    for (CAlignmentThread* job : m_jobs)
        delete job;
    // Emptying the list keeps a later call, such as the destructor's, from deleting the same jobs
    // twice.
    m_jobs.clear();
}
