/*
 * Instantiates the two disk cores here, where their transport and API classes are complete; users
 * of the aliases need only the forward declarations.
 */
#include "COSAPI/FPDiskFirmwareCores.h"

#include "COSAPI/DeviceCoreOfImpl.h"
#include "COSAPI/disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/disk/DevAPI_FPDiskTestCOS.h"
#include "COSAPI/protocol/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"

// The template arguments must match the alias in the header exactly.
template class DeviceCoreOf<BaseAPIEx_SimpleDisk, CoreValues<>, DevAPI_FPDiskLoader>;
template class DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<>, DevAPI_FPDiskTestCOS>;
