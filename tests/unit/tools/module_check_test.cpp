// The parallel module check against emulated modules on the bus: which modules pass,
// how failures are collected, and what is printed.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestFPModule.h"

namespace {

using cosapitest::BusTest;
using toolstest::printed;

const std::regex kPassed(R"(device \d+, time=\d+, ret=0)");
const std::regex kForged(R"(device \d+, time=\d+, ret=-2147483623)");
const std::regex kTimedOut(R"(device \d+ timeout, stopTime=\d+, startTime=\d+)");
const std::regex kListed(R"(Device\[\d+\]: .*)");

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

size_t count(const std::vector<std::string>& lines, const std::regex& pattern) {
    size_t found = 0;
    for (const std::string& line : lines) {
        found += std::regex_match(line, pattern) ? 1 : 0;
    }
    return found;
}

class ModuleCheck : public BusTest {
  protected:
    emu::ModuleEmulator& plugVersion(uint8_t last) {
        emu::ModuleIdentity identity;
        identity.version = {0x00, 0x00, 0x00, last};
        modules.push_back(std::make_unique<emu::ModuleEmulator>(identity));
        return *modules.back();
    }

    // Every check's signature: a check that comes after another's disconnect signs again.
    void forge(emu::ModuleEmulator& module) {
        ASSERT_EQ(module.commands().execute("fault hostile-reply 8 b4"), "ok");
    }

    std::vector<std::string> run() {
        return linesOf(printed([&] { status = trftools::enumFPModule_multiThread(); }));
    }

    COSAPI_RET status = cosret::UNKOWN;
};

TEST_F(ModuleCheck, NothingAttachedFailsWithoutListing) {
    const std::vector<std::string> lines = run();
    EXPECT_EQ(status, cosret::ENUM_FAIL);
    EXPECT_TRUE(lines.empty());
}

// Old modules get the default channel key, newer ones a random one; all must pass. More
// than one of a module's checks may pass (see below).
TEST_F(ModuleCheck, GenuineModulesOfEveryVersionPass) {
    for (uint8_t version : {0x00, 0x01, 0x02, 0x10}) {
        SCOPED_TRACE(version);
        modules.clear();
        usbemu::EmulatedBus::instance().unplugAll();
        plugVersion(version);
        const std::vector<std::string> lines = run();
        EXPECT_EQ(status, cosret::OK);
        EXPECT_GE(count(lines, kPassed), 1u);
        EXPECT_EQ(count(lines, kListed), 1u);
        EXPECT_EQ(lines.back().rfind("Device[0]: ", 0), 0u);
    }
}

// A module is enumerated once per COS type and checked in a thread each; the others
// normally find it claimed, but one that comes after the first one's disconnect passes
// on the same module. The module is still listed once.
TEST_F(ModuleCheck, AModuleThatPassesTwiceIsListedOnce) {
    emu::ModuleEmulator& module = plugVersion(0x10);
    ASSERT_EQ(module.commands().execute("fault late-claim"), "ok");
    const std::vector<std::string> lines = run();
    EXPECT_EQ(status, cosret::OK);
    EXPECT_EQ(count(lines, kPassed), 2u);
    EXPECT_EQ(count(lines, kListed), 1u);
    EXPECT_EQ(lines.back().rfind("Device[0]: ", 0), 0u);
}

TEST_F(ModuleCheck, ForgedSignatureIsCollectedAsCryptoFailure) {
    forge(plugVersion(0x10));
    const std::vector<std::string> lines = run();
    EXPECT_EQ(status, cosret::ENUM_FAIL);
    EXPECT_EQ(count(lines, kForged), 1u);
    EXPECT_EQ(count(lines, kTimedOut), 0u);
    EXPECT_EQ(count(lines, kPassed), 0u);
    EXPECT_EQ(lines.back(), "No device");
}

TEST_F(ModuleCheck, OnePassingModuleBesideAForgedOneIsListedAlone) {
    forge(plugVersion(0x10));
    plugVersion(0x10);
    const std::vector<std::string> lines = run();
    EXPECT_EQ(status, cosret::OK);
    EXPECT_EQ(count(lines, kPassed), 1u);
    EXPECT_EQ(count(lines, kForged), 1u);
    EXPECT_EQ(count(lines, kListed), 1u);
}

}  // namespace
