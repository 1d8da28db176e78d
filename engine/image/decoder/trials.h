// What the tests ask of a decoder besides its work (MP_LoadSetDecoderTrial), at the places of its road where
// it can be asked. The decoder program the program ships runs none (no_trials.cpp): a request that asks for
// one ends it before it reads anything. The tests' decoder, built from the same sources with the trials
// linked in (tests/engine/trial_decoder/), runs them; the tests put it in the decoder's place.
#pragma once

#include "engine/image/mp_decoder.h"

#include <cstdint>
#include <string>

#include <sys/types.h>

namespace decoder_trials {

struct Asked {
    MP_DecoderTrial kind = MP_TrialNone;
    bool checked = true; // at the checked turn, else before the checks
    int64_t part = -1;   // as MP_LoadSetDecoderTrial names it
    pid_t program = 0;   // the program's process, as it named itself
    std::string picture; // the picture's name as the program named it
    uint64_t largest = 0; // the most pixels a load takes
};

// Takes what a request asks besides the load; false when this decoder does not run it.
bool take(const Asked& asked);

// The road before the checks (`checked` false) or once the program said go at the checked turn (true).
void at(bool checked);

// The size the checked turn tells the program: the picture's, or the one a trial claims instead.
void claim(uint32_t* width, uint32_t* height, uint32_t* bytesPerPixel);

// Before a bitmap's description is sent whole (`description`, its payload); a trial may send part of it and
// end the decoder.
void describing(const std::string& description);

// After the answer's report, when no bitmap follows.
void answeredWithout();

} // namespace decoder_trials
