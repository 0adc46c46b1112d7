// How many bytes the program holds on its heap now, under the sanitizers too.
#pragma once

#include <cstddef>

namespace qx::test {

std::size_t heapBytesInUse();

}  // namespace qx::test
