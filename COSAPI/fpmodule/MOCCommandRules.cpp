/*
 * Builds the data bytes of module commands from the caller's records and messages, and checks and
 * unpacks the replies. The functions share no state: matchStart and forEachSlot resolve records
 * through a SlotOf callback, so a family can bring its own kinds of record. answerFits judges an
 * answer's length before its data is handed on for unpacking.
 */
#include "COSAPI/fpmodule/MOCCommandRules.h"

#include <cstring>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/fpmodule/ModuleSysParam.h"

using protocol::Bytes;

namespace moc {

namespace {

constexpr unsigned char kCmdMatchRange = 0x32;
constexpr unsigned char kCmdMatchList = 0x33;
constexpr size_t kSysParamSize = 38;
constexpr uint64_t kMaxWideSlot = 0xFFFF;

// Each round clears the lowest set bit: 0x0C goes to 0x08 and then to 0, which counts 2.
unsigned long countBits(const Bytes& table) {
    unsigned long n = 0;
    for (unsigned char byte : table) {
        for (; byte != 0; byte &= static_cast<unsigned char>(byte - 1)) {
            ++n;
        }
    }
    return n;
}

}  // namespace

bool answerFits(unsigned char command, COSAPI_RET status, size_t length) {
    switch (command) {
        case kCmdDeleteSlots:
        case kCmdDeleteAll:
        case kCmdEnroll:
        case kCmdMatchRange:
        case kCmdMatchList:
        case kCmdCalibrate:
        case kCmdCompare:
        case kCmdAbort:
            return length == 0;
        case kCmdSlotTable:
        case kCmdSlotTableBios:
            // A failed read may come back without a table; only an OK status has to bring all 32
            // bytes.
            return status != cosret::OK || length >= kSlotTableSize;
        case kCmdState:
            // Shorter answers pass here, down to none at all; takeMatch itself insists on the full
            // four bytes.
            return length <= kMatchResultSize;
        default:
            return true;
    }
}

COSAPI_RET indexSlot(const _COSAPI_FPRecord* record, uint64_t* slot) {
    if (record == nullptr || record->type != COSAPI_FPRECORD_INDEX ||
        record->index > kMaxWideSlot) {
        return cosret::ARGUMENTBAD;
    }
    *slot = record->index;
    return cosret::OK;
}

COSAPI_RET makeIndexRecord(_COSAPI_FPRecord* record, uint64_t slot) {
    // The type must be set on entry: it tells whether there is a buffer to free, and is read
    // before the record becomes an index record.
    if (record != nullptr && record->type == COSAPI_FPRECORD_DATA) {
        COSAPI_FreeFPRecord(record);
    }
    return COSAPI_InitFPRecord_Index(record, static_cast<unsigned long>(slot));
}

// Slot 5 with count 3 and the first and third flags set gives 00 05 03 00 05. The slot is cut to
// 16 bits here, so its range has to be checked before, as indexSlot does.
Bytes enrollData(uint64_t slot, const _COSAPI_EnrollFPMessage& message) {
    Bytes payload;
    protocol::appendBE16(payload, static_cast<uint16_t>(slot));
    payload.push_back(static_cast<unsigned char>(message.count & 0xFF));
    payload.push_back(0x00);
    payload.push_back(static_cast<unsigned char>((message.firstFlag != 0 ? 0x04 : 0) |
                                                 (message.secondFlag != 0 ? 0x02 : 0) |
                                                 (message.thirdFlag != 0 ? 0x01 : 0)));
    return payload;
}

bool listMatchAllowed(const COSFeature_FPModule* feature) {
    return feature != nullptr && feature->m_supportListMatch != 0;
}

// Appends to data, which should therefore come in empty, and sets command only on success; after a
// failure data may hold part of a list. A range from slot 16 with count 10 becomes 00 10 00 0A, a
// list of slots 3 and 7 becomes 03 07.
COSAPI_RET matchStart(const _COSAPI_VerifyFPMessage& message, bool listAllowed,
                      const SlotOf& slotOf, unsigned char* command, Bytes* data) {
    uint64_t slot = 0;
    if (message.mode == COSAPI_VERIFY_RANGE) {
        if (slotOf(&message.start, &slot) != cosret::OK) {
            return cosret::ARGUMENTBAD;
        }
        protocol::appendBE16(*data, static_cast<uint16_t>(slot));
        protocol::appendBE16(*data, static_cast<uint16_t>(message.count & 0xFFFF));
        *command = kCmdMatchRange;
        return cosret::OK;
    }
    if (message.mode != COSAPI_VERIFY_LIST) {
        return cosret::ARGUMENTBAD;
    }
    if (!listAllowed) {
        return cosret::NOT_SUPPORTED;
    }
    if (message.list == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    for (uint64_t i = 0; i < message.count; ++i) {
        // The list carries one byte per slot: a wider slot would name another finger.
        if (slotOf(&message.list[i], &slot) != cosret::OK || slot > kMaxNarrowSlot) {
            return cosret::ARGUMENTBAD;
        }
        data->push_back(static_cast<unsigned char>(slot));
    }
    *command = kCmdMatchList;
    return cosret::OK;
}

// Actions already run are not undone when a later record fails. With a count of 0 the records are
// not looked at and the answer is OK.
COSAPI_RET forEachSlot(const _COSAPI_FPRecord* records, unsigned long count, const SlotOf& slotOf,
                       const SlotAction& action) {
    for (unsigned long i = 0; i < count; ++i) {
        uint64_t slot = 0;
        if (slotOf(&records[i], &slot) != cosret::OK) {
            return cosret::ARGUMENTBAD;
        }
        COSAPI_RET ret = action(slot);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET deleteData(unsigned long first, unsigned long number, Bytes* data) {
    if (first > kMaxWideSlot) {
        return cosret::ARGUMENTBAD;
    }
    protocol::appendBE16(*data, static_cast<uint16_t>(first));
    protocol::appendBE16(*data, static_cast<uint16_t>(number & 0xFFFF));
    return cosret::OK;
}

COSAPI_RET takeMatch(const Bytes& reply, bool wanted, const MatchFill& fill, unsigned long* count) {
    if (reply.size() < kMatchResultSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Reply 00 07 01 2C hands fill slot 7 and word 300. The count is written last, so a failing
    // fill leaves it as it was.
    if (wanted) {
        COSAPI_RET ret =
            fill(protocol::readBE16(reply.data()), protocol::readBE16(reply.data() + 2));
        if (ret != cosret::OK) {
            return ret;
        }
    }
    *count = 1;
    return cosret::OK;
}

COSAPI_RET slotRecords(const Bytes& table, _COSAPI_FPRecord* records, unsigned long* count) {
    const unsigned long n = countBits(table);
    if (records == nullptr) {
        *count = n;
        return cosret::OK;
    }
    if (*count < n) {
        *count = n;
        return 0xFFFFFFFF;
    }
    unsigned long filled = 0;
    for (size_t j = 0; j < table.size(); ++j) {
        for (unsigned i = 0; i < 8; ++i) {
            // Bits count from the lowest: byte 2 holding 0x08 has bit 3 set and names slot 8 * 2 +
            // 3 = 19. The entries need a valid type beforehand, because makeIndexRecord frees the
            // buffer of one marked as data.
            if ((table[j] >> i) & 1) {
                makeIndexRecord(&records[filled++], 8 * j + i);
            }
        }
    }
    *count = n;
    return cosret::OK;
}

COSAPI_RET readSysParam(const Bytes& reply, _AutoModuleSysParam* out) {
    if (reply.size() < kSysParamSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // memcpy copes with unaligned offsets and keeps the reply's byte order; nothing is converted
    // from big-endian as readBE16 does for a match result.
    std::memcpy(out->first, reply.data(), sizeof(out->first));
    std::memcpy(out->second, reply.data() + 16, sizeof(out->second));
    std::memcpy(&out->word, reply.data() + 32, sizeof(out->word));
    std::memcpy(&out->half, reply.data() + 36, sizeof(out->half));
    return cosret::OK;
}

}  // namespace moc
