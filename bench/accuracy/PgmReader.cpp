/*
 * Reads a binary PGM file into a GreyImage and stretches smaller grey ranges to 0..255. readPgm
 * loads the whole file, headerNumber moves a shared offset through width, height and maximum grey,
 * and the pixels are copied from where the header ends. The image is written only after the checks
 * have passed, so a refused file leaves it unchanged.
 */
#include <cctype>
#include <fstream>
#include <iterator>

#include "bench/accuracy/GreyImage.h"

namespace accuracy {

namespace {

// Reads the header's next number, skipping blanks and comments; false at the end
// of the bytes or on a number above `limit`.
bool headerNumber(const std::vector<uint8_t>& bytes, size_t& at, int limit, int& value) {
    while (at < bytes.size() && (std::isspace(bytes[at]) != 0 || bytes[at] == '#')) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') {
                ++at;
            }
        } else {
            ++at;
        }
    }
    if (at >= bytes.size() || std::isdigit(bytes[at]) == 0) {
        return false;
    }
    value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) != 0) {
        value = value * 10 + (bytes[at++] - '0');
        // Tested after each digit, so the value cannot overflow: with limit 255, 9999 is refused
        // at 999.
        if (value > limit) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool readPgm(const std::string& path, GreyImage& image, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open";
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    size_t at = 2;
    int width = 0;
    int height = 0;
    int grey = 0;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5' ||
        !headerNumber(bytes, at, kMaxSide, width) || !headerNumber(bytes, at, kMaxSide, height) ||
        !headerNumber(bytes, at, 255, grey) || width == 0 || height == 0 || grey == 0 ||
        at >= bytes.size() || std::isspace(bytes[at]) == 0) {
        error = "not an 8-bit binary PGM";
        return false;
    }
    // Skips exactly one blank, since a pixel may itself have the value of a blank character.
    ++at;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Bytes beyond the pixel count are accepted and ignored.
    if (bytes.size() - at < count) {
        error = "shorter than its header says";
        return false;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
    if (grey != 255) {
        for (uint8_t& pixel : image.pixels) {
            // Values above the stated maximum become white. With maximum 15, a 7 becomes 7 * 255 /
            // 15 = 119.
            pixel = static_cast<uint8_t>(pixel >= grey ? 255 : pixel * 255 / grey);
        }
    }
    return true;
}

}  // namespace accuracy
