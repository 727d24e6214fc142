/*
 * Stores and reads per-finger data on a fingerprint module (templates, hashes, names), and sends
 * its self data, FIDO commands and multi-finger flag. Each public call checks the transport and
 * parser, then its arguments, and hands a command byte and data to `run`, which does the exchange
 * and maps the module's status. Calls about a finger put the slot byte first in the data; the
 * reading ones share `askSlot`. The code is a template over transport and framing parameter,
 * instantiated at the end for the HID and WBF keys.
 */
#include "COSAPI/devices/QBTXModuleAPI.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCmdSetSelfData = 0x50;
constexpr unsigned char kCmdSetTemplate = 0x51;
constexpr unsigned char kCmdGetTemplate = 0x52;
constexpr unsigned char kCmdSetHash = 0x53;
constexpr unsigned char kCmdGetHash = 0x54;
constexpr unsigned char kCmdSetFingerName = 0x55;
constexpr unsigned char kCmdGetFingerName = 0x56;
constexpr unsigned char kCmdFido = 0x5F;
constexpr unsigned char kCmdGetMultiFinger = 0xA5;
constexpr unsigned char kCmdSetMultiFinger = 0xA6;
// On the wire the flag is one of these two bytes, not 1 or 0; the setter and getter below
// translate.
constexpr unsigned char kMultiFingerOn = 0x55;
constexpr unsigned char kMultiFingerOff = 0xFF;
constexpr unsigned char kHighestSlot = 0xFF;
// A command's data length fills 16 bits.
constexpr unsigned long kMaxCommandData = 0xFFFF;

// The module names a slot with one byte: a record of a higher index is refused, since
// cutting it would name another finger's slot.
bool slotOf(const _COSAPI_FPRecord* record, unsigned char* slot) {
    // Index 255 still fits the byte; 256 would be cut to 0 and name slot 0. Records that are not
    // of the index type are refused too, as they name no slot. `slot` stays unwritten on refusal.
    if (record == nullptr || record->type != COSAPI_FPRECORD_INDEX ||
        record->index > kHighestSlot) {
        return false;
    }
    *slot = static_cast<unsigned char>(record->index);
    return true;
}

// The layout shared by the commands that store something for a finger: slot 3 with data 41 42
// becomes 03 41 42.
protocol::Bytes slotAndData(unsigned char slot, const unsigned char* data, unsigned long length) {
    protocol::Bytes bytes{slot};
    protocol::appendBytes(bytes, data, length);
    return bytes;
}

}  // namespace

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::checkObjects() const {
    return cosret::checkObjects(m_baseAPI, m_recvParser);
}

// Missing members are reported ahead of bad arguments. `argumentsGiven` is the caller's own test
// of its pointers and lengths, folded in so that a bad record and a missing argument both give
// ARGUMENTBAD.
template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::checkSlotCall(const _COSAPI_FPRecord* record,
                                                          bool argumentsGiven,
                                                          unsigned char* slot) const {
    const COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    return slotOf(record, slot) && argumentsGiven ? cosret::OK : cosret::ARGUMENTBAD;
}

// The one place where this class talks to the module. With a null `reply` the caller learns just
// the status; otherwise `reply` also holds the data, which may be fewer than expected, so callers
// check the length themselves.
template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::run(void* dev, const _cosDeviceContext* ctx,
                                                unsigned char command, const protocol::Bytes& data,
                                                CmdSet_SModule* reply) {
    CmdSet_SModule out;
    // A command without data, such as reading the multi-finger flag, passes a null pointer with
    // length 0.
    COSAPI_RET ret = out.compose(command, data.empty() ? nullptr : data.data(), data.size());
    if (ret != cosret::OK) {
        return ret;
    }
    // The transport needs a reply set to put the status in even when the caller wants no data.
    CmdSet_SModule statusOnly;
    CmdSet_SModule* in = reply != nullptr ? reply : &statusOnly;
    if (reply != nullptr) {
        // Prepares the caller's set to take in reply data; the status-only set goes without this
        // step.
        reply->resetInData();
    }
    Param param;
    // The transport's current channel parameter is read anew at each send, so a change to it
    // applies from the next command on.
    ret = m_baseAPI->sendCommand(dev, ctx, m_baseAPI->m_curCryptParam, nullptr, &param, &out, in);
    return ret != cosret::OK ? ret : RecvParser_SModule::receiveData2COSRet(in->m_status);
}

// Sends a command whose data are the slot byte alone and leaves the reply in `reply` for the
// caller to unpack. `length` is not used beyond the null check, made here so that a call with
// nowhere to put the size fails before the module is asked.
template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::askSlot(void* dev, const _cosDeviceContext* ctx,
                                                    unsigned char command,
                                                    const _COSAPI_FPRecord* record,
                                                    const unsigned long* length,
                                                    CmdSet_SModule& reply) {
    unsigned char slot = 0;
    COSAPI_RET ret = checkSlotCall(record, length != nullptr, &slot);
    if (ret != cosret::OK) {
        return ret;
    }
    return run(dev, ctx, command, protocol::Bytes{slot}, &reply);
}

// Hands the reply data out unchanged, which suits templates and hashes. Names need cutting at
// their zero padding, so `getFingerName` calls `askSlot` directly.
template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::readOfSlot(void* dev, const _cosDeviceContext* ctx,
                                                       unsigned char command,
                                                       const _COSAPI_FPRecord* record,
                                                       unsigned char* buffer,
                                                       unsigned long* length) {
    CmdSet_SModule reply;
    COSAPI_RET ret = askSlot(dev, ctx, command, record, length, reply);
    return ret != cosret::OK ? ret : wbf_module::copyReply(reply, buffer, length);
}

// Self data belong to the module and not to a finger, so no slot byte precedes them. The length
// must match `kSelfDataSize` exactly; shorter data are refused, not padded.
template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::setSelfData(void* dev, const _cosDeviceContext* ctx,
                                                        const unsigned char* data,
                                                        unsigned long length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if (data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (length != kSelfDataSize) {
        return cosret::DATA_LEN_ERROR;
    }
    return run(dev, ctx, kCmdSetSelfData, protocol::Bytes(data, data + length), nullptr);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::setTemplate(void* dev, const _cosDeviceContext* ctx,
                                                        const _COSAPI_FPRecord* record,
                                                        const unsigned char* data,
                                                        unsigned long length) {
    unsigned char slot = 0;
    // An empty template counts as a missing argument (ARGUMENTBAD), while one that is too long is
    // a length error below.
    COSAPI_RET ret = checkSlotCall(record, length != 0 && data != nullptr, &slot);
    if (ret != cosret::OK) {
        return ret;
    }
    // The slot byte takes one of the 65535 data bytes, so a template may have at most 65534: 1 +
    // 65534 just fills the 16-bit length.
    if (length > kMaxCommandData - 1) {
        return cosret::DATA_LEN_ERROR;
    }
    return run(dev, ctx, kCmdSetTemplate, slotAndData(slot, data, length), nullptr);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::getTemplate(void* dev, const _cosDeviceContext* ctx,
                                                        const _COSAPI_FPRecord* record,
                                                        unsigned char* buffer,
                                                        unsigned long* length) {
    return readOfSlot(dev, ctx, kCmdGetTemplate, record, buffer, length);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::setHash(void* dev, const _cosDeviceContext* ctx,
                                                    const _COSAPI_FPRecord* record,
                                                    const unsigned char* data,
                                                    unsigned long length) {
    unsigned char slot = 0;
    COSAPI_RET ret = checkSlotCall(record, data != nullptr, &slot);
    if (ret != cosret::OK) {
        return ret;
    }
    // A hash has one fixed size, so the general upper limit needs no separate test here.
    if (length != kHashSize) {
        return cosret::DATA_LEN_ERROR;
    }
    return run(dev, ctx, kCmdSetHash, slotAndData(slot, data, length), nullptr);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::getHash(void* dev, const _cosDeviceContext* ctx,
                                                    const _COSAPI_FPRecord* record,
                                                    unsigned char* buffer, unsigned long* length) {
    return readOfSlot(dev, ctx, kCmdGetHash, record, buffer, length);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::setFingerName(void* dev, const _cosDeviceContext* ctx,
                                                          const _COSAPI_FPRecord* record,
                                                          const char* name) {
    unsigned char slot = 0;
    COSAPI_RET ret = checkSlotCall(record, name != nullptr, &slot);
    if (ret != cosret::OK) {
        return ret;
    }
    // `strnlen` looks at no more than `kNameFieldSize` characters, so a name without a NUL is not
    // read beyond that. A result equal to the field size means that no NUL was found within it.
    const size_t characters = strnlen(name, kNameFieldSize);
    // The longest name accepted is one character shorter than the field, which leaves at least one
    // zero after it.
    if (characters >= kNameFieldSize) {
        return cosret::DATA_LEN_ERROR;
    }
    protocol::Bytes field =
        slotAndData(slot, reinterpret_cast<const unsigned char*>(name), characters);
    // Pads with zeros to the slot byte plus the whole field, so the command has the same length
    // for every name: "AB" for slot 3 goes out as 03 41 42 followed by zeros.
    field.resize(1 + kNameFieldSize, 0);
    return run(dev, ctx, kCmdSetFingerName, field, nullptr);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::getFingerName(void* dev, const _cosDeviceContext* ctx,
                                                          const _COSAPI_FPRecord* record,
                                                          char* name, unsigned long* length) {
    CmdSet_SModule reply;
    COSAPI_RET ret = askSlot(dev, ctx, kCmdGetFingerName, record, length, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned char* data = reply.m_inData.get();
    const unsigned char* end = data + reply.m_inDataLen;
    // The name ends at the first zero of the reply, or at the end of the data if there is none. A
    // reply of 41 42 00 00 gives 41 42, and the terminator added next makes it three bytes, "AB"
    // with its NUL.
    protocol::Bytes text(data, std::find(data, end, 0));
    text.push_back(0);
    // The terminator is part of the text copied out, so the caller's buffer needs room for the
    // name plus one.
    return protocol::copyOut(text, reinterpret_cast<unsigned char*>(name), length);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::sendFidoCommand(void* dev, const _cosDeviceContext* ctx,
                                                            const unsigned char* command,
                                                            unsigned long length,
                                                            unsigned char* reply,
                                                            unsigned long* replyLength) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // `reply` itself may be null at this point, and `copyReply` decides what that means;
    // `replyLength` is required before anything is sent.
    if (command == nullptr || length == 0 || replyLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // No slot byte is added here, so the command may use all 65535 bytes, one more than a
    // template.
    if (length > kMaxCommandData) {
        return cosret::DATA_LEN_ERROR;
    }
    CmdSet_SModule answer;
    ret = run(dev, ctx, kCmdFido, protocol::Bytes(command, command + length), &answer);
    return ret != cosret::OK ? ret : wbf_module::copyReply(answer, reply, replyLength);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::setMultiFingerFlag(void* dev,
                                                               const _cosDeviceContext* ctx,
                                                               unsigned char flag) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    // Any nonzero flag switches the mode on: 1 and 7 both send 0x55, and 0 sends 0xFF.
    const unsigned char mode = flag != 0 ? kMultiFingerOn : kMultiFingerOff;
    return run(dev, ctx, kCmdSetMultiFinger, protocol::Bytes{mode}, &reply);
}

template <class Transport, class Param>
COSAPI_RET QBTXModuleAPI<Transport, Param>::getMultiFingerFlag(void* dev,
                                                               const _cosDeviceContext* ctx,
                                                               unsigned char* flag) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if (flag == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_SModule reply;
    ret = run(dev, ctx, kCmdGetMultiFinger, protocol::Bytes(), &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // An OK status does not promise data, so the length is checked before the first byte is read.
    if (reply.m_inDataLen == 0) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *flag = reply.m_inData[0] == kMultiFingerOn ? 1 : 0;
    return cosret::OK;
}

// The member functions are defined in this source file, so other sources can link just against the
// pairs instantiated here. A new transport needs its own line, with its headers included above.
template class QBTXModuleAPI<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
template class QBTXModuleAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
