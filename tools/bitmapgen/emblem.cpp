/*
 * Returns a new emblemSize by emblemSize image, drawing nothing into it.
 */
#include "emblem.h"
namespace bitmapgen {
Image buildEmblem() { return Image(emblemSize, emblemSize); }
}
