#ifndef COSAPI_CORES_VEXODISKCORE_H
#define COSAPI_CORES_VEXODISKCORE_H

#include "COSAPI/cores/DeviceCoreOf.h"

// The core of the Vexo disks: their mass-storage transport and the disk's fingerprint,
// PIN, device and disk interfaces over it. The three disk models differ only in their
// COS type.

class BaseAPIEx_Vexo;
class FPAPI_VexoDisk;
class AuthAPI_VexoDisk;
class DevAPI_VexoDisk;
class DiskAPI_VexoDisk;

using VexoDiskCore = DeviceCoreOf<BaseAPIEx_Vexo, CoreValues<>, FPAPI_VexoDisk, AuthAPI_VexoDisk,
                                  DevAPI_VexoDisk, DiskAPI_VexoDisk>;

#endif
