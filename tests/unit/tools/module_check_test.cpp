// The parallel module check against emulated modules on the bus: which modules pass,
// how failures are collected, and what is printed.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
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

// The modules whose checks ended with `result`, by the line each check prints at its end.
std::set<std::string> modulesEndingWith(const std::vector<std::string>& lines, COSAPI_RET result) {
    const std::regex finish(R"(check (.+) finish, time = \d+, ret = (-?\d+))");
    std::set<std::string> names;
    std::smatch match;
    for (const std::string& line : lines) {
        if (std::regex_match(line, match, finish) &&
            std::stol(match[2].str()) == static_cast<int32_t>(result)) {
            names.insert(match[1].str());
        }
    }
    return names;
}

std::vector<std::string> listedModules(const std::vector<std::string>& lines) {
    const std::regex listing(R"(Device\[\d+\]: (.*))");
    std::vector<std::string> names;
    std::smatch match;
    for (const std::string& line : lines) {
        if (std::regex_match(line, match, listing)) {
            names.push_back(match[1].str());
        }
    }
    return names;
}

// A module enumerates once per COS type and is checked in a thread each; the others
// normally find it claimed, but a check that claims it after another's disconnect checks
// it once more: a late claim makes it so, as does a thread that starts late on a loaded
// machine. The cases run either way.
enum class LateClaim { None, Genuine, Forged };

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

    // Each check may take a minute: one slowed past the tool's budget by a loaded machine
    // would be reported as timed out, whatever its outcome.
    std::vector<std::string> run() {
        return linesOf(printed([&] { status = trftools::enumFPModule_multiThread(60000); }));
    }

    // A forged module and a genuine one, as asked, in that order on a bus of their own; a
    // late claim on the one named.
    void plugModules(bool forged, bool genuine, LateClaim late) {
        modules.clear();
        usbemu::EmulatedBus::instance().unplugAll();
        if (forged) {
            emu::ModuleEmulator& module = plugVersion(0x10);
            forge(module);
            claimLate(module, late == LateClaim::Forged);
        }
        if (genuine) {
            claimLate(plugVersion(0x10), late == LateClaim::Genuine);
        }
    }

    void claimLate(emu::ModuleEmulator& module, bool late) {
        if (late) {
            ASSERT_EQ(module.commands().execute("fault late-claim"), "ok");
        }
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

// A module that passes more than once is listed once.
TEST_F(ModuleCheck, AModuleThatPassesTwiceIsListedOnce) {
    plugModules(false, true, LateClaim::Genuine);
    const std::vector<std::string> lines = run();
    EXPECT_EQ(status, cosret::OK);
    EXPECT_GE(count(lines, kPassed), 2u);
    EXPECT_EQ(count(lines, kListed), 1u);
    EXPECT_EQ(lines.back().rfind("Device[0]: ", 0), 0u);
}

TEST_F(ModuleCheck, ForgedSignatureIsCollectedAsCryptoFailure) {
    for (LateClaim late : {LateClaim::None, LateClaim::Forged}) {
        SCOPED_TRACE(static_cast<int>(late));
        plugModules(true, false, late);
        const std::vector<std::string> lines = run();
        EXPECT_EQ(status, cosret::ENUM_FAIL);
        EXPECT_GE(count(lines, kForged), late == LateClaim::Forged ? 2u : 1u);
        EXPECT_EQ(count(lines, kTimedOut), 0u);
        EXPECT_EQ(count(lines, kPassed), 0u);
        EXPECT_EQ(lines.back(), "No device");
    }
}

TEST_F(ModuleCheck, OnePassingModuleBesideAForgedOneIsListedAlone) {
    for (LateClaim late : {LateClaim::None, LateClaim::Genuine, LateClaim::Forged}) {
        SCOPED_TRACE(static_cast<int>(late));
        plugModules(true, true, late);
        const std::vector<std::string> lines = run();
        EXPECT_EQ(status, cosret::OK);
        const std::set<std::string> passed = modulesEndingWith(lines, cosret::OK);
        const std::set<std::string> forged = modulesEndingWith(lines, cosret::CRYPTO_FAIL);
        ASSERT_EQ(passed.size(), 1u);
        ASSERT_EQ(forged.size(), 1u);
        EXPECT_NE(*passed.begin(), *forged.begin());
        EXPECT_EQ(listedModules(lines), std::vector<std::string>{*passed.begin()});
        EXPECT_GE(count(lines, kPassed), late == LateClaim::Genuine ? 2u : 1u);
        EXPECT_GE(count(lines, kForged), late == LateClaim::Forged ? 2u : 1u);
        EXPECT_EQ(count(lines, kTimedOut), 0u);
    }
}

}  // namespace
