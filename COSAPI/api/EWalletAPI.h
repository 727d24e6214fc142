#ifndef COSAPI_API_EWALLETAPI_H
#define COSAPI_API_EWALLETAPI_H

// A family slot of the connection that no device core fills.
class EWalletAPI {
  public:
    virtual ~EWalletAPI() = default;
};

#endif
