#ifndef COSAPI_MANAGEMENT_WBFMODULEDEVAPI_H
#define COSAPI_MANAGEMENT_WBFMODULEDEVAPI_H

#include "COSAPI/management/ModuleDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"

// The module device API over the USB module link.
using WBFModuleDevAPI = ModuleDevAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;

#endif
