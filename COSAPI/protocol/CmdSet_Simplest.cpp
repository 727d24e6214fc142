/*
 * Records a bridge command; the compose overload chosen sets the form, which tells how m_length is
 * to be read.
 */
#include "COSAPI/protocol/CmdSet_Simplest.h"

#include "COSAPI/protocol/ProtocolBytes.h"

COSAPI_RET CmdSet_Simplest::compose(unsigned char command, const unsigned char* data,
                                    unsigned long length) {
    if (!protocol::isDataPair(data, length)) {
        return cosret::ARGUMENTBAD;
    }
    m_cmd = command;
    m_data = data;
    m_length = length;
    m_form = FORM_WRITE;
    return cosret::OK;
}

// An integer second argument selects this overload. The data pointer is cleared so that none is
// left over from an earlier write command.
COSAPI_RET CmdSet_Simplest::compose(unsigned char command, unsigned long expected) {
    m_cmd = command;
    m_data = nullptr;
    m_length = expected;
    m_form = FORM_READ;
    return cosret::OK;
}

COSAPI_RET CmdSet_Simplest::compose(unsigned char command) {
    m_cmd = command;
    m_data = nullptr;
    m_length = 0;
    m_form = FORM_BARE;
    return cosret::OK;
}
