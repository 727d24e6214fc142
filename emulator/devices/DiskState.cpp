/*
 * Carries out the framed commands of the emulated disk: PINs, enrolled fingers and the name area.
 * The command byte selects a method, which checks its data, changes the maps and returns a status.
 * Enrolment and verification only start with a command; later polls move them on, depending on the
 * finger present, and end them. A verified PIN opens enrolment and deletion, and the slots matched
 * by a verification can be queried afterwards.
 */
#include "emulator/devices/DiskState.h"

#include <algorithm>

#include "COSAPI/protocol/ProtocolBytes.h"

namespace emu {

namespace {

constexpr uint8_t kAnswerBit = 0x80;
constexpr uint8_t kSeparator = 0xFF;

// The disk answers with the command byte and bit 7 set.
DiskAnswer reply(uint8_t command, uint8_t status, Bytes data = {}) {
    return DiskAnswer{static_cast<uint8_t>(command | kAnswerBit), status, std::move(data)};
}

}  // namespace

// Reads the sizes and serial from m_setup, as the parameter has been moved from. The flash holds a
// length byte and then the serial, cut to 31 bytes: a 40-byte serial is stored as 31 and its first
// 31 bytes. Flash outside it stays at FF.
DiskState::DiskState(DiskSetup setup)
    : m_setup(std::move(setup)), m_names(kNameArea, 0x00), m_flash(kFlashSize, 0xFF) {
    m_blocks.sectors = m_setup.blockSectors;
    m_iso.sectors = m_setup.isoSectors;
    const size_t n = std::min<size_t>(m_setup.serial.size(), 31);
    m_flash[kSerialAddress] = static_cast<uint8_t>(n);
    std::copy(m_setup.serial.begin(), m_setup.serial.begin() + n,
              m_flash.begin() + kSerialAddress + 1);
}

// Replacing a PIN also refills its tries and drops its verified mark.
void DiskState::setPin(uint8_t type, Bytes value) {
    m_pins[type] = Pin{std::move(value), m_setup.pinRetries, false};
}

uint8_t DiskState::retries(uint8_t type) const {
    const auto pin = m_pins.find(type);
    // An unknown type reports 0, the same as a PIN with no tries left.
    return pin == m_pins.end() ? 0 : pin->second.retries;
}

std::optional<int> DiskState::fingerIn(uint8_t slot) const {
    const auto finger = m_fingers.find(slot);
    return finger == m_fingers.end() ? std::nullopt : std::optional<int>(finger->second);
}

DiskAnswer DiskState::answer(const DiskCommand& command) {
    const uint8_t c = command.command;
    const Bytes& data = command.data;
    switch (c) {
        case 0x01:
            return startEnrolment(c, data);
        case 0x02:
            return startVerification(c);
        case 0x03:
            return deleteFingers(c, data);
        case 0x04:
            // Cancelling leaves the touch count alone, since the next enrolment resets it.
            m_operation = Operation::None;
            return reply(c, OK);
        case 0x05:
            return listFingers(c);
        case 0x07:
            return reply(c, OK);
        case 0x51:
            return pinState(c, data);
        case 0x52:
            return pinInfo(c, data);
        case 0x53:
            return verifyPin(c, data);
        case 0x54:
            return changePin(c, data);
        case 0x56:
            return readNames(c, data);
        case 0x57:
            return writeNames(c, data);
        case 0x58:
            // Without type bytes this command is answered as invalid.
            if (m_setup.pinTypeByte) {
                return reloadPin(c, data);
            }
            break;
        default:
            break;
    }
    return reply(c, COMMAND_INVALID);
}

// The low half of the byte tells a PIN (type in the high half) from a finger slot.
DiskAnswer DiskState::pinState(uint8_t command, const Bytes& data) {
    if (data.size() != 1) {
        return reply(command, IN_DATA_INVALID);
    }
    // 0x30 asks for finger slot 3, 0x31 for the PIN of type 3.
    const uint8_t which = data[0] >> 4;
    if ((data[0] & 0x0F) == 0) {
        return fingerState(command, which);
    }
    const auto pin = m_pins.find(which);
    const bool verified = pin != m_pins.end() && pin->second.verified;
    return reply(command, verified ? OK : PIN_VERIFY_FAIL);
}

DiskAnswer DiskState::pinInfo(uint8_t command, const Bytes& data) {
    if (data.size() != (m_setup.pinTypeByte ? 1u : 0u)) {
        return reply(command, IN_DATA_INVALID);
    }
    const auto pin = m_pins.find(m_setup.pinTypeByte ? data[0] : 0);
    if (pin == m_pins.end()) {
        // The first byte is 01 when there is no such PIN and 00 when there is; the second gives
        // the tries left.
        return reply(command, OK, {0x01, 0x00});
    }
    return reply(command, OK, {0x00, pin->second.retries});
}

DiskAnswer DiskState::verifyPin(uint8_t command, const Bytes& data) {
    if (m_setup.pinTypeByte && data.empty()) {
        return reply(command, IN_DATA_INVALID);
    }
    const size_t skip = m_setup.pinTypeByte ? 1 : 0;
    // Without a type byte the whole data is the value, checked against the PIN of type 0.
    return checkPin(command, skip != 0 ? data[0] : 0, Bytes(data.begin() + skip, data.end()));
}

DiskAnswer DiskState::changePin(uint8_t command, const Bytes& data) {
    const size_t skip = m_setup.pinTypeByte ? 1 : 0;
    // The first FF ends the old value, so an old PIN containing FF cannot be given, while the new
    // one may contain it. With type bytes, 01 31 32 FF 33 34 changes PIN 1 from 31 32 to 33 34.
    // The min keeps the search start inside empty data.
    const auto separator =
        std::find(data.begin() + std::min(skip, data.size()), data.end(), kSeparator);
    if (data.size() < skip || separator == data.end() || separator + 1 == data.end()) {
        return reply(command, IN_DATA_INVALID);
    }
    const uint8_t type = skip != 0 ? data[0] : 0;
    // The old value goes through the same check as a verification, so a wrong one costs a try and
    // a right one leaves the PIN verified.
    DiskAnswer checked = checkPin(command, type, Bytes(data.begin() + skip, separator));
    if (checked.status == OK) {
        m_pins[type].value.assign(separator + 1, data.end());
    }
    return checked;
}

// The new user PIN needs another PIN verified first.
DiskAnswer DiskState::reloadPin(uint8_t command, const Bytes& data) {
    if (data.size() < 2 || m_pins.count(data[0]) == 0) {
        return reply(command, IN_DATA_INVALID);
    }
    // The PIN being replaced does not count, even if it is verified itself.
    const bool other = std::any_of(m_pins.begin(), m_pins.end(), [&](const auto& pin) {
        return pin.first != data[0] && pin.second.verified;
    });
    if (!other) {
        return reply(command, STATE);
    }
    setPin(data[0], Bytes(data.begin() + 1, data.end()));
    return reply(command, OK);
}

// A PIN without tries left answers STATE, which the verify and change commands'
// answer bytes (D3, D4) turn into "locked".
DiskAnswer DiskState::checkPin(uint8_t command, uint8_t type, const Bytes& value) {
    const auto found = m_pins.find(type);
    if (found == m_pins.end()) {
        return reply(command, IN_DATA_INVALID);
    }
    Pin& pin = found->second;
    // With 5 tries, the fifth wrong value still answers PIN_VERIFY_FAIL; from the sixth on, even
    // the right value gets STATE.
    if (pin.retries == 0) {
        return reply(command, STATE);
    }
    if (value != pin.value) {
        --pin.retries;
        pin.verified = false;
        return reply(command, PIN_VERIFY_FAIL);
    }
    // Success restores all tries, so only wrong values in a row use them up.
    pin.retries = m_setup.pinRetries;
    pin.verified = true;
    return reply(command, OK);
}

bool DiskState::anyPinVerified() const {
    // A disk without PINs counts as verified, otherwise no finger could be enrolled on it.
    return m_pins.empty() || std::any_of(m_pins.begin(), m_pins.end(),
                                         [](const auto& pin) { return pin.second.verified; });
}

std::optional<uint8_t> DiskState::freeSlot() const {
    for (uint8_t slot = 0; slot < m_setup.fingerSlots; ++slot) {
        if (m_fingers.count(slot) == 0) {
            return slot;
        }
    }
    return std::nullopt;
}

// Without a verified PIN the answer byte 81 with STATE means "PIN needed".
DiskAnswer DiskState::startEnrolment(uint8_t command, const Bytes& data) {
    if (!anyPinVerified()) {
        return reply(command, STATE);
    }
    // With 10 slots, 0 to 9 are accepted. A named slot may be taken already; its finger is
    // replaced when the enrolment completes.
    if (data.size() > 1 || (data.size() == 1 && data[0] >= m_setup.fingerSlots)) {
        return reply(command, IN_DATA_INVALID);
    }
    // Empty data asks for the lowest free slot.
    m_enrolSlot = data.empty() ? freeSlot() : std::optional<uint8_t>(data[0]);
    if (!m_enrolSlot) {
        return reply(command, STORAGE_FULL);
    }
    m_operation = Operation::Enrol;
    m_touches = 0;
    return reply(command, WAITING);
}

DiskAnswer DiskState::startVerification(uint8_t command) {
    m_operation = Operation::Verify;
    // Matches of earlier verifications end here, before a new finger is read.
    m_matched.clear();
    return reply(command, WAITING);
}

// Each read while a finger lies on the sensor counts as a touch.
std::optional<DiskAnswer> DiskState::poll() {
    if (m_operation == Operation::None) {
        return reply(0x00, STATE);
    }
    const uint8_t command = m_operation == Operation::Enrol ? 0x01 : 0x02;
    // An empty sensor keeps the operation running, so the host can go on polling.
    if (!m_finger) {
        return reply(command, WAITING);
    }
    if (m_operation == Operation::Enrol) {
        // With 3 touches, the first two polls answer GOOD_FINGER and the third stores the finger.
        // The finger need not be lifted between them.
        if (++m_touches < m_setup.enrolTouches) {
            return reply(command, GOOD_FINGER);
        }
        m_fingers[*m_enrolSlot] = *m_finger;
        m_operation = Operation::None;
        return reply(command, OK);
    }
    // One finger may be enrolled in several slots, and all of them are reported. An empty list
    // with OK means no match; the verification ends either way.
    Bytes matched;
    for (const auto& [slot, finger] : m_fingers) {
        if (finger == *m_finger) {
            m_matched.insert(slot);
            matched.push_back(slot);
        }
    }
    m_operation = Operation::None;
    return reply(command, OK, matched);
}

DiskAnswer DiskState::deleteFingers(uint8_t command, const Bytes& data) {
    if (!anyPinVerified()) {
        return reply(command, STATE);
    }
    if (data.size() > 1 || (data.size() == 1 && data[0] >= m_setup.fingerSlots)) {
        return reply(command, IN_DATA_INVALID);
    }
    // Empty data deletes every finger. The match marks go too, or a deleted slot would still be
    // reported as verified.
    if (data.empty()) {
        m_fingers.clear();
        m_matched.clear();
    } else {
        m_fingers.erase(data[0]);
        m_matched.erase(data[0]);
    }
    return reply(command, OK);
}

DiskAnswer DiskState::listFingers(uint8_t command) const {
    Bytes slots;
    // The map is ordered, so slots are listed in ascending order.
    for (const auto& entry : m_fingers) {
        slots.push_back(entry.first);
    }
    return reply(command, OK, slots);
}

DiskAnswer DiskState::fingerState(uint8_t command, uint8_t slot) const {
    return reply(command, m_matched.count(slot) != 0 ? OK : PIN_VERIFY_FAIL);
}

// The name area is read and written by offset and length.
DiskAnswer DiskState::readNames(uint8_t command, const Bytes& data) const {
    if (data.size() != 4) {
        return reply(command, IN_DATA_INVALID);
    }
    const size_t offset = protocol::readBE16(data.data());
    const size_t length = protocol::readBE16(data.data() + 2);
    // Both values are 16-bit and summed as size_t, so the sum cannot wrap. The area has 6600
    // bytes: offset 6500 takes length 100 but not 101.
    if (offset + length > kNameArea || length > DiskFirmware::kMaxReplyData) {
        return reply(command, IN_DATA_INVALID);
    }
    return reply(command, OK, Bytes(m_names.begin() + offset, m_names.begin() + offset + length));
}

DiskAnswer DiskState::writeNames(uint8_t command, const Bytes& data) {
    if (data.size() < 4) {
        return reply(command, IN_DATA_INVALID);
    }
    const size_t offset = protocol::readBE16(data.data());
    const size_t length = protocol::readBE16(data.data() + 2);
    // The stated length must equal the bytes that follow the four-byte head, so the copy stays
    // inside the name area.
    if (length != data.size() - 4 || offset + length > kNameArea) {
        return reply(command, IN_DATA_INVALID);
    }
    std::copy(data.begin() + 4, data.end(), m_names.begin() + offset);
    return reply(command, OK);
}

}  // namespace emu
