/*
 * Reads the loader's version and sends it a firmware image record by record. An update first turns
 * the image into a list of record offsets; sendInTurn then works through that list, and the
 * callback sends the record at each offset with loaderModuleCommand. Both jobs use the same
 * transport.
 */
#include "COSAPI/management/DevAPI_SerialFPLoader.h"

#include <vector>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/management/FirmwareImageReaders.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kVersionFunction = 0xEE;
constexpr uint64_t kUpdateTimeout = 800;
// The length sits at offset 5, low byte first, and 7 bytes come on top of it (five header, two
// length): length bytes 02 01 give n = 258 and a record of 265 bytes.
constexpr firmware_image::RecordLayout kRecordLayout{5, false, 7, 0};

}  // namespace

DevAPI_SerialFPLoader::DevAPI_SerialFPLoader(BaseAPIEx_SerialFPModule* transport)
    : SerialLoaderDevAPI(transport, devinfo::COS_VERSION) {}

COSAPI_RET DevAPI_SerialFPLoader::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                                unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = cosret::checkObjects(m_transport, m_parser);
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if ((flags & ~devinfo::COS_VERSION) != 0) {
        return cosret::NOT_SUPPORTED;
    }
    // Without a flag there is nothing to ask: success with no exchange, and info stays as it was.
    if ((flags & devinfo::COS_VERSION) == 0) {
        return cosret::OK;
    }
    CmdSet_SModule reply;
    ret = loaderQuery(*m_transport, dev, ctx, kVersionFunction, 1, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Only the first byte is written. A reply of 4 is stored as 5, and 255 wraps to 0 in the cast.
    info->pbCOSVersion[0] = static_cast<uint8_t>(reply.m_inData[0] + 1);
    return cosret::OK;
}

COSAPI_RET DevAPI_SerialFPLoader::updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                                    const unsigned char* image,
                                                    unsigned long length,
                                                    COSAPI_ProgressCallback progress, void* user) {
    if (!m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // The update's timeout goes into a copy, which must live until sendInTurn returns because the
    // callback points to it.
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kUpdateTimeout);
    std::vector<unsigned long> starts;
    const COSAPI_RET ret = firmware_image::readRecords(image, length, kRecordLayout, starts);
    if (ret != cosret::OK) {
        return ret;
    }
    return wbf_module::sendInTurn(starts, length, progress, user, [&](size_t i) {
        const unsigned char* record = image + starts[i];
        const unsigned long size =
            kRecordLayout.overhead + firmware_image::recordLength(record, kRecordLayout);
        CmdSet_SModule reply;
        return loaderModuleCommand(*m_transport, dev, &copy, kLoaderCommand, record, size, reply);
    });
}
