#ifndef COSAPI_SKF_SKFCOMMANDCORE_H
#define COSAPI_SKF_SKFCOMMANDCORE_H

#include <memory>

#include "COSAPI/api/SKFAPI.h"
#include "COSAPI/protocol/RecvParser_SKF.h"
#include "COSAPI/skf/SKFApdu.h"
#include "COSAPI/skf/SecretBytes.h"

// The smart-key command set over any key transport. Each operation builds its request,
// runs one exchange and reads the reply; a subclass supplies the exchange with its
// transport and framing. Operations that use another operation (a check, a length
// table, the random bytes, the host cipher or the MAC) call it virtually, so a
// subclass that overrides one changes the operations built on it.
//
// What the key requires stays as it is: changeDevAuthKey_Plain and devAuth send the
// caller's key and authentication data in the clear, and the PIN key comes from the
// PIN as SKFHostCrypto.h says. Keys and PINs pass through wiped buffers only.
class SKFCommandCore : public SKFAPI {
  public:
    ~SKFCommandCore() override;
    SKFCommandCore(const SKFCommandCore&) = delete;
    SKFCommandCore& operator=(const SKFCommandCore&) = delete;

    COSAPI_RET checkSignType(unsigned char type) override;
    COSAPI_RET checkPinType(unsigned char type) override;
    COSAPI_RET checkPaddingType(unsigned char type) override;
    COSAPI_RET checkHashAlg(unsigned int alg) override;
    COSAPI_RET getAlgBlockLen(unsigned int alg, unsigned long* length) override;
    COSAPI_RET getAlgKeyLen(unsigned int alg, unsigned long* length) override;
    // Host only: no exchange, no transport needed. A key is 16 bytes; the IV of CBC,
    // CFB and OFB as well.
    COSAPI_RET encryptCmd(void* dev, Ctx ctx, unsigned int alg, Bytes key, Length keyLength,
                          Bytes iv, Length ivLength, Bytes data, Length dataLength, Buffer out,
                          Length* outLength, unsigned char padded) override;
    // Fetches a challenge from the key; the command must hold its whole data.
    COSAPI_RET doCmdMAC(void* dev, Ctx ctx, unsigned int alg, Bytes key, Length keyLength,
                        Bytes command, Length commandLength, Buffer out,
                        Length* outLength) override;

    COSAPI_RET setLabel(void* dev, Ctx ctx, Bytes label, Length length) override;
    // A reply shorter than the record: RECEIVE_DATA_INVALID.
    COSAPI_RET getDevInfo(void* dev, Ctx ctx, _COSAPI_SKF_DevInfo* info) override;
    COSAPI_RET devAuth(void* dev, Ctx ctx, unsigned int alg, Bytes data, Length length) override;
    COSAPI_RET changeDevAuthKey(void* dev, Ctx ctx, unsigned int alg, Bytes key, Length keyLength,
                                Bytes newKey, Length newKeyLength) override;
    COSAPI_RET changeDevAuthKey_Plain(void* dev, Ctx ctx, Bytes key, Length length) override;
    COSAPI_RET genRandom(void* dev, Ctx ctx, Buffer out, unsigned long count) override;
    // PINs of at most 16 bytes.
    COSAPI_RET verifyPin(void* dev, Ctx ctx, unsigned char type, unsigned short app, Bytes pin,
                         Length pinLength) override;
    COSAPI_RET changePin(void* dev, Ctx ctx, unsigned char type, unsigned short app, Bytes oldPin,
                         Length oldLength, Bytes newPin, Length newLength) override;
    COSAPI_RET unlockPin(void* dev, Ctx ctx, unsigned short app, Bytes adminPin, Length adminLength,
                         Bytes newPin, Length newLength) override;
    COSAPI_RET getPinInfo(void* dev, Ctx ctx, unsigned char type, unsigned short app,
                          _COSAPI_SKF_PinInfo* info) override;
    COSAPI_RET clearSecureState(void* dev, Ctx ctx, unsigned short app) override;

    COSAPI_RET createApplication(void* dev, Ctx ctx,
                                 const Struct_cosAPPLICATIONINFO* info) override;
    // An empty list comes out as one zero byte.
    COSAPI_RET enumApplication(void* dev, Ctx ctx, Buffer list, Length* length) override;
    COSAPI_RET deleteApplication(void* dev, Ctx ctx, Bytes name, Length length) override;
    COSAPI_RET openApplication(void* dev, Ctx ctx, Bytes name, Length length,
                               _COSAPI_SKF_AppOpenInfo* info) override;
    COSAPI_RET closeApplication(void* dev, Ctx ctx, unsigned short app) override;
    COSAPI_RET createFile(void* dev, Ctx ctx, unsigned short app,
                          const _COSAPI_SKF_FileAttr* attr) override;
    COSAPI_RET deleteFile(void* dev, Ctx ctx, unsigned short app, Bytes name,
                          Length length) override;
    COSAPI_RET enumFiles(void* dev, Ctx ctx, unsigned short app, Buffer list,
                         Length* length) override;
    COSAPI_RET getFileInfo(void* dev, Ctx ctx, unsigned short app, Bytes name, Length length,
                           _COSAPI_SKF_FileInfo* info) override;
    // In 4 KiB chunks; every chunk reply must fill its chunk. A read that would run past
    // 64 KiB of file, or a name longer than a read command holds: DATA_LEN_ERROR, nothing
    // sent.
    COSAPI_RET readFile(void* dev, Ctx ctx, unsigned short app, unsigned long offset,
                        unsigned long size, Bytes name, Length nameLength, Buffer out,
                        Length* capacity) override;
    // In chunks of 4086 bytes less the name. A write past 64 KiB of file, or a name that
    // leaves no room for data: DATA_LEN_ERROR, nothing sent.
    COSAPI_RET writeFile(void* dev, Ctx ctx, unsigned short app, unsigned long offset, Bytes name,
                         Length nameLength, Bytes data, Length dataLength) override;

    // Names of 1 to 64 bytes.
    COSAPI_RET createContainer(void* dev, Ctx ctx, unsigned short app, Bytes name, Length length,
                               unsigned short* container) override;
    COSAPI_RET openContainer(void* dev, Ctx ctx, unsigned short app, Bytes name, Length length,
                             unsigned short* container) override;
    COSAPI_RET closeContainer(void* dev, Ctx ctx, unsigned short app,
                              unsigned short container) override;
    // An empty list: RECEIVE_DATA_INVALID.
    COSAPI_RET enumContainer(void* dev, Ctx ctx, unsigned short app, Buffer list,
                             Length* length) override;
    COSAPI_RET deleteContainer(void* dev, Ctx ctx, unsigned short app, Bytes name,
                               Length length) override;
    COSAPI_RET getContainerInfo(void* dev, Ctx ctx, unsigned short app, Bytes name, Length length,
                                _COSAPI_SKF_ContainerInfo* info) override;
    COSAPI_RET importCertificate(void* dev, Ctx ctx, unsigned short app, unsigned short container,
                                 unsigned char kind, Bytes cert, Length length) override;
    // A reply whose length prefix runs past its data: RECEIVE_DATA_INVALID.
    COSAPI_RET exportCertificate(void* dev, Ctx ctx, unsigned short app, unsigned short container,
                                 unsigned char kind, Buffer cert, Length* length) override;
    // ECC keys and operations. A cipher blob that cannot hold its X‖Y and HASH:
    // ARGUMENTBAD, nothing sent. Bit lengths, handles and the key kind are written as
    // soon as the reply is read, so also on a size query and on BUFFER_TOO_SMALL.
    COSAPI_RET genECCKeyPair(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                             unsigned int bits, Buffer key, Length* keyLength) override;
    COSAPI_RET importECCKeyPair(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                unsigned int version, unsigned int alg, unsigned int bits,
                                Bytes cipher, Length cipherLength, unsigned int publicBits,
                                Bytes publicKey, Length publicLength, Bytes privateKey,
                                Length privateLength) override;
    COSAPI_RET eccSignData(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                           unsigned char type, Bytes id, Length idLength, Bytes data,
                           Length dataLength, unsigned int* bits, Buffer signature,
                           Length* signatureLength) override;
    COSAPI_RET eccVerify(void* dev, Ctx ctx, unsigned int bits, Bytes publicKey,
                         Length publicLength, Bytes data, Length dataLength, Bytes signature,
                         Length signatureLength) override;
    COSAPI_RET eccExportSessionKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                   unsigned int publicBits, Bytes publicKey, Length publicLength,
                                   unsigned int alg, unsigned int* bits, Buffer cipher,
                                   Length* cipherLength, unsigned short* session) override;
    COSAPI_RET eccExportSessionKeyEx(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                     unsigned short session, unsigned int publicBits,
                                     Bytes publicKey, Length publicLength, unsigned int* bits,
                                     Buffer cipher, Length* cipherLength) override;
    COSAPI_RET extECCEncrypt(void* dev, Ctx ctx, unsigned int publicBits, Bytes publicKey,
                             Length publicLength, Bytes plain, Length plainLength,
                             unsigned int* bits, Buffer cipher, Length* cipherLength) override;
    COSAPI_RET extECCDecrypt(void* dev, Ctx ctx, unsigned int bits, Bytes privateKey,
                             Length privateLength, Bytes cipher, Length cipherLength, Buffer plain,
                             Length* plainLength) override;
    COSAPI_RET extECCSign(void* dev, Ctx ctx, unsigned int bits, Bytes privateKey,
                          Length privateLength, Bytes data, Length dataLength, Buffer signature,
                          Length* signatureLength) override;
    COSAPI_RET generateAgreementDataWithECC(void* dev, Ctx ctx, unsigned short app,
                                            unsigned short con, unsigned int alg, Bytes id,
                                            Length idLength, unsigned int* bits, Buffer key,
                                            Length* keyLength, unsigned int* agreement) override;
    COSAPI_RET generateAgreementDataAndKeyWithECC(
        void* dev, Ctx ctx, unsigned short app, unsigned short con, unsigned int alg,
        unsigned int publicBits, Bytes publicKey, Length publicLength, unsigned int tempBits,
        Bytes tempKey, Length tempLength, Bytes ownId, Length ownIdLength, Bytes peerId,
        Length peerIdLength, unsigned int* bits, Buffer key, Length* keyLength,
        unsigned short* session) override;
    COSAPI_RET generateKeyWithECC(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                  unsigned int agreement, unsigned int publicBits, Bytes publicKey,
                                  Length publicLength, unsigned int tempBits, Bytes tempKey,
                                  Length tempLength, Bytes peerId, Length peerIdLength,
                                  unsigned short* session) override;
    COSAPI_RET exportPublicKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                               unsigned char signFlag, Buffer kind, unsigned int* bits, Buffer key,
                               Length* keyLength) override;

    // Session keys, the key's block cipher, hash and MAC. The key computes and keeps each
    // cipher, hash and MAC state; every call is one command. A null output buffer asks
    // for the length, but the key performs the step all the same (an encryption, a
    // digest or a MAC advances or ends its session), so size the buffer before the step
    // that counts; a short buffer answers BUFFER_TOO_SMALL with the length kept. A key
    // handle reply shorter than 2 bytes: RECEIVE_DATA_INVALID. Any one length beyond a
    // command's 65,535 data bytes: DATA_LEN_ERROR, nothing sent. The cipher and MAC final
    // steps send a null input as none, whatever its length: the handles alone. digestFinal
    // has nothing else to send and refuses a null input with a length: ARGUMENTBAD.
    COSAPI_RET importSessionKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                unsigned int alg, unsigned char ecc, unsigned int bits,
                                Bytes wrapped, Length wrappedLength, unsigned short* key) override;
    COSAPI_RET importSymmKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                             unsigned int alg, Bytes symmKey, Length keyLength,
                             unsigned short* key) override;
    COSAPI_RET setSymmKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                          unsigned int alg, Bytes symmKey, Length keyLength,
                          unsigned short* key) override;
    COSAPI_RET encryptInit(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                           unsigned short key, unsigned int alg, Bytes iv, Length ivLength,
                           unsigned int padding, unsigned int feedbackBits) override;
    COSAPI_RET encrypt(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                       unsigned short key, Bytes in, Length inLength, Buffer out,
                       Length* outLength) override;
    COSAPI_RET encryptUpdate(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                             unsigned short key, Bytes in, Length inLength, Buffer out,
                             Length* outLength) override;
    COSAPI_RET encryptFinal(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                            unsigned short key, Bytes in, Length inLength, Buffer out,
                            Length* outLength) override;
    COSAPI_RET decryptInit(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                           unsigned short key, unsigned int alg, Bytes iv, Length ivLength,
                           unsigned int padding, unsigned int feedbackBits) override;
    COSAPI_RET decrypt(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                       unsigned short key, Bytes in, Length inLength, Buffer out,
                       Length* outLength) override;
    COSAPI_RET decryptUpdate(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                             unsigned short key, Bytes in, Length inLength, Buffer out,
                             Length* outLength) override;
    COSAPI_RET decryptFinal(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                            unsigned short key, Bytes in, Length inLength, Buffer out,
                            Length* outLength) override;
    COSAPI_RET digestInit(void* dev, Ctx ctx, unsigned int hash, unsigned int bits, Bytes publicKey,
                          Length publicLength, Bytes id, Length idLength) override;
    COSAPI_RET digest(void* dev, Ctx ctx, unsigned int hash, Bytes in, Length inLength, Buffer out,
                      Length* outLength) override;
    COSAPI_RET digestUpdate(void* dev, Ctx ctx, Bytes in, Length inLength) override;
    COSAPI_RET digestFinal(void* dev, Ctx ctx, unsigned int hash, Bytes in, Length inLength,
                           Buffer out, Length* outLength) override;
    COSAPI_RET macInit(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                       unsigned short key, unsigned int alg, Bytes iv, Length ivLength,
                       unsigned int padding, unsigned int feedbackBits) override;
    COSAPI_RET mac(void* dev, Ctx ctx, unsigned short app, unsigned short con, unsigned short key,
                   Bytes in, Length inLength, Buffer out, Length* outLength) override;
    COSAPI_RET macUpdate(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                         unsigned short key, Bytes in, Length inLength) override;
    COSAPI_RET macFinal(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                        unsigned short key, Bytes in, Length inLength, Buffer out,
                        Length* outLength) override;
    COSAPI_RET destroySessionKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                 unsigned short key) override;
    // RSA keys and operations, and raw commands. The key does the RSA work. A null
    // output buffer asks for the length only after the key has run the command: a key
    // pair is generated, a session key made or data signed all the same, so size the
    // buffer first. The private-key record holds keys of at most 2048 bits: a larger
    // one is ARGUMENTBAD, nothing sent.
    COSAPI_RET genExtRSAKey(void* dev, Ctx ctx, unsigned short bits,
                            _COSAPI_SKF_RSAPRIVATEKEYBLOB* key) override;
    COSAPI_RET genRSAKeyPair(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                             unsigned short bits, Buffer key, Length* keyLength) override;
    COSAPI_RET importRSAKeyPair(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                unsigned int alg, Bytes wrappedKey, unsigned int wrappedLength,
                                unsigned int bits, Bytes keyPair,
                                unsigned int keyPairLength) override;
    COSAPI_RET RSASignData(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                           unsigned char mode, unsigned int hashAlg, Bytes data, Length dataLength,
                           Buffer signature, Length* signatureLength) override;
    COSAPI_RET RSAVerify(void* dev, Ctx ctx, unsigned char mode, unsigned int hashAlg,
                         unsigned int bits, Bytes publicKey, Length publicLength, Bytes data,
                         Length dataLength, Bytes signature, Length signatureLength) override;
    // The handle is written as soon as the key answers, so also on a size query and on
    // BUFFER_TOO_SMALL.
    COSAPI_RET RSAExportSessionKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                   unsigned int alg, unsigned int bits, Bytes publicKey,
                                   Length publicLength, Buffer wrapped, Length* wrappedLength,
                                   unsigned short* session) override;
    COSAPI_RET RSAExportSessionKeyEx(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                     unsigned short session, unsigned int bits, Bytes publicKey,
                                     Length publicLength, Buffer wrapped,
                                     Length* wrappedLength) override;
    COSAPI_RET extRSAPubKeyOperation(void* dev, Ctx ctx, unsigned int bits, Bytes publicKey,
                                     Length publicLength, Bytes input, Length inputLength,
                                     Buffer out, Length* outLength) override;
    COSAPI_RET extRSAPriKeyOperation(void* dev, Ctx ctx, _COSAPI_SKF_RSAPRIVATEKEYBLOB* key,
                                     Bytes input, Length inputLength, Buffer out,
                                     Length* outLength) override;
    // The key's whole answer, status word included, whatever it says.
    COSAPI_RET sendCommand(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;

  protected:
    SKFCommandCore();

    // The transport, null without one.
    virtual const void* transport() const = 0;
    // One exchange of `apdu` through the transport with the class's framing, no channel
    // cipher; returns the transport's result and leaves the status word in `reply`.
    virtual COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) = 0;

    // Transport, then reply parser: BASEAPI_INVALID, RECVPARSER_INVALID.
    COSAPI_RET guard() const;
    // Lengths checked, one exchange, the status word mapped.
    COSAPI_RET command(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply);
    // Sends a command of class 0x84 whose `data` has the MAC of the command appended,
    // the MAC keyed by `key` under `alg`.
    COSAPI_RET commandWithMac(void* dev, Ctx ctx, unsigned int alg, Bytes key, Length keyLength,
                              unsigned char ins, unsigned char p2, skf::Bytes& data);
    // The cryptogram of `plain` (padded flag clear) under SM4-ECB and `key`, appended to
    // `data`.
    COSAPI_RET appendCryptogram(void* dev, Ctx ctx, const skf::SecretBytes& key,
                                const unsigned char* plain, unsigned long length, skf::Bytes& data);
    // An ECC command whose reply holds a bit length and a cipher blob (`blob` in the
    // caller's form), then, when `handle` is given, a session-key handle.
    COSAPI_RET cipherExchange(void* dev, Ctx ctx, unsigned char ins, const skf::Bytes& data,
                              unsigned int* bits, skf::Bytes* blob, unsigned short* handle);
    // An ECC command whose reply holds a bit length, a point and a 4-byte field.
    COSAPI_RET pointExchange(void* dev, Ctx ctx, unsigned char ins, const skf::Bytes& data,
                             unsigned int* bits, skf::Bytes* point, uint32_t* field);
    // changePin and unlockPin: the new PIN's block enciphered under the authorising
    // PIN's key, then the MAC.
    COSAPI_RET sendPinChange(void* dev, Ctx ctx, unsigned char ins, unsigned char p2,
                             unsigned short app, Bytes authPin, Length authLength, Bytes newPin,
                             Length newLength);
    // createContainer and openContainer: a named container's handle from the key.
    COSAPI_RET containerHandle(void* dev, Ctx ctx, unsigned char ins, unsigned short app,
                               Bytes name, Length length, unsigned short* container);

    // Session keys, ciphers, hashes and MACs: a key import whose reply is the new handle;
    // the set-up of a cipher or MAC; one step over the three handles and the input (left
    // out when null or empty), after the guards and the step's own argument check; one
    // hash step over the input alone. A step with a null `outLength` reads nothing back.
    COSAPI_RET keyHandleExchange(void* dev, Ctx ctx, unsigned char ins, const skf::Bytes& data,
                                 unsigned short* key);
    COSAPI_RET cipherSetUp(void* dev, Ctx ctx, unsigned char ins, unsigned short app,
                           unsigned short con, unsigned short key, unsigned int alg, Bytes iv,
                           Length ivLength, unsigned int padding, unsigned int feedbackBits);
    COSAPI_RET keyStep(void* dev, Ctx ctx, unsigned char ins, bool argumentsGood,
                       unsigned short app, unsigned short con, unsigned short key, Bytes in,
                       Length inLength, Buffer out, Length* outLength);
    COSAPI_RET hashStep(void* dev, Ctx ctx, unsigned char ins, Bytes in, Length inLength,
                        Buffer out, Length* outLength);
    // The caller's bytes as they stand through the transport in a byte stream, and the
    // whole reply to `reply` as handOut gives it. A class without such a framing keeps
    // NOT_SUPPORTED.
    virtual COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                                   Length* replyLength);

  private:
    std::unique_ptr<RecvParser_SKF> m_parser;
};

#endif
