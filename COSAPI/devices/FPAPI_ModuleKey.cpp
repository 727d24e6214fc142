/*
 * Runs a fingerprint key that names templates by fixed-length identifiers, and moves enrolment
 * data and templates in and out of it. Listing and match results share one path: readIdentifiers
 * cuts a reply into identifiers, and handOut writes them into the caller's records. The exports
 * share readData and the imports share import, each pair differing only in the instruction sent. A
 * match or an enrolment is only started here, and the caller then asks for the match state until
 * it is final. No method here stores anything in the object.
 */
#include "COSAPI/devices/FPAPI_ModuleKey.h"

#include <cstring>

using namespace hid_key_fp;

namespace {

constexpr unsigned char kInsCancel = 0x74;
constexpr unsigned char kInsEnrollImage = 0x77;
// Sent twice over in getSensorImage: first to learn the number of blocks, then once for each
// block.
constexpr unsigned char kInsImage = 0x79;
constexpr unsigned char kInsImportModule = 0x7C;
constexpr unsigned char kInsExportModule = 0x7D;
constexpr unsigned char kInsImportData = 0x7E;
constexpr unsigned char kInsExportData = 0x7F;

}  // namespace

KeyApdu FPAPI_ModuleKey::enrollApdu() const {
    return fe(kInsEnroll, 0, 0, false);
}

// The message is ignored; the outcome is fetched later through getVerifyFPState.
COSAPI_RET FPAPI_ModuleKey::verifyFP(void* device, const _cosDeviceContext* context,
                                     const _COSAPI_VerifyFPMessage*) {
    return checkedCommand(device, context, fe(kInsVerify, 0, 0, false), false);
}

COSAPI_RET FPAPI_ModuleKey::abortFP(void* device, const _cosDeviceContext* context) {
    return checkedCommand(device, context, fe(kInsCancel, 0, 0, false), false);
}

COSAPI_RET FPAPI_ModuleKey::enrollImage(void* device, const _cosDeviceContext* context) {
    return checkedCommand(device, context, fe(kInsEnrollImage, 0, 0, false), false);
}

// Identifiers are appended and `ids` is not cleared, so callers pass an empty vector. It is left
// as it was when the command fails.
COSAPI_RET FPAPI_ModuleKey::readIdentifiers(void* device, const _cosDeviceContext* context,
                                            const KeyApdu& apdu,
                                            std::vector<protocol::Bytes>* ids) {
    KeyReply reply;
    COSAPI_RET ret = command(device, context, apdu, false, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // A trailing part shorter than an identifier is not one.
    for (size_t at = 0; at + kIdentifierLength <= reply.data.size(); at += kIdentifierLength) {
        // A reply of 70 bytes gives identifiers at offsets 0 and 32; one at 64 would need 96
        // bytes, so the last 6 are dropped.
        ids->emplace_back(reply.data.begin() + at, reply.data.begin() + at + kIdentifierLength);
    }
    return cosret::OK;
}

// The list fills plain records, while a match fills the record inside each result, so `recordAt`
// hides where the i-th one lies. The address of `ids` only marks that this is not a size query;
// the records themselves are reached through `recordAt` alone.
template <class RecordAt>
COSAPI_RET FPAPI_ModuleKey::handOut(const std::vector<protocol::Bytes>& ids, bool query,
                                    unsigned long* count, RecordAt recordAt) {
    // Short room leaves the caller's records, buffers included, as they are.
    return handOutRecords(ids.size(), query ? nullptr : &ids, count, [&](unsigned long i) {
        // A fresh buffer: the record may hold a slot number where a buffer would be, or
        // a shorter buffer.
        return COSAPI_InitFPRecord_Data(recordAt(i), ids[i].data(), kIdentifierLength);
    });
}

COSAPI_RET FPAPI_ModuleKey::getFPList(void* device, const _cosDeviceContext* context,
                                      _COSAPI_FPRecord* records, unsigned long* count) {
    COSAPI_RET ret = countCheck(memberCheck(), count);
    if (ret != cosret::OK) {
        return ret;
    }
    // The key is asked even on a size query, because the count is known only from its reply.
    std::vector<protocol::Bytes> ids;
    ret = readIdentifiers(device, context, listApdu(), &ids);
    if (ret != cosret::OK) {
        return ret;
    }
    return handOut(ids, records == nullptr, count,
                   [records](unsigned long i) { return &records[i]; });
}

COSAPI_RET FPAPI_ModuleKey::getVerifyFPState(void* device, const _cosDeviceContext* context,
                                             const _COSAPI_GetFPStatusParam*,
                                             _COSAPI_VerifyFPResult* results,
                                             unsigned long* count) {
    COSAPI_RET ret = countCheck(memberCheck(), count);
    if (ret != cosret::OK) {
        return ret;
    }
    // Two exchanges make up a finished poll: the first reads the state alone, and the second, sent
    // only once that state is OK, reads the matched identifiers.
    COSAPI_RET state = cosret::OK;
    ret = readState(device, context, 0, &state);
    if (ret != cosret::OK) {
        return ret;
    }
    // An unfinished or failed match is returned as its own state, and no record is touched.
    if (state != cosret::OK) {
        return state;
    }
    std::vector<protocol::Bytes> ids;
    ret = readIdentifiers(device, context, fe(kInsState, 1, 0, true), &ids);
    if (ret != cosret::OK) {
        return ret;
    }
    return handOut(ids, results == nullptr, count,
                   [results](unsigned long i) { return &results[i].record; });
}

COSAPI_RET FPAPI_ModuleKey::deleteFP(void* device, const _cosDeviceContext* context,
                                     const _COSAPI_FPRecord* records, unsigned long count) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // A null list sends the delete command without naming a slot, and `count` is not looked at.
    if (records == nullptr) {
        return command(device, context, fe(kInsDelete, 0, 0, false), false, nullptr);
    }
    // P2 is the slot plus one, and a wrapped 0 would name no slot the key keeps.
    if (count != 1 || records[0].type != COSAPI_FPRECORD_INDEX ||
        records[0].index > kHighestDeletableSlot) {
        // The test of `count` comes first, so records[0] is not read from an empty list. One call
        // deletes one slot, and a longer list is refused before anything is sent.
        return cosret::ARGUMENTBAD;
    }
    const auto slot = static_cast<unsigned char>(records[0].index);
    // The slot travels twice, as it is in the data and plus one in P2: slot 4 goes out as data
    // byte 04 with P1 1 and P2 5.
    KeyApdu apdu = KeyApdu::carry(kCla, kInsDelete, 1, &slot, 1);
    apdu.p2 = static_cast<unsigned char>(slot + 1);
    return command(device, context, apdu, false, nullptr);
}

// The whole reply is read from the key before the caller's buffer comes into play, so a failed
// command leaves both `buffer` and `length` alone.
COSAPI_RET FPAPI_ModuleKey::readData(void* device, const _cosDeviceContext* context,
                                     unsigned char ins, unsigned char* buffer,
                                     unsigned long* length) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    ret = command(device, context, fe(ins, 0, 0, true), false, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(reply.data, buffer, length);
}

COSAPI_RET FPAPI_ModuleKey::getEnrollFPData(void* device, const _cosDeviceContext* context,
                                            unsigned char* buffer, unsigned long* length) {
    return readData(device, context, kInsExportData, buffer, length);
}

COSAPI_RET FPAPI_ModuleKey::getEnrollFPModule(void* device, const _cosDeviceContext* context,
                                              unsigned char* buffer, unsigned long* length) {
    return readData(device, context, kInsExportModule, buffer, length);
}

// The data go out in one command, so anything over the limit is refused and not split. A zero
// length passes the check as long as `data` is not null.
COSAPI_RET FPAPI_ModuleKey::import(void* device, const _cosDeviceContext* context,
                                   unsigned char ins, const unsigned char* data,
                                   unsigned long length) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (data == nullptr || length > kMaxImportLength) {
        return cosret::ARGUMENTBAD;
    }
    return command(device, context, KeyApdu::carry(kCla, ins, 0, data, length), false, nullptr);
}

COSAPI_RET FPAPI_ModuleKey::importFPData(void* device, const _cosDeviceContext* context,
                                         const unsigned char* data, unsigned long length) {
    return import(device, context, kInsImportData, data, length);
}

COSAPI_RET FPAPI_ModuleKey::importFPModule(void* device, const _cosDeviceContext* context,
                                           const unsigned char* data, unsigned long length) {
    return import(device, context, kInsImportModule, data, length);
}

COSAPI_RET FPAPI_ModuleKey::getSensorImage(void* device, const _cosDeviceContext* context,
                                           unsigned char type, unsigned char* image,
                                           unsigned long* length) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // The type is tested before `length`, so an unsupported type gives NOT_SUPPORTED even when
    // `length` is null.
    if (type != kImageType) {
        return cosret::NOT_SUPPORTED;
    }
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    ret = command(device, context, fe(kInsImage, 0, 0, true), false, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply.data.empty()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The count is copied out because the loop reuses `reply`. It comes from one byte, so there
    // are at most 255 blocks and each block number fits in P2.
    const unsigned long blocks = reply.data[0];
    // The size so far is also the offset of the next block: blocks of 100, 100 and 40 bytes land
    // at 0, 100 and 200, and the final length is 240.
    unsigned long total = 0;
    for (unsigned long i = 0; i < blocks; ++i) {
        KeyApdu apdu = fe(kInsImage, 1, 0, true);
        apdu.p2 = static_cast<unsigned char>(i);
        ret = command(device, context, apdu, false, &reply);
        if (ret != cosret::OK) {
            // Blocks copied before this failure remain in `image`, while `length` still holds the
            // caller's value.
            return ret;
        }
        const unsigned long sum = total + reply.data.size();
        // Without a buffer every block is still read from the key, only to add up the sizes.
        if (image != nullptr) {
            // `*length` is the caller's capacity throughout the loop; it is overwritten only just
            // before a return, so each block is measured against the full room.
            if (sum > *length) {
                *length = sum;
                return cosret::BUFFER_TOO_SMALL;
            }
            // An empty vector's data() may be null, and memcpy must not be given a null pointer
            // even for zero bytes.
            if (!reply.data.empty()) {
                std::memcpy(image + total, reply.data.data(), reply.data.size());
            }
        }
        total = sum;
    }
    *length = total;
    return cosret::OK;
}
