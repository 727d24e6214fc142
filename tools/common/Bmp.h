#ifndef TOOLS_COMMON_BMP_H
#define TOOLS_COMMON_BMP_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI_Ret.h"

// Grey sensor images as 8-bit Windows bitmaps: a 256-entry grey colour table,
// rows padded to four bytes, buffer row 0 stored first (the picture's bottom row).
namespace trftools {

struct tagBITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};

struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr size_t kBmpColourTableSize = 1024;
constexpr size_t kBmpPixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize + kBmpColourTableSize;

void PrepareBmpHeader(uint64_t width, uint64_t height, tagBITMAPFILEHEADER* fileHeader,
                      tagBITMAPINFOHEADER* infoHeader, uint8_t* colourTable);
// Writes width x height pixels, row after row without padding, as a bitmap file.
COSAPI_RET writeBmpCore(const char* path, size_t width, size_t height, const uint8_t* pixels);
// Writes "finger_<seconds>.bmp" in the working directory, enciphered in place when asked.
COSAPI_RET writeBmpEx(size_t width, size_t height, const uint8_t* pixels, bool encrypt);
COSAPI_RET writeBmp(size_t width, size_t height, const uint8_t* pixels);
// Reads the pixels of a file of the caller's geometry; the headers are not checked.
COSAPI_RET readBmpCore(const char* path, size_t width, size_t height, uint8_t* pixels,
                       size_t* length);

}  // namespace trftools

#endif
