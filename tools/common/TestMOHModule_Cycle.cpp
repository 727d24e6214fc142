/*
 * Runs an unattended-style cycle that enrols a finger, verifies it and then deletes all fingers,
 * and separately compares two stored fingers by index. The cycle keeps two results apart: the
 * status of its steps, and the verdict of the verification, which does not stop the deletion. One
 * ModuleFingers object carries the connection, feature flags and finger list through all steps.
 * The comparison asks for two indices and leaves the decision to the library.
 */
#include <climits>
#include <cstdio>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/ConsoleRead.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// A whole enrol, verify and delete cycle for the production line, and the comparison of
// two stored fingers.
namespace trftools {

namespace {

constexpr uint64_t kCycleTouches = 5;
constexpr unsigned long kResultCapacity = 256;
// Pause in milliseconds between the end of the enrolment and the start of the verification.
constexpr uint32_t kSettleMs = 1000;

// Starts the enrolment and stays in pollEnrollment until a final status arrives. Message and
// record are separate allocations: the message describes the request, and the record receives the
// enrolled finger.
COSAPI_RET enrollFirstSlot(moh::ModuleFingers* module) {
    EnrollMessageArray message;
    FPRecordArray record;
    COSAPI_RET ret = message.create(1);
    if (ret == cosret::OK) {
        ret = record.create(1);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Set before polling, because pollEnrollment passes this record to each status query.
    if (module->recordAsData()) {
        record[0].type = COSAPI_FPRECORD_DATA;
    }
    // Only modules that take an index from the host get the target slot 0 and the touch count. For
    // the others the message stays as create left it.
    if (module->features.inputEnrollIndex != 0) {
        COSAPI_InitFPRecord_Index(&message[0].target, 0);
        message[0].count = kCycleTouches;
        message[0].firstFlag = 0;
        message[0].secondFlag = 0;
        message[0].thirdFlag = 0;
    }
    ret = COSAPI_EnrollFP(module->handle(), nullptr, message.get());
    if (ret != cosret::OK) {
        return ret;
    }
    std::puts("开始录入，请根据提示多次按压手指...");
    ret = moh::pollEnrollment(module->handle(), record.get());
    if (ret == cosret::OK && module->features.showEnrolledRecord != 0) {
        print_fp_list(record.get(), 1);
    }
    return ret;
}

// Reads the first `found` entries, so `found` must not exceed the array. pollVerification ensures
// this by limiting its count to the capacity it was given.
void printMatches(const VerifyResultArray& results, unsigned long found) {
    std::printf("指纹验证成功：");
    for (unsigned long j = 0; j < found; ++j) {
        std::printf("结果 %zd：", static_cast<size_t>(j));
        print_fp_list(&results[j].record, 1);
        std::printf("得分：%d\n", static_cast<int>(results[j].extraValue));
    }
}

// The final status of the verification in `verified`; the set-up's failure is returned.
COSAPI_RET verifyStored(moh::ModuleFingers* module, COSAPI_RET* verified) {
    VerifyMessageArray message;
    VerifyResultArray results;
    COSAPI_RET ret = message.create(1);
    if (ret == cosret::OK) {
        ret = results.create(kResultCapacity);
    }
    // The status is part of the loop condition, so the results are not touched when one of the
    // allocations failed.
    for (unsigned long i = 0; ret == cosret::OK && module->recordAsData() && i < results.size();
         ++i) {
        results[i].record.type = COSAPI_FPRECORD_DATA;
    }
    if (ret == cosret::OK) {
        // The list is fetched after the enrolment so that it can include the new finger.
        ret = module->fetch();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    if (module->features.verifyWithList != 0) {
        message[0].mode = COSAPI_VERIFY_LIST;
        // The message borrows the array held by `module`. Nothing may fetch again or destroy
        // `module` while the message is in use.
        message[0].list = module->records.get();
        message[0].count = module->count;
    }
    ret = COSAPI_VerifyFP(module->handle(), nullptr, message.get());
    if (ret != cosret::OK) {
        return ret;
    }
    std::puts("开始验证，请根据提示按压手指...");
    unsigned long found = 0;
    *verified = moh::pollVerification(module->handle(), results.get(), results.size(), &found);
    if (*verified != cosret::OK) {
        std::printf("指纹验证失败：%s\n", getReturnString(*verified));
    } else {
        printMatches(results, found);
    }
    return cosret::OK;
}

// Runs the cycle; `*verified` is set once a verification has reported.
COSAPI_RET runCycle(moh::ModuleFingers* module, const _COSAPI_COSTYPE* types, uint64_t count,
                    bool* reported, COSAPI_RET* verified) {
    std::puts("正在打开设备...");
    COSAPI_RET ret = module->open(types, count);
    if (ret == cosret::OK) {
        ret = enrollFirstSlot(module);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    std::puts("正在处理数据，请稍候...");
    CommUtil_Sleep(kSettleMs);
    // A finger that does not match still comes back as OK here, so the cycle goes on to the
    // deletion. Only a verification that could not be carried out returns early, and then the
    // fingers stay on the module.
    ret = verifyStored(module, verified);
    if (ret != cosret::OK) {
        return ret;
    }
    *reported = true;
    std::puts("正在清除指纹...");
    return COSAPI_DeleteFP(module->handle(), nullptr, nullptr, 0);
}

// Asks for one slot index until a number that can be one is typed.
COSAPI_RET askSlot(const char* text, unsigned long* slot) {
    const auto ask = [text] { console::prompt("%s", text); };
    ask();
    long long value = 0;
    // The upper limit is LONG_MAX because the value is stored in an unsigned long, which may be
    // narrower than long long. Zero as the lower limit rules out negative numbers, which the
    // conversion would turn into huge indices.
    if (!console::readNumberUntil(0, LONG_MAX, &value, ask)) {
        return kInputEnded;
    }
    *slot = static_cast<unsigned long>(value);
    return cosret::OK;
}

}  // namespace

COSAPI_RET test_moh_enroll_verify_delete(const _COSAPI_COSTYPE* types, uint64_t count) {
    COSAPI_RET ret = cosret::OK;
    bool reported = false;
    COSAPI_RET verified = cosret::OK;
    {
        // The inner scope ends the module's lifetime before the result is printed, so the module
        // is not held open while the program waits for the Enter key.
        moh::ModuleFingers module;
        ret = runCycle(&module, types, count, &reported, &verified);
    }
    // The deletion after a failed verification does not make the cycle a success.
    if (reported && verified != cosret::OK) {
        ret = verified;
    }
    // Without a verdict the printed text is that of UNKOWN, while the returned status still names
    // the step that failed. If opening fails, for example, the caller receives the opening error.
    if (!reported) {
        std::printf("测试失败：%s\n", getReturnString(cosret::UNKOWN));
    } else if (verified != cosret::OK) {
        std::printf("测试失败：%s\n", getReturnString(verified));
    } else if (ret != cosret::OK) {
        std::printf("测试失败：%s\n", getReturnString(ret));
    } else {
        std::printf("测试成功：%s\n", "OK");
    }
    console::prompt("回车键退出...");
    std::getchar();
    return ret;
}

COSAPI_RET test_moh_compare_finger_id(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::ModuleFingers module;
    COSAPI_RET ret = module.open(types, count);
    if (ret == cosret::OK) {
        ret = module.fetch();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // An empty module is an error for this test, since there is nothing to compare.
    if (module.count == 0) {
        std::puts("no finger here");
        return cosret::DEV_DATA_NOT_FOUND;
    }
    std::printf("record count: %zd\n", static_cast<size_t>(module.count));
    print_fp_list(module.records.get(), module.count);
    unsigned long slots[2] = {0, 0};
    ret = askSlot("Finger Index 1: ", &slots[0]);
    if (ret == cosret::OK) {
        ret = askSlot("Finger Index 2: ", &slots[1]);
    }
    FPRecordArray first;
    FPRecordArray second;
    if (ret == cosret::OK) {
        ret = first.create(1);
    }
    if (ret == cosret::OK) {
        ret = second.create(1);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Both records carry only a slot index, not finger data, so the library has to resolve them
    // through the open module.
    COSAPI_InitFPRecord_Index(first.get(), slots[0]);
    COSAPI_InitFPRecord_Index(second.get(), slots[1]);
    // The outcome of the comparison is the returned status itself; nothing is printed here.
    return COSAPI_IsFPRecordsEqual(module.handle(), nullptr, first.get(), second.get());
}

}  // namespace trftools
