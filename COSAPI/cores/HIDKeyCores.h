#ifndef COSAPI_CORES_HIDKEYCORES_H
#define COSAPI_CORES_HIDKEYCORES_H

#include "COSAPI/cores/DeviceCoreOf.h"

// Cores of the keys, e-wallets and card readers behind HID reports.

class BaseAPIEx_HIDKey;
class BaseAPIEx_HIDEWallet;
class FPAPI_Key;
class FPAPI_ModuleKey;
class DevAPI_HIDEWallet;
class DevAPI_HIDKey;
class DevAPI_ModuleKey;
class DevAPI_HIDLegacyKey;
class DevAPI_HIDFido;
class DevAPI_HIDMultiCard;
class ReaderAPI_HIDMultiCard;

using HIDEWalletCore = DeviceCoreOf<BaseAPIEx_HIDEWallet, CoreValues<>, DevAPI_HIDEWallet>;
// The key and its U-key variant offer the same objects.
using RUVoroCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_Key, DevAPI_HIDKey>;
using RUVoroUKeyCore = RUVoroCore;
using FPModuleCore =
    DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_ModuleKey, DevAPI_ModuleKey>;
using HIDLegacyKeyCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDLegacyKey>;
using HIDFidoCore = DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDFido>;
using HIDMultiCardCore =
    DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDMultiCard, ReaderAPI_HIDMultiCard>;

// The keyboard's key: its transport always takes report option 0.
class HIDKeyboardCore : public DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDKey> {
  public:
    static constexpr unsigned char kReportOption = 0;

    explicit HIDKeyboardCore(_COSAPI_COSTYPE type) : DeviceCoreOf(type, kReportOption) {}
};

#endif
