/*
 * Defines access to the cards in a reader, addressed by slot on each call. Every operation is pure
 * virtual, so a reader family has no refusing defaults to fall back on. Powering on and both
 * resets yield an ATR, the bytes a smart card answers a reset with.
 */
#ifndef COSAPI_API_READERAPI_H
#define COSAPI_API_READERAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// Card-reader operations; every family of readers implements all of them.
class ReaderAPI {
  public:
    virtual ~ReaderAPI() = default;

    virtual COSAPI_RET powerOn(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                               unsigned char* atr, unsigned long* atrLength) = 0;
    virtual COSAPI_RET powerOff(void* dev, const _cosDeviceContext* ctx, unsigned long slot) = 0;
    // The reply length is a pointer separate from apduLength, so command and reply may differ in
    // size.
    virtual COSAPI_RET sendAPDU(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                                const unsigned char* apdu, unsigned long apduLength,
                                unsigned char* reply, unsigned long* replyLength) = 0;
    // Same parameters as coldReset: a warm reset keeps the card powered, a cold one cycles its
    // supply.
    virtual COSAPI_RET warmReset(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                                 unsigned char* atr, unsigned long* atrLength) = 0;
    virtual COSAPI_RET coldReset(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                                 unsigned char* atr, unsigned long* atrLength) = 0;
};

#endif
