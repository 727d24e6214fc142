/*
 * Reads, writes and enciphers whole files for the tools, leaving the byte work to CommUtil and
 * turning its outcomes into COSAPI codes. Functions given a path open the stream themselves, while
 * readFileData and writeFileData work on a stream the caller has opened. Reads are capped by
 * kMaxWholeFileSize. encryptFile and decryptFile share one path through cipherFile and differ only
 * in its direction flag.
 */
#include <cstdio>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "tools/common/TestUtil.h"
#include "trftools_settings.h"

namespace trftools {

namespace {

constexpr unsigned char kFileKey[16] = {TRFTOOLS_FILE_KEY};
constexpr unsigned char kFileIv[16] = {TRFTOOLS_FILE_IV};
constexpr mode_t kWrittenFileMode = 0644;

using File = CommUtilFilePtr;

COSAPI_RET readResult(CommUtilFileRead read) {
    switch (read) {
        case CommUtilFileRead::READ:
            return cosret::OK;
        case CommUtilFileRead::TOO_SMALL:
            return cosret::BUFFER_TOO_SMALL;
        case CommUtilFileRead::TOO_LARGE:
            return cosret::FILE_SIZE_OVERFLOW;
        default:
            return cosret::FILE_NOT_FOUND;
    }
}

COSAPI_RET writeResult(CommUtilFileWrite write) {
    switch (write) {
        case CommUtilFileWrite::WRITTEN:
            return cosret::OK;
        case CommUtilFileWrite::NOT_CREATED:
            return cosret::ARGUMENTBAD;
        default:
            return cosret::FILE_NOT_FOUND;
    }
}

// An input that cannot be opened gives ARGUMENTBAD; FILE_NOT_FOUND comes from the default cases of
// the two mapping functions above.
COSAPI_RET cipherFile(const char* in, const char* out, bool encrypt) {
    if (in == nullptr || out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    File file(std::fopen(in, "rb"));
    if (!file) {
        return cosret::ARGUMENTBAD;
    }
    const CommUtilFileCipher done = CommUtil_CipherFile(
        file.get(), kMaxWholeFileSize, out, kWrittenFileMode, kFileKey, kFileIv, encrypt);
    // The order of these checks matters: the cipher result counts only after a full read, and the
    // write result only after a successful cipher. The first stage that failed decides the
    // returned code.
    if (done.read != CommUtilFileRead::READ) {
        return readResult(done.read);
    }
    if (done.cipher != commutil::COMMUTIL_OK) {
        return test_util_CommUtilRetConvert(done.cipher);
    }
    return writeResult(done.write);
}

}  // namespace

COSAPI_RET readFileData(FILE* file, uint8_t* buffer, size_t* length) {
    if (file == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return readResult(CommUtil_ReadStream(file, kMaxWholeFileSize, buffer, length));
}

// Null data is accepted with a length of 0, where fwrite returns 0 and the comparison gives OK. OK
// means the stream took all the bytes; they may still sit in its buffer until the caller flushes
// or closes it.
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
    if (path == nullptr || data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    File file(std::fopen(path, "rb"));
    if (!file) {
        return cosret::ARGUMENTBAD;
    }
    return readResult(CommUtil_ReadWholeStream(file.get(), kMaxWholeFileSize, *data));
}

// The file is replaced whole, so a failed write leaves the old contents in place.
COSAPI_RET writeFile(const char* path, const uint8_t* data, size_t length) {
    if (path == nullptr || (data == nullptr && length != 0)) {
        return cosret::ARGUMENTBAD;
    }
    return writeResult(CommUtil_WriteWholeFile(path, data, length, kWrittenFileMode));
}

COSAPI_RET encryptFile(const char* in, const char* out) {
    return cipherFile(in, out, true);
}

COSAPI_RET decryptFile(const char* in, const char* out) {
    return cipherFile(in, out, false);
}

}  // namespace trftools
