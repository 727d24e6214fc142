// Identity, channel-key, signing, self-test and restart commands of the module.
#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "emulator/module/CommandFamilies.h"
#include "emulator/module/ModuleEmulator.h"

namespace emu {

namespace {

constexpr uint8_t kCmdDeviceInfo = 0xA1;
constexpr uint8_t kCmdProductId = 0xA7;
constexpr uint8_t kCmdVersionText = 0xA9;
constexpr uint8_t kCmdImportKey = 0xB0;
constexpr uint8_t kCmdChannelIv = 0xB1;
constexpr uint8_t kCmdFormat = 0xB2;
constexpr uint8_t kCmdSign = 0xB4;
constexpr uint8_t kCmdChannelKey = 0xB5;
constexpr uint8_t kCmdEnrollTouches = 0xB7;
constexpr uint8_t kCmdChipId = 0xFC;
constexpr uint8_t kCmdSelfCheck = 0x08;
constexpr uint8_t kCmdToLoader = 0xFD;
constexpr uint8_t kCmdService = 0xFE;

constexpr size_t kProductIdReplySize = 64;
constexpr size_t kChannelKeySize = 16;
constexpr size_t kDigestSize = 32;

// Data bytes of the self-test command.
constexpr uint8_t kTestSM2 = 0x00;
constexpr uint8_t kTestSM4Encrypt = 0x01;
constexpr uint8_t kTestSM4Decrypt = 0x02;

// What the module signs when it tests its SM2 unit.
constexpr uint8_t kSelfTestDigest[kDigestSize] = {'S', 'M', '2', '-', 'S', 'E', 'L',
                                                  'F', '-', 'T', 'E', 'S', 'T'};

// The slot range goes out with its end before its start, between the version and the serial
// number; the host reads these by position, so the order must stay.
Bytes deviceInfoReply(const ModuleIdentity& id) {
    Bytes reply(id.version.begin(), id.version.end());
    reply.push_back(id.slotIndexEnd);
    reply.push_back(id.slotIndexStart);
    reply.insert(reply.end(), id.serialNumber.begin(), id.serialNumber.end());
    return reply;
}

// The id goes out high byte first and zeros fill the rest: 0x1234 gives 0x12, 0x34 and 62 zero
// bytes.
Bytes productIdReply(const ModuleIdentity& id) {
    Bytes reply(kProductIdReplySize, 0);
    reply[0] = static_cast<uint8_t>(id.productId >> 8);
    reply[1] = static_cast<uint8_t>(id.productId);
    return reply;
}

bool isToLoaderGuard(const Bytes& data) {
    // Taking the guard as a reference to an array keeps its size, so sizeof yields 4 and not the
    // size of a pointer. The length is compared first, which keeps std::equal from reading past
    // the guard when the data is longer.
    auto matches = [&data](const uint8_t(&guard)[4]) {
        return data.size() == sizeof(guard) && std::equal(data.begin(), data.end(), guard);
    };
    return matches(wbf_family::kToLoaderGuard) || matches(wbf_family::kToLoaderGuardV2);
}

bool isClearFirmwareGuard(const Bytes& data) {
    return data.size() == sizeof(wbf_family::kClearFirmwareGuard) &&
           std::equal(data.begin(), data.end(), wbf_family::kClearFirmwareGuard);
}

// The host sends the channel key SM2-encrypted under the family's public key.
CommandResult installChannelKey(ModuleCore& core, const Bytes& cipher) {
    uint8_t key[128];
    // Holds the buffer's capacity going in and the length of the decrypted text coming out, which
    // must be exactly 16 for the key to be accepted.
    size_t keyLength = sizeof(key);
    if (cipher.empty() ||
        CommUtil_sm2_decrypt(wbf_family::kSM2PrivateKey, sizeof(wbf_family::kSM2PrivateKey),
                             cipher.data(), cipher.size(), key, &keyLength) != 0 ||
        keyLength != kChannelKeySize) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    ChannelKeys keys;
    std::copy(key, key + kChannelKeySize, keys.key.begin());
    // The IV does not come with the key: it is the identity's own, the same one that the 0xB1
    // command reports to the host.
    keys.iv = core.identity().channelIv;
    core.setChannelKeys(keys);
    return CommandResult::answer(status::OK);
}

// The module signs a 32-byte digest as it is with the family's private key (r then s).
CommandResult signDigest(const uint8_t* digest, size_t length) {
    Bytes signature(64);
    size_t signatureLength = signature.size();
    // The length is tested before the signing call, so a digest of any other size, including an
    // empty one, ends in COMMON_ERROR without reaching the SM2 code.
    if (length != kDigestSize ||
        CommUtil_sm2_signature_core(wbf_family::kSM2PrivateKey, sizeof(wbf_family::kSM2PrivateKey),
                                    digest, length, signature.data(), &signatureLength) != 0) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    signature.resize(signatureLength);
    return CommandResult::answer(status::OK, signature);
}

// 0xFE: selective-suspend notice without data, firmware clear with the guard block,
// or one self-test.
CommandResult serviceCommand(const Bytes& data) {
    if (data.empty()) {
        // The host announces selective suspend and reads no reply.
        return CommandResult::none();
    }
    // Has to come before the size test below, which would refuse a guard block longer than one
    // byte. Nothing is erased here; the command is only acknowledged.
    if (isClearFirmwareGuard(data)) {
        return CommandResult::answer(status::OK);
    }
    if (data.size() != 1) {
        return CommandResult::answer(status::COMMAND_INVALID);
    }
    switch (data[0]) {
        case kTestSM2:
            // This test answers with a real signature over the fixed digest, whereas the two SM4
            // tests below report success without running a cipher.
            return signDigest(kSelfTestDigest, sizeof(kSelfTestDigest));
        case kTestSM4Encrypt:
        case kTestSM4Decrypt:
            return CommandResult::answer(status::OK);
        default:
            return CommandResult::answer(status::COMMAND_INVALID);
    }
}

// A handler that answers from the module's identity.
ModuleCore::Handler fromIdentity(ModuleCore& core, Bytes (*build)(const ModuleIdentity&)) {
    return [&core, build](const Bytes&) {
        return CommandResult::answer(status::OK, build(core.identity()));
    };
}

}  // namespace

// Registers one handler per command byte, replacing whatever was set for it before.
// ModuleCore::handleFrame() runs these handlers with the core's mutex held; they can still call
// identity(), setChannelKeys() or requestRestart() because that mutex is recursive.
void installManagementFamily(ModuleEmulator& module) {
    ModuleCore& core = module.core();
    core.setHandler(kCmdDeviceInfo, fromIdentity(core, deviceInfoReply));
    core.setHandler(kCmdProductId, fromIdentity(core, productIdReply));
    core.setHandler(kCmdEnrollTouches, fromIdentity(core, [](const ModuleIdentity& id) {
                        return Bytes{id.enrollTouches};
                    }));
    core.setHandler(kCmdVersionText, fromIdentity(core, [](const ModuleIdentity& id) {
                        return Bytes(id.versionText.begin(), id.versionText.end());
                    }));
    core.setHandler(kCmdChipId,
                    fromIdentity(core, [](const ModuleIdentity& id) { return id.chipId; }));
    core.setHandler(kCmdChannelIv, fromIdentity(core, [](const ModuleIdentity& id) {
                        return Bytes(id.channelIv.begin(), id.channelIv.end());
                    }));
    core.setHandler(kCmdSelfCheck, [](const Bytes&) { return CommandResult::answer(status::OK); });
    core.setHandler(kCmdChannelKey,
                    [&core](const Bytes& data) { return installChannelKey(core, data); });
    core.setHandler(kCmdToLoader, [&core](const Bytes& data) {
        if (!isToLoaderGuard(data)) {
            return CommandResult::answer(status::COMMON_ERROR);
        }
        // Only records the request, which waits until takeRestartRequest() collects it; the OK
        // reply below is therefore still built and returned for this command.
        core.requestRestart();
        return CommandResult::answer(status::OK);
    });
    core.setHandler(kCmdService, serviceCommand);
    core.setHandler(kCmdSign,
                    [](const Bytes& data) { return signDigest(data.data(), data.size()); });
    // Formatting is acknowledged without changing any state of the module.
    core.setHandler(kCmdFormat, [](const Bytes&) { return CommandResult::answer(status::OK); });
    // The key is neither parsed nor stored: the answer depends only on whether data came with the
    // command.
    core.setHandler(kCmdImportKey, [](const Bytes& data) {
        return CommandResult::answer(data.empty() ? status::COMMON_ERROR : status::OK);
    });
}

}  // namespace emu
