/*
 * Runs the fingerprint module's own tests by sending one module command per call and turning the
 * outcome into a return code. Each public method first checks the transport and parser, then goes
 * through run, which dereferences the transport without a check of its own. Only testSM2 hands
 * reply data back to the caller; the others keep just the status. Derived classes supply
 * offersSelfCheck, which decides whether checkDeviceValid sends anything.
 */
#include "COSAPI/management/ModuleTestAPI.h"

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/ProtocalParam_CorbyModule.h"
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCmdSelfCheck = 0x08;
// Both SM4 directions and the SM2 test share this command; its single data byte picks the test.
constexpr unsigned char kCmdSelfTest = 0xFE;
constexpr unsigned char kTestSM2 = 0x00;
constexpr unsigned char kTestSM4Encrypt = 0x01;
constexpr unsigned char kTestSM4Decrypt = 0x02;

}  // namespace

template <class Transport, class Param>
COSAPI_RET ModuleTestAPI<Transport, Param>::checkObjects() const {
    return cosret::checkObjects(m_baseAPI, m_recvParser);
}

// Builds a fresh value-initialised Param for each command, so no framing state carries over from
// one test to the next. The channel key is read from the transport at the time of the call, so a
// key changed between two tests applies to the second.
template <class Transport, class Param>
COSAPI_RET ModuleTestAPI<Transport, Param>::run(void* dev, const _cosDeviceContext* ctx,
                                                unsigned char command, const unsigned char* data,
                                                unsigned long length, CmdSet_SModule& reply) {
    Param param{};
    return wbf_module::runCommandOn(*m_baseAPI, &param, dev, ctx, m_baseAPI->m_curCryptParam,
                                    command, data, length, reply);
}

template <class Transport, class Param>
COSAPI_RET ModuleTestAPI<Transport, Param>::testSM4(void* dev, const _cosDeviceContext* ctx,
                                                    unsigned char encrypt) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned char test = encrypt != 0 ? kTestSM4Encrypt : kTestSM4Decrypt;
    CmdSet_SModule reply;
    return run(dev, ctx, kCmdSelfTest, &test, 1, reply);
}

template <class Transport, class Param>
COSAPI_RET ModuleTestAPI<Transport, Param>::testSM2(void* dev, const _cosDeviceContext* ctx,
                                                    unsigned char* signature,
                                                    unsigned long* length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // Checked before the command goes out, so a call that could not return a length never starts a
    // signature on the module.
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const unsigned char test = kTestSM2;
    CmdSet_SModule reply;
    ret = run(dev, ctx, kCmdSelfTest, &test, 1, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return wbf_module::copyReply(reply, signature, length);
}

template <class Transport, class Param>
COSAPI_RET ModuleTestAPI<Transport, Param>::checkDeviceValid(void* dev,
                                                             const _cosDeviceContext* ctx) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // OK from this branch means only that the objects exist, not that the module answered; the
    // caller cannot tell the two cases apart by the result.
    if (!offersSelfCheck()) {
        return cosret::OK;
    }
    CmdSet_SModule reply;
    return run(dev, ctx, kCmdSelfCheck, nullptr, 0, reply);
}

// The member definitions are visible only here, so a class over another transport and parameter
// pair needs its own line to link.
template class ModuleTestAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
template class ModuleTestAPI<BaseAPIEx_CorbyModule, ProtocalParam_CorbyModule>;
template class ModuleTestAPI<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
template class ModuleTestAPI<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;
