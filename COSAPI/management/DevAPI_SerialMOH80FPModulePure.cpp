/*
 * Configures the common serial module class for the MOH80 with fixed host rules and default
 * command forms.
 */
#include "COSAPI/management/DevAPI_SerialMOH80FPModulePure.h"

#include "COSAPI/management/SerialModuleFamilyValues.h"

DevAPI_SerialMOH80FPModulePure::DevAPI_SerialMOH80FPModulePure(BaseAPIEx_SerialFPModule* baseAPI)
    : SerialModuleDevAPI(baseAPI, hostRules(0x169818, 16, 16), SerialCommandForms{}, false) {
    // An inherited member, so it can be set only once the base is constructed.
    m_clearFirmwareGuard = serial_module_family::kMOH80ClearFirmwareGuard;
}
