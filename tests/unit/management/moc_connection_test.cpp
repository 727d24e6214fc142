/*
 * Tests how a connection to the chip module is set up, encrypted and used, against an emulated USB
 * module. `initdevice` reads the identity and the channel's IV and lends the transport a feature
 * table; `setCommCryptKey` depends on that table and, once the module agrees, points the transport
 * at its cipher parameters. After that, reads and signatures travel enciphered. The remaining
 * tests cover the change to the loader, raw packets and the refusals. They replace or record the
 * emulator's command handlers, and use the read, write and command counters to show what went over
 * the link.
 */
#include <gtest/gtest.h>

#include <cstdarg>

#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/management/ManagementTestSupport.h"

namespace {

using managementtest::kBulkIn;
using managementtest::kBulkOut;
using managementtest::ManagementTest;

constexpr unsigned char kConnectionKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                              0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// `device`, `ctx`, `transport` and `module` come from the base fixture. No connection is made for
// a test: those that need the feature table or the IV call `connect()` themselves, and some rely
// on its absence.
class ChipModuleTest : public ManagementTest {
  protected:
    COSAPI_RET connect() { return api.initdevice(device, &ctx, nullptr, 0); }
    COSAPI_RET readSerial() {
        _COSAPI_DevInfo info{};
        return api.getDeviceInfo(device, &ctx, devinfo::SERIAL_NUMBER, &info);
    }
    // The module answers a command that nobody asked for: a reply left on the link.
    void leaveStaleReply() {
        transporttest::Exchange stale(0xB7);
        ASSERT_EQ(
            transport.sendOutput(device, &ctx, nullptr, nullptr, &stale.param, &stale.command),
            cosret::OK);
    }

    // Bound to the fixture's transport, so a test can look at the transport's cipher state after
    // calling the API.
    DevAPI_WBFMOCFPModule api{&transport, USB_MOC_TR560};
};

TEST_F(ChipModuleTest, SetUpDrainsThenReadsIdentityThenChannelIv) {
    std::vector<uint8_t> order;
    // A copy, captured by value in the handler below; `order` is captured by reference, so that
    // both handlers write to one list.
    const emu::ModuleIdentity id = module->identity();
    module->core().setHandler(0xA1, [&order, id](const emu::Bytes&) {
        order.push_back(0xA1);
        // The identity reply is the version, the end slot, the start slot and the serial number,
        // in that order; the end comes before the start.
        emu::Bytes reply(id.version.begin(), id.version.end());
        reply.push_back(id.slotIndexEnd);
        reply.push_back(id.slotIndexStart);
        reply.insert(reply.end(), id.serialNumber.begin(), id.serialNumber.end());
        return emu::CommandResult::answer(0x00, reply);
    });
    // Eighteen bytes, not the usual sixteen, to show that the stored length follows the reply and
    // is not a constant.
    const emu::Bytes iv = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
                           0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1};
    module->core().setHandler(0xB1, [&order, iv](const emu::Bytes&) {
        order.push_back(0xB1);
        return emu::CommandResult::answer(0x00, iv);
    });
    leaveStaleReply();
    // Counted after the stale command went out, so the difference below belongs to the set-up
    // alone.
    const unsigned readsBefore = reads();

    ASSERT_EQ(connect(), cosret::OK);
    // The stale 0xB7 answer went with the drain read, not as the answer to 0xA1; each
    // command reads away what waits before it goes out.
    EXPECT_EQ(order, (std::vector<uint8_t>{0xA1, 0xB1}));
    // One drain read, then for both commands a read of what may be waiting and a read of the
    // answer: 1 + 2 + 2 = 5.
    EXPECT_EQ(reads() - readsBefore, 5u);
    EXPECT_EQ(transport.m_feature != nullptr, true);
    EXPECT_EQ(transport.m_cryptParam.m_ivLen, iv.size());
    EXPECT_EQ(std::memcmp(transport.m_cryptParam.m_iv.get(), iv.data(), iv.size()), 0);
    EXPECT_EQ(transport.m_cryptParam.m_modeLow, 3u);
    EXPECT_EQ(transport.m_cryptParam.m_modeHigh, 2u);
    // Set-up stores the IV and the modes but does not switch encryption on; frames stay plain
    // until a key is set.
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
}

// With an empty link the drain read finds nothing. That must not end the set-up, nor cause a
// command to be sent twice.
TEST_F(ChipModuleTest, SetUpWithNothingWaitingStillSucceeds) {
    ASSERT_EQ(connect(), cosret::OK);
    EXPECT_EQ(module->commandCount(0xA1), 1u);
    EXPECT_EQ(module->commandCount(0xB1), 1u);
}

TEST_F(ChipModuleTest, OverlongIvKeepsThePreviousOne) {
    // An IV of 129 bytes is dropped without failing the set-up. The length and first byte planted
    // below have to survive, which shows that the reply was not copied even in part.
    answer(0xB1, 0x00, emu::Bytes(129, 0x77));
    transport.m_cryptParam.m_iv[0] = 0x42;
    transport.m_cryptParam.m_ivLen = 16;
    ASSERT_EQ(connect(), cosret::OK);
    EXPECT_EQ(transport.m_cryptParam.m_ivLen, 16u);
    EXPECT_EQ(transport.m_cryptParam.m_iv[0], 0x42);
}

TEST_F(ChipModuleTest, SetUpFailsWithTheIdentityFailure) {
    // Ten bytes are too few for an identity. Set-up stops at once: no feature table is lent, and
    // the IV is not asked for.
    answer(0xA1, 0x00, emu::Bytes(10, 0));
    EXPECT_EQ(connect(), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(transport.m_feature, nullptr);
    EXPECT_EQ(module->commandCount(0xB1), 0u);
}

TEST_F(ChipModuleTest, ChannelKeyTravelsUnderTheFamilyKeyAndEncryptsLaterFrames) {
    ASSERT_EQ(connect(), cosret::OK);
    std::vector<emu::Bytes> sent;
    // Held by reference so that the handler can install the keys in the same core that is running
    // it.
    emu::ModuleCore& core = module->core();
    const auto iv = module->identity().channelIv;
    // Plays the module's part: it opens the key with the family's private key, refuses with 0xF2
    // unless exactly 16 bytes come out, and otherwise installs key and IV for the frames that
    // follow.
    core.setHandler(0xB5, [&sent, &core, iv](const emu::Bytes& data) {
        sent.push_back(data);
        unsigned char plain[128];
        // Goes in as the room in `plain` and comes back as the decrypted length, so it must be set
        // afresh before another decryption.
        size_t plainLength = sizeof(plain);
        if (CommUtil_sm2_decrypt(wbf_family::kSM2PrivateKey, 32, data.data(), data.size(), plain,
                                 &plainLength) != 0 ||
            plainLength != 16) {
            return emu::CommandResult::answer(0xF2);
        }
        emu::ChannelKeys keys;
        std::copy(plain, plain + 16, keys.key.begin());
        keys.iv = iv;
        core.setChannelKeys(keys);
        return emu::CommandResult::answer(0x00);
    });

    ASSERT_EQ(api.setCommCryptKey(device, &ctx, kConnectionKey, sizeof(kConnectionKey)),
              cosret::OK);
    ASSERT_EQ(sent.size(), 1u);
    // An SM2 ciphertext is longer than its plaintext by a 64-byte curve point and a 32-byte hash:
    // 96 + 16 = 112 bytes here.
    ASSERT_EQ(sent[0].size(), 96u + sizeof(kConnectionKey));
    unsigned char plain[128];
    size_t plainLength = sizeof(plain);
    // Decrypted a second time outside the handler, to compare the key itself and not just its
    // length.
    ASSERT_EQ(CommUtil_sm2_decrypt(wbf_family::kSM2PrivateKey, 32, sent[0].data(), sent[0].size(),
                                   plain, &plainLength),
              0u);
    EXPECT_EQ(plainLength, sizeof(kConnectionKey));
    EXPECT_EQ(std::memcmp(plain, kConnectionKey, sizeof(kConnectionKey)), 0);
    // This pointer is the switch for encryption: null means plain frames, and otherwise it refers
    // to the transport's own parameters.
    EXPECT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);

    EXPECT_EQ(readSerial(), cosret::OK);
    // A module that lost the key cannot read the frames any more: they are enciphered.
    core.restart();
    // The host still enciphers because the restart did not touch its side. The two sides agree
    // again once the host drops its key as well.
    EXPECT_NE(readSerial(), cosret::OK);
    // An empty key returns to plain, which the module reads again.
    ASSERT_EQ(api.setCommCryptKey(device, &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
    EXPECT_EQ(readSerial(), cosret::OK);
    // The old key does not linger in the transport's buffer.
    const unsigned char zero[sizeof(kConnectionKey)] = {};
    EXPECT_EQ(transport.m_cryptParam.m_keyLen, 0u);
    EXPECT_EQ(std::memcmp(transport.m_cryptParam.m_key.get(), zero, sizeof(zero)), 0);
}

TEST_F(ChipModuleTest, ChannelKeyNeedsTheModulesConsent) {
    // Before set-up no feature table is lent to the transport: nothing is sent.
    EXPECT_EQ(api.setCommCryptKey(device, &ctx, kConnectionKey, sizeof(kConnectionKey)),
              cosret::OK);
    EXPECT_EQ(module->commandCount(0xB5), 0u);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);

    ASSERT_EQ(connect(), cosret::OK);
    // Now the module itself refuses. The error is returned and the channel stays plain, since
    // encrypting frames that the module cannot read would cut the connection.
    answer(0xB5, 0xF2);
    EXPECT_EQ(api.setCommCryptKey(device, &ctx, kConnectionKey, sizeof(kConnectionKey)),
              cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
    // At 129 bytes the key is rejected before a command is sent, so the count of 0xB5 remains at
    // the one the module refused.
    unsigned char huge[129] = {};
    EXPECT_EQ(api.setCommCryptKey(device, &ctx, huge, sizeof(huge)), cosret::ARGUMENTBAD);
    EXPECT_EQ(module->commandCount(0xB5), 1u);
}

TEST_F(ChipModuleTest, ChannelKeyNotSentToAModuleWithoutChannelCapability) {
    emu::ModuleIdentity id = module->identity();
    id.version = {0x0F, 0x00, 0x00, 0x01};  // an unknown product line: no capability
    // Has to come before `connect()`, because the set-up's identity read is where the version
    // reaches the host.
    module->setIdentity(id);
    ASSERT_EQ(connect(), cosret::OK);
    // The result is OK although no key was set, so it does not tell whether the channel is
    // encrypted; `m_curCryptParam` does.
    EXPECT_EQ(api.setCommCryptKey(device, &ctx, kConnectionKey, sizeof(kConnectionKey)),
              cosret::OK);
    EXPECT_EQ(module->commandCount(0xB5), 0u);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
}

TEST_F(ChipModuleTest, EncryptedChannelEndToEndWithTheEmulatorsKeyHandling) {
    ASSERT_EQ(connect(), cosret::OK);
    ASSERT_EQ(api.setCommCryptKey(device, &ctx, kConnectionKey, sizeof(kConnectionKey)),
              cosret::OK);
    // Must hold before the keys are dereferenced in the next check.
    ASSERT_TRUE(module->core().channelKeys().has_value());
    EXPECT_EQ(std::memcmp(module->core().channelKeys()->key.data(), kConnectionKey, 16), 0);
    _COSAPI_DevInfo info{};
    // The flags are the whole mask that the API reports as supported, so reads of several kinds
    // pass through the cipher in one call.
    EXPECT_EQ(api.getDeviceInfo(device, &ctx, 0x369818, &info), cosret::OK);
    EXPECT_EQ(std::string(info.szFirmwareVersion), module->identity().versionText);
}

TEST_F(ChipModuleTest, SignatureOfAChallengeVerifiesWithTheFamilyKey) {
    ASSERT_EQ(connect(), cosret::OK);
    ASSERT_EQ(api.setCommCryptKey(device, &ctx, kConnectionKey, sizeof(kConnectionKey)),
              cosret::OK);
    unsigned char challenge[32];
    for (unsigned i = 0; i < sizeof(challenge); ++i) {
        // Gives 32 differing bytes; the largest is 31 * 7 + 1 = 218, so none wraps.
        challenge[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    unsigned long length = 0;
    // Without a signature buffer the call reports the size needed, 64 bytes.
    ASSERT_EQ(api.signWithSM2(device, &ctx, challenge, 32, nullptr, &length), cosret::OK);
    ASSERT_EQ(length, 64u);
    unsigned char signature[64];
    // One byte short: the call fails and leaves the length at 63, so the caller has to restore it
    // before trying again.
    length = 63;
    EXPECT_EQ(api.signWithSM2(device, &ctx, challenge, 32, signature, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 63u);
    length = sizeof(signature);
    ASSERT_EQ(api.signWithSM2(device, &ctx, challenge, 32, signature, &length), cosret::OK);
    // Verifying is the right check here: an SM2 signature contains a random part and cannot be
    // compared with fixed bytes.
    EXPECT_TRUE(managementtest::verifiesWithFamilyKey(challenge, signature, length));
    // A null length or challenge is ARGUMENTBAD here, whereas the raw commands answer
    // BASEAPI_INVALID to their null pointers.
    EXPECT_EQ(api.signWithSM2(device, &ctx, challenge, 32, signature, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(api.signWithSM2(device, &ctx, nullptr, 32, signature, &length), cosret::ARGUMENTBAD);
}

TEST_F(ChipModuleTest, FormatImportAndClearSendTheirCommands) {
    std::vector<emu::Bytes> formats;
    std::vector<emu::Bytes> imports;
    std::vector<emu::Bytes> clears;
    record(0xB2, formats);
    record(0xB0, imports);
    record(0xFE, clears);
    const unsigned char data[3] = {1, 2, 3};
    // Both calls send an empty body: neither the 7 nor the three data bytes reach the module.
    EXPECT_EQ(api.formatDevice(device, &ctx, 0, nullptr, 0), cosret::OK);
    EXPECT_EQ(api.formatDevice(device, &ctx, 7, data, sizeof(data)), cosret::OK);
    EXPECT_EQ(formats, (std::vector<emu::Bytes>{{}, {}}));
    // The imported bytes go out just as they are given, without the SM2 step that
    // `setCommCryptKey` applies.
    EXPECT_EQ(api.importCommCryptKey(device, &ctx, data, sizeof(data)), cosret::OK);
    EXPECT_EQ(imports, (std::vector<emu::Bytes>{{1, 2, 3}}));
    EXPECT_EQ(api.clearCOS(device, &ctx), cosret::OK);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0], emu::Bytes(std::begin(wbf_family::kClearFirmwareGuard),
                                    std::end(wbf_family::kClearFirmwareGuard)));
}

// One selector with its outcome. The guard and the result belong together: a refused selector has
// a null guard, because nothing may be sent for it.
struct LoaderCase {
    int selector;
    COSAPI_RET expected;
    const uint8_t* guard;  // null: nothing sent
};

class ToLoaderForms : public ChipModuleTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(ToLoaderForms, SendTheGuardOfTheChosenForm) {
    std::vector<emu::Bytes> seen;
    record(0xFD, seen);
    const LoaderCase& c = GetParam();
    EXPECT_EQ(api.toLoader(device, &ctx, 0UL, 0UL, c.selector), c.expected);
    // For a refused selector an empty list is the whole check; going on would read through the
    // null guard.
    if (c.guard == nullptr) {
        EXPECT_TRUE(seen.empty());
        return;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], emu::Bytes(c.guard, c.guard + 4));
}

// Selector 2 lies between the two valid forms and is refused all the same, so the check cannot
// become a range from 1 to 3.
INSTANTIATE_TEST_SUITE_P(Selectors, ToLoaderForms,
                         ::testing::Values(LoaderCase{1, cosret::OK, wbf_family::kToLoaderGuard},
                                           LoaderCase{3, cosret::OK, wbf_family::kToLoaderGuardV2},
                                           LoaderCase{2, cosret::ARGUMENTBAD, nullptr},
                                           LoaderCase{0, cosret::ARGUMENTBAD, nullptr}));

TEST_F(ChipModuleTest, ToLoaderRestartsTheModuleAsItsLoader) {
    EXPECT_EQ(api.toLoader(device, &ctx, 0UL, 0UL, 1), cosret::OK);
    // Waits for the loader to appear, because the call may return before the module has changed
    // over.
    EXPECT_TRUE(usbtest::eventually([&] { return module->inLoader(); }));
}

TEST_F(ChipModuleTest, ToLoaderMapsTheAnswerAndReturnsATimeout) {
    // The module answers but refuses, which must not be taken for the change to the loader.
    answer(0xFD, 0xF2);
    EXPECT_EQ(api.fpModuleToLoader_v2(device, &ctx), cosret::DEV_FP_COMMON_ERROR);
    // Faults leave unread answers on the link, so each case gets its own exchange last.
    answer(0xFD, 0x00);
    module->loseReplies(1, 0xFD);
    // A short limit, since the lost reply makes the call wait until it runs out. The timeout is
    // returned as such, unlike a broken link.
    _cosDeviceContext quick = transporttest::timeoutContext(50);
    EXPECT_EQ(api.fpModuleToLoader(device, &quick), cosret::DEV_TIMEOUT);
}

TEST_F(ChipModuleTest, ABrokenLinkAfterToLoaderIsSuccess) {
    answer(0xFD, 0x00);
    // The command goes out, but reading its answer fails. A module that restarts as its loader
    // leaves the bus, so this kind of failure counts as success.
    usbemu::EmulatedBus::instance().failTransfers(module->deviceId(), kBulkIn,
                                                  usbemu::TransferFault::Failed, 4);
    EXPECT_EQ(api.fpModuleToLoader(device, &ctx), cosret::OK);
}

TEST_F(ChipModuleTest, WithoutNeedReplyToLoaderOnlySends) {
    // The last argument, 0, turns off waiting for the reply; the unchanged read count below shows
    // it.
    DevAPI_WBFMOCFPModule quiet(&transport, USB_MOC_TR560, 0);
    std::vector<emu::Bytes> seen;
    record(0xFD, seen);
    const unsigned readsBefore = reads();
    EXPECT_EQ(quiet.toLoader(device, &ctx, 0UL, 0UL, 1), cosret::OK);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(reads(), readsBefore);
    // Here the sending itself fails and the result is still OK, so in this mode the result does
    // not tell whether the command arrived.
    usbemu::EmulatedBus::instance().failTransfers(module->deviceId(), kBulkOut,
                                                  usbemu::TransferFault::Failed, 1);
    EXPECT_EQ(quiet.toLoader(device, &ctx, 0UL, 0UL, 3), cosret::OK);
}

// The raw packet of a module command: header, plain flag, body length, body.
emu::Bytes rawPacket(uint8_t command) {
    // Eight bytes come before the body. The length is 1 because the body is the command alone,
    // which puts it at index 8, where a reply has its status.
    return {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, command};
}

TEST_F(ChipModuleTest, RawCommandsFollowTheSizeRule) {
    const emu::Bytes packet = rawPacket(0xB7);
    unsigned long length = 0;
    ASSERT_EQ(api.sendCommand(device, &ctx, packet.data(), packet.size(), nullptr, &length),
              cosret::OK);
    // The reply packet up to its CRC: header, flag, length, status and the touch count.
    ASSERT_EQ(length, 10u);
    unsigned char reply[10];
    // One less than the 10 bytes reported; the call leaves this value alone.
    unsigned long shortLength = 9;
    EXPECT_EQ(api.sendCommand(device, &ctx, packet.data(), packet.size(), reply, &shortLength),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(shortLength, 9u);
    // `length` still holds the 10 from the size query, which is just the size of `reply`.
    ASSERT_EQ(api.sendCommandEx(device, &ctx, CMDSET_TYPE_SMODULEBIN, packet.data(), packet.size(),
                                reply, &length),
              cosret::OK);
    EXPECT_EQ(reply[8], 0x00);
    EXPECT_EQ(reply[9], module->identity().enrollTouches);
    // The size query and the call with the short buffer ran the command too, so asking for the
    // size first means executing a command twice.
    EXPECT_EQ(module->commandCount(0xB7), 3u);
}

TEST_F(ChipModuleTest, RawCommandRefusals) {
    const emu::Bytes packet = rawPacket(0xB7);
    unsigned long length = 0;
    const unsigned before = writes();
    EXPECT_EQ(api.sendCommand(device, &ctx, nullptr, 0UL, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommand(device, &ctx, packet.data(), packet.size(), nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommandEx(device, &ctx, CMDSET_TYPE_LOCKMODULEBIN, packet.data(),
                                packet.size(), nullptr, &length),
              cosret::NOT_SUPPORTED);
    // Both the type and the pointer are wrong here, and the pointer's error is returned: null
    // arguments are looked at before the type.
    EXPECT_EQ(
        api.sendCommandEx(device, &ctx, CMDSET_TYPE_LOCKMODULEBIN, nullptr, 0UL, nullptr, &length),
        cosret::BASEAPI_INVALID);
    EXPECT_EQ(writes(), before);
}

// The public functions reach the raw commands through the variable-argument forms.
COSAPI_RET viaTable(DevAPI& api, void* dev, const _cosDeviceContext* ctx, const emu::Bytes& packet,
                    unsigned long* length) {
    // Arguments passed through an ellipsis are not converted to a parameter's type. The size and
    // the null pointer are therefore cast to the types that the receiving side reads.
    return api.sendCommandEx(dev, ctx, CMDSET_TYPE_SMODULEBIN, packet.data(),
                             static_cast<unsigned long>(packet.size()),
                             static_cast<unsigned char*>(nullptr), length);
}

TEST_F(ChipModuleTest, VariableArgumentFormsForward) {
    unsigned long length = 0;
    ASSERT_EQ(viaTable(api, device, &ctx, rawPacket(0xB7), &length), cosret::OK);
    EXPECT_EQ(length, 10u);
}

TEST_F(ChipModuleTest, SelectiveSuspendStartsTheIdleMonitor) {
    EXPECT_EQ(api.setUSBSelectiveSuspend(device, &ctx, 5000), cosret::OK);
    // The module still answers afterwards.
    EXPECT_EQ(readSerial(), cosret::OK);
    // With no transport there is nothing to start the monitor on, and the call says so.
    DevAPI_WBFMOCFPModulePure orphan(nullptr);
    EXPECT_EQ(orphan.setUSBSelectiveSuspend(device, &ctx, 5000), cosret::BASEAPI_INVALID);
}

TEST_F(ChipModuleTest, PureClassLeavesTheFullOperationsToTheBase) {
    DevAPI_WBFMOCFPModulePure pure(&transport);
    // Called through the base interface, where the operations that the pure class does not offer
    // end in NOT_SUPPORTED.
    DevAPI& base = pure;
    unsigned long length = 0;
    // Succeeds without traffic: the write count at the end is zero, so this class makes no
    // identity or IV read on set-up.
    EXPECT_EQ(base.initdevice(device, &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(base.setCommCryptKey(device, &ctx, kConnectionKey, 16), cosret::NOT_SUPPORTED);
    EXPECT_EQ(base.signWithSM2(device, &ctx, kConnectionKey, 16, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(base.formatDevice(device, &ctx, 0, nullptr, 0), cosret::NOT_SUPPORTED);
    EXPECT_EQ(writes(), 0u);
}

}  // namespace
