/*
 * Runs one module on the emulated bus: it builds the core, the device and the command families,
 * plugs the device in and takes it through its restarts. The device's callbacks only leave wake-up
 * times and restart requests under m_mutex; the timer thread picks them up and acts on them with
 * the mutex released. A change of firmware unplugs the device, swaps the USB identity, saves the
 * state, resets the device and plugs it in again. The reply faults are armed through the bus's
 * update call, which hands over the device model.
 */
#include "emulator/module/ModuleEmulator.h"

#include <algorithm>
#include <utility>

#include "emulator/module/CommandFamilies.h"
#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/HostileReplies.h"
#include "emulator/module/ModuleStateFile.h"

namespace emu {

namespace {

// How long the module takes to restart once the answer before the restart is out.
constexpr std::chrono::milliseconds kRestartTime(50);

usbemu::EmulatedBus& bus() {
    return usbemu::EmulatedBus::instance();
}

}  // namespace

ModuleEmulator::ModuleEmulator(ModuleIdentity identity, std::string statePath)
    : m_statePath(std::move(statePath)) {
    bool inLoader = false;
    // When loading fails, the identity in hand is saved at once, so that the next run has a state
    // to load.
    if (!m_statePath.empty() && !loadModuleState(m_statePath, identity, &inLoader)) {
        saveModuleState(m_statePath, identity);
    }
    m_core = std::make_shared<ModuleCore>(identity);
    m_device = std::make_shared<ModuleDevice>(m_core);
    m_commands = std::make_unique<ControlCommands>(*this);
    // The families are handed this object, so the core, the device and the control commands have
    // to exist before them.
    installManagementFamily(*this);
    m_fingers = installFingerprintFamily(*this);
    installCaptureFamily(*this);
    installSecureFamily(*this);
    installLoaderFamily(*this);
    installFirmwareLogFamily(*this);
    installBootLoaderFamily(*this);
    m_hostile = std::make_unique<HostileReplies>(*m_core);
    m_device->setWakeUp([this](ModuleDevice::Clock::time_point when) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakeUps.push_back(when);
        m_wake.notify_all();
    });
    // The request comes from within the device's own handling, while a restart unplugs that
    // device, so it is left to the timer thread.
    m_device->setRestartRequest([this](RestartKind kind) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingRestart = kind;
        m_wake.notify_all();
    });
    // Has to come before plugAs, so that the module shows up with the loader's USB identity from
    // the start.
    if (inLoader) {
        runLoader();
    }
    plugAs(m_core->identity());
    m_timer = std::thread([this] { runTimer(); });
}

ModuleEmulator::~ModuleEmulator() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    // The timer thread has to end before the unplug, or a restart under way could plug the module
    // in again.
    m_timer.join();
    unplug();
}

void ModuleEmulator::plugAs(const ModuleIdentity& identity) {
    usbemu::DeviceId id = bus().plug(
        usbemu::vendorDevice(identity.usb.vendorId, identity.usb.productId, identity.interruptIn),
        m_device);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceId = id;
    m_plugged = true;
}

void ModuleEmulator::runTimer() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        // A restart goes ahead of the wake-ups. It sleeps and takes m_mutex itself, so the lock is
        // released around it.
        if (m_pendingRestart != RestartKind::None) {
            const RestartKind kind = std::exchange(m_pendingRestart, RestartKind::None);
            lock.unlock();
            restart(kind);
            lock.lock();
            continue;
        }
        if (m_wakeUps.empty()) {
            m_wake.wait(lock);
            continue;
        }
        // A copy: the list may grow, and move, while the wait has the lock released.
        const auto next = *std::min_element(m_wakeUps.begin(), m_wakeUps.end());
        // A new wake-up or request ends the wait early, and the loop chooses again: while it waits
        // for a time 2 s away, one 50 ms away can arrive and goes first.
        if (m_wake.wait_until(lock, next) == std::cv_status::timeout) {
            // Only this thread removes entries, so the time is still in the list. Of two equal
            // times one is erased, and the other fires on the next turn.
            m_wakeUps.erase(std::find(m_wakeUps.begin(), m_wakeUps.end(), next));
            usbemu::DeviceId id = m_deviceId;
            // onWakeUp may call the restart callback, which locks m_mutex; holding it here would
            // deadlock.
            lock.unlock();
            // Lets a transfer that waits for the held reply ask again, and a restart that
            // waited for its answer to be taken come.
            bus().update(id, [this](usbemu::DeviceModel&) { m_device->onWakeUp(); });
            lock.lock();
        }
    }
}

void ModuleEmulator::restart(RestartKind kind) {
    if (kind == RestartKind::PowerLoss) {
        // The firmware that runs stays as it is, so a later plug() brings back the same one,
        // loader or module.
        unplug();
        return;
    }
    std::this_thread::sleep_for(kRestartTime);
    if (m_core->runningLoader()) {
        restartAsModule();
    } else {
        restartAsLoader();
    }
}

void ModuleEmulator::restartAsLoader() {
    unplug();
    runLoader();
    // Saved after the switch, so that a run that ends here starts again in the loader.
    save();
    powerUpAs(m_core->identity());
}

void ModuleEmulator::runLoader() {
    ModuleIdentity loader = m_core->identity();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Keeps the module's own USB identity before the loader's replaces it. Called while the
        // loader already runs, this would store the loader's identity as the module's.
        m_moduleUsb = loader.usb;
        m_inLoader = true;
    }
    loader.usb = kModuleLoader;
    m_core->setIdentity(loader);
    m_core->setRunningLoader(true);
}

void ModuleEmulator::restartAsModule() {
    unplug();
    ModuleIdentity module = m_core->identity();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the USB identity is swapped back; whatever else changed in the identity while the
        // loader ran is kept.
        module.usb = m_moduleUsb;
        m_inLoader = false;
    }
    m_core->setIdentity(module);
    m_core->setRunningLoader(false);
    save();
    powerUpAs(module);
}

void ModuleEmulator::powerUpAs(const ModuleIdentity& identity) {
    // A device that comes back on the bus, as the same firmware or another, starts afresh:
    // no reply or half-read frame of before survives. Off the bus nothing else reaches the
    // device model.
    m_device->onReset();
    plugAs(identity);
}

usbemu::DeviceId ModuleEmulator::deviceId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceId;
}

ModuleIdentity ModuleEmulator::identity() const {
    return m_core->identity();
}

void ModuleEmulator::setIdentity(const ModuleIdentity& identity) {
    // New USB ids reach the bus at the next plug-in, when plugAs hands them over.
    m_core->setIdentity(identity);
    save();
}

bool ModuleEmulator::inLoader() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inLoader;
}

uint32_t ModuleEmulator::commandCount(uint8_t command) const {
    return m_core->commandCount(command);
}

void ModuleEmulator::loseReplies(unsigned count, std::optional<uint8_t> command, unsigned nth) {
    bus().update(deviceId(), [count, command, nth](usbemu::DeviceModel& model) {
        ReplyFaults& faults = static_cast<ModuleDevice&>(model).faults();
        if (command) {
            // Counts from 1 turn into replies to skip: nth 3 with count 2 lets two pass and loses
            // the third and fourth, and nth 0 acts as 1. An aimed fault replaces the one armed for
            // that command, while the general count below adds up.
            faults.lostRepliesTo[*command] = AimedFault{nth > 0 ? nth - 1 : 0, count, {}};
        } else {
            faults.lostReplies += count;
        }
    });
}

void ModuleEmulator::corruptReplyCrc(unsigned count) {
    bus().update(deviceId(), [count](usbemu::DeviceModel& model) {
        static_cast<ModuleDevice&>(model).faults().corruptedCrcs += count;
    });
}

void ModuleEmulator::slowNextReply(std::chrono::milliseconds delay) {
    bus().update(deviceId(), [delay](usbemu::DeviceModel& model) {
        // Replaces a delay still waiting for its reply, and zero disarms it.
        static_cast<ModuleDevice&>(model).faults().slowReplyDelay = delay;
    });
}

void ModuleEmulator::slowReply(std::chrono::milliseconds delay, uint8_t command, unsigned nth,
                               unsigned count) {
    bus().update(deviceId(), [delay, command, nth, count](usbemu::DeviceModel& model) {
        static_cast<ModuleDevice&>(model).faults().slowRepliesTo[command] =
            AimedFault{nth > 0 ? nth - 1 : 0, count, delay};
    });
}

void ModuleEmulator::holdReply(unsigned commands, uint8_t command, unsigned nth) {
    bus().update(deviceId(), [commands, command, nth](usbemu::DeviceModel& model) {
        // The hold hits a single reply, so its count is fixed at 1.
        AimedFault fault{nth > 0 ? nth - 1 : 0, 1, {}};
        fault.commands = commands;
        static_cast<ModuleDevice&>(model).faults().heldRepliesTo[command] = fault;
    });
}

void ModuleEmulator::doubleReplies(unsigned count, std::optional<uint8_t> command, unsigned nth,
                                   std::chrono::milliseconds gap) {
    bus().update(deviceId(), [count, command, nth, gap](usbemu::DeviceModel& model) {
        ReplyFaults& faults = static_cast<ModuleDevice&>(model).faults();
        if (command) {
            faults.doubledRepliesTo[*command] = AimedFault{nth > 0 ? nth - 1 : 0, count, {}, gap};
        } else {
            faults.doubledReplies += count;
            // The gap is shared by the general doublings still to come, so a later call changes it
            // for those armed earlier too.
            faults.doubledReplyGap = gap;
        }
    });
}

std::string ModuleEmulator::pendingFaults() {
    std::string pending;
    bus().update(deviceId(), [&pending](usbemu::DeviceModel& model) {
        pending = static_cast<ModuleDevice&>(model).faults().pending();
    });
    return pending;
}

unsigned ModuleEmulator::slowRepliesGivenUp() {
    unsigned count = 0;
    bus().update(deviceId(), [&count](usbemu::DeviceModel& model) {
        count = static_cast<ModuleDevice&>(model).faults().slowRepliesGivenUp;
    });
    return count;
}

void ModuleEmulator::claimLate(unsigned count) {
    bus().claimLate(deviceId(), count);
}

void ModuleEmulator::sendHostileReplies(unsigned count, std::optional<uint8_t> command) {
    m_hostile->arm(count, command);
}

void ModuleEmulator::setLateReplySink(std::function<void(Bytes frame)> sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateReplySink = std::move(sink);
}

void ModuleEmulator::sendLateReply(Bytes frame) {
    std::function<void(Bytes frame)> sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The sink is copied under the lock and called outside it, so that it may call back into
        // the emulator.
        sink = m_lateReplySink;
    }
    if (sink) {
        sink(std::move(frame));
        return;
    }
    // The command is not passed on, so faults aimed at one command miss a late reply and only the
    // general ones apply.
    bus().update(deviceId(), [&frame](usbemu::DeviceModel& model) {
        static_cast<ModuleDevice&>(model).queueLateReply(std::move(frame));
    });
}

void ModuleEmulator::unplug() {
    usbemu::DeviceId id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_plugged) {
            return;
        }
        // Testing and clearing the flag under one lock keeps the timer thread and another caller
        // from both unplugging the same device.
        m_plugged = false;
        id = m_deviceId;
    }
    bus().unplug(id);
}

void ModuleEmulator::plug() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_plugged) {
            return;
        }
    }
    // The core's identity is that of the firmware that runs, so a module unplugged in its loader
    // comes back as the loader.
    powerUpAs(m_core->identity());
}

// The file keeps the module's own USB identity, also while its loader runs.
void ModuleEmulator::save() const {
    if (m_statePath.empty()) {
        return;
    }
    ModuleIdentity identity = m_core->identity();
    bool inLoader = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        inLoader = m_inLoader;
        // The flag and the kept USB identity are read under one lock, so that they belong
        // together.
        if (inLoader) {
            identity.usb = m_moduleUsb;
        }
    }
    saveModuleState(m_statePath, identity, inLoader);
}

std::optional<Bytes> ModuleEmulator::answerBody(const Bytes& body) {
    if (body.empty()) {
        return Bytes{status::COMMAND_INVALID};
    }
    const ModuleCore::Handler handler = core().handler(body[0]);
    if (!handler) {
        return Bytes{status::COMMAND_INVALID};
    }
    // The first byte chooses the handler and the rest is its data: 30 01 calls the handler of 0x30
    // with 01. The reply does not pass through ModuleDevice, so its reply faults do not touch it.
    const CommandResult result = handler(Bytes(body.begin() + 1, body.end()));
    if (result.frame) {
        // A reply frame the family built itself: its plain body.
        const Bytes packet = replyFramePacket(*result.frame);
        HostPacket plain;
        // Read without channel keys; a packet that does not parse whole counts as silence.
        if (parsePacket(packet.data(), packet.size(), std::nullopt, plain) !=
            ParseStatus::Complete) {
            return std::nullopt;
        }
        return plain.body;
    }
    if (!result.reply) {
        return std::nullopt;
    }
    return replyBody(result.reply->first, result.reply->second);
}

}  // namespace emu
