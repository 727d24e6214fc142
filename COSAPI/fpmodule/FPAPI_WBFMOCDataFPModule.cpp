/*
 * Ties each enrolment to a random uuid kept in the module's data area. enrollFP() draws the uuid
 * and holds it in m_pendingRecord until finishEnrollment() writes it, so the two must run in that
 * order on one object. Later calls turn slots back into data records through readUUIDRecords(),
 * which fetches one block spanning the lowest to the highest slot asked for. When the module
 * answers the area read with COMMAND_INVALID, placeholder uuids stand in and the operation still
 * succeeds.
 */
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

namespace {

constexpr unsigned char kCmdWriteArea = 0xA5;
constexpr unsigned char kCmdReadArea = 0xA6;
constexpr unsigned char kPlaceholderByte = 0x33;
constexpr uint64_t kMaxAreaField = 0xFFFF;  // offsets and lengths travel as 16 bits

// A record whose slot has no identity the module can give.
_UUIDRecord placeholder(uint64_t slot) {
    _UUIDRecord record;
    record.slot = static_cast<uint16_t>(slot);
    record.uuidLength = FPAPI_WBFMOCDataFPModule::kUuidSize;
    std::memset(record.uuid, kPlaceholderByte, FPAPI_WBFMOCDataFPModule::kUuidSize);
    return record;
}

// Offset and length of the data area that holds the records of slots first..last;
// false when either does not fit its 16-bit field.
bool areaRange(uint64_t first, uint64_t last, uint16_t* offset, uint16_t* length) {
    // Checked before the arithmetic: a reversed range would wrap the unsigned subtraction, and the
    // upper bound keeps the products below from overflowing.
    if (last < first || last > kMaxAreaField) {
        return false;
    }
    // Slots 5 to 7 give offset 320 and length 192. Slot 1023 is the last with a place, since 1023
    // x 64 = 65472 fits and 1024 x 64 = 65536 does not. The range 0 to 1023 is refused as well,
    // because its length would be 65536.
    const uint64_t start = first * _UUIDRecord::kSize;
    const uint64_t size = (last - first + 1) * _UUIDRecord::kSize;
    if (start > kMaxAreaField || size > kMaxAreaField) {
        return false;
    }
    *offset = static_cast<uint16_t>(start);
    *length = static_cast<uint16_t>(size);
    return true;
}

// Sorts ascending in place with the last item as pivot, recursing into the left part and looping
// over the right. For 5, 2, 4 the pivot 4 moves 2 to the front and then takes the second place,
// giving 2, 4, 5. The bounds are signed because store - 1 may become -1. Items with equal keys may
// change their order.
template <typename T, typename Key>
void lomutoSort(std::vector<T>& items, long first, long last, Key key) {
    while (first < last) {
        long store = first;
        for (long i = first; i < last; ++i) {
            if (key(items[i]) < key(items[last])) {
                std::swap(items[i], items[store++]);
            }
        }
        std::swap(items[store], items[last]);
        lomutoSort(items, first, store - 1, key);
        first = store + 1;
    }
}

}  // namespace

// Written byte by byte, so struct padding and host byte order don't reach the module: slot 0x0102
// is stored as 02 01. The whole uuid array is copied whatever uuidLength says, filling bytes 4 to
// 63, so `out` must have room for kSize bytes.
void _UUIDRecord::toBytes(unsigned char* out) const {
    std::memset(out, 0, kSize);
    out[0] = flag;
    out[1] = static_cast<unsigned char>(slot & 0xFF);
    out[2] = static_cast<unsigned char>(slot >> 8);
    out[3] = uuidLength;
    std::memcpy(out + 4, uuid, kMaxUuid);
}

// `in` must hold kSize bytes. uuidLength is taken as read and may exceed kMaxUuid; uuid2FPRecord()
// refuses such a length before it copies the uuid.
_UUIDRecord _UUIDRecord::fromBytes(const unsigned char* in) {
    _UUIDRecord record;
    record.flag = in[0];
    record.slot = static_cast<uint16_t>(in[1] | (in[2] << 8));
    record.uuidLength = in[3];
    std::memcpy(record.uuid, in + 4, kMaxUuid);
    return record;
}

FPAPI_WBFMOCDataFPModule::FPAPI_WBFMOCDataFPModule(BaseAPIEx_WBFKey* transport)
    : FPAPI_WBFMOCFPModule(transport) {}

FPAPI_WBFMOCDataFPModule::FPAPI_WBFMOCDataFPModule(BaseAPIEx_SerialFPModule* transport)
    : FPAPI_WBFMOCFPModule(transport) {}

void FPAPI_WBFMOCDataFPModule::quickSort(std::vector<_UUIDRecord>& records, long first, long last) {
    lomutoSort(records, first, last, [](const _UUIDRecord& r) { return r.slot; });
}

void FPAPI_WBFMOCDataFPModule::quickSort(std::vector<uint64_t>& slots, long first, long last) {
    lomutoSort(slots, first, last, [](uint64_t slot) { return slot; });
}

// A data record is the slot as two big-endian bytes followed by the uuid, unlike the little-endian
// slot of the stored form. A length of 34 gives a 32-byte uuid, and a length of 2 gives an empty
// one. `out` is changed only after the checks pass.
COSAPI_RET FPAPI_WBFMOCDataFPModule::fpRecord2UUID(const _COSAPI_FPRecord* record,
                                                   _UUIDRecord* out) {
    if (record == nullptr || out == nullptr || record->type != COSAPI_FPRECORD_DATA ||
        record->data == nullptr || record->length < 2 ||
        record->length > 2 + _UUIDRecord::kMaxUuid) {
        return cosret::ARGUMENTBAD;
    }
    *out = _UUIDRecord();
    out->slot = protocol::readBE16(record->data);
    out->uuidLength = static_cast<uint8_t>(record->length - 2);
    std::memcpy(out->uuid, record->data + 2, out->uuidLength);
    return cosret::OK;
}

// The reverse of fpRecord2UUID(): a 32-byte uuid makes a 34-byte record. Only the low 16 bits of
// the slot are kept.
COSAPI_RET FPAPI_WBFMOCDataFPModule::uuid2FPRecord(uint64_t slot, const unsigned char* uuid,
                                                   unsigned long length, _COSAPI_FPRecord* record) {
    if (record == nullptr || uuid == nullptr || length > _UUIDRecord::kMaxUuid) {
        return cosret::ARGUMENTBAD;
    }
    Bytes bytes;
    protocol::appendBE16(bytes, static_cast<uint16_t>(slot & 0xFFFF));
    bytes.insert(bytes.end(), uuid, uuid + length);
    return COSAPI_InitFPRecord_Data(record, bytes.data(), bytes.size());
}

// For a data record only the slot bytes are used; the uuid is not compared with the one stored in
// the module.
COSAPI_RET FPAPI_WBFMOCDataFPModule::recordSlot(const _COSAPI_FPRecord* record,
                                                uint64_t* slot) const {
    if (record != nullptr && record->type == COSAPI_FPRECORD_DATA) {
        if (record->data == nullptr || record->length < 2) {
            return cosret::ARGUMENTBAD;
        }
        *slot = protocol::readBE16(record->data);
        return cosret::OK;
    }
    return moc::indexSlot(record, slot);
}

COSAPI_RET FPAPI_WBFMOCDataFPModule::readArea(void* dev, const _cosDeviceContext* ctx,
                                              uint64_t first, uint64_t last, Bytes& area) {
    uint16_t offset = 0;
    uint16_t length = 0;
    if (!areaRange(first, last, &offset, &length)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes payload;
    protocol::appendBE16(payload, offset);
    protocol::appendBE16(payload, length);
    COSAPI_RET ret = exchange(dev, ctx, kCmdReadArea, payload, &area);
    if (ret != cosret::OK) {
        return ret;
    }
    // A short reply is refused and a longer one cut, so on success the area holds exactly the
    // requested range and callers can index it by slot without further checks.
    if (area.size() < length) {
        return cosret::IN_DATA_INVALID;
    }
    area.resize(length);
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOCDataFPModule::readUUIDRecords(void* dev, const _cosDeviceContext* ctx,
                                                     std::vector<uint64_t>& slots,
                                                     std::vector<_UUIDRecord>& records) {
    if (slots.empty()) {
        return cosret::ARGUMENTBAD;
    }
    records.clear();
    // Sorting puts the lowest and highest slot at the ends, and one read covers both and the gap
    // between them: slots 3 and 7 fetch five records, 320 bytes from offset 192. Results follow
    // the sorted order, not the order the caller passed in.
    quickSort(slots, 0, static_cast<long>(slots.size()) - 1);
    const uint64_t first = slots.front();
    Bytes area;
    COSAPI_RET ret = readArea(dev, ctx, first, slots.back(), area);
    // The module doesn't take the read command, so each slot gets a placeholder and the caller
    // sees success.
    if (ret == cosret::COMMAND_INVALID) {
        for (uint64_t slot : slots) {
            records.push_back(placeholder(slot));
        }
        return cosret::OK;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    for (uint64_t slot : slots) {
        _UUIDRecord record =
            _UUIDRecord::fromBytes(area.data() + (slot - first) * _UUIDRecord::kSize);
        if (record.slot != slot) {
            // A slot never written: its placeholder, the other bytes as read.
            record.flag = 0;
            record.slot = static_cast<uint16_t>(slot);
            record.uuidLength = kUuidSize;
            std::memset(record.uuid, kPlaceholderByte, kUuidSize);
        }
        records.push_back(record);
    }
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOCDataFPModule::writeUUIDRecords(void* dev, const _cosDeviceContext* ctx,
                                                      std::vector<_UUIDRecord>& records) {
    if (records.empty()) {
        return cosret::ARGUMENTBAD;
    }
    quickSort(records, 0, static_cast<long>(records.size()) - 1);
    const uint64_t first = records.front().slot;
    const uint64_t last = records.back().slot;
    Bytes area;
    // The block is read first because the write covers the whole range from first to last; without
    // this, records lying between the given ones would be overwritten.
    COSAPI_RET ret = readArea(dev, ctx, first, last, area);
    // The caller's uuids are replaced too, so that what it reports afterwards equals what
    // readUUIDRecords() returns for those slots. The length is capped because uuidLength can be
    // larger than the array.
    if (ret == cosret::COMMAND_INVALID) {
        for (_UUIDRecord& record : records) {
            std::memset(record.uuid, kPlaceholderByte,
                        std::min<unsigned long>(record.uuidLength, _UUIDRecord::kMaxUuid));
        }
        return cosret::OK;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    for (const _UUIDRecord& record : records) {
        record.toBytes(area.data() + (record.slot - first) * _UUIDRecord::kSize);
    }
    Bytes payload;
    // Neither cast loses bits, since readArea() has already passed the same range through
    // areaRange().
    protocol::appendBE16(payload, static_cast<uint16_t>(first * _UUIDRecord::kSize));
    protocol::appendBE16(payload, static_cast<uint16_t>(area.size()));
    payload.insert(payload.end(), area.begin(), area.end());
    return exchange(dev, ctx, kCmdWriteArea, payload, nullptr);
}

COSAPI_RET FPAPI_WBFMOCDataFPModule::enrollFP(void* dev, const _cosDeviceContext* ctx,
                                              const _COSAPI_EnrollFPMessage* message) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    // A slot whose record has no place in the data area would be enrolled without an
    // identity: refused before the module starts.
    uint64_t slot = 0;
    uint16_t offset = 0;
    uint16_t length = 0;
    if (message == nullptr || moc::indexSlot(&message->target, &slot) != cosret::OK ||
        !areaRange(slot, slot, &offset, &length)) {
        return cosret::ARGUMENTBAD;
    }
    // Drawn before the module starts, so a failing random source starts nothing.
    _UUIDRecord record;
    record.uuidLength = kUuidSize;
    if (RAND_bytes(record.uuid, kUuidSize) != 1) {
        return cosret::CRYPTO_FAIL;
    }
    // The base class starts the enrolment; the uuid becomes pending only when that succeeds, and
    // nothing is written to the data area yet.
    ret = FPAPI_WBFMOCFPModule::enrollFP(dev, ctx, message);
    if (ret == cosret::OK) {
        record.slot = static_cast<uint16_t>(m_pendingSlot);
        m_pendingRecord = record;
        m_pendingValid = true;
    }
    return ret;
}

COSAPI_RET FPAPI_WBFMOCDataFPModule::finishEnrollment(void* dev, const _cosDeviceContext* ctx,
                                                      _COSAPI_FPRecord* record) {
    // A copy is passed on because writeUUIDRecords() may put placeholder bytes into it;
    // m_pendingRecord keeps the uuid that was drawn.
    std::vector<_UUIDRecord> written{m_pendingRecord};
    // Without an accepted enrolment there is nothing to store.
    if (m_pendingValid) {
        COSAPI_RET ret = writeUUIDRecords(dev, ctx, written);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    if (record == nullptr) {
        return cosret::OK;
    }
    if (record->type == COSAPI_FPRECORD_DATA) {
        // Uses the copy after the write, so the caller receives the placeholder when the module
        // has no data area.
        return uuid2FPRecord(m_pendingSlot, written[0].uuid, written[0].uuidLength, record);
    }
    return moc::makeIndexRecord(record, m_pendingSlot);
}

// The type the caller set in result->record selects the form of the answer. extraValue is set last
// and stays untouched when the record can't be made.
COSAPI_RET FPAPI_WBFMOCDataFPModule::fillMatchResult(void* dev, const _cosDeviceContext* ctx,
                                                     uint16_t slot, uint16_t word,
                                                     _COSAPI_VerifyFPResult* result) {
    if (result->record.type == COSAPI_FPRECORD_DATA) {
        std::vector<uint64_t> slots{slot};
        std::vector<_UUIDRecord> read;
        COSAPI_RET ret = readUUIDRecords(dev, ctx, slots, read);
        if (ret == cosret::OK) {
            ret = uuid2FPRecord(slot, read[0].uuid, read[0].uuidLength, &result->record);
        }
        if (ret != cosret::OK) {
            return ret;
        }
    } else {
        COSAPI_RET ret = moc::makeIndexRecord(&result->record, slot);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    result->extraValue = word;
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOCDataFPModule::getFPList(void* dev, const _cosDeviceContext* ctx,
                                               _COSAPI_FPRecord* records, unsigned long* count) {
    if (count == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (records == nullptr) {
        return readIndexTable(dev, ctx, 0, nullptr, count);
    }
    // The wanted form has to be noted before readIndexTable() fills the same array. The count is
    // tested first, so records[0] isn't read from an empty array.
    const bool dataForm = *count > 0 && records[0].type == COSAPI_FPRECORD_DATA;
    COSAPI_RET ret = readIndexTable(dev, ctx, 0, records, count);
    if (ret != cosret::OK || !dataForm || *count == 0) {
        return ret;
    }
    std::vector<uint64_t> slots;
    for (unsigned long i = 0; i < *count; ++i) {
        // The index is saved before the record is reset for its data form.
        slots.push_back(records[i].index);
        COSAPI_InitFPRecord(&records[i]);
    }
    std::vector<_UUIDRecord> read;
    // This call sorts `slots`, so the list comes back in ascending slot order: a table of 7, 3
    // yields the record of slot 3 first. The slot is therefore taken from read[i]. A failing
    // conversion ends the loop and leaves the earlier records filled.
    ret = readUUIDRecords(dev, ctx, slots, read);
    for (unsigned long i = 0; ret == cosret::OK && i < *count; ++i) {
        ret = uuid2FPRecord(read[i].slot, read[i].uuid, read[i].uuidLength, &records[i]);
    }
    return ret;
}

// A data record is copied without asking the module, while an index record costs a read of the
// data area.
COSAPI_RET FPAPI_WBFMOCDataFPModule::dataRecordOf(void* dev, const _cosDeviceContext* ctx,
                                                  const _COSAPI_FPRecord* in,
                                                  _COSAPI_FPRecord* out) {
    if (in->type == COSAPI_FPRECORD_DATA) {
        return COSAPI_CopyFPRecord(out, in);
    }
    uint64_t slot = 0;
    if (moc::indexSlot(in, &slot) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    std::vector<uint64_t> slots{slot};
    std::vector<_UUIDRecord> read;
    COSAPI_RET ret = readUUIDRecords(dev, ctx, slots, read);
    return ret != cosret::OK ? ret : uuid2FPRecord(slot, read[0].uuid, read[0].uuidLength, out);
}

COSAPI_RET FPAPI_WBFMOCDataFPModule::isFPRecordsEqual(void* dev, const _cosDeviceContext* ctx,
                                                      const _COSAPI_FPRecord* a,
                                                      const _COSAPI_FPRecord* b) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (a == nullptr || b == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _COSAPI_FPRecord pair[2];
    // Both are initialised before the first conversion, so the common cleanup below can free the
    // pair even when a conversion fails.
    COSAPI_InitFPRecord(&pair[0]);
    COSAPI_InitFPRecord(&pair[1]);
    ret = dataRecordOf(dev, ctx, a, &pair[0]);
    if (ret == cosret::OK) {
        ret = dataRecordOf(dev, ctx, b, &pair[1]);
    }
    if (ret == cosret::OK) {
        // Slot and uuid are compared together, so the same uuid under another slot counts as
        // different. IN_DATA_INVALID also reports a plain mismatch here.
        const bool same =
            pair[0].length == pair[1].length &&
            (pair[0].length == 0 || std::memcmp(pair[0].data, pair[1].data, pair[0].length) == 0);
        ret = same ? cosret::OK : cosret::IN_DATA_INVALID;
    }
    COSAPI_FreeFPRecord(&pair[0]);
    COSAPI_FreeFPRecord(&pair[1]);
    return ret;
}
