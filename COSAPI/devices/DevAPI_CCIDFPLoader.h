#ifndef COSAPI_DEVICES_DEVAPI_CCIDFPLOADER_H
#define COSAPI_DEVICES_DEVAPI_CCIDFPLOADER_H

#include <memory>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/devices/DevAPI_CCIDCommon.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The boot loader of a fingerprint module, reached as a card behind a smart-card
// reader. It takes a new firmware as text: one command APDU per line, in hex digits.
class DevAPI_CCIDFPLoader : public DevAPI_CCIDCommon {
  public:
    // Room for any answer to reset (ISO 7816-3 caps it at 33 bytes).
    static constexpr unsigned long kAnswerToResetRoom = 64;
    // CLA, INS, P1, P2 and Lc open every decoded line.
    static constexpr unsigned long kApduHeaderSize = 5;

    explicit DevAPI_CCIDFPLoader(BaseAPIEx_CCIDKey* transport);
    ~DevAPI_CCIDFPLoader() override;
    DevAPI_CCIDFPLoader(const DevAPI_CCIDFPLoader&) = delete;
    DevAPI_CCIDFPLoader& operator=(const DevAPI_CCIDFPLoader&) = delete;

    // Connects as the plain reader does, then resets the reader; the answer to reset
    // is not kept.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long nameLength) override;
    // Further arguments: image, its length, progress callback (may be null), user value.
    COSAPI_RET downloadCOS(void* dev, const _cosDeviceContext* ctx, ...) override;

    // Sends the image's lines in turn, each up to its line feed, until a line without
    // line feed or an empty line; the first failing line ends the download with its code.
    // Progress is reported before each line and 100 at the end.
    COSAPI_RET downloadFirmware(void* dev, const _cosDeviceContext* ctx, const unsigned char* image,
                                unsigned long length, COSAPI_ProgressCallback progress, void* user);

  private:
    COSAPI_RET sendLine(void* dev, const _cosDeviceContext* ctx, const unsigned char* line,
                        unsigned long count);

    std::unique_ptr<RecvParser_SKF> m_parser;
};

#endif
