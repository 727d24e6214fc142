/*
 * Turns buffers of 8-bit grey pixels into bitmap files and reads such files back. For writing,
 * PrepareBmpHeader fills both header structs and the colour table, serialise flattens the structs
 * into 54 bytes, and writeRows appends the padded rows, so pixel data starts at byte 1078. Reading
 * skips those 1078 bytes and strips the padding row by row, relying on the caller for the
 * geometry. Both directions share rowPadding, which keeps their idea of the row length the same.
 */
#include "tools/common/Bmp.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

// 19685 pixels per metre times 0.0254 metres per inch is about 500 pixels per inch.
constexpr int32_t kPixelsPerMetre = 19685;

using File = CommUtilFilePtr;

// Width 5 needs 3 bytes to reach 8; width 8 needs none, which the separate zero case provides,
// since 4 - 0 would add a whole extra word.
size_t rowPadding(size_t width) {
    return width % 4 == 0 ? 0 : 4 - width % 4;
}

// Little-endian fields, appended in file order.
class HeaderBytes {
  public:
    void put16(uint16_t value) { put(value, 2); }
    void put32(uint32_t value) { put(value, 4); }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return used_; }

  private:
    void put(uint32_t value, size_t count) {
        // Shifting out the low byte first gives the same file on a host of either byte order:
        // put16(0x4D42) stores 0x42, then 0x4D.
        for (size_t i = 0; i < count; ++i) {
            bytes_[used_++] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    // Has room for exactly the 14 + 40 bytes that serialise puts; put does not test the bound, so
    // a further field needs a larger array.
    uint8_t bytes_[kBmpFileHeaderSize + kBmpInfoHeaderSize] = {};
    size_t used_ = 0;
};

// Goes field by field instead of copying the structs, so that neither their padding in memory nor
// the host's byte order reaches the file. The order of the calls is the file layout.
HeaderBytes serialise(const tagBITMAPFILEHEADER& file, const tagBITMAPINFOHEADER& info) {
    HeaderBytes out;
    out.put16(file.bfType);
    out.put32(file.bfSize);
    out.put16(file.bfReserved1);
    out.put16(file.bfReserved2);
    out.put32(file.bfOffBits);
    out.put32(info.biSize);
    out.put32(static_cast<uint32_t>(info.biWidth));
    out.put32(static_cast<uint32_t>(info.biHeight));
    out.put16(info.biPlanes);
    out.put16(info.biBitCount);
    out.put32(info.biCompression);
    out.put32(info.biSizeImage);
    out.put32(static_cast<uint32_t>(info.biXPelsPerMeter));
    out.put32(static_cast<uint32_t>(info.biYPelsPerMeter));
    out.put32(info.biClrUsed);
    out.put32(info.biClrImportant);
    return out;
}

COSAPI_RET writeRows(FILE* file, size_t width, size_t height, const uint8_t* pixels) {
    static const uint8_t kZeros[4] = {};
    const size_t padding = rowPadding(width);
    for (size_t row = 0; row < height; ++row) {
        // The source rows lie `width` bytes apart, without padding; only the file gets the zeros.
        // The first failing write ends the loop and its code goes to the caller.
        COSAPI_RET ret = writeFileData(file, pixels + row * width, width);
        if (ret == cosret::OK) {
            ret = writeFileData(file, kZeros, padding);
        }
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

bool readExactly(FILE* file, uint8_t* buffer, size_t length) {
    return std::fread(buffer, 1, length, file) == length;
}

}  // namespace

void PrepareBmpHeader(uint64_t width, uint64_t height, tagBITMAPFILEHEADER* fileHeader,
                      tagBITMAPINFOHEADER* infoHeader, uint8_t* colourTable) {
    const uint64_t stride = width + rowPadding(width);
    *fileHeader = tagBITMAPFILEHEADER{};
    // Stored low byte first, this becomes the letters "BM" that open a bitmap file.
    fileHeader->bfType = 0x4D42;
    // For 5 x 2 pixels the stride is 8, so the size is 1078 + 8 * 2 = 1094. The image size and
    // colour count fields stay 0, which the format allows for uncompressed data and a full
    // 256-entry table.
    fileHeader->bfSize = static_cast<uint32_t>(kBmpPixelOffset + stride * height);
    fileHeader->bfOffBits = kBmpPixelOffset;
    *infoHeader = tagBITMAPINFOHEADER{};
    infoHeader->biSize = kBmpInfoHeaderSize;
    infoHeader->biWidth = static_cast<int32_t>(width);
    infoHeader->biHeight = static_cast<int32_t>(height);
    infoHeader->biPlanes = 1;
    infoHeader->biBitCount = 8;
    infoHeader->biXPelsPerMeter = kPixelsPerMetre;
    infoHeader->biYPelsPerMeter = kPixelsPerMetre;
    // Entries are blue, green, red and a reserved zero. With all three colours equal to the index,
    // a pixel byte is its own grey level.
    for (size_t i = 0; i < 256; ++i) {
        colourTable[4 * i] = static_cast<uint8_t>(i);
        colourTable[4 * i + 1] = static_cast<uint8_t>(i);
        colourTable[4 * i + 2] = static_cast<uint8_t>(i);
        colourTable[4 * i + 3] = 0;
    }
}

COSAPI_RET writeBmpCore(const char* path, size_t width, size_t height, const uint8_t* pixels) {
    // Null pixels are accepted only when one dimension is 0, as there is then no pixel to read.
    if (path == nullptr || (pixels == nullptr && width != 0 && height != 0)) {
        return cosret::ARGUMENTBAD;
    }
    tagBITMAPFILEHEADER fileHeader;
    tagBITMAPINFOHEADER infoHeader;
    uint8_t colourTable[kBmpColourTableSize];
    PrepareBmpHeader(width, height, &fileHeader, &infoHeader, colourTable);
    File file(std::fopen(path, "wb"));
    if (!file) {
        return cosret::FILE_NOT_FOUND;
    }
    const HeaderBytes headers = serialise(fileHeader, infoHeader);
    COSAPI_RET ret = writeFileData(file.get(), headers.data(), headers.size());
    if (ret == cosret::OK) {
        ret = writeFileData(file.get(), colourTable, sizeof(colourTable));
    }
    if (ret == cosret::OK) {
        ret = writeRows(file.get(), width, height, pixels);
    }
    // A full disk may show only when the last buffered bytes go out.
    if (std::fclose(file.release()) != 0 && ret == cosret::OK) {
        // The close stands first in the condition, so it runs even after a failed write, and
        // release() keeps the holder from closing the file again. An earlier error code is kept in
        // preference to this one.
        ret = cosret::FILE_NOT_FOUND;
    }
    return ret;
}

COSAPI_RET writeBmpEx(size_t width, size_t height, const uint8_t* pixels, bool encrypt) {
    char name[64];
    std::snprintf(name, sizeof(name), "finger_%ld.bmp", static_cast<long>(std::time(nullptr)));
    const COSAPI_RET ret = writeBmpCore(name, width, height, pixels);
    if (ret != cosret::OK || !encrypt) {
        return ret;
    }
    // Input and output are the same path. writeBmpCore has closed the file by now, so its buffered
    // bytes have gone out before the enciphering starts.
    return encryptFile(name, name);
}

COSAPI_RET writeBmp(size_t width, size_t height, const uint8_t* pixels) {
    return writeBmpEx(width, height, pixels, false);
}

COSAPI_RET readBmpCore(const char* path, size_t width, size_t height, uint8_t* pixels,
                       size_t* length) {
    size_t needed = 0;
    // The product is checked because a wrapped size would let a small buffer pass the length test
    // below.
    if (length == nullptr || __builtin_mul_overflow(width, height, &needed)) {
        return cosret::ARGUMENTBAD;
    }
    // Null pixels make this a size query, answered before the path is looked at. For 5 x 2 pixels
    // `*length` becomes 10; a real buffer with a length of 8 gets the same 10, but with
    // BUFFER_TOO_SMALL.
    if (pixels == nullptr || *length < needed) {
        const bool onlyAsking = pixels == nullptr;
        *length = needed;
        return onlyAsking ? cosret::OK : cosret::BUFFER_TOO_SMALL;
    }
    if (path == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    File file(std::fopen(path, "rb"));
    if (!file) {
        return cosret::FILE_NOT_FOUND;
    }
    // Takes the headers and colour table first, then serves again for the row padding, which is at
    // most 3 bytes.
    uint8_t skipped[kBmpPixelOffset];
    if (!readExactly(file.get(), skipped, sizeof(skipped))) {
        return cosret::FILE_NOT_FOUND;
    }
    const size_t padding = rowPadding(width);
    // At width 5 each round consumes 8 file bytes and keeps 5. A file that ends early, even within
    // the last row's padding, fails; the rows read so far stay in `pixels` and `*length` is not
    // changed.
    for (size_t row = 0; row < height; ++row) {
        if (!readExactly(file.get(), pixels + row * width, width) ||
            !readExactly(file.get(), skipped, padding)) {
            return cosret::FILE_NOT_FOUND;
        }
    }
    *length = needed;
    return cosret::OK;
}

}  // namespace trftools
