/*
 * Passes progress reports from the model on to one installed sink and drops them while there is
 * none. Each report loads the atomic pointer once and uses that copy for both the test and the
 * call.
 */
#include "model/services/CModelProgress.h"

#include <atomic>

namespace {
std::atomic<IProgressSink*> g_sink{nullptr};
}

// Returns the previous sink so the caller can reinstall it; null turns reporting off.
IProgressSink* CModelProgress::install(IProgressSink* sink) {
    return g_sink.exchange(sink);
}

IProgressSink* CModelProgress::sink() {
    return g_sink.load();
}

void CModelProgress::registerStep(int step, bool closeList) {
    if (IProgressSink* s = g_sink.load())
        s->registerStep(step, closeList);
}

void CModelProgress::message(int step, const QString& text, int kind) {
    message(step, text, kind, -1.0f);
}

void CModelProgress::message(int step, const QString& text, int kind, float value) {
    if (IProgressSink* s = g_sink.load())
        s->message(step, text, kind, value);
}

void CModelProgress::progress(int step, float value) {
    if (IProgressSink* s = g_sink.load())
        s->progress(step, value);
}

void CModelProgress::setTitle(const QString& text, const QString& suffix) {
    if (IProgressSink* s = g_sink.load())
        s->setTitle(text, suffix);
}
