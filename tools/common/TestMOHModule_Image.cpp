/*
 * Captures sensor images into a fixed buffer and writes them as numbered bitmaps, and prints the
 * firmware version. Each capture records how many bytes arrived, and store checks the requested
 * width and height against that length before it writes. One test takes a chosen number of images
 * and measures the time, while another takes one image before and one after calibration. An error
 * in any capture or store ends the test, and files already written remain.
 */
#include <cstdio>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/Bmp.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// Sensor images stored as bitmaps beside the program, and the module's firmware version.
namespace trftools {

namespace {

// Room in bytes for one image, which is also the capacity announced to the library for each
// capture.
constexpr unsigned long kImageRoom = 131072;
constexpr size_t kMaxImages = 1000;
constexpr uint8_t kLastImageType = 4;

// Indexed by image type, so its order and kLastImageType must change together. The placeholder
// takes the image number: type 1 with index 0 gives ./finger_0.bmp.
const char* const kImageNames[] = {"./background_%zd.bmp", "./finger_%zd.bmp",
                                   "./immediate_%zd.bmp", "./finger_large_%zd.bmp",
                                   "./raw_%zd.bmp"};

struct Image {
    // A failed allocation leaves a null pointer instead of throwing. capture turns that into
    // HOST_MEMORY, so the failure travels as a status like the others.
    std::unique_ptr<uint8_t[]> pixels{new (std::nothrow) uint8_t[kImageRoom]};
    unsigned long length = 0;
};

COSAPI_RET capture(void* handle, uint8_t imageType, Image* image) {
    if (!image->pixels) {
        return cosret::HOST_MEMORY;
    }
    // Goes in as the capacity and comes back as the length of the image, so it must be set again
    // before each capture.
    image->length = kImageRoom;
    return COSAPI_GetSensorImage(handle, nullptr, imageType, image->pixels.get(), &image->length);
}

// Stores image `index` beside the program; the picture must lie within what the module sent.
COSAPI_RET store(const Image& image, uint8_t imageType, uint64_t width, uint64_t height,
                 size_t index) {
    // Checked before the type is used as an index into kImageNames.
    if (imageType > kLastImageType) {
        return cosret::ARGUMENTBAD;
    }
    // Dividing avoids the overflow that width * height could cause, and the test for a zero height
    // must come first to protect the division. For a 96 by 96 picture, 9216 bytes give 96 and
    // pass, while 9215 bytes give 95 and are refused.
    if (width == 0 || height == 0 || width > image.length / height) {
        return cosret::IN_DATA_INVALID;
    }
    char name[64];
    std::snprintf(name, sizeof(name), kImageNames[imageType], index);
    char path[kPathSize];
    COSAPI_RET ret = test_util_expand_path_to_absolute(name, path, sizeof(path));
    if (ret == cosret::OK) {
        ret = writeBmpCore(path, width, height, image.pixels.get());
    }
    if (ret == cosret::OK) {
        std::puts("Store finger data success");
    }
    return ret;
}

COSAPI_RET captureAndStore(void* handle, uint8_t imageType, uint64_t width, uint64_t height,
                           size_t index) {
    Image image;
    const COSAPI_RET ret = capture(handle, imageType, &image);
    return ret != cosret::OK ? ret : store(image, imageType, width, height, index);
}

}  // namespace

COSAPI_RET test_moh_get_fw_version(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    COSAPI_RET ret = module.openFirstOf(types, count);
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_DevInfo info{};
    ret = COSAPI_GetDeviceInfo(module.handle(), nullptr, devinfo::FIRMWARE_VERSION, &info);
    if (ret == cosret::OK) {
        std::printf("%.*s", static_cast<int>(sizeof(info.szFirmwareVersion)),
                    info.szFirmwareVersion);
    } else if (ret == cosret::COMMAND_INVALID) {
        // Only COMMAND_INVALID leads to this second query, which prints the COS version instead.
        // Other errors are returned as they are.
        ret = COSAPI_GetDeviceInfo(module.handle(), nullptr, devinfo::COS_VERSION, &info);
        if (ret == cosret::OK) {
            print_buf(info.pbCOSVersion, sizeof(info.pbCOSVersion));
        }
    }
    return ret;
}

COSAPI_RET test_moh_get_image(const _COSAPI_COSTYPE* types, uint64_t count, uint8_t imageType,
                              uint64_t width, uint64_t height) {
    moh::Connection module;
    COSAPI_RET ret = module.openFirstOf(types, count);
    size_t images = 0;
    if (ret == cosret::OK) {
        // The minimum of 1 also keeps the average at the end from dividing by zero.
        ret = inputSize("image count", 1, kMaxImages, &images);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const uint64_t start = CommUtil_GetTickCount();
    for (size_t i = 0; i < images; ++i) {
        std::printf("Please touch sensor(%zd / %zd)...\n", i + 1, images);
        const uint64_t before = CommUtil_GetTickCount();
        Image image;
        ret = capture(module.handle(), imageType, &image);
        if (ret != cosret::OK) {
            return ret;
        }
        // Covers the capture alone, including the wait for the finger, because it is taken before
        // the file is written.
        std::printf("speed[%zd]: %ldms\n", i, static_cast<long>(CommUtil_GetTickCount() - before));
        ret = store(image, imageType, width, height, i);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    // Measured from before the first image, so it includes writing the files and comes out higher
    // than the mean of the single times.
    std::printf("average speed: %.3lfms\n",
                static_cast<double>(CommUtil_GetTickCount() - start) / static_cast<double>(images));
    return cosret::OK;
}

COSAPI_RET test_moh_get_image_advance(const _COSAPI_COSTYPE* types, uint64_t count,
                                      uint8_t imageType, uint64_t width, uint64_t height) {
    moh::Connection module;
    COSAPI_RET ret = module.openFirstOf(types, count);
    if (ret == cosret::OK) {
        // Index 0 is the image before calibration and index 1 the one after, so the two files can
        // be compared. A failure at any step skips the rest.
        ret = captureAndStore(module.handle(), imageType, width, height, 0);
    }
    if (ret == cosret::OK) {
        ret = COSAPI_CalibrateFP(module.handle(), nullptr);
    }
    if (ret == cosret::OK) {
        ret = captureAndStore(module.handle(), imageType, width, height, 1);
    }
    return ret;
}

}  // namespace trftools
