// Large pages for the C library's large blocks.
//
// The engine asks the system for large (2 MB) pages for its own buffers (mp_tasks.cpp). The C library's
// allocator does so for the blocks it maps only when the process starts with its tunable
// "glibc.malloc.hugetlb=1" (GLIBC_TUNABLES); without it, a decoded picture the decoder hands over, written
// into fresh 4 KB pages, costs the program several times the decoding itself (on virtual machines above all,
// where each fresh page and each page-table walk is dear).
#pragma once

// Starts the running program again, with the same arguments and the allocator's large pages asked for, when
// it was started without them; returns (the program goes on as started) when the user's GLIBC_TUNABLES says
// anything of large pages, when it already started itself again once, when it was started through the
// dynamic loader (which it cannot start again as it was started), or when it cannot. Started again, the
// program takes back the process name the system gave its first start and the environment the user gave it
// (GLIBC_TUNABLES set as it was, empty or not at all), so that the programs it starts inherit the user's
// own. Called first thing in main(), before any thread.
void MP_StartWithLargePages(char** argv);
