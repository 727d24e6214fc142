/*
 * Captures a chosen number of sensor images and stores them as numbered bitmaps. Arguments are
 * checked before the module is opened; then one buffer is filled by captureUntilTaken and written
 * out by key::storeImage, image after image. A refused capture is asked for again, while a lost
 * connection or a failed store ends the run with that error.
 */
#include <cstdio>
#include <memory>
#include <new>

#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

constexpr size_t kImageBufferSize = 0x20000;
constexpr size_t kMaxImageCount = 1000;

// Null marks an unsupported type, which the caller turns into ARGUMENTBAD.
const char* imageStem(unsigned char imageType) {
    switch (imageType) {
        case 0:
            return "background";
        case 1:
            return "finger";
        case 2:
            return "immediate";
        case 3:
            return "finger_large";
        default:
            return nullptr;
    }
}

// A module that has gone away will not deliver an image however often it is asked.
bool moduleGone(COSAPI_RET ret) {
    return ret == cosret::COMMUNICATE_FAIL || ret == cosret::CONNECT_FAIL;
}

COSAPI_RET captureUntilTaken(void* handle, unsigned char imageType, uint8_t* buffer) {
    for (;;) {
        // Set anew on each try, since the call gets a pointer to it and may change it.
        unsigned long length = kImageBufferSize;
        const COSAPI_RET ret = COSAPI_GetSensorImage(handle, nullptr, imageType, buffer, &length);
        if (ret == cosret::OK || moduleGone(ret)) {
            return ret;
        }
        std::printf("Error %s, please touch again...\n", getReturnString(ret));
    }
}

}  // namespace

COSAPI_RET test_key_sensor_image_stuck(_FPMODULE_TYPE kind, unsigned char imageType, size_t width,
                                       size_t height, const char* directory) {
    const char* stem = imageStem(imageType);
    // Counts one byte per pixel: 256 x 512 = 131072 just fits.
    if (stem == nullptr || directory == nullptr || width * height > kImageBufferSize) {
        return cosret::ARGUMENTBAD;
    }
    return key::onModule(kind, false, [&](key::KeyModule& m) {
        size_t count = 0;
        COSAPI_RET ret = inputCommonNumber("image count", 1, kMaxImageCount, &count);
        // With nothrow a failed allocation gives null, which can be reported as a return code.
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kImageBufferSize]());
        if (ret == cosret::OK && !buffer) {
            ret = cosret::ARGUMENTBAD;
        }
        for (size_t i = 0; ret == cosret::OK && i < count; ++i) {
            // The prompt counts from 1 but the files from 0: the first finger image becomes
            // finger_0.bmp.
            std::printf("Please touch sensor(%zd / %zd)...\n", i + 1, count);
            ret = captureUntilTaken(m.handle(), imageType, buffer.get());
            if (ret == cosret::OK) {
                ret = key::storeImage(directory, stem, i, width, height, buffer.get());
            }
            if (ret == cosret::OK) {
                std::printf("Store finger data success\n");
            }
        }
        return ret;
    });
}

}  // namespace trftools
