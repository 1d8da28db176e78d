// Entry of every test binary: sanitizer defaults that the binaries carry themselves (so a test started by
// hand behaves as under CTest), and the offscreen platform for Qt.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define OK_LEAK_CHECK_AT_END 1
#endif

#define OK_STRINGIFY2(x) #x
#define OK_STRINGIFY(x) OK_STRINGIFY2(x)

extern "C" {
// Failed allocations must come back as null: the engine reports them as results, and tests check that.
// The leak checker does not follow the dynamic thread-local blocks: the OpenCL runtime's modules leave an
// entry in that table whose range is not mapped, and the checker's tracer crashed reading it.
const char* __asan_default_options() {
    return "allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0";
}
const char* __lsan_default_options() {
    return "print_suppressions=0:suppressions=" OK_STRINGIFY(OK_LSAN_SUPPRESSIONS);
}
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The per-user settings folder lies in the configuration folder: tests that point HOME elsewhere keep it
    // inside their HOME, never in the configuration folder of whoever runs them.
    unsetenv("XDG_CONFIG_HOME");
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef OK_LEAK_CHECK_AT_END
    // The leak check runs here, while the OpenCL runtime's worker threads are idle. Left to the exit
    // handlers it raced with the runtime tearing those threads down, and the checker itself crashed now
    // and then (a failed test that had passed).
    __lsan_do_leak_check();
#endif
    return result;
}
