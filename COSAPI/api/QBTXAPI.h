/*
 * Defines the extra operations of the module families that have them: stored data, templates,
 * hashes and names tied to a fingerprint record, a raw command exchange and a flag. All of them
 * are pure virtual, so a new operation added here keeps every deriving family from being
 * instantiated until it is defined there. Setters take a length by value, while getters take a
 * pointer to it.
 */
#ifndef COSAPI_API_QBTXAPI_H
#define COSAPI_API_QBTXAPI_H

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"

// The authenticator extension of some module families; each of them implements all of it.
class QBTXAPI {
  public:
    virtual ~QBTXAPI() = default;

    // Has no record argument, so the data belongs to no single finger, unlike the template, hash
    // and name calls.
    virtual COSAPI_RET setSelfData(void* dev, const _cosDeviceContext* ctx,
                                   const unsigned char* data, unsigned long length) = 0;
    virtual COSAPI_RET setTemplate(void* dev, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPRecord* record, const unsigned char* data,
                                   unsigned long length) = 0;
    // The record is const and serves only to select; the result goes to the buffer and the length.
    virtual COSAPI_RET getTemplate(void* dev, const _cosDeviceContext* ctx,
                                   const _COSAPI_FPRecord* record, unsigned char* buffer,
                                   unsigned long* length) = 0;
    virtual COSAPI_RET setHash(void* dev, const _cosDeviceContext* ctx,
                               const _COSAPI_FPRecord* record, const unsigned char* data,
                               unsigned long length) = 0;
    virtual COSAPI_RET getHash(void* dev, const _cosDeviceContext* ctx,
                               const _COSAPI_FPRecord* record, unsigned char* buffer,
                               unsigned long* length) = 0;
    // The name is passed without a length, so it has to be null-terminated.
    virtual COSAPI_RET setFingerName(void* dev, const _cosDeviceContext* ctx,
                                     const _COSAPI_FPRecord* record, const char* name) = 0;
    virtual COSAPI_RET getFingerName(void* dev, const _cosDeviceContext* ctx,
                                     const _COSAPI_FPRecord* record, char* name,
                                     unsigned long* length) = 0;
    // Both directions travel in one call; the command length is a value and the reply length a
    // pointer, so the two cannot be swapped unnoticed.
    virtual COSAPI_RET sendFidoCommand(void* dev, const _cosDeviceContext* ctx,
                                       const unsigned char* command, unsigned long length,
                                       unsigned char* reply, unsigned long* replyLength) = 0;
    virtual COSAPI_RET setMultiFingerFlag(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char flag) = 0;
    virtual COSAPI_RET getMultiFingerFlag(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char* flag) = 0;
};

#endif
