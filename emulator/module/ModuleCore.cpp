#include "emulator/module/ModuleCore.h"

#include <algorithm>
#include <utility>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/WBFFamilyValues.h"

namespace emu {

namespace {

constexpr uint8_t kCmdDeviceInfo = 0xA1;
constexpr uint8_t kCmdProductId = 0xA7;
constexpr uint8_t kCmdVersionText = 0xA9;
constexpr uint8_t kCmdChannelIv = 0xB1;
constexpr uint8_t kCmdChannelKey = 0xB5;
constexpr uint8_t kCmdEnrollTouches = 0xB7;
constexpr uint8_t kCmdChipId = 0xFC;
constexpr uint8_t kCmdSelfCheck = 0x08;
constexpr uint8_t kCmdToLoader = 0xFD;
constexpr uint8_t kCmdService = 0xFE;

constexpr size_t kProductIdReplySize = 64;
constexpr size_t kChannelKeySize = 16;

Bytes deviceInfoReply(const ModuleIdentity& id) {
    Bytes reply(id.version.begin(), id.version.end());
    reply.push_back(id.slotIndexEnd);
    reply.push_back(id.slotIndexStart);
    reply.insert(reply.end(), id.serialNumber.begin(), id.serialNumber.end());
    return reply;
}

bool isToLoaderGuard(const Bytes& data) {
    auto matches = [&data](const uint8_t(&guard)[4]) {
        return data.size() == sizeof(guard) && std::equal(data.begin(), data.end(), guard);
    };
    return matches(wbf_family::kToLoaderGuard) || matches(wbf_family::kToLoaderGuardV2);
}

bool isClearFirmwareGuard(const Bytes& data) {
    return data.size() == sizeof(wbf_family::kClearFirmwareGuard) &&
           std::equal(data.begin(), data.end(), wbf_family::kClearFirmwareGuard);
}

}  // namespace

ModuleCore::ModuleCore(ModuleIdentity identity) : m_identity(std::move(identity)) {
    registerManagementCommands();
}

void ModuleCore::registerManagementCommands() {
    auto answerFromIdentity = [this](Bytes (*build)(const ModuleIdentity&)) {
        return [this, build](const Bytes&) {
            return CommandResult::answer(status::OK, build(m_identity));
        };
    };
    setHandler(kCmdDeviceInfo, answerFromIdentity(deviceInfoReply));
    setHandler(kCmdEnrollTouches, answerFromIdentity([](const ModuleIdentity& id) {
                   return Bytes{id.enrollTouches};
               }));
    setHandler(kCmdProductId, answerFromIdentity([](const ModuleIdentity& id) {
                   Bytes reply(kProductIdReplySize, 0);
                   reply[0] = static_cast<uint8_t>(id.productId >> 8);
                   reply[1] = static_cast<uint8_t>(id.productId);
                   return reply;
               }));
    setHandler(kCmdVersionText, answerFromIdentity([](const ModuleIdentity& id) {
                   return Bytes(id.versionText.begin(), id.versionText.end());
               }));
    setHandler(kCmdChipId, answerFromIdentity([](const ModuleIdentity& id) { return id.chipId; }));
    setHandler(kCmdChannelIv, answerFromIdentity([](const ModuleIdentity& id) {
                   return Bytes(id.channelIv.begin(), id.channelIv.end());
               }));
    setHandler(kCmdSelfCheck, [](const Bytes&) { return CommandResult::answer(status::OK); });
    setHandler(kCmdChannelKey, [this](const Bytes& data) { return installChannelKey(data); });
    setHandler(kCmdToLoader, [this](const Bytes& data) {
        if (!isToLoaderGuard(data)) {
            return CommandResult::answer(status::COMMON_ERROR);
        }
        m_restartRequested = true;
        return CommandResult::answer(status::OK);
    });
    setHandler(kCmdService, [](const Bytes& data) {
        // No data: the host announces selective suspend and reads no reply.
        if (data.empty()) {
            return CommandResult::none();
        }
        if (isClearFirmwareGuard(data)) {
            return CommandResult::answer(status::OK);
        }
        return CommandResult::answer(status::COMMAND_INVALID);
    });
}

CommandResult ModuleCore::installChannelKey(const Bytes& cipher) {
    uint8_t key[128];
    size_t keyLength = sizeof(key);
    if (cipher.empty() ||
        CommUtil_sm2_decrypt(wbf_family::kSM2PrivateKey, sizeof(wbf_family::kSM2PrivateKey),
                             cipher.data(), cipher.size(), key, &keyLength) != 0 ||
        keyLength != kChannelKeySize) {
        return CommandResult::answer(status::COMMON_ERROR);
    }
    ChannelKeys keys;
    std::copy(key, key + kChannelKeySize, keys.key.begin());
    keys.iv = m_identity.channelIv;
    m_channel = keys;
    return CommandResult::answer(status::OK);
}

std::optional<Bytes> ModuleCore::handleFrame(const HostPacket& packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint8_t command = packet.body[0];
    const Bytes data(packet.body.begin() + 1, packet.body.end());
    ++m_commandCounts[command];
    // The reply travels the way the command came; the key installed by this
    // very command applies from the next one on.
    std::optional<ChannelKeys> replyKeys = packet.encrypted ? m_channel : std::nullopt;
    auto handler = m_handlers.find(command);
    CommandResult result = handler == m_handlers.end()
                               ? CommandResult::answer(status::COMMAND_INVALID)
                               : handler->second(data);
    if (!result.reply) {
        return std::nullopt;
    }
    return buildReplyFrame(result.reply->first, result.reply->second,
                           replyKeys ? &*replyKeys : nullptr);
}

Bytes ModuleCore::badFrameReply() const {
    return buildReplyFrame(status::CRC_ERROR, {}, nullptr);
}

void ModuleCore::setHandler(uint8_t command, Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[command] = std::move(handler);
}

ModuleIdentity ModuleCore::identity() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_identity;
}

void ModuleCore::setIdentity(const ModuleIdentity& identity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = identity;
}

std::optional<ChannelKeys> ModuleCore::channelKeys() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channel;
}

bool ModuleCore::takeRestartRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_restartRequested, false);
}

void ModuleCore::restart() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channel.reset();
}

uint32_t ModuleCore::commandCount(uint8_t command) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_commandCounts.find(command);
    return found == m_commandCounts.end() ? 0 : found->second;
}

}  // namespace emu
