/*
 * Checks the exported forwarding functions, which take a handle, find the API object of the right
 * family in its instance and pass the call on. makeHandle puts hand-made API objects behind a
 * handle; they record what reaches them or return a result chosen by the test. A list of calls
 * kept as lambdas is run against a null handle and against one without any API object. Tests hold
 * on to a plain pointer to their recorder but leave its release to the handle, so they read it
 * before the handle is freed.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/api/FPAPI.h"
#include "COSAPI/api/TestAPI.h"
#include "tests/unit/front/api_doubles.h"

namespace {

using ForwardCall = std::function<COSAPI_RET(void*)>;

// One call of every forwarding function, with arguments nothing reads.
std::vector<ForwardCall> everyForwardingCall() {
    // Static, because the lambdas outlive this function. Statics are not captured by [=] but used
    // in place, so the pointers stay valid and can be written through; captured copies would be
    // const inside the lambdas.
    static unsigned char bytes[16];
    static unsigned long length = 16;
    static _COSAPI_FPRecord record{};
    static _COSAPI_DevInfo info{};
    // Captured by value, so each call passes a null device context.
    const _cosDeviceContext* c = nullptr;
    // The handle is left open as the parameter, so one list serves both kinds of handle. Several
    // entries pass null for other pointers too, yet the same result is expected of them, which
    // means that the handle and the family are judged before those arguments.
    return {
        [=](void* h) { return COSAPI_GetDeviceInfo(h, c, 0x8, &info); },
        [=](void* h) { return COSAPI_ImportCommCryptKey(h, c, bytes, 16); },
        [=](void* h) { return COSAPI_SetCommCryptKey(h, c, bytes, 16); },
        [=](void* h) { return COSAPI_FormatDevice(h, c, 0, bytes, 16); },
        [=](void* h) { return COSAPI_SignWithSM2(h, c, bytes, 16, bytes, &length); },
        [=](void* h) { return COSAPI_SwitchSerialParameter(h, c, 9600, 0, 0, 0, 0); },
        [=](void* h) { return COSAPI_SendCommand(h, c, bytes, 1, bytes, &length); },
        [=](void* h) {
            return COSAPI_SendCommandEx(h, c, CMDSET_TYPE_SMODULEBIN, bytes, 1, bytes, &length);
        },
        [=](void* h) { return COSAPI_Shuffle(h, c); },
        [=](void* h) { return COSAPI_SetUSBSelectiveSuspend(h, c, 5000); },
        [=](void* h) { return COSAPI_FPModule_UpdateCOS(h, c, bytes, 16, nullptr, nullptr); },
        [=](void* h) { return COSAPI_FPModule_DownloadCOS(h, c, bytes, 16, nullptr, nullptr); },
        [=](void* h) { return COSAPI_FPModule_ToLoader(h, c, 1, 2); },
        [=](void* h) { return COSAPI_FPModule_ToLoader_V2(h, c, 1, 2); },
        [=](void* h) { return COSAPI_FPModule_ClearCOS(h, c); },
        [=](void* h) { return COSAPI_FPModule_WriteSN(h, c, 1, 2); },
        [=](void* h) { return COSAPI_FPModule_GetChallenge(h, c, bytes, &length); },
        [=](void* h) { return COSAPI_FPModule_Activate(h, c, 1, 2); },
        [=](void* h) { return COSAPI_InitPIN(h, c, 1, bytes, 4); },
        [=](void* h) { return COSAPI_VerifyPIN(h, c, 1, bytes, 4); },
        [=](void* h) { return COSAPI_ChangePIN(h, c, 1, bytes, 4, bytes, 4); },
        [=](void* h) { return COSAPI_GetRetryCount(h, c, 1, &length); },
        [=](void* h) { return COSAPI_GetPINInitState(h, c, 1, bytes); },
        [=](void* h) { return COSAPI_ClearPINState(h, c, 1); },
        [=](void* h) { return COSAPI_GetPINVerifyState(h, c, 1, bytes); },
        [=](void* h) { return COSAPI_EnrollFP(h, c, nullptr); },
        [=](void* h) { return COSAPI_GetEnrollFPState(h, c, &record); },
        [=](void* h) { return COSAPI_GetEnrollFPStateEx(h, c, nullptr, &record); },
        [=](void* h) { return COSAPI_VerifyFP(h, c, nullptr); },
        [=](void* h) { return COSAPI_GetVerifyFPState(h, c, nullptr, &length); },
        [=](void* h) { return COSAPI_GetVerifyFPStateEx(h, c, nullptr, nullptr, &length); },
        [=](void* h) { return COSAPI_GetFPList(h, c, nullptr, &length); },
        [=](void* h) { return COSAPI_GetFPList_BIOS(h, c, nullptr, &length); },
        [=](void* h) { return COSAPI_AbortFP(h, c); },
        [=](void* h) { return COSAPI_DeleteFP(h, c, &record, 1); },
        [=](void* h) { return COSAPI_CalibrateFP(h, c); },
        [=](void* h) { return COSAPI_IsFPRecordsEqual(h, c, &record, &record); },
        [=](void* h) { return COSAPI_EnrollImage(h, c); },
        [=](void* h) { return COSAPI_GetSensorImage(h, c, 0, bytes, &length); },
        [=](void* h) { return COSAPI_GetEnrollFPData(h, c, bytes, &length); },
        [=](void* h) { return COSAPI_GetEnrollFPModule(h, c, bytes, &length); },
        [=](void* h) { return COSAPI_ImportFPData(h, c, bytes, 16); },
        [=](void* h) { return COSAPI_ImportFPModule(h, c, bytes, 16); },
        [=](void* h) { return COSAPI_WriteFPName(h, c, &record, "name"); },
        [=](void* h) {
            // A local buffer is enough, since the pointer is used only during the call.
            char name[8];
            return COSAPI_ReadFPName(h, c, &record, name, &length);
        },
        [=](void* h) { return COSAPI_GetFPVerifyState(h, c, &record, bytes); },
        [=](void* h) { return COSAPI_SetFPSensorParam(h, c, nullptr); },
        [=](void* h) { return COSAPI_GetFPSensorParam(h, c, nullptr); },
        [=](void* h) { return COSAPI_SDCP_GetCertSizes(h, c, &length, &length, &length); },
        [=](void* h) { return COSAPI_SDCP_ConnectSecure(h, c, nullptr, nullptr); },
        [=](void* h) { return COSAPI_SDCP_ReonnectSecure(h, c, nullptr, nullptr); },
        [=](void* h) { return COSAPI_SDCP_EnrollBegin(h, c, nullptr); },
        [=](void* h) { return COSAPI_SDCP_EnrollCommit(h, c, nullptr); },
        [=](void* h) { return COSAPI_SDCP_EnrollDiscard(h, c); },
        [=](void* h) { return COSAPI_SDCP_IdentifyConfirm(h, c, nullptr, nullptr, nullptr); },
        [=](void* h) {
            return COSAPI_SDCP_GetSecureFPList(h, c, SDCP_SECURE_FINGER_BOTH, nullptr, &length);
        },
        [=](void* h) { return COSAPI_SDCP_SetCertProtect(h, c, 1); },
        [=](void* h) { return COSAPI_Test_SM4(h, c, 0); },
        [=](void* h) { return COSAPI_Test_SM2(h, c, bytes, &length); },
        [=](void* h) { return COSAPI_Test_CheckDeviceValid(h, c); },
        [=](void* h) { return COSAPI_Test_WriteIndexFile(h, c, 0, 0, bytes); },
        [=](void* h) { return COSAPI_Test_GetQuantumKeyUsage(h, c, 0, nullptr); },
    };
}

// A device API that records what reaches it.
class RecordingDev : public BareDev {
  public:
    // Fills a single field, so the test can tell what came from the device API and what the
    // forwarding function put into the structure itself.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext*, unsigned int flags,
                             _COSAPI_DevInfo* info) override {
        seenDevice = dev;
        seenFlags = flags;
        info->dwProductID = 0x1234;
        return cosret::OK;
    }
    // Knows only the first form, as a family with one loader switch does.
    COSAPI_RET toLoader(void*, const _cosDeviceContext* ctx, ...) override {
        // The variable arguments must be read in the order and with the types in which they are
        // passed: two unsigned longs, then an int. Reading one with another type would be
        // undefined behaviour.
        va_list args;
        va_start(args, ctx);
        loaderA = va_arg(args, unsigned long);
        loaderB = va_arg(args, unsigned long);
        const int selector = va_arg(args, int);
        va_end(args);
        // Recorded before the result is chosen, so that a refused selector can be seen as well.
        selectors.push_back(selector);
        return selector == 1 ? cosret::OK : cosret::ARGUMENTBAD;
    }
    // Returns what the test has set, to imitate a device that fails to close.
    COSAPI_RET uninitdevice(void*, const _cosDeviceContext*) override { return closeResult; }

    void* seenDevice = nullptr;
    unsigned int seenFlags = 0;
    unsigned long loaderA = 0;
    unsigned long loaderB = 0;
    std::vector<int> selectors;
    COSAPI_RET closeResult = cosret::OK;
};

// Overrides just the two operations that the test calls. FPAPI has bodies for the others, or this
// class could not be instantiated.
class RecordingFP : public FPAPI {
  public:
    COSAPI_RET getEnrollFPState(void*, const _cosDeviceContext*,
                                const _COSAPI_GetFPStatusParam* param,
                                _COSAPI_FPRecord* record) override {
        seenParam = param;
        seenRecord = record;
        // A result other than OK, so the test can see that the forwarding function hands it back
        // unchanged.
        return cosret::DEV_WAITING;
    }
    COSAPI_RET set_cert_protect(void*, const _cosDeviceContext*, bool on) override {
        certProtect = on;
        return cosret::OK;
    }

    // Starts at the address 1, which is never dereferenced, so a null found here later must have
    // been passed by a call.
    const _COSAPI_GetFPStatusParam* seenParam = reinterpret_cast<_COSAPI_GetFPStatusParam*>(1);
    _COSAPI_FPRecord* seenRecord = nullptr;
    bool certProtect = false;
};

class ValidTest : public TestAPI {
  public:
    COSAPI_RET checkDeviceValid(void*, const _cosDeviceContext*) override { return cosret::OK; }
};

// A handle over hand-made API objects (null where the family has none).
_COSAPIContext* makeHandle(DevAPI* dev, FPAPI* fp, TestAPI* test) {
    // calloc leaves the fields that are not set below at zero.
    auto* handle = static_cast<_COSAPIContext*>(calloc(1, sizeof(_COSAPIContext)));
    // Static, so that its address remains valid after the return. Only the address matters: a
    // recorder compares it with the device pointer it received.
    static int device;
    handle->device = &device;
    // This type has the value 0xAC, which the device information test expects to find in bCOSType.
    handle->cosType = USB_MOC_TR560;
    // The families go by position: of the 14 arguments the device API is the second, the
    // fingerprint API the fourth and the test API the eighth. A pointer in the wrong place would
    // make its family look missing.
    handle->instance = new COSInstance(nullptr, dev, nullptr, fp, nullptr, nullptr, nullptr, test,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return handle;
}

TEST(Forwarding, NullHandleIsRefusedAndMissingFamiliesAreNotSupported) {
    _COSAPIContext* empty = makeHandle(nullptr, nullptr, nullptr);
    const std::vector<ForwardCall> calls = everyForwardingCall();
    // The calls have no names, so a failure is reported by its index in the list.
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](nullptr), cosret::ARGUMENTBAD) << "call " << i;
        EXPECT_EQ(calls[i](empty), cosret::NOT_SUPPORTED) << "call " << i;
    }
    COSAPI_Inner_FreeContext(empty);
}

TEST(Forwarding, LoaderSwitchesReachOneOperationWithTheirSelectors) {
    auto* dev = new RecordingDev;
    _COSAPIContext* handle = makeHandle(dev, nullptr, nullptr);
    EXPECT_EQ(COSAPI_FPModule_ToLoader(handle, nullptr, 7, 9), cosret::OK);
    // Here the handle and the family are fine, and ARGUMENTBAD comes from the recorder, which
    // accepts selector 1 only. The list below shows that this form arrives with selector 3.
    EXPECT_EQ(COSAPI_FPModule_ToLoader_V2(handle, nullptr, 7, 9), cosret::ARGUMENTBAD);
    EXPECT_EQ(dev->selectors, (std::vector<int>{1, 3}));
    EXPECT_EQ(dev->loaderA, 7u);
    EXPECT_EQ(dev->loaderB, 9u);
    COSAPI_Inner_FreeContext(handle);
}

TEST(Forwarding, DeviceInformationIsZeroedAndCarriesTheCOSType) {
    auto* dev = new RecordingDev;
    _COSAPIContext* handle = makeHandle(dev, nullptr, nullptr);
    _COSAPI_DevInfo info;
    // Filled with 0xAB so that a byte which was not cleared would show; pbChipID, which the
    // recorder does not write, must read 0 afterwards.
    memset(&info, 0xAB, sizeof(info));
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, 0x40002, &info), cosret::OK);
    // The flags went in as 0x40002, so the bit 0x2 is removed before the device API is called.
    EXPECT_EQ(dev->seenFlags, 0x40000u);
    EXPECT_EQ(dev->seenDevice, handle->device);
    EXPECT_EQ(info.bCOSType, 0xAC);
    EXPECT_EQ(info.dwProductID, 0x1234u);
    EXPECT_EQ(info.pbChipID[0], 0);
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, 0x2, nullptr), cosret::ARGUMENTBAD);
    COSAPI_Inner_FreeContext(handle);

    // Without a device API the structure must still be cleared and given its COS type before
    // NOT_SUPPORTED is returned. Comparing all its bytes shows that nothing else was written.
    _COSAPIContext* bare = makeHandle(nullptr, nullptr, nullptr);
    memset(&info, 0xAB, sizeof(info));
    EXPECT_EQ(COSAPI_GetDeviceInfo(bare, nullptr, 0x2, &info), cosret::NOT_SUPPORTED);
    _COSAPI_DevInfo expected{};
    expected.bCOSType = 0xAC;
    EXPECT_EQ(memcmp(&info, &expected, sizeof(info)), 0);
    COSAPI_Inner_FreeContext(bare);
}

TEST(Forwarding, PlainStateCallIsTheStatusParameterFormWithNull) {
    auto* fp = new RecordingFP;
    _COSAPIContext* handle = makeHandle(nullptr, fp, new ValidTest);
    _COSAPI_FPRecord record{};
    EXPECT_EQ(COSAPI_GetEnrollFPState(handle, nullptr, &record), cosret::DEV_WAITING);
    EXPECT_EQ(fp->seenParam, nullptr);
    EXPECT_EQ(fp->seenRecord, &record);
    // Any non-zero number stands for on: the 2 reaches the API as true, which a comparison with 1
    // would have missed.
    EXPECT_EQ(COSAPI_SDCP_SetCertProtect(handle, nullptr, 2), cosret::OK);
    EXPECT_TRUE(fp->certProtect);
    EXPECT_EQ(COSAPI_Test_CheckDeviceValid(handle, nullptr), cosret::OK);
    // This handle has no device API.
    EXPECT_EQ(COSAPI_Shuffle(handle, nullptr), cosret::NOT_SUPPORTED);
    COSAPI_Inner_FreeContext(handle);
}

TEST(Forwarding, DisconnectReleasesTheHandleWhateverTheResult) {
    auto* dev = new RecordingDev;
    dev->closeResult = cosret::COMMUNICATE_FAIL;
    // The handle is made inside the call and no pointer to it is kept, because COSAPI_DisConnect
    // releases it even when closing the device fails. Freeing it afterwards would release it
    // twice.
    EXPECT_EQ(COSAPI_DisConnect(makeHandle(dev, nullptr, nullptr), nullptr),
              cosret::COMMUNICATE_FAIL);
    // The handle is used up here as well, although there is no device API that could close the
    // device.
    EXPECT_EQ(COSAPI_DisConnect(makeHandle(nullptr, nullptr, nullptr), nullptr),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(COSAPI_DisConnect(nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_SetLibraryConfigure(0x101), cosret::OK);
}

}  // namespace
