/*
 * Builds one flat record from a WQZ set: a length byte, the command block of that length, then the
 * data phase. Replies are stored whole, and sets of another kind are refused in both directions.
 */
#include "COSAPI/protocol/CmdProtocal_SimpleDisk.h"

#include "COSAPI/protocol/CmdSet_WQZ.h"
#include "COSAPI/protocol/FramingSupport.h"

namespace {

constexpr unsigned char kShortCdb = 2;
constexpr unsigned char kLongCdb = 16;
constexpr unsigned char kVendorOperation = 0xFC;

}  // namespace

COSAPI_RET CmdProtocal_SimpleDisk::wrapCmd(const CmdCryptParam*, ProtocalParam*,
                                           const CmdSet* command, unsigned char* out,
                                           unsigned long* len) {
    if (command == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (command->getKind() != CmdSetKind::WQZ) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    return protocol::withSet<CmdSet_WQZ>(*command, [&](const CmdSet_WQZ& s) {
        if (protocol::isMissingData(s.m_data2, s.m_data2Len) ||
            protocol::isMissingData(s.m_data1, s.m_data1Len) || len == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        // This limit must hold before the resize below, which would otherwise cut a longer first
        // part. It is the 16-byte block less the operation and command bytes.
        if (s.m_data1Len > kMaxFirstPart) {
            return cosret::DATA_LEN_ERROR;
        }
        const bool longCdb = s.m_data1Len != 0;
        protocol::Bytes record = {longCdb ? kLongCdb : kShortCdb, kVendorOperation, s.m_cmd};
        if (longCdb) {
            protocol::appendBytes(record, s.m_data1, s.m_data1Len);
            // The added 1 is the length byte in front of the block. A first part of 3 bytes makes
            // a record of 6, and 11 zeros bring it to 17, so the second part begins at offset 17;
            // without a first part it begins at offset 3.
            record.resize(1 + kLongCdb, 0x00);
        }
        protocol::appendBytes(record, s.m_data2, s.m_data2Len);
        return protocol::copyOut(record, out, len);
    });
}

COSAPI_RET CmdProtocal_SimpleDisk::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                             const unsigned char* in, unsigned long len,
                                             CmdSet* reply) {
    if (in == nullptr || reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (reply->getKind() != CmdSetKind::WQZ) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    return reply->storeInData(in, len);
}
