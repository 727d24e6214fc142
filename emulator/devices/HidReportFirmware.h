#ifndef EMULATOR_DEVICES_HIDREPORTFIRMWARE_H
#define EMULATOR_DEVICES_HIDREPORTFIRMWARE_H

#include <cstddef>
#include <vector>

#include "emulator/devices/FrameFirmware.h"

namespace emu {

// How a HID device lays out its reports.
struct HidReportLayout {
    Bytes hostPrefix;    // opens every report the host writes
    Bytes devicePrefix;  // opens every report the device sends
    bool channel = false;
    uint8_t channelByte = 0;  // behind the prefix, when `channel`
    size_t reportSize = 0;
    bool trailer = false;  // one more report follows each reply

    // The smart keys and modules: "VNRK", channel C0, 64-byte reports, a trailer.
    static HidReportLayout key();
    // The legacy key: F1 out, F2 in, no channel, 255-byte reports, a trailer.
    static HidReportLayout legacy();
};

// A device that speaks in HID reports. It joins the host's reports into a frame (the
// first, written with operation 5, carries the frame's length, the others, written with
// operation 0, a sequence byte from 0 on), answers the frame through its handler and
// cuts the answer into reports the same way. A report out of place (wrong size,
// prefix, channel, operation or sequence) is counted and drops the frame begun.
class HidReportFirmware : public DeviceFirmware {
  public:
    static constexpr uint32_t kFirstReportOperation = 5;

    HidReportFirmware(HidReportLayout layout, FrameHandler handler);

    void receive(const _deviceContext& control, const Bytes& report,
                 std::vector<Bytes>& answers) override;

    // The reports that carry `frame` to the host, announcing `announced` bytes.
    std::vector<Bytes> replyReports(const Bytes& frame, size_t announced) const;

    // For the next reply only: reports sent before it, and the length its first report
    // announces in place of the true one.
    void sendBefore(std::vector<Bytes> reports) { m_before = std::move(reports); }
    void announceLength(size_t length) { m_announce = length; }

    const std::vector<Bytes>& frames() const { return m_frames; }
    size_t badReports() const { return m_badReports; }

  private:
    bool readFirst(const _deviceContext& control, const Bytes& report);
    bool readFurther(const _deviceContext& control, const Bytes& report);
    void answer(std::vector<Bytes>& answers);
    Bytes startReport() const;

    HidReportLayout m_layout;
    FrameHandler m_handler;
    Bytes m_frame;
    size_t m_expected = 0;
    bool m_joining = false;
    uint8_t m_sequence = 0;
    std::vector<Bytes> m_before;
    std::optional<size_t> m_announce;
    std::vector<Bytes> m_frames;
    size_t m_badReports = 0;
};

}  // namespace emu

#endif
