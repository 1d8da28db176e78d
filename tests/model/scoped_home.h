// The temporary home of the tests lives in tests/support.
#pragma once

#include "support/scoped_home.h"
