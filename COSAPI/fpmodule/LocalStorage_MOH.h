#ifndef COSAPI_FPMODULE_LOCALSTORAGE_MOH_H
#define COSAPI_FPMODULE_LOCALSTORAGE_MOH_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/fpmodule/LocalStorage.h"

// One host template record: this header, then templateLength() template bytes, in
// one heap block. Integers are little-endian; the layout is that of the record
// files, so the struct is packed.
#pragma pack(push, 1)
struct MOHRecord {
    uint32_t version;  // 2 in every record made here
    unsigned char reserved1[32];
    unsigned char reserved2[96];
    uint32_t reserved3;
    unsigned char reserved4[12];
    uint32_t reserved5;
    unsigned char reserved6[64];
    uint32_t dataLength;  // 0 to 64
    unsigned char data[64];
    // Read and set through templateLength()/setTemplateLength(): at offset 284 a
    // 64-bit field is misaligned, so no reference to it may be taken.
    unsigned char templateLengthBytes[8];

    uint64_t templateLength() const {
        uint64_t length = 0;
        for (int i = 7; i >= 0; --i) {
            length = length << 8 | templateLengthBytes[i];
        }
        return length;
    }
    void setTemplateLength(uint64_t length) {
        for (unsigned char& byte : templateLengthBytes) {
            byte = static_cast<unsigned char>(length);
            length >>= 8;
        }
    }
    unsigned char* templateData() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* templateData() const {
        return reinterpret_cast<const unsigned char*>(this + 1);
    }
};
#pragma pack(pop)
static_assert(sizeof(MOHRecord) == 292, "the record header is 292 bytes");

// The template records of a match-on-host module, one file per slot named by its
// index in eight digits. A version-2 file is the version word in plain followed by
// the rest of the record enciphered with SM4-CBC under the template key.
// Records handed out belong to the caller, who releases them with freeMOHRecord.
class LocalStorage_MOH : public LocalStorage {
  public:
    static constexpr uint32_t kRecordVersion = 2;
    static constexpr uint32_t kMaxDataLength = sizeof(MOHRecord::data);

    explicit LocalStorage_MOH(const char* directory);
    ~LocalStorage_MOH() override;

    COSAPI_RET getRecordFilePath(uint64_t index, char* path, unsigned long* length) const;
    // Only an index record names a file.
    COSAPI_RET getRecordFilePath(const _COSAPI_FPRecord* record, char* path,
                                 unsigned long* length) const;

    static COSAPI_RET initMOHRecord(const unsigned char* templ, unsigned long length,
                                    MOHRecord** out);
    // The header of `existing` with another template.
    static COSAPI_RET copyMOHRecord(const MOHRecord* existing, const unsigned char* templ,
                                    unsigned long length, MOHRecord** out);
    static COSAPI_RET freeMOHRecord(MOHRecord* record);

    // A file whose lengths do not fit the bytes it holds is IN_DATA_INVALID.
    static COSAPI_RET readRecord(const char* path, MOHRecord** out);
    COSAPI_RET readRecord(uint64_t index, MOHRecord** out) const;
    COSAPI_RET readRecord(const _COSAPI_FPRecord* record, MOHRecord** out) const;
    // Replaces the file whole; the member forms create the directory first.
    static COSAPI_RET writeRecord(const char* path, const MOHRecord* record);
    COSAPI_RET writeRecord(uint64_t index, const MOHRecord* record) const;
    COSAPI_RET writeRecord(const _COSAPI_FPRecord* slot, const MOHRecord* record) const;

    static COSAPI_RET checkRecordFileName(const char* name);
    // Entries that come in as data records receive the data bytes of their slot
    // (the caller's buffer holds at least 64 bytes); the others become index records.
    // They come out sorted. A directory that is not there at all is an empty store.
    COSAPI_RET getRecordList(_COSAPI_FPRecord* records, unsigned long* count) const;
    // Removing the last record removes the directory too.
    COSAPI_RET removeRecord(const _COSAPI_FPRecord* record) const;

    static const unsigned char m_cryptKey[16];
    static const unsigned char m_iv[16];

  private:
    // The file of slot `index`.
    std::string slotPath(uint64_t index) const;
    COSAPI_RET recordNames(std::vector<std::string>& names) const;
};

// Owns a record handed out above.
struct MOHRecordDeleter {
    void operator()(MOHRecord* record) const { LocalStorage_MOH::freeMOHRecord(record); }
};
using MOHRecordPtr = std::unique_ptr<MOHRecord, MOHRecordDeleter>;

#endif
