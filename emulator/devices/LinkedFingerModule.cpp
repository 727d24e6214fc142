/*
 * Answers the block-wise image upload itself and passes other commands to the module emulator.
 * m_upload holds the image between commands: prepareBlocks() fills it, blockStep() serves pieces
 * of it, and the abort command drops it before going on to the module as well.
 */
#include "emulator/devices/LinkedFingerModule.h"

#include <algorithm>

#include "emulator/module/ModuleFrame.h"

namespace emu {

namespace {

constexpr uint8_t kCmdImage = 0x45;
constexpr uint8_t kCmdPrepareBlocks = 0x46;
constexpr uint8_t kCmdBlockStep = 0x47;
constexpr uint8_t kCmdAbort = 0xF2;
constexpr uint8_t kNoFinger = 0xE7;

}  // namespace

LinkedFingerModule::LinkedFingerModule(ModuleIdentity identity)
    : m_module(std::make_unique<ModuleEmulator>(identity)) {}

std::optional<Bytes> LinkedFingerModule::answer(const Bytes& command) {
    const uint8_t code = command.empty() ? 0 : command[0];
    if (code == kCmdPrepareBlocks) {
        return prepareBlocks();
    }
    if (code == kCmdBlockStep) {
        return blockStep(Bytes(command.begin() + 1, command.end()));
    }
    if (code == kCmdAbort) {
        m_upload.reset();
    }
    return m_module->answerBody(command);
}

Bytes LinkedFingerModule::prepareBlocks() {
    // Runs the module's own image command. The reply is OK even if that gave no image; blockStep()
    // then tries again and reports the missing finger.
    const CommandResult image = m_module->core().handler(kCmdImage)({});
    m_upload.reset();
    if (image.reply && image.reply->first == status::OK) {
        m_upload = image.reply->second;
    }
    return replyBody(status::OK);
}

Bytes LinkedFingerModule::blockStep(const Bytes& data) {
    if (data.size() != 2 || data[0] > 1) {
        return replyBody(status::COMMON_ERROR);
    }
    if (!m_upload) {
        // The finger may come after the upload was prepared.
        prepareBlocks();
    }
    if (!m_upload) {
        return replyBody(kNoFinger);
    }
    // Rounds up: 7000 bytes give (7000 + 3399) / 3400 = 3 blocks. Indexes run from 0, and block 2
    // is then only 200 bytes, from 6800 to 7000.
    const size_t blocks = (m_upload->size() + kBlockSize - 1) / kBlockSize;
    if (data[0] == 0) {
        return replyBody(status::OK, Bytes{static_cast<uint8_t>(blocks)});
    }
    if (data[1] >= blocks) {
        return replyBody(status::COMMON_ERROR);
    }
    const size_t from = data[1] * kBlockSize;
    const size_t to = std::min(m_upload->size(), from + kBlockSize);
    return replyBody(status::OK, Bytes(m_upload->begin() + static_cast<std::ptrdiff_t>(from),
                                       m_upload->begin() + static_cast<std::ptrdiff_t>(to)));
}

}  // namespace emu
