// The report layer of BaseAPIEx_HIDKey: a frame cut into reports and a reply joined
// from them.
#include <algorithm>
#include <cstring>

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/DeviceCall.h"

namespace {

using protocol::Bytes;

constexpr uint32_t kFirstReportOperation = 5;
constexpr unsigned long kLengthFieldLen = 2;
// The first report's length field reaches no further.
constexpr unsigned long kMaxFrame = 0xFFFF;
// The first report written gives its frame bytes the same room with or without a
// channel byte: the report size less the prefix and three bytes.
constexpr unsigned long kFirstReportOverhead = 3;
// Reports that bring nothing while one reply is read: empty ones, those of other
// channels and further reports without data. A device that sends only such is given up.
constexpr unsigned kMaxIdleReports = 1024;

// A record must leave room for frame bytes in every report.
bool fitsWrite(const ProtocalParam_HIDKey* param) {
    return param != nullptr && param->m_sendPrefix &&
           param->m_reportSize > param->m_sendPrefixLen + kFirstReportOverhead;
}

bool fitsRead(const ProtocalParam_HIDKey* param) {
    return fitsWrite(param) && (param->m_recvPrefix || param->m_recvPrefixLen == 0) &&
           param->m_reportSize > param->m_recvPrefixLen + kFirstReportOverhead;
}

unsigned long channelBytes(const ProtocalParam_HIDKey& param) {
    return param.m_useChannel != 0 ? 1 : 0;
}

// The control block of every report: the caller's context, the direction and, when the
// caller sets no timeout, the record's.
_deviceContext reportControl(const _cosDeviceContext* context, const ProtocalParam_HIDKey& param,
                             int32_t direction) {
    _deviceContext control = protocol::callControl(context);
    control.direction = direction;
    if (context == nullptr || context->timeoutEnabled == 0) {
        control.timeoutEnabled = 1;
        control.timeout = param.m_timeout;
    }
    return control;
}

// A report of the record's size that starts with the send prefix.
Bytes startReport(const ProtocalParam_HIDKey& param) {
    Bytes report;
    report.reserve(param.m_reportSize);
    protocol::appendBytes(report, param.m_sendPrefix.get(), param.m_sendPrefixLen);
    return report;
}

COSAPI_RET sendReport(void* device, const _deviceContext& control, Bytes& report,
                      unsigned long size) {
    report.resize(size, 0);
    return COSCommon_DeviceIoRetConvert(protocol::deviceCall(device, control, &report, nullptr, 0));
}

bool hasRecvPrefix(const ProtocalParam_HIDKey& param, const Bytes& report) {
    return report.size() >= param.m_recvPrefixLen &&
           (param.m_recvPrefixLen == 0 ||
            std::memcmp(report.data(), param.m_recvPrefix.get(), param.m_recvPrefixLen) == 0);
}

bool onChannel(const ProtocalParam_HIDKey& param, const Bytes& report) {
    return param.m_useChannel == 0 ||
           (report.size() > param.m_channelPos && report[param.m_channelPos] == param.m_channel);
}

bool refused(const ProtocalParam_HIDKey& param, const Bytes& report) {
    return param.m_channelRefusal != 0 && report.size() > param.m_channelPos &&
           report[param.m_channelPos] == param.m_refusalByte;
}

// The reports of one reply, with a bound on those that bring nothing; `came` counts the
// reports that brought anything.
class ReportSource {
  public:
    ReportSource(void* device, const _cosDeviceContext* context, const ProtocalParam_HIDKey& param,
                 unsigned long& came)
        : m_device(device),
          m_param(param),
          m_control(reportControl(context, param, devdir::BULK_READ)),
          m_came(came) {}

    // The next report that is not empty and, with `channelTest`, is on the channel.
    COSAPI_RET next(bool channelTest, Bytes& report) {
        for (;;) {
            COSAPI_RET ret = read(report);
            if (ret != cosret::OK) {
                return ret;
            }
            if (!report.empty() && (!channelTest || onChannel(m_param, report))) {
                return cosret::OK;
            }
            ret = idle();
            if (ret != cosret::OK) {
                return ret;
            }
        }
    }

    // One report as it comes.
    COSAPI_RET read(Bytes& report) {
        const COSAPI_RET ret = COSCommon_DeviceIoRetConvert(
            protocol::deviceCall(m_device, m_control, nullptr, &report, m_param.m_reportSize));
        if (ret == cosret::OK && !report.empty()) {
            ++m_came;
        }
        return ret;
    }

    // Counts a report that brought nothing.
    COSAPI_RET idle() { return ++m_idle > kMaxIdleReports ? cosret::COMMUNICATE_FAIL : cosret::OK; }

  private:
    void* m_device;
    const ProtocalParam_HIDKey& m_param;
    _deviceContext m_control;
    unsigned long& m_came;
    unsigned m_idle = 0;
};

}  // namespace

bool BaseAPIEx_HIDKey::reportable(const ProtocalParam_HIDKey* param, unsigned long length) {
    return fitsWrite(param) && length <= kMaxFrame;
}

COSAPI_RET BaseAPIEx_HIDKey::write_report(void* device, const _cosDeviceContext* context,
                                          ProtocalParam_HIDKey* param, const unsigned char* data,
                                          unsigned long length) {
    if (!reportable(param, length) || data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _deviceContext control = reportControl(context, *param, devdir::WRITE);
    const unsigned long size = param->m_reportSize;
    Bytes report = startReport(*param);
    if (param->m_useChannel != 0) {
        report.push_back(param->m_channel);
    }
    protocol::appendBE16(report, static_cast<uint16_t>(length));
    unsigned long sent = std::min(length, size - param->m_sendPrefixLen - kFirstReportOverhead);
    protocol::appendBytes(report, data, sent);
    control.operation = kFirstReportOperation;
    COSAPI_RET ret = sendReport(device, control, report, size);
    control.operation = 0;
    for (unsigned char sequence = 0; ret == cosret::OK && sent < length; ++sequence) {
        const unsigned long chunk = std::min(length - sent, size - param->m_sendPrefixLen - 1);
        report = startReport(*param);
        report.push_back(sequence);
        protocol::appendBytes(report, data + sent, chunk);
        ret = sendReport(device, control, report, size);
        sent += chunk;
    }
    m_written = ret == cosret::OK;
    return ret;
}

COSAPI_RET BaseAPIEx_HIDKey::read_report(void* device, const _cosDeviceContext* context,
                                         ProtocalParam_HIDKey* param, unsigned char* buffer,
                                         unsigned long* length) {
    if (!fitsRead(param) || buffer == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ReportSource source(device, context, *param, m_reportsCame);
    Bytes report;
    COSAPI_RET ret = source.next(param->m_useChannel != 0 && param->m_channelRefusal == 0, report);
    if (ret != cosret::OK) {
        return ret;
    }
    if (refused(*param, report)) {
        return cosret::COMMAND_INVALID;
    }
    if (!hasRecvPrefix(*param, report)) {
        return cosret::NOT_SUPPORTED;
    }
    const unsigned long header = param->m_recvPrefixLen + channelBytes(*param) + kLengthFieldLen;
    if (report.size() < header) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long total = protocol::readBE16(report.data() + header - kLengthFieldLen);
    if (total > *length) {
        return cosret::BUFFER_TOO_SMALL;
    }
    unsigned long copied = std::min(total, report.size() - header);
    std::memcpy(buffer, report.data() + header, copied);
    const unsigned long moreHeader = param->m_recvPrefixLen + 1;
    while (copied < total) {
        ret = source.next(false, report);
        if (ret != cosret::OK) {
            return ret;
        }
        if (!hasRecvPrefix(*param, report)) {
            return cosret::NOT_SUPPORTED;
        }
        const unsigned long chunk =
            report.size() > moreHeader ? std::min(total - copied, report.size() - moreHeader) : 0;
        if (chunk == 0) {
            ret = source.idle();
            if (ret != cosret::OK) {
                return ret;
            }
            continue;
        }
        std::memcpy(buffer + copied, report.data() + moreHeader, chunk);
        copied += chunk;
    }
    if (param->m_readTrailer != 0) {
        ret = source.read(report);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    *length = copied;
    return cosret::OK;
}
