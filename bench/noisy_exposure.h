// The picture of the benchmarks that save and read projects: a 6000 x 4000 exposure of a smooth
// photograph-like picture (a gradient with about 8 bits of sensor noise) and a painted mask.
#pragma once

#include "bench_support.h"

#include "model/exposure/CExposure.h"

#include <cstdint>
#include <memory>

namespace okbench {

inline std::unique_ptr<CExposure> noisyExposure() {
    auto p = std::make_unique<CExposure>();
    p->m_iWidth = kWidth;
    p->m_iHeight = kHeight;
    p->m_iPreviewWidth = kWidth / 4;
    p->m_iPreviewHeight = kHeight / 4;
    if (!p->Allocate())
        return nullptr;
    uint32_t s = 99;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            s = s * 1664525u + 1013904223u;
            const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
            p->m_pImage[i] = static_cast<uint16_t>(x * 10 + (s >> 24));
            p->m_pImage[i + 1] = static_cast<uint16_t>(y * 15 + ((s >> 12) & 255));
            p->m_pImage[i + 2] = static_cast<uint16_t>((x + y) * 6 + ((s >> 4) & 255));
            p->m_pMaskMap[i / 3] = static_cast<int16_t>((x / 50 + y / 50) % 100);
        }
    }
    return p;
}

} // namespace okbench
