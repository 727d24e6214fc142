/*
 * Runs a command as two device calls, a write and then a read, and keeps the link informed of what
 * became of the reply. sendCommand checks its arguments, lets catchUp settle what earlier
 * exchanges left behind, writes through sendOutput and reads through receive. sendInput shares
 * receive but passes another role, so the link can tell a lone read from the second half of an
 * exchange. receive reports a failed read through replyMissed and a completed one through
 * replyRead.
 */
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"

#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/DeviceCall.h"

namespace {

// The caller's record, or one of zeros, for one direction.
ProtocalParam_CorbyModule directionParam(const ProtocalParam_CorbyModule* param, bool output) {
    // Working on a copy keeps the direction set below out of the caller's record, so one record
    // can serve both the write and the read.
    ProtocalParam_CorbyModule copy;
    if (param != nullptr) {
        copy = *param;
    }
    copy.m_isOutput = output ? 1 : 0;
    return copy;
}

// The room the reply of a command with `param` is read into.
unsigned long replyRoom(const ProtocalParam_CorbyModule& param) {
    // The length counts only when its flag is set: a missing record gives 1,000, a set flag with
    // 64 gives 64, and a set flag with 0 gives 0.
    return param.m_hasReplyLength != 0 ? param.m_replyLength
                                       : BaseAPIEx_CorbyModule::kDefaultReplyLength;
}

}  // namespace

BaseAPIEx_CorbyModule::BaseAPIEx_CorbyModule() {
    m_protocal = new CmdProtocal_CorbyModule();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_CorbyModule::~BaseAPIEx_CorbyModule() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_CorbyModule::sendOutput(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam* crypt, const CmdControlParam*,
                                             ProtocalParam_CorbyModule* param,
                                             const CmdSet* command) {
    ProtocalParam_CorbyModule copy = directionParam(param, true);
    return protocol::writeCommand(m_protocal, device, context, crypt, &copy, command);
}

COSAPI_RET BaseAPIEx_CorbyModule::sendInput(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt, const CmdControlParam*,
                                            ProtocalParam_CorbyModule* param, CmdSet* reply) {
    return receive(device, context, crypt, param, reply, protocol::ReplyFor::Half);
}

COSAPI_RET BaseAPIEx_CorbyModule::receive(void* device, const _cosDeviceContext* context,
                                          const CmdCryptParam* crypt,
                                          ProtocalParam_CorbyModule* param, CmdSet* reply,
                                          protocol::ReplyFor role) {
    if (m_protocal == nullptr || reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ProtocalParam_CorbyModule copy = directionParam(param, false);
    protocol::Bytes answer;
    COSAPI_RET ret = protocol::readCommand(m_protocal, device, context, crypt, &copy, reply,
                                           replyRoom(copy), answer);
    if (ret != cosret::OK) {
        // Reported before returning, because the reply may still arrive later and the next
        // exchange has to know of it.
        replyMissed(role, ret, false);
        return ret;
    }
    ret = m_protocal->unwrapCmd(crypt, &copy, answer.data(), answer.size(), reply);
    // Receives the unwrap result and not merely the fact that bytes came, so the link also learns
    // of a reply that arrived but could not be unwrapped.
    replyRead(role, ret);
    protocol::wipe(answer);
    return ret;
}

COSAPI_RET BaseAPIEx_CorbyModule::sendCommand(void* device, const _cosDeviceContext* context,
                                              const CmdCryptParam* crypt,
                                              const CmdControlParam* control,
                                              ProtocalParam_CorbyModule* param,
                                              const CmdSet* command, CmdSet* reply) {
    // The reply length is checked before the write: if it were refused only at the read, the
    // module would already have the command and its reply would be left unread.
    if (m_protocal == nullptr || command == nullptr || reply == nullptr ||
        replyRoom(directionParam(param, false)) > protocol::kWorkBufferSize) {
        return cosret::ARGUMENTBAD;
    }
    // Must come before the write, or this command's read could pick up the reply of an earlier
    // one. When it fails, nothing is written.
    COSAPI_RET ret = catchUp(device, context);
    if (ret == cosret::OK) {
        ret = sendOutput(device, context, crypt, control, param, command);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return receive(device, context, crypt, param, reply, protocol::ReplyFor::Exchange);
}

COSAPI_RET BaseAPIEx_CorbyModule::dropReply(void* device, const _cosDeviceContext* context,
                                            uint64_t waitMs) {
    const _cosDeviceContext timed = timedContext(context, waitMs);
    // The bytes are not unwrapped, so a fresh record and a null `crypt` are enough; `stale` merely
    // fills the reply argument.
    ProtocalParam_CorbyModule request;
    CmdSet_SModuleBin stale;
    protocol::Bytes answer;
    const COSAPI_RET ret = protocol::readCommand(m_protocal, device, &timed, nullptr, &request,
                                                 &stale, protocol::kWorkBufferSize, answer);
    // Noted before the wipe, after which the buffer can no longer be relied on to show whether
    // bytes came.
    const bool came = !answer.empty();
    protocol::wipe(answer);
    // A read that succeeds with zero bytes becomes DEV_TIMEOUT, so the caller does not take it for
    // a dropped reply; other results pass unchanged.
    return ret == cosret::OK && !came ? cosret::DEV_TIMEOUT : ret;
}
