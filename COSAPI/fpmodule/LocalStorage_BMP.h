#ifndef COSAPI_FPMODULE_LOCALSTORAGE_BMP_H
#define COSAPI_FPMODULE_LOCALSTORAGE_BMP_H

#include <cstdint>

#include "COSAPI/fpmodule/LocalStorage.h"

// The processed sensor images of the match-on-host modules: 8-bit grey BMP files,
// enciphered under the file key, named "<time>_<counter>[_<code name>].log", of
// which the newest 1,000 are kept; what a killed write of them left goes as the store
// opens. Also the image steps applied before the algorithm sees an image. Images are
// 8-bit grey, row-major, without row padding.
class LocalStorage_BMP : public LocalStorage {
  public:
    static const char FILE_EXT[];
    static constexpr unsigned long kKeptFiles = 1000;

    // The two BMP headers, written field by field, little-endian, without padding.
    struct tagBITMAPFILEHEADER {
        uint16_t bfType;
        uint32_t bfSize;
        uint16_t bfReserved1;
        uint16_t bfReserved2;
        uint32_t bfOffBits;
    };
    struct tagBITMAPINFOHEADER {
        uint32_t biSize;
        int32_t biWidth;
        int32_t biHeight;
        uint16_t biPlanes;
        uint16_t biBitCount;
        uint32_t biCompression;
        uint32_t biSizeImage;
        int32_t biXPelsPerMeter;
        int32_t biYPelsPerMeter;
        uint32_t biClrUsed;
        uint32_t biClrImportant;
    };
    static constexpr unsigned long kPaletteSize = 1024;

    explicit LocalStorage_BMP(const char* directory);
    ~LocalStorage_BMP() override;

    // Names the file after the library code of the processing.
    COSAPI_RET writeBmpWithRetString(COSAPI_RET code, unsigned long width, unsigned long height,
                                     const unsigned char* image, bool encrypt);
    COSAPI_RET writeBmpEx(unsigned long width, unsigned long height, const unsigned char* image,
                          bool encrypt);
    // A path in the directory that no file holds yet.
    COSAPI_RET getRecordFilePath(COSAPI_RET code, char* path, unsigned long* length) const;
    COSAPI_RET getRecordFilePath(char* path, unsigned long* length) const;
    COSAPI_RET removeOldFiles() const;

    static COSAPI_RET validateRecordFileName(const char* name);
    // Writes a plain BMP file.
    static COSAPI_RET writeBmpCore(const char* path, unsigned long width, unsigned long height,
                                   const unsigned char* image);
    static COSAPI_RET PrepareBmpHeader(unsigned long width, unsigned long height,
                                       tagBITMAPFILEHEADER* fileHeader,
                                       tagBITMAPINFOHEADER* infoHeader, unsigned char* palette);
    // Centre crop.
    static COSAPI_RET crop_image(const unsigned char* source, unsigned char* target,
                                 unsigned long sourceWidth, unsigned long sourceHeight,
                                 unsigned long cropWidth, unsigned long cropHeight);
    // Mirror along the main diagonal: the target is height wide and width high.
    static COSAPI_RET rotateBmp(unsigned long width, unsigned long height,
                                const unsigned char* source, unsigned char* target);
    // Area-averaging resize, rows first; reductions up to four times, no zero sizes.
    static COSAPI_RET resaleBmp(unsigned long width, unsigned long height,
                                const unsigned char* source, unsigned long targetWidth,
                                unsigned long targetHeight, unsigned char* target);
    // The code's name as image file names carry it.
    static const char* getRetString(COSAPI_RET code);

  private:
    COSAPI_RET freePath(const char* codeName, char* path, unsigned long* length) const;
    COSAPI_RET writeNamed(const char* codeName, unsigned long width, unsigned long height,
                          const unsigned char* image, bool encrypt);
};

#endif
