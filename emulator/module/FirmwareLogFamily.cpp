#include "emulator/module/FirmwareLogFamily.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "emulator/module/CommandFamilies.h"
#include "emulator/module/ModuleEmulator.h"

namespace emu {

namespace {

constexpr uint8_t kCmdWriteSerial = 0xA2;
constexpr uint8_t kCmdReadLog = 0xA4;
constexpr size_t kWrittenSerialSize = 16;
constexpr size_t kReadLogRequestSize = 4;

// The firmware log: reads at an offset (16-bit big-endian offset and length) answer
// what the log holds there, which is less than asked at its end.
class FirmwareLog {
  public:
    CommandResult read(const Bytes& data) {
        if (data.size() != kReadLogRequestSize) {
            return CommandResult::answer(status::COMMAND_INVALID);
        }
        const size_t offset = (static_cast<size_t>(data[0]) << 8) | data[1];
        const size_t length = (static_cast<size_t>(data[2]) << 8) | data[3];
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reads;
        m_lastOffset = offset;
        const size_t end = std::min(offset + length, m_size);
        Bytes reply;
        for (size_t i = offset; i < end; ++i) {
            reply.push_back(firmwareLogByte(i));
        }
        return CommandResult::answer(status::OK, reply);
    }

    // "firmware-log [<size>]": sets how many bytes the log holds; answers
    // "ok size <n> reads <n> last-offset <n>".
    std::string control(const std::vector<std::string>& args) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!args.empty()) {
            const unsigned long size = std::stoul(args[0]);
            if (size > kFirmwareLogRoom) {
                return "error size";
            }
            m_size = size;
        }
        return "ok size " + std::to_string(m_size) + " reads " + std::to_string(m_reads) +
               " last-offset " + std::to_string(m_lastOffset);
    }

  private:
    std::mutex m_mutex;
    size_t m_size = kFirmwareLogRoom;
    size_t m_reads = 0;
    size_t m_lastOffset = 0;
};

// The serial number's first 16 bytes, written back by the host.
CommandResult writeSerial(ModuleCore& core, const Bytes& data) {
    if (data.size() != kWrittenSerialSize) {
        return CommandResult::answer(status::COMMAND_INVALID);
    }
    ModuleIdentity identity = core.identity();
    std::copy(data.begin(), data.end(), identity.serialNumber.begin());
    core.setIdentity(identity);
    return CommandResult::answer(status::OK);
}

}  // namespace

void installFirmwareLogFamily(ModuleEmulator& module) {
    ModuleCore& core = module.core();
    auto log = std::make_shared<FirmwareLog>();
    core.setHandler(kCmdReadLog, [log](const Bytes& data) { return log->read(data); });
    core.setHandler(kCmdWriteSerial,
                    [&core](const Bytes& data) { return writeSerial(core, data); });
    module.commands().addVerb("firmware-log", [log](const std::vector<std::string>& args) {
        try {
            return log->control(args);
        } catch (const std::exception&) {
            return std::string("error size");
        }
    });
}

}  // namespace emu
