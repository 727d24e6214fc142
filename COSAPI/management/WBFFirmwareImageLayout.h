#ifndef COSAPI_MANAGEMENT_WBFFIRMWAREIMAGELAYOUT_H
#define COSAPI_MANAGEMENT_WBFFIRMWAREIMAGELAYOUT_H

#include <cstddef>
#include <cstdint>

// The head of a module firmware image as this project builds it: a marker, then the
// firmware's version text, NUL-padded. The service's image generator writes it and
// the emulated loader reads it, so the module that restarts after an update reports
// the version it received. Images without the marker carry no version text.
namespace wbf_image {

inline constexpr char kMarker[8] = {'T', 'R', 'F', '-', 'F', 'W', '0', '1'};
inline constexpr size_t kVersionOffset = sizeof(kMarker);
inline constexpr size_t kVersionSize = 32;
inline constexpr size_t kHeadSize = kVersionOffset + kVersionSize;

// Filler of the placeholder image after the head, byte at offset i.
constexpr uint8_t fillerByte(size_t i) {
    return static_cast<uint8_t>((i * 131u + (i >> 12)) & 0xFFu);
}

}  // namespace wbf_image

#endif
