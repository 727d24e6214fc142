#ifndef COSAPI_MANAGEMENT_TESTAPI_5813TALVEN_H
#define COSAPI_MANAGEMENT_TESTAPI_5813TALVEN_H

#include <cstdint>
#include <memory>

#include "COSAPI/api/TestAPI.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The test interface of the TF-card crypto device: index records written in frames and
// a key-use counter read. Each call's frames carry a sequence number of its own, from
// a counter that starts at a random value.
class TestAPI_5813Talven : public TestAPI {
  public:
    static constexpr unsigned long kIndexRecordSize = 8194;
    static constexpr unsigned char kBlockLimit = 0x80;

    explicit TestAPI_5813Talven(BaseAPIEx_5813Talven* baseAPI);
    ~TestAPI_5813Talven() override = default;

    // Writes `count` index records of kIndexRecordSize bytes laid end to end in `records`;
    // record i gets the index block * count + i (modulo 65,536).
    COSAPI_RET writeIndexFile(void* dev, const _cosDeviceContext* ctx, unsigned char block,
                              unsigned short count, unsigned char* records) override;
    // Reads the key-use counter that `selector` names.
    COSAPI_RET getQuantumKeyUsage(void* dev, const _cosDeviceContext* ctx, unsigned char selector,
                                  unsigned int* counter) override;

  private:
    COSAPI_RET checkObjects() const;
    COSAPI_RET writeRecord(void* dev, const _cosDeviceContext* ctx, ProtocalParam_5813Talven& param,
                           uint16_t index, const unsigned char* record);

    BaseAPIEx_5813Talven* m_baseAPI;
    std::unique_ptr<RecvParser_SKF> m_recvParser;
    TalvenSequence m_sequence;
};

#endif
