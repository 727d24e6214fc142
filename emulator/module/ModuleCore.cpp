/*
 * Turns the bytes a host sends into replies and holds the state that command handlers share:
 * identity, channel keys, handler table, command counts and a pending restart. readFrame() passes
 * input to a loader's reader when one applies; otherwise it parses a frame and handleFrame() calls
 * the handler registered for the first body byte. One recursive mutex guards the state, so
 * handlers can call back into the core while a command runs.
 */
#include "emulator/module/ModuleCore.h"

#include <algorithm>
#include <utility>

namespace emu {

ModuleCore::ModuleCore(ModuleIdentity identity) : m_identity(std::move(identity)) {}

FrameStep ModuleCore::readFrame(const Bytes& input) {
    FrameReader loader;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The running-loader flag takes precedence over the USB ids. If the chosen reader was not
        // set, the input is parsed as an ordinary module frame.
        if (m_runningLoader) {
            loader = m_loaderReader;
        } else if (m_identity.usb.vendorId == kRoroBootloader.vendorId &&
                   m_identity.usb.productId == kRoroBootloader.productId) {
            loader = m_bootLoaderReader;
        }
    }
    // The reader was copied under the lock and runs after its release, so it can take a lock of
    // its own before calling the core. Loader::close() does so; holding the core's mutex here
    // would reverse that order and risk a deadlock.
    if (loader) {
        return loader(input);
    }
    ParseResult parsed = parseHostFrame(input, channelKeys());
    FrameStep step{parsed.status, parsed.consumed, std::nullopt, std::nullopt};
    if (parsed.status == ParseStatus::Bad) {
        step.reply = badFrameReply();
    } else if (parsed.status == ParseStatus::Complete) {
        step.command = parsed.packet.body[0];
        step.reply = handleFrame(parsed.packet);
    }
    return step;
}

std::optional<Bytes> ModuleCore::handleFrame(const HostPacket& packet) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const uint8_t command = packet.body[0];
    const Bytes data(packet.body.begin() + 1, packet.body.end());
    // Counted before the lookup, so commands without a handler are included.
    ++m_commandCounts[command];
    // The reply travels the way the command came; the key installed by this
    // very command applies from the next one on.
    m_replyKeys = packet.encrypted ? m_channel : std::nullopt;
    const std::optional<ChannelKeys> replyKeys = m_replyKeys;
    auto handler = m_handlers.find(command);
    CommandResult result = handler == m_handlers.end()
                               ? CommandResult::answer(status::COMMAND_INVALID)
                               : handler->second(data);
    // A frame built by the handler itself goes out as it is, with no status or encryption added;
    // replyKeys() gives such a handler the keys that apply.
    if (result.frame) {
        return std::move(result.frame);
    }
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
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_handlers[command] = std::move(handler);
}

// Returns a copy, or an empty Handler when none is registered, so a caller can wrap it and
// register the result through setHandler().
ModuleCore::Handler ModuleCore::handler(uint8_t command) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_handlers.find(command);
    return found == m_handlers.end() ? Handler() : found->second;
}

void ModuleCore::setLoaderReader(FrameReader reader) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_loaderReader = std::move(reader);
}

void ModuleCore::setBootLoaderReader(FrameReader reader) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_bootLoaderReader = std::move(reader);
}

void ModuleCore::setRunningLoader(bool running) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_runningLoader = running;
}

bool ModuleCore::runningLoader() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_runningLoader;
}

ModuleIdentity ModuleCore::identity() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_identity;
}

void ModuleCore::setIdentity(const ModuleIdentity& identity) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_identity = identity;
}

std::optional<ChannelKeys> ModuleCore::channelKeys() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_channel;
}

std::optional<ChannelKeys> ModuleCore::replyKeys() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_replyKeys;
}

void ModuleCore::setChannelKeys(const ChannelKeys& keys) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_channel = keys;
}

// A later request overwrites one that has not been collected yet.
void ModuleCore::requestRestart(RestartKind kind) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_restartRequested = kind;
}

// Reads and clears in one step under the lock, so each request is handed out once and the next
// call gets None.
RestartKind ModuleCore::takeRestartRequest() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return std::exchange(m_restartRequested, RestartKind::None);
}

// Drops only the channel key, after which the host must install a new one to use encryption;
// identity, handlers, counts and the loader flag stay.
void ModuleCore::restart() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_channel.reset();
}

uint32_t ModuleCore::commandCount(uint8_t command) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_commandCounts.find(command);
    return found == m_commandCounts.end() ? 0 : found->second;
}

}  // namespace emu
