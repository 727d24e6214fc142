/*
 * Instantiates the cores of the readers, CCore, Bluetooth and SPI bridge devices. Each instance
 * joins one transport class to the API classes its device offers, and the headers included here
 * supply the complete types that the aliases only forward-declare. A changed alias needs the same
 * change here, or its users fail to link.
 */
#include "COSAPI/ReaderCores.h"

#include "COSAPI/DeviceCoreOfImpl.h"
#include "COSAPI/devices/AuthAPI_CCoreTF.h"
#include "COSAPI/devices/DevAPI_Bluetooth.h"
#include "COSAPI/devices/DevAPI_CCIDCommon.h"
#include "COSAPI/devices/DevAPI_CCIDFPLoader.h"
#include "COSAPI/devices/DevAPI_CCoreBlockDisk.h"
#include "COSAPI/devices/DevAPI_CCoreTF.h"
#include "COSAPI/devices/DiskAPI_CCoreBlockDisk.h"
#include "COSAPI/devices/PrinterAPI_BluetoothPrinter.h"
#include "COSAPI/devices/ReaderAPI_CCIDCommon.h"
#include "COSAPI/devices/SPIAPI_WBFFPModule.h"
#include "COSAPI/devices/TQBNAPI_CCoreTF.h"
#include "COSAPI/management/DevAPI_USBMockSPI.h"
#include "COSAPI/protocol/BaseAPIEx_Bluetooth.h"
#include "COSAPI/protocol/BaseAPIEx_CCIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_CCore.h"
#include "COSAPI/protocol/BaseAPIEx_CCoreCryptStore.h"
#include "COSAPI/protocol/BaseAPIEx_USBMockSPI.h"

template class DeviceCoreOf<BaseAPIEx_CCIDKey, CoreValues<>, DevAPI_CCIDCommon,
                            ReaderAPI_CCIDCommon>;
// Shares the CCID transport with the instance above but offers the device API alone, without a
// reader API.
template class DeviceCoreOf<BaseAPIEx_CCIDKey, CoreValues<>, DevAPI_CCIDFPLoader>;
template class DeviceCoreOf<BaseAPIEx_CCore, CoreValues<>, AuthAPI_CCoreTF, DevAPI_CCoreTF,
                            TQBNAPI_CCoreTF>;
template class DeviceCoreOf<BaseAPIEx_CCoreCryptStore, CoreValues<>, DevAPI_CCoreBlockDisk,
                            DiskAPI_CCoreBlockDisk>;
template class DeviceCoreOf<BaseAPIEx_Bluetooth, CoreValues<>, DevAPI_BluetoothKeyboard>;
// Both Bluetooth cores use the same transport class; the printer adds its printing API to the
// device API.
template class DeviceCoreOf<BaseAPIEx_Bluetooth, CoreValues<>, DevAPI_BluetoothPrinter,
                            PrinterAPI_BluetoothPrinter>;
template class DeviceCoreOf<BaseAPIEx_USBMockSPI, CoreValues<>, DevAPI_USBMockSPI,
                            SPIAPI_WBFFPModule>;
