/*
 * Feeds a text firmware image to the boot loader, one line at a time. downloadCOS unpacks its
 * variable arguments for downloadFirmware, which cuts the image at line feeds and gives each line
 * to sendLine; that decodes the hex, checks it and sends it as one APDU. Lines go out strictly in
 * image order, and the next is sent only after the card has accepted the one before.
 */
#include "COSAPI/devices/DevAPI_CCIDFPLoader.h"

#include <cstdarg>
#include <cstring>

#include "COSAPI/management/FirmwareImageReaders.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

DevAPI_CCIDFPLoader::DevAPI_CCIDFPLoader(BaseAPIEx_CCIDKey* transport)
    : DevAPI_CCIDCommon(transport), m_parser(new RecvParser_SKF()) {}

DevAPI_CCIDFPLoader::~DevAPI_CCIDFPLoader() = default;

COSAPI_RET DevAPI_CCIDFPLoader::initdevice(void* dev, const _cosDeviceContext* ctx,
                                           const unsigned char* name, unsigned long nameLength) {
    // The base call must come first: it sets up the mutex and refuses a null transport, which the
    // reset below dereferences.
    const COSAPI_RET ret = DevAPI_CCIDCommon::initdevice(dev, ctx, name, nameLength);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned char answer[kAnswerToResetRoom];
    unsigned long answerLength = sizeof(answer);
    const DEVIO_RET io = m_transport->resetReader(dev, ctx, answer, &answerLength);
    return COSCommon_DeviceIoRetConvert(io);
}

COSAPI_RET DevAPI_CCIDFPLoader::downloadCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::FirmwareArgs firmware(&list);
    va_end(list);
    return downloadFirmware(dev, ctx, firmware.image, firmware.length, firmware.progress,
                            firmware.user);
}

COSAPI_RET DevAPI_CCIDFPLoader::downloadFirmware(void* dev, const _cosDeviceContext* ctx,
                                                 const unsigned char* image, unsigned long length,
                                                 COSAPI_ProgressCallback progress, void* user) {
    if (image == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (!m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // `position` is the start of the next line and never passes `length`. With a line feed at
    // offset 10, the first line is bytes 0 to 9 and `position` becomes 11.
    for (unsigned long position = 0;;) {
        // An empty image has nothing to measure against: it starts at 0 like any other.
        wbf_module::reportProgress(progress, user,
                                   length == 0 ? 0 : wbf_module::percentOf(position, length));
        // After a final line feed `position` equals `length`, so memchr searches 0 bytes, returns
        // null and the loop ends.
        const void* feed = std::memchr(image + position, '\n', length - position);
        if (feed == nullptr || feed == image + position) {
            break;
        }
        const auto stop =
            static_cast<unsigned long>(static_cast<const unsigned char*>(feed) - image);
        const COSAPI_RET ret = sendLine(dev, ctx, image + position, stop - position);
        // Leaves without the closing report, so 100 is not reported for a failed line.
        if (ret != cosret::OK) {
            return ret;
        }
        position = stop + 1;
    }
    // Every normal end of the loop comes here. An empty image reports 0, then 100, and returns OK.
    wbf_module::reportProgress(progress, user, 100);
    return cosret::OK;
}

// Checks run from the text to the decoded bytes, and nothing is sent until all have passed.
COSAPI_RET DevAPI_CCIDFPLoader::sendLine(void* dev, const _cosDeviceContext* ctx,
                                         const unsigned char* line, unsigned long count) {
    // A line the loader's line buffer cannot hold is too long, not malformed.
    if (firmware_image::lineTextLength(line, count) > firmware_image::kMaxHexDigits) {
        return cosret::BUFFER_TOO_SMALL;
    }
    protocol::Bytes apdu;
    COSAPI_RET ret = firmware_image::readHexLine(line, count, apdu);
    if (ret != cosret::OK) {
        return ret;
    }
    // A line that holds fewer data bytes than its Lc announces is damaged.
    if (apdu.size() < kApduHeaderSize || apdu.size() - kApduHeaderSize < apdu[4]) {
        // The header size is tested first, so that the subtraction cannot wrap and apdu[4] exists.
        // With an Lc of 16, 20 decoded bytes end here (20 - 5 = 15), while 21 pass.
        return cosret::ARGUMENTBAD;
    }
    CmdSet_UKey request;
    CmdSet_UKey reply;
    ProtocalParam_CCIDKey param;
    // Lc, not the line's size, sets the data count: decoded bytes beyond it are not passed on.
    ret =
        request.compose(apdu[0], apdu[1], apdu[2], apdu[3], apdu.data() + kApduHeaderSize, apdu[4]);
    if (ret == cosret::OK) {
        ret = m_transport->sendCommand(dev, ctx, nullptr, nullptr, &param, &request, &reply);
    }
    // The status word counts only if the exchange succeeded; otherwise the earlier code is
    // returned.
    return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(reply.m_sw);
}
