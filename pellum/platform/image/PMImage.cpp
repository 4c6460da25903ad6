// Image: container detection, the "encode"/PMZ/gzip layers, the pixel-format table, the PNG,
// JPEG, TIFF and WebP readers over their libraries, and PNG/JPEG writing.
#include "platform/image/PMImage.h"

#include "base/PMAtomicFile.h"
#include "base/PMData.h"
#include "base/PMLog.h"
#include "base/ZipUtils.h"
#include "platform/PMFileUtils.h"
#include "platform/image/PMCompressedHeaders.h"
#include "platform/image/PMImageDeviceSupport.h"
#include "platform/image/PMJpegLibrary.h"
#include "platform/image/PMPixelBufferRecycler.h"
#include "platform/image/PMTiffLibrary.h"
#include "platform/image/PMWebpLibrary.h"
#include "platform/image/TGAlib.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace pellum2d {

// Turns encoded pictures into a heap buffer of pixels with a size, a pixel format and an alpha
// state, and encodes such buffers again for saving. File and memory input meet in
// initWithImageData, which strips the wrapping layers, picks a format from the leading bytes and
// passes the rest to one reader. The PNG, JPEG, TIFF and WebP readers check the picture size
// before allocating pixels, then store the result in _data, which releaseData() frees. libpng and
// libjpeg report errors by long jump, so their calls sit in functions that hold only plain data.
// Saving encodes in memory first and writes the file last.
bool Image::PNG_PREMULTIPLIED_ALPHA_ENABLED = false;

namespace {

// GL enums of the table, spelled out so that this file needs no GL header.
constexpr uint32_t GL_BGRA_ = 0x80E1;
constexpr uint32_t GL_RGBA_ = 0x1908;
constexpr uint32_t GL_RGB_ = 0x1907;
constexpr uint32_t GL_ALPHA_ = 0x1906;
constexpr uint32_t GL_LUMINANCE_ = 0x1909;
constexpr uint32_t GL_LUMINANCE_ALPHA_ = 0x190A;
constexpr uint32_t GL_UNSIGNED_BYTE_ = 0x1401;
constexpr uint32_t GL_UNSIGNED_SHORT_5_6_5_ = 0x8363;
constexpr uint32_t GL_UNSIGNED_SHORT_4_4_4_4_ = 0x8033;
constexpr uint32_t GL_UNSIGNED_SHORT_5_5_5_1_ = 0x8034;
// Fills the format and type columns of block-compressed rows, since GL uploads such textures by
// internal format alone.
constexpr uint32_t kCompressed = 0xFFFFFFFF;

using PF = Image::PixelFormat;
using Info = Image::PixelFormatInfo;

// The columns are GL internal format, format and type, then bits per pixel, the compressed flag
// and the alpha flag. getBitPerPixel(), isCompressed() and hasAlpha() answer from these rows, so a
// new pixel format needs a row here before they report anything but zero and false. saveToFile
// also relies on the alpha flag to know whether there is a fourth byte to keep or drop.
const std::pair<PF, Info> TexturePixelFormatInfoTablesValue[] = {
    {PF::BGRA8888, {GL_BGRA_, GL_BGRA_, GL_UNSIGNED_BYTE_, 32, false, true}},
    {PF::RGBA8888, {GL_RGBA_, GL_RGBA_, GL_UNSIGNED_BYTE_, 32, false, true}},
    {PF::RGB888, {GL_RGB_, GL_RGB_, GL_UNSIGNED_BYTE_, 24, false, false}},
    {PF::RGB565, {GL_RGB_, GL_RGB_, GL_UNSIGNED_SHORT_5_6_5_, 16, false, false}},
    {PF::A8, {GL_ALPHA_, GL_ALPHA_, GL_UNSIGNED_BYTE_, 8, false, false}},
    {PF::I8, {GL_LUMINANCE_, GL_LUMINANCE_, GL_UNSIGNED_BYTE_, 8, false, false}},
    {PF::AI88, {GL_LUMINANCE_ALPHA_, GL_LUMINANCE_ALPHA_, GL_UNSIGNED_BYTE_, 16, false, true}},
    {PF::RGBA4444, {GL_RGBA_, GL_RGBA_, GL_UNSIGNED_SHORT_4_4_4_4_, 16, false, true}},
    {PF::RGB5A1, {GL_RGBA_, GL_RGBA_, GL_UNSIGNED_SHORT_5_5_5_1_, 16, false, true}},
    {PF::PVRTC4, {0x8C00, kCompressed, kCompressed, 4, true, false}},
    {PF::PVRTC4A, {0x8C02, kCompressed, kCompressed, 4, true, true}},
    {PF::PVRTC2, {0x8C01, kCompressed, kCompressed, 2, true, false}},
    {PF::PVRTC2A, {0x8C03, kCompressed, kCompressed, 2, true, true}},
    {PF::ETC2_RGB, {0x9274, kCompressed, kCompressed, 4, true, false}},
    {PF::ETC2_RGBA, {0x9278, kCompressed, kCompressed, 8, true, true}},
    {PF::ASTC_4x4, {0x93B0, kCompressed, kCompressed, 8, true, true}},
    {PF::ASTC_5x4, {0x93B1, kCompressed, kCompressed, 6, true, true}},
    {PF::ASTC_5x5, {0x93B2, kCompressed, kCompressed, 5, true, true}},
    {PF::ASTC_6x5, {0x93B3, kCompressed, kCompressed, 4, true, true}},
    {PF::ASTC_6x6, {0x93B4, kCompressed, kCompressed, 5, true, true}},
    {PF::ASTC_8x5, {0x93B5, kCompressed, kCompressed, 3, true, true}},
    {PF::ASTC_8x6, {0x93B6, kCompressed, kCompressed, 3, true, true}},
    {PF::ASTC_8x8, {0x93B7, kCompressed, kCompressed, 2, true, true}},
    {PF::ASTC_10x5, {0x93B8, kCompressed, kCompressed, 3, true, true}},
    {PF::ASTC_10x6, {0x93B9, kCompressed, kCompressed, 2, true, true}},
    {PF::ASTC_10x8, {0x93BA, kCompressed, kCompressed, 2, true, true}},
    {PF::ASTC_10x10, {0x93BB, kCompressed, kCompressed, 1, true, true}},
    {PF::ASTC_12x10, {0x93BC, kCompressed, kCompressed, 1, true, true}},
    {PF::ASTC_12x12, {0x93BD, kCompressed, kCompressed, 1, true, true}},
};

// Built once, on first use from any thread, and never changed.
const std::map<PF, Info>& pixelFormatInfoTables()
{
    // A local static is initialised exactly once even when several threads arrive together, and it
    // also works for callers that run before this file's own globals are set up.
    static const std::map<PF, Info> tables(std::begin(TexturePixelFormatInfoTablesValue),
                                           std::end(TexturePixelFormatInfoTablesValue));
    return tables;
}

// Built at start-up so that decoder threads only ever read it.
const std::map<PF, Info>& _pixelFormatInfoTables = pixelFormatInfoTables();

constexpr char kEncodeSign[] = "encode";
constexpr size_t kEncodeSignLength = 6;
// Shorter input is not tested for the sign at all, so the six-byte compare stays inside the data.
constexpr ssize_t kEncodeMinimumLength = 8;

// ---------------------------------------------------------------------------------------------
// PNG

struct PngSource {
    const unsigned char* data;
    size_t size;
    // Count of bytes already handed to libpng. It does not pass size, which keeps size - offset
    // from wrapping around in the callback.
    size_t offset;
};

// libpng calls this for each piece of input it wants and expects the full count, so there are no
// short reads. With 10 bytes left, a request for 12 ends in png_error, which does not return but
// jumps to the setjmp in decodePng.
void pngReaderCallback(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) {
        png_error(png, "pngReaderCallback failed");
    }
    memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// What the decode produced; plain data so that it survives the library's long jump.
struct PngResult {
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    // Bytes per row of the output after the transforms, not of the rows stored in the file.
    size_t rowBytes;
    // Belongs to decodePng until it returns true; after that the caller must free it or hand it to
    // _data.
    unsigned char* pixels;
    // Row pointers into pixels, needed only while reading and freed before decodePng returns.
    png_bytep* rows;
    bool headerRead;
};

// Kept apart from everything with a destructor: libpng leaves through longjmp on any error.
bool decodePng(png_structp png, png_infop info, PngSource* source, PngResult* result)
{
    // Every libpng error raised below lands here. The buffers are reached through result because
    // locals changed after setjmp cannot be relied on after the jump. The caller passes a zeroed
    // PngResult, so an error before the allocations frees only null pointers.
    if (setjmp(png_jmpbuf(png))) {
        free(result->rows);
        result->rows = nullptr;
        free(result->pixels);
        result->pixels = nullptr;
        return false;
    }
    png_set_read_fn(png, source, pngReaderCallback);
    png_read_info(png, info);

    result->width = png_get_image_width(png, info);
    result->height = png_get_image_height(png, info);
    // Set before the size check, so the caller can still record the dimensions of a picture that
    // is refused or turns out to be damaged further on.
    result->headerRead = true;
    // Nothing has been allocated for the pixels yet, so a plain return is enough; the caller
    // destroys the libpng structs.
    if (!checkImageDecodeSize("PNG", result->width, result->height)) return false;
    const png_byte bitDepth = png_get_bit_depth(png, info);
    const png_byte colorType = png_get_color_type(png, info);

    // These transforms bring the input down to 8-bit grey, grey with alpha, RGB or RGBA. A 4-bit
    // palette picture with a tRNS chunk, for example, becomes RGBA: the palette expands to three
    // bytes and the transparency adds the fourth.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (bitDepth < 8) png_set_packing(png);
    // Lets png_read_image merge the passes of an interlaced file into complete rows.
    png_set_interlace_handling(png);
    // Must follow the transform requests and precede the queries below: only after this call do
    // the colour type and row size describe the output instead of the file.
    png_read_update_info(png, info);

    result->colorType = png_get_color_type(png, info);
    result->rowBytes = png_get_rowbytes(png, info);
    const size_t height = result->height;
    // Keeps rowBytes * height within size_t for the allocation below; an empty row or picture
    // counts as a failed decode.
    if (result->rowBytes == 0 || height == 0 || result->rowBytes > SIZE_MAX / height) return false;

    result->pixels = allocatePixelBuffer(result->rowBytes * height);
    result->rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
    if (!result->pixels || !result->rows) {
        free(result->rows);
        result->rows = nullptr;
        free(result->pixels);
        result->pixels = nullptr;
        return false;
    }
    // The rows lie back to back in one buffer. With 3 RGB pixels a row is 9 bytes, so row 2 starts
    // at byte 18.
    for (size_t y = 0; y < height; ++y) result->rows[y] = result->pixels + y * result->rowBytes;
    png_read_image(png, result->rows);
    // Reads the chunks after the picture, so an error there also fails the decode and the setjmp
    // branch drops the finished pixels.
    png_read_end(png, nullptr);
    free(result->rows);
    result->rows = nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct JpegErrorManager {
    // Has to stay the first member: libjpeg knows only this part, and jpegErrorExit casts its
    // address back to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default handler, which would end the process. The library does not
// expect this function to return, so it formats the message and jumps to the setjmp of the
// function that installed the manager. That function must still be running when the jump happens.
void jpegErrorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    longjmp(manager->jump, 1);
}

// ---------------------------------------------------------------------------------------------
// TIFF

struct TiffSource {
    const unsigned char* data;
    toff_t size;
    // Next byte to serve. tiffRead and tiffSeek both keep it between 0 and size.
    toff_t offset;
};

// A read is served whole or not at all: with size 100 and offset 96, a request for 8 returns 0 and
// leaves the offset at 96. libtiff treats a count other than the requested one as a read error.
tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (size < 0) return 0;
    const toff_t want = static_cast<toff_t>(size);
    if (source->offset > source->size || want > source->size - source->offset) return 0;
    // Served in pieces no larger than a 32-bit signed count.
    constexpr toff_t kPiece = toff_t(1) << 31;
    toff_t done = 0;
    while (done < want) {
        const toff_t piece = std::min(kPiece, want - done);
        memcpy(static_cast<unsigned char*>(buffer) + done, source->data + source->offset + done, piece);
        done += piece;
    }
    source->offset += want;
    return size;
}

// The source is opened for reading only, so a write stores nothing and reports 0 bytes.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

// Positions follow lseek: any place from the start of the data to its end.
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    const int64_t size = static_cast<int64_t>(source->size);
    // The offset type is unsigned, so a backward move arrives as a huge value and turns negative
    // again through this cast. With 100 bytes, SEEK_END and -8 give position 92.
    const int64_t delta = static_cast<int64_t>(offset);
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = delta;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(source->offset) + delta;
        break;
    case SEEK_END:
        target = size + delta;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    // The end itself is a valid position, one byte past it is not. A refused seek leaves the old
    // offset in place.
    if (target < 0 || target > size) return static_cast<toff_t>(-1);
    source->offset = static_cast<toff_t>(target);
    return source->offset;
}

// The bytes belong to the caller of the reader, so closing has nothing to release.
int tiffClose(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

// Reporting that no mapping exists makes libtiff fetch its data through tiffRead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }

void tiffUnmap(thandle_t, void*, toff_t) {}

// ---------------------------------------------------------------------------------------------
// Writing

struct PngSink {
    // Collects the whole encoded file in memory, so a failed encode leaves nothing on disk.
    std::vector<unsigned char> bytes;
};

void pngWriteCallback(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + length);
}

// Does nothing, but has to be passed: given a null flush function, libpng may install its default
// one, which treats the io pointer as a FILE*.
void pngFlushCallback(png_structp) {}

// Plain data only across the long jump; the sink lives with the caller.
bool encodePng(png_structp png, png_infop info, const unsigned char* pixels, int width, int height, bool alpha,
               png_bytep* rows, PngSink* sink)
{
    // An error in the calls below comes back here. The structs, the row list and the sink all
    // belong to encodePngFile, which cleans them up in the normal way.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, sink, pngWriteCallback, pngFlushCallback);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Rows are tightly packed, so the buffer must match the alpha flag: 10 pixels take 40 bytes
    // with alpha and 30 without.
    const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3);
    // libpng's row type is not const, although the writer only reads from it; no transform that
    // alters rows is set here.
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * rowBytes);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// Owns the libpng structs and the vectors around encodePng, so the long jump stays below this
// frame and their destructors run as usual. out is replaced only on success.
bool encodePngFile(const unsigned char* pixels, int width, int height, bool alpha, std::vector<unsigned char>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The height must be positive, as saveToFile makes sure: the cast would turn a negative one
    // into an enormous count.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    PngSink sink;
    const bool ok = encodePng(png, info, pixels, width, height, alpha, rows.data(), &sink);
    png_destroy_write_struct(&png, &info);
    if (ok) out->swap(sink.bytes);
    return ok;
}

// Kept apart from everything with a destructor: libjpeg leaves through longjmp on any error.
bool encodeJpeg(const JpegLibrary& jpeg, jpeg_compress_struct* cinfo, JpegErrorManager* errors,
                const unsigned char* rgb, int width, int height, unsigned char** out, unsigned long* outSize)
{
    // stdError fills in the whole handler table, so the custom exit has to be set after it or it
    // would be overwritten.
    cinfo->err = jpeg.stdError(&errors->pub);
    errors->pub.error_exit = jpegErrorExit;
    // Armed before createCompress, because that call can already report an error, for instance
    // when the struct size does not match the library.
    if (setjmp(errors->jump)) {
        jpeg.destroyCompress(cinfo);
        return false;
    }
    jpeg.createCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    // The library allocates the output buffer, enlarges it as needed and reports it through out
    // and outSize; freeing it is left to the caller.
    jpeg.memDest(cinfo, out, outSize);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so this follows the input description. The quality
    // comes afterwards because the defaults set one of their own.
    jpeg.setDefaults(cinfo);
    jpeg.setQuality(cinfo, 100, TRUE);
    jpeg.startCompress(cinfo, TRUE);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // writeScanlines advances next_scanline itself, so the loop has no counter of its own.
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo->next_scanline * rowBytes);
        jpeg.writeScanlines(cinfo, &row, 1);
    }
    // Writes out the last bytes and settles the final size, so it must come before the destroy
    // call.
    jpeg.finishCompress(cinfo);
    jpeg.destroyCompress(cinfo);
    return true;
}

bool encodeJpegFile(const unsigned char* rgb, int width, int height, std::vector<unsigned char>* out)
{
    const JpegLibrary* jpeg = jpegLibrary();
    if (!jpeg) return false;
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeJpeg(*jpeg, &cinfo, &errors, rgb, width, height, &buffer, &size);
    // Copied because a vector cannot take over the library's malloc buffer.
    if (ok && buffer) out->assign(buffer, buffer + size);
    free(buffer);
    return ok && !out->empty();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle and table

Image::Image() = default;

Image::~Image() { releaseData(); }

// The PNG, JPEG, TIFF and WebP readers call this just before they store new pixels. _data must
// therefore come from malloc or allocatePixelBuffer, whose results this file pairs with free(),
// and not from a library's own allocator. Width, height and format keep their old values. A second
// call finds null and changes nothing.
void Image::releaseData()
{
    free(_data);
    _data = nullptr;
    _dataLength = 0;
}

// The result points into the static table, so it stays valid and is not the caller's to free. A
// format without a row gives null.
const Image::PixelFormatInfo* Image::findPixelFormatInfo(PixelFormat format)
{
    const auto& tables = pixelFormatInfoTables();
    const auto it = tables.find(format);
    return it == tables.end() ? nullptr : &it->second;
}

const Image::PixelFormatInfo& Image::getPixelFormatInfo() const
{
    // A zeroed record takes the place of a missing row, so the three queries below need no null
    // test and report 0 bits, no alpha and not compressed.
    static const PixelFormatInfo none = {0, 0, 0, 0, false, false};
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    return info ? *info : none;
}

int Image::getBitPerPixel() const { return getPixelFormatInfo().bpp; }

bool Image::hasAlpha() const { return getPixelFormatInfo().alpha; }

bool Image::isCompressed() const { return getPixelFormatInfo().compressed; }

// ---------------------------------------------------------------------------------------------
// Entry points

bool Image::initWithImageFile(const std::string& path)
{
    // Stored before the file is read, so the path remains set even when loading fails.
    _filePath = path;
    FileUtils* files = FileUtils::getInstance();
    if (!files) return false;
    const Data data = files->getDataFromFile(path);
    if (data.isNull()) return false;
    return initWithImageData(data.getBytes(), data.getSize());
}

// Strips the layers from the outside in: first "encode", then either PMZ or gzip, then the picture
// itself. bytes and length describe the current view, which lies in the caller's data, in clear or
// in inflated. The last two end with this call, so a reader must copy whatever it keeps. A failure
// while stripping returns early and leaves earlier pixels in place, while a failed reader causes
// them to be released.
bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < 1) return false;

    const unsigned char* bytes = data;
    ssize_t length = dataLen;

    Data clear;
    if (length >= kEncodeMinimumLength && memcmp(bytes, kEncodeSign, kEncodeSignLength) == 0) {
        // The caller's bytes are const and the layer is removed within the Data object itself, so
        // this works on a copy. clear is declared outside the block because bytes points into it
        // until the function ends.
        clear.copy(bytes, length);
        if (clear.isNull() || !FileUtils::removeEncodeLayer(clear)) return false;
        bytes = clear.getBytes();
        length = clear.getSize();
    }

    // Owned by this function. It stays null when the input has no compressed layer, in which case
    // the final free() does nothing.
    unsigned char* inflated = nullptr;
    if (ZipUtils::isPMZBuffer(bytes, length)) {
        // A scrambled container is unscrambled in place, so it needs a buffer of its own.
        Data container;
        container.copy(bytes, length);
        if (container.isNull()) return false;
        const int inflatedLength = ZipUtils::inflatePMZBuffer(container.getBytes(), container.getSize(), &inflated);
        if (!inflated || inflatedLength < 1) {
            // A failed inflate may still have left a buffer behind, so it is freed before leaving.
            free(inflated);
            return false;
        }
        bytes = inflated;
        length = inflatedLength;
    } else if (ZipUtils::isGZipBuffer(bytes, length)) {
        const ssize_t inflatedLength = ZipUtils::inflateMemory(bytes, length, &inflated);
        if (!inflated || inflatedLength < 1) {
            free(inflated);
            return false;
        }
        bytes = inflated;
        length = inflatedLength;
    }

    // Detection sees the unwrapped bytes. The detected format stays in _fileFormat even when the
    // reader then fails.
    _fileFormat = detectFormat(bytes, length);
    bool ok = false;
    switch (_fileFormat) {
    case FileFormat::JPG:
        ok = initWithJpgData(bytes, length);
        break;
    case FileFormat::PNG:
        ok = initWithPngData(bytes, length);
        break;
    case FileFormat::TIFF:
        ok = initWithTiffData(bytes, length);
        break;
    case FileFormat::WEBP:
        ok = initWithWebpData(bytes, length);
        break;
    case FileFormat::PVR:
        ok = initWithPVRData(bytes, length);
        break;
    case FileFormat::ETC:
        ok = initWithETCData(bytes, length);
        break;
    case FileFormat::ETC2:
        ok = initWithETC2Data(bytes, length);
        break;
    case FileFormat::ASTC:
        ok = initWithASTCData(bytes, length);
        break;
    case FileFormat::S3TC:
        ok = initWithS3TCData(bytes, length);
        break;
    default: {
        // TGA has no leading signature to test for, so input that no other test recognised is
        // tried as TGA. The load must report TGA_OK before the struct is passed on, and the struct
        // is destroyed whichever way that goes.
        sImageTGA* tga = tgaLoadBuffer(bytes, length);
        if (tga && tga->status == TGA_OK) ok = initWithTGAData(tga);
        tgaDestroy(tga);
        break;
    }
    }
    // Freed only now, because the readers work directly from these bytes.
    free(inflated);
    // A reader can fail with older pixels still in place, so they are dropped and a false result
    // leaves no picture from an earlier load.
    if (!ok) releaseData();
    return ok;
}

// Copies tightly packed RGBA pixels of four bytes each: a 2 x 2 picture needs 16 bytes, and
// surplus input is ignored. The checks and the copy come before the first change to a member, so a
// failed call leaves the image as it was.
bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                            bool preMulti)
{
    if (width <= 0 || height <= 0) return false;
    // Worked out in 64 bits, where two positive int values times 4 cannot overflow. Since dataLen
    // must reach this number, the later casts to size_t and ssize_t lose nothing.
    const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (!data || dataLen < 0 || static_cast<uint64_t>(dataLen) < needed) {
        log("Image: raw data of %lld bytes is shorter than %d x %d RGBA pixels", static_cast<long long>(dataLen),
            width, height);
        return false;
    }
    auto* copy = static_cast<unsigned char*>(malloc(static_cast<size_t>(needed)));
    if (!copy) return false;
    memcpy(copy, data, static_cast<size_t>(needed));
    // Released only after the copy is made, so data may point into this image's current pixels.
    releaseData();
    _width = width;
    _height = height;
    _premultipliedAlpha = preMulti;
    _pixelFormat = PixelFormat::RGBA8888;
    _data = copy;
    _dataLength = static_cast<ssize_t>(needed);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Detection

bool Image::isTiff(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < 5) return false;
    static const char* kIntel = "II";
    static const char* kMotorola = "MM";
    // The value 42 after the order mark is itself stored in that order: 2A 00 after "II", 00 2A
    // after "MM".
    return (memcmp(data, kIntel, 2) == 0 && data[2] == 0x2A && data[3] == 0x00) ||
           (memcmp(data, kMotorola, 2) == 0 && data[2] == 0x00 && data[3] == 0x2A);
}

bool Image::isWebp(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < 13) return false;
    // Bytes 4 to 7 hold the RIFF chunk size, which differs from file to file and so is not
    // compared.
    return memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0;
}

// The first matching test wins, and each one checks the length before it reads. Only the marks are
// examined, so a file damaged further in still gets its format here and fails later in its reader.
Image::FileFormat Image::detectFormat(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < 1) return FileFormat::UNKNOWN;
    static const unsigned char kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char kPvr3Version[] = {0x50, 0x56, 0x52, 0x03};
    if (dataLen >= 9 && memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0) return FileFormat::PNG;
    if (dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8) return FileFormat::JPG;
    if (isTiff(data, dataLen)) return FileFormat::TIFF;
    if (isWebp(data, dataLen)) return FileFormat::WEBP;
    // The older PVR header has its mark at byte 44 and version 3 has it at byte 0. The 52-byte
    // minimum covers both compares.
    if (dataLen >= 52 && (memcmp(data + 44, "PVR!", 4) == 0 || memcmp(data, kPvr3Version, 4) == 0)) {
        return FileFormat::PVR;
    }
    // The three tests read all 16 header bytes, so one length check serves them all.
    if (dataLen >= 16) {
        if (etc1_pkm_is_valid(data)) return FileFormat::ETC;
        if (etc2_pkm_is_valid(data)) return FileFormat::ETC2;
        if (astcIsValid(data)) return FileFormat::ASTC;
    }
    if (dataLen >= 3 && data[0] == 0x44 && data[1] == 0x44 && data[2] == 0x53) return FileFormat::S3TC;
    return FileFormat::UNKNOWN;
}

// ---------------------------------------------------------------------------------------------
// Readers

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen)
{
    // The signature compare reads 8 bytes, so the length has to be tested before it.
    if (!data || dataLen < 8 || png_sig_cmp(data, 0, 8) != 0) return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Reading starts at offset 0, signature included, because libpng is not told that any bytes
    // were consumed already.
    PngSource source = {data, static_cast<size_t>(dataLen), 0};
    PngResult result = {};
    const bool decoded = decodePng(png, info, &source, &result);
    png_destroy_read_struct(&png, &info, nullptr);

    // The size is recorded even for a failed decode, as long as the header could be read.
    if (result.headerRead) {
        _width = static_cast<int>(result.width);
        _height = static_cast<int>(result.height);
    }
    if (!decoded) return false;

    // The colour type is the one after the transforms, and it sets the layout of the buffer: 1
    // byte per pixel for grey, 3 for RGB, 2 for grey with alpha and 4 for RGBA.
    switch (result.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        _pixelFormat = PixelFormat::I8;
        break;
    case PNG_COLOR_TYPE_RGB:
        _pixelFormat = PixelFormat::RGB888;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        _pixelFormat = PixelFormat::AI88;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        _pixelFormat = PixelFormat::RGBA8888;
        break;
    default:
        // The pixels have not passed to _data yet, so this path must free them itself.
        free(result.pixels);
        return false;
    }
    releaseData();
    _data = result.pixels;
    _dataLength = static_cast<ssize_t>(result.rowBytes * result.height);

    // Only RGBA is multiplied, and only while the class-wide switch is on. Grey with alpha keeps
    // its stored values and is marked as not premultiplied.
    if (result.colorType == PNG_COLOR_TYPE_RGB_ALPHA && PNG_PREMULTIPLIED_ALPHA_ENABLED) {
        premultipliedAlpha();
    } else {
        _premultipliedAlpha = false;
    }
    return true;
}

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < 1) return false;
    const JpegLibrary* jpeg = jpegLibrary();
    if (!jpeg) return false;
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = jpeg->stdError(&errors.pub);
    errors.pub.error_exit = jpegErrorExit;
    // Nothing with a destructor lives in this function, and _data is a member, so the jump
    // back loses nothing.
    if (setjmp(errors.jump)) {
        // Any libjpeg error up to the end of the function arrives here, even one halfway through
        // the rows, so a partly filled buffer is given up with the decoder.
        jpeg->destroyDecompress(&cinfo);
        releaseData();
        return false;
    }
    jpeg->createDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    // The decoder reads straight from these bytes, so they must stay valid until it is destroyed.
    jpeg->memSrc(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(dataLen));
    jpeg->readHeader(&cinfo, TRUE);
    // Checked before decompression starts: that is where the library allocates for the whole
    // picture (a progressive stream keeps every coefficient of it).
    if (!checkImageDecodeSize("JPEG", cinfo.image_width, cinfo.image_height)) {
        jpeg->destroyDecompress(&cinfo);
        return false;
    }

    // readHeader picks a default output colour space and startDecompress fixes the output size and
    // component count, so a change belongs between the two. Grey keeps its default of one
    // component.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        _pixelFormat = PixelFormat::I8;
    } else {
        cinfo.out_color_space = JCS_RGB;
        _pixelFormat = PixelFormat::RGB888;
    }
    jpeg->startDecompress(&cinfo);

    _width = static_cast<int>(cinfo.output_width);
    _height = static_cast<int>(cinfo.output_height);
    _premultipliedAlpha = false;
    // output_components is 1 for grey and 3 for RGB, so a row of 100 pixels takes 100 or 300 bytes
    // without padding.
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
    releaseData();
    _dataLength = static_cast<ssize_t>(rowBytes * cinfo.output_height);
    _data = allocatePixelBuffer(static_cast<size_t>(_dataLength));
    if (!_data) {
        // The length was stored before the allocation, so it is reset here to agree with the null
        // _data.
        _dataLength = 0;
        jpeg->destroyDecompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // readScanlines advances output_scanline, so the next row's address follows from the
        // library's own counter.
        JSAMPROW row = _data + static_cast<size_t>(cinfo.output_scanline) * rowBytes;
        jpeg->readScanlines(&cinfo, &row, 1);
    }
    // libjpeg allows a decoder to be destroyed without a finish call; all rows are already in
    // _data.
    jpeg->destroyDecompress(&cinfo);
    return true;
}

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < 1) return false;
    const TiffLibrary* tiff = tiffLibrary();
    if (!tiff) return false;
    // libtiff keeps a pointer to this struct as its handle, so it must live until the close call
    // below.
    TiffSource source = {data, static_cast<toff_t>(dataLen), 0};
    // No single allocation of the library may exceed what the largest accepted raster needs
    // (or 64 MiB, which its own tables never reach), whatever a strip claims.
    TIFFOpenOptions* options = tiff->openOptionsAlloc();
    if (!options) return false;
    const ImageDecodeLimits limits = getImageDecodeLimits();
    constexpr int64_t kTiffAllocFloor = int64_t(64) << 20;
    // A negative pixel limit, or one whose fourfold would overflow, sets the cap to INT64_MAX.
    // Otherwise it is four bytes per pixel but at least 64 MiB: a limit of 4,000,000 pixels needs
    // only 16,000,000 bytes and so gets 67,108,864.
    const int64_t maxAlloc = limits.maxPixels < 0 || limits.maxPixels > INT64_MAX / 4
                                 ? INT64_MAX
                                 : std::max(limits.maxPixels * 4, kTiffAllocFloor);
    tiff->openOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxAlloc));
    TIFF* tif = tiff->clientOpenExt("file.tif", "r", static_cast<thandle_t>(&source), tiffRead, tiffWrite, tiffSeek,
                                  tiffClose, tiffSize, tiffMap, tiffUnmap, options);
    // libtiff copies the settings while opening, so the options can go at once, whether or not the
    // open succeeded.
    tiff->openOptionsFree(options);
    if (!tif) return false;

    // Zero to begin with, because a missing tag leaves the variable unchanged; the test below then
    // rejects the file.
    uint32_t w = 0;
    uint32_t h = 0;
    tiff->getField(tif, TIFFTAG_IMAGEWIDTH, &w);
    tiff->getField(tif, TIFFTAG_IMAGELENGTH, &h);
    bool ok = false;
    if (w > 0 && h > 0 && checkImageDecodeSize("TIFF", w, h)) {
        _width = static_cast<int>(w);
        _height = static_cast<int>(h);
        _pixelFormat = PixelFormat::RGBA8888;
        const uint64_t pixels = static_cast<uint64_t>(w) * h;
        const uint64_t bytes = pixels * 4;
        // The raster comes from libtiff's allocator and goes back to it, while _data needs malloc
        // memory; hence two buffers. Both exist during the unpacking, so a 1000 x 1000 picture
        // briefly takes 8,000,000 bytes. The SIZE_MAX test prevents a truncated request where
        // size_t has 32 bits.
        auto* raster = bytes <= SIZE_MAX ? static_cast<uint32_t*>(tiff->malloc(static_cast<tmsize_t>(bytes))) : nullptr;
        if (raster) {
            // Stop at the first read error: a damaged strip is a failed decode, not a grey band.
            if (tiff->readRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 1)) {
                auto* pixelsOut = static_cast<unsigned char*>(malloc(static_cast<size_t>(bytes)));
                if (pixelsOut) {
                    // The raster holds packed 32-bit values; unpack them so the byte order is
                    // R, G, B, A whatever the host.
                    for (uint64_t i = 0; i < pixels; ++i) {
                        const uint32_t abgr = raster[i];
                        unsigned char* p = pixelsOut + i * 4;
                        p[0] = static_cast<unsigned char>(TIFFGetR(abgr));
                        p[1] = static_cast<unsigned char>(TIFFGetG(abgr));
                        p[2] = static_cast<unsigned char>(TIFFGetB(abgr));
                        p[3] = static_cast<unsigned char>(TIFFGetA(abgr));
                    }
                    releaseData();
                    _data = pixelsOut;
                    _dataLength = static_cast<ssize_t>(bytes);
                    // libtiff's RGBA reader delivers colours already multiplied by alpha, so the
                    // flag is set without regard to the PNG switch.
                    _premultipliedAlpha = true;
                    ok = true;
                }
            }
            tiff->free(raster);
        }
    }
    tiff->close(tif);
    return ok;
}

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < 1) return false;
    const WebpLibrary* webp = webpLibrary();
    if (!webp) return false;
    WebPDecoderConfig config;
    if (!webp->initDecoderConfig(&config)) return false;
    // Reads only the stream header, which gives the size and alpha flag before memory is spent on
    // pixels.
    if (webp->getFeatures(data, static_cast<size_t>(dataLen), &config.input) != VP8_STATUS_OK) return false;
    if (config.input.width <= 0 || config.input.height <= 0) return false;
    if (!checkImageDecodeSize("WebP", config.input.width, config.input.height)) return false;

    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    // MODE_rgbA, with its capital A, is the premultiplied layout, which is why _premultipliedAlpha
    // follows the alpha flag below.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    _pixelFormat = alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888;
    _premultipliedAlpha = alpha;
    _width = config.input.width;
    _height = config.input.height;

    // Rows are packed without padding: a 3 x 2 picture without alpha has a stride of 9 and a size
    // of 18.
    const size_t stride = static_cast<size_t>(_width) * bytesPerPixel;
    const size_t size = stride * static_cast<size_t>(_height);
    releaseData();
    _data = allocatePixelBuffer(size);
    if (!_data) return false;
    _dataLength = static_cast<ssize_t>(size);

    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = size;
    // Makes the decoder write into _data and leaves ownership here: freeDecBuffer then does not
    // free the pixels, and the failure path has to release them itself.
    config.output.is_external_memory = 1;
    if (webp->decode(data, static_cast<size_t>(dataLen), &config) != VP8_STATUS_OK) {
        webp->freeDecBuffer(&config.output);
        releaseData();
        return false;
    }
    webp->freeDecBuffer(&config.output);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Premultiplication and writing

void Image::premultipliedAlpha()
{
    // Without the switch, with another pixel format or with no pixels, only the flag is cleared.
    // The loop below multiplies whatever it finds, so it must run just once on a decoded buffer.
    if (!PNG_PREMULTIPLIED_ALPHA_ENABLED || _pixelFormat != PixelFormat::RGBA8888 || !_data) {
        _premultipliedAlpha = false;
        return;
    }
    const size_t pixels = static_cast<size_t>(_dataLength) / 4;
    for (size_t i = 0; i < pixels; ++i) {
        unsigned char* p = _data + i * 4;
        const unsigned a = p[3];
        // Adding 1 to alpha lets a shift replace the division by 255 and keeps both ends exact:
        // alpha 255 returns the colour unchanged and alpha 0 gives 0. A colour of 200 at alpha 128
        // becomes 25800 >> 8, which is 100.
        p[0] = static_cast<unsigned char>((p[0] * (a + 1)) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * (a + 1)) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * (a + 1)) >> 8);
    }
    _premultipliedAlpha = true;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB)
{
    if (!_data || _width <= 0 || _height <= 0) {
        log("Image: nothing to save to \"%s\"", filename.c_str());
        return false;
    }
    // The pixel layouts below assume whole bytes of R, G, B (and A).
    if (_pixelFormat != PixelFormat::RGBA8888 && _pixelFormat != PixelFormat::RGB888) {
        log("Image: only RGBA8888 and RGB888 images can be saved (\"%s\")", filename.c_str());
        return false;
    }
    const int sourceBytesPerPixel = _pixelFormat == PixelFormat::RGBA8888 ? 4 : 3;
    const uint64_t pixels = static_cast<uint64_t>(_width) * static_cast<uint64_t>(_height);
    // The loops and encoders below trust width and height, so the buffer must really hold that
    // many pixels.
    if (static_cast<uint64_t>(_dataLength) < pixels * sourceBytesPerPixel) {
        log("Image: pixel data too short to save \"%s\"", filename.c_str());
        return false;
    }

    // Compared in lower case, so "SHOT.PNG" is written as PNG. A name without ".png" in it is
    // written as JPEG.
    std::string lower = filename;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool pngMode = lower.find(".png") != std::string::npos;
    // JPEG has no alpha, and a PNG keeps it only when the pixels have it and the caller did not
    // ask for RGB.
    const bool keepAlpha = pngMode && hasAlpha() && !isToRGB;

    // Declared out here because pixelsOut may point into it until encoding is done.
    std::vector<unsigned char> rgbCopy;
    const unsigned char* pixelsOut = _data;
    if (!keepAlpha && hasAlpha()) {
        rgbCopy.resize(static_cast<size_t>(pixels) * 3);
        for (size_t i = 0; i < pixels; ++i) {
            // Copies R, G and B and skips the fourth byte: pixel 2 moves from byte 8 to byte 6.
            // The colours are not divided by alpha or blended.
            memcpy(&rgbCopy[i * 3], _data + i * 4, 3);
        }
        pixelsOut = rgbCopy.data();
    }

    std::vector<unsigned char> encoded;
    const bool encodedOk = pngMode ? encodePngFile(pixelsOut, _width, _height, keepAlpha, &encoded)
                                   : encodeJpegFile(pixelsOut, _width, _height, &encoded);
    if (!encodedOk) {
        log("Image: cannot encode \"%s\"", filename.c_str());
        return false;
    }
    // Reached only with a complete encoding in memory, so an encoder failure does not touch an
    // existing file of that name.
    if (!writeFileAtomically(filename, encoded.data(), encoded.size())) {
        log("Image: cannot write \"%s\"", filename.c_str());
        return false;
    }
    return true;
}

} // namespace pellum2d
