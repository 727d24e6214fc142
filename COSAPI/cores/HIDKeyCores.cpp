/*
 * Instantiates the HID key cores where their API and transport classes are complete, as the
 * base-class test in FirstOf and the constructor calls in make require. The header only
 * forward-declares those classes.
 */
#include "COSAPI/cores/HIDKeyCores.h"

#include "COSAPI/cores/DeviceCoreOfImpl.h"
#include "COSAPI/devices/DevAPI_HIDEWallet.h"
#include "COSAPI/devices/DevAPI_HIDFido.h"
#include "COSAPI/devices/DevAPI_HIDKey.h"
#include "COSAPI/devices/DevAPI_HIDLegacyKey.h"
#include "COSAPI/devices/DevAPI_HIDMultiCard.h"
#include "COSAPI/devices/DevAPI_ModuleKey.h"
#include "COSAPI/devices/FPAPI_Key.h"
#include "COSAPI/devices/FPAPI_ModuleKey.h"
#include "COSAPI/devices/ReaderAPI_HIDMultiCard.h"
#include "COSAPI/protocol/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"

// This transport is not BaseAPIEx_HIDKey, so getUserBaseAPI builds it plain even when the core was
// given a report option.
template class DeviceCoreOf<BaseAPIEx_HIDEWallet, CoreValues<>, DevAPI_HIDEWallet>;
// Serves both RUVoroCore and RUVoroUKeyCore, which are two names for this one type.
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_Key, DevAPI_HIDKey>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDKey>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, FPAPI_ModuleKey, DevAPI_ModuleKey>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDLegacyKey>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDFido>;
template class DeviceCoreOf<BaseAPIEx_HIDKey, CoreValues<>, DevAPI_HIDMultiCard,
                            ReaderAPI_HIDMultiCard>;
