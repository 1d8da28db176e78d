// The decoder's confinement: once its descriptors are closed, a system-call filter leaves it the calls its
// reading needs and no other. It can read and write the descriptors it holds (the picture and its channel),
// take and give back memory, run threads of its own and end; it cannot open a file, start or reach another
// process, signal anyone but itself, raise a limit, or ask a terminal anything. A call outside the filter
// fails (EPERM; an open EACCES), it does not end the process.
#pragma once

namespace decoder_sandbox {

// Makes the filter ahead (the decoder program does so before it starts its decoders, which then only install
// it); confine() makes it when this was not called.
void prepare();

// Confines the calling process for good (every thread it starts later too). false when the system has no
// filter to offer; the process then runs with its descriptors closed only.
bool confine();

} // namespace decoder_sandbox
