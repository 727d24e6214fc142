#ifndef COSAPI_READERCORES_H
#define COSAPI_READERCORES_H

#include "COSAPI/DeviceCoreOf.h"

// Cores of the card readers, the CCore devices, the Bluetooth devices and the USB-to-SPI
// bridge. None takes a value of its own.

class BaseAPIEx_CCIDKey;
class BaseAPIEx_CCore;
class BaseAPIEx_CCoreCryptStore;
class BaseAPIEx_Bluetooth;
class BaseAPIEx_USBMockSPI;
class DevAPI_CCIDCommon;
class ReaderAPI_CCIDCommon;
class DevAPI_CCIDFPLoader;
class AuthAPI_CCoreTF;
class DevAPI_CCoreTF;
class TQBNAPI_CCoreTF;
class DevAPI_CCoreBlockDisk;
class DiskAPI_CCoreBlockDisk;
class DevAPI_BluetoothKeyboard;
class DevAPI_BluetoothPrinter;
class PrinterAPI_BluetoothPrinter;
class DevAPI_USBMockSPI;
class SPIAPI_WBFFPModule;

using CCIDCommonCore =
    DeviceCoreOf<BaseAPIEx_CCIDKey, CoreValues<>, DevAPI_CCIDCommon, ReaderAPI_CCIDCommon>;
using CCIDFPLoaderCore = DeviceCoreOf<BaseAPIEx_CCIDKey, CoreValues<>, DevAPI_CCIDFPLoader>;
using CCoreTFCore =
    DeviceCoreOf<BaseAPIEx_CCore, CoreValues<>, AuthAPI_CCoreTF, DevAPI_CCoreTF, TQBNAPI_CCoreTF>;
using CCoreBlockDiskCore = DeviceCoreOf<BaseAPIEx_CCoreCryptStore, CoreValues<>,
                                        DevAPI_CCoreBlockDisk, DiskAPI_CCoreBlockDisk>;
using BluetoothKeyboardCore =
    DeviceCoreOf<BaseAPIEx_Bluetooth, CoreValues<>, DevAPI_BluetoothKeyboard>;
using BluetoothPrinterCore = DeviceCoreOf<BaseAPIEx_Bluetooth, CoreValues<>,
                                          DevAPI_BluetoothPrinter, PrinterAPI_BluetoothPrinter>;
// The bridge's device interface holds no transport: the SPI interface does the work.
using USBMockSPICore =
    DeviceCoreOf<BaseAPIEx_USBMockSPI, CoreValues<>, DevAPI_USBMockSPI, SPIAPI_WBFFPModule>;

#endif
