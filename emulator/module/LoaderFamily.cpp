// The loader the module restarts into: APDU frames for its serial number, its
// version and the firmware update in summed 4,096-byte blocks. The module's own
// commands reach it too: it answers them as a module that runs its loader.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/management/WBFFirmwareImageLayout.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/Sum16.h"
#include "emulator/module/CommandFamilies.h"
#include "emulator/module/ModuleEmulator.h"

namespace emu {

namespace {

constexpr uint8_t kPrefix[5] = {'V', 'N', 'R', 'K', 0xC0};
constexpr size_t kPrefixSize = 7;  // prefix and 2-byte length
constexpr size_t kHeaderSize = 4;  // CLA INS P1 P2
constexpr size_t kBlockSize = 4096;
constexpr size_t kSerialReplySize = 16;

constexpr uint8_t kInsSerial = 0x30;
constexpr uint8_t kInsVersion = 0x31;
constexpr uint8_t kInsUpdate = 0x32;
constexpr uint8_t kInsClose = 0x33;
constexpr uint8_t kInsClear = 0x4F;

// The module status that tells the host that the module runs its loader.
constexpr uint8_t kLoaderRunning = 0xFA;

constexpr uint8_t kUpdateStart = 0x00;
constexpr uint8_t kUpdateBlock = 0x01;
constexpr uint8_t kUpdateEnd = 0x02;

namespace sw {
constexpr uint16_t OK = 0x9000;
constexpr uint16_t WRITE_FAILED = 0x6581;
constexpr uint16_t WRONG_LENGTH = 0x6700;
constexpr uint16_t NOT_ALLOWED = 0x6985;
constexpr uint16_t WRONG_DATA = 0x6A80;
constexpr uint16_t WRONG_P1P2 = 0x6B00;
constexpr uint16_t INS_UNKNOWN = 0x6D00;
constexpr uint16_t CLA_UNKNOWN = 0x6E00;
}  // namespace sw

struct Apdu {
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    Bytes data;
};

struct Answer {
    uint16_t sw = sw::OK;
    Bytes data;
};

Bytes replyFrame(const Answer& answer) {
    Bytes frame(kPrefix, kPrefix + sizeof(kPrefix));
    protocol::appendBE16(frame, answer.data.size() + 2);
    frame.insert(frame.end(), answer.data.begin(), answer.data.end());
    protocol::appendBE16(frame, answer.sw);
    return frame;
}

// The three forms the loader reads: header only, header and a 2-byte Le, header
// and a 2-byte Lc with exactly that much data.
bool parseApdu(const uint8_t* p, size_t length, Apdu& apdu) {
    if (length < kHeaderSize) {
        return false;
    }
    apdu.cla = p[0];
    apdu.ins = p[1];
    apdu.p1 = p[2];
    apdu.p2 = p[3];
    const size_t rest = length - kHeaderSize;
    if (rest == 0 || rest == 2) {
        return true;
    }
    if (rest < 2 || protocol::readBE16(p + kHeaderSize) != rest - 2) {
        return false;
    }
    apdu.data.assign(p + kHeaderSize + 2, p + length);
    return true;
}

// The version text at the head of an image built by the project's rule; empty
// when the image carries none.
std::string imageVersion(const Bytes& image) {
    if (image.size() < wbf_image::kHeadSize ||
        !std::equal(wbf_image::kMarker, wbf_image::kMarker + sizeof(wbf_image::kMarker),
                    image.begin())) {
        return "";
    }
    const char* text = reinterpret_cast<const char*>(image.data() + wbf_image::kVersionOffset);
    return std::string(text, strnlen(text, wbf_image::kVersionSize));
}

// One update as the loader receives it, and what it kept of the last ones.
class Loader {
  public:
    explicit Loader(ModuleCore& core) : m_core(core) {}

    FrameStep read(const Bytes& input) {
        FrameStep step;
        if (input.size() < kPrefixSize) {
            return step;
        }
        if (!std::equal(kPrefix, kPrefix + sizeof(kPrefix), input.begin())) {
            step.status = ParseStatus::Bad;
            step.consumed = input.size();
            step.reply = replyFrame({sw::WRONG_LENGTH, {}});
            return step;
        }
        const size_t length = protocol::readBE16(&input[5]);
        if (input.size() < kPrefixSize + length) {
            return step;
        }
        step.consumed = kPrefixSize + length;
        if (isModulePacket(&input[kPrefixSize], length)) {
            // A command of the module's own: the loader says that it runs instead.
            step.status = ParseStatus::Complete;
            step.reply = buildReplyFrame(kLoaderRunning, {}, nullptr);
            return step;
        }
        Apdu apdu;
        if (!parseApdu(&input[kPrefixSize], length, apdu)) {
            step.status = ParseStatus::Bad;
            step.reply = replyFrame({sw::WRONG_LENGTH, {}});
            return step;
        }
        step.status = ParseStatus::Complete;
        // Reply faults aimed at a command byte take the loader's instruction for it.
        step.command = apdu.ins;
        if (losesPowerAt(apdu)) {
            // No answer: the module is gone from the bus.
            m_core.requestRestart(RestartKind::PowerLoss);
            return step;
        }
        step.reply = replyFrame(answer(apdu));
        return step;
    }

    // From now on the n-th block (from 1) of every update is refused as a failed write,
    // which ends that update; none ends the fault.
    void refuseBlock(std::optional<unsigned> block) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refusedBlock = block;
    }

    // The module loses power when the n-th block (from 1) of an update comes.
    void unplugAtBlock(unsigned block) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unplugBlock = block;
    }

    std::string describe() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text = "ok updates " + std::to_string(m_updates) + " blocks " +
                           std::to_string(m_sums.size()) + " bad-sums " +
                           std::to_string(m_badSums) + " sums";
        for (size_t i = 0; i < m_sums.size(); ++i) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "%c%04x", i == 0 ? ' ' : ',', m_sums[i]);
            text += hex;
        }
        return text;
    }

  private:
    enum class Phase { Idle, Receiving, Ended };

    // The number, from 1, of the block that the update receives next.
    unsigned nextBlock() const { return static_cast<unsigned>(m_sums.size()) + 1; }

    bool losesPowerAt(const Apdu& apdu) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_unplugBlock || apdu.ins != kInsUpdate || apdu.p1 != kUpdateBlock ||
            m_phase != Phase::Receiving || nextBlock() != *m_unplugBlock) {
            return false;
        }
        m_unplugBlock.reset();
        return true;
    }

    Answer answer(const Apdu& apdu) {
        if (apdu.cla != 0x00) {
            return {sw::CLA_UNKNOWN, {}};
        }
        const ModuleIdentity id = m_core.identity();
        switch (apdu.ins) {
            case kInsSerial:
                return {sw::OK,
                        Bytes(id.serialNumber.begin(), id.serialNumber.begin() + kSerialReplySize)};
            case kInsVersion:
                return {sw::OK, Bytes(id.version.begin(), id.version.end())};
            case kInsUpdate:
                return update(apdu);
            case kInsClose:
                return close();
            case kInsClear:
                return clear();
            default:
                return {sw::INS_UNKNOWN, {}};
        }
    }

    Answer update(const Apdu& apdu) {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (apdu.p1) {
            case kUpdateStart:
                m_phase = Phase::Receiving;
                m_image.clear();
                m_sums.clear();
                return {};
            case kUpdateBlock:
                return block(apdu.data);
            case kUpdateEnd:
                if (m_phase != Phase::Receiving) {
                    return {sw::NOT_ALLOWED, {}};
                }
                m_phase = Phase::Ended;
                return {};
            default:
                return {sw::WRONG_P1P2, {}};
        }
    }

    // A block is its 4,096 bytes and their sum, high byte first; a wrong sum
    // ends the update, which starts again from its start command.
    Answer block(const Bytes& data) {
        if (m_phase != Phase::Receiving) {
            return {sw::NOT_ALLOWED, {}};
        }
        if (data.size() != kBlockSize + 2) {
            return {sw::WRONG_LENGTH, {}};
        }
        const uint16_t sent = protocol::readBE16(&data[kBlockSize]);
        if (protocol::sum16(data.data(), kBlockSize) != sent) {
            ++m_badSums;
            m_phase = Phase::Idle;
            return {sw::WRONG_DATA, {}};
        }
        if (m_refusedBlock && *m_refusedBlock == nextBlock()) {
            m_phase = Phase::Idle;
            return {sw::WRITE_FAILED, {}};
        }
        m_sums.push_back(sent);
        m_image.insert(m_image.end(), data.begin(), data.begin() + kBlockSize);
        return {};
    }

    // Closing a finished update installs the image: the module restarts and
    // reports the version the image carries.
    Answer close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_phase != Phase::Ended) {
            m_phase = Phase::Idle;
            return {};
        }
        m_phase = Phase::Idle;
        ++m_updates;
        const std::string version = imageVersion(m_image);
        if (!version.empty()) {
            ModuleIdentity id = m_core.identity();
            id.versionText = version;
            m_core.setIdentity(id);
        }
        m_core.requestRestart();
        return {};
    }

    Answer clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_phase = Phase::Idle;
        m_image.clear();
        return {};
    }

    ModuleCore& m_core;
    std::mutex m_mutex;
    Phase m_phase = Phase::Idle;
    Bytes m_image;
    std::vector<uint16_t> m_sums;  // of the blocks of the current or last update
    unsigned m_badSums = 0;
    unsigned m_updates = 0;
    std::optional<unsigned> m_refusedBlock;
    std::optional<unsigned> m_unplugBlock;
};

// A block number, from 1.
bool parseBlock(const std::string& text, unsigned& block) {
    return ControlCommands::parseNumber(text, 99999, block) && block >= 1;
}

// "refuse <n>", "refuse off" or "unplug <n>".
std::string setFault(Loader& loader, const std::vector<std::string>& args) {
    const std::string usage = "error usage: loader [refuse <block>|off | unplug <block>]";
    unsigned block = 0;
    if (args.size() != 2) {
        return usage;
    }
    if (args[0] == "refuse" && args[1] == "off") {
        loader.refuseBlock(std::nullopt);
    } else if (!parseBlock(args[1], block)) {
        return usage;
    } else if (args[0] == "refuse") {
        loader.refuseBlock(block);
    } else if (args[0] == "unplug") {
        loader.unplugAtBlock(block);
    } else {
        return usage;
    }
    return "ok";
}

}  // namespace

void installLoaderFamily(ModuleEmulator& module) {
    auto loader = std::make_shared<Loader>(module.core());
    module.core().setLoaderReader([loader](const Bytes& input) { return loader->read(input); });
    module.commands().addVerb("loader", [loader](const std::vector<std::string>& args) {
        return args.empty() ? loader->describe() : setFault(*loader, args);
    });
}

}  // namespace emu
