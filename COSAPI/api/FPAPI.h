/*
 * Declares the fingerprint operations that a connection's family may override, together with
 * comparison helpers that need no device. The device operations default to NOT_SUPPORTED and leave
 * their outputs unwritten, so callers have to test the code before using a result. Enrolment and
 * matching are each split into a starting call and a state call. A family that follows them on
 * background threads also overrides endWorkers, which has to run before the handle is closed. The
 * record helpers are static and can be used without a connection.
 */
#ifndef COSAPI_API_FPAPI_H
#define COSAPI_API_FPAPI_H

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"

// Fingerprint operations of one connection. Every operation takes the connection's
// DeviceIo handle and the caller's context (may be null); what a family does not
// offer answers NOT_SUPPORTED.
class FPAPI {
  public:
    // Virtual for deletion through the base. By the time this base destructor runs the derived
    // part is gone, so a call to endWorkers from here would reach only the empty default.
    virtual ~FPAPI() = default;

    // Has no output for a finished record; getEnrollFPState is the call that takes one to fill.
    virtual COSAPI_RET enrollFP(void*, const _cosDeviceContext*, const _COSAPI_EnrollFPMessage*) {
        return cosret::NOT_SUPPORTED;
    }
    // The status parameter is read-only and the record is the output, so whatever progress a
    // family has to report beyond the record must come through the return code.
    virtual COSAPI_RET getEnrollFPState(void*, const _cosDeviceContext*,
                                        const _COSAPI_GetFPStatusParam*, _COSAPI_FPRecord*) {
        return cosret::NOT_SUPPORTED;
    }
    // The two verifyFP overloads are separate virtual functions. A family that overrides one hides
    // the other for calls made through the family's own type, unless it adds a using declaration;
    // calls through FPAPI still see both.
    virtual COSAPI_RET verifyFP(void*, const _cosDeviceContext*, const _COSAPI_VerifyFPMessage*) {
        return cosret::NOT_SUPPORTED;
    }
    // Chosen when the third argument is an unsigned short. A literal 0 converts equally well to
    // this type and to a null message pointer, so such a call is ambiguous and needs a cast, while
    // nullptr selects the other overload.
    virtual COSAPI_RET verifyFP(void*, const _cosDeviceContext*, unsigned short) {
        return cosret::NOT_SUPPORTED;
    }
    // Differs from getEnrollFPState in having a second output, an unsigned long, next to the
    // result record.
    virtual COSAPI_RET getVerifyFPState(void*, const _cosDeviceContext*,
                                        const _COSAPI_GetFPStatusParam*, _COSAPI_VerifyFPResult*,
                                        unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET abortFP(void*, const _cosDeviceContext*) { return cosret::NOT_SUPPORTED; }
    virtual COSAPI_RET calibrateFP(void*, const _cosDeviceContext*) {
        return cosret::NOT_SUPPORTED;
    }
    // Shares its parameter list with getFPListBios, so the compiler cannot notice when one is
    // called or overridden in place of the other.
    virtual COSAPI_RET getFPList(void*, const _cosDeviceContext*, _COSAPI_FPRecord*,
                                 unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getFPListBios(void*, const _cosDeviceContext*, _COSAPI_FPRecord*,
                                     unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    // The records are const and their count is passed by value, so a family cannot report through
    // the arguments how many it handled.
    virtual COSAPI_RET deleteFP(void*, const _cosDeviceContext*, const _COSAPI_FPRecord*,
                                unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    // Same parameters as getEnrollFPModule; data and module are told apart by the function called,
    // not by any argument.
    virtual COSAPI_RET getEnrollFPData(void*, const _cosDeviceContext*, unsigned char*,
                                       unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getEnrollFPModule(void*, const _cosDeviceContext*, unsigned char*,
                                         unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    // The input counterpart of getEnrollFPData: the bytes are const and the length is a value
    // instead of a pointer.
    virtual COSAPI_RET importFPData(void*, const _cosDeviceContext*, const unsigned char*,
                                    unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET importFPModule(void*, const _cosDeviceContext*, const unsigned char*,
                                      unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET enrollImage(void*, const _cosDeviceContext*) {
        return cosret::NOT_SUPPORTED;
    }
    // The unsigned char is an input given by value; the buffer and the length behind it are the
    // outputs.
    virtual COSAPI_RET getSensorImage(void*, const _cosDeviceContext*, unsigned char,
                                      unsigned char*, unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    // The name has no length argument, so its end can only be found from the string itself.
    virtual COSAPI_RET writeFPName(void*, const _cosDeviceContext*, const _COSAPI_FPRecord*,
                                   const char*) {
        return cosret::NOT_SUPPORTED;
    }
    // Unlike writeFPName, the text here comes with a length pointer, since a family has to know
    // how much room the caller's buffer has.
    virtual COSAPI_RET readFPName(void*, const _cosDeviceContext*, const _COSAPI_FPRecord*, char*,
                                  unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    // Compares without the device.
    virtual COSAPI_RET isFPRecordsEqual(void*, const _cosDeviceContext*, const _COSAPI_FPRecord* a,
                                        const _COSAPI_FPRecord* b) {
        return isFPRecordsIdentical(a, b);
    }
    // Works on one given record, whereas getVerifyFPState takes a status parameter and yields a
    // match result.
    virtual COSAPI_RET getFPVerifyState(void*, const _cosDeviceContext*, const _COSAPI_FPRecord*,
                                        unsigned char*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET setFPSensorParam(void*, const _cosDeviceContext*,
                                        const _COSAPI_FPSensorParam*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getFPSensorParam(void*, const _cosDeviceContext*, _COSAPI_FPSensorParam*) {
        return cosret::NOT_SUPPORTED;
    }
    // Three separate sizes come back, none of which the default sets.
    virtual COSAPI_RET get_cert_sizes(void*, const _cosDeviceContext*, unsigned long*,
                                      unsigned long*, unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    // The device's answer is handed back through a pointer to a pointer. The default does not set
    // it, so a caller that will look at the pointer after a failure should start it at null.
    virtual COSAPI_RET connect_secure(void*, const _cosDeviceContext*,
                                      const _COSAPI_SDCP_Handshake_Host*,
                                      _COSAPI_SDCP_Handshake_Device**) {
        return cosret::NOT_SUPPORTED;
    }
    // Has its own host and device record types, so the records of connect_secure cannot be passed
    // here by mistake.
    virtual COSAPI_RET reconnect_secure(void*, const _cosDeviceContext*,
                                        const _COSAPI_SDCP_Reconnect_Host*,
                                        _COSAPI_SDCP_Reconnect_Device**) {
        return cosret::NOT_SUPPORTED;
    }
    // Opens the begin, commit and discard group. The blob comes back through a pointer to a
    // pointer, while enroll_commit takes its blob as const input.
    virtual COSAPI_RET enroll_begin(void*, const _cosDeviceContext*, _COSAPI_DATA_BLOB**) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET enroll_commit(void*, const _cosDeviceContext*, const _COSAPI_DATA_BLOB*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET enroll_discard(void*, const _cosDeviceContext*) {
        return cosret::NOT_SUPPORTED;
    }
    // Takes one blob and yields two. The outputs have the same type, so swapping them still
    // compiles.
    virtual COSAPI_RET identify_confirm(void*, const _cosDeviceContext*, const _COSAPI_DATA_BLOB*,
                                        _COSAPI_DATA_BLOB**, _COSAPI_DATA_BLOB**) {
        return cosret::NOT_SUPPORTED;
    }
    // getFPList with a finger type in front of the output, for callers that want one kind of
    // record.
    virtual COSAPI_RET get_secure_fp_list(void*, const _cosDeviceContext*,
                                          _COSAPI_SDCP_SecureFingerType, _COSAPI_FPRecord*,
                                          unsigned long*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET set_cert_protect(void*, const _cosDeviceContext*, bool) {
        return cosret::NOT_SUPPORTED;
    }

    // Ends the threads of a family that follows its enrolments and matches in the
    // background: they use the connection's device handle, so they end before it closes.
    virtual void endWorkers() {}

    // 0 when both records name the same slot or hold the same bytes.
    static COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b);
    // The records of `a` without an identical record in `b`. `*outCount` is the
    // capacity of `out` on entry and the number of such records on return; a null
    // `out` asks for the number alone.
    static COSAPI_RET findDiff(const _COSAPI_FPRecord* a, unsigned long aCount,
                               const _COSAPI_FPRecord* b, unsigned long bCount,
                               _COSAPI_FPRecord* out, unsigned long* outCount);
};

#endif
