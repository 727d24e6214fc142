#include "COSAPI/protocol/BaseAPIEx_SafeDisk.h"

#include "COSAPI/protocol/DiskChannelKeys.h"

BaseAPIEx_SafeDisk::BaseAPIEx_SafeDisk() {
    protocol::loadDiskKey(m_cryptParam, disk_family::kSafeDiskChannelKey);
    m_protocal = new CmdProtocal_SafeDisk();
}

BaseAPIEx_SafeDisk::~BaseAPIEx_SafeDisk() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SafeDisk::sendOutput(void* device, const _cosDeviceContext* context,
                                          const CmdCryptParam* crypt, const CmdControlParam*,
                                          ProtocalParam_SafeDisk* param, const CmdSet* command) {
    return protocol::diskSendOutput(m_protocal, device, context, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SafeDisk::sendInputCore(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam* crypt, const CmdControlParam*,
                                             ProtocalParam_SafeDisk* param, const CmdSet* command,
                                             unsigned char* out, unsigned long* outLength) {
    return protocol::diskSendInputCore(m_protocal, device, context, crypt, param, command,
                                       param != nullptr ? param->m_length : 0, out, outLength);
}

COSAPI_RET BaseAPIEx_SafeDisk::sendInput(void* device, const _cosDeviceContext* context,
                                         const CmdCryptParam* crypt, const CmdControlParam* control,
                                         ProtocalParam_SafeDisk* param, CmdSet* reply) {
    return protocol::diskSendInput(m_protocal, device, context, crypt, control, param,
                                   param != nullptr ? param->m_length : 0, reply);
}

COSAPI_RET BaseAPIEx_SafeDisk::sendCommand(void* device, const _cosDeviceContext* context,
                                           const CmdCryptParam* crypt,
                                           const CmdControlParam* control,
                                           ProtocalParam_SafeDisk* param, const CmdSet* command,
                                           CmdSet* reply) {
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ProtocalParam_SafeDisk copy = *param;
    copy.m_cdb = m_thirdPartyWrite;
    copy.m_cdbLength = 16;
    COSAPI_RET ret = sendOutput(device, context, crypt, control, &copy, command);
    if (ret != cosret::OK) {
        return ret;
    }
    copy.m_cdb = m_thirdPartyRead;
    copy.m_length = CmdProtocal_DiskSector::kSectorSize;
    return sendInput(device, context, crypt, control, &copy, reply);
}
