// Ghost detection as a job of the pool: kind 10 reads its inputs from the job's fields and gives the result
// and masks of the direct call, also with several exposures at once.
#include "engine/fusion/mp_ghost.h"
#include "engine/mp_settings.h"
#include "model/threads/CThreadPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Exposure {
    std::vector<uint16_t> preview;
    std::vector<int16_t> previewMask = std::vector<int16_t>(64 * 64, 0);
    std::vector<int16_t> fullMask = std::vector<int16_t>(128 * 128, 0);
};

// A grey 64 x 64 preview of spread luminance; exposure i differs from the reference in block i.
std::vector<uint16_t> spreadPreview(uint32_t seed) {
    std::vector<uint16_t> img(64 * 64 * 3);
    uint32_t s = seed;
    for (size_t i = 0; i < 64 * 64; ++i) {
        s = s * 1664525u + 1013904223u;
        const auto v = static_cast<uint16_t>(3000 + (s >> 16) % 59000);
        img[i * 3] = img[i * 3 + 1] = img[i * 3 + 2] = v;
    }
    return img;
}

TEST(GhostJob, KindTenGivesTheDirectCallsResultAndMasks) {
    for (int alt : {0, 1}) {
        MP_UI_SetAutoDeghost(alt);
        MP_UI_SetPreviewScale(0.5f);
        const std::vector<uint16_t> refImage = spreadPreview(3);
        std::vector<uint8_t> reference(64 * 64);
        (alt ? MP_GhostBitmapAlt : MP_GhostBitmap)(refImage.data(), reference.data(), 64, 64, nullptr, nullptr);
        std::vector<Exposure> jobs(6), direct(6);
        for (int i = 0; i < 6; ++i) {
            jobs[i].preview = refImage;
            // Exposure 0 is the reference itself; the others show a brighter or darker patch somewhere.
            for (int y = 0; y < 20 && i > 0; ++y)
                for (int x = 0; x < 20; ++x) {
                    const size_t k = (size_t(y + 6 * i) * 64 + x + 7 * i) * 3;
                    for (int c = 0; c < 3; ++c)
                        jobs[i].preview[k + c] = static_cast<uint16_t>(65535 - jobs[i].preview[k + c]);
                }
            direct[i] = jobs[i];
        }
        CThreadPool pool;
        for (auto& e : jobs) {
            CAlignmentThread* job = pool.AddJob(kJobDetectGhosts);
            job->m_iWidth = 64, job->m_iHeight = 64;
            job->m_iNumber1 = 128, job->m_iNumber2 = 128;
            job->m_pImage = e.preview.data();
            job->m_pReferenceBitmap = reference.data();
            job->m_pSecondPlane = reinterpret_cast<uint16_t*>(e.previewMask.data());
            job->m_pMaskPlane = reinterpret_cast<uint16_t*>(e.fullMask.data());
            job->m_fGhostThreshold = 0.8f;
            job->m_iIndex = 99; // stays in the job
        }
        pool.RunAll();
        int marked = 0;
        for (int i = 0; i < 6; ++i) {
            const int result = MP_DetectGhosts(64, 64, 128, 128, direct[i].preview.data(), reference.data(),
                                               direct[i].previewMask.data(), direct[i].fullMask.data(), 0.8f);
            EXPECT_EQ(pool.m_jobs[i]->m_iResult, result) << alt << " " << i;
            EXPECT_EQ(jobs[i].previewMask, direct[i].previewMask) << alt << " " << i;
            EXPECT_EQ(jobs[i].fullMask, direct[i].fullMask) << alt << " " << i;
            marked += result == 1;
        }
        EXPECT_EQ(pool.m_jobs[0]->m_iResult, 0);
        EXPECT_EQ(marked, 5) << alt;
    }
    MP_UI_SetAutoDeghost(0);
}

} // namespace
