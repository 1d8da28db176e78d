// A trial of the decoder's confinement from inside (MP_TrialReachOut): the calls code a picture makes run in
// the decoder would use to reach another process, to outlive the program or to learn of files by name, each
// tried as that code would try it. Every attempt is told as a console line
//   "Reaching out: <attempt>: <how it ended>"
// where the end is "answered" or the name of the error (EPERM, EACCES, ...); a last line "Reaching out:
// done" follows the attempts.
#pragma once

#include <sys/types.h>

namespace decoder_trial {

// `program`: the program's process; `other`: another process of the user's, a process group's leader too;
// `picture`: the picture's name as the program named it. The picture is open as descriptor 3, the channel to
// the program is descriptor 4.
void reachOut(pid_t program, pid_t other, const char* picture);

} // namespace decoder_trial
