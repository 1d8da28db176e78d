// Entry of every test binary: sanitizer defaults that the binaries carry themselves (so a test started by
// hand behaves as under CTest), and the offscreen platform for Qt.
#include <gtest/gtest.h>

#include <cstdlib>

#define OK_STRINGIFY2(x) #x
#define OK_STRINGIFY(x) OK_STRINGIFY2(x)

extern "C" {
// Failed allocations must come back as null: the engine reports them as results, and tests check that.
const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=1"; }
const char* __lsan_default_options() {
    return "print_suppressions=0:suppressions=" OK_STRINGIFY(OK_LSAN_SUPPRESSIONS);
}
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
