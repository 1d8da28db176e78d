// The display options the image model reads. The options window implements this interface and installs
// itself; until one is installed, readers get the fresh-start state (the body below).
#pragma once

class IViewOptions {
  public:
    virtual ~IViewOptions() = default;

    // The installed options, or the fresh-start defaults when none is installed. Never null.
    static const IViewOptions* current();
    // Installs the options (null: back to the defaults; not owned) and returns the one installed before.
    static const IViewOptions* install(const IViewOptions* options);

    // The gamma view check box ("gamma/view").
    virtual bool isGammaViewEnabled() const { return false; }
};
