// Reading what quorvix-headless wrote back: a shot's colour numbers, a state file's numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx::test {

// A number field of a state file's JSON (the first one of that name); NaN when missing.
double jsonNumber(const std::string& json, const std::string& field);

// The colour numbers of a shot PNG (palette colours), or empty when it cannot be read.
std::vector<std::uint8_t> readShot(const std::string& path);

}  // namespace qx::test
