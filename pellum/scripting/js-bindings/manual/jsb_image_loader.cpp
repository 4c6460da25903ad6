// Image loading for `jsb.loadImage`: remote, inline (base64 "data:") and local pictures are
// decoded on a pool of worker threads straight into the memory a script's Uint8Array adopts,
// widened to RGBA where needed, and handed to the script's callback on the main thread.
#include "jsb_image_loader.h"
#include "jsb_image_loader_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "base/PMAutoreleasePool.h"
#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "base/PMThreadPool.h"
#include "base/base64.h"
#include "jsb_precondition.h"
#include "jswrapper/SeApi.h"
#include "network/PMDownloader.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"
#include "platform/image/PMImage.h"
#include "platform/image/PMImageDecodeBudget.h"
#include "platform/image/PMPixelBufferRecycler.h"

using pellum2d::Application;
using pellum2d::FileUtils;
using pellum2d::Image;


namespace {

constexpr uint32_t kGLAlpha = 0x1906;
constexpr uint32_t kGLRGB = 0x1907;
constexpr uint32_t kGLRGBA = 0x1908;
constexpr uint32_t kGLLuminance = 0x1909;
constexpr uint32_t kGLLuminanceAlpha = 0x190A;
constexpr uint32_t kGLUnsignedByte = 0x1401;
constexpr uint32_t kGLUnsignedShort565 = 0x8363;

// The image decoders, open from registration to the engine's cleanup. Their threads start with
// the first picture to decode: registration may run while the GL driver loads on another
// thread, and a thread start then waits for the dynamic loader.
bool g_decodersOpen = false;
std::shared_ptr<pellum2d::ThreadPool> g_threadPool;

pellum2d::ThreadPool* imageDecoders() {
    if (!g_threadPool) {
        g_threadPool.reset(pellum2d::ThreadPool::newFixedThreadPool(3));
    }
    return g_threadPool.get();
}

// Called on the main thread once the bytes of a request are known (a file path, or a shared
// buffer: downloaded bodies reach the decoder without being copied again), or with the
// download's error text.
using ImageBytes = std::shared_ptr<unsigned char>;
using DecodeStart = std::function<void(const std::string& fullPath, ImageBytes imageData, int imageBytes,
                                       const std::string& errorMsg)>;

std::shared_ptr<pellum2d::network::Downloader> g_localDownloader;
std::map<std::string, DecodeStart> g_localDownloaderHandlers;
uint64_t g_localDownloaderTaskId = 1000000;

// The script callbacks of the loads in progress, by request number. Kept (rooted), called and
// released on the main thread only: worker threads carry the request number, never the
// callback. Emptied before every engine cleanup, so a load that ends after a restart finds no
// callback of the old engine to call. Never destroyed at exit, like the module cache.
std::map<uint64_t, se::Value>& pendingCallbacks() {
    static auto* callbacks = new std::map<uint64_t, se::Value>();
    return *callbacks;
}
uint64_t g_nextLoadRequest = 1;

// One decoded picture as the script callback receives it.
struct ImageInfo {
    uint32_t length = 0;
    int32_t width = 0;
    int32_t height = 0;
    unsigned char* data = nullptr;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glType = 0;
    uint8_t bpp = 0;
    uint8_t numberOfMipmaps = 0;
    bool hasAlpha = false;
    bool premultiplyAlpha = false;
    bool compressed = false;
    // How `data` (of `length` bytes) is freed when this record owns it (null: it does not).
    void (*release)(void* data, size_t length) = nullptr;
    // The decode budget the pixels hold until the script has them (or the load is dropped).
    pellum2d::ImageDecodeReservation reservation;

    ImageInfo() = default;
    ImageInfo(const ImageInfo&) = delete;
    ImageInfo& operator=(const ImageInfo&) = delete;
    ~ImageInfo() {
        if (release != nullptr && data != nullptr) {
            release(data, length);
        }
    }
};

// Decoded pixels (malloc memory): kept for the next pictures of the same size when the
// recycler has room.
void recyclePixels(void* data, size_t length) {
    pellum2d::PixelBufferRecycler::getInstance()->give(data, length);
}

} // namespace

namespace pellum2d {
namespace jsbinternal {

int decodeDataURL(const std::string& url, unsigned char** out) {
    *out = nullptr;
    const size_t marker = url.find("base64,");
    if (marker == std::string::npos) {
        return 0;
    }
    const size_t start = marker + 7;
    const size_t length = std::min<size_t>(url.size() - start, std::numeric_limits<unsigned int>::max());
    return pellum2d::base64Decode(reinterpret_cast<const unsigned char*>(url.data() + start),
                                  static_cast<unsigned int>(length), out);
}

unsigned char* expandToRGBA(const unsigned char* pixels, size_t pixelBytes, int width, int height, uint32_t glFormat,
                            uint32_t glType) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t sourceBytesPerPixel = 0;
    if ((glFormat == kGLAlpha || glFormat == kGLLuminance) && glType == kGLUnsignedByte) {
        sourceBytesPerPixel = 1;
    } else if (glFormat == kGLRGB && glType == kGLUnsignedByte) {
        sourceBytesPerPixel = 3;
    } else if (glFormat == kGLRGB && glType == kGLUnsignedShort565) {
        sourceBytesPerPixel = 2;
    } else if (glFormat == kGLLuminanceAlpha && glType == kGLUnsignedByte) {
        sourceBytesPerPixel = 2;
    } else {
        return nullptr;
    }
    // A decoder that delivered fewer bytes than its size promises must not be read past.
    if (pixelBytes / sourceBytesPerPixel < count) {
        return nullptr;
    }
    // Handed to a script like decoded pixels, and recycled like them.
    auto* out = pellum2d::allocatePixelBuffer(count * 4);
    if (out == nullptr) {
        return nullptr;
    }
    unsigned char* dst = out;
    const unsigned char* src = pixels;
    for (size_t i = 0; i < count; ++i, dst += 4) {
        if (glFormat == kGLAlpha || glFormat == kGLLuminance) {
            dst[0] = dst[1] = dst[2] = src[i];
            dst[3] = 255;
        } else if (glFormat == kGLRGB && sourceBytesPerPixel == 3) {
            dst[0] = src[i * 3];
            dst[1] = src[i * 3 + 1];
            dst[2] = src[i * 3 + 2];
            dst[3] = 255;
        } else if (glFormat == kGLRGB) {
            // 5-6-5 pixels are native-endian 16-bit words.
            uint16_t v = static_cast<uint16_t>(src[i * 2] | (src[i * 2 + 1] << 8));
            unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
            dst[0] = static_cast<unsigned char>((r * 255 + 15) / 31);
            dst[1] = static_cast<unsigned char>((g * 255 + 31) / 63);
            dst[2] = static_cast<unsigned char>((b * 255 + 15) / 31);
            dst[3] = 255;
        } else {
            dst[0] = dst[1] = dst[2] = src[i * 2];
            dst[3] = src[i * 2 + 1];
        }
    }
    return out;
}

} // namespace jsbinternal
} // namespace pellum2d

namespace {

// ---- image loading ----------------------------------------------------------------------------

// Main thread: hands the result of one load to its script callback.
void completeImageLoad(bool success, const std::shared_ptr<ImageInfo>& infoIn, const std::shared_ptr<Image>& imageIn,
                       const std::string& requestedPath, const std::string& errorMsg, uint64_t request) {
    std::shared_ptr<ImageInfo> info = infoIn;
    std::shared_ptr<Image> image = imageIn;
    auto& callbacks = pendingCallbacks();
    auto found = callbacks.find(request);
    if (found == callbacks.end()) {
        // The engine was cleaned up since the load began: its callback is gone with it.
        return;
    }
    se::Value callback = std::move(found->second);
    callbacks.erase(found);

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope scope(engine->_getIsolate());
    se::ValueArray args;
    if (success && info) {
        se::HandleObject result(se::Object::createPlainObject());
        if (!result.isEmpty()) {
            se::Value dataVal(se::Value::Null);
            if (info->data != nullptr && info->length > 0 && info->release != nullptr) {
                // The decoded bytes become the array buffer's store, freed when it is collected.
                se::HandleObject bytes(se::Object::createTypedArrayAdopting(se::Object::TypedArrayType::UINT8,
                                                                           info->data, info->length, info->release));
                info->data = nullptr;
                // The pixels are the script's now: other decodes may take their share.
                info->reservation.reset();
                if (!bytes.isEmpty()) {
                    dataVal.setObject(bytes.get());
                }
            }
            result->setProperty("data", dataVal);
            result->setProperty("width", se::Value(info->width));
            result->setProperty("height", se::Value(info->height));
            result->setProperty("premultiplyAlpha", se::Value(info->premultiplyAlpha));
            result->setProperty("bpp", se::Value(static_cast<int32_t>(info->bpp)));
            result->setProperty("hasAlpha", se::Value(info->hasAlpha));
            result->setProperty("compressed", se::Value(info->compressed));
            result->setProperty("numberOfMipmaps", se::Value(static_cast<int32_t>(info->numberOfMipmaps)));
            if (info->numberOfMipmaps > 0 && image) {
                se::HandleObject mipmaps(se::Object::createArrayObject(info->numberOfMipmaps));
                const pellum2d::MipmapLevel* levels = image->getMipmaps();
                for (uint32_t i = 0; !mipmaps.isEmpty() && i < info->numberOfMipmaps; ++i) {
                    se::HandleObject level(se::Object::createPlainObject());
                    if (level.isEmpty()) {
                        continue;
                    }
                    level->setProperty("offset", se::Value(levels[i].offset));
                    level->setProperty("length", se::Value(levels[i].length));
                    mipmaps->setArrayElement(i, se::Value(level.get()));
                }
                if (!mipmaps.isEmpty()) {
                    result->setProperty("mipmaps", se::Value(mipmaps.get()));
                }
            }
            result->setProperty("glFormat", se::Value(info->glFormat));
            result->setProperty("glInternalFormat", se::Value(info->glInternalFormat));
            result->setProperty("glType", se::Value(info->glType));
            args.push_back(se::Value(result.get(), true));
        }
        info.reset();
    } else {
        SE_REPORT_ERROR("initWithImageFile: %s failed!", requestedPath.c_str());
    }
    if (!errorMsg.empty()) {
        se::HandleObject error(se::Object::createPlainObject());
        if (!error.isEmpty()) {
            error->setProperty("errorMsg", se::Value(errorMsg));
            args.push_back(se::Value(error.get(), true));
        }
    }
    if (callback.isObject() && callback.toObject()->isFunction()) {
        callback.toObject()->call(args, nullptr);
    } else {
        pellum2d::log("jsb.loadImage: the callback for %s is not a function", requestedPath.c_str());
    }
    image.reset();
}

// A worker thread: decodes one picture and sends the result to the main thread.
void decodeImageOnWorker(const std::string& errorMsg, const std::string& fullPath,
                         std::shared_ptr<unsigned char> buffer, int imageBytes, const std::string& requestedPath,
                         uint64_t request, const std::shared_ptr<pellum2d::Scheduler>& scheduler) {
    std::shared_ptr<Image> image(new Image(), [](Image* img) { img->release(); });
    bool success = false;
    // Pictures decoded side by side share one memory budget: a burst waits here instead of
    // multiplying.
    pellum2d::ImageDecodeReservation reservation;
    if (errorMsg.empty()) {
        pellum2d::ImageDecodeBudgetScope budget(&reservation);
        if (!fullPath.empty()) {
            success = image->initWithImageFile(fullPath);
        } else {
            success = image->initWithImageData(buffer.get(), imageBytes);
            buffer.reset();
        }
    }
    std::shared_ptr<ImageInfo> info;
    if (success) {
        info = std::make_shared<ImageInfo>();
        info->reservation = std::move(reservation);
        const Image::PixelFormatInfo& format = image->getPixelFormatInfo();
        info->length = static_cast<uint32_t>(image->getDataLen());
        info->width = image->getWidth();
        info->height = image->getHeight();
        info->data = image->takeData();
        info->release = recyclePixels;
        info->glFormat = format.format;
        info->glInternalFormat = format.internalFormat;
        info->glType = format.type;
        info->bpp = static_cast<uint8_t>(image->getBitPerPixel());
        info->numberOfMipmaps = static_cast<uint8_t>(image->getNumberOfMipmaps());
        info->hasAlpha = image->hasAlpha();
        info->premultiplyAlpha = image->hasPremultipliedAlpha();
        info->compressed = image->isCompressed();

        if (info->glFormat != kGLRGBA && !info->compressed) {
            unsigned char* rgba = pellum2d::jsbinternal::expandToRGBA(
                info->data, static_cast<size_t>(std::max<ssize_t>(image->getDataLen(), 0)), info->width,
                info->height, info->glFormat, info->glType);
            recyclePixels(info->data, info->length);
            if (rgba == nullptr) {
                fprintf(stderr, "unknown image format");
                fflush(stderr);
                // Nothing to hand over: the script sees "data" null rather than a length with no bytes.
                info->length = 0;
            } else {
                info->length = static_cast<uint32_t>(static_cast<size_t>(info->width) * info->height * 4);
                // The widened bytes are 8 bits per channel whatever the source packing was.
                if (info->glType == kGLUnsignedShort565) {
                    info->glType = kGLUnsignedByte;
                }
            }
            info->data = rgba;
            info->hasAlpha = true;
            info->bpp = 32;
            info->glFormat = kGLRGBA;
            info->glInternalFormat = kGLRGBA;
        }
    }
    // The worker keeps no hold: the picture is released on the main thread.
    scheduler->performFunctionInPellumThread(
        [success, info = std::move(info), image = std::move(image), requestedPath, errorMsg, request]() {
            completeImageLoad(success, info, image, requestedPath, errorMsg, request);
        });
}

void dropLoadRequest(uint64_t request) {
    pendingCallbacks().erase(request);
}

DecodeStart makeDecodeStart(const std::string& requestedPath, uint64_t request) {
    return [requestedPath, request](const std::string& fullPath, ImageBytes buffer, int imageBytes,
                                    const std::string& errorMsg) {
        if (!g_decodersOpen) {
            dropLoadRequest(request);
            return;
        }
        std::shared_ptr<pellum2d::Scheduler> scheduler = Application::_scheduler;
        if (!scheduler) {
            pellum2d::log("jsb.loadImage: no scheduler to finish %s on the main thread", requestedPath.c_str());
            dropLoadRequest(request);
            return;
        }
        imageDecoders()->pushTask([errorMsg, fullPath, buffer, imageBytes, requestedPath, request, scheduler](int) {
            decodeImageOnWorker(errorMsg, fullPath, buffer, imageBytes, requestedPath, request, scheduler);
        });
    };
}

// The handler of a finished download, taken out of the table; empty when there is none.
DecodeStart takeDownloadHandler(const pellum2d::network::DownloadTask& task) {
    auto found = g_localDownloaderHandlers.find(task.identifier);
    if (found == g_localDownloaderHandlers.end()) {
        SE_REPORT_ERROR("Getting image from (%s), callback not found!!", task.requestURL.c_str());
        return DecodeStart();
    }
    DecodeStart handler = std::move(found->second);
    g_localDownloaderHandlers.erase(found);
    return handler;
}

pellum2d::network::Downloader* localDownloader() {
    if (g_localDownloader) {
        return g_localDownloader.get();
    }
    g_localDownloader = std::make_shared<pellum2d::network::Downloader>();
    g_localDownloader->onDataTaskSuccess = [](const pellum2d::network::DownloadTask& task,
                                              std::vector<unsigned char>& data) {
        if (data.empty() || data.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
            SE_REPORT_ERROR("Getting image from (%s) failed!", task.requestURL.c_str());
            return;
        }
        DecodeStart handler = takeDownloadHandler(task);
        if (!handler) {
            return;
        }
        // The body moves into the buffer the decoder reads; it is not copied.
        const int length = static_cast<int>(data.size());
        auto body = std::make_shared<std::vector<unsigned char>>(std::move(data));
        handler(std::string(), ImageBytes(body, body->data()), length, std::string());
    };
    g_localDownloader->onTaskError = [](const pellum2d::network::DownloadTask& task, int errorCode, int internalCode,
                                        const std::string& message) {
        SE_REPORT_ERROR("Getting image from (%s) failed!", task.requestURL.c_str());
        DecodeStart handler = takeDownloadHandler(task);
        if (handler) {
            handler(std::string(), nullptr, 0, message);
        }
    };
    return g_localDownloader.get();
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

} // namespace

bool jsb_global_load_image(const std::string& path, const se::Value& callbackVal) {
    if (path.empty()) {
        if (callbackVal.isObject() && callbackVal.toObject()->isFunction()) {
            callbackVal.toObject()->call(se::EmptyValueArray, nullptr);
        }
        return true;
    }

    const uint64_t request = g_nextLoadRequest++;
    {
        se::Value kept;
        if (callbackVal.isObject()) {
            kept.setObject(callbackVal.toObject(), true);
        } else {
            kept = callbackVal;
        }
        pendingCallbacks()[request] = std::move(kept);
    }
    DecodeStart decodeStart = makeDecodeStart(path, request);

    if (startsWith(path, "http://") || startsWith(path, "https://")) {
        std::string identifier = "jsb_loadimage_" + std::to_string(g_localDownloaderTaskId);
        ++g_localDownloaderTaskId;
        pellum2d::network::Downloader* downloader = localDownloader();
        // In the table before the task starts, so that an error reported at once finds it.
        g_localDownloaderHandlers.emplace(identifier, decodeStart);
        downloader->createDownloadDataTask(path, identifier);
        return true;
    }

    if (startsWith(path, "data:") && path.find("base64,") != std::string::npos) {
        unsigned char* decoded = nullptr;
        const int length = pellum2d::jsbinternal::decodeDataURL(path, &decoded);
        if (length > 0 && decoded != nullptr) {
            decodeStart(std::string(), ImageBytes(decoded, [](unsigned char* p) { free(p); }), length, std::string());
            return true;
        }
        free(decoded);
        dropLoadRequest(request);
        SE_REPORT_ERROR("Decode base64 image data failed!");
        return false;
    }

    FileUtils* fileUtils = FileUtils::getInstance();
    std::string fullPath = startsWith(path, "file://") ? fileUtils->fullPathForFilename(path.substr(7))
                                                       : fileUtils->fullPathForFilename(path);
    if (fullPath.empty()) {
        dropLoadRequest(request);
        SE_REPORT_ERROR("File (%s) doesn't exist!", path.c_str());
        return false;
    }
    decodeStart(fullPath, nullptr, 0, std::string());
    return true;
}

void jsb_open_image_loader() {
    g_threadPool.reset();
    g_decodersOpen = true;
    pellum2d::ImageDecodeBudget::getInstance()->open();
    pellum2d::PixelBufferRecycler::getInstance()->open();

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addBeforeCleanupHook([]() {
        g_decodersOpen = false;
        // Decodes waiting for memory give up, so that the pool's threads can be joined.
        pellum2d::ImageDecodeBudget::getInstance()->close();
        g_threadPool = nullptr;
        // Loads still under way can no longer reach this engine's scripts.
        pendingCallbacks().clear();
        pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
    });
    engine->addAfterCleanupHook([]() {
        // Every array buffer has been freed with the isolate: what they gave back goes too.
        pellum2d::PixelBufferRecycler::getInstance()->close();
    });
}
