// The image-capture commands of the modules whose host does the matching: start a
// capture, read the captured frame, take a frame at once, and the three sensor
// parameters. Frames come from the synthetic fingerprint generator, one placement
// per touch of the presented finger.
#include "emulator/module/CaptureFamily.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "emulator/module/CommandFamilies.h"
#include "emulator/module/ModuleEmulator.h"
#include "emulator/synthetic/StableMath.h"
#include "emulator/synthetic/SynthRandom.h"
#include "emulator/synthetic/Touch.h"

namespace emu {

namespace {

constexpr uint8_t kCmdStartCapture = 0x20;
constexpr uint8_t kCmdReadCapture = 0x21;
constexpr uint8_t kCmdCaptureFrame = 0x22;
constexpr uint8_t kCmdReadParams = 0x46;
constexpr uint8_t kCmdWriteParams = 0x47;
constexpr uint8_t kCmdAbort = 0xF2;

// Capture answers.
constexpr uint8_t kWaiting = 0xE0;
constexpr uint8_t kBadImage = 0xE6;
constexpr uint8_t kNoFinger = 0xE7;
constexpr uint8_t kFingerOff = 0xEB;
constexpr uint8_t kNotCapturing = 0xFA;

constexpr size_t kParamCount = 3;
constexpr size_t kParamWriteSize = 16;
// What the sensor starts with: gain, exposure and threshold.
constexpr uint8_t kDefaultParams[kParamCount] = {0x20, 0x80, 0x08};

// The 64 x 80 sensor of the RA520 configurations; the host turns its frame a quarter
// and averages it down to 57 x 46 cells of 1920/1024 print pixels.
constexpr SensorFrame kRA520Raw{64, 80, 1920.0 / 1024.0 * 57.0 / 80.0};
// Square sensors of the image-capturing families, at the print's own resolution.
constexpr SensorFrame kSquare96{96, 96, 1.0};
constexpr SensorFrame kSquare160{160, 160, 1.0};

// Fingers drawn lately, kept because drawing one takes far longer than a touch.
constexpr size_t kFingerCacheSize = 16;

// The draws of an askew touch's placement, a stream apart from the generator's own.
constexpr uint64_t kAskewStream = 0x61736B6577;

// On the rim of the disc where users place a finger, turned as far as they turn it.
fpsynth::TouchPlacement rimPlacement(const fpsynth::Finger& finger, uint64_t seed,
                                     const fpsynth::TouchOptions& options) {
    fpsynth::Random random(fpsynth::seedOf(seed, kAskewStream));
    const double direction = random.uniform(-fpsynth::kPi, fpsynth::kPi);
    const double turn = random.uniform() < 0.5 ? -options.maxRotation : options.maxRotation;
    return {finger.touchX + options.spread * fpsynth::stableCos(direction),
            finger.touchY + options.spread * fpsynth::stableSin(direction), turn};
}

// A partial touch leaves a third to a half of the sensor uncovered; a pressed or dry one
// shows the skin at the wet or dry end of what real impressions vary by; an askew one is a
// pressed one at the far end of the pressure and the placement as well.
fpsynth::TouchOptions touchOptions(const fpsynth::Finger& finger, uint64_t seed,
                                   TouchQuality quality) {
    const bool wet = quality == TouchQuality::Pressed || quality == TouchQuality::Askew;
    const bool varied = wet || quality == TouchQuality::Dry;
    fpsynth::TouchOptions options =
        varied ? fpsynth::variedTouchOptions() : fpsynth::TouchOptions{};
    if (varied) {
        options.variation.moisture = wet ? 1.0 : -1.0;
    }
    if (quality == TouchQuality::Askew) {
        options.pressureMin = options.pressureMax;
        options.placement = rimPlacement(finger, seed, options);
    }
    if (quality == TouchQuality::Partial) {
        options.wholeCoverageShare = 0.0;
        options.coverageMin = 0.5;
        options.coverageMax = 0.65;
    }
    return options;
}

// One capture session of the module and the frame of the touch at hand.
class Capture {
  public:
    explicit Capture(ModuleEmulator& module) : m_module(module) {}

    CommandResult start() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_capturing = true;
        return CommandResult::answer(status::OK);
    }

    // Waiting while no finger lies on the sensor; each touch is read once, after
    // which the finger has to leave. The sensor is looked at under the lock that counts
    // the read, so a read counted after a touch has seen the finger.
    CommandResult read() {
        std::lock_guard<std::mutex> lock(m_mutex);
        const FingerprintFamily::Presence presence = m_module.fingers().presence();
        if (!m_capturing) {
            return CommandResult::answer(kNotCapturing);
        }
        ++m_reads;
        if (!presence.finger) {
            return CommandResult::answer(kWaiting);
        }
        if (m_delivered == presence.touch) {
            return CommandResult::answer(kFingerOff);
        }
        m_delivered = presence.touch;
        if (presence.quality == TouchQuality::Bad) {
            return CommandResult::answer(kBadImage);
        }
        return answerFrame(presence);
    }

    // A frame of what lies on the sensor now, captured or not.
    CommandResult frame(const Bytes& data) {
        if (data.size() != 1) {
            return CommandResult::answer(status::COMMON_ERROR);
        }
        const FingerprintFamily::Presence presence = m_module.fingers().presence();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!presence.finger) {
            return CommandResult::answer(kNoFinger);
        }
        return answerFrame(presence);
    }

    void stop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_capturing = false;
    }

    CommandResult readParams() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return CommandResult::answer(status::OK, Bytes(m_params, m_params + kParamCount));
    }

    CommandResult writeParams(const Bytes& data) {
        if (data.size() != kParamWriteSize) {
            return CommandResult::answer(status::COMMON_ERROR);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        std::copy(data.begin(), data.begin() + kParamCount, m_params);
        return CommandResult::answer(status::OK);
    }

    // A read answered while capturing shows that the host is polling for the touch.
    std::string describeReads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return "ok reads " + std::to_string(m_reads);
    }

    std::string describeParams() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text = "ok";
        for (uint8_t value : m_params) {
            text += ' ' + std::to_string(value);
        }
        return text;
    }

  private:
    CommandResult answerFrame(const FingerprintFamily::Presence& presence) {
        if (m_frameTouch != presence.touch || m_frame.empty()) {
            m_frame = newFrame(*presence.finger, presence.quality);
            m_frameTouch = presence.touch;
        }
        if (m_frame.empty()) {
            return CommandResult::answer(kBadImage);
        }
        return CommandResult::answer(status::OK, m_frame);
    }

    // A redundant touch lands where the finger's last one did.
    Bytes newFrame(const std::string& name, TouchQuality quality) {
        uint64_t& touches = m_touchesOf[name];
        if (quality != TouchQuality::Redundant || touches == 0) {
            ++touches;
        }
        const fpsynth::Finger* finger = fingerNamed(name);
        if (finger == nullptr) {
            return {};
        }
        return touchFrame(*finger, touchSeed(name, touches - 1), quality,
                          sensorFrameOf(m_module.identity().usb));
    }

    const fpsynth::Finger* fingerNamed(const std::string& name) {
        for (auto it = m_fingers.begin(); it != m_fingers.end(); ++it) {
            if (it->first == name) {
                m_fingers.splice(m_fingers.begin(), m_fingers, it);
                return &m_fingers.front().second;
            }
        }
        std::optional<fpsynth::Finger> finger = fpsynth::makeFinger(fingerSeed(name));
        if (!finger) {
            return nullptr;
        }
        m_fingers.emplace_front(name, std::move(*finger));
        if (m_fingers.size() > kFingerCacheSize) {
            m_fingers.pop_back();
        }
        return &m_fingers.front().second;
    }

    ModuleEmulator& m_module;
    std::mutex m_mutex;
    bool m_capturing = false;
    uint64_t m_reads = 0;                 // reads answered while capturing, over all captures
    std::optional<uint64_t> m_delivered;  // the touch whose frame the host has read
    std::optional<uint64_t> m_frameTouch;
    Bytes m_frame;
    std::map<std::string, uint64_t> m_touchesOf;                   // touches taken of each finger
    std::list<std::pair<std::string, fpsynth::Finger>> m_fingers;  // most recent first
    uint8_t m_params[kParamCount] = {kDefaultParams[0], kDefaultParams[1], kDefaultParams[2]};
};

}  // namespace

SensorFrame sensorFrameOf(const UsbIdentity& usb) {
    if (usb.vendorId == kCommon96Module.vendorId && usb.productId == kCommon96Module.productId) {
        return kSquare96;
    }
    if (usb.vendorId == kCommon160Module.vendorId && usb.productId == kCommon160Module.productId) {
        return kSquare160;
    }
    return kRA520Raw;
}

uint64_t fingerSeed(const std::string& finger) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : finger) {
        hash = (hash ^ c) * 0x100000001B3ull;
    }
    return hash;
}

uint64_t touchSeed(const std::string& finger, uint64_t index) {
    return fpsynth::seedOf(fingerSeed(finger), index);
}

Bytes touchFrame(const fpsynth::Finger& finger, uint64_t seed, TouchQuality quality,
                 const SensorFrame& sensor) {
    const fpsynth::SensorGeometry across{sensor.height, sensor.width, sensor.pitch};
    const std::optional<fpsynth::Touch> touch =
        fpsynth::takeTouch(finger, seed, across, touchOptions(finger, seed, quality));
    if (!touch) {
        return {};
    }
    Bytes frame(static_cast<size_t>(sensor.width) * sensor.height);
    for (int row = 0; row < sensor.height; ++row) {
        for (int column = 0; column < sensor.width; ++column) {
            frame[static_cast<size_t>(row) * sensor.width + column] = touch->image.at(row, column);
        }
    }
    return frame;
}

void installCaptureFamily(ModuleEmulator& module) {
    auto capture = std::make_shared<Capture>(module);
    ModuleCore& core = module.core();
    core.setHandler(kCmdStartCapture, [capture](const Bytes&) { return capture->start(); });
    core.setHandler(kCmdReadCapture, [capture](const Bytes&) { return capture->read(); });
    core.setHandler(kCmdCaptureFrame,
                    [capture](const Bytes& data) { return capture->frame(data); });
    core.setHandler(kCmdReadParams, [capture](const Bytes&) { return capture->readParams(); });
    core.setHandler(kCmdWriteParams,
                    [capture](const Bytes& data) { return capture->writeParams(data); });
    // An abort also ends the capture; the match-on-chip side answers it.
    ModuleCore::Handler abort = core.handler(kCmdAbort);
    core.setHandler(kCmdAbort, [capture, abort](const Bytes& data) {
        capture->stop();
        return abort ? abort(data) : CommandResult::answer(status::OK);
    });
    module.commands().addVerb("sensor-params", [capture](const std::vector<std::string>&) {
        return capture->describeParams();
    });
    module.commands().addVerb("capture-reads", [capture](const std::vector<std::string>&) {
        return capture->describeReads();
    });
}

}  // namespace emu
