/*
 * Serves a reader's warm and cold reset by putting a different operation code into one shared
 * control request, which goes straight to the I/O layer without a command set or framing
 * parameter. The power and APDU calls are refused without looking at their arguments. The
 * transport is only tested for presence; the request itself goes to the handle in `dev`.
 */
#include "COSAPI/devices/ReaderAPI_CCIDCommon.h"

#include "COSAPI/DeviceIo/DeviceIo.h"

COSAPI_RET ReaderAPI_CCIDCommon::powerOn(void*, const _cosDeviceContext*, unsigned long,
                                         unsigned char*, unsigned long*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET ReaderAPI_CCIDCommon::powerOff(void*, const _cosDeviceContext*, unsigned long) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET ReaderAPI_CCIDCommon::sendAPDU(void*, const _cosDeviceContext*, unsigned long,
                                          const unsigned char*, unsigned long, unsigned char*,
                                          unsigned long*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET ReaderAPI_CCIDCommon::warmReset(void* dev, const _cosDeviceContext* ctx, unsigned long,
                                           unsigned char* atr, unsigned long* atrLength) {
    return reset(dev, ctx, kOperationWarmReset, atr, atrLength);
}

COSAPI_RET ReaderAPI_CCIDCommon::coldReset(void* dev, const _cosDeviceContext* ctx, unsigned long,
                                           unsigned char* atr, unsigned long* atrLength) {
    return reset(dev, ctx, kOperationColdReset, atr, atrLength);
}

COSAPI_RET ReaderAPI_CCIDCommon::reset(void* dev, const _cosDeviceContext* ctx, uint32_t operation,
                                       unsigned char* atr, unsigned long* atrLength) {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (atrLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _deviceContext control;
    const COSAPI_RET ret = BaseAPIEx::init_devctx(ctx, &control);
    if (ret != cosret::OK) {
        return ret;
    }
    // Set after init_devctx has filled the block, so that call cannot overwrite the operation.
    control.operation = operation;
    // size_t and unsigned long can differ in width, so the length travels through a local;
    // `*atrLength` keeps its capacity value when the request fails.
    size_t length = *atrLength;
    const DEVIO_RET io =
        DeviceIo_SendCmd_Ex(static_cast<DeviceIoHandle*>(dev), &control, nullptr, 0, atr, &length);
    if (io != devio::OK) {
        return COSCommon_DeviceIoRetConvert(io);
    }
    *atrLength = length;
    return cosret::OK;
}
