/*
 * Turns command sets into frames for the HID devices and files the answers into sets of the same
 * kinds. wrapCmd and unwrapCmd each pass a table of routines, one for each set type, to a shared
 * dispatcher, which picks the routine by the set it is given. APDUs, reader commands and module
 * packets are built or taken apart on the way, while ready-made bytes pass with little or no
 * change. The channel record reaches only the CmdSet_SModule routines, and a set type needs an
 * entry in both tables to make a full exchange.
 */
#include "COSAPI/protocol/CmdProtocal_HIDKey.h"

#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ModuleReply.h"
#include "COSAPI/protocol/RawPackets.h"

namespace {

using protocol::Bytes;
using protocol::SetRoutines;
using protocol::storeWithStatusWord;

constexpr unsigned char kReaderClass = 0x80;
// The reader frame gives the data length one byte.
constexpr unsigned long kReaderDataMax = 0xFF;
// A raw module reply: header, at least one body byte and the CRC.
constexpr unsigned long kRawReplyMinimum = 11;

// An APDU whose Lc names data that is not there is refused rather than padded.
template <class Apdu>
COSAPI_RET apduBytes(const Apdu& command, Bytes& frame) {
    // This runs before the serialiser, so an APDU with a non-zero Lc and a null data pointer never
    // gets as far as being copied.
    if (protocol::isMissingData(command.m_data, command.m_lc)) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::serializeApdu(command, frame);
}

}  // namespace

unsigned short CmdProtocal_HIDKey::crc16_calc(const unsigned char* data, unsigned long len) {
    return protocol::crc16Kermit(data, len);
}

COSAPI_RET CmdProtocal_HIDKey::wrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                       const CmdSet* command, unsigned char* out,
                                       unsigned long* len) {
    // The routines that need the channel record or this object capture by reference. That holds
    // because the table is a temporary used within this one call; a routine kept for later would
    // refer to parameters that are gone.
    return protocol::wrapSet(
        command, out, len,
        SetRoutines{
            [](const CmdSet_UKey& s, Bytes& frame) { return apduBytes(s, frame); },
            [](const CmdSet_UKeyEx& s, Bytes& frame) { return apduBytes(s, frame); },
            [](const CmdSet_UKeyEx_LittleEndian& s, Bytes& frame) { return apduBytes(s, frame); },
            [&](const CmdSet_SModule& s, Bytes& frame) {
                return protocol::commandPacket(crypt, s, frame);
            },
            [&](const CmdSet_Reader& s, Bytes& frame) { return wrapCmd_Reader(s, frame); },
            [](const CmdSet_BinStream& s, Bytes& frame) { return protocol::streamBytes(s, frame); },
            [](const CmdSet_SModuleBin& s, Bytes& frame) {
                return protocol::rawModulePacket(s, frame);
            },
            [](const CmdSet_LockModuleBin& s, Bytes& frame) {
                return protocol::rawLockPacket(s, frame);
            },
            // A ready-made APDU goes out as it stands.
            [](const CmdSet_UKeyBin& s, Bytes& frame) {
                // The frame becomes a copy of the set's bytes, with no check of Lc or length here,
                // so the caller answers for a well-formed APDU.
                frame = s.m_data;
                return cosret::OK;
            },
        });
}

COSAPI_RET CmdProtocal_HIDKey::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                         const unsigned char* in, unsigned long len,
                                         CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The APDU and reader sets have the status word split from the data. CmdSet_UKeyBin receives
    // the reply whole instead, so its status word remains as the last two bytes of the stored
    // data.
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_UKey& s) { return storeWithStatusWord(in, len, s); },
                    [&](CmdSet_UKeyEx& s) { return storeWithStatusWord(in, len, s); },
                    [&](CmdSet_UKeyEx_LittleEndian& s) { return storeWithStatusWord(in, len, s); },
                    [&](CmdSet_SModule& s) { return unwrapCmd_SModule(crypt, in, len, s); },
                    [&](CmdSet_Reader& s) { return storeWithStatusWord(in, len, s); },
                    [&](CmdSet_BinStream& s) { return s.storeInData(in, len); },
                    [&](CmdSet_SModuleBin& s) { return unwrapCmd_SModuleBin(in, len, s); },
                    [&](CmdSet_LockModuleBin& s) { return s.storeInData(in, len); },
                    [&](CmdSet_UKeyBin& s) { return s.storeInData(in, len); },
                });
}

COSAPI_RET CmdProtocal_HIDKey::wrapCmd_Reader(const CmdSet_Reader& command, Bytes& frame) {
    // The upper limit protects the one-byte length below: 255 goes out as FF, but 256 would be cut
    // to 00 by the cast and the frame would announce no data.
    if (protocol::isMissingData(command.m_data, command.m_dataLen) ||
        command.m_dataLen > kReaderDataMax) {
        return cosret::ARGUMENTBAD;
    }
    frame.push_back(kReaderClass);
    // The size comes from the array itself, so m_header has to remain an array; sizeof a pointer
    // would give the pointer's size.
    protocol::appendBytes(frame, command.m_header, sizeof(command.m_header));
    // The length byte is written even without data: three data bytes give 80, the header, 03 and
    // the data, and none give 80, the header and 00.
    frame.push_back(static_cast<unsigned char>(command.m_dataLen));
    protocol::appendBytes(frame, command.m_data, command.m_dataLen);
    return cosret::OK;
}

COSAPI_RET CmdProtocal_HIDKey::unwrapCmd_SModule(const CmdCryptParam* crypt,
                                                 const unsigned char* in, unsigned long len,
                                                 CmdSet_SModule& reply) {
    Bytes plain;
    // The reply is opened into a local buffer first, so a packet that fails to open leaves the
    // caller's set untouched.
    COSAPI_RET ret = protocol::moduleReplyOpen(crypt, in, len, protocol::CrcPlace::AtEnd, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::moduleReplyStore(plain, reply);
}

COSAPI_RET CmdProtocal_HIDKey::unwrapCmd_SModuleBin(const unsigned char* in, unsigned long len,
                                                    CmdSet_SModuleBin& reply) {
    // A packet without body carries no CRC to check and is taken whole.
    if (len >= kRawReplyMinimum &&
        protocol::readBE16(in + protocol::kModuleBodyLengthOffset) == 0) {
        // The size test stands first in the condition so that the body length is read only from a
        // packet long enough to hold it. Shorter input goes on to rawModuleReplyStore unread.
        return reply.storeInData(in, len);
    }
    return protocol::rawModuleReplyStore(in, len, reply);
}
