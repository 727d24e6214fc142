/*
 * Declares the C-style calls through which a program finds, opens, drives and closes a device.
 * COSAPI_EnumDevice fills elements, one of them goes to COSAPI_Connect, and the handle that comes
 * back carries the device and its family's API objects through the later calls until
 * COSAPI_DisConnect frees it. The device management and PIN calls check only the handle and pass
 * their other arguments on as they came, so further argument rules are those of the family's
 * object. Names inside the extern "C" block are exported unmangled, so renaming a call or changing
 * its parameters breaks programs already built against it.
 */
#ifndef COSAPI_COSAPI_H
#define COSAPI_COSAPI_H

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

// The public interface of the device library. A connection handle is what
// COSAPI_Connect returns; every other call takes it as `void*`. A null handle gives
// ARGUMENTBAD; a connection whose family lacks the operation gives NOT_SUPPORTED.

extern "C" {

// Connections.
COSAPI_RET COSAPI_EnumDevice(const _cosDeviceContext* ctx, _COSAPI_ENUM_ELEMENT* elements,
                             unsigned long* count);
// The element's COS type selects both the device type to open and the device core that serves the
// handle, so the same device name can be opened under different types. `*handle` is written only
// on success; after a failure there is nothing to disconnect.
COSAPI_RET COSAPI_Connect(const _COSAPI_ENUM_ELEMENT* element, const _cosDeviceContext* ctx,
                          void** handle);
// Frees a non-null handle whatever code it returns, so an error here must not lead to a second
// call with the same handle. If the family runs asynchronous workers, they are ended before the
// device closes.
COSAPI_RET COSAPI_DisConnect(void* handle, const _cosDeviceContext* ctx);
// Needs no connection. COSAPI_Connect makes the same lookup before it opens a device, so a type
// refused here is refused there with the same code.
COSAPI_RET COSAPI_DevTypeFromCOSType(_COSAPI_COSTYPE type, _DEV_DEVTYPE* out);
// `*count` is the room of `list` on entry (read only when `list` is given) and the
// number of COS types on return; too little room gives BUFFER_TOO_SMALL.
COSAPI_RET COSAPI_COSTypesFromDevType(_DEV_DEVTYPE type, _COSAPI_COSTYPE* list,
                                      unsigned long* count);

// Library switch and device information.
COSAPI_RET COSAPI_SetLibraryConfigure(int value);
// Once both pointers are accepted, `*info` is cleared, so nothing from an earlier call stays in
// it. The devinfo::COS_TYPE bit of `flags` is answered from the handle; the other bits go to the
// family's object. A null `info` gives ARGUMENTBAD.
COSAPI_RET COSAPI_GetDeviceInfo(void* handle, const _cosDeviceContext* ctx, unsigned int flags,
                                _COSAPI_DevInfo* info);

// Device management.
COSAPI_RET COSAPI_ImportCommCryptKey(void* handle, const _cosDeviceContext* ctx,
                                     const unsigned char* key, unsigned long length);
// Takes the same arguments as the import call above but ends in a separate method of the family's
// object, so the two are not interchangeable.
COSAPI_RET COSAPI_SetCommCryptKey(void* handle, const _cosDeviceContext* ctx,
                                  const unsigned char* key, unsigned long length);
// `type`, `data` and `length` are passed on without being looked at, so a wrong `type` is not
// caught at this level.
COSAPI_RET COSAPI_FormatDevice(void* handle, const _cosDeviceContext* ctx, unsigned char type,
                               const unsigned char* data, unsigned long length);
// `signatureLength` is passed down as a pointer, so give it a defined value before the call:
// whatever it holds is what the family's object finds there.
COSAPI_RET COSAPI_SignWithSM2(void* handle, const _cosDeviceContext* ctx, const unsigned char* data,
                              unsigned long length, unsigned char* signature,
                              unsigned long* signatureLength);
// The four bytes keep their order p1 to p4 all the way down, and this layer attaches no meaning to
// them.
COSAPI_RET COSAPI_SwitchSerialParameter(void* handle, const _cosDeviceContext* ctx,
                                        unsigned int baudRate, unsigned char p1, unsigned char p2,
                                        unsigned char p3, unsigned char p4);
// The bytes of `command` go to the family's object as they are; this layer neither builds a frame
// around them nor interprets the reply.
COSAPI_RET COSAPI_SendCommand(void* handle, const _cosDeviceContext* ctx,
                              const unsigned char* command, unsigned long length,
                              unsigned char* reply, unsigned long* replyLength);
// Adds the command set `type` to the arguments of COSAPI_SendCommand and reaches a method of its
// own, so support for one call does not imply support for the other.
COSAPI_RET COSAPI_SendCommandEx(void* handle, const _cosDeviceContext* ctx,
                                _COSAPI_CMDSET_TYPE type, const unsigned char* command,
                                unsigned long length, unsigned char* reply,
                                unsigned long* replyLength);
COSAPI_RET COSAPI_Shuffle(void* handle, const _cosDeviceContext* ctx);
// The idle time is in milliseconds, so two seconds is 2000. No range is checked on the way down.
COSAPI_RET COSAPI_SetUSBSelectiveSuspend(void* handle, const _cosDeviceContext* ctx,
                                         unsigned long idleMilliseconds);
// The form selector of the transfer is fixed at 1 by this call. `progress` and `user` are passed
// down together unchanged, and `image` must stay valid for as long as the call runs.
COSAPI_RET COSAPI_FPModule_UpdateCOS(void* handle, const _cosDeviceContext* ctx,
                                     const unsigned char* image, unsigned long length,
                                     COSAPI_ProgressCallback progress, void* user);
// Same parameters as COSAPI_FPModule_UpdateCOS, but it ends in a different method, one that takes
// no form selector.
COSAPI_RET COSAPI_FPModule_DownloadCOS(void* handle, const _cosDeviceContext* ctx,
                                       const unsigned char* image, unsigned long length,
                                       COSAPI_ProgressCallback progress, void* user);
// `a` and `b` are passed on in this order, together with form selector 1.
COSAPI_RET COSAPI_FPModule_ToLoader(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                    unsigned long b);
// Differs from the call above only in its form selector, 3 instead of 1. Both end in the same
// toLoader method, so a change there affects both.
COSAPI_RET COSAPI_FPModule_ToLoader_V2(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                       unsigned long b);
COSAPI_RET COSAPI_FPModule_ClearCOS(void* handle, const _cosDeviceContext* ctx);
COSAPI_RET COSAPI_FPModule_WriteSN(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                   unsigned long b);
COSAPI_RET COSAPI_FPModule_GetChallenge(void* handle, const _cosDeviceContext* ctx,
                                        unsigned char* buffer, unsigned long* length);
COSAPI_RET COSAPI_FPModule_Activate(void* handle, const _cosDeviceContext* ctx, unsigned long a,
                                    unsigned long b);

// PIN operations.
COSAPI_RET COSAPI_InitPIN(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                          const unsigned char* pin, unsigned long length);
// The PIN is given as bytes with a length; this layer looks for no terminator and checks neither
// the pointer nor the length.
COSAPI_RET COSAPI_VerifyPIN(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                            const unsigned char* pin, unsigned long length);
// Each PIN has its own length, so the old and the new one may differ in size. This layer does not
// compare them.
COSAPI_RET COSAPI_ChangePIN(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                            const unsigned char* oldPin, unsigned long oldLength,
                            const unsigned char* newPin, unsigned long newLength);
COSAPI_RET COSAPI_GetRetryCount(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                                unsigned long* count);
// The init state here and the verify state below come from two separate methods of the family's
// object. The byte is whatever that object writes; no conversion happens in between.
COSAPI_RET COSAPI_GetPINInitState(void* handle, const _cosDeviceContext* ctx, unsigned char pinType,
                                  unsigned char* state);
COSAPI_RET COSAPI_ClearPINState(void* handle, const _cosDeviceContext* ctx, unsigned char pinType);
COSAPI_RET COSAPI_GetPINVerifyState(void* handle, const _cosDeviceContext* ctx,
                                    unsigned char pinType, unsigned char* state);

// Fingerprint operations.
COSAPI_RET COSAPI_EnrollFP(void* handle, const _cosDeviceContext* ctx,
                           const _COSAPI_EnrollFPMessage* message);
// This form has C linkage and takes no status parameter; the Ex form at the end of the header adds
// one.
COSAPI_RET COSAPI_GetEnrollFPState(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_FPRecord* record);
COSAPI_RET COSAPI_VerifyFP(void* handle, const _cosDeviceContext* ctx,
                           const _COSAPI_VerifyFPMessage* message);
// Has an Ex form too, which differs by one added parameter. Keep the remaining parameters of each
// pair in step.
COSAPI_RET COSAPI_GetVerifyFPState(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_VerifyFPResult* result, unsigned long* count);
COSAPI_RET COSAPI_GetFPList(void* handle, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                            unsigned long* count);
// Has the same parameters as COSAPI_GetFPList, so a caller can change from one to the other
// without touching its buffers.
COSAPI_RET COSAPI_GetFPList_BIOS(void* handle, const _cosDeviceContext* ctx,
                                 _COSAPI_FPRecord* records, unsigned long* count);
COSAPI_RET COSAPI_AbortFP(void* handle, const _cosDeviceContext* ctx);
// `count` is passed by value here but by pointer in the list calls: after listing into `n`, pass
// `&n` there and `n` here.
COSAPI_RET COSAPI_DeleteFP(void* handle, const _cosDeviceContext* ctx,
                           const _COSAPI_FPRecord* records, unsigned long count);
COSAPI_RET COSAPI_CalibrateFP(void* handle, const _cosDeviceContext* ctx);
// There is no output parameter, so the outcome of the comparison can reach the caller only through
// the return value.
COSAPI_RET COSAPI_IsFPRecordsEqual(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b);
COSAPI_RET COSAPI_EnrollImage(void* handle, const _cosDeviceContext* ctx);
COSAPI_RET COSAPI_GetSensorImage(void* handle, const _cosDeviceContext* ctx, unsigned char type,
                                 unsigned char* buffer, unsigned long* length);
COSAPI_RET COSAPI_GetEnrollFPData(void* handle, const _cosDeviceContext* ctx, unsigned char* buffer,
                                  unsigned long* length);
COSAPI_RET COSAPI_GetEnrollFPModule(void* handle, const _cosDeviceContext* ctx,
                                    unsigned char* buffer, unsigned long* length);
COSAPI_RET COSAPI_ImportFPData(void* handle, const _cosDeviceContext* ctx,
                               const unsigned char* data, unsigned long length);
COSAPI_RET COSAPI_ImportFPModule(void* handle, const _cosDeviceContext* ctx,
                                 const unsigned char* data, unsigned long length);
// `name` comes without a length, so it must be a zero-terminated string. The read call below works
// with a buffer and a length instead.
COSAPI_RET COSAPI_WriteFPName(void* handle, const _cosDeviceContext* ctx,
                              const _COSAPI_FPRecord* record, const char* name);
COSAPI_RET COSAPI_ReadFPName(void* handle, const _cosDeviceContext* ctx,
                             const _COSAPI_FPRecord* record, char* name, unsigned long* length);
COSAPI_RET COSAPI_GetFPVerifyState(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPRecord* record, unsigned char* state);
COSAPI_RET COSAPI_SetFPSensorParam(void* handle, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPSensorParam* param);
// Uses the same structure as the set call, so a program can read the settings, alter one field and
// write the whole back without disturbing the others.
COSAPI_RET COSAPI_GetFPSensorParam(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_FPSensorParam* param);

// Secure-module operations.
COSAPI_RET COSAPI_SDCP_GetCertSizes(void* handle, const _cosDeviceContext* ctx, unsigned long* a,
                                    unsigned long* b, unsigned long* c);
// `device` is a pointer to a pointer: the caller passes the address of a pointer variable, not a
// structure of its own to be filled.
COSAPI_RET COSAPI_SDCP_ConnectSecure(void* handle, const _cosDeviceContext* ctx,
                                     const _COSAPI_SDCP_Handshake_Host* host,
                                     _COSAPI_SDCP_Handshake_Device** device);
// Programs link to this call by its exact spelling, so the name must stay as it is.
COSAPI_RET COSAPI_SDCP_ReonnectSecure(void* handle, const _cosDeviceContext* ctx,
                                      const _COSAPI_SDCP_Reconnect_Host* host,
                                      _COSAPI_SDCP_Reconnect_Device** device);
COSAPI_RET COSAPI_SDCP_EnrollBegin(void* handle, const _cosDeviceContext* ctx,
                                   _COSAPI_DATA_BLOB** nonce);
COSAPI_RET COSAPI_SDCP_EnrollCommit(void* handle, const _cosDeviceContext* ctx,
                                    const _COSAPI_DATA_BLOB* id);
COSAPI_RET COSAPI_SDCP_EnrollDiscard(void* handle, const _cosDeviceContext* ctx);
// `nonce` is input, while `id` and `mac` each take the address of a pointer, as `nonce` does in
// COSAPI_SDCP_EnrollBegin.
COSAPI_RET COSAPI_SDCP_IdentifyConfirm(void* handle, const _cosDeviceContext* ctx,
                                       const _COSAPI_DATA_BLOB* nonce, _COSAPI_DATA_BLOB** id,
                                       _COSAPI_DATA_BLOB** mac);
COSAPI_RET COSAPI_SDCP_GetSecureFPList(void* handle, const _cosDeviceContext* ctx,
                                       _COSAPI_SDCP_SecureFingerType type,
                                       _COSAPI_FPRecord* records, unsigned long* count);
COSAPI_RET COSAPI_SDCP_SetCertProtect(void* handle, const _cosDeviceContext* ctx, int on);

// Module self-tests.
COSAPI_RET COSAPI_Test_SM4(void* handle, const _cosDeviceContext* ctx, unsigned char mode);
COSAPI_RET COSAPI_Test_SM2(void* handle, const _cosDeviceContext* ctx, unsigned char* buffer,
                           unsigned long* length);
COSAPI_RET COSAPI_Test_CheckDeviceValid(void* handle, const _cosDeviceContext* ctx);
// `data` is not const, so the buffer must be writable; a constant array does not fit.
COSAPI_RET COSAPI_Test_WriteIndexFile(void* handle, const _cosDeviceContext* ctx,
                                      unsigned char type, unsigned short index,
                                      unsigned char* data);
// `usage` points to an unsigned int, not to the unsigned long of the length parameters. The two
// differ in size on 64-bit Linux, so do not cast one pointer to the other.
COSAPI_RET COSAPI_Test_GetQuantumKeyUsage(void* handle, const _cosDeviceContext* ctx,
                                          unsigned char type, unsigned int* usage);
}

// The two state calls with a status parameter keep C++ linkage; programs use the
// plain forms above.
COSAPI_RET COSAPI_GetEnrollFPStateEx(void* handle, const _cosDeviceContext* ctx,
                                     const _COSAPI_GetFPStatusParam* param,
                                     _COSAPI_FPRecord* record);
// C++ linkage puts the parameter types into the symbol name, so changing one of them changes the
// symbol that callers must link to.
COSAPI_RET COSAPI_GetVerifyFPStateEx(void* handle, const _cosDeviceContext* ctx,
                                     const _COSAPI_GetFPStatusParam* param,
                                     _COSAPI_VerifyFPResult* result, unsigned long* count);

#endif
