// The one picture type of the tools and the tests: 8-bit RGB, rows from the
// top, three bytes a pixel in one byte vector (the layout of a PNG row and
// of what the video encoder takes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // width x height x 3, top row first

    Image() = default;
    // All black.
    Image(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3) {}

    bool empty() const { return rgb.empty(); }
    // The pixel's three bytes, red first.
    uint8_t* at(int x, int y) { return &rgb[offset(x, y)]; }
    const uint8_t* at(int x, int y) const { return &rgb[offset(x, y)]; }
    Rgb pixel(int x, int y) const {
        const uint8_t* p = at(x, y);
        return {p[0], p[1], p[2]};
    }
    void set(int x, int y, Rgb c) {
        uint8_t* p = at(x, y);
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    // Sum of the three channels, 0 to 765.
    int sum(int x, int y) const { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2]; }

private:
    std::size_t offset(int x, int y) const { return (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3; }
};
