// The boot loader in the sensor chip, which a module presents once its firmware is
// erased. It reads raw frames without envelope: open, prepare, data frames that
// carry the image in order at addresses from 0x80000000, close. A good answer is
// 00 00, a refused frame 01 00.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/protocol/Sum16.h"
#include "emulator/module/CommandFamilies.h"
#include "emulator/module/ModuleEmulator.h"

namespace emu {

namespace {

constexpr uint8_t kOpen = 0x10;
constexpr uint8_t kPrepare = 0x22;
constexpr uint8_t kData = 0x21;
constexpr uint8_t kClose = 0x12;

constexpr uint8_t kPreparation[] = {0x22, 0x00, 0x00, 0x00, 0x80, 0x00,
                                    0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
constexpr size_t kDataHeaderSize = 10;
constexpr uint32_t kImageBase = 0x80000000u;
// The sensor's flash holds no more than this.
constexpr size_t kFlashSize = 1024 * 1024;

const Bytes kGood{0x00, 0x00};
const Bytes kRefused{0x01, 0x00};

uint32_t readLittle(const Bytes& bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i > 0; --i) {
        value = value << 8 | bytes[at + i - 1];
    }
    return value;
}

// How many bytes the frame at the front of `input` takes; 0 while more must come,
// and the whole input for a frame the loader does not know.
size_t frameSize(const Bytes& input) {
    switch (input[0]) {
        case kOpen:
            return 1;
        case kClose:
            return input.size() < 2 ? 0 : 2;
        case kPrepare:
            return input.size() < sizeof(kPreparation) ? 0 : sizeof(kPreparation);
        case kData: {
            if (input.size() < kDataHeaderSize) {
                return 0;
            }
            const size_t size = kDataHeaderSize + readLittle(input, 6, 2);
            return input.size() < size ? 0 : size;
        }
        default:
            return input.size();
    }
}

class BootLoader {
  public:
    FrameStep read(const Bytes& input) {
        FrameStep step;
        if (input.empty()) {
            return step;
        }
        step.consumed = frameSize(input);
        if (step.consumed == 0) {
            return step;
        }
        step.status = ParseStatus::Complete;
        step.reply = answer(Bytes(input.begin(), input.begin() + step.consumed));
        return step;
    }

    // The next frame whose first byte is `kind` is refused (01 00) or gets no answer.
    void refuse(uint8_t kind, bool silent) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refuse = kind;
        m_silent = silent;
    }

    std::string describe() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text = "ok downloads " + std::to_string(m_downloads) + " frames";
        for (size_t i = 0; i < m_frames.size(); ++i) {
            char entry[32];
            std::snprintf(entry, sizeof(entry), "%c%08x:%u", i == 0 ? ' ' : ',', m_frames[i].first,
                          m_frames[i].second);
            text += entry;
        }
        char sum[16];
        std::snprintf(sum, sizeof(sum), " sum %04x",
                      protocol::sum16(m_image.data(), m_image.size()));
        return text + " bytes " + std::to_string(m_image.size()) + sum;
    }

  private:
    enum class Phase { Idle, Open, Prepared };

    std::optional<Bytes> answer(const Bytes& frame) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refuse && *m_refuse == frame[0]) {
            m_refuse.reset();
            if (m_silent) {
                return std::nullopt;
            }
            return kRefused;
        }
        switch (frame[0]) {
            case kOpen:
                m_phase = Phase::Open;
                return kGood;
            case kPrepare:
                if (m_phase != Phase::Open ||
                    !std::equal(frame.begin(), frame.end(), kPreparation)) {
                    return kRefused;
                }
                m_phase = Phase::Prepared;
                m_frames.clear();
                m_image.clear();
                return kGood;
            case kData:
                return data(frame);
            case kClose:
                if (frame[1] != 0x01) {
                    return kRefused;
                }
                m_downloads += m_phase == Phase::Prepared ? 1 : 0;
                m_phase = Phase::Idle;
                return kGood;
            default:
                return kRefused;
        }
    }

    // Blocks land one after the other; a gap, an overlap or a full flash is refused.
    Bytes data(const Bytes& frame) {
        const uint32_t address = readLittle(frame, 1, 4);
        const size_t length = frame.size() - kDataHeaderSize;
        if (m_phase != Phase::Prepared || frame[5] != 0x01 || readLittle(frame, 8, 2) != 0 ||
            address != kImageBase + m_image.size() || m_image.size() + length > kFlashSize) {
            return kRefused;
        }
        m_frames.emplace_back(address, static_cast<unsigned>(length));
        m_image.insert(m_image.end(), frame.begin() + kDataHeaderSize, frame.end());
        return kGood;
    }

    std::mutex m_mutex;
    Phase m_phase = Phase::Idle;
    std::vector<std::pair<uint32_t, unsigned>> m_frames;  // address and length, in order
    Bytes m_image;
    unsigned m_downloads = 0;
    std::optional<uint8_t> m_refuse;
    bool m_silent = false;
};

std::optional<uint8_t> frameKind(const std::string& name) {
    if (name == "open") {
        return kOpen;
    }
    if (name == "prepare") {
        return kPrepare;
    }
    if (name == "data") {
        return kData;
    }
    if (name == "close") {
        return kClose;
    }
    return std::nullopt;
}

}  // namespace

void installBootLoaderFamily(ModuleEmulator& module) {
    auto loader = std::make_shared<BootLoader>();
    module.core().setBootLoaderReader([loader](const Bytes& input) { return loader->read(input); });
    module.commands().addVerb("boot-loader", [loader](const std::vector<std::string>& args) {
        if (args.empty()) {
            return loader->describe();
        }
        const std::optional<uint8_t> kind = args.size() == 2 ? frameKind(args[1]) : std::nullopt;
        if ((args[0] != "refuse" && args[0] != "mute") || !kind) {
            return std::string("error usage: boot-loader [refuse|mute open|prepare|data|close]");
        }
        loader->refuse(*kind, args[0] == "mute");
        return std::string("ok");
    });
}

}  // namespace emu
