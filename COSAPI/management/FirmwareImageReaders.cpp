/*
 * Splits a firmware image into its parts and checks each part on the way. The three list readers
 * share one pattern: clear the output, walk an offset towards the end, and clear the output again
 * before returning an error, so a caller never gets half a list. Hex lines come back as decoded
 * bytes, but command lines and records come back as offsets, which are of use only while the
 * caller keeps the image.
 */
#include "COSAPI/management/FirmwareImageReaders.h"

#include <cstring>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace firmware_image {

namespace {

// Narrower than onlyBlank: a line of spaces or tabs is not passed over but goes on to readHexLine.
bool isBlank(const unsigned char* start, unsigned long count) {
    return count == 0 || (count == 1 && start[0] == '\r');
}

bool onlyBlank(const unsigned char* bytes, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned char c = bytes[i];
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t' && c != '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace

unsigned long lineTextLength(const unsigned char* start, unsigned long count) {
    return count > 0 && start[count - 1] == '\r' ? count - 1 : count;
}

COSAPI_RET readHexLine(const unsigned char* start, unsigned long count, protocol::Bytes& bytes) {
    // The carriage return is dropped before the size check, so 2048 digits followed by one still
    // pass.
    count = lineTextLength(start, count);
    // The decoder stops at a NUL, which would hide what follows it.
    if (count > kMaxHexDigits || (count > 0 && std::memchr(start, '\0', count) != nullptr)) {
        return cosret::ARGUMENTBAD;
    }
    const std::string text(reinterpret_cast<const char*>(start), count);
    // The decoder is offered room for count / 2 bytes, 2 for "0A1B", and bytes is then cut to the
    // size it leaves in this variable.
    size_t size = count / 2;
    bytes.resize(size);
    const CommUtilRetCode ret = CommUtil_String2Hex(text.c_str(), bytes.data(), &size);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    bytes.resize(size);
    return cosret::OK;
}

COSAPI_RET readHexLines(const unsigned char* image, unsigned long length,
                        std::vector<HexLine>& lines) {
    lines.clear();
    if (image == nullptr) {
        return length == 0 ? cosret::OK : cosret::ARGUMENTBAD;
    }
    const void* nul = std::memchr(image, '\0', length);
    const unsigned long end =
        nul == nullptr ? length
                       : static_cast<unsigned long>(static_cast<const unsigned char*>(nul) - image);
    for (unsigned long offset = 0; offset < end;) {
        const void* feed = std::memchr(image + offset, '\n', end - offset);
        const unsigned long stop =
            feed == nullptr
                ? end
                : static_cast<unsigned long>(static_cast<const unsigned char*>(feed) - image);
        if (!isBlank(image + offset, stop - offset)) {
            HexLine line{offset, {}};
            const COSAPI_RET ret = readHexLine(image + offset, stop - offset, line.bytes);
            if (ret != cosret::OK) {
                lines.clear();
                return ret;
            }
            lines.push_back(std::move(line));
        }
        // On a last line without line feed, stop equals end and this step goes past it, which ends
        // the loop. In "0A\n1B" the lines start at 0 and 3, and offset finishes at 6 with end at
        // 5.
        offset = stop + 1;
    }
    return cosret::OK;
}

COSAPI_RET readCommandLines(const unsigned char* file, unsigned long length,
                            std::vector<CommandLine>& lines) {
    lines.clear();
    if (file == nullptr && length != 0) {
        return cosret::ARGUMENTBAD;
    }
    unsigned long offset = 0;
    while (offset < length && file[offset] == 'U') {
        const void* feed = std::memchr(file + offset + 1, '\n', length - offset - 1);
        if (feed == nullptr) {
            lines.clear();
            return cosret::ARGUMENTBAD;
        }
        const unsigned long stop =
            static_cast<unsigned long>(static_cast<const unsigned char*>(feed) - file);
        // For "U01\n" at offset 0, stop is 3, so the text starts at 1 and is 2 characters long.
        lines.push_back(CommandLine{offset, offset + 1, stop - offset - 1});
        offset = stop + 1;
    }
    // Commands that run to the end leave a rest of length 0, which passes; an empty file likewise
    // gives OK and no lines.
    if (!onlyBlank(file + offset, length - offset)) {
        lines.clear();
        return cosret::ARGUMENTBAD;
    }
    return cosret::OK;
}

// Reads two bytes unchecked, so the caller must know that they lie inside the image. The bytes 34
// 12 (hex) give 0x1234 low first and 0x3412 high first.
unsigned long recordLength(const unsigned char* record, const RecordLayout& layout) {
    const unsigned char* field = record + layout.lengthAt;
    return layout.bigEndian ? (static_cast<unsigned long>(field[0]) << 8 | field[1])
                            : (static_cast<unsigned long>(field[1]) << 8 | field[0]);
}

COSAPI_RET readRecords(const unsigned char* image, unsigned long length, const RecordLayout& layout,
                       std::vector<unsigned long>& starts) {
    starts.clear();
    if (image == nullptr && length != 0) {
        return cosret::ARGUMENTBAD;
    }
    for (unsigned long offset = 0; offset < length;) {
        const unsigned long left = length - offset;
        // The whole length field must be there before recordLength reads it.
        if (left < layout.lengthAt + 2) {
            starts.clear();
            return cosret::ARGUMENTBAD;
        }
        const unsigned long n = recordLength(image + offset, layout);
        if (n < layout.minimum || left < layout.overhead + n) {
            starts.clear();
            return cosret::ARGUMENTBAD;
        }
        starts.push_back(offset);
        // The loop ends only if every record moves the offset, so a layout with an overhead of 0
        // needs a minimum above 0.
        offset += layout.overhead + n;
    }
    return cosret::OK;
}

}  // namespace firmware_image
