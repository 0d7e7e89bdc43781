// A captured frame read back from its PNG file, as the tools' Image
// (tools/common/image.h); shared by the frame tests of the show.
#pragma once
#include "tools/common/image.h"

#include <png.h>
#include <string>

// An empty image when the file is missing or not a PNG.
inline Image readPng(const std::string& path) {
    Image image;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return Image();
    image.width = int(png.width);
    image.height = int(png.height);
    return image;
}
