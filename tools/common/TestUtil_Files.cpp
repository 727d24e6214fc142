#include <openssl/crypto.h>

#include <cstdio>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "tools/common/TestUtil.h"
#include "trftools_settings.h"

namespace trftools {

namespace {

constexpr unsigned char kFileKey[16] = {TRFTOOLS_FILE_KEY};
constexpr unsigned char kFileIv[16] = {TRFTOOLS_FILE_IV};
constexpr size_t kCipherBlock = 16;
constexpr mode_t kWrittenFileMode = 0644;

using File = CommUtilFilePtr;

// Clears what it held before giving it back, since it may hold clear text.
struct Buffer {
    explicit Buffer(size_t size) : bytes(new (std::nothrow) uint8_t[size]), size(size) {}
    ~Buffer() {
        if (bytes) {
            OPENSSL_cleanse(bytes.get(), size);
        }
    }
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

COSAPI_RET fileSize(FILE* file, size_t* size) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return cosret::FILE_NOT_FOUND;
    }
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return cosret::FILE_NOT_FOUND;
    }
    if (static_cast<unsigned long>(end) > kMaxWholeFileSize) {
        return cosret::FILE_SIZE_OVERFLOW;
    }
    *size = static_cast<size_t>(end);
    return cosret::OK;
}

// Reads a whole file into a new buffer.
COSAPI_RET readWhole(const char* path, std::unique_ptr<Buffer>* data, size_t* length) {
    File file(std::fopen(path, "rb"));
    if (!file) {
        return cosret::ARGUMENTBAD;
    }
    size_t size = 0;
    COSAPI_RET ret = readFileData(file.get(), nullptr, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    data->reset(new (std::nothrow) Buffer(size));
    if (!*data || !(*data)->bytes) {
        return cosret::ARGUMENTBAD;
    }
    *length = size;
    return readFileData(file.get(), (*data)->bytes.get(), length);
}

COSAPI_RET cipherFile(const char* in, const char* out, bool encrypt) {
    if (in == nullptr || out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::unique_ptr<Buffer> input;
    size_t length = 0;
    COSAPI_RET ret = readWhole(in, &input, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    Buffer output(length + (encrypt ? kCipherBlock : 0));
    if (!output.bytes) {
        return cosret::ARGUMENTBAD;
    }
    size_t produced = output.size;
    const uint32_t cipher = CommUtil_sm4_cbc(kFileKey, kFileIv, input->bytes.get(), length,
                                             output.bytes.get(), &produced, 1, encrypt ? 1 : 0);
    if (cipher != commutil::COMMUTIL_OK) {
        return test_util_CommUtilRetConvert(cipher);
    }
    return writeFile(out, output.bytes.get(), produced);
}

}  // namespace

COSAPI_RET readFileData(FILE* file, uint8_t* buffer, size_t* length) {
    if (file == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    size_t size = 0;
    const COSAPI_RET ret = fileSize(file, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    if (buffer == nullptr) {
        *length = size;
        return cosret::OK;
    }
    if (*length < size) {
        *length = size;
        return cosret::BUFFER_TOO_SMALL;
    }
    *length = size;
    return std::fread(buffer, 1, size, file) == size ? cosret::OK : cosret::FILE_NOT_FOUND;
}

COSAPI_RET writeFileData(FILE* file, const uint8_t* data, size_t length) {
    if (file == nullptr || (data == nullptr && length != 0)) {
        return cosret::ARGUMENTBAD;
    }
    return std::fwrite(data, 1, length, file) == length ? cosret::OK : cosret::FILE_NOT_FOUND;
}

COSAPI_RET readFile(const char* path, uint8_t* buffer, size_t* length) {
    if (path == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    File file(std::fopen(path, "rb"));
    if (!file) {
        return cosret::ARGUMENTBAD;
    }
    return readFileData(file.get(), buffer, length);
}

COSAPI_RET readWholeFile(const char* path, std::vector<uint8_t>* data) {
    size_t size = 0;
    COSAPI_RET ret = readFile(path, nullptr, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    data->resize(size);
    ret = readFile(path, data->data(), &size);
    data->resize(ret == cosret::OK ? size : 0);
    return ret;
}

// The file is replaced whole, so a failed write leaves the old contents in place.
COSAPI_RET writeFile(const char* path, const uint8_t* data, size_t length) {
    if (path == nullptr || (data == nullptr && length != 0)) {
        return cosret::ARGUMENTBAD;
    }
    switch (CommUtil_WriteWholeFile(path, data, length, kWrittenFileMode)) {
        case CommUtilFileWrite::WRITTEN:
            return cosret::OK;
        case CommUtilFileWrite::NOT_CREATED:
            return cosret::ARGUMENTBAD;
        default:
            return cosret::FILE_NOT_FOUND;
    }
}

COSAPI_RET encryptFile(const char* in, const char* out) {
    return cipherFile(in, out, true);
}

COSAPI_RET decryptFile(const char* in, const char* out) {
    return cipherFile(in, out, false);
}

}  // namespace trftools
