#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "COSAPI/protocol/CmdSet_UKeyEx2.h"
#include "COSAPI/protocol/RecvParser_SModule.h"
#include "emulator/module/ControlServer.h"
#include "emulator/module/ModuleStateFile.h"
#include "tests/unit/management/LoaderTestSupport.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

using transporttest::Exchange;
using transporttest::ModuleTest;

std::string temporaryPath(const char* name) {
    return std::string(::testing::TempDir()) + name + std::to_string(getpid());
}

TEST_F(ModuleTest, ControlSocketDrivesTheModule) {
    const std::string socketPath = temporaryPath("emu-control-");
    emu::ControlServer server(module->commands(), socketPath);
    ASSERT_TRUE(server.listening());

    EXPECT_EQ(emu::sendControlCommand(socketPath, "info").rfind("ok usb 2f0a:8020 loader 0", 0),
              0u);
    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault bad-crc"), "ok");
    BaseAPIEx_WBFKey transport;
    transporttest::installModuleCheck(transport);
    Exchange info(0xA1);
    EXPECT_EQ(info.run(transport, device, ctx), cosret::RECEIVE_DATA_INVALID);

    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault nonsense"), "error unknown fault");
    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault lost-reply x"),
              "error usage: fault bad-crc|late-claim [n] | hostile-reply [n [command]] | "
              "lost-reply|double-reply [n [command [nth]]] | slow-reply ms [command [nth [n]]] | "
              "held-reply commands command [nth] | pending | given-up");
    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault lost-reply 1 1g"),
              "error bad command byte");
    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault hostile-reply 1 1g"),
              "error bad command byte");
    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault hostile-reply 1 100"),
              "error bad command byte");
    // Aimed at the version text: the identity still comes whole, the text does not fit.
    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault hostile-reply 1 0xa9"), "ok");
    Exchange identity(0xA1);
    ASSERT_EQ(identity.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(identity.reply.m_inDataLen, 38u);
    Exchange text(0xA9);
    ASSERT_EQ(text.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(text.reply.m_inDataLen, 200u);
    // Aimed at the version text: the identity still answers, the text once does not.
    EXPECT_EQ(emu::sendControlCommand(socketPath, "fault lost-reply 1 a9"), "ok");
    EXPECT_EQ(identity.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(text.run(transport, device, ctx), cosret::DEV_TIMEOUT);
    EXPECT_EQ(text.run(transport, device, ctx), cosret::OK);
    // Every command read counts, whether its reply went or not.
    EXPECT_EQ(emu::sendControlCommand(socketPath, "commands a9"), "ok 3");
    EXPECT_EQ(emu::sendControlCommand(socketPath, "commands 1g"), "error usage: commands command");
    EXPECT_EQ(emu::sendControlCommand(socketPath, "dance"), "error unknown command");
    EXPECT_EQ(emu::sendControlCommand(socketPath, ""), "error empty command");

    EXPECT_EQ(emu::sendControlCommand(socketPath, "unplug"), "ok");
    size_t count = 4;
    DeviceIoEnumElement elements[4];
    ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, elements, &count), devio::OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(emu::sendControlCommand(socketPath, "plug"), "ok");
    count = 4;
    ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, elements, &count), devio::OK);
    EXPECT_EQ(count, 1u);
}

// A fault aimed at a command hits its nth reply from now on, and only that one.
TEST_F(ModuleTest, AimedFaultsHitTheNthReplyOfTheirCommand) {
    ASSERT_EQ(module->commands().execute("fault lost-reply 1 a9 2"), "ok");
    EXPECT_EQ(module->commands().execute("fault pending"), "ok lost-reply 1 a9 2");
    BaseAPIEx_WBFKey transport;
    transporttest::installModuleCheck(transport);
    Exchange text(0xA9);
    Exchange identity(0xA1);
    EXPECT_EQ(text.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok lost-reply 1 a9 1");
    EXPECT_EQ(identity.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(text.run(transport, device, ctx), cosret::DEV_TIMEOUT);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok");
    EXPECT_EQ(text.run(transport, device, ctx), cosret::OK);

    // The first reply passes on time; the second comes no sooner than its delay after the
    // command that called for it was written. The reads wait far longer than the delay, as
    // a loaded machine may wake them late.
    using Clock = std::chrono::steady_clock;
    const _cosDeviceContext patient = transporttest::timeoutContext(5000);
    ASSERT_EQ(module->commands().execute("fault slow-reply 250 a9 2"), "ok");
    EXPECT_EQ(module->commands().execute("fault pending"), "ok slow-reply 250 a9 2");
    EXPECT_EQ(text.run(transport, device, patient), cosret::OK);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok slow-reply 250 a9 1");
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(text.run(transport, device, patient), cosret::OK);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(module->commands().execute("fault pending"), "ok");
    // Aimed at several replies, each of them comes late.
    ASSERT_EQ(module->commands().execute("fault slow-reply 250 a9 1 2"), "ok");
    EXPECT_EQ(module->commands().execute("fault pending"), "ok slow-reply 250 a9 1 2");
    for (const char* pending : {"ok slow-reply 250 a9 1", "ok"}) {
        const Clock::time_point sent = Clock::now();
        EXPECT_EQ(text.run(transport, device, patient), cosret::OK);
        EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(250));
        EXPECT_EQ(module->commands().execute("fault pending"), pending);
    }
    // A read that gives up before a slow reply comes is counted, once; one that waits is not.
    EXPECT_EQ(module->commands().execute("fault given-up"), "ok 0");
    ASSERT_EQ(module->commands().execute("fault slow-reply 250 a9"), "ok");
    EXPECT_EQ(text.run(transport, device, transporttest::timeoutContext(50)), cosret::DEV_TIMEOUT);
    EXPECT_EQ(module->commands().execute("fault given-up"), "ok 1");

    const std::string usage =
        "error usage: fault bad-crc|late-claim [n] | hostile-reply [n [command]] | "
        "lost-reply|double-reply [n [command [nth]]] | slow-reply ms [command [nth [n]]] | "
        "held-reply commands command [nth] | pending | given-up";
    for (const char* line :
         {"fault slow-reply", "fault lost-reply 1 a9 0", "fault lost-reply 1 a9 2 5",
          "fault bad-crc 1 a9", "fault hostile-reply 1 a9 2", "fault lost-reply 100001 a1",
          "fault double-reply x", "fault double-reply 1 a9 0", "fault double-reply 1 a9 2 5",
          "fault held-reply 1", "fault held-reply 0 a9", "fault held-reply 1 a9 0",
          "fault slow-reply 250 a9 1 0", "fault slow-reply 250 a9 1 2 3"}) {
        EXPECT_EQ(module->commands().execute(line), usage) << line;
    }
    EXPECT_EQ(module->commands().execute("fault double-reply 1 1g"), "error bad command byte");
}

// A reply sent twice: its copy comes the gap after it, and the replies behind it wait
// for the copy, as on a device that answers in order. The gap is measured from before the
// command was written, which the reply cannot precede.
TEST_F(ModuleTest, ADoubledReplyComesTwiceBeforeTheRepliesBehindIt) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kGap(150);
    // The reads wait far longer than the gap, as a loaded machine may wake them late.
    ctx = transporttest::timeoutContext(5000);
    module->doubleReplies(1, 0xA9, 2, kGap);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok double-reply 1 a9 2");
    BaseAPIEx_WBFKey transport;
    Exchange text(0xA9);
    ASSERT_EQ(text.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok double-reply 1 a9 1");
    const Clock::time_point first = Clock::now();
    ASSERT_EQ(text.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok");
    Exchange identity(0xA1);
    ASSERT_EQ(
        transport.sendOutput(device, &ctx, nullptr, nullptr, &identity.param, &identity.command),
        cosret::OK);
    Exchange copy(0xA9);
    ASSERT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &copy.param, &copy.reply),
              cosret::OK);
    EXPECT_GE(Clock::now() - first, kGap);
    const std::string versionText = module->identity().versionText;
    EXPECT_EQ(
        std::string(copy.reply.m_inData.get(), copy.reply.m_inData.get() + copy.reply.m_inDataLen),
        versionText);
    ASSERT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &identity.param, &identity.reply),
              cosret::OK);
    EXPECT_EQ(identity.reply.m_inDataLen, 38u);
    // Sent once again.
    ASSERT_EQ(text.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(identity.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(identity.reply.m_inDataLen, 38u);

    // Without a command: the next replies, whatever they answer.
    ASSERT_EQ(module->commands().execute("fault double-reply 2"), "ok");
    EXPECT_EQ(module->commands().execute("fault pending"), "ok double-reply 2");
    ASSERT_EQ(text.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok double-reply 1");
    ASSERT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &copy.param, &copy.reply),
              cosret::OK);
    EXPECT_EQ(copy.reply.m_inDataLen, versionText.size());
}

// A held reply goes once the module has read the commands it waits for, just before the
// reply to the last of them; a read before then gives up on it, and is counted.
TEST_F(ModuleTest, AHeldReplyGoesJustBeforeTheReplyToTheLastCommandItWaitsFor) {
    const _cosDeviceContext shortWait = transporttest::timeoutContext(50);
    BaseAPIEx_WBFKey transport;
    Exchange text(0xA9);
    Exchange identity(0xA1);
    auto write = [&](Exchange& exchange) {
        return transport.sendOutput(device, &ctx, nullptr, nullptr, &exchange.param,
                                    &exchange.command);
    };
    auto read = [&](Exchange& exchange, const _cosDeviceContext& wait) {
        return transport.sendInput(device, &wait, nullptr, nullptr, &exchange.param,
                                   &exchange.reply);
    };
    const std::string versionText = module->identity().versionText;
    for (unsigned commands : {1u, 2u}) {
        SCOPED_TRACE(commands);
        const std::string line = "fault held-reply " + std::to_string(commands) + " a9";
        ASSERT_EQ(module->commands().execute(line), "ok");
        EXPECT_EQ(module->commands().execute("fault pending"),
                  "ok held-reply " + std::to_string(commands) + " a9 1");
        const std::string givenUp = module->commands().execute("fault given-up");
        ASSERT_EQ(write(text), cosret::OK);
        EXPECT_EQ(module->commands().execute("fault pending"), "ok");
        EXPECT_EQ(read(text, shortWait), cosret::DEV_TIMEOUT);
        EXPECT_NE(module->commands().execute("fault given-up"), givenUp);
        for (unsigned k = 1; k < commands; ++k) {
            ASSERT_EQ(write(identity), cosret::OK);
            EXPECT_EQ(read(identity, shortWait), cosret::DEV_TIMEOUT);
        }
        ASSERT_EQ(write(identity), cosret::OK);
        ASSERT_EQ(read(text, ctx), cosret::OK);
        EXPECT_EQ(std::string(text.reply.m_inData.get(),
                              text.reply.m_inData.get() + text.reply.m_inDataLen),
                  versionText);
        for (unsigned k = 0; k < commands; ++k) {
            ASSERT_EQ(read(identity, ctx), cosret::OK);
            EXPECT_EQ(identity.reply.m_inDataLen, 38u);
        }
    }
}

// The loader's replies are counted by the instruction of their command, as for the other
// reply faults: its version (00 31) comes twice.
TEST_F(ModuleTest, ALoaderReplyIsSentTwiceByItsInstruction) {
    DeviceIo_DisConnect_Ex(device, nullptr);
    device = nullptr;
    ASSERT_TRUE(loadertest::switchToLoader(*module));
    device = transporttest::connectOnlyDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(module->commands().execute("fault double-reply 1 31"), "ok");
    BaseAPIEx_WBFKey transport;
    ProtocalParam_WBFKey param;
    CmdSet_UKeyEx2 version;
    version.compose(0x00, 0x31, 0, 0, 0);
    CmdSet_UKeyEx2 reply;
    reply.resetInData();
    ASSERT_EQ(transport.sendCommand(device, &ctx, nullptr, nullptr, &param, &version, &reply),
              cosret::OK);
    const std::vector<uint8_t> first(reply.m_inData.get(),
                                     reply.m_inData.get() + reply.m_inDataLen);
    EXPECT_EQ(module->commands().execute("fault pending"), "ok");
    reply.resetInData();
    ASSERT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &param, &reply), cosret::OK);
    EXPECT_EQ(std::vector<uint8_t>(reply.m_inData.get(), reply.m_inData.get() + reply.m_inDataLen),
              first);
}

TEST(ModuleStateFile, IdentitySurvivesARestart) {
    const std::string path = temporaryPath("emu-state-");
    std::remove(path.c_str());
    emu::ModuleIdentity custom;
    custom.usb = emu::kCommon96Module;
    custom.interruptIn = true;
    custom.versionText = "TR560 custom|2.0.1";
    custom.productId = 0x1234;
    custom.slotIndexStart = 5;
    custom.slotIndexEnd = 60;
    custom.chipId = {};
    custom.serialNumber[0] = 'X';
    ASSERT_TRUE(emu::saveModuleState(path, custom));

    emu::ModuleIdentity loaded;
    ASSERT_TRUE(emu::loadModuleState(path, loaded));
    EXPECT_EQ(loaded.usb.productId, emu::kCommon96Module.productId);
    EXPECT_TRUE(loaded.interruptIn);
    EXPECT_EQ(loaded.versionText, custom.versionText);
    EXPECT_EQ(loaded.productId, 0x1234);
    EXPECT_EQ(loaded.slotIndexStart, 5);
    EXPECT_EQ(loaded.slotIndexEnd, 60);
    EXPECT_TRUE(loaded.chipId.empty());
    EXPECT_EQ(loaded.serialNumber, custom.serialNumber);

    // An emulator started on the file presents the saved module.
    usbemu::EmulatedBus::instance().unplugAll();
    {
        emu::ModuleEmulator module(emu::ModuleIdentity(), path);
        EXPECT_EQ(module.identity().versionText, custom.versionText);
    }
    std::remove(path.c_str());
}

// A module sent to its loader is found there by a restarted program; the file keeps the
// module's own USB identity for its return.
TEST(ModuleStateFile, TheLoaderRunsOnAcrossARestartOfTheProgram) {
    const std::string path = temporaryPath("emu-loader-state-");
    std::remove(path.c_str());
    usbemu::EmulatedBus::instance().unplugAll();
    {
        emu::ModuleEmulator module(emu::ModuleIdentity(), path);
        ASSERT_FALSE(module.inLoader());
        ASSERT_TRUE(loadertest::switchToLoader(module));
    }
    emu::ModuleIdentity saved;
    bool inLoader = false;
    ASSERT_TRUE(emu::loadModuleState(path, saved, &inLoader));
    EXPECT_TRUE(inLoader);
    EXPECT_EQ(saved.usb.productId, emu::kCommon80Module.productId);
    {
        emu::ModuleEmulator module(emu::ModuleIdentity(), path);
        EXPECT_TRUE(module.inLoader());
        EXPECT_EQ(module.identity().usb.productId, emu::kModuleLoader.productId);
        DeviceIoHandle* loader = transporttest::connectOnlyDevice();
        ASSERT_NE(loader, nullptr);
        BaseAPIEx_WBFKey transport;
        Exchange identity(0xA1);
        // The module's command, answered as a module that runs its loader does.
        ASSERT_EQ(identity.run(transport, loader, transporttest::timeoutContext(500)), cosret::OK);
        EXPECT_EQ(RecvParser_SModule::receiveData2COSRet(identity.reply.m_status),
                  cosret::DEV_STATE_INVALID);
        DeviceIo_DisConnect_Ex(loader, nullptr);
    }
    std::remove(path.c_str());
}

TEST(ModuleStateFile, DamagedFileIsNotTakenHalfWay) {
    const std::string path = temporaryPath("emu-bad-state-");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("product 7\nversion zz\n", file);
    std::fclose(file);
    emu::ModuleIdentity identity;
    EXPECT_FALSE(emu::loadModuleState(path, identity));
    EXPECT_EQ(identity.productId, emu::ModuleIdentity().productId);
    std::remove(path.c_str());
}

}  // namespace
