/*
 * Turns command sets into byte frames for the serial lock module and reads its replies back into
 * sets. The type of the set alone picks the route: wrapCmd and unwrapCmd hand a table of routines
 * to wrapSet and dispatchSet, and the routine that matches calls the packet helpers of the
 * protocol namespace. The crypt and protocol parameters are ignored, and nothing is remembered
 * between calls. getSyncByteLen and checkSyncBytes stand beside that path and describe the two
 * bytes that open a packet.
 */
#include "COSAPI/protocol/CmdProtocal_SerialLockFPModule.h"

#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/LockModulePacket.h"
#include "COSAPI/protocol/RawPackets.h"

namespace {

using protocol::Bytes;
using protocol::SetRoutines;

// The length reported by getSyncByteLen is taken from the size of this array, but checkSyncBytes
// compares its elements one by one, so a longer header would need a further comparison there.
constexpr unsigned char kHeader[2] = {0xEF, 0x01};
constexpr unsigned long kShortestLockBinReply = 11;

}  // namespace

COSAPI_RET CmdProtocal_SerialLockFPModule::getSyncByteLen(unsigned long* len) {
    if (len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *len = sizeof(kHeader);
    return cosret::OK;
}

// Only the first two bytes are judged, and whatever follows them is ignored. The null and length
// tests stand first because the comparisons read data[0] and data[1]. A wrong header gives the
// same ARGUMENTBAD as a null or one-byte buffer.
COSAPI_RET CmdProtocal_SerialLockFPModule::checkSyncBytes(const unsigned char* data,
                                                          unsigned long len) {
    if (data == nullptr || len < sizeof(kHeader) || data[0] != kHeader[0] ||
        data[1] != kHeader[1]) {
        return cosret::ARGUMENTBAD;
    }
    return cosret::OK;
}

COSAPI_RET CmdProtocal_SerialLockFPModule::wrapCmd(const CmdCryptParam*, ProtocalParam*,
                                                   const CmdSet* command, unsigned char* out,
                                                   unsigned long* len) {
    return protocol::wrapSet(
        command, out, len,
        SetRoutines{
            [&](const CmdSet_LockModule& s, Bytes& frame) { return wrapCmd_LockModule(s, frame); },
            [&](const CmdSet_BinStream& s, Bytes& frame) { return wrapCmd_BinStream(s, frame); },
            [&](const CmdSet_LockModuleBin& s, Bytes& frame) {
                return wrapCmd_LockModuleBin(s, frame);
            },
            [&](const CmdSet_SModule& s, Bytes& frame) { return wrapCmd_SModule(s, frame); },
        });
}

COSAPI_RET CmdProtocal_SerialLockFPModule::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                                     const unsigned char* in, unsigned long len,
                                                     CmdSet* reply) {
    // This null test serves all four unwrap routines below, which pass the buffer on without
    // testing it again.
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_LockModule& s) { return unwrapCmd_LockModule(in, len, s); },
                    [&](CmdSet_BinStream& s) { return unwrapCmd_BinStream(in, len, s); },
                    [&](CmdSet_LockModuleBin& s) { return unwrapCmd_LockModuleBin(in, len, s); },
                    [&](CmdSet_SModule& s) { return unwrapCmd_SModule(in, len, s); },
                });
}

// ---- wrapping ----

COSAPI_RET CmdProtocal_SerialLockFPModule::wrapCmd_LockModule(const CmdSet_LockModule& command,
                                                              Bytes& frame) {
    return protocol::lockPacketBuild(command, frame);
}

COSAPI_RET CmdProtocal_SerialLockFPModule::wrapCmd_BinStream(const CmdSet_BinStream& command,
                                                             Bytes& frame) {
    return protocol::streamBytes(command, frame);
}

COSAPI_RET CmdProtocal_SerialLockFPModule::wrapCmd_LockModuleBin(
    const CmdSet_LockModuleBin& command, Bytes& frame) {
    return protocol::rawLockPacket(command, frame);
}

COSAPI_RET CmdProtocal_SerialLockFPModule::wrapCmd_SModule(const CmdSet_SModule& command,
                                                           Bytes& frame) {
    if (protocol::isMissingData(command.m_data, command.m_dataLen)) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::lockModuleCommandBuild(command.m_cmd, command.m_data, command.m_dataLen,
                                            frame);
}

// ---- unwrapping ----

COSAPI_RET CmdProtocal_SerialLockFPModule::unwrapCmd_LockModule(const unsigned char* in,
                                                                unsigned long len,
                                                                CmdSet_LockModule& reply) {
    return protocol::lockPacketParse(in, len, &reply);
}

COSAPI_RET CmdProtocal_SerialLockFPModule::unwrapCmd_BinStream(const unsigned char* in,
                                                               unsigned long len,
                                                               CmdSet_BinStream& reply) {
    // The packet's own size, worked out by lockPacketSize, decides how much is stored, not the
    // number of bytes received. The copy starts at the first byte of the input, so the packet
    // header stays in the stored data.
    unsigned long size = 0;
    COSAPI_RET ret = protocol::lockPacketSize(in, len, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    return reply.storeInData(in, size);
}

COSAPI_RET CmdProtocal_SerialLockFPModule::unwrapCmd_LockModuleBin(const unsigned char* in,
                                                                   unsigned long len,
                                                                   CmdSet_LockModuleBin& reply) {
    // The length is tested before the packet check and before the subtraction at the end, so len -
    // 2 cannot wrap round.
    if (len < kShortestLockBinReply) {
        return cosret::ARGUMENTBAD;
    }
    COSAPI_RET ret = protocol::lockPacketCheck(in, len);
    if (ret != cosret::OK) {
        return ret;
    }
    // The check above needs the whole packet, but the set gets it without its last two bytes, the
    // sum: 11 bytes received leave 9 stored.
    return reply.storeInData(in, len - 2);
}

COSAPI_RET CmdProtocal_SerialLockFPModule::unwrapCmd_SModule(const unsigned char* in,
                                                             unsigned long len,
                                                             CmdSet_SModule& reply) {
    const unsigned char* body = nullptr;
    unsigned long bodyLen = 0;
    COSAPI_RET ret = protocol::lockModuleReplyOpen(in, len, &body, &bodyLen);
    if (ret != cosret::OK) {
        return ret;
    }
    // The first byte of the opened body is the module's status and the rest is reply data: a body
    // of 5 bytes gives the status and 4 bytes of data.
    reply.m_status = body[0];
    return reply.storeInData(body + 1, bodyLen - 1);
}
