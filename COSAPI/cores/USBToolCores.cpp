/*
 * Generates the cores of the USB loader, download and lock tools. They share the USB module
 * transport and differ only in the device API, so a new tool needs its own instantiation here.
 */
#include "COSAPI/cores/USBToolCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/management/DevAPI_Pelmor.h"
#include "COSAPI/management/DevAPI_USBDownloadTool.h"
#include "COSAPI/management/DevAPI_USBLockModule.h"
#include "COSAPI/management/DevAPI_WBFFPLoader.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_WBFFPLoader>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_USBDownloadTool>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_USBLockModule>;
template class DeviceCoreOf<BaseAPIEx_WBFKey, CoreValues<>, DevAPI_Pelmor>;
