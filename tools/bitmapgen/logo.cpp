/*
 * Replaces the caller's image with a new logoWidth by logoHeight one.
 */
#include "logo.h"
namespace bitmapgen {
bool buildLogo(const std::string&, Image& logo, std::string&) { logo = Image(logoWidth, logoHeight); return true; }
}
