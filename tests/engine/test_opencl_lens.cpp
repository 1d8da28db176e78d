#include "test_opencl_tone_support.h"

namespace oktest::ocl::tone {

const std::vector<ToneCase>& lensToneCases() {
    static const std::vector<ToneCase> cases = {};
    return cases;
}

} // namespace oktest::ocl::tone
