/*
 * Frames commands for a serial line as module packets and opens the packets that come back. The
 * three sync methods let a reader of the line find the start of a packet, in one piece or byte by
 * byte, before the whole is given to unwrapCmd. There and in wrapCmd a table picks the routine for
 * the set's type. Module commands and both APDU sets go through the packet code with the channel
 * record, whereas streams and raw module packets are handled without it. No routine here keeps
 * anything from one call to the next.
 */
#include "COSAPI/protocol/CmdProtocal_SerialFPModule.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ModuleReply.h"
#include "COSAPI/protocol/RawPackets.h"

namespace {

using protocol::Bytes;
using protocol::SetRoutines;

// Taken from the sync word itself, so the three sync methods follow if that word changes length.
constexpr unsigned long kSyncLen = sizeof(protocol::kModuleSyncWord);
// Shortest replies that can hold a status byte, or a status word.
constexpr unsigned long kShortestStatusReply = protocol::kModulePacketOverhead;
// openPacket refuses a length equal to its limit, so one more byte than the constant is needed. A
// module reply thus has at least one byte beyond the packet's overhead, and an APDU reply at least
// two, the size of a status word.
constexpr unsigned long kShortestApduReply = protocol::kModulePacketOverhead + 1;

// The plain body of a received packet that is longer than `shortest` bytes.
COSAPI_RET openPacket(const CmdCryptParam* crypt, const unsigned char* in, unsigned long len,
                      unsigned long shortest, Bytes& plain) {
    // This measures the packet as received. With an encrypted body the plain bytes may be fewer,
    // so passing here does not settle the length of the plain body.
    if (len <= shortest) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return protocol::modulePacketOpen(crypt, in, len, plain);
}

// A packet around the APDU that the set serialises.
template <class Apdu>
COSAPI_RET apduPacket(const CmdCryptParam* crypt, const Apdu& command, Bytes& frame) {
    // The APDU is serialised into its own buffer because the packet states the body's length ahead
    // of the body, and encryption needs the body complete. If serialising fails, the frame has not
    // been touched.
    Bytes apdu;
    COSAPI_RET ret = protocol::serializeApdu(command, apdu);
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::modulePacketAppend(crypt, apdu, frame);
}

}  // namespace

// Tells the caller how many bytes to collect before checkSyncBytes can decide; with fewer, that
// method reports invalid data.
COSAPI_RET CmdProtocal_SerialFPModule::getSyncByteLen(unsigned long* len) {
    if (len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *len = kSyncLen;
    return cosret::OK;
}

COSAPI_RET CmdProtocal_SerialFPModule::checkSyncBytes(const unsigned char* data,
                                                      unsigned long len) {
    if (data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Only the leading bytes are compared. Whatever follows the sync word is ignored, so a longer
    // buffer may be passed.
    if (len < kSyncLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    for (unsigned long i = 0; i < kSyncLen; ++i) {
        if (data[i] != protocol::kModuleSyncWord[i]) {
            return cosret::RECEIVE_DATA_INVALID;
        }
    }
    return cosret::OK;
}

COSAPI_RET CmdProtocal_SerialFPModule::checkSyncByte(unsigned char byte, unsigned long position) {
    // The position is tested before it is used as an index. With the sync word EF 01 FF FF, the
    // byte 01 passes at position 1 and fails at position 0, and position 4 is refused for any
    // byte.
    if (position < kSyncLen && byte == protocol::kModuleSyncWord[position]) {
        return cosret::OK;
    }
    return cosret::RECEIVE_DATA_INVALID;
}

COSAPI_RET CmdProtocal_SerialFPModule::wrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                               const CmdSet* command, unsigned char* out,
                                               unsigned long* len) {
    // Five set types have a routine here, and the same five in unwrapCmd. A type added to one
    // table needs its partner in the other, or its command could be sent without its reply being
    // understood.
    return protocol::wrapSet(
        command, out, len,
        SetRoutines{
            [&](const CmdSet_SModule& s, Bytes& frame) { return wrapCmd_SModule(crypt, s, frame); },
            [&](const CmdSet_BinStream& s, Bytes& frame) { return wrapCmd_BinStream(s, frame); },
            [&](const CmdSet_SModuleBin& s, Bytes& frame) { return wrapCmd_SModuleBin(s, frame); },
            [&](const CmdSet_UKeyEx& s, Bytes& frame) { return wrapCmd_UKeyEx(crypt, s, frame); },
            [&](const CmdSet_UKeyBin& s, Bytes& frame) { return wrapCmd_UKeyBin(crypt, s, frame); },
        });
}

COSAPI_RET CmdProtocal_SerialFPModule::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam*,
                                                 const unsigned char* in, unsigned long len,
                                                 CmdSet* reply) {
    // The routines below receive the reply by reference and the input without a further null test
    // in this class, so both pointers are checked once here.
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_SModule& s) { return unwrapCmd_SModule(crypt, in, len, s); },
                    [&](CmdSet_BinStream& s) { return unwrapCmd_BinStream(in, len, s); },
                    [&](CmdSet_SModuleBin& s) { return unwrapCmd_SModuleBin(in, len, s); },
                    [&](CmdSet_UKeyEx& s) { return unwrapCmd_UKeyEx(crypt, in, len, s); },
                    [&](CmdSet_UKeyBin& s) { return unwrapCmd_UKeyBin(crypt, in, len, s); },
                });
}

unsigned short CmdProtocal_SerialFPModule::crc16_ibm(const unsigned char* data, unsigned long len) {
    return protocol::crc16Arc(data, len);
}

// ---- wrapping ----

COSAPI_RET CmdProtocal_SerialFPModule::wrapCmd_SModule(const CmdCryptParam* crypt,
                                                       const CmdSet_SModule& command,
                                                       Bytes& frame) {
    return protocol::commandPacket(crypt, command, frame);
}

COSAPI_RET CmdProtocal_SerialFPModule::wrapCmd_BinStream(const CmdSet_BinStream& command,
                                                         Bytes& frame) {
    // The channel record is not passed on, so a stream goes out in plain even when a channel key
    // has been agreed.
    return protocol::streamBytes(command, frame);
}

COSAPI_RET CmdProtocal_SerialFPModule::wrapCmd_SModuleBin(const CmdSet_SModuleBin& command,
                                                          Bytes& frame) {
    // The caller supplied this packet's content, and the channel record is left out here too: any
    // encryption of the body has to be done beforehand.
    return protocol::rawModulePacket(command, frame);
}

COSAPI_RET CmdProtocal_SerialFPModule::wrapCmd_UKeyEx(const CmdCryptParam* crypt,
                                                      const CmdSet_UKeyEx& command, Bytes& frame) {
    return apduPacket(crypt, command, frame);
}

COSAPI_RET CmdProtocal_SerialFPModule::wrapCmd_UKeyBin(const CmdCryptParam* crypt,
                                                       const CmdSet_UKeyBin& command,
                                                       Bytes& frame) {
    // A ready-made APDU takes the same path as one built from fields; the template only needs a
    // serializeApdu that accepts the set. Unlike on the HID devices, it does not go out bare but
    // gets a packet around it.
    return apduPacket(crypt, command, frame);
}

// ---- unwrapping ----

COSAPI_RET CmdProtocal_SerialFPModule::unwrapCmd_SModule(const CmdCryptParam* crypt,
                                                         const unsigned char* in, unsigned long len,
                                                         CmdSet_SModule& reply) {
    Bytes plain;
    // A reply needs at least a status byte in its body, so the lower of the two limits applies.
    // The set is filled only after the packet has opened.
    COSAPI_RET ret = openPacket(crypt, in, len, kShortestStatusReply, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::moduleReplyStore(plain, reply);
}

COSAPI_RET CmdProtocal_SerialFPModule::unwrapCmd_BinStream(const unsigned char* in,
                                                           unsigned long len,
                                                           CmdSet_BinStream& reply) {
    // The bytes are stored as they came, with no search for a sync word and no CRC test, to match
    // the unframed command.
    return reply.storeInData(in, len);
}

COSAPI_RET CmdProtocal_SerialFPModule::unwrapCmd_SModuleBin(const unsigned char* in,
                                                            unsigned long len,
                                                            CmdSet_SModuleBin& reply) {
    return protocol::rawModuleReplyStore(in, len, reply);
}

COSAPI_RET CmdProtocal_SerialFPModule::unwrapCmd_UKeyEx(const CmdCryptParam* crypt,
                                                        const unsigned char* in, unsigned long len,
                                                        CmdSet_UKeyEx& reply) {
    Bytes plain;
    // The higher limit leaves room for the two status bytes, which are then split from the end of
    // the plain body rather than of the packet.
    COSAPI_RET ret = openPacket(crypt, in, len, kShortestApduReply, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::storeWithStatusWord(plain.data(), plain.size(), reply);
}

COSAPI_RET CmdProtocal_SerialFPModule::unwrapCmd_UKeyBin(const CmdCryptParam* crypt,
                                                         const unsigned char* in, unsigned long len,
                                                         CmdSet_UKeyBin& reply) {
    Bytes plain;
    COSAPI_RET ret = openPacket(crypt, in, len, kShortestApduReply, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    // This second test is needed because openPacket measured the packet, not its plain body. The
    // body is stored whole, status word included, so a caller may count on at least two bytes: a
    // reply of just 90 00 passes, a single byte does not.
    if (plain.size() < 2) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return reply.storeInData(plain.data(), plain.size());
}
