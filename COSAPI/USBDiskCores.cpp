/*
 * Instantiates the cores of the USB disks from one variadic template, giving each its transport
 * class, the types of its extra constructor values and its API classes. The full class definitions
 * are included first because the instantiated getters create these objects, while USBDiskCores.h
 * only declares them.
 */
#include "COSAPI/USBDiskCores.h"

#include "COSAPI/DeviceCoreOfImpl.h"
#include "COSAPI/disk/AuthAPI_FPDiskBase.h"
#include "COSAPI/disk/AuthAPI_FPDiskVRKO.h"
#include "COSAPI/disk/AuthAPI_Safe2Disk.h"
#include "COSAPI/disk/DevAPI_FPDiskBase.h"
#include "COSAPI/disk/DevAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DevAPI_SafeDisk.h"
#include "COSAPI/disk/DiskAPI_FPDiskBase.h"
#include "COSAPI/disk/DiskAPI_FPDiskType2.h"
#include "COSAPI/disk/DiskAPI_FPDiskType3.h"
#include "COSAPI/disk/DiskAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DiskAPI_Safe2Disk.h"
#include "COSAPI/disk/DiskAPI_SafeDisk.h"
#include "COSAPI/disk/FPAPI_FPDiskBase.h"
#include "COSAPI/disk/FPAPI_FPDiskVRKO.h"
#include "COSAPI/disk/TaxAPI_TaxDisk.h"
#include "COSAPI/protocol/BaseAPIEx_SafeDisk.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"

// Each argument list must match its alias in USBDiskCores.h exactly, order included: a list in
// another order is a different type, and the alias would be left without its code.
// CoreValues<bool> carries the channel flag.
template class DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<bool>, FPAPI_FPDiskType1,
                            AuthAPI_FPDiskType1, DevAPI_FPDiskType1, DiskAPI_FPDiskType1>;
template class DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<bool>, FPAPI_FPDiskType2,
                            AuthAPI_FPDiskType2, DevAPI_FPDiskType2, DiskAPI_FPDiskType2>;
template class DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<bool>, FPAPI_FPDiskType3,
                            AuthAPI_FPDiskType3, DevAPI_FPDiskType3, DiskAPI_FPDiskType3>;
template class DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<bool>, FPAPI_FPDiskBase,
                            AuthAPI_FPDiskBase, DevAPI_FPDiskBase, DiskAPI_FPDiskBase>;
// CoreValues<> is empty: these disks take no channel flag.
template class DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<>, FPAPI_FPDiskVRKO, AuthAPI_FPDiskVRKO,
                            DevAPI_FPDiskVRKO, DiskAPI_FPDiskVRKO>;
// The same classes as the core above, with the tax API added as one more argument.
template class DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<>, FPAPI_FPDiskVRKO, AuthAPI_FPDiskVRKO,
                            DevAPI_FPDiskVRKO, DiskAPI_FPDiskVRKO, TaxAPI_TaxDisk>;
// The secure disks use a transport of their own and list no fingerprint API; only the second has
// an authentication API.
template class DeviceCoreOf<BaseAPIEx_SafeDisk, CoreValues<>, DevAPI_SafeDisk, DiskAPI_SafeDisk>;
template class DeviceCoreOf<BaseAPIEx_SafeDisk, CoreValues<>, AuthAPI_Safe2Disk, DevAPI_SafeDisk,
                            DiskAPI_Safe2Disk>;
