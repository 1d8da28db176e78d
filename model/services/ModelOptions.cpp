/*
 * Holds one atomic pointer and one constant default object for each of the two option interfaces.
 * install() swaps the pointer in a single step, so the value returned is exactly the one replaced.
 */
#include "model/services/IRawDevelopmentOptions.h"
#include "model/services/IViewOptions.h"

#include <atomic>

namespace {

const IRawDevelopmentOptions g_rawDefaults;
std::atomic<const IRawDevelopmentOptions*> g_raw{nullptr};

const IViewOptions g_viewDefaults;
std::atomic<const IViewOptions*> g_view{nullptr};

} // namespace

const IRawDevelopmentOptions* IRawDevelopmentOptions::current() {
    // Loaded once, so the test and the return use the same pointer even when another thread
    // installs in between.
    const IRawDevelopmentOptions* options = g_raw.load();
    return options ? options : &g_rawDefaults;
}

const IRawDevelopmentOptions* IRawDevelopmentOptions::install(const IRawDevelopmentOptions* options) {
    return g_raw.exchange(options);
}

const IViewOptions* IViewOptions::current() {
    const IViewOptions* options = g_view.load();
    return options ? options : &g_viewDefaults;
}

const IViewOptions* IViewOptions::install(const IViewOptions* options) {
    return g_view.exchange(options);
}
