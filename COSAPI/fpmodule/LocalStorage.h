#ifndef COSAPI_FPMODULE_LOCALSTORAGE_H
#define COSAPI_FPMODULE_LOCALSTORAGE_H

#include <cstdio>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_Ret.h"

// Files the host keeps for the match-on-host modules, below one directory.
// Directories are given with a trailing "/"; a path is directory + name.
// Files and directories made here are the owner's alone; whole files are replaced
// atomically, so a crash leaves the old or the new contents.
// Output lengths follow the library rule: a null buffer asks for the length, a
// short one gives BUFFER_TOO_SMALL.
// A directory's listing answers as cosret::fromListing has it: a store that failed is
// never taken for an empty one.
class LocalStorage {
  public:
    explicit LocalStorage(const char* directory);
    virtual ~LocalStorage();
    LocalStorage(const LocalStorage&) = delete;
    LocalStorage& operator=(const LocalStorage&) = delete;

    const std::string& getDirPath() const { return m_dirPath; }

    // Directory of the running program, with its trailing "/".
    static COSAPI_RET getAbsolutePath(char* path, unsigned long capacity);
    // An absolute path unchanged; a relative one below the program's directory.
    static COSAPI_RET getRealPath(const char* path, char* out, unsigned long capacity);
    static COSAPI_RET mkdirs(const char* path);
    // Removes a directory ("/"-terminated) with its files and subdirectories.
    static COSAPI_RET rmdirs(const char* path);
    static COSAPI_RET fileExists(const char* path);
    // A missing file is success.
    static COSAPI_RET removeFile(const char* path);
    static COSAPI_RET readFile(const char* path, unsigned char* buffer, unsigned long* length);
    static COSAPI_RET writeFile(const char* path, const unsigned char* data, unsigned long length);
    static COSAPI_RET readFileData(FILE* stream, unsigned char* buffer, unsigned long* length);
    static COSAPI_RET writeFileData(FILE* stream, const unsigned char* data, unsigned long length);
    // The whole stream is the SM4-CBC ciphertext (PKCS#7 padded) under the file key.
    static COSAPI_RET readEncFile(FILE* stream, unsigned char* buffer, unsigned long* length);
    static COSAPI_RET writeEncFile(FILE* stream, const unsigned char* data, unsigned long length);
    // Source and target may be the same path.
    static COSAPI_RET encryptFile(const char* source, const char* target);
    // Deciphers under a key pair of its own, not the file key.
    static COSAPI_RET decryptFile(const char* source, const char* target);

    static const unsigned char m_fileKey[16];
    static const unsigned char m_fileIV[16];

  protected:
    // SM4-CBC under the file key, PKCS#7 padded, as the enciphered files hold it.
    static COSAPI_RET encryptData(const unsigned char* data, unsigned long length,
                                  std::vector<unsigned char>& cipher);

  private:
    std::string m_dirPath;
};

#endif
