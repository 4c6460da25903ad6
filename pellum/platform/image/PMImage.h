// Image decoding: turns an encoded picture (a file or bytes in memory) into pixel data plus
// what a GPU upload needs (size, pixel format, mipmap levels, premultiplication). PNG, JPEG,
// TIFF, WebP and TGA are decoded to plain pixels; PVR, ETC2 and ASTC payloads stay compressed
// and load only when the device can take them. Files may be wrapped in the "encode" scramble
// layer and in a PMZ or gzip container. The script image loader decodes on its worker threads;
// any thread may decode into its own Image. Also writes RGBA/RGB pixels out as PNG or JPEG.
#pragma once

#include "base/PMRef.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace pellum2d {

struct sImageTGA;

// Where a mipmap level of a compressed payload lies inside the image's data.
struct MipmapLevel {
    unsigned char* address = nullptr;
    int offset = 0;
    int length = 0;
};

class Image : public Ref {
public:
    // The container a byte stream was recognised as. 10 is never assigned.
    enum class FileFormat : int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        ETC2 = 6,
        ASTC = 7,
        S3TC = 8,
        TGA = 9,
        UNKNOWN = 11,
    };

    enum class PixelFormat : int32_t {
        NONE = -1,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
        ETC = 14,
        ETC2_RGB = 15,
        ETC2_RGBA = 16,
        ASTC_4x4 = 17,
        ASTC_5x4 = 18,
        ASTC_5x5 = 19,
        ASTC_6x5 = 20,
        ASTC_6x6 = 21,
        ASTC_8x5 = 22,
        ASTC_8x6 = 23,
        ASTC_8x8 = 24,
        ASTC_10x5 = 25,
        ASTC_10x6 = 26,
        ASTC_10x8 = 27,
        ASTC_10x10 = 28,
        ASTC_12x10 = 29,
        ASTC_12x12 = 30,
        S3TC_DXT1 = 31,
        S3TC_DXT3 = 32,
        S3TC_DXT5 = 33,
    };

    // How a pixel format reaches GL. Compressed formats have format and type 0xFFFFFFFF.
    struct PixelFormatInfo {
        uint32_t internalFormat;
        uint32_t format;
        uint32_t type;
        int bpp;
        bool compressed;
        bool alpha;
    };

    static constexpr int MAX_MIPMAPS = 16;

    // When true, RGBA PNGs are premultiplied while they decode. Nothing in the engine sets it.
    static bool PNG_PREMULTIPLIED_ALPHA_ENABLED;

    Image();
    ~Image() override;

    // Reads the file through FileUtils and decodes it. The path is kept as given.
    bool initWithImageFile(const std::string& path);
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // Copies width x height RGBA8888 pixels; fails when dataLen holds fewer bytes.
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    // Writes the pixels as PNG when the lower-cased path contains ".png", otherwise as JPEG.
    // Only RGBA8888 and RGB888 images can be saved.
    bool saveToFile(const std::string& filename, bool isToRGB = true);

    static FileFormat detectFormat(const unsigned char* data, ssize_t dataLen);
    static bool isTiff(const unsigned char* data, ssize_t dataLen);
    static bool isWebp(const unsigned char* data, ssize_t dataLen);

    // Multiplies the colour bytes of RGBA8888 pixels by alpha when PNG premultiplication is on.
    void premultipliedAlpha();

    unsigned char* getData() const { return _data; }
    // Hands the pixel bytes (allocated with malloc) to the caller, who frees them with free();
    // the image keeps its size and format but no bytes.
    unsigned char* takeData()
    {
        unsigned char* data = _data;
        _data = nullptr;
        return data;
    }
    ssize_t getDataLen() const { return _dataLength; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    FileFormat getFileType() const { return _fileFormat; }
    PixelFormat getPixelFormat() const { return _pixelFormat; }
    const MipmapLevel* getMipmaps() const { return _mipmaps; }
    int getNumberOfMipmaps() const { return _mipmapCount; }
    bool hasPremultipliedAlpha() const { return _premultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // The table row of the current pixel format (a zero row for formats without one).
    const PixelFormatInfo& getPixelFormatInfo() const;
    int getBitPerPixel() const;
    bool hasAlpha() const;
    bool isCompressed() const;

    // The row of a pixel format, or null when the format has none.
    static const PixelFormatInfo* findPixelFormatInfo(PixelFormat format);
    // ASTC pixel format from the block width and height of a 16-byte ASTC header.
    static PixelFormat getASTCFormat(const unsigned char* header);

protected:
    bool initWithJpgData(const unsigned char* data, ssize_t dataLen);
    bool initWithPngData(const unsigned char* data, ssize_t dataLen);
    bool initWithTiffData(const unsigned char* data, ssize_t dataLen);
    bool initWithWebpData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv2Data(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv3Data(const unsigned char* data, ssize_t dataLen);
    bool initWithETCData(const unsigned char* data, ssize_t dataLen);
    bool initWithETC2Data(const unsigned char* data, ssize_t dataLen);
    bool initWithASTCData(const unsigned char* data, ssize_t dataLen);
    bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
    bool initWithTGAData(sImageTGA* tgaData);

    // Records the mipmap levels of a PVR payload; false when a level cannot be used.
    bool cutPVRMipmaps(int levelLimit, ssize_t bytesLimit, bool stopAtLimit);
    // An uncompressed payload must hold width x height pixels: they are uploaded as such.
    bool plainPayloadHoldsPicture(ssize_t payload) const;
    void releaseData();

    unsigned char* _data = nullptr;
    ssize_t _dataLength = 0;
    int _width = 0;
    int _height = 0;
    FileFormat _fileFormat = FileFormat::UNKNOWN;
    PixelFormat _pixelFormat = PixelFormat::NONE;
    MipmapLevel _mipmaps[MAX_MIPMAPS];
    int _mipmapCount = 0;
    bool _premultipliedAlpha = false;
    std::string _filePath;

private:
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// The format a payload is uploaded as on this device: PVRTC and ETC fall back to plain
// formats when the GPU lacks them; every other format is returned as it is.
Image::PixelFormat getDevicePixelFormat(Image::PixelFormat format);

} // namespace pellum2d
