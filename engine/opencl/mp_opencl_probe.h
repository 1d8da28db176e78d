// The OpenCL probe: the small program "OpenCLCheck" beside the executable loads the OpenCL runtime, finds a
// device and builds a one-line kernel. Start-up runs it first, in its own process, so that a runtime that
// crashes or hangs takes only the probe down; only its exit code is read.
#pragma once

#include <QString>

constexpr int MP_OPENCL_PROBE_TIMEOUT_MS = 30000;
// Results below 0: the program is missing or not executable, did not start, crashed or timed out.
constexpr int MP_PROBE_MISSING = -1;
constexpr int MP_PROBE_CRASHED = -2;
constexpr int MP_PROBE_TIMEOUT = -3;

// The probe program, the program's folder (MP_ProgramFolderPath) + "/OpenCLCheck".
QString MP_OpenCLProbeProgram();
// Runs the probe program without arguments and returns its exit code (0: OpenCL may be
// used) or a negative result.
int MP_RunOpenCLProbe(int timeoutMs = MP_OPENCL_PROBE_TIMEOUT_MS);
// The same for a program given by its absolute path.
int MP_RunOpenCLProbeProgram(const QString& program, int timeoutMs);
