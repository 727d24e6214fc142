#ifndef EMULATOR_SYNTHETIC_GREYIMAGE_H
#define EMULATOR_SYNTHETIC_GREYIMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace fpsynth {

// An 8-bit image, row by row, 0 black.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Writes the image as a binary PGM so that a person can look at it; false when the image is
// empty or malformed or the file cannot be written.
bool writePgm(const std::string& path, const GreyImage& image);

}  // namespace fpsynth

#endif
