#ifndef TOOLS_COMMON_BMP_H
#define TOOLS_COMMON_BMP_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/fpmodule/LocalStorage_BMP.h"

// Grey sensor images as 8-bit Windows bitmaps: a 256-entry grey colour table,
// rows padded to four bytes, buffer row 0 stored first (the picture's bottom row).
namespace trftools {

// The device library's image logs have the same headers.
using tagBITMAPFILEHEADER = LocalStorage_BMP::tagBITMAPFILEHEADER;
using tagBITMAPINFOHEADER = LocalStorage_BMP::tagBITMAPINFOHEADER;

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
