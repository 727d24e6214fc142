/*
 * Offers console menus for taking an image and updating firmware, and a loop that updates a G742
 * round after round. The menus hand their entries and a callback to runMenuLoop, and the callbacks
 * print each result instead of returning it. The loop chains the same procedures without a menu:
 * device info, switch to loader, update, then a check that the module answers again.
 */
#include <cstdio>
#include <iterator>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestUtil.h"

// Short menus around the firmware procedures of two module lines.
namespace trftools {

namespace {

constexpr uint32_t kSettleMs = 1000;
constexpr unsigned kGetImageType = 1;
constexpr size_t kImageWidth = 144;
constexpr size_t kImageHeight = 64;

void printDeviceInfo(_FPMODULE_TYPE kind) {
    std::printf("get device info return %d\n", static_cast<int>(test_key_getdevinfo(kind)));
}

}  // namespace

COSAPI_RET test_g742_fp_get_image(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const char* const entries[] = {"0. return", "1. get device info", "2. get image"};
    return runMenuLoop(entries, std::size(entries), [context](int selection) {
        if (selection == 1) {
            printDeviceInfo(FPMODULE_G742);
            return;
        }
        // Reached for entry 2; the callback relies on runMenuLoop handling 0 itself.
        std::printf("enroll image return %d\n",
                    static_cast<int>(test_key_sensor_image_stuck(
                        FPMODULE_G742, kGetImageType, kImageWidth, kImageHeight, context->appDir)));
    });
}

COSAPI_RET test_g517_fp_module_update(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const char* const entries[] = {"0. return", "1. get device info", "2. to loader",
                                   "3. update firmware"};
    return runMenuLoop(entries, std::size(entries), [context](int selection) {
        if (selection == 1) {
            printDeviceInfo(FPMODULE_USB);
        } else if (selection == 2) {
            // Has to come before entry 3 for a module running normally, because
            // test_key_update_cos opens the loader and not the module itself.
            std::printf("to loader return %d\n",
                        static_cast<int>(test_key_to_loader(FPMODULE_USB)));
        } else {
            std::printf("update firmware return %d\n",
                        static_cast<int>(test_key_update_cos(FPMODULE_USB, context->appDir)));
        }
    });
}

// Runs until standard input ends, one round per Enter.
COSAPI_RET test_g742_fp_module_update_loop(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    for (;;) {
        std::printf("================ Press Enter to Start ================\n");
        std::fflush(stdout);
        if (std::getchar() == EOF) {
            return kInputEnded;
        }
        printDeviceInfo(FPMODULE_G742);
        // The result is printed but does not end the round; the update opens the loader on its own
        // and its result decides.
        std::printf("to loader return %d\n", static_cast<int>(test_key_to_loader(FPMODULE_G742)));
        const COSAPI_RET updated = test_key_update_cos(FPMODULE_G742, context->appDir);
        std::printf("update firmware return %d\n", static_cast<int>(updated));
        // Starts as the update's result, so a failed update skips the check and is still shown as
        // failed below.
        COSAPI_RET checked = updated;
        if (updated == cosret::OK) {
            // Gives the module time to start its new firmware before it is queried.
            CommUtil_Sleep(kSettleMs);
            test_key_getdevinfo(FPMODULE_G742);
            // Two queries are made, and only this second answer decides the round.
            checked = test_key_getdevinfo(FPMODULE_G742);
            std::printf("get device info2 return %d\n", static_cast<int>(checked));
        }
        std::printf(checked == cosret::OK ? "================ Update success ================\n"
                                          : "================ Update Failed ================\n");
    }
}

}  // namespace trftools
