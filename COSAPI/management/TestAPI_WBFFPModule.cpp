/*
 * Asks a USB fingerprint module to test its own SM2 and SM4 functions and to check itself. Each
 * test confirms that the base API and the parser exist, then sends one command on the current
 * channel through runCommand. SM2 and SM4 share one command and differ in its single data byte;
 * the device check has a command of its own.
 */
#include "COSAPI/management/TestAPI_WBFFPModule.h"

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/management/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCmdSelfCheck = 0x08;
constexpr unsigned char kCmdSelfTest = 0xFE;
constexpr unsigned char kTestSM2 = 0x00;
constexpr unsigned char kTestSM4Encrypt = 0x01;
constexpr unsigned char kTestSM4Decrypt = 0x02;

}  // namespace

TestAPI_WBFFPModule::TestAPI_WBFFPModule(BaseAPIEx_WBFKey* baseAPI)
    : m_baseAPI(baseAPI), m_recvParser(new RecvParser_SModule()) {}

TestAPI_WBFFPModule::~TestAPI_WBFFPModule() = default;

COSAPI_RET TestAPI_WBFFPModule::checkObjects() const {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // The base API is tested first, so its error is the one reported when both are missing.
    return m_recvParser ? cosret::OK : cosret::RECVPARSER_INVALID;
}

COSAPI_RET TestAPI_WBFFPModule::testSM4(void* dev, const _cosDeviceContext* ctx,
                                        unsigned char encrypt) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // Any non-zero value selects encryption; only 0 selects decryption.
    const unsigned char test = encrypt != 0 ? kTestSM4Encrypt : kTestSM4Decrypt;
    CmdSet_SModule reply;
    return wbf_module::runCommand(*m_baseAPI, dev, ctx, m_baseAPI->m_curCryptParam, kCmdSelfTest,
                                  &test, 1, reply);
}

COSAPI_RET TestAPI_WBFFPModule::testSM2(void* dev, const _cosDeviceContext* ctx,
                                        unsigned char* signature, unsigned long* length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // Tested before the command is sent, so a call with nowhere to put the length does not start
    // the self-test.
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const unsigned char test = kTestSM2;
    CmdSet_SModule reply;
    ret = wbf_module::runCommand(*m_baseAPI, dev, ctx, m_baseAPI->m_curCryptParam, kCmdSelfTest,
                                 &test, 1, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return wbf_module::copyReply(reply, signature, length);
}

COSAPI_RET TestAPI_WBFFPModule::checkDeviceValid(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    const COSFeature_FPModule* features = m_baseAPI->m_feature;
    // A module without the feature gets OK with nothing sent, so OK does not prove that a check
    // ran.
    if (features == nullptr || !features->m_supportSelfCheck) {
        return cosret::OK;
    }
    CmdSet_SModule reply;
    return wbf_module::runCommand(*m_baseAPI, dev, ctx, m_baseAPI->m_curCryptParam, kCmdSelfCheck,
                                  nullptr, 0, reply);
}
