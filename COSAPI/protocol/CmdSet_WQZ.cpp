/*
 * Records a command byte and two borrowed data parts.
 */
#include "COSAPI/protocol/CmdSet_WQZ.h"

#include "COSAPI/protocol/ProtocolBytes.h"

COSAPI_RET CmdSet_WQZ::compose(unsigned char command, const unsigned char* first,
                               unsigned long firstLength, const unsigned char* second,
                               unsigned long secondLength) {
    // Tested before any member is set, so a refusal here leaves the previous command in place.
    if (protocol::isMissingData(second, secondLength)) {
        return cosret::ARGUMENTBAD;
    }
    m_cmd = command;
    m_data1 = first;
    m_data1Len = firstLength;
    m_data2 = second;
    m_data2Len = secondLength;
    return cosret::OK;
}
