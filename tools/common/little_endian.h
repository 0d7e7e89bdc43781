// Little-endian values, as the file formats the tools write store them
// (WAV, BMP, ICO, and the tests' modules): appended to a byte vector, stored
// at a pointer or at an offset of a vector, or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The low `bytes` bytes of `value` at `at`, least significant first; the
// byte after them.
inline uint8_t* storeLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) *at++ = uint8_t(value >> (8 * i));
    return at;
}

inline void putLittleEndian16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void putLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
    putLittleEndian16(out, value & 0xFFFF);
    putLittleEndian16(out, value >> 16);
}

// The same over bytes a vector holds already, from offset `at` (the
// headers of the modules the tests build).
inline void storeLittleEndian16(std::vector<uint8_t>& out, size_t at, uint32_t value) { storeLittleEndian(out.data() + at, value, 2); }
inline void storeLittleEndian32(std::vector<uint8_t>& out, size_t at, uint32_t value) { storeLittleEndian(out.data() + at, value, 4); }

inline uint32_t getLittleEndian32(const std::vector<uint8_t>& in, size_t at) {
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | uint32_t(in[at + 3]) << 24;
}
