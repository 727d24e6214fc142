/*
 * Runs the production checks for several module types and prints the results for the operator,
 * mostly in Chinese. An inspection opens the module, reads its version and then, except in the
 * bare existence check, judges a finger touch, either through runTouchCheck or by starting an
 * enrolment. Each step returns early on failure, and fail prints the reason with the failure
 * banner. The two loop functions for G742 and G744 repeat their inspection each time the operator
 * presses Enter, until the input ends.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/ConsoleRead.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestFPModuleQC.h"
#include "tools/common/TestFPModuleReplies.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

using key::KeyModule;

const char kPassBanner[] = "================ 检测成功 ================";
const char kFailBanner[] = "================ 检测未通过 ================";
const char kStartBanner[] = "================ 开始检测指纹 ================";
const char kOpenFailedBin[] = "打开设备失败, Bin01\n请确认设备连接正常";
const char kInitFailedBin[] = "检测初始化失败, Bin04\n初始化时请勿将手指放置在指纹传感器上";
const char kVersionFailed[] = "获取版本号失败";

// Pauses in milliseconds: the G742 waits before opening and after calibration, the G744 only after
// calibration.
constexpr uint32_t kG742SettleMs = 500;
constexpr uint32_t kG744SettleMs = 200;
constexpr unsigned long kConfigReplySize = 256;
// Requested together, so a single call supplies both the COS version and the serial number that
// make up the printed version.
constexpr unsigned int kG742VersionInfo = devinfo::COS_VERSION | devinfo::SERIAL_NUMBER |
                                          devinfo::MAX_ENROLL_COUNT | devinfo::MIN_ENROLL_COUNT;
// Index of the first of two serial number bytes printed as characters after the version.
constexpr size_t kSerialHalf = 16;

// What an inspection prints for each way a touch check can end.
struct TouchTexts {
    // Goes through say, which adds the line end. The other two are printed as they are, and
    // touchStep ends their line before the banner.
    const char* pass;
    const char* timeout;
    const char* offCentre;
};

// Used for G742 and G744. kPlainTexts says the same without bin numbers, for the check that does
// not sort into bins.
const TouchTexts kBinTexts = {"\n================ 检测成功 ================",
                              "\n取图超时, Bin19, 请重新测试", "\n按压偏移, Bin22, 请重新测试"};
const TouchTexts kPlainTexts = {"\n================ 检测成功 ================",
                                "\n取图超时, 请重新测试", "\n按压偏移, 请重新测试"};

void say(const char* text) {
    std::printf("%s\n", text);
}

// Hands the status back unchanged, so a caller can report and return in one statement.
COSAPI_RET fail(const char* text, COSAPI_RET status) {
    say(text);
    say(kFailBanner);
    return status;
}

// A touch within ten seconds, judged and reported; the module is idle afterwards.
COSAPI_RET touchStep(void* handle, const TouchTexts& texts) {
    const TouchOutcome outcome = runTouchCheck(handle, kTouchBudgetMs);
    // Only PASS returns from inside the switch. The other verdicts print their own text and then
    // share the failure banner and the returned status below.
    switch (outcome.verdict) {
        case TouchVerdict::PASS:
            COSAPI_AbortFP(handle, nullptr);
            say(texts.pass);
            return cosret::OK;
        case TouchVerdict::TIMEOUT:
            std::printf("%s", texts.timeout);
            break;
        case TouchVerdict::OFF_CENTRE:
            std::printf("%s", texts.offCentre);
            break;
        case TouchVerdict::ERROR:
            std::printf("\n错误, 0x%x, 请重新测试\n", outcome.status);
            break;
    }
    std::printf("\n%s\n", kFailBanner);
    return outcome.status;
}

// The version text up to its first '|'.
COSAPI_RET readVersionText(void* handle, bool whole, std::string* text) {
    _COSAPI_DevInfo info{};
    const COSAPI_RET ret = COSAPI_GetDeviceInfo(handle, nullptr, devinfo::FIRMWARE_VERSION, &info);
    if (ret == cosret::OK) {
        // Terminated before the conversion to std::string, which reads up to the first zero byte.
        info.szFirmwareVersion[sizeof(info.szFirmwareVersion) - 1] = '\0';
        *text = info.szFirmwareVersion;
        // A text such as 1.2|abc becomes 1.2. Without a '|' find returns npos, and substr then
        // keeps the whole text.
        if (!whole) {
            *text = text->substr(0, text->find('|'));
        }
    }
    return ret;
}

// Modules without a version text report their COS version instead.
COSAPI_RET printVersionOrCOS(void* handle) {
    std::string text;
    COSAPI_RET ret = readVersionText(handle, false, &text);
    if (ret == cosret::OK) {
        std::printf("固件版本号: %s\n", text.c_str());
        return ret;
    }
    // Only COMMAND_INVALID means that the version text is not supported. Any other error is
    // returned without trying the COS version.
    if (ret != cosret::COMMAND_INVALID) {
        return ret;
    }
    _COSAPI_DevInfo info{};
    ret = COSAPI_GetDeviceInfo(handle, nullptr, devinfo::COS_VERSION, &info);
    if (ret == cosret::OK) {
        const uint8_t* v = info.pbCOSVersion;
        // The upper half of the first byte is masked off: the bytes 12 03 04 05 in hexadecimal
        // print as 02030405.
        std::printf("固件版本号: %02x%02x%02x%02x\n", v[0] & 0x0F, v[1], v[2], v[3]);
    }
    return ret;
}

// Prints its own message on each failure, so inspectG742 returns the status without calling fail
// again.
COSAPI_RET checkConfiguration(void* handle) {
    uint8_t reply[kConfigReplySize] = {};
    // Goes in as the buffer's capacity and comes back as the reply's length.
    unsigned long length = sizeof(reply);
    const std::vector<uint8_t> request = line::packet(line::kReadConfigCommand, {});
    const COSAPI_RET ret =
        COSAPI_SendCommand(handle, nullptr, request.data(), request.size(), reply, &length);
    const char* const readFailed = "获取配置失败, Bin01\n请确认设备连接正常";
    if (ret != cosret::OK) {
        return fail(readFailed, ret);
    }
    // The length is capped at the buffer, so a larger reported value cannot lead the check past
    // the bytes held here.
    switch (line::judgeConfiguration(reply, std::min<size_t>(length, sizeof(reply)))) {
        case line::ConfigVerdict::OK:
            return cosret::OK;
        case line::ConfigVerdict::SHORT:
            return fail("配置检测失败, 未知错误", cosret::RECEIVE_DATA_INVALID);
        case line::ConfigVerdict::FAILED_STATUS:
            return fail(readFailed, cosret::DEV_RUN_COMMAND_FAIL);
        case line::ConfigVerdict::BLANK:
            return fail("配置检测失败, Bin04\n初始化时请勿将手指放置在指纹传感器上",
                        cosret::DEV_STATE_INVALID);
        case line::ConfigVerdict::LDO_OUT_OF_RANGE:
            break;
    }
    return fail("配置检测失败, LDO Error", cosret::DEV_STATE_INVALID);
}

// Opens the fixed port COM4 and neither lists modules nor asks for one. The order matters:
// calibration and the pause come before the configuration is read, and the touch comes last, since
// calibration needs the sensor free of fingers.
COSAPI_RET inspectG742() {
    KeyModule m;
    COSAPI_RET ret = m.open(FPMODULE_G742, true, true, "COM4");
    if (ret != cosret::OK) {
        return fail(kOpenFailedBin, ret);
    }
    ret = COSAPI_CalibrateFP(m.handle(), nullptr);
    if (ret != cosret::OK) {
        return fail(kInitFailedBin, ret);
    }
    CommUtil_Sleep(kG742SettleMs);
    ret = checkConfiguration(m.handle());
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_DevInfo info{};
    ret = COSAPI_GetDeviceInfo(m.handle(), nullptr, kG742VersionInfo, &info);
    if (ret != cosret::OK) {
        return fail("获取版本号失败, Bin21", ret);
    }
    // COS bytes 01 and 0A with the serial characters A and B print as 010A_AB.
    std::printf("固件版本号: %02X%02X_%c%c\n", info.pbCOSVersion[2], info.pbCOSVersion[3],
                info.pbSerialNumber[kSerialHalf], info.pbSerialNumber[kSerialHalf + 1]);
    return touchStep(m.handle(), kBinTexts);
}

COSAPI_RET inspectG744() {
    KeyModule m;
    // openFirstOf takes a list of types with its length, hence the array for a single type.
    const _COSAPI_COSTYPE types[] = {USB_MOH_G744};
    COSAPI_RET ret = m.openFirstOf(types, 1);
    if (ret != cosret::OK) {
        return fail(kOpenFailedBin, ret);
    }
    console::prompt("检测中，请稍等...");
    ret = COSAPI_CalibrateFP(m.handle(), nullptr);
    // The pause and the line break come before the status check, so the prompt's line is finished
    // on failure too.
    CommUtil_Sleep(kG744SettleMs);
    std::printf("\n");
    if (ret != cosret::OK) {
        return fail(kInitFailedBin, ret);
    }
    std::string text;
    ret = readVersionText(m.handle(), false, &text);
    if (ret != cosret::OK) {
        return fail("获取版本号失败, Bin21", ret);
    }
    std::printf("固件版本号: %s\n", text.c_str());
    return touchStep(m.handle(), kBinTexts);
}

// Waits for the operator's key; false when the input has ended.
bool waitForStart() {
    say("================ 按回车键开始检测 ================");
    std::string line;
    // Any line starts the check, even one with text in it; only the end of input stops the loops.
    if (console::readLine(&line, 0) == console::Line::ENDED) {
        say("terminal closed");
        return false;
    }
    return true;
}

// Enrols once without a time limit and judges the touches on the way.
COSAPI_RET enrollOnce(void* handle) {
    EnrollMessageArray message;
    // One message is enough, because the first good touch ends the check.
    if (message.create(1) != cosret::OK) {
        return fail("初始化录入失败", cosret::ARGUMENTBAD);
    }
    // Ends whatever operation may still be running before the new enrolment starts.
    COSAPI_AbortFP(handle, nullptr);
    COSAPI_RET ret = COSAPI_InitFPRecord_Index(&message[0].target, 0);
    if (ret == cosret::OK) {
        ret = COSAPI_EnrollFP(handle, nullptr, message.get());
    }
    if (ret != cosret::OK) {
        return fail("发起录入失败", ret);
    }
    std::printf("请按压手指...\n");
    // Polls without a pause or time limit. Waiting states are skipped silently, a touch that has
    // to be repeated is reported, and any other status leaves the loop, be it success or error.
    for (;;) {
        ret = COSAPI_GetEnrollFPState(handle, nullptr, nullptr);
        if (ret == cosret::DEV_WAITING || ret == cosret::DEV_FP_WAIT_FINGEROFF) {
            continue;
        }
        if (!key::asksForAnotherTouch(ret)) {
            break;
        }
        std::printf("%s, 请重新按压手指\n", getReturnString(ret));
    }
    // A good first touch leaves the enrolment unfinished, so it is cancelled here before the
    // result is printed.
    COSAPI_AbortFP(handle, nullptr);
    // One good touch passes just like a completed enrolment: the sensor is being checked, not the
    // stored finger.
    if (ret == cosret::OK || ret == cosret::DEV_FP_GOOD_FINGER) {
        say(kPassBanner);
        return cosret::OK;
    }
    std::printf("错误: %s\n", getReturnString(ret));
    say(kFailBanner);
    return ret;
}

// The one-shot check of the first module of `type`: version, then one enrolment touch.
COSAPI_RET inspectByEnrollment(_COSAPI_COSTYPE type) {
    say(kStartBanner);
    KeyModule m;
    COSAPI_RET ret = m.openFirstOf(&type, 1);
    if (ret != cosret::OK) {
        return fail("打开设备失败, 请确认设备连接正常", ret);
    }
    ret = printVersionOrCOS(m.handle());
    // Without a readable version no enrolment is started.
    return ret != cosret::OK ? fail(kVersionFailed, ret) : enrollOnce(m.handle());
}

}  // namespace

COSAPI_RET test_g742_fp_calibrate() {
    // Forgets the remembered module, so the next open through openFpModule without a device name
    // chooses afresh.
    g_fpTestCtx = -1;
    std::printf("getting device info...\n");
    COSAPI_RET ret = test_key_getdevinfo(FPMODULE_G742);
    std::printf("get device info return %d\n", static_cast<int>(ret));
    // Calibration is tried only if the module answered. The closing banner and the result reflect
    // the last step that ran.
    if (ret == cosret::OK) {
        std::printf("calibrating...\n");
        ret = test_key_calibrate(FPMODULE_G742);
        std::printf("calibrate return %d\n", static_cast<int>(ret));
    }
    say(ret == cosret::OK ? "================ Calibrate success ================"
                          : "================ Calibrate Failed ================");
    return ret;
}

COSAPI_RET test_g742_fp_iqc_loop(const _testContext*) {
    while (waitForStart()) {
        CommUtil_Sleep(kG742SettleMs);
        // The result is not used: a failed module has already been reported, and the loop goes on
        // with the next one. The function returns OK once the input ends.
        inspectG742();
    }
    return cosret::OK;
}

COSAPI_RET test_g744_fp_oqc_loop(const _testContext*) {
    while (waitForStart()) {
        inspectG744();
    }
    return cosret::OK;
}

// Checks one module once, with no calibration and no wait for Enter.
COSAPI_RET test_xqz_fp_iqc(const _testContext*) {
    KeyModule m;
    const _COSAPI_COSTYPE types[] = {USB_MOH_XQZ};
    COSAPI_RET ret = m.openFirstOf(types, 1);
    if (ret != cosret::OK) {
        return fail("打开设备失败\n请确认设备连接正常", ret);
    }
    std::string text;
    ret = readVersionText(m.handle(), false, &text);
    if (ret != cosret::OK) {
        return fail(kVersionFailed, ret);
    }
    std::printf("固件版本号: %s\n", text.c_str());
    ret = touchStep(m.handle(), kPlainTexts);
    // Sent whatever the verdict was, while ret keeps the result of the touch.
    COSAPI_AbortFP(m.handle(), nullptr);
    return ret;
}

// Despite its name this runs once and returns the result of that single inspection.
COSAPI_RET test_4173_fp_iqc_loop(const _testContext*) {
    return inspectByEnrollment(SERIAL_AUTO_FPMODULE);
}

COSAPI_RET test_gavrin_fp_iqc(const _testContext*) {
    return inspectByEnrollment(USB_MOH_KELMAR);
}

// Passes as soon as the module opens and reports a version; no touch is asked for.
COSAPI_RET test_fpmodule_exists(const _testContext*) {
    say(kStartBanner);
    KeyModule m;
    const _COSAPI_COSTYPE types[] = {USB_MOH_8QYR};
    COSAPI_RET ret = m.openFirstOf(types, 1);
    if (ret != cosret::OK) {
        return fail("打开设备失败, 请确认设备连接正常", ret);
    }
    ret = printVersionOrCOS(m.handle());
    if (ret != cosret::OK) {
        return fail(kVersionFailed, ret);
    }
    COSAPI_AbortFP(m.handle(), nullptr);
    say(kPassBanner);
    return cosret::OK;
}

}  // namespace trftools
