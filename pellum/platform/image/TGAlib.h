// TGA reader: uncompressed true-colour and grey images and run-length true-colour images,
// read from memory into a pixel buffer whose rows end up bottom row first.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace pellum2d {

enum {
    TGA_OK = 0,
    TGA_ERROR_READING_FILE = 2,
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,
    TGA_ERROR_COMPRESSED_FILE = 5,
};

// What tgaLoadBuffer found. The caller frees it with tgaDestroy (or frees imageData itself
// after taking it over, then the record with free).
struct sImageTGA {
    int status;
    unsigned char type;
    unsigned char pixelDepth;
    int16_t width;
    int16_t height;
    unsigned char* imageData;
    int flipped;
};

// Reads a whole TGA; null only for null bytes. Check status before using the pixels.
sImageTGA* tgaLoadBuffer(const unsigned char* buffer, ssize_t bufSize);
// Reads the 18-byte header into the record; false (status 4) when the header is unusable.
bool tgaLoadHeader(const unsigned char* buffer, ssize_t bufSize, sImageTGA* info);
// Copies uncompressed pixel data into info->imageData, which holds width x height pixels.
bool tgaLoadImageData(const unsigned char* buffer, ssize_t bufSize, sImageTGA* info);
// Decodes run-length pixel data into info->imageData.
bool tgaLoadRLEImageData(const unsigned char* buffer, ssize_t bufSize, sImageTGA* info);
// Reverses the row order in place.
void tgaFlipImage(sImageTGA* info);
void tgaDestroy(sImageTGA* info);

} // namespace pellum2d
