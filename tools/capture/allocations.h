// The capture tool counts every allocation made through operator new, so
// that it can report frames that allocate memory while they are drawn.
#pragma once
#include <cstdint>

uint64_t allocationCount();
