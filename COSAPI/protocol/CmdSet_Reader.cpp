/*
 * Records a reader command without copying its data.
 */
#include "COSAPI/protocol/CmdSet_Reader.h"

#include "COSAPI/protocol/ProtocolBytes.h"

COSAPI_RET CmdSet_Reader::compose(unsigned char header0, unsigned char header1,
                                  unsigned char header2, const unsigned char* data,
                                  unsigned long length) {
    // Checked before the first assignment, so a refused call keeps the previous command and its
    // borrowed pointer.
    if (!protocol::isDataPair(data, length)) {
        return cosret::ARGUMENTBAD;
    }
    m_header[0] = header0;
    m_header[1] = header1;
    m_header[2] = header2;
    m_data = data;
    m_dataLen = length;
    return cosret::OK;
}
