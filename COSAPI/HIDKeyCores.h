#ifndef COSAPI_HIDKEYCORES_H
#define COSAPI_HIDKEYCORES_H

#include "COSAPI/LinkCoreOf.h"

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

using HIDEWalletCore = LinkCoreOf<BaseAPIEx_HIDEWallet, void, DevAPI_HIDEWallet, void>;
// The key and its U-key variant offer the same objects.
using RUVoroCore = LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_Key, DevAPI_HIDKey, void>;
using RUVoroUKeyCore = RUVoroCore;
using FPModuleCore = LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_ModuleKey, DevAPI_ModuleKey, void>;
using HIDLegacyKeyCore = LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDLegacyKey, void>;
using HIDFidoCore = LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDFido, void>;
using HIDMultiCardCore =
    LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDMultiCard, void, void, ReaderAPI_HIDMultiCard>;

// The keyboard's key: its transport always takes report option 0.
class HIDKeyboardCore : public LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDKey, void> {
  public:
    static constexpr unsigned char kReportOption = 0;

    explicit HIDKeyboardCore(_COSAPI_COSTYPE type) : LinkCoreOf(type, kReportOption) {}
};

#endif
