/*
 * Checks and stores a caller's pointer without copying, so the bytes must outlive the exchange.
 */
#include "COSAPI/protocol/BorrowedData.h"

#include "COSAPI/protocol/ProtocolBytes.h"

COSAPI_RET BorrowedData::compose(const unsigned char* data, unsigned long length) {
    if (protocol::isMissingData(data, length)) {
        return cosret::ARGUMENTBAD;
    }
    // Reached only by an accepted pair; a refused one leaves the earlier fields unchanged.
    m_data = data;
    m_dataLen = length;
    return cosret::OK;
}
