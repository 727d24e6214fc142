/*
 * Runs the interactive enrolment tests of a key module: plain, with import back, into a chosen
 * slot and by image, plus an import of made-up fingers. The entry points at the end hand a worker
 * to key::onModule, which passes it a KeyModule. An enrolment worker lists the records, starts the
 * enrolment, polls until its predicate rejects a status and, unless it imports back, compares the
 * list with the earlier one. That order matters, because a new finger is found by difference. A
 * failed step skips the ones after it and its error is returned.
 */
#include <array>
#include <cstdio>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/Bmp.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

using key::KeyModule;
using key::RecordList;

constexpr size_t kEnrollBufferSize = 2500;
constexpr size_t kImageBufferSize = 0x20000;
// The image is written as 192 x 192 = 36864 pixels, well inside the 0x20000 (131072) byte buffer.
constexpr size_t kEnrollImageSide = 192;
constexpr size_t kSampleDataSize = 32;
constexpr size_t kSampleModuleSize = 2130;
constexpr uint64_t kMinEnrollCount = 5;
constexpr unsigned int kSlotInfo =
    devinfo::COS_VERSION | devinfo::SERIAL_NUMBER | devinfo::FP_INDEX_END | devinfo::FP_START_INDEX;

// What keeps an enrolment going besides the touches the operator is asked to repeat.
bool enrolling(COSAPI_RET status) {
    // Any other status, OK included, ends the polling and becomes the result of the enrolment.
    return status == cosret::DEV_WAITING || status == cosret::DEV_FP_GOOD_FINGER ||
           key::asksForAnotherTouch(status);
}

// Slot enrolment also waits while the finger has to be lifted; with enrolling alone that status
// would end the poll.
bool enrollingOrLifting(COSAPI_RET status) {
    return enrolling(status) || status == cosret::DEV_FP_WAIT_FINGEROFF;
}

// A bad image ends an image enrolment.
bool enrollingImage(COSAPI_RET status) {
    // asksForAnotherTouch accepts a bad image, so it has to be taken out again here.
    return enrolling(status) && status != cosret::DEV_FP_BAD_IMAGE;
}

// Two made-up fingers for the import test: each a data block and its template.
struct Sample {
    std::array<uint8_t, kSampleDataSize> data;
    std::array<uint8_t, kSampleModuleSize> module;
};

Sample makeSample(uint8_t seed) {
    Sample sample{};
    for (size_t i = 0; i < sample.data.size(); ++i) {
        // The cast keeps the low byte: with seed 0x5A, index 24 gives 90 + 168 = 258, stored as 2.
        sample.data[i] = static_cast<uint8_t>(seed + i * 7);
    }
    for (size_t i = 0; i < sample.module.size(); ++i) {
        // The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 0x11, index
        // 0 gives 0x11, while index 256 gives 3328 + 1, low byte 1, and so 0x10.
        sample.module[i] = static_cast<uint8_t>(seed ^ (i * 13 + (i >> 8)));
    }
    return sample;
}

// The data block goes in first; if it is refused, the template is not sent and that error is
// returned.
COSAPI_RET importSample(void* handle, const Sample& sample) {
    COSAPI_RET ret = COSAPI_ImportFPData(handle, nullptr, sample.data.data(), sample.data.size());
    if (ret == cosret::OK) {
        ret = COSAPI_ImportFPModule(handle, nullptr, sample.module.data(), sample.module.size());
    }
    return ret;
}

// Reads what the enrolment made, prints it and, when asked, imports it back.
COSAPI_RET showEnrolled(void* handle, bool importBack) {
    // One buffer serves both reads, so the data block has to be imported before the template
    // overwrites it.
    uint8_t buffer[kEnrollBufferSize];
    unsigned long length = sizeof(buffer);
    COSAPI_RET ret = COSAPI_GetEnrollFPData(handle, nullptr, buffer, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    // length now holds what the call reported; the clamp keeps the print within the buffer
    // whatever it says.
    key::printHexLine("Enrolled finger print data: ", buffer,
                      std::min<size_t>(length, sizeof(buffer)));
    if (importBack) {
        ret =
            COSAPI_ImportFPData(handle, nullptr, buffer, std::min<size_t>(length, sizeof(buffer)));
        if (ret != cosret::OK) {
            return ret;
        }
    }
    // The first call may have changed length, so it is set back to the full capacity before the
    // buffer is offered again.
    length = sizeof(buffer);
    ret = COSAPI_GetEnrollFPModule(handle, nullptr, buffer, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    length = std::min<unsigned long>(length, sizeof(buffer));
    key::printHexLine("Enrolled finger print module: ", buffer, length);
    return importBack ? COSAPI_ImportFPModule(handle, nullptr, buffer, length) : cosret::OK;
}

// The plain enrolment: list, enrol, show what is new.
COSAPI_RET enrollPlain(const KeyModule& m, bool importBack) {
    RecordList before;
    COSAPI_RET ret = key::listAndPrint(m, &before);
    if (ret == cosret::OK) {
        ret = COSAPI_EnrollFP(m.handle(), nullptr, nullptr);
    }
    if (ret == cosret::OK) {
        ret = key::pollEnrollState(m.handle(), enrolling, false);
    }
    // Import mode skips the list comparison; what it shows comes from showEnrolled.
    if (ret == cosret::OK && !importBack) {
        ret = key::printNewRecords(m, before, true);
    }
    if (ret == cosret::OK && m.cosType() == HID_FPMODULEKEY) {
        ret = showEnrolled(m.handle(), importBack);
    }
    return ret;
}

// Modules without the standard commands are told the slot and the touch count.
COSAPI_RET fillSlotMessage(const KeyModule& m, _COSAPI_EnrollFPMessage* message) {
    _COSAPI_DevInfo info{};
    COSAPI_RET ret = COSAPI_GetDeviceInfo(
        m.handle(), nullptr, kSlotInfo | devinfo::MAX_ENROLL_COUNT | devinfo::MIN_ENROLL_COUNT,
        &info);
    if (ret != cosret::OK) {
        return ret;
    }
    // The end index is exclusive: start 0 and end 50 offer slots 0 - 49. An end at or below the
    // start leaves no slot to ask for.
    if (info.dwFPIndexEnd <= info.dwFPStartIndex) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    size_t slot = 0;
    size_t count = 0;
    ret = key::askNumber("Please input fingerID (%zd - %zd): ", info.dwFPStartIndex,
                         info.dwFPIndexEnd - 1, &slot);
    if (ret == cosret::OK) {
        ret = key::askNumber("Please input enroll count(>= %zd): ", kMinEnrollCount, SIZE_MAX,
                             &count);
    }
    if (ret == cosret::OK) {
        // The slot becomes the target record. On failure the caller does not enrol, so a partly
        // filled message is not used.
        ret = COSAPI_InitFPRecord_Index(&message->target, slot);
        message->count = count;
    }
    return ret;
}

COSAPI_RET enrollInSlot(const KeyModule& m) {
    RecordList before;
    COSAPI_RET ret = key::listAndPrint(m, &before);
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_EnrollFPMessage message{};
    // The message is freed at one place below, after the enrolment call or a failed
    // fillSlotMessage; an early return in between would skip that.
    COSAPI_InitEnrollFPMessage(&message);
    const bool standard = supportStandardFPCmd(m.cosType()) == cosret::OK;
    // With standard commands the message goes out as initialised and the operator is not asked for
    // a slot.
    if (!standard) {
        ret = fillSlotMessage(m, &message);
    }
    if (ret == cosret::OK) {
        ret = COSAPI_EnrollFP(m.handle(), nullptr, &message);
        std::printf("enroll return 0x%x\n", ret);
    }
    COSAPI_FreeEnrollFPMessage(&message);
    if (ret == cosret::OK) {
        // The true prints a status only when it changes, so a long wait for lifting does not fill
        // the console.
        ret = key::pollEnrollState(m.handle(), enrollingOrLifting, true);
    }
    return ret == cosret::OK ? key::printNewRecords(m, before, false) : ret;
}

COSAPI_RET storeEnrollImage(const KeyModule& m) {
    std::printf("Getting enrolled image...\n");
    // The time covers the image read, not the writing of the bitmap.
    const uint64_t start = CommUtil_GetTickCount();
    std::array<uint8_t, kImageBufferSize> buffer{};
    unsigned long length = buffer.size();
    const COSAPI_RET ret = COSAPI_GetSensorImage(m.handle(), nullptr, 1, buffer.data(), &length);
    if (ret != cosret::OK) {
        return ret;
    }
    std::printf("Total time: %ld ms\n", static_cast<long>(CommUtil_GetTickCount() - start));
    return writeBmpEx(kEnrollImageSide, kEnrollImageSide, buffer.data(), false);
}

COSAPI_RET enrollByImage(const KeyModule& m) {
    _COSAPI_DevInfo info{};
    COSAPI_RET ret = COSAPI_GetDeviceInfo(m.handle(), nullptr, devinfo::COS_VERSION, &info);
    if (ret != cosret::OK) {
        return ret;
    }
    key::printHexLine("COS Version: ", info.pbCOSVersion, sizeof(info.pbCOSVersion));
    RecordList before;
    ret = key::listRecords(m, &before);
    if (ret == cosret::OK) {
        ret = COSAPI_EnrollImage(m.handle(), nullptr);
    }
    if (ret == cosret::OK) {
        ret = key::pollEnrollState(m.handle(), enrollingImage, false);
    }
    if (ret == cosret::OK) {
        ret = key::printNewRecords(m, before, true);
    }
    // The && binds tighter than the ?:, so the image is fetched only after success on this module
    // type; otherwise ret is returned as it stands, OK or not.
    return ret == cosret::OK && m.cosType() == HID_FPMODULEKEY ? storeEnrollImage(m) : ret;
}

}  // namespace

COSAPI_RET test_key_enroll_fp(_FPMODULE_TYPE kind) {
    return key::onModule(kind, false, [](KeyModule& m) { return enrollPlain(m, false); });
}

COSAPI_RET test_key_enroll_import_fp_data(_FPMODULE_TYPE kind) {
    return key::onModule(kind, false, [](KeyModule& m) { return enrollPlain(m, true); });
}

COSAPI_RET test_key_enroll_FP(_FPMODULE_TYPE kind) {
    return key::onModule(kind, false, enrollInSlot);
}

COSAPI_RET test_key_enroll_image_fp(_FPMODULE_TYPE kind) {
    return key::onModule(kind, false, enrollByImage);
}

COSAPI_RET test_key_import_fp_data(_FPMODULE_TYPE kind) {
    return key::onModule(kind, false, [](KeyModule& m) {
        RecordList list;
        COSAPI_RET ret = key::listAndPrint(m, &list);
        // After a failure the loop runs on but imports nothing more, so the first error survives.
        for (uint8_t seed : {0x11, 0x5A}) {
            if (ret == cosret::OK) {
                ret = importSample(m.handle(), makeSample(seed));
            }
        }
        return ret;
    });
}

}  // namespace trftools
