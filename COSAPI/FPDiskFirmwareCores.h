#ifndef COSAPI_FPDISKFIRMWARECORES_H
#define COSAPI_FPDISKFIRMWARECORES_H

#include "COSAPI/DeviceCoreOf.h"

// Cores of the fingerprint disk's boot loader and test firmware: one transport and the
// device API, which is all either offers.

class BaseAPIEx_SimpleDisk;
class BaseAPIEx_VexoTR;
class DevAPI_FPDiskLoader;
class DevAPI_FPDiskTestCOS;

using FPDiskLoaderCore = DeviceCoreOf<BaseAPIEx_SimpleDisk, CoreValues<>, DevAPI_FPDiskLoader>;
using FPDiskTestCOSCore = DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<>, DevAPI_FPDiskTestCOS>;

#endif
