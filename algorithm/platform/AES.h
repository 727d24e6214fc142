#ifndef ALGORITHM_PLATFORM_AES_H
#define ALGORITHM_PLATFORM_AES_H

// Block cipher modes of AESEncrypt and AESDecrypt.
enum : int {
    AES_MODE_ECB = 1,
    AES_MODE_CBC = 2,
    AES_MODE_OFB = 3,
    AES_MODE_CFB = 4,
    AES_MODE_CTR = 5
};

// AES in place on the whole 16-byte blocks of the data; trailing bytes stay as
// they are. Keys of 16 to 39 bytes are taken (the rounds follow the length in
// eighths), anything else leaves the data unchanged, as does an unknown mode.
// The 16-byte IV is read by the modes other than ECB and never written.
void AESEncrypt(void* data, const void* key, int data_length, int key_length, const void* iv,
                int mode);
void AESDecrypt(void* data, const void* key, int data_length, int key_length, const void* iv,
                int mode);

// CBC with the library's fixed IV; return 1.
int QVNAESCipher(void* data, const void* key, int key_length, int data_length);
int QVNAESDeCipher(void* data, const void* key, int key_length, int data_length);

#endif
