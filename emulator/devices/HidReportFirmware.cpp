/*
 * Joins the host's HID reports into a frame, hands it to a handler and cuts the reply into reports
 * again. receive() checks each report and sends it to readFirst() or readFurther(), depending on
 * m_joining. Once m_frame has grown to m_expected bytes, answer() runs the handler and appends the
 * reports.
 */
#include "emulator/devices/HidReportFirmware.h"

#include <algorithm>

#include "COSAPI/protocol/ProtocolBytes.h"

namespace emu {

namespace {

// The first report of the host leaves its frame bytes the report size less the prefix
// and three bytes, with or without a channel byte.
constexpr size_t kFirstReportOverhead = 3;

bool startsWith(const Bytes& report, const Bytes& prefix) {
    return report.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), report.begin());
}

}  // namespace

HidReportLayout HidReportLayout::key() {
    return HidReportLayout{{'V', 'N', 'R', 'K'}, {'V', 'N', 'R', 'K'}, true, 0xC0, 64, true};
}

HidReportLayout HidReportLayout::legacy() {
    return HidReportLayout{{0xF1}, {0xF2}, false, 0x00, 255, true};
}

HidReportFirmware::HidReportFirmware(HidReportLayout layout, FrameHandler handler)
    : m_layout(std::move(layout)), m_handler(std::move(handler)) {}

void HidReportFirmware::receive(const _deviceContext& control, const Bytes& report,
                                std::vector<Bytes>& answers) {
    // The order matters: the readers index into the report without bounds checks, relying on the
    // size and prefix tests before them.
    const bool good = report.size() == m_layout.reportSize &&
                      startsWith(report, m_layout.hostPrefix) &&
                      (m_joining ? readFurther(control, report) : readFirst(control, report));
    if (!good) {
        ++m_badReports;
        // The next report is then read as a first one, and readFirst() overwrites the partial
        // frame.
        m_joining = false;
        return;
    }
    // Also true straight after a first report that announces length 0, so an empty frame reaches
    // the handler too.
    if (m_frame.size() == m_expected) {
        m_joining = false;
        answer(answers);
    }
}

bool HidReportFirmware::readFirst(const _deviceContext& control, const Bytes& report) {
    size_t at = m_layout.hostPrefix.size();
    if (control.operation != kFirstReportOperation ||
        (m_layout.channel && report[at++] != m_layout.channelByte)) {
        return false;
    }
    // The length is big-endian: 01 2C announces 300 bytes.
    m_expected = static_cast<size_t>(report[at] << 8 | report[at + 1]);
    at += 2;
    const size_t room = m_layout.reportSize - m_layout.hostPrefix.size() - kFirstReportOverhead;
    // With the key() layout the room is 64 - 4 - 3 = 57 bytes. A frame of 100 bytes thus leaves 43
    // for a further report; in a shorter frame the rest of the report is ignored as padding.
    const size_t count = std::min(m_expected, room);
    m_frame.assign(report.begin() + static_cast<std::ptrdiff_t>(at),
                   report.begin() + static_cast<std::ptrdiff_t>(at + count));
    m_joining = true;
    m_sequence = 0;
    return true;
}

bool HidReportFirmware::readFurther(const _deviceContext& control, const Bytes& report) {
    const size_t at = m_layout.hostPrefix.size();
    if (control.operation != 0 || report[at] != m_sequence) {
        return false;
    }
    // Eight bits wide, so after 255 the next expected sequence byte is 0, just as in
    // replyReports().
    ++m_sequence;
    const size_t count = std::min(m_expected - m_frame.size(), m_layout.reportSize - at - 1);
    m_frame.insert(m_frame.end(), report.begin() + static_cast<std::ptrdiff_t>(at + 1),
                   report.begin() + static_cast<std::ptrdiff_t>(at + 1 + count));
    return true;
}

void HidReportFirmware::answer(std::vector<Bytes>& answers) {
    // Frames are recorded even if the handler stays silent. In that case the reports set by
    // sendBefore() and the length set by announceLength() wait for the next frame that gets a
    // reply.
    m_frames.push_back(m_frame);
    const std::optional<Bytes> reply = m_handler(m_frame);
    if (!reply) {
        return;
    }
    answers.insert(answers.end(), m_before.begin(), m_before.end());
    m_before.clear();
    // An announced length changes only the length field; the reports still carry the whole true
    // reply.
    const std::vector<Bytes> reports = replyReports(*reply, m_announce.value_or(reply->size()));
    m_announce.reset();
    answers.insert(answers.end(), reports.begin(), reports.end());
    if (m_layout.trailer) {
        Bytes trailer = startReport();
        trailer.resize(m_layout.reportSize, 0);
        answers.push_back(trailer);
    }
}

Bytes HidReportFirmware::startReport() const {
    return m_layout.devicePrefix;
}

// The first report holds the length and as many bytes as fit, the others a sequence byte in place
// of channel and length. With key(), 100 bytes go as 57 and then 43, padded with zeros to 64. An
// empty frame still yields one report.
std::vector<Bytes> HidReportFirmware::replyReports(const Bytes& frame, size_t announced) const {
    std::vector<Bytes> reports;
    Bytes report = startReport();
    if (m_layout.channel) {
        report.push_back(m_layout.channelByte);
    }
    protocol::appendBE16(report, announced);
    size_t sent = std::min(frame.size(), m_layout.reportSize - report.size());
    report.insert(report.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(sent));
    report.resize(m_layout.reportSize, 0);
    reports.push_back(report);
    for (uint8_t sequence = 0; sent < frame.size(); ++sequence) {
        report = startReport();
        report.push_back(sequence);
        const size_t count = std::min(frame.size() - sent, m_layout.reportSize - report.size());
        report.insert(report.end(), frame.begin() + static_cast<std::ptrdiff_t>(sent),
                      frame.begin() + static_cast<std::ptrdiff_t>(sent + count));
        report.resize(m_layout.reportSize, 0);
        reports.push_back(report);
        sent += count;
    }
    return reports;
}

}  // namespace emu
