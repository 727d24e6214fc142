// The service's finger record files: a user's directory of files named by numbers,
// each read as one fixed-size record whatever its length; counted, read, read for
// every user, renamed, deleted and renumbered; and matched against the module's
// records (a slot index or template bytes, with a length read from the file).
// Input: up to 16 files, each a name byte, a 2-byte big-endian length and the file's
// bytes (short files are kept, the rest of a record is zero).
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/harness/ReplyScript.h"
#include "fuzz/harness/SeedMode.h"
#include "fuzz/harness/TempDirectory.h"
#include "service/FingerServiceDevice.h"
#include "tests/unit/service/FakeDeviceLibrary.h"

namespace {

const char kUser[] = "alice";
constexpr size_t kFileHeader = 3;  // name byte, 2-byte length
// Every file is read into a whole record several times over: more files only slow
// the run down.
constexpr size_t kMaxFiles = 16;

// Names beyond the plain numbers: leading zeros and numbers past 64 bits.
const char* const kOddNames[] = {"007", "00", "18446744073709551616", "18446744073709551615"};

std::string nameOf(uint8_t selector) {
    constexpr uint8_t kFirstOdd = 252;
    return selector < kFirstOdd ? std::to_string(selector) : kOddNames[selector - kFirstOdd];
}

struct Files {
    std::string base;
    std::string user;
};

const Files& files() {
    static const Files paths = [] {
        Files made{fuzzing::scratchDirectory() + "/records/", ""};
        made.user = made.base + kUser;
        mkdir(made.base.c_str(), 0700);
        mkdir(made.user.c_str(), 0700);
        return made;
    }();
    return paths;
}

// The input's files, written into the user's directory.
void writeFiles(const uint8_t* data, size_t size) {
    fuzzing::emptyDirectory(files().user);
    for (fuzzing::InputFile& file : fuzzing::splitFiles(data, size, kMaxFiles)) {
        // A record is longer than a length field can say: a file at the limit is
        // padded to a whole record, so that full records are reached too.
        if (file.bytes.size() == 0xFFFF) {
            file.bytes.resize(sizeof(_tr_store_data), 0);
        }
        fuzzing::writeFile(files().user + "/" + nameOf(file.name), file.bytes);
    }
}

// The service's device side over a module that holds slots 3 and 7 and a template.
void matchAgainstModule(FingerRecordFiles& records) {
    static FingerServiceState* state = [] {
        auto* made = new FingerServiceState();
        made->m_id = kUser;
        made->m_bioDevs.devIndex = 0;
        made->m_bioDevs.features[0].sn_binding = 1;
        return made;
    }();
    static ConfigManager config(fuzzing::scratchDirectory() + "/no-config.json");
    static const unsigned char image[1] = {0};
    static const FingerFirmware firmware{{}, "V3.1.69_01|", image, sizeof(image)};
    svctest::FakeDeviceLibrary library;
    library.records = {{3, {}}, {7, {}}, {9, {0x00, 0x09, 0xAA, 0xBB}}};
    FingerServiceDevice device(*state, library, config, records, firmware);
    for (uint8_t vector = 0; vector < 2; ++vector) {
        state->m_bioDevs.features[0].record_is_vector = vector;
        size_t count = 0;
        if (device.getValidStores(nullptr, &count, nullptr) != cosret::OK || count == 0) {
            continue;
        }
        std::unique_ptr<_tr_store_data[]> valid(new _tr_store_data[count]);
        device.getValidStores(valid.get(), &count, "thumb");
    }
}

fuzzing::Bytes fileRecord(uint8_t name, const _tr_store_data& record, size_t length) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    fuzzing::Bytes file{name, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    file.insert(file.end(), bytes, bytes + std::min(length, sizeof(record)));
    return file;
}

}  // namespace

bool fuzzing::writeSeeds(const std::string& dir) {
    auto record = std::make_unique<_tr_store_data>();
    std::memset(record.get(), 0, sizeof(*record));
    std::strcpy(record->finger_name, "thumb");
    record->record_type = 1;
    record->data_length = 4;
    record->data[3] = 3;
    // The fields up to the slot index, and the whole record padded from the limit.
    const size_t slotEnd = offsetof(_tr_store_data, data) + 4;
    Bytes one = fileRecord(0, *record, slotEnd);
    Bytes padded = fileRecord(1, *record, 0xFFFF);
    padded.resize(kFileHeader + 0xFFFF, 0);
    record->record_type = 2;
    record->data_length = 4;
    record->data[0] = 0x00;
    record->data[1] = 0x09;
    record->data[2] = 0xAA;
    record->data[3] = 0xBB;
    Bytes two = one;
    const Bytes data = fileRecord(252, *record, slotEnd);
    two.insert(two.end(), data.begin(), data.end());
    record->data_length = 0xFFFFFFFF;
    const Bytes huge = fileRecord(2, *record, slotEnd);
    return writeSeedFile(dir, "one_slot_record", one) &&
           writeSeedFile(dir, "full_record", padded) &&
           writeSeedFile(dir, "slot_and_template", two) &&
           writeSeedFile(dir, "length_past_field", huge) &&
           writeSeedFile(dir, "short_file", Bytes{5, 0, 4, 't', 'h', 'u', 'm'});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFiles(data, size);
    FingerRecordFiles records(files().base);
    matchAgainstModule(records);
    size_t count = 0;
    if (records.readFingers(kUser, nullptr, &count) != cosret::OK) {
        return 0;
    }
    std::unique_ptr<_tr_store_data[]> read(new _tr_store_data[count + 1]);
    records.readFingers(kUser, read.get(), &count);
    size_t all = count + 1;
    std::unique_ptr<_tr_store_data_ex[]> everyone(new _tr_store_data_ex[all]);
    records.readAllFingers(everyone.get(), &all);
    if (count > 0) {
        records.renameFinger(kUser, read[0].finger_name, "renamed");
        records.deleteFingers(kUser, &read[0], 1);
    }
    records.reorderFinger(kUser);
    return 0;
}
