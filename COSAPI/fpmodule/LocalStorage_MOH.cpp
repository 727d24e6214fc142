/*
 * Keeps one template record per slot file and converts between the file form and a single heap
 * block of header and template. Calls by index or by index record find their file through
 * slotPath, then use the static reader and writer that take a path. Reading sizes the file, loads
 * it, deciphers a version-2 body in place and checks the lengths before handing out the block;
 * writing enciphers the body and replaces the file. Blocks come from calloc or malloc, so they
 * must go back through freeMOHRecord, and a record pointer is set only on success.
 */
#include "COSAPI/fpmodule/LocalStorage_MOH.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "algorithm/api/g3api_exchange.h"
#include "cosapi_storage_settings.h"

const unsigned char LocalStorage_MOH::m_cryptKey[16] = {COSAPI_TEMPLATE_FILE_KEY};
const unsigned char LocalStorage_MOH::m_iv[16] = {COSAPI_TEMPLATE_FILE_IV};

namespace {

constexpr size_t kHeader = sizeof(MOHRecord);
constexpr size_t kVersionWord = sizeof(uint32_t);
constexpr size_t kCipherBlock = 16;
// No record made here is larger: anything beyond is not read into memory.
constexpr unsigned long kMaxFileBytes = kHeader + G3_ENROLL_TEMPLATE_MAX + kCipherBlock;

MOHRecord* allocateRecord(uint64_t templateLength) {
    // Without this check a huge length would wrap the sum and yield a block far too short. The
    // calloc also zeroes the reserved fields and dataLength, which initMOHRecord does not set.
    if (templateLength > SIZE_MAX - kHeader) {
        return nullptr;
    }
    return static_cast<MOHRecord*>(std::calloc(1, kHeader + templateLength));
}

// Whether `record` names a slot file: only index records do.
bool namesSlot(const _COSAPI_FPRecord* record) {
    return record != nullptr && record->type == COSAPI_FPRECORD_INDEX;
}

COSAPI_RET pathOut(const std::string& path, char* out, unsigned long* length) {
    // The count includes the terminating null: a 20-character path needs 21. With a null `out`
    // only the size is reported; a short buffer leaves `*length` unchanged.
    const unsigned long needed = path.size() + 1;
    if (out != nullptr) {
        if (*length < needed) {
            return cosret::BUFFER_TOO_SMALL;
        }
        std::memcpy(out, path.c_str(), needed);
    }
    *length = needed;
    return cosret::OK;
}

// A record read from a file is used by its own header fields: they must fit the
// bytes that were there.
bool fitsBytes(const MOHRecord* record, size_t bytes) {
    // The header size is tested first, because otherwise the fields could lie outside the block
    // and the subtraction would wrap. Subtracting instead of adding to templateLength keeps a huge
    // value from overflowing: 400 bytes allow a template of at most 108.
    return bytes >= kHeader && record->templateLength() <= bytes - kHeader &&
           record->dataLength <= LocalStorage_MOH::kMaxDataLength;
}

// Deciphers the body of a version-2 file in place, behind its version word.
COSAPI_RET decipherBody(unsigned char* file, size_t size, size_t* recordBytes) {
    // The cipher writes to a separate buffer and the result is copied back, so the version word
    // stays put and the record is contiguous from the start of the block. The caller must have
    // checked that `size` covers the version word.
    std::vector<unsigned char> plain(size);
    size_t plainLength = 0;
    const CommUtilRetCode ret =
        CommUtil_sm4_cbc(LocalStorage_MOH::m_cryptKey, LocalStorage_MOH::m_iv, file + kVersionWord,
                         size - kVersionWord, plain.data(), &plainLength, 1, 0);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    std::memcpy(file + kVersionWord, plain.data(), plainLength);
    *recordBytes = kVersionWord + plainLength;
    return cosret::OK;
}

COSAPI_RET readRecordFile(const char* path, unsigned char** file, size_t* recordBytes) {
    unsigned long size = 0;
    COSAPI_RET ret = LocalStorage::readFile(path, nullptr, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    // Checked before allocating, and decipherBody relies on the lower bound when it subtracts the
    // version word.
    if (size < kVersionWord || size > kMaxFileBytes) {
        return cosret::IN_DATA_INVALID;
    }
    *file = static_cast<unsigned char*>(std::malloc(size));
    if (*file == nullptr) {
        return cosret::HOST_MEMORY;
    }
    // The file may have shrunk since it was sized: its length is checked again.
    ret = LocalStorage::readFile(path, *file, &size);
    if (ret == cosret::OK && size < kVersionWord) {
        ret = cosret::IN_DATA_INVALID;
    }
    // The block is not freed here: `*file` stays set on failure, and readRecord releases it.
    if (ret != cosret::OK) {
        return ret;
    }
    *recordBytes = size;
    uint32_t version = 0;
    std::memcpy(&version, *file, sizeof(version));
    // Files of other versions are taken as plain records, matching what writeRecord stores for
    // them.
    return version == LocalStorage_MOH::kRecordVersion ? decipherBody(*file, size, recordBytes)
                                                       : cosret::OK;
}

}  // namespace

LocalStorage_MOH::LocalStorage_MOH(const char* directory) : LocalStorage(directory) {
    CommUtil_RemoveWriteLeftovers(getDirPath().c_str(), [](const std::string& name) {
        return checkRecordFileName(name.c_str()) == cosret::OK;
    });
}

LocalStorage_MOH::~LocalStorage_MOH() = default;

COSAPI_RET LocalStorage_MOH::getRecordFilePath(uint64_t index, char* path,
                                               unsigned long* length) const {
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return pathOut(slotPath(index), path, length);
}

COSAPI_RET LocalStorage_MOH::getRecordFilePath(const _COSAPI_FPRecord* record, char* path,
                                               unsigned long* length) const {
    return namesSlot(record) ? getRecordFilePath(record->index, path, length) : cosret::ARGUMENTBAD;
}

std::string LocalStorage_MOH::slotPath(uint64_t index) const {
    char name[32] = {};
    // Eight digits are a minimum: index 7 becomes 00000007, while 123456789 keeps its nine. The
    // longest signed 64-bit value, 20 characters with its sign, fits the buffer.
    std::snprintf(name, sizeof(name), "%08" PRId64, static_cast<int64_t>(index));
    return getDirPath() + name;
}

COSAPI_RET LocalStorage_MOH::initMOHRecord(const unsigned char* templ, unsigned long length,
                                           MOHRecord** out) {
    if (templ == nullptr || out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    MOHRecord* record = allocateRecord(length);
    if (record == nullptr) {
        return cosret::HOST_MEMORY;
    }
    record->version = kRecordVersion;
    record->setTemplateLength(length);
    std::memcpy(record->templateData(), templ, length);
    *out = record;
    return cosret::OK;
}

COSAPI_RET LocalStorage_MOH::copyMOHRecord(const MOHRecord* existing, const unsigned char* templ,
                                           unsigned long length, MOHRecord** out) {
    if (existing == nullptr || templ == nullptr || out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    MOHRecord* record = allocateRecord(length);
    if (record == nullptr) {
        return cosret::HOST_MEMORY;
    }
    // Copies the 284 bytes ahead of the length field, version and data bytes included, so the copy
    // of a record with another version is later written in plain too.
    std::memcpy(record, existing, offsetof(MOHRecord, templateLengthBytes));
    record->setTemplateLength(length);
    std::memcpy(record->templateData(), templ, length);
    *out = record;
    return cosret::OK;
}

COSAPI_RET LocalStorage_MOH::freeMOHRecord(MOHRecord* record) {
    std::free(record);
    return cosret::OK;
}

COSAPI_RET LocalStorage_MOH::readRecord(const char* path, MOHRecord** out) {
    if (path == nullptr || out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char* file = nullptr;
    size_t recordBytes = 0;
    COSAPI_RET ret = readRecordFile(path, &file, &recordBytes);
    // The fields are judged against the deciphered byte count, not the file size, since the cipher
    // text may be longer than the record.
    if (ret == cosret::OK && !fitsBytes(reinterpret_cast<MOHRecord*>(file), recordBytes)) {
        ret = cosret::IN_DATA_INVALID;
    }
    if (ret != cosret::OK) {
        std::free(file);
        return ret;
    }
    *out = reinterpret_cast<MOHRecord*>(file);
    return cosret::OK;
}

COSAPI_RET LocalStorage_MOH::readRecord(uint64_t index, MOHRecord** out) const {
    return readRecord(slotPath(index).c_str(), out);
}

COSAPI_RET LocalStorage_MOH::readRecord(const _COSAPI_FPRecord* record, MOHRecord** out) const {
    if (out == nullptr || !namesSlot(record)) {
        return cosret::ARGUMENTBAD;
    }
    return readRecord(record->index, out);
}

COSAPI_RET LocalStorage_MOH::writeRecord(const char* path, const MOHRecord* record) {
    if (path == nullptr || record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Takes templateLength at its word, so the block must really hold that many bytes behind the
    // header.
    const size_t recordBytes = kHeader + record->templateLength();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    if (record->version != kRecordVersion) {
        return writeFile(path, bytes, recordBytes);
    }
    // A 100-byte template makes a 392-byte record, whose 388-byte body grows to 400 in whole
    // cipher blocks; the 404 bytes behind the version word hold that.
    std::vector<unsigned char> file(recordBytes + kCipherBlock);
    // The version word stays in plain so that readRecordFile can tell whether to decipher the
    // rest.
    std::memcpy(file.data(), bytes, kVersionWord);
    size_t cipherLength = 0;
    const CommUtilRetCode ret =
        CommUtil_sm4_cbc(m_cryptKey, m_iv, bytes + kVersionWord, recordBytes - kVersionWord,
                         file.data() + kVersionWord, &cipherLength, 1, 1);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    return writeFile(path, file.data(), kVersionWord + cipherLength);
}

COSAPI_RET LocalStorage_MOH::writeRecord(uint64_t index, const MOHRecord* record) const {
    // Refused before mkdirs, so a null record creates no directory.
    if (record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    mkdirs(getDirPath().c_str());
    return writeRecord(slotPath(index).c_str(), record);
}

COSAPI_RET LocalStorage_MOH::writeRecord(const _COSAPI_FPRecord* slot,
                                         const MOHRecord* record) const {
    // A null slot is refused too, as namesSlot returns false for it before the index is read.
    return namesSlot(slot) ? writeRecord(slot->index, record) : cosret::ARGUMENTBAD;
}
