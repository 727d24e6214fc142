#include "COSAPI/protocol/CmdProtocal_HIDKey.h"

#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ModuleReply.h"
#include "COSAPI/protocol/RawPackets.h"
#include "COSAPI/protocol/ReplyForms.h"

namespace {

using protocol::apduReply;
using protocol::Bytes;
using protocol::streamReply;
using protocol::withSet;

constexpr unsigned char kReaderClass = 0x80;
// The reader frame gives the data length one byte.
constexpr unsigned long kReaderDataMax = 0xFF;
// A raw module reply: header, at least one body byte and the CRC.
constexpr unsigned long kRawReplyMinimum = 11;

// An APDU whose Lc names data that is not there is refused rather than padded.
template <class Apdu>
COSAPI_RET apduBytes(const Apdu& command, Bytes& frame) {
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
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = command->getName();
    const CmdSet& set = *command;
    Bytes frame;
    COSAPI_RET ret = cosret::CMDSET_NOT_SUPPORT;
    if (name == "CMDSET_UKEY") {
        ret = withSet<CmdSet_UKey>(set, [&](auto& s) { return apduBytes(s, frame); });
    } else if (name == "CMDSET_UKEYEX") {
        ret = withSet<CmdSet_UKeyEx>(set, [&](auto& s) { return apduBytes(s, frame); });
    } else if (name == "CMDSET_UKEYEX_LITTLEENDIAN") {
        ret =
            withSet<CmdSet_UKeyEx_LittleEndian>(set, [&](auto& s) { return apduBytes(s, frame); });
    } else if (name == "CMDSET_SMODULE") {
        ret = withSet<CmdSet_SModule>(
            set, [&](auto& s) { return protocol::commandPacket(crypt, s, frame); });
    } else if (name == "CMDSET_READER") {
        ret = withSet<CmdSet_Reader>(set, [&](auto& s) { return wrapCmd_Reader(s, frame); });
    } else if (name == "CMDSET_BINSTREAM") {
        ret = withSet<CmdSet_BinStream>(set,
                                        [&](auto& s) { return protocol::streamBytes(s, frame); });
    } else if (name == "CMDSET_SMODULEBIN") {
        ret = withSet<CmdSet_SModuleBin>(
            set, [&](auto& s) { return protocol::rawModulePacket(s, frame); });
    } else if (name == "CMDSET_LOCKMODULEBIN") {
        ret = withSet<CmdSet_LockModuleBin>(
            set, [&](auto& s) { return protocol::rawLockPacket(s, frame); });
    } else if (name == "CMDSET_UKEYBIN") {
        // A ready-made APDU goes out as it stands.
        ret = withSet<CmdSet_UKeyBin>(set, [&](auto& s) {
            frame = s.m_data;
            return cosret::OK;
        });
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_HIDKey::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                         const unsigned char* in, unsigned long len,
                                         CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string& name = reply->getName();
    CmdSet& set = *reply;
    if (name == "CMDSET_UKEY") {
        return apduReply<CmdSet_UKey>(in, len, set);
    }
    if (name == "CMDSET_UKEYEX") {
        return apduReply<CmdSet_UKeyEx>(in, len, set);
    }
    if (name == "CMDSET_UKEYEX_LITTLEENDIAN") {
        return apduReply<CmdSet_UKeyEx_LittleEndian>(in, len, set);
    }
    if (name == "CMDSET_SMODULE") {
        return withSet<CmdSet_SModule>(
            set, [&](auto& s) { return unwrapCmd_SModule(crypt, in, len, s); });
    }
    if (name == "CMDSET_READER") {
        return apduReply<CmdSet_Reader>(in, len, set);
    }
    if (name == "CMDSET_BINSTREAM") {
        return streamReply<CmdSet_BinStream>(in, len, set);
    }
    if (name == "CMDSET_SMODULEBIN") {
        return withSet<CmdSet_SModuleBin>(
            set, [&](auto& s) { return unwrapCmd_SModuleBin(in, len, s); });
    }
    if (name == "CMDSET_LOCKMODULEBIN") {
        return streamReply<CmdSet_LockModuleBin>(in, len, set);
    }
    if (name == "CMDSET_UKEYBIN") {
        return streamReply<CmdSet_UKeyBin>(in, len, set);
    }
    return cosret::CMDSET_NOT_SUPPORT;
}

COSAPI_RET CmdProtocal_HIDKey::wrapCmd_Reader(const CmdSet_Reader& command, Bytes& frame) {
    if (protocol::isMissingData(command.m_data, command.m_dataLen) ||
        command.m_dataLen > kReaderDataMax) {
        return cosret::ARGUMENTBAD;
    }
    frame.push_back(kReaderClass);
    protocol::appendBytes(frame, command.m_header, sizeof(command.m_header));
    frame.push_back(static_cast<unsigned char>(command.m_dataLen));
    protocol::appendBytes(frame, command.m_data, command.m_dataLen);
    return cosret::OK;
}

COSAPI_RET CmdProtocal_HIDKey::unwrapCmd_SModule(const CmdCryptParam* crypt,
                                                 const unsigned char* in, unsigned long len,
                                                 CmdSet_SModule& reply) {
    Bytes plain;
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
        return reply.storeInData(in, len);
    }
    return protocol::rawModuleReplyStore(in, len, reply);
}
