// The embedded song as bytes of an XM module.
#pragma once
#include <cstdint>
#include <vector>

namespace songgen {

std::vector<uint8_t> buildSong();

}  // namespace songgen
