/*
 * Defines the smart-key operations as an abstract class in three groups. Argument checks,
 * algorithm lengths and the command encryption and MAC helpers come first, then the device and PIN
 * operations, and both groups are pure virtual. The rest, from applications and files to
 * containers, keys and ciphers, have bodies that return NOT_SUPPORTED and write no output. No
 * state is kept here: the numbers that name an application, container or key are passed again on
 * each call.
 */
#ifndef COSAPI_API_SKFAPI_H
#define COSAPI_API_SKFAPI_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

// Records of the smart-key families, defined with them.
struct _COSAPI_SKF_DevInfo;
// Declarations without bodies are enough here because the operations take these records by pointer
// only; code that fills or reads one needs its full definition.
struct _COSAPI_SKF_PinInfo;
struct Struct_cosAPPLICATIONINFO;
struct _COSAPI_SKF_AppOpenInfo;
struct _COSAPI_SKF_FileAttr;
struct _COSAPI_SKF_FileInfo;
struct _COSAPI_SKF_ContainerInfo;
struct _COSAPI_SKF_RSAPRIVATEKEYBLOB;

// The smart-key command interface. The order of the declarations is the interface:
// the argument checks and the two host-side helpers come before the destructor.
// Byte strings are a pointer and a length; outputs a buffer and a length pointer
// (capacity in, length out).
class SKFAPI {
  public:
    using Ctx = const _cosDeviceContext*;
    using Bytes = const unsigned char*;
    using Buffer = unsigned char*;
    using Length = unsigned long;

    // Common C++ ABIs number virtual table slots in declaration order. Inserting or moving an
    // operation shifts the slots after it, so callers and families then have to be rebuilt
    // together.
    virtual COSAPI_RET checkSignType(unsigned char type) = 0;
    virtual COSAPI_RET checkPinType(unsigned char type) = 0;
    virtual COSAPI_RET checkPaddingType(unsigned char type) = 0;
    virtual COSAPI_RET checkHashAlg(unsigned int alg) = 0;
    // Length and status come back separately, so the code has to be tested before the length is
    // used. getAlgKeyLen has the same shape, and mixing the two up still compiles.
    virtual COSAPI_RET getAlgBlockLen(unsigned int alg, unsigned long* length) = 0;
    virtual COSAPI_RET getAlgKeyLen(unsigned int alg, unsigned long* length) = 0;
    // Key, IV and data are three pointer and length pairs of the same types in a row, so the
    // compiler cannot catch two that are swapped.
    virtual COSAPI_RET encryptCmd(void* dev, Ctx ctx, unsigned int alg, Bytes key, Length keyLength,
                                  Bytes iv, Length ivLength, Bytes data, Length dataLength,
                                  Buffer out, Length* outLength, unsigned char padded) = 0;
    // Unlike encryptCmd, it has no parameter for an IV or for padding.
    virtual COSAPI_RET doCmdMAC(void* dev, Ctx ctx, unsigned int alg, Bytes key, Length keyLength,
                                Bytes command, Length commandLength, Buffer out,
                                Length* outLength) = 0;

    // Its place after the helpers is part of the order, and being virtual it lets a family be
    // deleted through an SKFAPI pointer.
    virtual ~SKFAPI() = default;

    // From here to clearSecureState a family has to define every operation, or it remains
    // abstract.
    virtual COSAPI_RET setLabel(void*, Ctx, Bytes, Length) = 0;
    virtual COSAPI_RET getDevInfo(void*, Ctx, _COSAPI_SKF_DevInfo*) = 0;
    virtual COSAPI_RET devAuth(void*, Ctx, unsigned int, Bytes, Length) = 0;
    // Carries an algorithm number and two byte strings, where the _Plain form has a single byte
    // string and no algorithm.
    virtual COSAPI_RET changeDevAuthKey(void*, Ctx, unsigned int, Bytes, Length, Bytes, Length) = 0;
    virtual COSAPI_RET changeDevAuthKey_Plain(void*, Ctx, Bytes, Length) = 0;
    // The length is a value, not a pointer: the caller fixes how many bytes it wants and no
    // shorter count can be reported.
    virtual COSAPI_RET genRandom(void*, Ctx, Buffer, unsigned long) = 0;
    // There is no output parameter, so the outcome has to be expressed in the return code alone.
    virtual COSAPI_RET verifyPin(void*, Ctx, unsigned char, unsigned short, Bytes, Length) = 0;
    virtual COSAPI_RET changePin(void*, Ctx, unsigned char, unsigned short, Bytes, Length, Bytes,
                                 Length) = 0;
    // Lacks the unsigned char that verifyPin, changePin and getPinInfo take before the unsigned
    // short.
    virtual COSAPI_RET unlockPin(void*, Ctx, unsigned short, Bytes, Length, Bytes, Length) = 0;
    virtual COSAPI_RET getPinInfo(void*, Ctx, unsigned char, unsigned short,
                                  _COSAPI_SKF_PinInfo*) = 0;
    virtual COSAPI_RET clearSecureState(void*, Ctx, unsigned short) = 0;
    // The operations below answer NOT_SUPPORTED until a family builds them.
    virtual COSAPI_RET createApplication(void*, Ctx, const Struct_cosAPPLICATIONINFO*) {
        return cosret::NOT_SUPPORTED;
    }
    // The default leaves the length as it was, so a caller that ignores the code would take its
    // own buffer capacity for the size of the result.
    virtual COSAPI_RET enumApplication(void*, Ctx, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET deleteApplication(void*, Ctx, Bytes, Length) {
        return cosret::NOT_SUPPORTED;
    }
    // Finds the application by a byte string and fills a record, while closeApplication takes an
    // unsigned short instead.
    virtual COSAPI_RET openApplication(void*, Ctx, Bytes, Length, _COSAPI_SKF_AppOpenInfo*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET closeApplication(void*, Ctx, unsigned short) {
        return cosret::NOT_SUPPORTED;
    }
    // The attributes are const input; getFileInfo reports through a different record type.
    virtual COSAPI_RET createFile(void*, Ctx, unsigned short, const _COSAPI_SKF_FileAttr*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET deleteFile(void*, Ctx, unsigned short, Bytes, Length) {
        return cosret::NOT_SUPPORTED;
    }
    // The unsigned short limits the listing to one application's files, which enumApplication has
    // no need of.
    virtual COSAPI_RET enumFiles(void*, Ctx, unsigned short, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getFileInfo(void*, Ctx, unsigned short, Bytes, Length,
                                   _COSAPI_SKF_FileInfo*) {
        return cosret::NOT_SUPPORTED;
    }
    // Two unsigned long values stand side by side before the byte string, so a swapped pair
    // compiles without a warning. writeFile has only one of them, because its data brings its own
    // length.
    virtual COSAPI_RET readFile(void*, Ctx, unsigned short, unsigned long, unsigned long, Bytes,
                                Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET writeFile(void*, Ctx, unsigned short, unsigned long, Bytes, Length, Bytes,
                                 Length) {
        return cosret::NOT_SUPPORTED;
    }
    // Same parameters as openContainer; both hand back an unsigned short, so a new container can
    // be used without a separate open.
    virtual COSAPI_RET createContainer(void*, Ctx, unsigned short, Bytes, Length, unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET openContainer(void*, Ctx, unsigned short, Bytes, Length, unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    // Both arguments are unsigned short, so the order of the two matters and is not checked.
    // deleteContainer takes a byte string in place of the second.
    virtual COSAPI_RET closeContainer(void*, Ctx, unsigned short, unsigned short) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET enumContainer(void*, Ctx, unsigned short, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET deleteContainer(void*, Ctx, unsigned short, Bytes, Length) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET getContainerInfo(void*, Ctx, unsigned short, Bytes, Length,
                                        _COSAPI_SKF_ContainerInfo*) {
        return cosret::NOT_SUPPORTED;
    }
    // Mirrors exportCertificate: the same three selectors, then const bytes here and a buffer with
    // a length pointer there.
    virtual COSAPI_RET importCertificate(void*, Ctx, unsigned short, unsigned short, unsigned char,
                                         Bytes, Length) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET exportCertificate(void*, Ctx, unsigned short, unsigned short, unsigned char,
                                         Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET genECCKeyPair(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                     Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Takes four unsigned int values and three byte strings. The fourth number sits between the
    // first and second string, which is easy to miss when the call is written out.
    virtual COSAPI_RET importECCKeyPair(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                        unsigned int, unsigned int, Bytes, Length, unsigned int,
                                        Bytes, Length, Bytes, Length) {
        return cosret::NOT_SUPPORTED;
    }
    // Besides the signature buffer there is an unsigned int output, which RSASignData does not
    // have.
    virtual COSAPI_RET eccSignData(void*, Ctx, unsigned short, unsigned short, unsigned char, Bytes,
                                   Length, Bytes, Length, unsigned int*, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Works without application or container numbers: everything needed comes in as byte strings,
    // and the verdict is the return code.
    virtual COSAPI_RET eccVerify(void*, Ctx, unsigned int, Bytes, Length, Bytes, Length, Bytes,
                                 Length) {
        return cosret::NOT_SUPPORTED;
    }
    // The last parameter hands back an unsigned short. The Ex form takes a third unsigned short as
    // input instead and has no such output.
    virtual COSAPI_RET eccExportSessionKey(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                           Bytes, Length, unsigned int, unsigned int*, Buffer,
                                           Length*, unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET eccExportSessionKeyEx(void*, Ctx, unsigned short, unsigned short,
                                             unsigned short, unsigned int, Bytes, Length,
                                             unsigned int*, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // The ext operations take the key as bytes in place of container numbers. This one also has an
    // unsigned int output that extECCDecrypt lacks.
    virtual COSAPI_RET extECCEncrypt(void*, Ctx, unsigned int, Bytes, Length, Bytes, Length,
                                     unsigned int*, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET extECCDecrypt(void*, Ctx, unsigned int, Bytes, Length, Bytes, Length, Buffer,
                                     Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET extECCSign(void*, Ctx, unsigned int, Bytes, Length, Bytes, Length, Buffer,
                                  Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Yields two unsigned int values, one on each side of the buffer pair, so the last is not a
    // length for the buffer.
    virtual COSAPI_RET generateAgreementDataWithECC(void*, Ctx, unsigned short, unsigned short,
                                                    unsigned int, Bytes, Length, unsigned int*,
                                                    Buffer, Length*, unsigned int*) {
        return cosret::NOT_SUPPORTED;
    }
    // Takes four byte strings and returns both a data buffer and an unsigned short, so one call
    // covers agreement data and key.
    virtual COSAPI_RET generateAgreementDataAndKeyWithECC(void*, Ctx, unsigned short,
                                                          unsigned short, unsigned int,
                                                          unsigned int, Bytes, Length, unsigned int,
                                                          Bytes, Length, Bytes, Length, Bytes,
                                                          Length, unsigned int*, Buffer, Length*,
                                                          unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    // Returns no buffer, just the unsigned short. It takes three byte strings, one fewer than
    // generateAgreementDataAndKeyWithECC.
    virtual COSAPI_RET generateKeyWithECC(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                          unsigned int, Bytes, Length, unsigned int, Bytes, Length,
                                          Bytes, Length, unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    // The first buffer is followed by an unsigned int pointer, so only the second keeps to the
    // pair of buffer and Length pointer.
    virtual COSAPI_RET exportPublicKey(void*, Ctx, unsigned short, unsigned short, unsigned char,
                                       Buffer, unsigned int*, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Session keys, cipher, hash and MAC: a null output buffer asks for the length, yet
    // the key performs the step (it advances or ends the session), so size buffers first.
    virtual COSAPI_RET importSessionKey(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                        unsigned char, unsigned int, Bytes, Length,
                                        unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    // Has exactly the parameters of setSymmKey, so only the name tells which of the two is meant.
    virtual COSAPI_RET importSymmKey(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                     Bytes, Length, unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET setSymmKey(void*, Ctx, unsigned short, unsigned short, unsigned int, Bytes,
                                  Length, unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    // The same three unsigned short values lead the init, one-shot, update and final calls, so a
    // caller has to keep them for the whole sequence.
    virtual COSAPI_RET encryptInit(void*, Ctx, unsigned short, unsigned short, unsigned short,
                                   unsigned int, Bytes, Length, unsigned int, unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET encrypt(void*, Ctx, unsigned short, unsigned short, unsigned short, Bytes,
                               Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Because the step runs even with a null buffer, asking for the length and then repeating the
    // call would feed the same data twice.
    virtual COSAPI_RET encryptUpdate(void*, Ctx, unsigned short, unsigned short, unsigned short,
                                     Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Takes input as well as output, so the last piece of data can go in here without a separate
    // update.
    virtual COSAPI_RET encryptFinal(void*, Ctx, unsigned short, unsigned short, unsigned short,
                                    Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Mirrors encryptInit parameter for parameter; the direction is set by the function alone.
    virtual COSAPI_RET decryptInit(void*, Ctx, unsigned short, unsigned short, unsigned short,
                                   unsigned int, Bytes, Length, unsigned int, unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET decrypt(void*, Ctx, unsigned short, unsigned short, unsigned short, Bytes,
                               Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // The length passed in is the buffer's capacity and is replaced by the output length, so it
    // has to be set again before each call in a loop.
    virtual COSAPI_RET decryptUpdate(void*, Ctx, unsigned short, unsigned short, unsigned short,
                                     Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET decryptFinal(void*, Ctx, unsigned short, unsigned short, unsigned short,
                                    Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // The hash calls take no container or key numbers, so their arguments offer nothing but handle
    // and context to tell two running hashes apart.
    virtual COSAPI_RET digestInit(void*, Ctx, unsigned int, unsigned int, Bytes, Length, Bytes,
                                  Length) {
        return cosret::NOT_SUPPORTED;
    }
    // Shares its parameters with digestFinal: this one hashes in a single call, the other ends a
    // sequence of updates.
    virtual COSAPI_RET digest(void*, Ctx, unsigned int, Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET digestUpdate(void*, Ctx, Bytes, Length) { return cosret::NOT_SUPPORTED; }
    virtual COSAPI_RET digestFinal(void*, Ctx, unsigned int, Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Takes the same parameters as encryptInit, and the MAC calls then follow the cipher pattern
    // of one-shot or update and final.
    virtual COSAPI_RET macInit(void*, Ctx, unsigned short, unsigned short, unsigned short,
                               unsigned int, Bytes, Length, unsigned int, unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET mac(void*, Ctx, unsigned short, unsigned short, unsigned short, Bytes,
                           Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Has no output, unlike encryptUpdate, so there is no length to ask for here; the MAC comes
    // from macFinal.
    virtual COSAPI_RET macUpdate(void*, Ctx, unsigned short, unsigned short, unsigned short, Bytes,
                                 Length) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET macFinal(void*, Ctx, unsigned short, unsigned short, unsigned short, Bytes,
                                Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Takes three unsigned short values, as the cipher calls do, so the values used there can be
    // passed on unchanged.
    virtual COSAPI_RET destroySessionKey(void*, Ctx, unsigned short, unsigned short,
                                         unsigned short) {
        return cosret::NOT_SUPPORTED;
    }
    // The key goes to a caller-supplied record, not to a buffer and length pair. The private key
    // is then in host memory, and clearing it falls to the caller.
    virtual COSAPI_RET genExtRSAKey(void*, Ctx, unsigned short, _COSAPI_SKF_RSAPRIVATEKEYBLOB*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET genRSAKeyPair(void*, Ctx, unsigned short, unsigned short, unsigned short,
                                     Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Each byte pointer is followed by an unsigned int, not a Length. The two are distinct types
    // even where they have the same size, so an override written with Length would not replace
    // this default.
    virtual COSAPI_RET importRSAKeyPair(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                        Bytes, unsigned int, unsigned int, Bytes, unsigned int) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET RSASignData(void*, Ctx, unsigned short, unsigned short, unsigned char,
                                   unsigned int, Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Two unsigned int values follow the unsigned char, and then three byte strings; as in
    // eccVerify, the result is the return code.
    virtual COSAPI_RET RSAVerify(void*, Ctx, unsigned char, unsigned int, unsigned int, Bytes,
                                 Length, Bytes, Length, Bytes, Length) {
        return cosret::NOT_SUPPORTED;
    }
    // Differs from the Ex form as in the ECC pair: here an unsigned short comes back, there a
    // third one goes in.
    virtual COSAPI_RET RSAExportSessionKey(void*, Ctx, unsigned short, unsigned short, unsigned int,
                                           unsigned int, Bytes, Length, Buffer, Length*,
                                           unsigned short*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET RSAExportSessionKeyEx(void*, Ctx, unsigned short, unsigned short,
                                             unsigned short, unsigned int, Bytes, Length, Buffer,
                                             Length*) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET extRSAPubKeyOperation(void*, Ctx, unsigned int, Bytes, Length, Bytes, Length,
                                             Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // The private key is a record passed by non-const pointer, whereas the public key operation
    // takes a number and a byte string.
    virtual COSAPI_RET extRSAPriKeyOperation(void*, Ctx, _COSAPI_SKF_RSAPRIVATEKEYBLOB*, Bytes,
                                             Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
    // Passes raw bytes both ways. The reply length is in and out, so it has to hold the buffer's
    // capacity before the call.
    virtual COSAPI_RET sendCommand(void*, Ctx, Bytes, Length, Buffer, Length*) {
        return cosret::NOT_SUPPORTED;
    }
};

#endif
