#ifndef COSAPI_COSAPI_DISKNAMES_H
#define COSAPI_COSAPI_DISKNAMES_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

// Device names of the disk families: "..&first&..&second&number..#tail".

bool COSAPI_Inner_IsDiskDevice(_DEV_DEVTYPE type);

// Splits a disk device name; each part is NUL-terminated in its buffer.
COSAPI_RET COSAPI_Inner_GetDiskSeperateNames(const char* name, char* first, unsigned long firstSize,
                                             char* second, unsigned long secondSize, char* tail,
                                             unsigned long tailSize, long* number);

// Whether two disk names name the same disk (`same`) and `a` has the smaller number (`newer`).
COSAPI_RET TR_COSAPI_Inner_IsDiskNameNeedUpdate(const char* a, const char* b, unsigned char* same,
                                                unsigned char* newer);

#endif
