/*
 * Names each USB disk core as an alias of one device core template, so the models differ only in
 * their template arguments. An argument list gives the transport, the extra values handed to the
 * API objects, and then one class per API offered. An API left out of the list is one the alias
 * does not supply. The matching instantiations are in USBDiskCores.cpp, and the two must change
 * together.
 */
#ifndef COSAPI_USBDISKCORES_H
#define COSAPI_USBDISKCORES_H

#include "COSAPI/DeviceCoreOf.h"

// Cores of the fingerprint, tax-control and secure USB disks.

class BaseAPIEx_VexoTR;
class BaseAPIEx_SafeDisk;
// Forward declarations are enough here, since the classes serve only as template arguments;
// USBDiskCores.cpp includes their definitions. The base classes are also used directly, by
// FPDiskAlcorCore.
class FPAPI_FPDiskBase;
class FPAPI_FPDiskType1;
class FPAPI_FPDiskType2;
class FPAPI_FPDiskType3;
// Shared by FPDiskVRKOCore and TaxDiskCore, so a change to it reaches both.
class FPAPI_FPDiskVRKO;
class AuthAPI_FPDiskBase;
class AuthAPI_FPDiskType1;
class AuthAPI_FPDiskType2;
class AuthAPI_FPDiskType3;
class AuthAPI_FPDiskVRKO;
class AuthAPI_Safe2Disk;
class DevAPI_FPDiskBase;
class DevAPI_FPDiskType1;
class DevAPI_FPDiskType2;
class DevAPI_FPDiskType3;
class DevAPI_FPDiskVRKO;
// Serves both secure disks, which differ in their disk API and in whether they have an
// authentication API.
class DevAPI_SafeDisk;
class DiskAPI_FPDiskBase;
class DiskAPI_FPDiskType1;
class DiskAPI_FPDiskType2;
class DiskAPI_FPDiskType3;
class DiskAPI_FPDiskVRKO;
class DiskAPI_SafeDisk;
class DiskAPI_Safe2Disk;
class TaxAPI_TaxDisk;

// The fingerprint disks take a channel flag, handed to all four of their objects: set,
// their commands travel under the transport's channel key; clear, plain.
template <typename FP, typename Auth, typename Dev, typename Disk>
using ChannelFPDiskCoreOf = DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<bool>, FP, Auth, Dev, Disk>;

using FPDiskType1Core = ChannelFPDiskCoreOf<FPAPI_FPDiskType1, AuthAPI_FPDiskType1,
                                            DevAPI_FPDiskType1, DiskAPI_FPDiskType1>;
using FPDiskType2Core = ChannelFPDiskCoreOf<FPAPI_FPDiskType2, AuthAPI_FPDiskType2,
                                            DevAPI_FPDiskType2, DiskAPI_FPDiskType2>;
using FPDiskType3Core = ChannelFPDiskCoreOf<FPAPI_FPDiskType3, AuthAPI_FPDiskType3,
                                            DevAPI_FPDiskType3, DiskAPI_FPDiskType3>;
using FPDiskAlcorCore = ChannelFPDiskCoreOf<FPAPI_FPDiskBase, AuthAPI_FPDiskBase, DevAPI_FPDiskBase,
                                            DiskAPI_FPDiskBase>;

using FPDiskVRKOCore = DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<>, FPAPI_FPDiskVRKO,
                                    AuthAPI_FPDiskVRKO, DevAPI_FPDiskVRKO, DiskAPI_FPDiskVRKO>;
// The fingerprint disk with the tax-control commands besides.
using TaxDiskCore =
    DeviceCoreOf<BaseAPIEx_VexoTR, CoreValues<>, FPAPI_FPDiskVRKO, AuthAPI_FPDiskVRKO,
                 DevAPI_FPDiskVRKO, DiskAPI_FPDiskVRKO, TaxAPI_TaxDisk>;

using SafeDiskCore =
    DeviceCoreOf<BaseAPIEx_SafeDisk, CoreValues<>, DevAPI_SafeDisk, DiskAPI_SafeDisk>;
using Safe2DiskCore = DeviceCoreOf<BaseAPIEx_SafeDisk, CoreValues<>, AuthAPI_Safe2Disk,
                                   DevAPI_SafeDisk, DiskAPI_Safe2Disk>;

#endif
