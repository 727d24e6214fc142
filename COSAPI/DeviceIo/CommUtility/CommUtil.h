/*
 * Declares the C-linkage helpers for bytes, hex text, time, thread and process ids, and logging
 * that other code here builds on; the mutex registry, for one, takes its sleep and tick count from
 * them. Most report a CommUtilRetCode and return their results through pointers.
 */
#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

// Byte, hex, time and logging helpers. Plain functions with unmangled names.
extern "C" {

int CommUtil_IsLittleEndian(void);
// Works in place; null or fewer than two bytes is left alone.
void CommUtil_ReverseData(unsigned char* buffer, size_t length);
// On entry *outLength is the room in `out`, on success the bytes written. Both inputs must have
// the same length.
CommUtilRetCode CommUtil_XorData(const unsigned char* a, size_t aLength, const unsigned char* b,
                                 size_t bLength, unsigned char* out, size_t* outLength);

CommUtilRetCode CommUtil_String2Hex(const char* text, unsigned char* bytes, size_t* length);
CommUtilRetCode CommUtil_Hex2String(const unsigned char* bytes, size_t count, char* text,
                                    size_t* length, uint8_t upper);
CommUtilRetCode CommUtil_TrimString(char* text);

CommUtilRetCode CommUtil_Sleep(uint32_t milliseconds);
uint64_t CommUtil_GetTickCount(void);
long CommUtil_GetTID(void);
long CommUtil_GetPID(void);
CommUtilRetCode CommUtil_Inner_EntryStub(const void* a, const void* b, ...);
CommUtilRetCode CommUtil_Inner_ExitStub(const void* a, const void* b, ...);

// The attribute lets the compiler check the arguments from the seventh on against the format
// string, the sixth.
CommUtilRetCode CommUtil_RecLog(const char* ident, unsigned int level, const char* sourceFile,
                                const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
CommUtilRetCode CommUtil_RecData(const char* ident, unsigned int level, const char* sourceFile,
                                 const char* function, int line, const char* title,
                                 const unsigned char* data, size_t length);
}

#endif
