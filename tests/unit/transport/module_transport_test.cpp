#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "tests/support/FreedBlocks.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/management/RawLoaderTestSupport.h"
#include "tests/unit/transport/DeviceTestSupport.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

using transporttest::Exchange;
using transporttest::ModuleTest;

constexpr unsigned char kModuleDeviceInfo = 0xA1;
constexpr unsigned char kCmdChannelKey = 0xB5;
// The module signs a challenge: the command of the link's check.
constexpr unsigned char kModuleCheck = 0xB4;

TEST_F(ModuleTest, PlainExchangeReadsTheModuleInformation) {
    BaseAPIEx_WBFKey transport;
    Exchange info(kModuleDeviceInfo);
    ASSERT_EQ(info.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(info.reply.m_status, 0x00);
    ASSERT_EQ(info.reply.m_inDataLen, 38u);
    emu::ModuleIdentity id = module->identity();
    EXPECT_EQ(std::memcmp(info.reply.m_inData.get() + 6, id.serialNumber.data(), 32), 0);
    EXPECT_EQ(module->commandCount(kModuleDeviceInfo), 1u);
}

// The exchange buffers keep the last command (a PIN) and reply (a deciphered result)
// until the transport ends, and then leave neither behind; in cascade mode neither
// stays in the packet written or the frame joined.
TEST(ModuleTransportBuffers, AreWipedBeforeTheyAreFreed) {
    const devicetest::Bytes secret = devicetest::pattern(24, 0x5E);
    devicetest::Bytes answer = devicetest::hex("564E524BC0 001A");
    answer.insert(answer.end(), secret.begin(), secret.end());
    answer.insert(answer.end(), {0x90, 0x00});
    devicetest::PassingLine line(answer);
    ASSERT_NE(line.device(), nullptr);
    const _cosDeviceContext ctx{};
    ProtocalParam_WBFKey param;
    CmdSet_UKeyEx command;
    command.compose(0x80, 0x20, 0x00, 0x00, secret.data(), secret.size());
    for (const bool cascade : {false, true}) {
        SCOPED_TRACE(cascade ? "cascade" : "plain");
        auto transport = std::make_unique<BaseAPIEx_WBFKey>();
        transport->set_cascade_communicate(cascade);
        {
            CmdSet_UKeyEx reply;
            reply.resetInData();
            ASSERT_EQ(transport->sendCommand(line.device(), &ctx, nullptr, nullptr, &param,
                                             &command, &reply),
                      cosret::OK);
            ASSERT_EQ(devicetest::replyData(reply), secret);
        }
        testsupport::FreedBlockWatch watch(secret);
        transport.reset();
        EXPECT_EQ(watch.holding(), 0u);
    }
}

// A reply joined from many packets grows in room taken at once: no block given up on
// the way holds its first packets, even when it grows past what the transport takes.
TEST(ModuleTransportBuffers, ACascadeReplyLeavesNoPartBehind) {
    const devicetest::Bytes secret = devicetest::pattern(24, 0x5E);
    devicetest::Bytes more = devicetest::hex("564E524BC1 1000");
    more.resize(more.size() + 0x1000 - secret.size(), 0);
    more.insert(more.end(), secret.begin(), secret.end());
    devicetest::PassingLine line(more);
    ASSERT_NE(line.device(), nullptr);
    const _cosDeviceContext ctx{};
    ProtocalParam_WBFKey param;
    BaseAPIEx_WBFKey transport;
    transport.set_cascade_communicate(true);
    CmdSet_UKeyEx reply;
    reply.resetInData();
    testsupport::FreedBlockWatch watch(secret);
    EXPECT_EQ(transport.sendInput(line.device(), &ctx, nullptr, nullptr, &param, &reply),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(watch.holding(), 0u);
}

TEST_F(ModuleTest, UnknownCommandGetsTheModulesRefusal) {
    BaseAPIEx_WBFKey transport;
    Exchange unknown(0x77);
    ASSERT_EQ(unknown.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(unknown.reply.m_status, 0xFC);
}

// Installs a channel key the way the device API does: SM2 under the family key, then 0xB5.
COSAPI_RET installChannelKey(BaseAPIEx_WBFKey& transport, void* device,
                             const _cosDeviceContext& ctx, const unsigned char (&key)[16],
                             const std::array<uint8_t, 16>& iv) {
    unsigned char cipher[16 + 96];
    size_t cipherLength = sizeof(cipher);
    if (CommUtil_sm2_encrypt(wbf_family::kSM2PublicKey, 64, key, 16, cipher, &cipherLength) != 0) {
        return cosret::CRYPTO_FAIL;
    }
    Exchange install(kCmdChannelKey, cipher, cipherLength);
    COSAPI_RET ret = install.run(transport, device, ctx);
    if (ret != cosret::OK || install.reply.m_status != 0) {
        return ret != cosret::OK ? ret : cosret::DEV_FP_COMMON_ERROR;
    }
    std::memcpy(transport.m_cryptParam.m_key.get(), key, 16);
    transport.m_cryptParam.m_keyLen = 16;
    std::memcpy(transport.m_cryptParam.m_iv.get(), iv.data(), 16);
    transport.m_cryptParam.m_ivLen = 16;
    transport.m_curCryptParam = &transport.m_cryptParam;
    return cosret::OK;
}

TEST_F(ModuleTest, EncryptedChannelEndToEnd) {
    BaseAPIEx_WBFKey transport;
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(installChannelKey(transport, device, ctx, key, module->identity().channelIv),
              cosret::OK);

    Exchange info(kModuleDeviceInfo);
    ASSERT_EQ(info.run(transport, device, ctx, transport.m_curCryptParam), cosret::OK);
    EXPECT_EQ(info.reply.m_status, 0x00);
    EXPECT_EQ(info.reply.m_inDataLen, 38u);

    // A host that does not know the key cannot read an encrypted reply.
    Exchange blind(kModuleDeviceInfo);
    ASSERT_EQ(transport.sendOutput(device, &ctx, transport.m_curCryptParam, nullptr, &blind.param,
                                   &blind.command),
              cosret::OK);
    EXPECT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &blind.param, &blind.reply),
              cosret::ARGUMENTBAD);
}

// A read that waits for the module without a time limit does not hold up a write:
// the write is what makes the module answer.
TEST_F(ModuleTest, WriteGoesOutWhileAReadWaits) {
    BaseAPIEx_WBFKey transport;
    Exchange info(kModuleDeviceInfo);
    const _cosDeviceContext unlimited{};
    COSAPI_RET read = cosret::UNKOWN;
    std::thread reader([&] {
        read = transport.sendInput(device, &unlimited, nullptr, nullptr, &info.param, &info.reply);
    });
    while (usbemu::EmulatedBus::instance().stats(module->deviceId()).transfers[0x81] == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(transport.sendOutput(device, &ctx, nullptr, nullptr, &info.param, &info.command),
              cosret::OK);
    reader.join();
    EXPECT_EQ(read, cosret::OK);
    EXPECT_EQ(info.reply.m_inDataLen, 38u);
}

TEST_F(ModuleTest, ChannelKeyUnderAnotherPublicKeyIsRefused) {
    BaseAPIEx_WBFKey transport;
    unsigned char publicKey[64];
    unsigned char privateKey[32];
    size_t publicLength = sizeof(publicKey);
    size_t privateLength = sizeof(privateKey);
    ASSERT_EQ(CommUtil_sm2_genkey(publicKey, &publicLength, privateKey, &privateLength), 0u);
    const unsigned char key[16] = {};
    unsigned char cipher[16 + 96];
    size_t cipherLength = sizeof(cipher);
    ASSERT_EQ(CommUtil_sm2_encrypt(publicKey, 64, key, 16, cipher, &cipherLength), 0u);
    Exchange install(kCmdChannelKey, cipher, cipherLength);
    ASSERT_EQ(install.run(transport, device, ctx), cosret::OK);
    EXPECT_NE(install.reply.m_status, 0x00);
}

struct FaultCase {
    const char* name;
    void (*inject)(emu::ModuleEmulator&);
    uint64_t timeout;
    COSAPI_RET expected;
};

// In turn on one link: the module's step check puts the link back in step after each
// fault, before the next case's command (the faults other than the CRC's are aimed at
// the case's own command, so that the check's replies pass).
const FaultCase kFaults[] = {
    {"corrupted CRC", [](emu::ModuleEmulator& m) { m.corruptReplyCrc(1); }, 500,
     cosret::RECEIVE_DATA_INVALID},
    {"lost reply", [](emu::ModuleEmulator& m) { m.loseReplies(1, kModuleDeviceInfo); }, 100,
     cosret::DEV_TIMEOUT},
    // Late by far more than the wait, so that a read begun late on a loaded machine still
    // gives up before the reply comes.
    {"slow reply, short wait",
     [](emu::ModuleEmulator& m) {
         m.slowReply(std::chrono::milliseconds(1000), kModuleDeviceInfo);
     },
     60, cosret::DEV_TIMEOUT},
    {"slow reply, long wait",
     [](emu::ModuleEmulator& m) { m.slowReply(std::chrono::milliseconds(60), kModuleDeviceInfo); },
     1000, cosret::OK},
};

TEST_F(ModuleTest, InjectedFaultsGiveTheLibraryCodes) {
    BaseAPIEx_WBFKey transport;
    transporttest::installModuleCheck(transport);
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        fault.inject(*module);
        Exchange info(kModuleDeviceInfo);
        EXPECT_EQ(info.run(transport, device, transporttest::timeoutContext(fault.timeout)),
                  fault.expected);
        EXPECT_EQ(module->pendingFaults(), "");
    }
    // The reply of the last case is its own: the identity.
    Exchange info(kModuleDeviceInfo);
    ASSERT_EQ(info.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(info.reply.m_inDataLen, 38u);
}

// A reply read in halves whose check value is wrong may be another command's: the link is
// in doubt, and the next exchange has the module sign a challenge first. A reply that
// fits leaves the link in step.
TEST_F(ModuleTest, AMisfitReadInHalvesPutsTheLinkInDoubt) {
    BaseAPIEx_WBFKey transport;
    transporttest::installModuleCheck(transport);
    for (const bool misfit : {false, true}) {
        SCOPED_TRACE(misfit ? "misfit" : "fit");
        const uint32_t checks = module->commandCount(kModuleCheck);
        if (misfit) {
            module->corruptReplyCrc(1);
        }
        Exchange half(kModuleDeviceInfo);
        ASSERT_EQ(transport.sendOutput(device, &ctx, nullptr, nullptr, &half.param, &half.command),
                  cosret::OK);
        EXPECT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &half.param, &half.reply),
                  misfit ? cosret::RECEIVE_DATA_INVALID : cosret::OK);
        Exchange info(kModuleDeviceInfo);
        ASSERT_EQ(info.run(transport, device, ctx), cosret::OK);
        EXPECT_EQ(info.reply.m_inDataLen, 38u);
        EXPECT_EQ(module->commandCount(kModuleCheck) - checks, misfit ? 1u : 0u);
    }
}

// The module restarts once its answer is out: a host slow to read it (here four times the
// module's restart time) still gets it, and one that never reads it still sees the loader.
class ToLoaderAnswer : public ModuleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ToLoaderAnswer, ComesBeforeTheRestart) {
    const bool read = GetParam();
    BaseAPIEx_WBFKey transport;
    Exchange toLoader(0xFD, wbf_family::kToLoaderGuard, sizeof(wbf_family::kToLoaderGuard));
    ASSERT_EQ(
        transport.sendOutput(device, &ctx, nullptr, nullptr, &toLoader.param, &toLoader.command),
        cosret::OK);
    if (read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(
            transport.sendInput(device, &ctx, nullptr, nullptr, &toLoader.param, &toLoader.reply),
            cosret::OK);
    }
    EXPECT_TRUE(usbtest::eventually([&] { return module->inLoader(); }));
}

INSTANTIATE_TEST_SUITE_P(Host, ToLoaderAnswer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ReadLate" : "NeverRead");
                         });

// What the host and the emulator's timer do to the module after a command whose firmware
// asks to restart, and what follows, in order: the host's reads (" nothing" when a read found
// no answer) and the restarts asked for.
struct RestartAfterAnswerCase {
    const char* name;
    void (*after)(emu::ModuleDevice& device, std::string& events);
    const char* expected;
};

void readAnswer(emu::ModuleDevice& device, std::string& events) {
    events += " read";
    std::vector<uint8_t> reply;
    if (!device.onIn(managementtest::kBulkIn, 64, reply)) {
        events += " nothing";
    }
}

// Driven by hand, without the emulator's timer, far inside the module's limit for the host to
// take the answer: the early wake-up stands for one that another timed reply asked for.
const RestartAfterAnswerCase kRestartsAfterAnswer[] = {
    {"read", readAnswer, " read restart"},
    {"woken before the limit, then read",
     [](emu::ModuleDevice& device, std::string& events) {
         device.onWakeUp();
         readAnswer(device, events);
     },
     " read restart"},
    // A power cycle starts the module afresh: the restart it owed went with the power.
    {"power cycled, then let go",
     [](emu::ModuleDevice& device, std::string&) {
         device.onReset();
         device.onReleased();
     },
     ""},
};

TEST(ModuleRestart, ComesOnceTheAnswerIsTakenAndNotAfterAPowerCycle) {
    for (const RestartAfterAnswerCase& step : kRestartsAfterAnswer) {
        SCOPED_TRACE(step.name);
        auto core = std::make_shared<emu::ModuleCore>(emu::ModuleIdentity());
        emu::ModuleCore* firmware = core.get();
        core->setHandler(0xFD, [firmware](const emu::Bytes&) {
            firmware->requestRestart();
            return emu::CommandResult::answer(emu::status::OK);
        });
        emu::ModuleDevice device(core);
        std::string events;
        device.setRestartRequest([&events](emu::RestartKind) { events += " restart"; });
        device.onOut(managementtest::kBulkOut,
                     rawloadertest::prefixed(emu::buildPacket({0xFD}, nullptr)));
        step.after(device, events);
        EXPECT_EQ(events, step.expected);
    }
}

TEST_F(ModuleTest, ToLoaderRestartsTheModuleAsItsLoader) {
    BaseAPIEx_WBFKey transport;
    Exchange toLoader(0xFD, wbf_family::kToLoaderGuard, sizeof(wbf_family::kToLoaderGuard));
    const COSAPI_RET ret = toLoader.run(transport, device, ctx);
    EXPECT_TRUE(ret == cosret::OK || ret == cosret::COMMUNICATE_FAIL) << std::hex << ret;
    ASSERT_TRUE(usbtest::eventually([&] { return module->inLoader(); }));
    DeviceIo_DisConnect_Ex(device, nullptr);
    device = nullptr;

    DeviceIoEnumElement elements[4];
    size_t count = 4;
    ASSERT_TRUE(usbtest::eventually([&] {
        count = 4;
        return DeviceIo_EnumDevice_Ex(nullptr, elements, &count) == devio::OK && count == 1;
    }));
    emu::ModuleIdentity id = module->identity();
    EXPECT_EQ(id.usb.productId, emu::kModuleLoader.productId);
}

}  // namespace
