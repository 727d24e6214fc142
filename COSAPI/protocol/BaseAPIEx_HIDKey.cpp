/*
 * Carries framed commands and replies over HID reports, one exchange at a time under a named mutex
 * derived from the device path. sendCommand hands its write and read as a callback to
 * framedExchange, which frames the command, puts the link in step, runs the callback and unframes
 * the reply; writeCommand and readReply run the two halves apart. Read outcomes go to replyRead or
 * replyMissed, so the link knows whether a reply is still owed. The saved report layout and the
 * progress fields are shared by these paths and are touched under the mutex, which
 * initCommunicateMutex has to create first.
 */
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/protocol/DeviceCall.h"
#include "COSAPI/protocol/NamedMutexHold.h"

namespace {

constexpr unsigned long kPathMax = 512;
constexpr char kMutexPrefix[] = "COSAPI_Lock_";

// The part of the path after its second '&' (from that '&' on), else the whole path.
std::string mutexSuffix(const std::string& path) {
    // Paths that differ only before the second '&' give the same suffix and so share one mutex:
    // "ab&cd&ef" has its '&'s at 2 and 5 and yields "&ef", while "ab&cd" has only one and is kept
    // whole.
    const size_t first = path.find('&');
    if (first == std::string::npos) {
        return path;
    }
    const size_t second = path.find('&', first + 1);
    return second == std::string::npos ? path : path.substr(second);
}

}  // namespace

BaseAPIEx_HIDKey::BaseAPIEx_HIDKey() {
    m_protocal = new CmdProtocal_HIDKey();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_HIDKey::BaseAPIEx_HIDKey(unsigned char readTrailer) : BaseAPIEx_HIDKey() {
    // The flag is separate from the value so that a trailer of 0 also counts as an override.
    m_trailerOverride = 1;
    m_trailerValue = readTrailer;
}

BaseAPIEx_HIDKey::~BaseAPIEx_HIDKey() {
    delete m_protocal;
    // The handle is null when no mutex was ever made or the last attempt to make one failed.
    if (m_commMutex != nullptr) {
        CommUtil_Mutex_Destroy(m_commMutex);
    }
}

COSAPI_RET BaseAPIEx_HIDKey::initCommunicateMutex(const unsigned char* devicePath,
                                                  unsigned long length) {
    if (devicePath == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The path ends at its first NUL and is cut at 512 bytes.
    const char* text = reinterpret_cast<const char*>(devicePath);
    // The length is bounded before the NUL is looked for, so the path needs no terminator within
    // `length` bytes. An empty path gives the bare prefix as the mutex name.
    const std::string path(text, strnlen(text, std::min(length, kPathMax)));
    const std::string name = kMutexPrefix + mutexSuffix(path);
    // A second call replaces the mutex rather than leaking a reference to the first.
    if (m_commMutex != nullptr) {
        // The old mutex goes before the new one is made, so a failure below leaves the object
        // without any mutex. The handle is swapped without a lock; no exchange may be running on
        // this object meanwhile.
        CommUtil_Mutex_Destroy(m_commMutex);
        m_commMutex = nullptr;
    }
    CommUtilRetCode ret = CommUtil_Mutex_Init(name.c_str(), &m_commMutex);
    if (ret != commutil::COMMUTIL_OK) {
        // Null keeps the destructor and a later call from destroying a handle that was never made.
        m_commMutex = nullptr;
        return COSCommon_CommUtilRetConvert(ret);
    }
    return cosret::OK;
}

COSAPI_RET BaseAPIEx_HIDKey::framedExchange(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                                            const CmdSet* command, CmdSet* reply,
                                            const ReportExchange& exchange) {
    protocol::Bytes frame;
    protocol::Bytes answer(protocol::kWorkBufferSize);
    // Held until return, so the unframing and the step bookkeeping also happen before another
    // exchange on this device can begin.
    protocol::NamedMutexHold hold(m_commMutex);
    // Framing comes before catching up: a command that cannot be framed is refused without any
    // traffic to the device.
    COSAPI_RET ret = frameFor(crypt, param, command, frame);
    if (ret == cosret::OK) {
        ret = catchUpHeld(device, context);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long length = answer.size();
    // Both progress fields are cleared so that, after a failure, they describe this exchange and
    // not the one before.
    m_written = false;
    m_reportsCame = 0;
    ret = exchange(frame, answer, length);
    if (ret != cosret::OK) {
        // A reply is owed to an exchange only if its whole frame went out; otherwise the miss is
        // recorded as that of a half. The last argument tells a reply that broke off after some
        // reports from one that never began.
        replyMissed(m_written ? protocol::ReplyFor::Exchange : protocol::ReplyFor::Half, ret,
                    m_reportsCame != 0);
        return ret;
    }
    return unframe(crypt, param, answer, length, reply, protocol::ReplyFor::Exchange);
}

COSAPI_RET BaseAPIEx_HIDKey::frameFor(const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                                      const CmdSet* command, protocol::Bytes& frame) {
    // Callers rely on this check: unframe uses m_protocal without testing it again.
    if (m_protocal == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The trailer is replaced before wrapping, so the frame, the size check and the kept layout
    // all see the same record.
    takeTrailer(param);
    COSAPI_RET ret = protocol::wrapFrame(*m_protocal, crypt, param, command, frame);
    if (ret != cosret::OK) {
        return ret;
    }
    // A frame the reports cannot carry never reaches the device.
    if (!reportable(param, frame.size())) {
        return cosret::ARGUMENTBAD;
    }
    // Reached only by a frame that passed both checks, so a refused command leaves the previous
    // layout in place.
    keepLayout(*param);
    return cosret::OK;
}

void BaseAPIEx_HIDKey::takeTrailer(ProtocalParam_HIDKey* param) const {
    if (param != nullptr && m_trailerOverride != 0) {
        // This writes into the caller's record, which keeps the replaced trailer after the call.
        param->m_readTrailer = m_trailerValue;
    }
}

COSAPI_RET BaseAPIEx_HIDKey::unframe(const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                                     protocol::Bytes& answer, unsigned long length, CmdSet* reply,
                                     protocol::ReplyFor role) {
    // The framing reads the reply's bytes and nothing of the buffer beyond them.
    protocol::fitTo(answer, length);
    const COSAPI_RET ret = m_protocal->unwrapCmd(crypt, param, answer.data(), answer.size(), reply);
    // The result is reported whether or not the unwrapping worked, since a reply that does not fit
    // is what puts the link in doubt.
    replyRead(role, ret);
    return ret;
}

// Writes without catching up first, unlike framedExchange, because it serves the step check
// itself. frameFor still keeps the layout, so dropReply can later read a reply to this command.
COSAPI_RET BaseAPIEx_HIDKey::writeCommand(void* device, const _cosDeviceContext* context,
                                          const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                                          const CmdSet* command) {
    protocol::Bytes frame;
    protocol::NamedMutexHold hold(m_commMutex);
    const COSAPI_RET ret = frameFor(crypt, param, command, frame);
    return ret != cosret::OK ? ret
                             : write_report(device, context, param, frame.data(), frame.size());
}

COSAPI_RET BaseAPIEx_HIDKey::readReply(void* device, const _cosDeviceContext* context,
                                       const CmdCryptParam* crypt, ProtocalParam_HIDKey* param,
                                       CmdSet* reply) {
    if (m_protocal == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    protocol::Bytes answer(protocol::kWorkBufferSize);
    protocol::NamedMutexHold hold(m_commMutex);
    // The trailer has to be in place before the record is used, both for reading the reports and
    // for unframing.
    takeTrailer(param);
    unsigned long length = answer.size();
    m_reportsCame = 0;
    const COSAPI_RET ret = read_report(device, context, param, answer.data(), &length);
    if (ret != cosret::OK) {
        // No command was written here, so a failed read is recorded as a missed half.
        replyMissed(protocol::ReplyFor::Half, ret, m_reportsCame != 0);
        return ret;
    }
    return unframe(crypt, param, answer, length, reply, protocol::ReplyFor::Half);
}

void BaseAPIEx_HIDKey::keepLayout(const ProtocalParam_HIDKey& param) {
    if (m_layout == nullptr) {
        // The link keeps a copy of its own because a late reply may be read after the caller's
        // record is gone.
        m_layout = std::make_unique<ProtocalParam_HIDKey>();
    }
    m_layout->copyFrom(param);
}

// Takes no lock itself although it uses m_layout and m_reportsCame; the caller must hold the
// device's mutex.
COSAPI_RET BaseAPIEx_HIDKey::dropReply(void* device, const _cosDeviceContext* context,
                                       uint64_t waitMs) {
    // Without a layout nothing was ever framed on this object, so there is no way to read a reply;
    // the device is not touched.
    if (m_layout == nullptr) {
        return cosret::DEV_TIMEOUT;
    }
    const _cosDeviceContext timed = timedContext(context, waitMs);
    protocol::Bytes answer(protocol::kWorkBufferSize);
    unsigned long length = answer.size();
    m_reportsCame = 0;
    const COSAPI_RET ret = read_report(device, &timed, m_layout.get(), answer.data(), &length);
    // The dropped reply may hold sensitive data, so its bytes are wiped before the buffer is
    // freed.
    protocol::wipe(answer);
    // One report is enough to count the reply as come, even if the read then failed. Only when
    // none came does the read's own result go back.
    return m_reportsCame != 0 ? cosret::OK : ret;
}

COSAPI_RET BaseAPIEx_HIDKey::sendCommand(void* device, const _cosDeviceContext* context,
                                         const CmdCryptParam* crypt, const CmdControlParam*,
                                         ProtocalParam_HIDKey* param, const CmdSet* command,
                                         CmdSet* reply) {
    // The callback runs inside framedExchange, so capturing the arguments by reference is sound. A
    // failed write skips the read, as no reply could be expected.
    return framedExchange(
        device, context, crypt, param, command, reply,
        [&](const protocol::Bytes& frame, protocol::Bytes& answer, unsigned long& length) {
            COSAPI_RET ret = write_report(device, context, param, frame.data(), frame.size());
            if (ret != cosret::OK) {
                return ret;
            }
            return read_report(device, context, param, answer.data(), &length);
        });
}

COSAPI_RET BaseAPIEx_HIDKey::sendOutput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                        const CmdControlParam*, ProtocalParam_HIDKey*,
                                        const CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_HIDKey::sendInput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                       const CmdControlParam*, ProtocalParam_HIDKey*, CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
