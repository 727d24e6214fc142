/*
 * Sets a user PIN with one command, after checking the link and then the new PIN, and returns what
 * pinCommand reports.
 */
#include "COSAPI/disk/AuthAPI_FPDiskVRKO.h"

#include "COSAPI/protocol/ProtocolBytes.h"

COSAPI_RET AuthAPI_FPDiskVRKO::reloadPIN(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                         const unsigned char*, unsigned long,
                                         unsigned char userPinType, const unsigned char* newPin,
                                         unsigned long newPinLength) {
    COSAPI_RET ret = m_link.check(false);
    if (ret != cosret::OK) {
        return ret;
    }
    if (protocol::isMissingData(newPin, newPinLength)) {
        return cosret::ARGUMENTBAD;
    }
    // For type 1 and the PIN bytes 31 32 33 34 the data are 01 31 32 33 34.
    protocol::Bytes data = {userPinType};
    protocol::appendBytes(data, newPin, newPinLength);
    CmdSet_Merrow reply;
    return pinCommand(dev, ctx, true, 0x58, data, reply);
}
