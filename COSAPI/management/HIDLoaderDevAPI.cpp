/*
 * Updates a loader over HID by turning each record of a firmware image into one command and
 * mapping the status word of its reply. The image is read to its end first; then sendInTurn gets
 * the record starts and a callback that sends the record at an index. A subclass supplies the
 * report parameters of each command through commandParam. The transport is a plain pointer that
 * this class does not free, so it must stay valid for as long as calls are made.
 */
#include "COSAPI/management/HIDLoaderDevAPI.h"

#include <cstdarg>
#include <vector>

#include "COSAPI/management/FirmwareImageReaders.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

// A record with n = 3 takes 7 + 3 = 10 bytes, and n = 0 is a header alone. The overhead and
// kDataAt must stay equal, because the data run from there to the record's end.
constexpr firmware_image::RecordLayout kRecordLayout{5, false, 7, 0};
constexpr unsigned long kDataAt = 7;

}  // namespace

HIDLoaderDevAPI::HIDLoaderDevAPI(BaseAPIEx_HIDKey* transport)
    : m_transport(transport), m_parser(new RecvParser_SKF()) {}

COSAPI_RET HIDLoaderDevAPI::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, 0);
}

COSAPI_RET HIDLoaderDevAPI::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                          _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

// Nothing is sent to the device here; only the name is used.
COSAPI_RET HIDLoaderDevAPI::initdevice(void*, const _cosDeviceContext*, const unsigned char* name,
                                       unsigned long length) {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_transport->initCommunicateMutex(name, length);
}

COSAPI_RET HIDLoaderDevAPI::updateCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    // The list goes in by address, and va_end must run in this function, which called va_start,
    // whatever the result.
    const COSAPI_RET ret = wbf_module::loaderUpdate(*this, dev, ctx, &args);
    va_end(args);
    return ret;
}

// The record must be one that readRecords accepted, since it is read here without a length to
// check against.
COSAPI_RET HIDLoaderDevAPI::sendRecord(void* dev, const _cosDeviceContext* ctx,
                                       const unsigned char* record) {
    const unsigned long n = firmware_image::recordLength(record, kRecordLayout);
    CmdSet_UKeyEx_LittleEndian command;
    CmdSet_UKeyEx_LittleEndian reply;
    // Byte 4 is passed over, and a record without data takes the overload that has no data
    // arguments.
    COSAPI_RET ret =
        n == 0 ? command.compose(record[0], record[1], record[2], record[3])
               : command.compose(record[0], record[1], record[2], record[3], record + kDataAt, n);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    const std::unique_ptr<ProtocalParam_HIDKey> param = commandParam();
    if (ret == cosret::OK) {
        ret = m_transport->sendCommand(dev, ctx, nullptr, nullptr, param.get(), &command, &reply);
    }
    // The status word is looked at only after a successful exchange; an earlier failure comes back
    // unchanged.
    return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(reply.m_sw);
}

COSAPI_RET HIDLoaderDevAPI::updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* image, unsigned long length,
                                              COSAPI_ProgressCallback progress, void* user) {
    if (!m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    std::vector<unsigned long> starts;
    COSAPI_RET ret = firmware_image::readRecords(image, length, kRecordLayout, starts);
    if (ret != cosret::OK) {
        return ret;
    }
    // The callback holds references to this call's locals and reads from the image, so both must
    // last until sendInTurn returns.
    return wbf_module::sendInTurn(starts, length, progress, user, [&](size_t i) {
        return sendRecord(dev, ctx, image + starts[i]);
    });
}

COSAPI_RET HIDLoaderDevAPI::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // PassArgs has to take what it needs while it is built, because the list is ended before the
    // command is sent.
    const wbf_module::PassArgs args(list);
    va_end(list);
    const std::unique_ptr<ProtocalParam_HIDKey> param = commandParam();
    return wbf_module::passThroughOn<CmdSet_BinStream>(m_transport, param.get(), dev, ctx, args);
}
