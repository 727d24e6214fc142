// The loaders' readers of firmware images and download files: hex-text lines (whole
// images and one line at a time), the record lists of the HID, serial and G742 loaders, and the
// U-line download files. Whatever the file holds, a reader must answer with a code, read no byte
// past the image, and on success describe parts that lie wholly inside it. Input: the image, in an
// exact-size copy so that a read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "COSAPI/management/FirmwareImageReaders.h"
#include "fuzz/harness/SeedMode.h"

namespace {

using firmware_image::RecordLayout;

constexpr RecordLayout kLayouts[] = {{5, false, 7, 0}, {6, true, 10, 1}};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void readLines(const std::vector<uint8_t>& image) {
    std::vector<firmware_image::HexLine> lines;
    if (firmware_image::readHexLines(image.data(), image.size(), lines) == cosret::OK) {
        for (const firmware_image::HexLine& line : lines) {
            check(line.offset < image.size() && !line.bytes.empty() && line.bytes.size() <= 1024);
        }
    }
}

// One line at a time, as the card reader's loader reads its file: each stretch up to a
// line feed, and the tail.
void readEachLine(const std::vector<uint8_t>& image) {
    for (size_t start = 0; start <= image.size();) {
        size_t stop = start;
        while (stop < image.size() && image[stop] != '\n') {
            ++stop;
        }
        // An exact-size copy, so a read past the line is caught.
        const std::vector<uint8_t> line(image.begin() + start, image.begin() + stop);
        protocol::Bytes bytes;
        if (firmware_image::readHexLine(line.data(), line.size(), bytes) == cosret::OK) {
            const unsigned long digits = firmware_image::lineTextLength(line.data(), line.size());
            check(!bytes.empty() && bytes.size() <= 1024 && 2 * bytes.size() == digits);
        }
        start = stop + 1;
    }
}

void readRecords(const std::vector<uint8_t>& image) {
    for (const RecordLayout& layout : kLayouts) {
        std::vector<unsigned long> starts;
        if (firmware_image::readRecords(image.data(), image.size(), layout, starts) != cosret::OK) {
            continue;
        }
        unsigned long end = 0;
        for (unsigned long start : starts) {
            check(start == end);
            end = start + layout.overhead +
                  firmware_image::recordLength(image.data() + start, layout);
        }
        check(end == image.size());
    }
}

void readCommands(const std::vector<uint8_t>& image) {
    std::vector<firmware_image::CommandLine> lines;
    if (firmware_image::readCommandLines(image.data(), image.size(), lines) == cosret::OK) {
        for (const firmware_image::CommandLine& line : lines) {
            // A line of no text ("U\n") is a command too: only its end is bounded.
            check(line.textAt + line.textLength < image.size());
            check(image[line.textAt + line.textLength] == '\n');
        }
    }
}

}  // namespace

bool fuzzing::writeSeeds(const std::string& dir) {
    const std::vector<std::string> files = {
        "0102\r\n0304\n",
        "0102\n\n0304",
        std::string("aBcD\n\0"
                    "01\n",
                    9),
        std::string("\x80\x10\x00\x00\x00\x02\x00\xAA\xBB\x80\x11\x00\x00\x00\x00\x00", 16),
        std::string("\xA0\xA1\xA2\xA3\xA4\xA5\x00\x02\x31\x01\xB0\xB1", 12),
        "UAB12\nUCD\n\r\n",
        "UAB\nXYZ\n",
        "80E0000002AABB\n\n",
        "80e0000004AABB\r\n\r\n8001000000"};
    for (size_t i = 0; i < files.size(); ++i) {
        if (!writeSeedFile(dir, "image" + std::to_string(i),
                           Bytes(files[i].begin(), files[i].end()))) {
            return false;
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image(data, data + size);
    readLines(image);
    readEachLine(image);
    readRecords(image);
    readCommands(image);
    return 0;
}
