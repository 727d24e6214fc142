#ifndef EMULATOR_SERIAL_SERIALDEVICE_H
#define EMULATOR_SERIAL_SERIALDEVICE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "emulator/devices/TimedDevice.h"
#include "emulator/serial/SerialFirmware.h"

namespace emu {

// A device on a serial line (no serial port is linked in these builds). A write hands the host's
// bytes to the firmware, whose answers queue up on the line as they leave the device (see
// TimedDevice); a read of n bytes takes at most n queued bytes and times out when none are
// queued and none are on their way, as a serial port would.
class SerialDevice : public TimedDevice {
  public:
    static constexpr _DEV_DEVTYPE kDeviceType = 0x7E51;

    // The firmware must outlive the device.
    explicit SerialDevice(SerialFirmware& firmware);

    // Faults on the line (besides the lost answers of TimedDevice). The next n answers
    // arrive with the low bit of their last byte (a checksum or CRC byte) flipped; the
    // next n host writes reach the firmware with that bit flipped.
    void corruptReplies(unsigned n);
    void corruptCommands(unsigned n);
    // Queues bytes for the host as they stand: line noise, a cut frame, any reply.
    void sendRaw(const Bytes& bytes);
    // Empties the line both ways and forgets what was logged.
    void clear();

    // Every host write, the length each host read asked for, every answer the firmware made.
    std::vector<Bytes> writes() const;
    std::vector<size_t> reads() const;
    std::vector<Bytes> replies() const;
    // The transfer timeout each host write or read carried, in ms (0: none set).
    std::vector<uint64_t> writeTimeouts() const;
    std::vector<uint64_t> readTimeouts() const;

    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override;

  protected:
    void deliver(Bytes answer) override;
    bool available() const override { return !m_toHost.empty(); }

  private:
    DEVIO_RET receive(const unsigned char* out, size_t outLength);
    DEVIO_RET give(unsigned char* in, size_t* inLength);

    SerialFirmware& m_firmware;
    Bytes m_fromHost;
    std::deque<uint8_t> m_toHost;
    unsigned m_corruptReplies = 0;
    unsigned m_corruptCommands = 0;
    std::vector<Bytes> m_writes;
    std::vector<size_t> m_reads;
    std::vector<Bytes> m_replies;
    std::vector<uint64_t> m_writeTimeouts;
    std::vector<uint64_t> m_readTimeouts;
};

}  // namespace emu

#endif
