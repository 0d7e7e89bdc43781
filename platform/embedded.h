// Resources compiled into the executable by tools/gen/embed, ended by id 0.
#pragma once
#include <cstdint>

struct EmbeddedResource {
    int id;
    const unsigned char* data;
    uint32_t size;
};
extern const EmbeddedResource embeddedResources[];
