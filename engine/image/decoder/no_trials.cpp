// The decoder program as the program ships it: it runs no trial, and takes no request that asks for one.
#include "engine/image/decoder/trials.h"

namespace decoder_trials {

bool take(const Asked& asked) {
    return asked.kind == MP_TrialNone;
}

void at(bool) {}

void claim(uint32_t*, uint32_t*, uint32_t*) {}

void describing(const std::string&) {}

void answeredWithout() {}

} // namespace decoder_trials
