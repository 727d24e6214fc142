/*
 * Translates between the module's finger records and the stores kept in a user's files, and uses
 * each side to check the other. A store matches a module record when device, type and content all
 * agree. A list read from the module is the evidence for what it holds, and before a file is
 * deleted or an unanswered delete is called done, a second read has to give the same list. Handing
 * out valid fingers runs from the user's files to the module's list, then to matching, confirming
 * and clean-up. The device methods rely on the connected device and the user and finger names kept
 * in m_state.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "COSAPI/api/FPAPI.h"
#include "COSAPI/protocol/ReplyStep.h"
#include "service/FingerServiceDevice.h"
#include "service/TR_Util.h"

namespace {

// An index record keeps its slot in exactly this many bytes of the data field. fpRecord2StoreData
// writes the length and storedSlot demands it, so a changed value would make existing index files
// match nothing.
constexpr uint32_t kSlotDataLength = 4;

uint32_t readBigEndian32(const unsigned char* p) {
    // Each byte is widened before the shift: as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit. The bytes 00 00 01 02 give 258.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Where a module record goes when a list is handed out.
COSAPI_RET handOut(_COSAPI_FPRecord* out, const _tr_store_data&, const _COSAPI_FPRecord& record) {
    return COSAPI_CopyFPRecord(out, &record);
}

// The type of the output pointer picks the overload, which lets collectValid serve both kinds of
// caller with one body.
COSAPI_RET handOut(_tr_store_data* out, const _tr_store_data& store, const _COSAPI_FPRecord&) {
    *out = store;
    return cosret::OK;
}

// Position matters: the same records in another order count as a different list. The count is
// compared first, which also keeps b[k] within its records.
bool sameRecords(const _COSAPI_FPRecord* a, size_t count, const FingerRecordList& b) {
    if (count != b.m_count) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        if (FPAPI::isFPRecordsIdentical(&a[k], &b[k]) != cosret::OK) {
            return false;
        }
    }
    return true;
}

// Whether `list` holds `record`.
bool holds(const FingerRecordList& list, const _COSAPI_FPRecord& record) {
    for (size_t k = 0; k < list.m_count; ++k) {
        if (FPAPI::isFPRecordsIdentical(&record, &list[k]) == cosret::OK) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Precondition: devIndex names a filled entry, as the index is used here without a check. The same
// holds for connectedFeatures.
const _COSAPI_DevInfo& FingerServiceDevice::connectedInfo() const {
    return m_state.m_bioDevs.devInfos[m_state.m_bioDevs.devIndex];
}

const _tr_features& FingerServiceDevice::connectedFeatures() const {
    return m_state.m_bioDevs.features[m_state.m_bioDevs.devIndex];
}

// The store may be used only after OK. Argument and length errors leave it untouched, while an
// unsupported type is refused after the header fields have been written.
COSAPI_RET FingerServiceDevice::fpRecord2StoreData(const _COSAPI_FPRecord* record,
                                                   _tr_store_data* store) const {
    if (record == nullptr || store == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (record->type == COSAPI_FPRECORD_DATA && record->length > kTrRecordDataSize) {
        return cosret::DATA_LEN_ERROR;
    }
    // The name must fit its field with its terminator.
    const QByteArray name = m_state.m_finger.toUtf8();
    // The size is in UTF-8 bytes, not characters, and leaves out the terminator, hence >= and not
    // >. A name of kTrFingerNameSize - 1 bytes still fits.
    if (static_cast<size_t>(name.size()) >= kTrFingerNameSize) {
        return cosret::ARGUMENTBAD;
    }
    // Clearing the whole store supplies the name's terminator and leaves zeros behind a short name
    // or template, so no stale memory goes along with it.
    std::memset(store, 0, sizeof(*store));
    const _COSAPI_DevInfo& info = connectedInfo();
    std::memcpy(&store->device_version, info.pbCOSVersion, sizeof(store->device_version));
    std::memcpy(store->finger_name, name.constData(), static_cast<size_t>(name.size()));
    std::memcpy(store->device_sn, info.pbSerialNumber, kTrDeviceSnSize);
    store->record_type = static_cast<uint8_t>(record->type);
    if (record->type == COSAPI_FPRECORD_DATA) {
        store->data_length = static_cast<uint32_t>(record->length);
        if (record->length != 0) {
            std::memcpy(store->data, record->data, record->length);
        }
        return cosret::OK;
    }
    if (record->type != COSAPI_FPRECORD_INDEX) {
        return cosret::NOT_SUPPORTED;
    }
    store->data_length = kSlotDataLength;
    // The most significant byte goes first, whatever the host's byte order, to suit
    // readBigEndian32: slot 258 is stored as 00 00 01 02.
    const uint32_t slot = static_cast<uint32_t>(record->index);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(slot >> 24), static_cast<unsigned char>(slot >> 16),
        static_cast<unsigned char>(slot >> 8), static_cast<unsigned char>(slot)};
    std::memcpy(store->data, bytes, sizeof(bytes));
    return cosret::OK;
}

COSAPI_RET FingerServiceDevice::isSameDevice(const _tr_store_data* store) const {
    if (store == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Without serial number binding a store from any module passes, and the callers then tell
    // records apart by type and content alone.
    if (connectedFeatures().sn_binding != 0 &&
        std::memcmp(store->device_sn, connectedInfo().pbSerialNumber, kTrDeviceSnSize) != 0) {
        return cosret::IN_DATA_INVALID;
    }
    return cosret::OK;
}

// Checks go from device to type to content, and any mismatch gives IN_DATA_INVALID. A record that
// is neither an index nor data matches nothing, because `same` keeps its initial false.
COSAPI_RET FingerServiceDevice::isSameRecord(const _tr_store_data* store,
                                             const _COSAPI_FPRecord* record) const {
    if (store == nullptr || record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const COSAPI_RET ret = isSameDevice(store);
    if (ret != cosret::OK) {
        return ret;
    }
    if (store->record_type != record->type) {
        return cosret::IN_DATA_INVALID;
    }
    bool same = false;
    uint64_t slot = 0;
    if (record->type == COSAPI_FPRECORD_INDEX) {
        // A store whose length is not that of a slot fails in storedSlot and so counts as a
        // mismatch, not as slot 0.
        same = storedSlot(*store, &slot) && slot == record->index;
    } else if (record->type == COSAPI_FPRECORD_DATA) {
        // The length comes from a file: never compare past the data field.
        same = store->data_length == record->length && record->length <= kTrRecordDataSize &&
               (record->length == 0 || std::memcmp(store->data, record->data, record->length) == 0);
    }
    return same ? cosret::OK : cosret::IN_DATA_INVALID;
}

// On false *slot is left as it was, so callers must test the result before they use it.
bool FingerServiceDevice::storedSlot(const _tr_store_data& store, uint64_t* slot) {
    if (store.record_type != COSAPI_FPRECORD_INDEX || store.data_length != kSlotDataLength) {
        return false;
    }
    *slot = readBigEndian32(store.data);
    return true;
}

bool FingerServiceDevice::fingerNameIs(const _tr_store_data& store, const char* finger) {
    // A null finger accepts every store. The comparison is bounded because a name read from a file
    // may fill its field without a terminator.
    return finger == nullptr || strncmp(store.finger_name, finger, kTrFingerNameSize) == 0;
}

COSAPI_RET FingerServiceDevice::isFPRecordsIdentical(const _COSAPI_FPRecord* a,
                                                     const _COSAPI_FPRecord* b) {
    const COSAPI_RET ret = FPAPI::isFPRecordsIdentical(a, b);
    // A plain mismatch gets the same code that isSameRecord uses for one; other statuses pass
    // through unchanged.
    return ret == cosret::DEV_FP_COMMON_ERROR ? cosret::IN_DATA_INVALID : ret;
}

COSAPI_RET FingerServiceDevice::findDiff(const _COSAPI_FPRecord* records, size_t n,
                                         const _COSAPI_FPRecord* others, size_t m,
                                         _COSAPI_FPRecord* out, size_t* count) {
    if (count == nullptr || records == nullptr || (others == nullptr && m > 0)) {
        return cosret::ARGUMENTBAD;
    }
    // The library counts in unsigned long, which need not be the same type as size_t, so the count
    // travels through a local. It is written back only on OK and on BUFFER_TOO_SMALL; after other
    // errors the caller's value stands.
    unsigned long found = *count;
    const COSAPI_RET ret = FPAPI::findDiff(records, n, others, m, out, &found);
    if (ret == cosret::OK || ret == cosret::BUFFER_TOO_SMALL) {
        *count = found;
    }
    return ret;
}

// An index becomes its decimal number and data becomes two lower-case hex digits a byte, so 0a ff
// reads "0aff". A data record of length 0 gives an empty string, which differs from the nullopt
// for null or an unknown type.
std::optional<std::string> FingerServiceDevice::formatFPString(const _COSAPI_FPRecord* record) {
    if (record == nullptr) {
        return std::nullopt;
    }
    if (record->type == COSAPI_FPRECORD_INDEX) {
        return std::to_string(record->index);
    }
    if (record->type != COSAPI_FPRECORD_DATA) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(2 * record->length);
    for (uint64_t i = 0; i < record->length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", record->data[i]);
        text += hex;
    }
    return text;
}

void FingerServiceDevice::print_fp_list_ex(const _COSAPI_FPRecord* records, size_t n) {
    // The number logged is the position in the array, so a record that cannot be formatted leaves
    // a gap in the numbering.
    for (size_t i = 0; records != nullptr && i < n; ++i) {
        const std::optional<std::string> text = formatFPString(&records[i]);
        if (text) {
            TR_LOG("Finger %zd: %s", i, text->c_str());
        }
    }
}

COSAPI_RET FingerServiceDevice::fetchModuleList(FingerRecordList& list, int32_t presetType) {
    // A list that is already in error is reported before the module is asked.
    if (list.status() != cosret::OK) {
        return list.status();
    }
    if (!m_state.m_bioDevs.connected) {
        return m_state.m_closedBy;
    }
    if (presetType != 0) {
        list.preset(presetType);
    }
    // The count goes in as the room available and comes back as the number read. It is set anew on
    // each call because settleDelete reuses one list, whose last count may be smaller than its
    // capacity.
    list.m_count = list.capacity();
    const _cosDeviceContext options = m_state.optionsFor(ModuleExchange::SlotTable);
    const COSAPI_RET ret =
        m_library.getFPList(m_state.m_context, &options, list.records(), &list.m_count);
    // Never more records than the list has room for, whatever the count says.
    list.m_count = std::min(list.m_count, list.capacity());
    return ret;
}

// A reply carries no tag of its command: a read may take an answer that another command was
// owed, or leave its own to the next read. A list read in step agrees with the next one (the
// operation locks keep the slots as they are in between), while a read that took a stale
// answer disagrees with the read after it, which gets its own answer or the one the first
// left. Only what both lack is taken to be gone.
COSAPI_RET FingerServiceDevice::confirmModuleList(const _COSAPI_FPRecord* first, size_t count,
                                                  int32_t presetType) {
    // The second read needs a list of its own, since the first must survive for the comparison.
    // presetType has to be the one the first read used, or the two would differ in kind.
    FingerRecordList again(kRecordListCapacity);
    COSAPI_RET ret = fetchModuleList(again, presetType);
    if (ret == cosret::OK && !sameRecords(first, count, again)) {
        TR_LOG("two reads of the module's records disagree, nothing is taken for gone");
        ret = cosret::RECEIVE_DATA_INVALID;
    }
    return ret;
}

bool FingerServiceDevice::settleReadAgain(COSAPI_RET status, Clock::time_point gaveUp,
                                          Clock::time_point started) {
    // These two statuses can come from a stale or missing answer, and reading on may cure them.
    // Other failures end the retries at once.
    const bool outOfStep = status == cosret::DEV_TIMEOUT || status == cosret::RECEIVE_DATA_INVALID;
    // The start of the failed read is tested, not its end. Retries therefore stop only after a
    // read that itself began once the settling time was over.
    return outOfStep && !settlingOver(gaveUp, started);
}

bool FingerServiceDevice::settlingOver(Clock::time_point gaveUp, Clock::time_point now) {
    return now - gaveUp >= std::chrono::milliseconds(protocol::ReplyStep::kOwedLostAfter);
}

// After these statuses the module may or may not have carried out the delete, so only its list can
// tell.
bool FingerServiceDevice::settledByList(COSAPI_RET deleted) {
    return deleted == cosret::DEV_TIMEOUT || deleted == cosret::RECEIVE_DATA_INVALID ||
           deleted == cosret::COMMUNICATE_FAIL;
}

// Afterwards the first *count records are those the module still holds, and those found gone lie
// behind them. If the outcome cannot be learnt, order and count stay as they were and the delete's
// own status is returned.
COSAPI_RET FingerServiceDevice::settleDelete(_COSAPI_FPRecord* records, size_t* count,
                                             COSAPI_RET deleted) {
    if (deleted == cosret::OK) {
        *count = 0;
    }
    // OK leaves here too, with the count already set to 0.
    if (!settledByList(deleted)) {
        return deleted;
    }
    // Taken before the first read, so the settling time covers all the rounds together.
    const Clock::time_point gaveUp = Clock::now();
    TR_LOG("the delete's answer did not come (%s), the module's list settles it",
           TR_Util_GetCOSAPIRetString(static_cast<int>(deleted)));
    const int32_t presetType = connectedFeatures().record_is_vector != 0 ? COSAPI_FPRECORD_DATA : 0;
    FingerRecordList list(kRecordListCapacity);
    COSAPI_RET ret = cosret::OK;
    for (;;) {
        // The deadline of the whole exchange also ends the loop. The status set here is not OK, so
        // the records are left unjudged below.
        if (devio::ExchangeDeadline::passed()) {
            ret = cosret::DEV_TIMEOUT;
            break;
        }
        const Clock::time_point started = Clock::now();
        ret = fetchModuleList(list, presetType);
        if (ret == cosret::OK) {
            // A disagreement comes back as RECEIVE_DATA_INVALID, which starts the next round with
            // a fresh first read.
            ret = confirmModuleList(list.records(), list.m_count, presetType);
        }
        if (ret == cosret::OK || !settleReadAgain(ret, gaveUp, started)) {
            break;
        }
        TR_LOG("the module's list was not read in step (%s), it is read again",
               TR_Util_GetCOSAPIRetString(static_cast<int>(ret)));
    }
    if (ret != cosret::OK) {
        TR_LOG("the delete's outcome could not be learnt: %s",
               TR_Util_GetCOSAPIRetString(static_cast<int>(ret)));
        return deleted;
    }
    // Held records move to the front in their old order. With records A, B, C and a list that
    // holds only B, the result is B, A, C with a count of 1, and the delete's failure is returned.
    _COSAPI_FPRecord* const gone =
        std::stable_partition(records, records + *count,
                              [&](const _COSAPI_FPRecord& record) { return holds(list, record); });
    const size_t held = static_cast<size_t>(gone - records);
    if (gone != records + *count) {
        TR_LOG("two reads of the module's list lack these: their delete went through");
        print_fp_list_ex(gone, *count - held);
    }
    *count = held;
    if (held != 0) {
        TR_LOG("two reads of the module's list hold these: their delete did not go through");
        print_fp_list_ex(records, held);
        return deleted;
    }
    // Here ret is OK: every record is gone, so a delete whose answer was lost counts as a success.
    return ret;
}

COSAPI_RET FingerServiceDevice::readUserStores(const std::string& user,
                                               std::unique_ptr<_tr_store_data[]>& stores,
                                               size_t& files, bool* complete) {
    files = 0;
    // The first pass has no buffer and only learns the number of files; the second fills an array
    // of that size.
    COSAPI_RET ret = m_files.readFingers(user, nullptr, &files, complete);
    // With no files this is still a valid empty array, so callers can form a range from it.
    stores.reset(new (std::nothrow) _tr_store_data[files]());
    if (ret == cosret::OK && !stores) {
        ret = cosret::HOST_MEMORY;
    }
    if (ret == cosret::OK && files != 0) {
        ret = m_files.readFingers(user, stores.get(), &files, complete);
    }
    return ret;
}

// The files are read before the module is asked: a user without a file of that name has
// nothing to hold against the module, whether it can be reached or not.
template <class Out>
COSAPI_RET FingerServiceDevice::collectValid(Out* out, size_t* count, const char* finger,
                                             bool* complete) {
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string user = m_state.m_id.toStdString();
    size_t files = 0;
    std::unique_ptr<_tr_store_data[]> stores;
    COSAPI_RET ret = readUserStores(user, stores, files, complete);
    FingerRecordList list(kRecordListCapacity);
    const int32_t presetType = connectedFeatures().record_is_vector != 0 ? COSAPI_FPRECORD_DATA : 0;
    // If no file passes the name filter, the module is not asked. The unread list does no harm
    // then, as the loop below skips each of those files.
    if (ret == cosret::OK &&
        std::any_of(stores.get(), stores.get() + files,
                    [&](const _tr_store_data& store) { return fingerNameIs(store, finger); })) {
        ret = fetchModuleList(list, presetType);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Each valid file with the first module record it stands for, and the files of this
    // module that the list lacks.
    std::vector<std::pair<size_t, size_t>> valid;
    std::vector<size_t> lacking;
    for (size_t f = 0; f < files; ++f) {
        if (!fingerNameIs(stores[f], finger)) {
            continue;
        }
        size_t k = 0;
        // Ends at the first match; k equal to the list's count means that no record matched.
        while (k < list.m_count && isSameRecord(&stores[f], &list[k]) != cosret::OK) {
            ++k;
        }
        // A file bound to another module is neither valid nor lacking: this list says nothing
        // about it, so it stays on disk.
        if (k < list.m_count) {
            valid.emplace_back(f, k);
        } else if (isSameDevice(&stores[f]) == cosret::OK) {
            lacking.push_back(f);
        }
    }
    if (!lacking.empty()) {
        // Deleting a file cannot be undone, so a second read must agree first. If it does not, the
        // call ends before a file is removed or a result is handed out.
        ret = confirmModuleList(list.records(), list.m_count, presetType);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    for (size_t f : lacking) {
        // A disk that refuses changes must not cost the other fingers: the file stands
        // for no finger either way, and a later reading or start removes it.
        TR_LOG("delete records that not exists in device");
        const COSAPI_RET deleted = m_files.deleteFingers(user, &stores[f], 1);
        if (deleted != cosret::OK) {
            TR_LOG("the record could not be deleted (%s), it is left for later",
                   TR_Util_GetCOSAPIRetString(static_cast<int>(deleted)));
        }
    }
    // The caller's room is saved before *count takes the number found. With room for 2 and 3 valid
    // files, the caller gets BUFFER_TOO_SMALL and a count of 3.
    const size_t capacity = *count;
    *count = valid.size();
    // A null out asks for the number only, yet the files found lacking have been dealt with by now
    // all the same.
    if (out == nullptr) {
        return cosret::OK;
    }
    if (capacity < valid.size()) {
        return cosret::BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < valid.size(); ++i) {
        ret = handOut(&out[i], stores[valid[i].first], list[valid[i].second]);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

// There is one result per valid file, not per module record: two files that name slot 5 yield that
// record twice.
COSAPI_RET FingerServiceDevice::getValidRecords(_COSAPI_FPRecord* out, size_t* count,
                                                const char* finger) {
    return collectValid(out, count, finger, nullptr);
}

COSAPI_RET FingerServiceDevice::getValidStores(_tr_store_data* out, size_t* count,
                                               const char* finger, bool* complete) {
    return collectValid(out, count, finger, complete);
}

// Works from the files alone, without asking the module, so a store may be returned whose finger
// the module no longer holds.
COSAPI_RET FingerServiceDevice::getBoundStores(_tr_store_data* out, size_t* count) {
    if (out == nullptr || count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    size_t files = 0;
    std::unique_ptr<_tr_store_data[]> stores;
    const COSAPI_RET ret = readUserStores(m_state.m_id.toStdString(), stores, files, nullptr);
    if (ret != cosret::OK) {
        return ret;
    }
    size_t bound = 0;
    for (size_t f = 0; f < files; ++f) {
        if (isSameDevice(&stores[f]) != cosret::OK) {
            continue;
        }
        // Tested before the write, so exactly *count stores still fit. One more ends the call with
        // out filled and *count unchanged; unlike in collectValid, the number needed is not
        // reported.
        if (bound == *count) {
            return cosret::BUFFER_TOO_SMALL;
        }
        out[bound++] = stores[f];
    }
    *count = bound;
    return cosret::OK;
}
