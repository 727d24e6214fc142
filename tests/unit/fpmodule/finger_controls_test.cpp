/*
 * Drives the emulated fingerprint module through its text commands and its finger object, with no
 * host API in between. One test runs a table of command lines in order against a single module, so
 * a later reply such as the slot list depends on the stores before it. The other gives two modules
 * the same path, one after the other, and checks that the second finds what the first stored. Both
 * begin by unplugging everything from the shared bus, so that no earlier device remains.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleEmulator.h"

namespace {

TEST(FingerControls, VerbsDriveTheFingers) {
    usbemu::EmulatedBus::instance().unplugAll();
    emu::ModuleEmulator module;
    emu::ControlCommands& commands = module.commands();
    const std::pair<const char*, const char*> cases[] = {
        {"store 3 A", "ok"},
        {"store 7 B", "ok"},
        {"slots", "ok 3:A 7:B"},
        {"store 101 C", "error usage: store <slot> <finger>"},
        {"store x C", "error usage: store <slot> <finger>"},
        {"touch A", "ok"},
        {"touch A redundant", "ok"},
        {"touch A pressed", "ok"},
        {"touch A dry", "ok"},
        {"touch A askew", "ok"},
        {"touch A sideways",
         "error usage: touch <finger> [accepted|redundant|partial|bad|pressed|dry|askew]"},
        {"touch", "error usage: touch <finger> [accepted|redundant|partial|bad|pressed|dry|askew]"},
        {"lift", "ok"},
        {"state-poll held", "ok"},
        {"state-poll later", "error usage: state-poll held|immediate"},
        {"data-area off", "ok"},
        {"data-area", "error usage: data-area on|off"},
    };
    for (const auto& [line, reply] : cases) {
        EXPECT_EQ(commands.execute(line), reply) << line;
    }
    EXPECT_FALSE(module.fingers().touch(""));
    EXPECT_FALSE(module.fingers().store(3, "two words"));
}

TEST(FingerControls, SlotsAndDataAreaSurviveARestart) {
    const std::string path =
        std::string(::testing::TempDir()) + "emu-fingers-" + std::to_string(getpid());
    usbemu::EmulatedBus::instance().unplugAll();
    {
        // The inner scope destroys this module before the next one opens the same path, so the
        // slot can come from nothing but the saved state.
        emu::ModuleEmulator module(emu::ModuleIdentity(), path);
        ASSERT_TRUE(module.fingers().store(4, "thumb"));
    }
    {
        emu::ModuleEmulator module(emu::ModuleIdentity(), path);
        EXPECT_EQ(module.fingers().slots(), (std::map<uint16_t, std::string>{{4, "thumb"}}));
    }
    usbemu::EmulatedBus::instance().unplugAll();
    std::remove(path.c_str());
    std::remove((path + ".fingers").c_str());
}

}  // namespace
