#ifndef COSAPI_API_APIFAMILIES_H
#define COSAPI_API_APIFAMILIES_H

// The transport base and the API families of a connection, for code that only
// passes them around.
class BaseAPIEx;
class EWalletAPI;
class FPAPI;
class AuthAPI;
class DevAPI;
class SKFAPI;
class DiskAPI;
class TestAPI;
class ReaderAPI;
class TQBNAPI;
class TaxAPI;
class PrinterAPI;
class QBTXAPI;
class SPIAPI;

#endif
