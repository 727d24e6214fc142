/*
 * Builds a grey PNG in memory and writes it to disk in one go. writePng lays down the signature
 * and three chunks, putChunk frames each with its length and CRC, and zlibStored wraps the
 * scanlines in a zlib stream with its own checksum. No compression library is needed, at the price
 * of a file slightly larger than the raw pixels.
 */
#include <array>
#include <fstream>

#include "bench/accuracy/GreyImage.h"

namespace accuracy {

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t crc32(const uint8_t* data, size_t length) {
    // Built on the first call and kept, so that the loop below handles a whole byte per step
    // instead of single bits.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

uint32_t adler32(const Bytes& data) {
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        // Reducing at each byte keeps both sums below 65521, so each fits its 16 bits of the
        // result.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void putBigEndian(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(out.data() + start, out.size() - start));
}

// The scanlines, each after its filter byte 0, in stored deflate blocks.
Bytes zlibStored(const GreyImage& image) {
    Bytes raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        raw.insert(raw.end(), row, row + image.width);
    }
    Bytes out = {0x78, 0x01};
    // The largest length that the 16-bit field of a stored block can hold.
    constexpr size_t kBlock = 65535;
    for (size_t at = 0; at < raw.size(); at += kBlock) {
        const size_t length = raw.size() - at < kBlock ? raw.size() - at : kBlock;
        // The flag marks the last block; length and complement follow, low byte first, unlike the
        // big-endian chunk fields. For 70000 bytes there is a block of 65535 with flag 0 and one
        // of 4465 with flag 1.
        out.push_back(at + length >= raw.size() ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    putBigEndian(out, adler32(raw));
    return out;
}

}  // namespace

bool writePng(const std::string& path, const GreyImage& image) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian(header, static_cast<uint32_t>(image.width));
    putBigEndian(header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlibStored(image));
    putChunk(png, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open leaves the stream in a failed state, so this test covers opening as well.
    return static_cast<bool>(file);
}

}  // namespace accuracy
