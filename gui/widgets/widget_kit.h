// Start-up of the widget kit. The application calls InitWidgetKit once at start-up, before any window is
// built (tests call it in their set-up); calling it again does no harm.
#pragma once

// Registers the progress message types, installs the wheel guard (wheel_guard.h), makes the kit's compiled-in icon theme the icon theme, and
// connects the engine's progress reports to HDRProgressThread::reportProgress and the image model's
// progress lines to the progress window.
void InitWidgetKit();

// Name of the compiled-in icon theme (":/icons/silk").
extern const char* const kWidgetKitIconTheme;
