// Where a command fixes the form of its answer, an answer of another form cannot be its
// own: the call fails with RECEIVE_DATA_INVALID, and the link is in doubt, so the next
// command goes out only once the module's check has put it back in step. Answers of the
// forms the commands allow pass, and leave the link as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace {

using fptest::Bytes;

constexpr uint8_t kFormCheckCommand = 0xB4;

struct FormCase {
    const char* name;
    uint8_t command;
    uint8_t status;
    Bytes data;
    COSAPI_RET expected;
    std::function<COSAPI_RET(FPAPI_WBFMOCFPModule&, void*, const _cosDeviceContext*)> call;
};

COSAPI_RET formEnroll(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(5, 3);
    return api.enrollFP(dev, ctx, &message);
}

COSAPI_RET formMatch(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    const _COSAPI_VerifyFPMessage message = fptest::rangeMessage(0, 8);
    return api.verifyFP(dev, ctx, &message);
}

COSAPI_RET formAbort(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    return api.abortFP(dev, ctx);
}

COSAPI_RET formDelete(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    const _COSAPI_FPRecord record = fptest::indexRecord(3);
    return api.deleteFP(dev, ctx, &record, 1);
}

COSAPI_RET formCalibrate(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    return api.calibrateFP(dev, ctx);
}

COSAPI_RET formList(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    unsigned long count = 0;
    return api.getFPList(dev, ctx, nullptr, &count);
}

COSAPI_RET formEnrollState(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    return api.getEnrollFPState(dev, ctx, nullptr, nullptr);
}

COSAPI_RET formMatchState(FPAPI_WBFMOCFPModule& api, void* dev, const _cosDeviceContext* ctx) {
    unsigned long count = 0;
    return api.getVerifyFPState(dev, ctx, nullptr, nullptr, &count);
}

const FormCase kFormCases[] = {
    // Commands answered by their status alone.
    {"enrol start with data", 0x31, 0x00, {0x00, 0x05}, cosret::RECEIVE_DATA_INVALID, formEnroll},
    {"match start with data", 0x32, 0x00, Bytes(32, 0x11), cosret::RECEIVE_DATA_INVALID, formMatch},
    {"abort with data", 0xF2, 0x00, {0x01}, cosret::RECEIVE_DATA_INVALID, formAbort},
    {"refused delete with data",
     0x0C,
     0xF2,
     {0x54, 0x52},
     cosret::RECEIVE_DATA_INVALID,
     formDelete},
    {"calibration with data", 0x40, 0x00, Bytes(16, 0x22), cosret::RECEIVE_DATA_INVALID,
     formCalibrate},
    {"enrol start", 0x31, 0x00, {}, cosret::OK, formEnroll},
    {"refused delete", 0x0C, 0xF2, {}, cosret::DEV_FP_COMMON_ERROR, formDelete},
    // The slot table covers 256 slots; a longer one is counted whole.
    {"slot table of 16 bytes", 0x1F, 0x00, Bytes(16, 0x01), cosret::RECEIVE_DATA_INVALID, formList},
    {"slot table without data", 0x1F, 0x00, {}, cosret::RECEIVE_DATA_INVALID, formList},
    {"slot table of 40 bytes", 0x1F, 0x00, Bytes(40, 0x01), cosret::OK, formList},
    {"refused slot table", 0x1F, 0xF2, {}, cosret::DEV_FP_COMMON_ERROR, formList},
    // A state answer carries at most a match result, and a match result in full.
    {"enrolment state of 6 bytes", 0xF1, 0x00, Bytes(6, 0x00), cosret::RECEIVE_DATA_INVALID,
     formEnrollState},
    {"waiting state with 38 bytes", 0xF1, 0xE0, Bytes(38, 0x30), cosret::RECEIVE_DATA_INVALID,
     formEnrollState},
    {"enrolment done with its slot", 0xF1, 0x00, {0x00, 0x05}, cosret::OK, formEnrollState},
    {"match of 2 bytes", 0xF1, 0x00, {0x00, 0x03}, cosret::RECEIVE_DATA_INVALID, formMatchState},
    {"match of 4 bytes", 0xF1, 0x00, {0x00, 0x03, 0x00, 0x64}, cosret::OK, formMatchState},
};

class AnswerForms : public fptest::MOCTest {
  protected:
    void SetUp() override {
        fptest::MOCTest::SetUp();
        transporttest::installModuleCheck(transport);
    }
};

TEST_F(AnswerForms, AMisfitFailsAndPutsTheLinkInDoubt) {
    FPAPI_WBFMOCFPModule api(&transport);
    for (const FormCase& c : kFormCases) {
        SCOPED_TRACE(c.name);
        const emu::ModuleCore::Handler own = module->core().handler(c.command);
        answer(c.command, c.status, c.data);
        EXPECT_EQ(c.call(api, device, &ctx), c.expected);
        module->core().setHandler(c.command, own);
        const uint32_t checks = module->commandCount(kFormCheckCommand);
        transporttest::Exchange text(0xA9);
        ASSERT_EQ(text.run(transport, device, ctx), cosret::OK);
        EXPECT_EQ(std::string(text.reply.m_inData.get(),
                              text.reply.m_inData.get() + text.reply.m_inDataLen),
                  module->identity().versionText);
        const uint32_t expectedChecks = c.expected == cosret::RECEIVE_DATA_INVALID ? 1 : 0;
        EXPECT_EQ(module->commandCount(kFormCheckCommand) - checks, expectedChecks);
    }
}

}  // namespace
