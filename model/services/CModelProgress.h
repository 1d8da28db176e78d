// The image model's door to the program-wide progress interface. The model does not link the widget kit:
// the widget kit installs a sink here at start-up, and with no sink installed every report does nothing (as
// with no current progress window), so model code reports unconditionally.
#pragma once

#include <QString>

// Receives the model's progress reports; the widget kit forwards them to its progress window.
class IProgressSink {
  public:
    virtual ~IProgressSink() = default;
    virtual void registerStep(int step, bool closeList) = 0;
    // kind: 0 info, 1 warning, 2 error; value: new progress of the step 0..1, -1 for none.
    virtual void message(int step, const QString& text, int kind, float value) = 0;
    virtual void progress(int step, float value) = 0;
    virtual void setTitle(const QString& text, const QString& suffix) = 0;
};

class CModelProgress {
  public:
    // Installs the sink (null removes it; not owned) and returns the one installed before.
    static IProgressSink* install(IProgressSink* sink);
    static IProgressSink* sink();

    static void registerStep(int step, bool closeList);
    static void message(int step, const QString& text, int kind);
    static void message(int step, const QString& text, int kind, float value);
    static void progress(int step, float value);
    static void setTitle(const QString& text, const QString& suffix = QString());
};
