#include "COSAPI/protocol/ApduLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr bool kBuiltIn = TRF_APDU_LOG != 0;
constexpr size_t kBufferSize = 33554432;
constexpr unsigned long kHeaderLen = 12;
constexpr unsigned long kShownPayload = 4;
constexpr char kCommandMagic[] = "SAFE";
constexpr char kReplyMagic[] = "EFAS";
constexpr size_t kMagicLen = 4;

bool isFrame(const unsigned char* data, unsigned long length) {
    return length >= kHeaderLen && (std::memcmp(data, kCommandMagic, kMagicLen) == 0 ||
                                    std::memcmp(data, kReplyMagic, kMagicLen) == 0);
}

// A test-interface command whose payload begins 9F FF 02.
bool endsSession(const unsigned char* data, unsigned long length) {
    return length >= 15 && std::memcmp(data, kCommandMagic, kMagicLen) == 0 && data[6] == 0x70 &&
           data[7] == 0x05 && data[12] == 0x9F && data[13] == 0xFF && data[14] == 0x02;
}

struct LogState {
    std::mutex mutex;
    std::string text;
    std::FILE* file = nullptr;

    void flush() {
        std::fwrite(text.data(), 1, text.size(), file);
        text.clear();
    }
};

LogState& state() {
    static LogState* log = new LogState;
    return *log;
}

}  // namespace

std::string apduLogLine(const unsigned char* data, unsigned long length) {
    std::string line;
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
    if (log.text.size() + line.size() > kBufferSize) {
        log.flush();
    }
    log.text += line;
    if (data == nullptr || !endsSession(data, length)) {
        return 0;
    }
    log.flush();
    const int closed = std::fclose(log.file);
    log.file = nullptr;
    return closed;
}
