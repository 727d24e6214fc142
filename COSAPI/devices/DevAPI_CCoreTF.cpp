/*
 * Answers information requests locally and forwards raw commands with the card's protocol
 * parameters.
 */
#include "COSAPI/devices/DevAPI_CCoreTF.h"

#include "COSAPI/DeviceObjectsCheck.h"

DevAPI_CCoreTF::DevAPI_CCoreTF(BaseAPIEx_CCore* transport)
    : InfoLessDevAPI(transport), m_parser(new RecvParser_SKF()) {}

COSAPI_RET DevAPI_CCoreTF::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int flags,
                                         _COSAPI_DevInfo* info) {
    // The parser's presence is checked along with the transport's, though neither is used for the
    // answer.
    const COSAPI_RET ret = cosret::checkObjects(m_baseAPI, m_parser);
    return ret != cosret::OK ? ret : answerInfo(flags, info);
}

COSAPI_RET DevAPI_CCoreTF::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    // The result is held so that va_end runs before returning.
    const COSAPI_RET ret = passThrough<ProtocalParam_CCore>(dev, ctx, args);
    va_end(args);
    return ret;
}
