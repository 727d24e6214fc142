#include "COSAPI/protocol/BaseAPIEx_Vexo.h"

#include "COSAPI/protocol/DiskChannelKeys.h"

namespace {

unsigned long readLengthOf(const ProtocalParam_Vexo* param) {
    if (param == nullptr) {
        return 0;
    }
    return param->m_useLength == 1 ? param->m_length : CmdProtocal_DiskSector::kSectorSize;
}

}  // namespace

BaseAPIEx_Vexo::BaseAPIEx_Vexo() {
    protocol::loadDiskKey(m_cryptParam, disk_family::kVexoChannelKey);
    m_protocal = new CmdProtocal_Vexo();
}

BaseAPIEx_Vexo::~BaseAPIEx_Vexo() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_Vexo::sendOutput(void* device, const _cosDeviceContext* context,
                                      const CmdCryptParam* crypt, const CmdControlParam*,
                                      ProtocalParam_Vexo* param, const CmdSet* command) {
    return protocol::diskSendOutput(m_protocal, device, context, crypt, param, command);
}

COSAPI_RET BaseAPIEx_Vexo::sendInputCore(void* device, const _cosDeviceContext* context,
                                         const CmdCryptParam* crypt, const CmdControlParam*,
                                         ProtocalParam_Vexo* param, const CmdSet* command,
                                         unsigned char* out, unsigned long* outLength) {
    return protocol::diskSendInputCore(m_protocal, device, context, crypt, param, command,
                                       readLengthOf(param), out, outLength);
}

COSAPI_RET BaseAPIEx_Vexo::sendInput(void* device, const _cosDeviceContext* context,
                                     const CmdCryptParam* crypt, const CmdControlParam* control,
                                     ProtocalParam_Vexo* param, CmdSet* reply) {
    return protocol::diskSendInput(m_protocal, device, context, crypt, control, param,
                                   readLengthOf(param), reply);
}

COSAPI_RET BaseAPIEx_Vexo::sendCommand(void* device, const _cosDeviceContext* context,
                                       const CmdCryptParam* crypt, const CmdControlParam* control,
                                       ProtocalParam_Vexo* param, const CmdSet* command,
                                       CmdSet* reply) {
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ProtocalParam_Vexo copy = *param;
    copy.m_cdb = m_thirdPartyWrite;
    copy.m_cdbLength = 16;
    COSAPI_RET ret = sendOutput(device, context, crypt, control, &copy, command);
    if (ret != cosret::OK) {
        return ret;
    }
    copy.m_cdb = m_thirdPartyRead;
    return sendInput(device, context, crypt, control, &copy, reply);
}

BaseAPIEx_VexoTR::BaseAPIEx_VexoTR() {
    protocol::loadDiskKey(m_cryptParam, disk_family::kSafeDiskChannelKey);
}
