/*
 * Collects card frames as text lines in memory and appends them to a file in large pieces.
 * recordLog opens the file when none is open, then buffers the line that apduLogLine makes. A full
 * buffer is written out and emptied; a session-end frame writes out the rest and closes the file,
 * so the next call opens it again. One mutex guards the buffer and the file, which all callers
 * share.
 */
#include "COSAPI/protocol/ApduLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "COSAPI/protocol/CmdProtocal_5813Talven.h"

namespace {

constexpr bool kBuiltIn = TRF_APDU_LOG != 0;
constexpr size_t kBufferSize = 33554432;
constexpr unsigned long kHeaderLen = CmdProtocal_5813Talven::kHeaderLen;
constexpr unsigned long kShownPayload = 4;
constexpr unsigned long kKindAt = 6;
constexpr unsigned char kSessionEnd[] = {0x9F, 0xFF, 0x02};

bool isFrame(const unsigned char* data, unsigned long length) {
    return length >= kHeaderLen && (CmdProtocal_5813Talven::isCommand(data, length) ||
                                    CmdProtocal_5813Talven::isReply(data, length));
}

// A test-interface command whose payload begins 9F FF 02.
bool endsSession(const unsigned char* data, unsigned long length) {
    constexpr uint16_t kind = ProtocalParam_5813Talven::kCustomFrame;
    // The length test comes first, so a frame under 12 + 3 = 15 bytes is never read past its end.
    // The kind is compared low byte first.
    return length >= kHeaderLen + sizeof(kSessionEnd) &&
           CmdProtocal_5813Talven::isCommand(data, length) && data[kKindAt] == (kind & 0xFF) &&
           data[kKindAt + 1] == (kind >> 8) &&
           std::memcmp(data + kHeaderLen, kSessionEnd, sizeof(kSessionEnd)) == 0;
}

struct LogState {
    std::mutex mutex;
    std::string text;
    std::FILE* file = nullptr;

    // Needs the mutex held and the file open.
    void flush() {
        std::fwrite(text.data(), 1, text.size(), file);
        text.clear();
    }
};

LogState& state() {
    // Never deleted, so the log stays usable while static objects are being destroyed at exit.
    static LogState* log = new LogState;
    return *log;
}

}  // namespace

std::string apduLogLine(const unsigned char* data, unsigned long length) {
    std::string line;
    // A long frame shows 12 + 4 = 16 bytes as 32 digits, a shorter one all it has; null or foreign
    // data leaves an empty line.
    const unsigned long shown = data == nullptr || !isFrame(data, length)
                                    ? 0
                                    : std::min(length, kHeaderLen + kShownPayload);
    char digits[3];
    for (unsigned long i = 0; i < shown; ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", data[i]);
        line += digits;
    }
    return line + "\r\n";
}

int recordLog(const unsigned char* data, unsigned long length) {
    if (!kBuiltIn) {
        return 0;
    }
    LogState& log = state();
    std::lock_guard<std::mutex> hold(log.mutex);
    if (log.file == nullptr) {
        log.file = std::fopen("apdu.log", "at+");
        if (log.file == nullptr) {
            return 0;
        }
        log.text.reserve(kBufferSize);
    }
    const std::string line = apduLogLine(data, length);
    // Tested before the line is added, so the text stays within the reserved capacity.
    if (log.text.size() + line.size() > kBufferSize) {
        log.flush();
    }
    log.text += line;
    if (data == nullptr || !endsSession(data, length)) {
        return 0;
    }
    log.flush();
    const int closed = std::fclose(log.file);
    // Cleared even if the close failed, since a stream must not be used after fclose.
    log.file = nullptr;
    return closed;
}
