/*
 * Lists and removes the fingerprint records of a store that keeps one file per record, the file's
 * eight-digit name giving the record's index. Listing gathers the matching names, fills the
 * caller's array in the form each entry asks for and sorts it. Removal deletes one file, then uses
 * the same listing to see whether the directory can go too.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "COSAPI/fpmodule/LocalStorage_MOH.h"

namespace {

constexpr size_t kNameLength = 8;

uintptr_t sortKey(const _COSAPI_FPRecord& record) {
    return record.type == COSAPI_FPRECORD_DATA ? reinterpret_cast<uintptr_t>(record.data)
                                               : static_cast<uintptr_t>(record.index);
}

}  // namespace

// Exactly eight decimal digits pass: 00000012 does, 12 and 0000001a do not. This keeps other
// directory entries out of the listing.
COSAPI_RET LocalStorage_MOH::checkRecordFileName(const char* name) {
    if (name == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (std::strlen(name) != kNameLength) {
        return cosret::IN_DATA_INVALID;
    }
    for (size_t i = 0; i < kNameLength; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return cosret::IN_DATA_INVALID;
        }
    }
    return cosret::OK;
}

// The names of the record files; only a directory that is not there at all is an empty
// store.
COSAPI_RET LocalStorage_MOH::recordNames(std::vector<std::string>& names) const {
    std::vector<CommUtilDirEntry> entries;
    const COSAPI_RET listed =
        cosret::fromListing(CommUtil_ListDirectory(getDirPath().c_str(), entries));
    if (listed != cosret::OK) {
        return listed == cosret::FILE_NOT_FOUND ? cosret::OK : listed;
    }
    for (const CommUtilDirEntry& entry : entries) {
        if (checkRecordFileName(entry.name.c_str()) == cosret::OK) {
            names.push_back(entry.name);
        }
    }
    return cosret::OK;
}

COSAPI_RET LocalStorage_MOH::getRecordList(_COSAPI_FPRecord* records, unsigned long* count) const {
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::vector<std::string> names;
    const COSAPI_RET listed = recordNames(names);
    if (listed != cosret::OK) {
        return listed;
    }
    if (records == nullptr) {
        *count = names.size();
        return cosret::OK;
    }
    // With three files and *count at 2, *count becomes 3 and no entry is touched, so the caller
    // can enlarge the array and call again.
    if (*count < names.size()) {
        *count = names.size();
        return cosret::BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        _COSAPI_FPRecord& entry = records[i];
        // The caller must set each entry's type beforehand: a data entry gets the file's content,
        // and one of another type becomes an index entry, 00000012 giving index 12.
        if (entry.type != COSAPI_FPRECORD_DATA) {
            entry.type = COSAPI_FPRECORD_INDEX;
            entry.index = std::strtoull(names[i].c_str(), nullptr, 10);
            continue;
        }
        MOHRecord* read = nullptr;
        const COSAPI_RET ret = readRecord((getDirPath() + names[i]).c_str(), &read);
        if (ret != cosret::OK) {
            return ret;
        }
        const MOHRecordPtr record(read);
        if (entry.data == nullptr && record->dataLength != 0) {
            return cosret::ARGUMENTBAD;
        }
        // A data entry's length is the room of its buffer.
        if (record->dataLength > entry.length) {
            return cosret::BUFFER_TOO_SMALL;
        }
        if (record->dataLength != 0) {
            std::memcpy(entry.data, record->data, record->dataLength);
        }
        // The length turns from room into bytes used: 512 with a 300-byte record comes back as
        // 300, so it must be set again before the array is reused.
        entry.length = record->dataLength;
    }
    *count = names.size();
    // Index entries sort by index, data entries by buffer address; a buffer pointer moves together
    // with its length.
    std::sort(records, records + names.size(),
              [](const _COSAPI_FPRecord& a, const _COSAPI_FPRecord& b) {
                  return sortKey(a) < sortKey(b);
              });
    return cosret::OK;
}

COSAPI_RET LocalStorage_MOH::removeRecord(const _COSAPI_FPRecord* record) const {
    if (record == nullptr || record->type != COSAPI_FPRECORD_INDEX) {
        return cosret::ARGUMENTBAD;
    }
    COSAPI_RET ret = removeFile(slotPath(record->index).c_str());
    if (ret != cosret::OK) {
        return ret;
    }
    // A null array makes getRecordList only count. An error from here on concerns the count, as
    // the file is already gone.
    unsigned long left = 0;
    ret = getRecordList(nullptr, &left);
    if (ret == cosret::OK && left == 0) {
        rmdirs(getDirPath().c_str());
    }
    return ret;
}
