/*
 * Generates the one core the Vexo disks share, here where its transport and four API classes are
 * complete types.
 */
#include "COSAPI/cores/VexoDiskCore.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/disk/AuthAPI_VexoDisk.h"
#include "COSAPI/disk/DevAPI_VexoDisk.h"
#include "COSAPI/disk/DiskAPI_VexoDisk.h"
#include "COSAPI/disk/FPAPI_VexoDisk.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"

template class DeviceCoreOf<BaseAPIEx_Vexo, CoreValues<>, FPAPI_VexoDisk, AuthAPI_VexoDisk,
                            DevAPI_VexoDisk, DiskAPI_VexoDisk>;
