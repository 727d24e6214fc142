/*
 * Frames module packets for a transport where a fixed command block precedes each transfer. The
 * public methods check the parameter record's type and dispatch on the set to a private method for
 * that set. When wrapping, the record's direction flag decides whether a packet follows the block.
 * When unwrapping, the reply's CRC is looked for behind the body, and the record's content is not
 * used.
 */
#include "COSAPI/protocol/CmdProtocal_CorbyModule.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ModuleReply.h"
#include "COSAPI/protocol/RawPackets.h"

namespace {

using protocol::Bytes;
using protocol::SetRoutines;

// Serves both as the value of the length byte and as the size from which the zero fill is
// computed.
constexpr unsigned char kBlockLength = 0x10;
constexpr unsigned char kBlockWrite = 0x01;
constexpr unsigned char kBlockRead = 0x02;
// Header, at least one body byte and the CRC.
constexpr unsigned long kReplyMinimum = 11;

// The length byte and the 16-byte command block: EF, the direction, 14 zero bytes.
void appendBlock(Bytes& frame, unsigned char direction) {
    // The length byte does not count itself: 1 + 16 gives 17 bytes in the frame, of which 16 - 2 =
    // 14 are the zeros.
    frame.push_back(kBlockLength);
    frame.push_back(0xEF);
    frame.push_back(direction);
    frame.insert(frame.end(), kBlockLength - 2, 0x00);
}

}  // namespace

unsigned short CmdProtocal_CorbyModule::crc16_calc(const unsigned char* data, unsigned long len) {
    return protocol::crc16Kermit(data, len);
}

COSAPI_RET CmdProtocal_CorbyModule::wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                            const CmdSet* command, unsigned char* out,
                                            unsigned long* len) {
    // The cast gives null both for a null param and for a record of another type, so one test
    // covers both.
    const auto* p = dynamic_cast<const ProtocalParam_CorbyModule*>(param);
    if (p == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::wrapSet(command, out, len,
                             SetRoutines{
                                 [&](const CmdSet_SModule& s, Bytes& frame) {
                                     return wrapCmd_SModule(crypt, *p, s, frame);
                                 },
                                 [&](const CmdSet_SModuleBin& s, Bytes& frame) {
                                     return wrapCmd_SModuleBin(*p, s, frame);
                                 },
                             });
}

COSAPI_RET CmdProtocal_CorbyModule::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                              const unsigned char* in, unsigned long len,
                                              CmdSet* reply) {
    if (reply == nullptr || dynamic_cast<const ProtocalParam_CorbyModule*>(param) == nullptr ||
        in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The record was needed only for the type check; neither unwrap routine receives it.
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_SModule& s) { return unwrapCmd_SModule(crypt, in, len, s); },
                    [&](CmdSet_SModuleBin& s) { return unwrapCmd_SModuleBin(in, len, s); },
                });
}

COSAPI_RET CmdProtocal_CorbyModule::wrapCmd_SModule(const CmdCryptParam* crypt,
                                                    const ProtocalParam_CorbyModule& param,
                                                    const CmdSet_SModule& command, Bytes& frame) {
    // Reading needs the block alone, so the command's content and the channel record are not
    // looked at here.
    if (param.m_isOutput == 0) {
        appendBlock(frame, kBlockRead);
        return cosret::OK;
    }
    // The block must go in first, because the packet is built into the same frame behind it.
    appendBlock(frame, kBlockWrite);
    return protocol::commandPacket(crypt, command, frame);
}

COSAPI_RET CmdProtocal_CorbyModule::wrapCmd_SModuleBin(const ProtocalParam_CorbyModule& param,
                                                       const CmdSet_SModuleBin& command,
                                                       Bytes& frame) {
    // Same choice as for the built packets above, but without a channel record, as the caller's
    // packet is framed raw.
    if (param.m_isOutput == 0) {
        appendBlock(frame, kBlockRead);
        return cosret::OK;
    }
    appendBlock(frame, kBlockWrite);
    return protocol::rawModulePacket(command, frame);
}

COSAPI_RET CmdProtocal_CorbyModule::unwrapCmd_SModule(const CmdCryptParam* crypt,
                                                      const unsigned char* in, unsigned long len,
                                                      CmdSet_SModule& reply) {
    Bytes plain;
    COSAPI_RET ret =
        protocol::moduleReplyOpen(crypt, in, len, protocol::CrcPlace::AfterBody, plain);
    // An error from opening is returned before the reply set is touched.
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::moduleReplyStore(plain, reply);
}

COSAPI_RET CmdProtocal_CorbyModule::unwrapCmd_SModuleBin(const unsigned char* in, unsigned long len,
                                                         CmdSet_SModuleBin& reply) {
    // The length is tested first, so the CRC check is not run on a reply too short to hold one. A
    // reply of 11 bytes, the shortest accepted, goes into the set as 9.
    if (len < kReplyMinimum ||
        !protocol::rawModuleCrcMatches(in, len, protocol::CrcPlace::AfterBody)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return reply.storeInData(in, len - 2);
}
