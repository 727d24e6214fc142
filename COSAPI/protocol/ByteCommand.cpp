/*
 * Stores a command byte with borrowed data, which the caller must keep alive through the exchange.
 */
#include "COSAPI/protocol/ByteCommand.h"

#include "COSAPI/protocol/ProtocolBytes.h"

COSAPI_RET ByteCommand::compose(unsigned char command, const unsigned char* data,
                                unsigned long length) {
    // Tested before any field is set, so a refusal leaves the previous command whole.
    if (!protocol::isDataPair(data, length)) {
        return cosret::ARGUMENTBAD;
    }
    m_cmd = command;
    m_data = data;
    m_dataLen = length;
    return cosret::OK;
}
