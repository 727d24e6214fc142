#ifndef EMULATOR_DEVICES_MESSAGEDEVICE_H
#define EMULATOR_DEVICES_MESSAGEDEVICE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "emulator/devices/TimedDevice.h"

namespace emu {

using Bytes = std::vector<uint8_t>;

// What a device's firmware makes of the bytes of one host call.
class DeviceFirmware {
  public:
    virtual ~DeviceFirmware() = default;
    // `bytes` came in one call under `control`; every answer appended goes to the host,
    // one answer per later read.
    virtual void receive(const _deviceContext& control, const Bytes& bytes,
                         std::vector<Bytes>& answers) = 0;
};

// One call of the host as the device saw it.
struct HostCall {
    _deviceContext control{};
    Bytes out;            // the bytes written (none when the call wrote nothing)
    bool read = false;    // the call gave room for an answer
    size_t capacity = 0;  // that room
};

// A device on a link that carries whole messages (HID reports, storage transfers, a
// Bluetooth or card channel); no such link is linked in these builds. The bytes of a
// call go to the firmware, whose answers queue up as they leave the device (see
// TimedDevice); a call that gives room for an answer, in any direction but 1, takes
// the next one, cut to that room, and times out when none is queued and none is on its
// way.
class MessageDevice : public TimedDevice {
  public:
    static constexpr _DEV_DEVTYPE kDeviceType = 0x7E52;
    static constexpr int32_t kAnyDirection = 0;

    // The firmware must outlive the device.
    explicit MessageDevice(DeviceFirmware& firmware);
    // Queues an answer of the device's own behind those waiting: noise, a lie, anything.
    void queue(Bytes answer);
    // Answers of the device's own that it sends when the host next writes, before what
    // the firmware answers to the write.
    void queueAtNextWrite(std::vector<Bytes> answers);
    // The next call, or the next in `direction`, fails with `code` and reaches neither
    // firmware nor queue.
    void failNextCall(DEVIO_RET code, int32_t direction = kAnyDirection);
    // What the device answers to a reset of the link; none: it refuses resets.
    void setAnswerToReset(Bytes answer);
    // Empties the queue and forgets the calls.
    void clear();

    std::vector<HostCall> calls() const;
    size_t queued() const;

    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override;
    DEVIO_RET reset(unsigned char* buffer, size_t* length) override;

  protected:
    void deliver(Bytes answer) override { m_answers.push_back(std::move(answer)); }
    bool available() const override { return !m_answers.empty(); }

  private:
    DEVIO_RET give(unsigned char* in, size_t* inLength);

    DeviceFirmware& m_firmware;
    std::deque<Bytes> m_answers;
    std::vector<HostCall> m_calls;
    DEVIO_RET m_failure = 0;
    int32_t m_failureDirection = kAnyDirection;
    std::vector<Bytes> m_atNextWrite;
    Bytes m_answerToReset;
};

}  // namespace emu

#endif
