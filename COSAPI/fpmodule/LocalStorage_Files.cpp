/*
 * Reads, writes and enciphers whole files for the storage classes. A read by path opens the file
 * with openRegular and continues in the stream variant; streams passed in by a caller must be
 * regular files to be read and stay open afterwards. readEncFile and writeEncFile hold the whole
 * content in memory and run it through sm4 under the file key, while encryptFile and decryptFile
 * leave the work to CommUtil_CipherFile. Results of the CommUtil calls are turned into COSAPI_RET
 * codes on the way out.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "COSAPI/fpmodule/LocalStorage.h"
#include "cosapi_storage_settings.h"

const unsigned char LocalStorage::m_fileKey[16] = {COSAPI_STORAGE_FILE_KEY};
const unsigned char LocalStorage::m_fileIV[16] = {COSAPI_STORAGE_FILE_IV};

namespace {

const unsigned char kDecryptKey[16] = {COSAPI_STORAGE_DECRYPT_KEY};
const unsigned char kDecryptIV[16] = {COSAPI_STORAGE_DECRYPT_IV};
constexpr mode_t kFileMode = 0600;
constexpr size_t kCipherBlock = 16;
constexpr size_t kNoLimit = SIZE_MAX;

using File = CommUtilFilePtr;

File openRegular(const char* path) {
    const int fd = CommUtil_OpenRegular(path);
    if (fd < 0) {
        return File();
    }
    File file(fdopen(fd, "rb"));
    // A successful fdopen hands the descriptor to the stream; after a failure it still belongs to
    // this function and would leak without the close.
    if (!file) {
        close(fd);
    }
    return file;
}

bool isRegular(FILE* stream) {
    struct stat info;
    // Asks about the open descriptor, not a path, so the answer holds for the very file being read
    // even if its name is replaced meanwhile. A failing fstat counts as not regular.
    return fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

COSAPI_RET readResult(CommUtilFileRead read) {
    switch (read) {
        case CommUtilFileRead::READ:
            return cosret::OK;
        case CommUtilFileRead::TOO_SMALL:
            return cosret::BUFFER_TOO_SMALL;
        default:
            return cosret::UNKOWN;
    }
}

// The file's bytes as they are now; a file that changes size meanwhile fails.
COSAPI_RET readWhole(FILE* stream, std::vector<unsigned char>& bytes) {
    if (!isRegular(stream)) {
        return cosret::UNKOWN;
    }
    return readResult(CommUtil_ReadWholeStream(stream, kNoLimit, bytes));
}

COSAPI_RET sm4(const unsigned char* key, const unsigned char* iv, const unsigned char* in,
               size_t length, std::vector<unsigned char>& out, bool encrypt) {
    // Cipher text can outgrow its input by up to one block, so 100 bytes get a 116-byte buffer,
    // cut afterwards to the length the cipher reports. After a failure the contents of `out` mean
    // nothing.
    out.resize(length + kCipherBlock);
    size_t produced = 0;
    const CommUtilRetCode ret =
        CommUtil_sm4_cbc(key, iv, in, length, out.data(), &produced, 1, encrypt ? 1 : 0);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    out.resize(produced);
    return cosret::OK;
}

COSAPI_RET writeResult(CommUtilFileWrite write) {
    switch (write) {
        case CommUtilFileWrite::WRITTEN:
            return cosret::OK;
        case CommUtilFileWrite::NOT_CREATED:
            return cosret::FILE_NOT_FOUND;
        default:
            return cosret::UNKOWN;
    }
}

// Both directions fail with ARGUMENTBAD for anything but a cipher failure.
COSAPI_RET cipherFile(const char* source, const char* target, const unsigned char* key,
                      const unsigned char* iv, bool encrypt) {
    if (source == nullptr || target == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    File file = openRegular(source);
    if (!file) {
        return cosret::ARGUMENTBAD;
    }
    const CommUtilFileCipher done =
        CommUtil_CipherFile(file.get(), kNoLimit, target, kFileMode, key, iv, encrypt);
    // The stages are judged in the order read, cipher, write, so the earliest failure decides the
    // code.
    if (done.read != CommUtilFileRead::READ) {
        return cosret::ARGUMENTBAD;
    }
    if (done.cipher != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(done.cipher);
    }
    const COSAPI_RET ret = writeResult(done.write);
    // A target that cannot be created counts as a bad argument here, whereas other write failures
    // stay UNKOWN.
    return ret == cosret::FILE_NOT_FOUND ? cosret::ARGUMENTBAD : ret;
}

}  // namespace

COSAPI_RET LocalStorage::readFile(const char* path, unsigned char* buffer, unsigned long* length) {
    if (path == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    File file = openRegular(path);
    if (!file) {
        return cosret::FILE_NOT_FOUND;
    }
    return readFileData(file.get(), buffer, length);
}

COSAPI_RET LocalStorage::writeFile(const char* path, const unsigned char* data,
                                   unsigned long length) {
    if (path == nullptr || (data == nullptr && length != 0)) {
        return cosret::ARGUMENTBAD;
    }
    return writeResult(CommUtil_WriteWholeFile(path, data, length, kFileMode));
}

COSAPI_RET LocalStorage::readFileData(FILE* stream, unsigned char* buffer, unsigned long* length) {
    if (stream == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (!isRegular(stream)) {
        return cosret::UNKOWN;
    }
    return readResult(CommUtil_ReadStream(stream, kNoLimit, buffer, length));
}

COSAPI_RET LocalStorage::writeFileData(FILE* stream, const unsigned char* data,
                                       unsigned long length) {
    if (stream == nullptr || (data == nullptr && length != 0)) {
        return cosret::ARGUMENTBAD;
    }
    // fwrite may take fewer bytes than offered, so the loop goes on from where it stopped; a round
    // without progress ends it as a failure.
    for (unsigned long done = 0; done < length;) {
        const size_t put = std::fwrite(data + done, 1, length - done, stream);
        if (put == 0) {
            return cosret::UNKOWN;
        }
        done += put;
    }
    // Errors on bytes still buffered may show up only at the flush, so OK has to wait for it.
    return std::fflush(stream) == 0 ? cosret::OK : cosret::UNKOWN;
}

COSAPI_RET LocalStorage::readEncFile(FILE* stream, unsigned char* buffer, unsigned long* length) {
    if (stream == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::vector<unsigned char> cipher;
    COSAPI_RET ret = readWhole(stream, cipher);
    if (ret != cosret::OK) {
        return ret;
    }
    std::vector<unsigned char> plain;
    ret = sm4(m_fileKey, m_fileIV, cipher.data(), cipher.size(), plain, false);
    if (ret != cosret::OK) {
        return ret;
    }
    // The plain length is known only after deciphering, so a size query with a null buffer does
    // the full work too. A buffer that is too small leaves `*length` unchanged.
    if (buffer != nullptr) {
        if (*length < plain.size()) {
            return cosret::BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, plain.data(), plain.size());
    }
    *length = plain.size();
    return cosret::OK;
}

COSAPI_RET LocalStorage::writeEncFile(FILE* stream, const unsigned char* data,
                                      unsigned long length) {
    if (stream == nullptr || data == nullptr || length == 0) {
        return cosret::ARGUMENTBAD;
    }
    // Enciphering into memory first means that a cipher failure leaves the stream untouched.
    std::vector<unsigned char> cipher;
    const COSAPI_RET ret = encryptData(data, length, cipher);
    return ret != cosret::OK ? ret : writeFileData(stream, cipher.data(), cipher.size());
}

COSAPI_RET LocalStorage::encryptData(const unsigned char* data, unsigned long length,
                                     std::vector<unsigned char>& cipher) {
    // Passes its arguments on unchecked; writeEncFile refuses null data and length 0 before it
    // gets here.
    return sm4(m_fileKey, m_fileIV, data, length, cipher, true);
}

COSAPI_RET LocalStorage::encryptFile(const char* source, const char* target) {
    return cipherFile(source, target, m_fileKey, m_fileIV, true);
}

COSAPI_RET LocalStorage::decryptFile(const char* source, const char* target) {
    // The key and IV are separate constants from those encryptFile uses, so a change to one pair
    // does not carry over to the other.
    return cipherFile(source, target, kDecryptKey, kDecryptIV, false);
}
