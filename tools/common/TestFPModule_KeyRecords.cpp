/*
 * Covers the record and maintenance tests of a key module: device info, listing, deleting and
 * comparing records, calibration, abort, format, channel key import and baud rate. The entry
 * points pass a worker and a flag to onModule, so tests with similar names can share one worker.
 * test_key_test_valid stands apart and opens and closes the connection itself. Workers that act on
 * a chosen record take a fresh list first, because the operator picks by position in it.
 */
#include <cstdio>

#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestUtil.h"
#include "trftools_settings.h"

namespace trftools {

namespace {

using key::KeyModule;
using key::onModule;
using key::RecordList;

constexpr size_t kSerialShown = 16;
constexpr unsigned int kModuleInfo = devinfo::COS_VERSION | devinfo::SERIAL_NUMBER |
                                     devinfo::MAX_ENROLL_COUNT | devinfo::MIN_ENROLL_COUNT;
constexpr size_t kSignedDigestSize = 32;
constexpr unsigned long kSignatureSize = 64;
constexpr uint32_t kSlowBaudRate = 9600;
constexpr uint32_t kFastBaudRate = 115200;
// The length follows the setting; importDefaultKey passes it on through sizeof.
constexpr uint8_t kDefaultChannelKey[] = {TRFTOOLS_DEFAULT_CHANNEL_KEY};

COSAPI_RET printDeviceInfo(const KeyModule& module, _FPMODULE_TYPE kind) {
    _COSAPI_DevInfo info{};
    // A serial loader is asked for the version alone, and the test on kind further down leaves out
    // the fields that were not requested. Keep the two in step.
    const unsigned int flags = kind == FPMODULE_SERIAL_LOADER ? devinfo::COS_VERSION : kModuleInfo;
    const COSAPI_RET ret = COSAPI_GetDeviceInfo(module.handle(), nullptr, flags, &info);
    if (ret != cosret::OK) {
        return ret;
    }
    key::printHexLine("COS Version: ", info.pbCOSVersion, sizeof(info.pbCOSVersion));
    if (kind != FPMODULE_SERIAL_LOADER) {
        key::printHexLine("SN: ", info.pbSerialNumber, kSerialShown);
        std::printf("Min Enroll Count: %d\n", static_cast<int>(info.dwMinEnrollCount));
        std::printf("Max Enroll Count: %d\n", static_cast<int>(info.dwMaxEnrollCount));
    }
    return cosret::OK;
}

COSAPI_RET deleteOne(const KeyModule& module) {
    RecordList list;
    COSAPI_RET ret = key::listAndPrint(module, &list);
    // Stopping at an empty list returns OK and keeps list.count - 1 below from wrapping round to
    // SIZE_MAX.
    if (ret != cosret::OK || list.count == 0) {
        return ret;
    }
    size_t index = 0;
    ret = key::askIndex("Please input deleted index (%zd - %zd): ",
                        "Input invalid, please input between (%zd - %zd): ", 0, list.count - 1,
                        &index);
    // Points at a single record inside the list, hence the count of 1; deleteAll passes null and 0
    // instead.
    return ret != cosret::OK ? ret
                             : COSAPI_DeleteFP(module.handle(), nullptr, &list.records[index], 1);
}

// An empty module is left alone unless `evenEmpty`.
COSAPI_RET deleteAll(const KeyModule& module, bool evenEmpty) {
    RecordList list;
    const COSAPI_RET ret = key::listAndPrint(module, &list);
    if (ret != cosret::OK || (list.count == 0 && !evenEmpty)) {
        return ret;
    }
    return COSAPI_DeleteFP(module.handle(), nullptr, nullptr, 0);
}

// The list is needed just for printing and is released on return.
COSAPI_RET printList(const KeyModule& module) {
    RecordList list;
    return key::listAndPrint(module, &list);
}

COSAPI_RET importDefaultKey(const KeyModule& module) {
    return COSAPI_ImportCommCryptKey(module.handle(), nullptr, kDefaultChannelKey,
                                     sizeof(kDefaultChannelKey));
}

}  // namespace

COSAPI_RET test_key_getdevinfo(_FPMODULE_TYPE kind) {
    return onModule(kind, false, [kind](KeyModule& m) { return printDeviceInfo(m, kind); });
}

COSAPI_RET test_key_get_fp_list(_FPMODULE_TYPE kind) {
    return onModule(kind, false, printList);
}

COSAPI_RET test_key_get_fp_list_ex(_FPMODULE_TYPE kind) {
    return onModule(kind, false, [kind](KeyModule& m) {
        if (kind != FPMODULE_USB) {
            // The first three bytes are set and the language zeroes the other 29. The signature is
            // not used afterwards; the return code alone decides whether the listing follows.
            unsigned char digest[kSignedDigestSize] = {0x01, 0x02, 0x03};
            unsigned char signature[kSignatureSize];
            unsigned long length = sizeof(signature);
            const COSAPI_RET ret =
                COSAPI_SignWithSM2(m.handle(), nullptr, digest, sizeof(digest), signature, &length);
            if (ret != cosret::OK) {
                return ret;
            }
        }
        return printList(m);
    });
}

COSAPI_RET test_key_delete_fp(_FPMODULE_TYPE kind) {
    return onModule(kind, false, deleteOne);
}

// Shares its worker with test_key_delete_fp, so a change to deleteOne reaches both tests.
COSAPI_RET test_key_delete_FP(_FPMODULE_TYPE kind) {
    return onModule(kind, false, deleteOne);
}

COSAPI_RET test_key_delete_all_fp(_FPMODULE_TYPE kind) {
    return onModule(kind, true, [](KeyModule& m) { return deleteAll(m, false); });
}

// Sends the delete even when the list is empty, unlike test_key_delete_all_fp; the flag given to
// onModule differs as well.
COSAPI_RET test_key_delete_all_FP(_FPMODULE_TYPE kind) {
    return onModule(kind, false, [](KeyModule& m) { return deleteAll(m, true); });
}

COSAPI_RET test_key_compare_records(_FPMODULE_TYPE kind) {
    return onModule(kind, false, [](KeyModule& m) {
        RecordList list;
        COSAPI_RET ret = key::listRecords(m, &list);
        if (ret != cosret::OK) {
            return ret;
        }
        // A comparison needs two records, and past this check list.count - 1 cannot wrap round.
        if (list.count < 2) {
            std::printf("Finger amount less than 2, error\n");
            return cosret::IN_DATA_INVALID;
        }
        // Printed here and not through listAndPrint, so a list that is too short shows just the
        // error.
        print_fp_list(list.records.get(), list.count);
        size_t first = 0;
        size_t second = 0;
        // The same index may be entered twice; nothing here requires two different records.
        ret = inputCommonNumber("Record Index 1", 0, list.count - 1, &first);
        if (ret == cosret::OK) {
            ret = inputCommonNumber("Record Index 2", 0, list.count - 1, &second);
        }
        if (ret != cosret::OK) {
            return ret;
        }
        // A return other than OK prints as Not Equal, and the test still returns OK: the answer is
        // on the console, not in the return value.
        const bool equal = COSAPI_IsFPRecordsEqual(m.handle(), nullptr, &list.records[first],
                                                   &list.records[second]) == cosret::OK;
        std::printf("%s\n", equal ? "Records Equal" : "Records Not Equal");
        return cosret::OK;
    });
}

COSAPI_RET test_key_calibrate(_FPMODULE_TYPE kind) {
    return onModule(kind, false,
                    [](KeyModule& m) { return COSAPI_CalibrateFP(m.handle(), nullptr); });
}

COSAPI_RET test_key_abort(_FPMODULE_TYPE kind) {
    return onModule(kind, false, [](KeyModule& m) { return COSAPI_AbortFP(m.handle(), nullptr); });
}

COSAPI_RET test_key_format_fp_device(_FPMODULE_TYPE kind) {
    return onModule(kind, true, [](KeyModule& m) {
        return COSAPI_FormatDevice(m.handle(), nullptr, 0, nullptr, 0);
    });
}

COSAPI_RET test_key_import_commkey_fp(_FPMODULE_TYPE kind) {
    return onModule(kind, false, importDefaultKey);
}

// Imports the same key as test_key_import_commkey_fp; the difference is the flag given to
// onModule.
COSAPI_RET test_key_init_commkey_fp(_FPMODULE_TYPE kind) {
    return onModule(kind, true, importDefaultKey);
}

// No KeyModule is there to disconnect on destruction, so the handle is closed by hand once opening
// has succeeded. The result of opening is the answer of the test.
COSAPI_RET test_key_test_valid(_FPMODULE_TYPE kind) {
    void* handle = nullptr;
    const COSAPI_RET ret = openFpModule(kind, &handle, nullptr, 0, 0, nullptr);
    if (ret == cosret::OK) {
        COSAPI_DisConnect(handle, nullptr);
    }
    return ret;
}

COSAPI_RET test_key_switch_baudrate(_FPMODULE_TYPE kind) {
    return onModule(kind, false, [](KeyModule& m) {
        size_t baud = 0;
        // Accepts whole numbers from 9600 to 115200, and nothing here rounds them to a usual rate.
        const COSAPI_RET ret = inputCommonNumber("Baudrate", kSlowBaudRate, kFastBaudRate, &baud);
        return ret != cosret::OK
                   ? ret
                   : COSAPI_SwitchSerialParameter(m.handle(), nullptr,
                                                  static_cast<unsigned int>(baud), 0, 3, 0, 0);
    });
}

}  // namespace trftools
