/*
 * Writes 8-bit grey images as BMP files into one directory, enciphered on request, and removes the
 * oldest beyond a fixed number. A name holds the time, a counter and optionally a status name, so
 * its leading part orders the files by age. writeNamed drives the work: it picks a free name,
 * builds the whole file in memory, enciphers it if asked, writes it and then thins out the
 * directory. The constructor clears what interrupted writes left, using the name pattern that
 * fileName produces.
 */
#include "COSAPI/fpmodule/LocalStorage_BMP.h"

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"

const char LocalStorage_BMP::FILE_EXT[] = "log";

namespace {

constexpr uint32_t kHeadersSize = 14 + 40;
constexpr uint32_t kPixelOffset = kHeadersSize + LocalStorage_BMP::kPaletteSize;
constexpr int32_t kPixelsPerMetre = 19685;
constexpr unsigned long kNameTries = 10000;
constexpr size_t kTimeDigits = 10;
constexpr size_t kCounterDigits = 5;
// Time and counter: the part of a name that orders the files.
constexpr size_t kOrderPrefix = kTimeDigits + 1 + kCounterDigits;

// BMP rows end on a 4-byte boundary: width 5 gets 3 bytes of padding, width 8 none.
unsigned long rowPadding(unsigned long width) {
    return width % 4 == 0 ? 0 : 4 - width % 4;
}

// Sizes the BMP fields and the file itself can hold.
bool fitsBmp(unsigned long width, unsigned long height) {
    // The width is checked first, so width + 3 cannot overflow. 3 is the largest padding a row can
    // need, which keeps the pixel offset plus all padded rows within 32 bits.
    return width <= INT32_MAX && height <= INT32_MAX &&
           height <= (UINT32_MAX - kPixelOffset) / (width + 3);
}

// Emits the low byte first whatever the host's byte order: 0x4D42 in 2 bytes becomes 42 4D, the
// letters BM that open a BMP file.
void put(std::vector<unsigned char>& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Callers check fitsBmp and the image pointer beforehand, because the status of PrepareBmpHeader
// is not looked at here. The fields are written one by one, so structure padding never gets into
// the file.
std::vector<unsigned char> bmpBytes(unsigned long width, unsigned long height,
                                    const unsigned char* image) {
    LocalStorage_BMP::tagBITMAPFILEHEADER file;
    LocalStorage_BMP::tagBITMAPINFOHEADER info;
    unsigned char palette[LocalStorage_BMP::kPaletteSize];
    LocalStorage_BMP::PrepareBmpHeader(width, height, &file, &info, palette);
    std::vector<unsigned char> out;
    out.reserve(kPixelOffset + (width + rowPadding(width)) * height);
    put(out, file.bfType, 2);
    put(out, file.bfSize, 4);
    put(out, file.bfReserved1, 2);
    put(out, file.bfReserved2, 2);
    put(out, file.bfOffBits, 4);
    for (const uint32_t field :
         {info.biSize, static_cast<uint32_t>(info.biWidth), static_cast<uint32_t>(info.biHeight)}) {
        put(out, field, 4);
    }
    put(out, info.biPlanes, 2);
    put(out, info.biBitCount, 2);
    for (const uint32_t field :
         {info.biCompression, info.biSizeImage, static_cast<uint32_t>(info.biXPelsPerMeter),
          static_cast<uint32_t>(info.biYPelsPerMeter), info.biClrUsed, info.biClrImportant}) {
        put(out, field, 4);
    }
    out.insert(out.end(), palette, palette + sizeof(palette));
    for (unsigned long row = 0; row < height; ++row) {
        out.insert(out.end(), image + row * width, image + (row + 1) * width);
        out.insert(out.end(), rowPadding(width), 0);
    }
    return out;
}

// Zero padding gives fixed widths, so text order is number order. A code name of up to 42
// characters fits the 64 bytes: 16 for time and counter, 1 for the underscore, 42, 4 for the
// extension and the terminating zero.
std::string fileName(const std::string& directory, unsigned long counter, const char* codeName) {
    char text[64] = {};
    const long seconds = static_cast<long>(std::time(nullptr));
    if (codeName != nullptr) {
        std::snprintf(text, sizeof(text), "%010ld_%05lu_%s.%s", seconds, counter, codeName,
                      LocalStorage_BMP::FILE_EXT);
    } else {
        std::snprintf(text, sizeof(text), "%010ld_%05lu.%s", seconds, counter,
                      LocalStorage_BMP::FILE_EXT);
    }
    return directory + text;
}

bool digitsAt(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Compares with the texts getRetString itself returns, so writing and recognising a name cannot
// drift apart.
bool isCodeName(const std::string& name) {
    if (name == LocalStorage_BMP::getRetString(cosret::OK)) {
        return true;
    }
    for (COSAPI_RET code = cosret::UNKOWN; code < cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH; ++code) {
        if (name == LocalStorage_BMP::getRetString(code)) {
            return true;
        }
    }
    return false;
}

// The names fileName makes. The image name test takes in more: a file of such another
// name may be someone else's.
bool isWrittenName(const std::string& name) {
    const std::string extension = std::string(".") + LocalStorage_BMP::FILE_EXT;
    // The length check comes first: it keeps name[kTimeDigits] within the text and the
    // subtractions below from wrapping. The shortest name accepted has 20 characters, such as
    // 1700000000_00000.log.
    if (name.size() < kOrderPrefix + extension.size() || !digitsAt(name, 0, kTimeDigits) ||
        name[kTimeDigits] != '_' || !digitsAt(name, kTimeDigits + 1, kCounterDigits) ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
        return false;
    }
    // For 1700000000_00003_OK.log this leaves _OK; a name without a code leaves nothing.
    const std::string code =
        name.substr(kOrderPrefix, name.size() - kOrderPrefix - extension.size());
    return code.empty() || (code[0] == '_' && isCodeName(code.substr(1)));
}

}  // namespace

// A write killed midway leaves its temporary file, which no image count ever takes in.
LocalStorage_BMP::LocalStorage_BMP(const char* directory) : LocalStorage(directory) {
    CommUtil_RemoveWriteLeftovers(getDirPath().c_str(), isWrittenName);
}

LocalStorage_BMP::~LocalStorage_BMP() = default;

COSAPI_RET LocalStorage_BMP::writeBmpWithRetString(COSAPI_RET code, unsigned long width,
                                                   unsigned long height, const unsigned char* image,
                                                   bool encrypt) {
    return writeNamed(getRetString(code), width, height, image, encrypt);
}

COSAPI_RET LocalStorage_BMP::writeBmpEx(unsigned long width, unsigned long height,
                                        const unsigned char* image, bool encrypt) {
    return writeNamed(nullptr, width, height, image, encrypt);
}

// The image is enciphered before it reaches the disk: no plain copy is ever there.
COSAPI_RET LocalStorage_BMP::writeNamed(const char* codeName, unsigned long width,
                                        unsigned long height, const unsigned char* image,
                                        bool encrypt) {
    if (image == nullptr || !fitsBmp(width, height)) {
        return cosret::ARGUMENTBAD;
    }
    char path[2049];
    unsigned long length = sizeof(path);
    // The name is chosen before the directory is made; in a missing directory counter 0 is simply
    // free.
    COSAPI_RET ret = freePath(codeName, path, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    mkdirs(getDirPath().c_str());
    std::vector<unsigned char> bytes = bmpBytes(width, height, image);
    if (encrypt) {
        std::vector<unsigned char> cipher;
        ret = encryptData(bytes.data(), bytes.size(), cipher);
        bytes.swap(cipher);
    }
    if (ret == cosret::OK) {
        ret = writeFile(path, bytes.data(), bytes.size());
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Comes after a successful write only, so a failed one never costs an older image. Its own
    // status is dropped, as the new image is already stored.
    removeOldFiles();
    return cosret::OK;
}

COSAPI_RET LocalStorage_BMP::getRecordFilePath(COSAPI_RET code, char* path,
                                               unsigned long* length) const {
    return freePath(getRetString(code), path, length);
}

COSAPI_RET LocalStorage_BMP::getRecordFilePath(char* path, unsigned long* length) const {
    return freePath(nullptr, path, length);
}

COSAPI_RET LocalStorage_BMP::freePath(const char* codeName, char* path,
                                      unsigned long* length) const {
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The counter separates images of the same second and code: the second one gets 00001. When
    // 10000 tries find no free name, the answer is FILE_EXISTS.
    for (unsigned long counter = 0; counter < kNameTries; ++counter) {
        const std::string name = fileName(getDirPath(), counter, codeName);
        if (fileExists(name.c_str()) == cosret::OK) {
            continue;
        }
        const unsigned long needed = name.size() + 1;
        // A null path asks for the length alone, terminating zero included.
        if (path != nullptr) {
            if (*length < needed) {
                *length = needed;
                return cosret::BUFFER_TOO_SMALL;
            }
            std::memcpy(path, name.c_str(), needed);
        }
        *length = needed;
        return cosret::OK;
    }
    return cosret::FILE_EXISTS;
}

COSAPI_RET LocalStorage_BMP::removeOldFiles() const {
    std::vector<CommUtilDirEntry> entries;
    const COSAPI_RET listed =
        cosret::fromListing(CommUtil_ListDirectory(getDirPath().c_str(), entries));
    if (listed != cosret::OK) {
        return listed;
    }
    std::vector<std::string> names;
    for (const CommUtilDirEntry& entry : entries) {
        if (entry.type == DT_REG && validateRecordFileName(entry.name.c_str()) == cosret::OK) {
            names.push_back(entry.name);
        }
    }
    if (names.size() <= kKeptFiles) {
        return cosret::OK;
    }
    // Names that share time and counter but differ in code count as equal here, and their order
    // among themselves is open. They can occur because freePath looks for a free whole name, code
    // included.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.compare(0, kOrderPrefix, b, 0, kOrderPrefix) < 0;
    });
    // The early return above keeps this subtraction from wrapping; the oldest names are at the
    // front.
    for (size_t i = 0; i < names.size() - kKeptFiles; ++i) {
        removeFile((getDirPath() + names[i]).c_str());
    }
    return cosret::OK;
}

COSAPI_RET LocalStorage_BMP::validateRecordFileName(const char* name) {
    // 17 covers ten digits, an underscore, five digits and the dot; with the extension that makes
    // 20 characters. The digits themselves are not checked.
    if (name == nullptr || std::strlen(name) < std::strlen(FILE_EXT) + 17) {
        return cosret::ARGUMENTBAD;
    }
    // The first dot decides, so a name with two dots is refused: its remainder is more than the
    // extension.
    const char* dot = std::strchr(name, '.');
    return dot != nullptr && std::strcmp(dot + 1, FILE_EXT) == 0 ? cosret::OK : cosret::ARGUMENTBAD;
}

// Writes a plain BMP to the exact path given, with no generated name, no enciphering and no
// removal of older files.
COSAPI_RET LocalStorage_BMP::writeBmpCore(const char* path, unsigned long width,
                                          unsigned long height, const unsigned char* image) {
    if (path == nullptr || image == nullptr || !fitsBmp(width, height)) {
        return cosret::ARGUMENTBAD;
    }
    const std::vector<unsigned char> bytes = bmpBytes(width, height, image);
    return writeFile(path, bytes.data(), bytes.size());
}

COSAPI_RET LocalStorage_BMP::PrepareBmpHeader(unsigned long width, unsigned long height,
                                              tagBITMAPFILEHEADER* fileHeader,
                                              tagBITMAPINFOHEADER* infoHeader,
                                              unsigned char* palette) {
    if (fileHeader == nullptr || infoHeader == nullptr || palette == nullptr ||
        !fitsBmp(width, height)) {
        return cosret::ARGUMENTBAD;
    }
    // The size field leaves the row padding out, as the files have always had it.
    *fileHeader = {0x4D42, static_cast<uint32_t>(width * height + kPixelOffset), 0, 0,
                   kPixelOffset};
    *infoHeader = {40,
                   static_cast<int32_t>(width),
                   static_cast<int32_t>(height),
                   1,
                   8,
                   0,
                   0,
                   kPixelsPerMetre,
                   kPixelsPerMetre,
                   0,
                   0};
    // The palette maps each pixel value to the same grey, 200 to 200, 200, 200, 0 for instance, so
    // the samples go into the file unconverted.
    for (unsigned i = 0; i < 256; ++i) {
        unsigned char* entry = palette + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
        entry[3] = 0;
    }
    return cosret::OK;
}

const char* LocalStorage_BMP::getRetString(COSAPI_RET code) {
    if (code == cosret::OK) {
        return "OK";
    }
    // This text becomes part of file names, and isCodeName accepts exactly what stands here; after
    // a change, isWrittenName no longer knows names made with the old text.
    if (code == cosret::DEV_FP_GOOD_FINGER) {
        return "DEV_FP_GOOG_FINGER";
    }
    // The table starts at UNKOWN, which is therefore index 0. Codes outside the range get the
    // fixed text below instead of an index beyond it.
    if (code >= cosret::UNKOWN && code < cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH) {
        return cosret::kNames[code - cosret::UNKOWN];
    }
    return "UNKOWN";
}
