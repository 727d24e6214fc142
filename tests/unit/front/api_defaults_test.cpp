/*
 * Calls the optional operations of the device, fingerprint, authentication, test, disk, tax,
 * printer and TQBN interfaces and requires each to answer NOT_SUPPORTED without writing to its
 * arguments. A table pairs a name with a lambda that makes one call, and the test runs each lambda
 * on a fresh block filled with a known byte. The pointer arguments lead into that block, so a
 * single changed byte reveals a write. Two separate tests cover device set-up and closing, whose
 * defaults give other answers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "COSAPI/api/AuthAPI.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/api/DiskAPI.h"
#include "COSAPI/api/FPAPI.h"
#include "COSAPI/api/PrinterAPI.h"
#include "COSAPI/api/TQBNAPI.h"
#include "COSAPI/api/TaxAPI.h"
#include "COSAPI/api/TestAPI.h"
#include "api_doubles.h"

namespace {

// Every output of every call points into this block; a default must leave it as it is.
struct Scratch {
    // The alignment lets the block pose as any of the argument types used below. The offsets in
    // the table stay near its start, far inside the 1024 bytes.
    alignas(16) unsigned char bytes[1024];
    // A non-zero fill is needed because a default that cleared an output or set a count to 0 would
    // go unseen in a zeroed block.
    Scratch() { std::memset(bytes, 0xA5, sizeof(bytes)); }
    template <typename T>
    T* as() {
        // No object is created here: the pointer is only meant to be handed to a call. An
        // operation that read through it would find 0xA5 in each byte, for instance a 32-bit
        // length of 0xA5A5A5A5.
        return reinterpret_cast<T*>(bytes);
    }
    // Scans the whole block, not just the part an operation was given, so a write past the end of
    // an argument is found too as long as it stays within the 1024 bytes.
    bool untouched() const {
        for (unsigned char b : bytes) {
            if (b != 0xA5) {
                return false;
            }
        }
        return true;
    }
};

struct Operation {
    // Identifies the operation in a failure message, so it has to be distinct. The tax interface
    // shares getChallenge and externalAuth with the device interface, hence the "tax" prefix on
    // its entries.
    std::string name;
    std::function<COSAPI_RET(Scratch&)> call;
};

std::vector<Operation> optionalOperations() {
    // The lambdas run after this function has returned, so the objects they call must be static.
    // Objects of static storage are not captured by [=]; each lambda copies only `d` and `c`.
    static BareDev dev;
    static FPAPI fp;
    static AuthAPI auth;
    static TestAPI test;
    static BareDisk disk;
    static TaxAPI tax;
    static PrinterAPI printer;
    static TQBNAPI tqbn;
    // Non-null but pointing at nothing usable: a default has no business following the handle. It
    // also keeps NOT_SUPPORTED from being confused with the refusal of a null handle.
    void* const d = reinterpret_cast<void*>(0x1);
    const _cosDeviceContext* const c = nullptr;
    using S = Scratch;
    using U8 = unsigned char;
    using UL = unsigned long;
    using UI = unsigned int;
    // To cover a new optional operation, add an entry with its pointer arguments taken from the
    // Scratch. Where a name is overloaded the argument type selects the version: the cast to
    // unsigned short picks the slot form of verifyFP, the message pointer the other.
    return {
        {"formatDevice", [=](S& s) { return dev.formatDevice(d, c, 1, s.as<U8>(), 4); }},
        {"signWithSM2",
         [=](S& s) { return dev.signWithSM2(d, c, s.as<U8>(), 4, s.as<U8>(), s.as<UL>()); }},
        {"clearCOS", [=](S&) { return dev.clearCOS(d, c); }},
        {"downloadCOS",
         [=](S& s) { return dev.downloadCOS(d, c, s.as<U8>(), 4UL, nullptr, s.bytes); }},
        {"updateCOS",
         [=](S& s) { return dev.updateCOS(d, c, s.as<U8>(), 4UL, nullptr, s.bytes, 1); }},
        {"toLoader", [=](S&) { return dev.toLoader(d, c, 0UL, 0UL, 1); }},
        {"getChallenge", [=](S& s) { return dev.getChallenge(d, c, s.as<U8>(), s.as<UL>()); }},
        {"externalAuth", [=](S&) { return dev.externalAuth(d, c); }},
        {"activate", [=](S&) { return dev.activate(d, c, 0UL, 0UL); }},
        {"writeISO", [=](S&) { return dev.writeISO(d, c); }},
        {"readISO", [=](S&) { return dev.readISO(d, c); }},
        {"writeSN", [=](S&) { return dev.writeSN(d, c, 0UL, 0UL); }},
        {"switchSerialParameter",
         [=](S&) { return dev.switchSerialParameter(d, c, 115200, 8, 0, 1, 0); }},
        {"setCommCryptKey", [=](S& s) { return dev.setCommCryptKey(d, c, s.as<U8>(), 16); }},
        {"importCommCryptKey", [=](S& s) { return dev.importCommCryptKey(d, c, s.as<U8>(), 16); }},
        {"sendCommand",
         [=](S& s) { return dev.sendCommand(d, c, s.as<U8>(), 4UL, s.as<U8>(), s.as<UL>()); }},
        {"sendCommandEx",
         [=](S& s) {
             // Input and output both start at byte 0. Such overlap does no harm in this table,
             // since the expected behaviour is to write nothing at all.
             return dev.sendCommandEx(d, c, CMDSET_TYPE_BINSTREAM, s.as<U8>(), 4UL, s.as<U8>(),
                                      s.as<UL>());
         }},
        {"shuffle", [=](S&) { return dev.shuffle(d, c); }},
        {"setUSBSelectiveSuspend", [=](S&) { return dev.setUSBSelectiveSuspend(d, c, 5000); }},

        {"enrollFP", [=](S& s) { return fp.enrollFP(d, c, s.as<_COSAPI_EnrollFPMessage>()); }},
        {"getEnrollFPState",
         [=](S& s) { return fp.getEnrollFPState(d, c, nullptr, s.as<_COSAPI_FPRecord>()); }},
        {"verifyFP(message)",
         [=](S& s) { return fp.verifyFP(d, c, s.as<_COSAPI_VerifyFPMessage>()); }},
        {"verifyFP(slot)", [=](S&) { return fp.verifyFP(d, c, static_cast<unsigned short>(3)); }},
        {"getVerifyFPState",
         [=](S& s) {
             // The count sits eight unsigned longs into the block: byte 64 where a long has 8
             // bytes, byte 32 where it has 4.
             return fp.getVerifyFPState(d, c, nullptr, s.as<_COSAPI_VerifyFPResult>(),
                                        s.as<UL>() + 8);
         }},
        {"abortFP", [=](S&) { return fp.abortFP(d, c); }},
        {"calibrateFP", [=](S&) { return fp.calibrateFP(d, c); }},
        {"getFPList",
         [=](S& s) { return fp.getFPList(d, c, s.as<_COSAPI_FPRecord>(), s.as<UL>() + 8); }},
        {"getFPListBios",
         [=](S& s) { return fp.getFPListBios(d, c, s.as<_COSAPI_FPRecord>(), s.as<UL>() + 8); }},
        {"deleteFP", [=](S& s) { return fp.deleteFP(d, c, s.as<_COSAPI_FPRecord>(), 1); }},
        {"getEnrollFPData",
         [=](S& s) { return fp.getEnrollFPData(d, c, s.as<U8>(), s.as<UL>() + 8); }},
        {"getEnrollFPModule",
         [=](S& s) { return fp.getEnrollFPModule(d, c, s.as<U8>(), s.as<UL>() + 8); }},
        {"importFPData", [=](S& s) { return fp.importFPData(d, c, s.as<U8>(), 4); }},
        {"importFPModule", [=](S& s) { return fp.importFPModule(d, c, s.as<U8>(), 4); }},
        {"enrollImage", [=](S&) { return fp.enrollImage(d, c); }},
        {"getSensorImage",
         [=](S& s) { return fp.getSensorImage(d, c, 1, s.as<U8>(), s.as<UL>() + 8); }},
        {"writeFPName",
         [=](S& s) { return fp.writeFPName(d, c, s.as<_COSAPI_FPRecord>(), "thumb"); }},
        {"readFPName",
         [=](S& s) {
             // With an 8-byte long, the name buffer and its length both start at byte 64; either
             // one being written would show.
             return fp.readFPName(d, c, s.as<_COSAPI_FPRecord>(), s.as<char>() + 64,
                                  s.as<UL>() + 8);
         }},
        {"getFPVerifyState",
         [=](S& s) { return fp.getFPVerifyState(d, c, s.as<_COSAPI_FPRecord>(), s.as<U8>()); }},
        {"setFPSensorParam",
         [=](S& s) { return fp.setFPSensorParam(d, c, s.as<_COSAPI_FPSensorParam>()); }},
        {"getFPSensorParam",
         [=](S& s) { return fp.getFPSensorParam(d, c, s.as<_COSAPI_FPSensorParam>()); }},
        {"get_cert_sizes",
         [=](S& s) { return fp.get_cert_sizes(d, c, s.as<UL>(), s.as<UL>() + 1, s.as<UL>() + 2); }},
        {"connect_secure",
         [=](S& s) {
             // The last argument is where a device pointer would be returned. That pointer itself
             // lies in the block, so even storing null there would be noticed.
             return fp.connect_secure(d, c, s.as<_COSAPI_SDCP_Handshake_Host>(),
                                      s.as<_COSAPI_SDCP_Handshake_Device*>());
         }},
        {"reconnect_secure",
         [=](S& s) {
             // The returned-pointer slot is checked in the same way as for connect_secure.
             return fp.reconnect_secure(d, c, s.as<_COSAPI_SDCP_Reconnect_Host>(),
                                        s.as<_COSAPI_SDCP_Reconnect_Device*>());
         }},
        {"enroll_begin", [=](S& s) { return fp.enroll_begin(d, c, s.as<_COSAPI_DATA_BLOB*>()); }},
        {"enroll_commit", [=](S& s) { return fp.enroll_commit(d, c, s.as<_COSAPI_DATA_BLOB>()); }},
        {"enroll_discard", [=](S&) { return fp.enroll_discard(d, c); }},
        {"identify_confirm",
         [=](S& s) {
             // Two returned pointers are needed here, so the second takes the slot right after the
             // first.
             return fp.identify_confirm(d, c, s.as<_COSAPI_DATA_BLOB>(), s.as<_COSAPI_DATA_BLOB*>(),
                                        s.as<_COSAPI_DATA_BLOB*>() + 1);
         }},
        {"get_secure_fp_list",
         [=](S& s) {
             // The filter is an ordinary value argument; the record array and its count are the
             // outputs to be watched.
             return fp.get_secure_fp_list(d, c, SDCP_SECURE_FINGER_BOTH, s.as<_COSAPI_FPRecord>(),
                                          s.as<UL>() + 8);
         }},
        {"set_cert_protect", [=](S&) { return fp.set_cert_protect(d, c, true); }},

        {"initPIN", [=](S& s) { return auth.initPIN(d, c, 1, s.as<U8>(), 6); }},
        {"verifyPIN", [=](S& s) { return auth.verifyPIN(d, c, 1, s.as<U8>(), 6); }},
        {"changePIN",
         [=](S& s) { return auth.changePIN(d, c, 1, s.as<U8>(), 6, s.as<U8>() + 8, 6); }},
        {"reloadPIN",
         [=](S& s) { return auth.reloadPIN(d, c, 1, s.as<U8>(), 6, 2, s.as<U8>() + 8, 6); }},
        {"getRetryCount", [=](S& s) { return auth.getRetryCount(d, c, 1, s.as<UL>()); }},
        {"getPINInitState", [=](S& s) { return auth.getPINInitState(d, c, 1, s.as<U8>()); }},
        {"clearPINState", [=](S&) { return auth.clearPINState(d, c, 1); }},
        {"getPINVerifyState", [=](S& s) { return auth.getPINVerifyState(d, c, 1, s.as<U8>()); }},

        {"testSM4", [=](S&) { return test.testSM4(d, c, 1); }},
        {"testSM2", [=](S& s) { return test.testSM2(d, c, s.as<U8>(), s.as<UL>() + 8); }},
        {"checkDeviceValid", [=](S&) { return test.checkDeviceValid(d, c); }},
        {"writeIndexFile", [=](S& s) { return test.writeIndexFile(d, c, 1, 2, s.as<U8>()); }},
        {"getQuantumKeyUsage", [=](S& s) { return test.getQuantumKeyUsage(d, c, 1, s.as<UI>()); }},

        {"getPartitionInfo",
         [=](S& s) {
             // The count already holds the fill pattern when the call is made, so it is no valid
             // capacity. The default has to answer without consulting it.
             return disk.getPartitionInfo(d, c, s.as<_COSAPI_LunInfo>(), s.as<UL>() + 8);
         }},
        {"setPartitionInfo",
         [=](S& s) { return disk.setPartitionInfo(d, c, s.as<_COSAPI_LunInfo>(), 1); }},
        {"getLockStatus", [=](S& s) { return disk.getLockStatus(d, c, 0, s.as<U8>()); }},

        {"tax getChallenge", [=](S& s) { return tax.getChallenge(d, c, s.as<U8>(), 8); }},
        {"initKey", [=](S& s) { return tax.initKey(d, c, s.as<U8>(), 8); }},
        {"importManagePubKey", [=](S& s) { return tax.importManagePubKey(d, c, s.as<U8>(), 64); }},
        {"readProtectPubKey",
         [=](S& s) { return tax.readProtectPubKey(d, c, s.as<U8>(), s.as<UL>() + 8); }},
        {"exportKeys", [=](S& s) { return tax.exportKeys(d, c, 1, s.as<U8>(), s.as<UL>() + 8); }},
        {"internalAuth",
         [=](S& s) {
             // The 8 input bytes start at byte 0, the output at byte 16 and the output length at
             // the eighth unsigned long, so the three do not share a starting point.
             return tax.internalAuth(d, c, s.as<U8>(), 8, s.as<U8>() + 16, s.as<UL>() + 8);
         }},
        {"openDiskOnline",
         [=](S& s) {
             // Same layout as internalAuth: input, output and length start at separate places in
             // the block.
             return tax.openDiskOnline(d, c, s.as<U8>(), 8, s.as<U8>() + 16, s.as<UL>() + 8);
         }},
        {"openDiskOffline",
         [=](S& s) {
             // Takes the same arguments as the online form, but is a separate operation with a
             // default of its own to check.
             return tax.openDiskOffline(d, c, s.as<U8>(), 8, s.as<U8>() + 16, s.as<UL>() + 8);
         }},
        {"tax externalAuth",
         [=](S& s) { return tax.externalAuth(d, c, 1, s.as<U8>(), 8, s.as<U8>() + 8, 8); }},
        {"getAuthState", [=](S& s) { return tax.getAuthState(d, c, 1, s.as<UI>()); }},
        {"clearAuthState", [=](S&) { return tax.clearAuthState(d, c); }},
        {"setWorkMode", [=](S&) { return tax.setWorkMode(d, c, 1); }},
        {"getWorkMode", [=](S& s) { return tax.getWorkMode(d, c, s.as<U8>()); }},

        {"setPrinterConfig", [=](S&) { return printer.setPrinterConfig(d, c, "dpi=203"); }},
        {"getPrinterConfig",
         [=](S& s) { return printer.getPrinterConfig(d, c, s.as<char>(), 64); }},

        {"getKeyID", [=](S& s) { return tqbn.getKeyID(d, c, 1, s.as<U8>(), s.as<UI>() + 16); }},
        {"keyLoaded", [=](S& s) { return tqbn.keyLoaded(d, c, 1, s.as<U8>()); }},
        {"genKeyPair", [=](S&) { return tqbn.genKeyPair(d, c, 1, 2, 3); }},
        {"exportPubKey",
         [=](S& s) { return tqbn.exportPubKey(d, c, 1, s.as<U8>(), s.as<UI>() + 16); }},
        {"importMainKey",
         [=](S& s) { return tqbn.importMainKey(d, c, s.as<U8>(), s.as<U8>() + 16, 16, 1, 2); }},
        {"importWorkKey",
         [=](S& s) {
             // The two buffers start 16 bytes apart, matching the length of 16. The trailing
             // numbers are plain values and differ only to keep the arguments distinguishable.
             return tqbn.importWorkKey(d, c, s.as<U8>(), s.as<U8>() + 16, 16, 1, 2, 3, 4);
         }},
        {"encryptWithWorkKey",
         [=](S& s) {
             // The buffers start at bytes 0, 16 and 32. With a 4-byte unsigned int the length lies
             // at 16 * 4 = byte 64, leaving 32 bytes for the output before it.
             return tqbn.encryptWithWorkKey(d, c, s.as<U8>(), 16, s.as<U8>() + 16, s.as<U8>() + 32,
                                            s.as<UI>() + 16);
         }},
        {"decryptWithWorkKey",
         [=](S& s) {
             // Mirrors the encrypting entry argument for argument, so a default that differed
             // between the two directions would stand out.
             return tqbn.decryptWithWorkKey(d, c, s.as<U8>(), 16, s.as<U8>() + 16, s.as<U8>() + 32,
                                            s.as<UI>() + 16);
         }},
        {"destroySEKey", [=](S&) { return tqbn.destroySEKey(d, c); }},
        {"whoAmI", [=](S& s) { return tqbn.whoAmI(d, c, s.as<U8>(), s.as<UI>() + 16); }},
        {"getFlashID", [=](S& s) { return tqbn.getFlashID(d, c, s.as<U8>(), s.as<UI>() + 16); }},
        {"writeCert", [=](S& s) { return tqbn.writeCert(d, c, 1, s.as<U8>(), 16); }},
        {"deleteCert", [=](S&) { return tqbn.deleteCert(d, c, 1); }},
        {"readCert", [=](S& s) { return tqbn.readCert(d, c, 1, s.as<U8>(), s.as<UI>() + 16); }},
        {"getFreeSpaceSize", [=](S& s) { return tqbn.getFreeSpaceSize(d, c, s.as<UI>()); }},
        {"deleteAllCerts", [=](S&) { return tqbn.deleteAllCerts(d, c); }},
    };
}

TEST(ApiDefaults, EveryOptionalOperationAnswersNotSupportedAndTouchesNothing) {
    // The list is a temporary, which the range-based for keeps alive until the loop ends.
    for (const Operation& op : optionalOperations()) {
        // A fresh block for each operation keeps one stray write from failing those that follow.
        Scratch scratch;
        // EXPECT rather than ASSERT lets the loop go on, so one run names each operation that
        // deviates.
        EXPECT_EQ(op.call(scratch), cosret::NOT_SUPPORTED) << op.name;
        EXPECT_TRUE(scratch.untouched()) << op.name;
    }
}

// Initialisation differs from the optional operations: a device class that needs no set-up can
// leave it alone and still open, so the default is OK and not NOT_SUPPORTED. It must also cope
// with a null handle and context. The length 3 leaves out the terminator of "dev".
TEST(ApiDefaults, InitDeviceSucceedsWithoutDoingAnything) {
    BareDev dev;
    EXPECT_EQ(dev.initdevice(nullptr, nullptr, reinterpret_cast<const unsigned char*>("dev"), 3),
              cosret::OK);
}

TEST(ApiDefaults, UninitDeviceClosesThroughTheIoLayer) {
    // The I/O layer refuses a null handle; the base passes its answer on, converted.
    BareDev dev;
    // ARGUMENTBAD instead of OK or NOT_SUPPORTED shows that the call went through to the I/O layer
    // and that its answer was not swallowed.
    EXPECT_EQ(dev.uninitdevice(nullptr, nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
