// The seal's primitives from libsodium, for the window and the runner.
#pragma once

#include "online/seal.h"

namespace qx::online {

// Nothing when libsodium cannot start (it found no secure random source).
const SealKit* sodiumKit();

}  // namespace qx::online
