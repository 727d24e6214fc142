#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestUtil.h"

// The information test believes a module only once it has signed, with the family key,
// a challenge the tool has just drawn.
namespace {

using cosapitest::BusTest;
using toolstest::transcript;

constexpr uint8_t kCmdSign = 0xB4;
const _COSAPI_COSTYPE kHostMatch[] = {USB_MOH_TR560};

class ToolsModuleInformation : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        module = &plug(emu::kCommon80Module);
        genuine = module->core().handler(kCmdSign);
    }

    // From now on the module answers each signing request through `answer`, which sees
    // the challenge; the challenges are kept in `challenges`.
    template <typename Answer>
    void signWith(Answer answer) {
        module->core().setHandler(kCmdSign, [this, answer](const emu::Bytes& challenge) {
            std::lock_guard<std::mutex> lock(mutex);
            challenges.push_back(challenge);
            return answer(challenge);
        });
    }

    COSAPI_RET run(std::string* output) {
        COSAPI_RET ret = cosret::UNKOWN;
        *output = transcript("", [&] { ret = trftools::test_moh_getdevinfo(kHostMatch, 1); });
        return ret;
    }

    emu::ModuleEmulator* module = nullptr;
    emu::ModuleCore::Handler genuine;
    std::mutex mutex;
    std::vector<emu::Bytes> challenges;
};

// The device list names every type it offers, and offers a module once per type it
// answers as.
TEST_F(ToolsModuleInformation, TheDeviceListNamesEachTypeOnce) {
    const _COSAPI_COSTYPE* begin = trftools::g_supported_cos_types;
    const _COSAPI_COSTYPE* end = begin + trftools::g_supported_cos_type_count;
    for (const _COSAPI_COSTYPE* type = begin; type != end; ++type) {
        EXPECT_STRNE(trftools::getCOSTypeString(*type), "unknown cos type") << *type;
    }
    const std::string out = transcript("0\n", [&] {
        _COSAPI_ENUM_ELEMENT element{};
        EXPECT_EQ(trftools::enumDeviceEx(&element, begin, trftools::g_supported_cos_type_count),
                  cosret::OK);
    });
    // The offer's lines, "Device[i]: name: ..., type: <name>".
    std::vector<std::string> offered;
    std::istringstream lines(out);
    const std::string marker = ", type: ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (line.rfind("Device[", 0) == 0 && at != std::string::npos) {
            offered.push_back(line.substr(at + marker.size()));
        }
    }
    ASSERT_FALSE(offered.empty()) << out;
    for (const std::string& name : offered) {
        EXPECT_NE(name, "unknown cos type") << out;
        EXPECT_EQ(std::count(offered.begin(), offered.end(), name), 1) << name;
    }
}

TEST_F(ToolsModuleInformation, AGenuineModuleSignsAFreshChallengeEachTime) {
    signWith(genuine);
    std::string first;
    std::string second;
    ASSERT_EQ(run(&first), cosret::OK);
    ASSERT_EQ(run(&second), cosret::OK);
    for (const char* line : {"FPModule Version: TR560-EMU|1.0.16\n", "Software gain: 32\n",
                             "Hardware gain: 128\n", "Average threshold: 8\n"}) {
        EXPECT_NE(first.find(line), std::string::npos) << line << first;
    }
    // The library confirms the version text with a signing request of its own; every
    // request, the tool's and the library's, signs a challenge drawn for it.
    ASSERT_GE(challenges.size(), 2u);
    for (size_t i = 0; i < challenges.size(); ++i) {
        EXPECT_EQ(challenges[i].size(), 32u);
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(challenges[i], challenges[j]) << i << " " << j;
        }
    }
}

// The module signs genuinely through the first run and then answers every request with
// the last signature it made.
TEST_F(ToolsModuleInformation, ARecordedSignatureOfAnEarlierChallengeIsRefused) {
    emu::Bytes recorded;
    bool replaying = false;
    signWith([this, &recorded, &replaying](const emu::Bytes& challenge) {
        if (!replaying) {
            emu::CommandResult result = genuine(challenge);
            recorded = result.reply->second;
            return result;
        }
        return emu::CommandResult::answer(0x00, recorded);
    });
    std::string output;
    ASSERT_EQ(run(&output), cosret::OK);
    {
        std::lock_guard<std::mutex> lock(mutex);
        replaying = true;
    }
    EXPECT_EQ(run(&output), cosret::ASYM_VERIFY_ERROR);
    EXPECT_EQ(output.find("COS Version"), std::string::npos) << output;
}

TEST_F(ToolsModuleInformation, ASignatureByAnotherKeyIsRefused) {
    signWith([](const emu::Bytes& challenge) {
        const uint8_t otherKey[32] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                      0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F, 0x01};
        emu::Bytes signature(64);
        size_t length = signature.size();
        EXPECT_EQ(CommUtil_sm2_signature_core(otherKey, sizeof(otherKey), challenge.data(),
                                              challenge.size(), signature.data(), &length),
                  0u);
        signature.resize(length);
        return emu::CommandResult::answer(0x00, signature);
    });
    std::string output;
    EXPECT_EQ(run(&output), cosret::ASYM_VERIFY_ERROR);
    EXPECT_EQ(output.find("SN:"), std::string::npos) << output;
}

TEST_F(ToolsModuleInformation, AModuleThatCannotSignGivesItsOwnStatus) {
    signWith([](const emu::Bytes&) { return emu::CommandResult::answer(0xFC); });
    std::string output;
    const COSAPI_RET ret = run(&output);
    EXPECT_NE(ret, cosret::OK);
    EXPECT_NE(ret, cosret::ASYM_VERIFY_ERROR);
    EXPECT_EQ(output.find("SN:"), std::string::npos) << output;
}

}  // namespace
