// What a decoder shares with every other program of the user's, bounded before it holds anything of a
// picture: the system's tasks. Each thread is a task, takes one of the system's process numbers and kernel
// memory outside the decoder's memory limit; the readers need a few per processor (the camera RAW reader runs
// one per processor), code a picture makes run in the decoder could start thousands.
//
// The system bounds a user's tasks by a process limit that counts every task of the user's, and counts them
// apart in a user namespace: the decoder takes a user namespace of its own, in which its tasks are the only
// ones counted, and a limit of its first task and `threads` more. The system's administrator is not bound by
// the limit at all: a decoder started by them leaves their user for the system's unprivileged one (its groups
// cleared) in a namespace the administrator owns, so that the program, as its owner, still sets its limits,
// signals it and reads its memory. The ids of that namespace are written from outside it: by the decoder
// server for the copies it makes ahead, by a helper process for a decoder started directly. It holds no
// capability, in its namespace or outside. Where the system gives
// no user namespace (or counts a user's tasks in all namespaces together), the limit counts every task of the
// user's: it is the user's tasks at the moment the decoder takes its picture and `threads` more, never more
// than the user's own limit as the decoder started with it. A looser bound, which the user's other programs
// started meanwhile share.
#pragma once

#include <sys/types.h>

namespace decoder_shares {

// Takes the user namespace and leaves the administrator's user, for a process that runs alone and holds
// nothing of a picture yet (a decoder made ahead does so as it is made). `server`: for a copy made ahead, its
// end of the socket to the server that made it, which writes the namespace's ids (writeIdsFor). The process
// holds no capability after.
void prepare(unsigned threads, int server = -1);

// Whether this process runs as the system's administrator (its copies then ask for their ids).
bool administrator();

// The server's side of prepare(): writes the ids of the namespace its copy `copy` entered when the copy asks
// over `socket` (the server's end of their socket); false when the copy is gone.
bool writeIdsFor(pid_t copy, int socket);

// Bounds the process and everything it starts to `threads` tasks besides its first, as the picture is taken.
void bound(unsigned threads);

// The tasks of its user's that bound() counted (0: it counted none: in a namespace of its own, or as the
// administrator), for the tests' decoder to tell.
unsigned long counted();

} // namespace decoder_shares
