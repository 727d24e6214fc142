/*
 * Replaces the handlers of selected commands with wrappers that run the original handler first and
 * may then swap the data of its successful reply. The constructor builds the wrappers from a table
 * of rewrites, and arm() sets how many replies are altered. Wrappers and object share one
 * mutex-guarded state through a shared_ptr, so the wrappers stay valid after the object is gone.
 */
#include "emulator/module/HostileReplies.h"

#include <functional>
#include <utility>
#include <vector>

namespace emu {

namespace {

constexpr size_t kAreaRecordSize = 64;
constexpr size_t kAreaLengthByte = 3;
constexpr size_t kImageSize = 65000;  // what a frame's 16-bit length still carries

using Rewrite = std::function<Bytes(Bytes honest)>;

Bytes filled(size_t size, uint8_t value) {
    return Bytes(size, value);
}

Bytes cut(Bytes honest, size_t size) {
    honest.resize(std::min(honest.size(), size));
    return honest;
}

// With 64-byte records the bytes changed are 3, 67, 131 and so on: a 128-byte area gets 255 at 3
// and 67, more than a whole record holds.
Bytes lengthsPastField(Bytes area) {
    for (size_t at = kAreaLengthByte; at < area.size(); at += kAreaRecordSize) {
        area[at] = 0xFF;
    }
    return area;
}

// Per command, what its successful reply becomes.
std::vector<std::pair<uint8_t, Rewrite>> rewrites() {
    const Rewrite slotTable = [](Bytes) { return filled(64, 0xFF); };
    // The right length, but r no longer matches the digest.
    const Rewrite forgedSignature = [](Bytes honest) {
        if (!honest.empty()) {
            honest[0] ^= 0x01;
        }
        return honest;
    };
    const Rewrite image = [](Bytes honest) {
        honest.resize(kImageSize, 0x80);
        return honest;
    };
    return {
        {0x1F, slotTable},
        {0x1E, slotTable},
        {0xF1, [](Bytes honest) { return cut(std::move(honest), 1); }},
        {0xA1, [](Bytes honest) { return cut(std::move(honest), 12); }},
        {0xA7, [](Bytes honest) { return cut(std::move(honest), 2); }},
        {0xB7, [](Bytes) { return Bytes(); }},
        {0xA9, [](Bytes) { return filled(200, 'V'); }},
        {0xB4, forgedSignature},
        {0xFC, [](Bytes) { return filled(64, 0xC1); }},
        {0xB1, [](Bytes) { return filled(200, 0x1F); }},
        {0xA6, lengthsPastField},
        {0x43, image},
        {0x44, image},
        {0x45, image},
    };
}

}  // namespace

HostileReplies::HostileReplies(ModuleCore& core) {
    for (auto& [command, rewrite] : rewrites()) {
        ModuleCore::Handler inner = core.handler(command);
        // A command with no handler yet is left alone, so a family installed later is not wrapped.
        if (!inner) {
            continue;
        }
        core.setHandler(command, [command = command, inner, rewrite = rewrite,
                                  state = m_state](const Bytes& data) {
            CommandResult result = inner(data);
            // A failed or absent reply passes unchanged and does not use up the armed count.
            if (!result.reply || result.reply->first != status::OK) {
                return result;
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->armed > 0 && (!state->command || *state->command == command)) {
                --state->armed;
                result.reply->second = rewrite(std::move(result.reply->second));
            }
            return result;
        });
    }
}

// Replaces both the remaining count and the command filter of an earlier call; without a command,
// all wrapped commands draw on the same count.
void HostileReplies::arm(unsigned count, std::optional<uint8_t> command) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->armed = count;
    m_state->command = command;
}

}  // namespace emu
