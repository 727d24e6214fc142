/*
 * Runs a challenge and signature exchange in two halves: write draws a new challenge into
 * m_challenge and sends it, and read later takes one reply and checks its signature against that
 * same challenge. m_written links the halves, so a read after a failed write can still take in a
 * reply but does not report it as an answer.
 */
#include "COSAPI/fpmodule/ModuleStepCheck.h"

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

namespace {

constexpr unsigned char kCmdSign = 0xB4;

}  // namespace

ModuleStepCheck::ModuleStepCheck(std::unique_ptr<ModuleLink> link) : m_link(std::move(link)) {}

COSAPI_RET ModuleStepCheck::write(void* device, const _cosDeviceContext* ctx) {
    m_written = false;
    COSAPI_RET ret = wbf_family::drawChallenge(m_challenge);
    CmdSet_SModule command;
    if (ret == cosret::OK) {
        ret = command.compose(kCmdSign, m_challenge, sizeof(m_challenge));
    }
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, protocol::ReplyStep::kCheckWait);
    if (ret == cosret::OK) {
        ret = m_link->sendOutput(device, &limited, &command, 0);
    }
    m_written = ret == cosret::OK;
    return ret;
}

COSAPI_RET ModuleStepCheck::read(void* device, const _cosDeviceContext* ctx, uint64_t waitMs,
                                 bool* answered) {
    *answered = false;
    CmdSet_SModule reply;
    COSAPI_RET ret = reply.resetInData();
    if (ret != cosret::OK) {
        return ret;
    }
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, waitMs);
    ret = m_link->sendInput(device, &limited, &reply);
    // Of the link's results only these two are passed on as errors. Other failures, a bad status
    // or a wrong signature return OK with *answered false, so the caller can tell a wrong reply
    // from a silent line.
    if (ret == cosret::DEV_TIMEOUT || ret == cosret::COMMUNICATE_FAIL) {
        return ret;
    }
    *answered = ret == cosret::OK && m_written &&
                RecvParser_SModule::receiveData2COSRet(reply.m_status) == cosret::OK &&
                wbf_family::signedByFamily(m_challenge, reply.m_inData.get(), reply.m_inDataLen);
    return cosret::OK;
}
