#pragma once
// A stack operator for tests: the kernel, its id, and its slots as (type, values) pairs.
#include "pipeline/CPostProcessing.h"
#include <QString>
#include <utility>
#include <vector>

namespace oktest {

inline SOperator makeOperator(const QString& kernel, const std::vector<std::pair<int, std::vector<float>>>& slotList) {
    SOperator op;
    op.Kernel = kernel;
    op.id = operatorId(kernel);
    for (const auto& s : slotList) {
        SParameter p;
        p.eType = s.first;
        for (size_t k = 0; k < s.second.size(); ++k)
            p.pfValues[k] = s.second[k];
        op.parameters.push_back(p);
    }
    return op;
}

} // namespace oktest
