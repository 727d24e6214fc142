#ifndef EMULATOR_MODULE_MODULEEMULATOR_H
#define EMULATOR_MODULE_MODULEEMULATOR_H

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/module/ControlCommands.h"
#include "emulator/module/ModuleDevice.h"
#include "emulator/usb/EmulatedBus.h"

namespace emu {

class FingerprintFamily;
class HostileReplies;

// One emulated fingerprint module on the emulated USB bus: plugs it, acts on its
// restarts and timed replies, and offers the controls that tests and the control
// socket use. A state file, when given, keeps the module's identity across runs.
class ModuleEmulator {
  public:
    explicit ModuleEmulator(ModuleIdentity identity = ModuleIdentity(), std::string statePath = "");
    ~ModuleEmulator();
    ModuleEmulator(const ModuleEmulator&) = delete;
    ModuleEmulator& operator=(const ModuleEmulator&) = delete;

    usbemu::DeviceId deviceId() const;
    ModuleIdentity identity() const;
    void setIdentity(const ModuleIdentity& identity);
    bool inLoader() const;
    uint32_t commandCount(uint8_t command) const;

    // Faults on the module's next replies. Lost replies only of `command` when given,
    // from its `nth` reply on (from 1).
    void loseReplies(unsigned count, std::optional<uint8_t> command = std::nullopt,
                     unsigned nth = 1);
    void corruptReplyCrc(unsigned count);
    void slowNextReply(std::chrono::milliseconds delay);
    // The `count` replies to `command` from its `nth` (from 1) on each come `delay` late, and
    // those behind each of them too.
    void slowReply(std::chrono::milliseconds delay, uint8_t command, unsigned nth = 1,
                   unsigned count = 1);
    // The next `count` replies (to `command` alone when given, from its `nth` reply on)
    // are sent twice, the copy `gap` after the reply, both in order with the replies
    // behind them.
    void doubleReplies(unsigned count, std::optional<uint8_t> command = std::nullopt,
                       unsigned nth = 1, std::chrono::milliseconds gap = kDoubleReplyGap);
    // The `nth` reply (from 1) to `command` is held until the module has read `commands`
    // more commands, and goes just before the reply to the last of them; those behind it
    // wait for it.
    void holdReply(unsigned commands, uint8_t command, unsigned nth = 1);
    // The reply faults armed and not yet met (see ReplyFaults::pending).
    std::string pendingFaults();
    // How many slow replies a host read timed out waiting for before they came.
    unsigned slowRepliesGivenUp();
    // The next `count` successful replies that the host reads for sizes and contents
    // (of `command` alone when given) come well-formed but with hostile contents (see
    // HostileReplies); 0 ends the fault.
    void sendHostileReplies(unsigned count, std::optional<uint8_t> command = std::nullopt);
    // The next `count` claims of the module's interface while another handle holds it
    // wait for its release and then take it (usbemu::EmulatedBus::claimLate): a host
    // thread that came late.
    void claimLate(unsigned count);

    // Sends a reply frame now, after the command it answers (a held state request).
    // Not from inside a command handler, which answers through its result.
    void sendLateReply(Bytes frame);
    // Late replies go to `sink` instead of the bus: a module on another line.
    void setLateReplySink(std::function<void(Bytes frame)> sink);
    // For a module on another line: the plain reply body (status, then data) that the
    // command families give a plain command body; none when the module stays silent.
    std::optional<Bytes> answerBody(const Bytes& body);

    // The module leaves the bus; plug() brings it back at a new address.
    void unplug();
    void plug();

    // The firmware, for the command families, and the control commands they extend.
    ModuleCore& core() { return *m_core; }
    ControlCommands& commands() { return *m_commands; }
    // The fingers that touch the sensor and the enrolled slots.
    FingerprintFamily& fingers() { return *m_fingers; }
    // The state file ("" when the module keeps no state); families keep theirs beside it.
    const std::string& statePath() const { return m_statePath; }

  private:
    void plugAs(const ModuleIdentity& identity);
    // Plugged in, the module powers up as `identity`.
    void powerUpAs(const ModuleIdentity& identity);
    void runTimer();
    // After the to-loader command the module restarts as its loader; after a
    // finished update the loader restarts as the module. A loss of power takes it
    // off the bus.
    void restart(RestartKind kind);
    void restartAsLoader();
    void restartAsModule();
    // The firmware that runs becomes the loader; the module keeps its own USB identity.
    void runLoader();
    void save() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<ModuleCore> m_core;
    std::shared_ptr<ModuleDevice> m_device;
    std::unique_ptr<ControlCommands> m_commands;
    std::unique_ptr<FingerprintFamily> m_fingers;
    std::unique_ptr<HostileReplies> m_hostile;
    usbemu::DeviceId m_deviceId = 0;
    bool m_plugged = false;
    bool m_inLoader = false;
    UsbIdentity m_moduleUsb{};  // the module's own identity while its loader runs
    std::string m_statePath;
    std::function<void(Bytes frame)> m_lateReplySink;  // under m_mutex

    std::condition_variable m_wake;
    std::vector<ModuleDevice::Clock::time_point> m_wakeUps;
    RestartKind m_pendingRestart = RestartKind::None;
    bool m_stopping = false;
    std::thread m_timer;
};

}  // namespace emu

#endif
