/*
 * Builds the commands of this lock module and leaves the exchange to the base class. Erasing and
 * changing the baud rate go through writeThenRead, the switch to the loader through
 * switchWithGuard with the lock family's own guard word.
 */
#include "COSAPI/management/DevAPI_SerialLockFPModule.h"

#include "COSAPI/management/LockModuleFamilyValues.h"

namespace {

constexpr unsigned char kCodeClear = 0x1A;
constexpr unsigned char kClearUser = 0x01;
constexpr unsigned char kCodeBaud = 0x0E;
constexpr unsigned char kBaudParameter = 0x04;
constexpr uint64_t kBaudTimeout = 800;

}  // namespace

DevAPI_SerialLockFPModule::DevAPI_SerialLockFPModule(BaseAPIEx_SerialLockFPModule* baseAPI)
    : SerialLockModuleDevAPI(baseAPI, 0) {}

COSAPI_RET DevAPI_SerialLockFPModule::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    return switchWithGuard(dev, ctx, lock_family::kToLoaderGuard);
}

COSAPI_RET DevAPI_SerialLockFPModule::clearUserCOS(void* dev, const _cosDeviceContext* ctx) {
    return writeThenRead(dev, ctx, kCodeClear, &kClearUser, 1);
}

COSAPI_RET DevAPI_SerialLockFPModule::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    // The variadic arguments are never read, so no va_list is needed.
    return clearUserCOS(dev, ctx);
}

COSAPI_RET DevAPI_SerialLockFPModule::switchSerialParameter(void* dev, const _cosDeviceContext* ctx,
                                                            unsigned int baud, unsigned char,
                                                            unsigned char, unsigned char,
                                                            unsigned char) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (baud < kMinBaud || baud > kMaxBaud) {
        return cosret::ARGUMENTBAD;
    }
    // The rate is sent as a multiple of 9600: 57600 becomes 6 and 115200 becomes 12. The division
    // drops a remainder, so 20000 is sent as 2, just like 19200. The range check above keeps the
    // result between 1 and 12.
    const unsigned char data[2] = {kBaudParameter, static_cast<unsigned char>(baud / kMinBaud)};
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kBaudTimeout);
    return writeThenRead(dev, &copy, kCodeBaud, data, sizeof(data));
}
