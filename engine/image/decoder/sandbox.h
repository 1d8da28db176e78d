// The decoder's confinement: once its descriptors are closed, a system-call filter leaves it the calls its
// reading needs and no other, each with the arguments its reading uses. It can read and write the descriptors
// it holds (the picture and its channel), take and give back memory, run threads of its own and end; it cannot
// open a file or learn of one by name, start, signal, probe or wait on another process (by a signal sent or
// one a descriptor's readiness sends), lock or lease the picture, outlive its parent (its parent-death signal
// stays), raise a limit, or ask a terminal anything. A call outside the filter fails (EPERM; an open or the
// status of a name EACCES; a call the C library can do without ENOSYS), it does not end the process.
#pragma once

#include <cstdint>

#include <linux/audit.h>

namespace decoder_sandbox {

// The architecture whose system calls a filter of the decoder's names; a call made as another's is refused.
#if defined(__x86_64__)
inline constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the decoder's filter knows no system calls of this architecture"
#endif

// Makes the filter ahead (the decoder program does so before it starts its decoders, which then only install
// it); confine() makes it when this was not called.
void prepare();

// Confines the calling process for good (every thread it starts later too): installs the handler that answers
// the status of its own descriptors asked by name (SIGSYS), and the filter. false when the system has no
// filter to offer; the process then runs with its descriptors closed only.
bool confine();

} // namespace decoder_sandbox
