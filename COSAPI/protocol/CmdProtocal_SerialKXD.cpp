/*
 * Exchanges commands and replies as text lines that begin with U and end in a line feed. A text
 * command is put between these marks as it is, and a binary one is first written as hex. Replies
 * to both kinds take one path, openLine, which checks the marks, decodes the hex and splits the
 * status word from the data. Neither the channel record nor the param is used.
 */
#include "COSAPI/protocol/CmdProtocal_SerialKXD.h"

#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/FramingSupport.h"

namespace {

using protocol::Bytes;
using protocol::SetRoutines;

constexpr unsigned char kLead = 'U';
constexpr unsigned char kEnd = '\n';
// U, four hex digits of the status word, line feed.
constexpr unsigned long kShortestLine = 6;

bool hasData(const BorrowedData& command) {
    return command.m_data != nullptr && command.m_dataLen != 0;
}

// U, the line's body, line feed.
void appendLine(const unsigned char* body, size_t length, Bytes& frame) {
    frame.push_back(kLead);
    protocol::appendBytes(frame, body, length);
    frame.push_back(kEnd);
}

// The reply data and status word of a reply line.
template <class Set>
COSAPI_RET openLine(const unsigned char* in, unsigned long len, Set& reply) {
    // The length is tested first: with a length of zero, the index of the last byte would wrap
    // round to a huge number.
    if (len < kShortestLine || in[0] != kLead || in[len - 1] != kEnd) {
        return cosret::ARGUMENTBAD;
    }
    // Leaves out the lead and the line feed. The line "U12349000" plus its line feed is 10 bytes
    // long and gives the 8 digits 12349000: data 12 34 and status word 90 00.
    const std::string digits(reinterpret_cast<const char*>(in) + 1, len - 2);
    // A NUL among the digits is no hex digit; the decoder would stop at it.
    if (digits.find('\0') != std::string::npos) {
        return cosret::ARGUMENTBAD;
    }
    // Two digits make a byte, and one byte is added as spare: 8 digits get a buffer of 5.
    // decodedLen carries this size into the decoder and the number of decoded bytes out of it, so
    // only that many are stored.
    Bytes decoded(digits.size() / 2 + 1);
    size_t decodedLen = decoded.size();
    CommUtilRetCode ret = CommUtil_String2Hex(digits.c_str(), decoded.data(), &decodedLen);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    // At least four digits: the status word is there.
    return protocol::storeWithStatusWord(decoded.data(), decodedLen, reply);
}

}  // namespace

COSAPI_RET CmdProtocal_SerialKXD::wrapCmd(const CmdCryptParam*, ProtocalParam*,
                                          const CmdSet* command, unsigned char* out,
                                          unsigned long* len) {
    return protocol::wrapSet(
        command, out, len,
        SetRoutines{
            [&](const CmdSet_KXDTextCmd& s, Bytes& frame) { return wrapCmd_KXDTextCmd(s, frame); },
            [&](const CmdSet_KXDBinCmd& s, Bytes& frame) { return wrapCmd_KXDBinCmd(s, frame); },
        });
}

COSAPI_RET CmdProtocal_SerialKXD::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                            const unsigned char* in, unsigned long len,
                                            CmdSet* reply) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::dispatchSet(
        *reply, SetRoutines{
                    [&](CmdSet_KXDTextCmd& s) { return unwrapCmd_KXDTextCmd(in, len, s); },
                    [&](CmdSet_KXDBinCmd& s) { return unwrapCmd_KXDBinCmd(in, len, s); },
                });
}

COSAPI_RET CmdProtocal_SerialKXD::wrapCmd_KXDTextCmd(const CmdSet_KXDTextCmd& command,
                                                     Bytes& frame) {
    // An empty text is a line too ("U\n"); only missing data is refused.
    if (command.m_data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The text is copied byte for byte, so a caller who wants hex on the line has to supply the
    // digits or use the binary set.
    appendLine(command.m_data, command.m_dataLen, frame);
    return cosret::OK;
}

COSAPI_RET CmdProtocal_SerialKXD::wrapCmd_KXDBinCmd(const CmdSet_KXDBinCmd& command, Bytes& frame) {
    // Stricter than for text: a binary command without bytes is refused, not sent as an empty
    // line.
    if (!hasData(command)) {
        return cosret::ARGUMENTBAD;
    }
    // Two digits a byte and room for a closing NUL. The bytes 0A 1B 2C need 7 characters here.
    std::string hex(2 * command.m_dataLen + 1, '\0');
    size_t hexLen = hex.size();
    CommUtilRetCode ret =
        CommUtil_Hex2String(command.m_data, command.m_dataLen, &hex[0], &hexLen, 1);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    // The length is worked out anew to keep the NUL off the line: three bytes give 6 digits, and
    // with U and the line feed the frame is 8 bytes long.
    appendLine(reinterpret_cast<const unsigned char*>(hex.data()), 2 * command.m_dataLen, frame);
    return cosret::OK;
}

COSAPI_RET CmdProtocal_SerialKXD::unwrapCmd_KXDTextCmd(const unsigned char* in, unsigned long len,
                                                       CmdSet_KXDTextCmd& reply) {
    // The reply to a text command is hex as well, so it is decoded just like that of a binary one.
    return openLine(in, len, reply);
}

COSAPI_RET CmdProtocal_SerialKXD::unwrapCmd_KXDBinCmd(const unsigned char* in, unsigned long len,
                                                      CmdSet_KXDBinCmd& reply) {
    return openLine(in, len, reply);
}
