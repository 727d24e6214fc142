#ifndef COSAPI_PROTOCOL_CMDSET_SIMPLEST_H
#define COSAPI_PROTOCOL_CMDSET_SIMPLEST_H

#include "COSAPI/protocol/CmdSet.h"

// A bridge command in one of three forms: write data, read a number of bytes, or bare.
class CmdSet_Simplest : public CmdSet {
  public:
    enum Form : unsigned char { FORM_NONE = 0, FORM_WRITE = 1, FORM_READ = 2, FORM_BARE = 3 };

    CmdSet_Simplest() : CmdSet(CmdSetKind::Simplest) {}
    ~CmdSet_Simplest() override = default;

    // Write form; borrows the bytes until the exchange is over.
    COSAPI_RET compose(unsigned char command, const unsigned char* data, unsigned long length);
    // Read form: the reply length expected.
    COSAPI_RET compose(unsigned char command, unsigned long expected);
    // Bare command.
    COSAPI_RET compose(unsigned char command);

    unsigned char m_cmd = 0;
    const unsigned char* m_data = nullptr;
    // Data length of the write form, expected reply length of the read form.
    unsigned long m_length = 0;
    unsigned char m_form = FORM_NONE;

    // Reply: the first reply byte.
    unsigned char m_status = 0;
};

#endif
