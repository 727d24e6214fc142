#ifndef EMULATOR_MODULE_MODULECORE_H
#define EMULATOR_MODULE_MODULECORE_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "emulator/module/ModuleFrame.h"
#include "emulator/module/ModuleIdentity.h"

namespace emu {

// Module statuses, as the first byte of a reply body.
namespace status {
constexpr uint8_t OK = 0x00;
constexpr uint8_t COMMON_ERROR = 0xF2;
constexpr uint8_t COMMAND_INVALID = 0xFC;
constexpr uint8_t CRC_ERROR = 0xFF;
}  // namespace status

// What a command handler answers. `reply` and `frame` empty mean the command is
// output-only (or its answer comes later).
struct CommandResult {
    std::optional<std::pair<uint8_t, Bytes>> reply;
    // A reply frame the handler built itself, e.g. the late answer of an earlier command.
    std::optional<Bytes> frame;
    static CommandResult answer(uint8_t st, Bytes data = {}) {
        return CommandResult{std::make_pair(st, std::move(data)), std::nullopt};
    }
    static CommandResult none() { return CommandResult{}; }
    static CommandResult built(Bytes frame) {
        return CommandResult{std::nullopt, std::move(frame)};
    }
};

// What the firmware asks for once the frame it handles is done with: a restart as its
// other firmware (the loader, or the module after an update), or a loss of power, after
// which it is off the bus until it is plugged in again.
enum class RestartKind { None, OtherFirmware, PowerLoss };

// What the firmware made of the bytes at the front of the host's input.
struct FrameStep {
    ParseStatus status = ParseStatus::NeedMore;
    size_t consumed = 0;             // bytes of the input that the frame took
    std::optional<Bytes> reply;      // none for output-only commands
    std::optional<uint8_t> command;  // of a module packet read whole
};

// The firmware of one module: it turns host frames into reply frames. Later
// command families register their handlers on it.
class ModuleCore {
  public:
    using Handler = std::function<CommandResult(const Bytes& data)>;
    // A firmware that reads frames of its own kind (the loader's APDU frames).
    using FrameReader = std::function<FrameStep(const Bytes& input)>;

    explicit ModuleCore(ModuleIdentity identity);

    // Reads and answers the frame at the front of the input, by the firmware that runs.
    FrameStep readFrame(const Bytes& input);
    // Handles one complete host frame; nothing comes back for output-only commands.
    std::optional<Bytes> handleFrame(const HostPacket& packet);
    // Reply to a frame the module could not read.
    Bytes badFrameReply() const;

    void setHandler(uint8_t command, Handler handler);
    // The handler of `command` (empty when none), e.g. for a wrapper that watches it.
    Handler handler(uint8_t command) const;
    // While the module runs its loader, the loader's reader takes the host's bytes.
    void setLoaderReader(FrameReader reader);
    // A module that answers as the sensor's boot loader reads the host's bytes with
    // this reader alone.
    void setBootLoaderReader(FrameReader reader);
    void setRunningLoader(bool running);
    bool runningLoader() const;

    ModuleIdentity identity() const;
    void setIdentity(const ModuleIdentity& identity);
    std::optional<ChannelKeys> channelKeys() const;
    // Inside a handler: the keys its reply travels under (none for a plain command),
    // for a family that answers the command later.
    std::optional<ChannelKeys> replyKeys() const;
    // The key installed by a command applies from the next command on.
    void setChannelKeys(const ChannelKeys& keys);

    // The firmware asks to restart once the current reply is out.
    void requestRestart(RestartKind kind = RestartKind::OtherFirmware);

    // The kind asked for since the last call; None when nothing was asked.
    RestartKind takeRestartRequest();
    // A restart clears the channel, as a power cycle does.
    void restart();

    uint32_t commandCount(uint8_t command) const;

  private:
    // Handlers run under this lock and may call back into the core.
    mutable std::recursive_mutex m_mutex;
    ModuleIdentity m_identity;
    std::optional<ChannelKeys> m_channel;
    std::optional<ChannelKeys> m_replyKeys;
    RestartKind m_restartRequested = RestartKind::None;
    bool m_runningLoader = false;
    FrameReader m_loaderReader;
    FrameReader m_bootLoaderReader;
    std::map<uint8_t, Handler> m_handlers;
    std::map<uint8_t, uint32_t> m_commandCounts;
};

}  // namespace emu

#endif
