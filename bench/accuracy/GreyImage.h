#ifndef BENCH_ACCURACY_GREYIMAGE_H
#define BENCH_ACCURACY_GREYIMAGE_H

#include <string>

#include "emulator/synthetic/GreyImage.h"

namespace accuracy {

using GreyImage = fpsynth::GreyImage;

// Largest side accepted from a file.
constexpr int kMaxSide = 8192;

// Reads a binary PGM (P5, maximum grey 1 to 255); an error text in `error` when the
// file cannot be read or is not such an image.
bool readPgm(const std::string& path, GreyImage& image, std::string& error);

// Writes an 8-bit grey PNG (stored, uncompressed blocks); false when the file cannot be
// written.
bool writePng(const std::string& path, const GreyImage& image);

}  // namespace accuracy

#endif
