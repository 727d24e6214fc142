/*
 * Joins a short text header and the raw grey bytes into one buffer, so the whole image goes out in
 * a single write.
 */
#include "emulator/synthetic/GreyImage.h"

#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"

namespace fpsynth {

bool writePgm(const std::string& path, const GreyImage& image) {
    // Widening to size_t before multiplying keeps a large width times height from overflowing int.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
        return false;
    }
    const std::string header =
        "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    return CommUtil_WriteWholeFile(path.c_str(), bytes.data(), bytes.size(), 0644) ==
           CommUtilFileWrite::WRITTEN;
}

}  // namespace fpsynth
