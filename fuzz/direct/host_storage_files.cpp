// The host's match-on-host files: template record files of any length and name,
// listed (as index and as data entries), read, written back with a new template
// and read again (which must give the new template), removed; and any file read
// whole, deciphered as a stream and deciphered into another file.
// Input: up to 12 files, each a name byte, a 2-byte big-endian length and the
// file's bytes (a last file that says more takes what is left).
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/fpmodule/LocalStorage_BMP.h"
#include "COSAPI/fpmodule/LocalStorage_MOH.h"
#include "fuzz/harness/SeedMode.h"
#include "fuzz/harness/TempDirectory.h"

namespace {

constexpr size_t kMaxFiles = 12;
// The initialiser gives twelve values and the language zeroes the other twelve. learn compares all
// 24 bytes, so the zero tail has to survive the write and the read as well.
const unsigned char kLearned[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Names beyond the slot numbers: near misses and image log names.
const char* const kOddNames[] = {"0000001", "0000000a", "123456789", "1712345678_00000_OK.log"};

// Selectors 0 to 251 become zero-padded decimal names of eight digits, so 9 gives "00000009". The
// last four values index kOddNames, so 253 gives "0000000a". kFirstOdd must stay at 256 minus the
// number of odd names, or a selector would index past the array.
std::string nameOf(uint8_t selector) {
    constexpr uint8_t kFirstOdd = 252;
    if (selector >= kFirstOdd) {
        return kOddNames[selector - kFirstOdd];
    }
    char name[16];
    std::snprintf(name, sizeof(name), "%08u", selector);
    return name;
}

// The trailing slash belongs to the path, because callers append a file name directly to it.
const std::string& storeDirectory() {
    static const std::string path = fuzzing::scratchDirectory() + "/store/";
    return path;
}

std::vector<std::string> writeFiles(const uint8_t* data, size_t size) {
    mkdir(storeDirectory().c_str(), 0700);
    // The directory outlives one input, so it is emptied to keep files of the previous input out
    // of this listing. For the same reason the result of mkdir is ignored: after the first input
    // the directory already exists.
    fuzzing::emptyDirectory(storeDirectory());
    std::vector<std::string> names;
    for (const fuzzing::InputFile& file : fuzzing::splitFiles(data, size, kMaxFiles)) {
        names.push_back(nameOf(file.name));
        fuzzing::writeFile(storeDirectory() + names.back(), file.bytes);
    }
    return names;
}

// A record that reads is written back with another template and must read so.
void learn(const LocalStorage_MOH& storage, uint64_t slot) {
    MOHRecord* stored = nullptr;
    if (storage.readRecord(slot, &stored) != cosret::OK) {
        return;
    }
    MOHRecord* updated = nullptr;
    if (LocalStorage_MOH::copyMOHRecord(stored, kLearned, sizeof(kLearned), &updated) ==
            cosret::OK &&
        storage.writeRecord(slot, updated) == cosret::OK) {
        MOHRecord* again = nullptr;
        // The new template must come back with its exact length and bytes, while the length of the
        // record's data stays that of the stored record. Any difference, or a failed read after a
        // successful write, aborts the run.
        if (storage.readRecord(slot, &again) != cosret::OK ||
            again->templateLength() != sizeof(kLearned) ||
            std::memcmp(again->templateData(), kLearned, sizeof(kLearned)) != 0 ||
            again->dataLength != stored->dataLength) {
            std::abort();
        }
        LocalStorage_MOH::freeMOHRecord(again);
    }
    LocalStorage_MOH::freeMOHRecord(updated);
    LocalStorage_MOH::freeMOHRecord(stored);
}

void listAndLearn(const LocalStorage_MOH& storage) {
    unsigned long count = 0;
    // With no array the call only reports the count, which sizes the vectors below.
    if (storage.getRecordList(nullptr, &count) != cosret::OK || count == 0) {
        return;
    }
    std::vector<_COSAPI_FPRecord> records(count);
    // One block serves all entries: entry i owns the slice starting at i * kMaxDataLength, so the
    // slices never overlap. Only odd entries use theirs; even ones stay index entries.
    std::vector<unsigned char> buffers(count * LocalStorage_MOH::kMaxDataLength);
    for (unsigned long i = 0; i < count; ++i) {
        if (i % 2 == 1) {
            records[i].type = COSAPI_FPRECORD_DATA;
            records[i].data = &buffers[i * LocalStorage_MOH::kMaxDataLength];
            records[i].length = LocalStorage_MOH::kMaxDataLength;
        }
    }
    storage.getRecordList(records.data(), &count);
    for (unsigned long i = 0; i < count; ++i) {
        // Every entry goes back to the index type before the second listing, because learn needs a
        // slot number from each of them.
        records[i].type = COSAPI_FPRECORD_INDEX;
    }
    if (storage.getRecordList(records.data(), &count) != cosret::OK) {
        return;
    }
    for (unsigned long i = 0; i < count; ++i) {
        learn(storage, records[i].index);
    }
    // Element 0 exists because the vector was sized from a nonzero count.
    storage.removeRecord(&records[0]);
}

void readWhole(const std::string& path) {
    unsigned long length = 0;
    if (LocalStorage::readFile(path.c_str(), nullptr, &length) == cosret::OK) {
        std::vector<unsigned char> bytes(length);
        LocalStorage::readFile(path.c_str(), bytes.data(), &length);
    }
    if (FILE* stream = std::fopen(path.c_str(), "rb")) {
        length = 0;
        if (LocalStorage::readEncFile(stream, nullptr, &length) == cosret::OK) {
            std::vector<unsigned char> plain(length);
            LocalStorage::readEncFile(stream, plain.data(), &length);
        }
        std::fclose(stream);
    }
    // The output goes beside the store, not into it, so the later listing does not meet it.
    LocalStorage::decryptFile(path.c_str(), (fuzzing::scratchDirectory() + "/plain").c_str());
}

// The length is written high byte first: 300 bytes give 0x01, 0x2C. Sizes above 65535 would lose
// their upper bits.
fuzzing::Bytes fileEntry(uint8_t name, const fuzzing::Bytes& bytes) {
    fuzzing::Bytes entry{name, static_cast<uint8_t>(bytes.size() >> 8),
                         static_cast<uint8_t>(bytes.size())};
    entry.insert(entry.end(), bytes.begin(), bytes.end());
    return entry;
}

// The file the library writes for a record with the given data bytes.
fuzzing::Bytes recordFile(const fuzzing::Bytes& templ, uint32_t dataLength) {
    MOHRecord* record = nullptr;
    LocalStorage_MOH::initMOHRecord(templ.data(), templ.size(), &record);
    // dataLength must not exceed the room in the record's data, since the fill below writes that
    // many bytes.
    record->dataLength = dataLength;
    std::memset(record->data, 0x5A, dataLength);
    // Each call reuses this path, so the file is read back before returning.
    const std::string path = fuzzing::scratchDirectory() + "/seed";
    LocalStorage_MOH::writeRecord(path.c_str(), record);
    LocalStorage_MOH::freeMOHRecord(record);
    unsigned long length = 0;
    LocalStorage::readFile(path.c_str(), nullptr, &length);
    fuzzing::Bytes bytes(length);
    LocalStorage::readFile(path.c_str(), bytes.data(), &length);
    return bytes;
}

}  // namespace

bool fuzzing::writeSeeds(const std::string& dir) {
    const Bytes plain = [] {
        Bytes record(sizeof(MOHRecord) + 4, 0);
        record[0] = 1;
        record[284] = 4;
        return record;
    }();
    Bytes two = fileEntry(3, recordFile(Bytes(16, 7), 0));
    const Bytes data = fileEntry(9, recordFile(Bytes(40, 1), 64));
    two.insert(two.end(), data.begin(), data.end());
    Bytes mixed = fileEntry(1, plain);
    // Selector 252 names this file "0000001", one digit short of a slot name.
    const Bytes odd = fileEntry(252, Bytes{2, 0, 0, 0, 1});
    mixed.insert(mixed.end(), odd.begin(), odd.end());
    return writeSeedFile(dir, "one_record", fileEntry(1, recordFile(Bytes(300, 3), 0))) &&
           writeSeedFile(dir, "index_and_data_records", two) &&
           writeSeedFile(dir, "plain_record_and_near_miss", mixed) &&
           writeSeedFile(dir, "version_word_only", fileEntry(0, Bytes{2, 0, 0, 0}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> names = writeFiles(data, size);
    for (const std::string& name : names) {
        LocalStorage_BMP::validateRecordFileName(name.c_str());
        // Whole-file reading comes before listAndLearn, which rewrites and removes files, so these
        // readers see the input's own bytes.
        readWhole(storeDirectory() + name);
    }
    LocalStorage_MOH storage(storeDirectory().c_str());
    listAndLearn(storage);
    return 0;
}
