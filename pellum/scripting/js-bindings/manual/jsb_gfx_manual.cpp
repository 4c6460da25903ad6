// Hand-written `gfx` bindings: device clear and uniforms, buffer set-up and uploads from typed
// arrays, frame-buffer set-up from an options object, and the vertex-format class (the buffers'
// field accessors are generated with their classes, tools/bindgen/tables/gfx.json). They follow the same calling convention and error texts as the
// generated bindings whose prototypes they extend.
#include "manual/jsb_gfx_manual.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "auto/jsb_gfx_auto.h"
#include "base/PMLog.h"
#include "manual/jsb_conversions.h"
#include "manual/jsb_precondition.h"
#include "math/PMColor.h"
#include "renderer/gfx/PMGfx.h"

using pellum2d::renderer::DeviceGraphics;
using pellum2d::renderer::FrameBuffer;
using pellum2d::renderer::IndexBuffer;
using pellum2d::renderer::IndexFormat;
using pellum2d::renderer::RenderTarget;
using pellum2d::renderer::Usage;
using pellum2d::renderer::VertexBuffer;
using pellum2d::renderer::VertexFormat;

// Adds hand-written members to the prototypes of the generated gfx classes and creates the class
// VertexFormatNative. A member call takes its native object from the se::State, converts the
// script arguments and passes them to the renderer object. Device clear, setUniform and the frame
// buffer's init look at the native object again after steps that may have run script. Both buffer
// classes share templates for init, update and self, and their init also leaves a callback that
// reads later data from the script object. jsb_register_gfx_manual installs it all and needs the
// generated prototypes to exist first.
se::Object* __jsb_pellum2d_renderer_VertexFormat_proto = nullptr;
se::Class* __jsb_pellum2d_renderer_VertexFormat_class = nullptr;

namespace {

// The bytes of a typed array, in place (valid until the next call into script).
bool typedArrayBytes(const se::Value& value, uint8_t** data, size_t* length) {
    *data = nullptr;
    *length = 0;
    // The type test comes before the fetch, so a plain array or a number gives false with the
    // outputs still null and zero.
    return value.isObject() && value.toObject()->isTypedArray() &&
           value.toObject()->getTypedArrayData(data, length);
}

// The buffer's data callback reads "_data" from the buffer's script object. It finds that
// object through the native-pointer map on every call instead of holding it, so it neither
// keeps the object alive nor reaches it once it has been collected.
template <typename Buffer>
void setFetchDataCallback(Buffer* buffer) {
    void* key = buffer;
    buffer->setFetchDataCallback([key](size_t* bytes) -> uint8_t* {
        *bytes = 0;
        // No entry means that no script object stands for this buffer at the moment; the caller
        // then gets null and zero bytes.
        auto iter = se::NativePtrToObjectMap::find(key);
        if (iter == se::NativePtrToObjectMap::end()) {
            return nullptr;
        }
        se::Value data;
        // The property is read anew on each fetch, so a typed array that script assigned to it
        // since the last one is picked up.
        if (!iter->second->getProperty("_data", &data) || !data.isObject()) {
            return nullptr;
        }
        uint8_t* ptr = nullptr;
        size_t length = 0;
        if (!data.toObject()->getTypedArrayData(&ptr, &length)) {
            return nullptr;
        }
        *bytes = length;
        // The local value ends with this return. What keeps the array alive for the caller is the
        // script object's own property, not this callback.
        return ptr;
    });
}

// The arguments both buffer inits share, read without failing.
struct BufferInitArgs {
    // Null when the first argument does not convert to a device.
    DeviceGraphics* device = nullptr;
    uint16_t usage = 0;
    // Points into the script's typed array and is not owned here; null when the fourth argument is
    // no typed array.
    uint8_t* data = nullptr;
    size_t length = 0;
    // The number script passes as fifth argument, separate from length, which counts the bytes of
    // the array.
    uint32_t count = 0;
};

// Needs five arguments: positions 0, 2, 3 and 4 are read without a size test, so initBuffer checks
// the count first. Position 1, the format, is left to the caller because the two buffers read it
// differently.
BufferInitArgs readBufferInitArgs(const se::ValueArray& args) {
    BufferInitArgs out;
    // The reset makes a failed conversion count as no device, whatever the conversion left in the
    // field.
    if (!seval_to_native_ptr(args[0], &out.device)) {
        out.device = nullptr;
    }
    // The result is dropped here and for the count below: an argument that does not convert does
    // not stop the init.
    seval_to_uint16(args[2], &out.usage);
    if (args[3].isObject()) {
        typedArrayBytes(args[3], &out.data, &out.length);
    }
    seval_to_uint32(args[4], &out.count);
    return out;
}

// Shared by both buffers' update(offset, typedArray).
template <typename Buffer>
bool updateBuffer(Buffer* cobj, const se::ValueArray& args) {
    size_t argc = args.size();
    if (argc != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
        return false;
    }
    uint32_t offset = 0;
    SE_PRECONDITION2(seval_to_uint32(args[0], &offset), false, "Convert arg0 offset failed!");
    SE_PRECONDITION2(args[1].isObject(), false, "arg1 isn't an object!");
    se::Object* array = args[1].toObject();
    SE_PRECONDITION2(array->isTypedArray(), false, "arg1 isn't a typed array!");
    uint8_t* data = nullptr;
    size_t length = 0;
    // The bytes are fetched after the offset is converted, because the pointer holds only until
    // the next call into script.
    SE_PRECONDITION2(array->getTypedArrayData(&data, &length), false, "get typed array data failed!");
    // The length is in bytes whatever the element type: a Float32Array of 6 elements passes 24.
    cobj->update(offset, data, length);
    return true;
}


// init(device, format, usage, data, count) of either buffer; `init` reads the format, which
// differs between them, and calls the buffer's own init.
template <typename Buffer, typename Init>
bool initBuffer(se::State& s, const char* function, Init init) {
    auto* cobj = static_cast<Buffer*>(s.nativeThisObject());
    // The binding hands in its own name, since __FUNCTION__ inside this template would name
    // initBuffer in the error text.
    JSB_PRECONDITION_IN(function, cobj, "%s : Invalid Native Object", function);
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc != 5) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 5);
        return false;
    }
    // The argument struct is a temporary that lives until this call has returned, so the lambdas
    // can take it by reference but must not keep that reference.
    init(cobj, args, readBufferInitArgs(args));
    // Set once init has used the data argument; later fetches go to the _data property and not to
    // that argument.
    setFetchDataCallback(cobj);
    return true;
}

// self(): the buffer's native address as a number. A missing native object is reported with
// the location line alone.
template <typename Buffer>
bool selfAddress(se::State& s, const char* function) {
    auto* cobj = static_cast<Buffer*>(s.nativeThisObject());
    if (cobj == nullptr) {
        jsb_report_location(__FILE__, __LINE__, function);
        return false;
    }
    // A double holds whole numbers exactly up to 2 to the power 53, so an address below that
    // reaches script unchanged. The number is only a value and does not keep the buffer alive.
    s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(cobj)));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Device

// The device's script object loses its native pointer when the device ends (also when native
// code ends it), so that later calls on it report an invalid native object.
static void detachDeviceScriptObject(DeviceGraphics* device) {
    // Reached through the destroy hook that jsb_register_gfx_manual sets, not through a script
    // call, so the native pointer is all it has to find the script object by.
    se::NativePtrToObjectMap::detach(device);
}

// Builds the clear flags from the keys found in the options object. A key switches its part on
// even when its value cannot be used; the default then stays, which is black, depth 1 or stencil
// 0. For example, {depth: 0.5} gives CLEAR_DEPTH alone with depth 0.5, and an empty object leaves
// the flags at CLEAR_NONE.
static bool js_gfx_DeviceGraphics_clear(se::State& s) {
    auto* cobj = static_cast<DeviceGraphics*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_gfx_DeviceGraphics_clear : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
        return false;
    }
    // Anything but an options object is refused rather than read as one.
    SE_PRECONDITION2(args[0].isObject(), false, "js_gfx_DeviceGraphics_clear : Error processing arguments");
    se::Object* options = args[0].toObject();

    pellum2d::Color4F color = pellum2d::Color4F::BLACK;
    double depth = 1.0;
    int32_t stencil = 0;
    uint8_t flags = pellum2d::renderer::CLEAR_NONE;
    se::Value value;

    // The flag is set before the value is looked at, so a color that is no array is logged and the
    // color buffer is still cleared, to black.
    if (options->getProperty("color", &value)) {
        flags |= pellum2d::renderer::CLEAR_COLOR;
        if (value.isObject() && value.toObject()->isArray()) {
            se::Object* channels = value.toObject();
            uint32_t length = 0;
            // An array of another length is passed over without a message: [1, 0, 0] clears to
            // black, not to red.
            if (channels->getArrayLength(&length) && length == 4) {
                float* targets[4] = {&color.r, &color.g, &color.b, &color.a};
                se::Value element;
                for (uint32_t i = 0; i < 4; ++i) {
                    // A channel that is not a number keeps its value from black, so [1, "x", 0, 1]
                    // sets red, blue and alpha and leaves green alone.
                    if (channels->getArrayElement(i, &element) && element.isNumber()) {
                        *targets[i] = element.toFloat();
                    }
                }
            }
        } else {
            SE_LOGE("Invalid clear color flag!\n");
        }
    }
    if (options->getProperty("depth", &value)) {
        flags |= pellum2d::renderer::CLEAR_DEPTH;
        if (value.isNumber()) {
            depth = value.toNumber();
        }
    }
    if (options->getProperty("stencil", &value)) {
        flags |= pellum2d::renderer::CLEAR_STENCIL;
        if (value.isNumber()) {
            stencil = value.toInt32();
        }
    }
    // The options' getters may have run script that ended the device.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_gfx_DeviceGraphics_clear : Invalid Native Object");
    // The native clear runs once, after all options are read, so a failed check above leaves the
    // buffers as they were.
    cobj->clear(flags, &color, depth, stencil);
    return true;
}
// The macro makes the Registry function that jsb_register_gfx_manual gives to the prototype, so
// each binding needs this line after its definition.
SE_BIND_FUNC(js_gfx_DeviceGraphics_clear)

static bool js_gfx_DeviceGraphics_setUniform(se::State& s) {
    auto* cobj = static_cast<DeviceGraphics*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_gfx_DeviceGraphics_setUniform : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
        return false;
    }
    std::string name;
    SE_PRECONDITION2(seval_to_std_string(args[0], &name), false, "Convert uniform name failed!");
    // The conversion may have run script that ended the device.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_gfx_DeviceGraphics_setUniform : Invalid Native Object");
    // The device's setters take this hash in place of the name, so it must come from the same
    // nameHash that the renderer uses.
    const size_t hashName = pellum2d::renderer::nameHash(name);
    const se::Value& value = args[1];
    // The script type picks the setter: 0.5 goes out as a float, true as the integer 1, a typed
    // array as a block of bytes. Any other value, such as a string or a plain array, sets nothing
    // and the call still succeeds.
    if (value.isNumber()) {
        cobj->setUniformf(hashName, value.toFloat());
    } else if (value.isBoolean()) {
        cobj->setUniformi(hashName, value.toBoolean() ? 1 : 0);
    } else if (value.isObject()) {
        uint8_t* data = nullptr;
        size_t length = 0;
        // Whatever the array's element type, its bytes are one float uniform record.
        if (typedArrayBytes(value, &data, &length)) {
            // The length is in bytes, so a 4 by 4 matrix in a Float32Array passes 64 here.
            cobj->setUniform(hashName, data, length, pellum2d::renderer::UniformElementType::FLOAT, 1);
        }
    }
    return true;
}
SE_BIND_FUNC(js_gfx_DeviceGraphics_setUniform)

// ---------------------------------------------------------------------------------------------
// VertexBuffer

static bool js_gfx_VertexBuffer_init(se::State& s) {
    // The lambda runs inside initBuffer, after the native object and the argument count are
    // checked, so args[1] can be read without a test.
    return initBuffer<VertexBuffer>(s, __FUNCTION__, [](VertexBuffer* cobj, const se::ValueArray& args,
                                                        const BufferInitArgs& in) {
        // Only a VertexFormatNative object gives a format; anything else gives none.
        VertexFormat* format = nullptr;
        if (!seval_to_native_ptr(args[1], &format)) {
            format = nullptr;
        }
        // The usage number is cast as it stands, so script has to pass one of the values of Usage.
        cobj->init(in.device, format, static_cast<Usage>(in.usage), in.data, in.length, in.count);
    });
}
SE_BIND_FUNC(js_gfx_VertexBuffer_init)

static bool js_gfx_VertexBuffer_update(se::State& s) {
    auto* cobj = static_cast<VertexBuffer*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_gfx_VertexBuffer_update : Invalid Native Object");
    // Only the native object is tested here; updateBuffer checks the argument count and types for
    // both buffer classes.
    return updateBuffer(cobj, s.args());
}
SE_BIND_FUNC(js_gfx_VertexBuffer_update)

static bool js_gfx_VertexBuffer_self(se::State& s) { return selfAddress<VertexBuffer>(s, __FUNCTION__); }
SE_BIND_FUNC(js_gfx_VertexBuffer_self)

// ---------------------------------------------------------------------------------------------
// IndexBuffer

static bool js_gfx_IndexBuffer_init(se::State& s) {
    return initBuffer<IndexBuffer>(s, __FUNCTION__, [](IndexBuffer* cobj, const se::ValueArray& args,
                                                       const BufferInitArgs& in) {
        // An index format arrives as a plain number, where a vertex format is a native object.
        // This is the difference for which initBuffer takes a lambda.
        uint16_t format = 0;
        seval_to_uint16(args[1], &format);
        cobj->init(in.device, static_cast<IndexFormat>(format), static_cast<Usage>(in.usage), in.data,
                   in.length, in.count);
    });
}
SE_BIND_FUNC(js_gfx_IndexBuffer_init)

static bool js_gfx_IndexBuffer_update(se::State& s) {
    auto* cobj = static_cast<IndexBuffer*>(s.nativeThisObject());
    if (cobj == nullptr) {
        jsb_report_location(__FILE__, __LINE__, __FUNCTION__);
        return false;
    }
    return updateBuffer(cobj, s.args());
}
SE_BIND_FUNC(js_gfx_IndexBuffer_update)

static bool js_gfx_IndexBuffer_self(se::State& s) { return selfAddress<IndexBuffer>(s, __FUNCTION__); }
SE_BIND_FUNC(js_gfx_IndexBuffer_self)

// ---------------------------------------------------------------------------------------------
// FrameBuffer

static bool js_gfx_FrameBuffer_init(se::State& s) {
    auto* cobj = static_cast<FrameBuffer*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_gfx_FrameBuffer_init : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 4);
        return false;
    }
    DeviceGraphics* device = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    bool ok = true;
    // Each conversion runs even when an earlier one failed; the results are gathered in ok and
    // share one error message.
    ok &= seval_to_native_ptr(args[0], &device);
    ok &= seval_to_uint16(args[1], &width);
    ok &= seval_to_uint16(args[2], &height);
    SE_PRECONDITION2(ok, false, "js_gfx_FrameBuffer_init : Error processing arguments");
    // Tested ahead of the native init, so a call without an options object leaves the frame buffer
    // untouched.
    SE_PRECONDITION2(args[3].isObject(), false, "options argument isn't an object!");
    se::Object* options = args[3].toObject();

    // Runs before any option is read, so the plain device pointer is used before an option's
    // getter can run script. Script receives this result; the targets set below do not change it.
    s.rval().setBoolean(cobj->init(device, width, height));

    // Each target is held for the call with its script value: reading a later option runs script
    // (getters) that may drop a target read before and collect, or free the frame buffer. All are
    // read first, then looked at again, then given to the frame buffer.
    auto toTarget = [](const se::Value& value) {
        RenderTarget* target = nullptr;
        // The held conversion is what seval_held_natives_live checks further down; a plain pointer
        // conversion would leave that check without these targets.
        if (!seval_to_held_native_ptr(value, &target)) {
            target = nullptr;
        }
        return target;
    };
    se::Value value;
    // Positions are attachment points: an array with holes is not read (filling them would take
    // work as large as the length a script set).
    std::vector<RenderTarget*> colors;
    // Stays false for a missing, empty or unreadable list, and setColorBuffers is then not called
    // at all.
    bool setColors = false;
    if (options->getProperty("colors", &value) && value.isObject() && value.toObject()->isArray()) {
        uint32_t length = 0;
        const DenseArrayRead read = readDenseArray(
            value,
            [&](const se::Value& element) {
                // A value that gives no target is stored as null rather than skipped, so later
                // entries keep their attachment points: [a, {}, b] becomes a, null, b.
                colors.push_back(toTarget(element));
                return true;
            },
            &length);
        // Holes do not fail the call: the color list is dropped after the log line, and the single
        // targets are still read and set.
        if (read == DenseArrayRead::Holes) {
            SE_LOGE("FrameBuffer colors: an array of length %u with holes is not read\n", length);
        }
        setColors = read == DenseArrayRead::Read && length >= 1;
    }
    // The single targets, in the order the frame buffer takes them.
    static const char* const kSingleKeys[3] = {"depth", "stencil", "depthStencil"};
    // Two arrays are needed because null has a meaning of its own: an object that is no render
    // target is present with a null target, and its setter is called with null. An absent key, or
    // a value that is not an object, leaves its setter uncalled.
    RenderTarget* singles[3] = {};
    bool present[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (options->getProperty(kSingleKeys[i], &value) && value.isObject()) {
            present[i] = true;
            singles[i] = toTarget(value);
        }
    }
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_gfx_FrameBuffer_init : Invalid Native Object");
    // One dead target refuses them all, so the frame buffer never gets part of the list. The
    // native init has already run by then.
    SE_PRECONDITION2(seval_held_natives_live(), false, "js_gfx_FrameBuffer_init : Error processing arguments");
    // Script has had its last turn above, so the raw pointers checked there can be handed over one
    // after another.
    if (setColors) {
        cobj->setColorBuffers(colors);
    }
    if (present[0]) {
        cobj->setDepthBuffer(singles[0]);
    }
    if (present[1]) {
        cobj->setStencilBuffer(singles[1]);
    }
    if (present[2]) {
        cobj->setDepthStencilBuffer(singles[2]);
    }
    return true;
}
SE_BIND_FUNC(js_gfx_FrameBuffer_init)

// ---------------------------------------------------------------------------------------------
// VertexFormatNative

static bool js_pellum2d_renderer_VertexFormat_finalize(se::State& s) {
    auto* cobj = static_cast<VertexFormat*>(s.nativeThisObject());
    // Gives up the reference that the constructor's new left with the script object.
    cobj->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_pellum2d_renderer_VertexFormat_finalize)

static bool js_gfx_VertexFormat_constructor(se::State& s) {
    se::Object* thisObject = s.thisObject();
    const auto& args = s.args();
    size_t argc = args.size();
    bool ok = true;
    if (argc == 1) {
        std::vector<VertexFormat::Info> infos;
        const se::Value& elements = args[0];
        // A single argument that is no array is accepted and gives a format without elements.
        if (elements.isObject() && elements.toObject()->isArray()) {
            // normalize carries over: an element without it takes the one before it.
            bool normalize = false;
            se::Value field;
            elements.toObject()->forEachArrayElement([&](uint32_t, const se::Value& element) {
                // An element that is no object adds no entry, so the format can have fewer
                // elements than the script array.
                if (!element.isObject()) {
                    return true;
                }
                se::Object* desc = element.toObject();
                // Name, type and num start afresh for each element, so a missing one means an
                // empty name or zero and not the value of the element before.
                std::string name;
                uint16_t type = 0;
                uint32_t num = 0;
                if (desc->getProperty("name", &field)) {
                    seval_to_std_string(field, &name);
                }
                if (desc->getProperty("type", &field)) {
                    seval_to_uint16(field, &type);
                }
                if (desc->getProperty("num", &field)) {
                    seval_to_uint32(field, &num);
                }
                // When three elements give true, nothing and false, their entries get true, true
                // and false.
                if (desc->getProperty("normalize", &field)) {
                    seval_to_boolean(field, &normalize);
                }
                infos.emplace_back(name, type, num, normalize);
                return true;
            });
        }
        auto* format = new (std::nothrow) VertexFormat(infos);
        // From here on the format belongs to the script object, and the finalizer releases it.
        thisObject->setPrivateData(format);
    } else {
        SE_LOGE("[ERROR] (" __FILE__ ", " SE_STR(__LINE__) "): wrong number of arguments: %d\n", (int)argc);
        // The object gets no native format in this case, but the _ctor call below still runs
        // before false is returned.
        ok = false;
    }

    se::Value ctorVal;
    // An optional script-side constructor, called with the same arguments. It comes after
    // setPrivateData, so with one argument it can already use the native format through this
    // object.
    if (thisObject->getProperty("_ctor", &ctorVal) && ctorVal.isObject() && ctorVal.toObject()->isFunction()) {
        ctorVal.toObject()->call(args, thisObject);
    }
    return ok;
}
SE_BIND_CTOR(js_gfx_VertexFormat_constructor, __jsb_pellum2d_renderer_VertexFormat_class,
             js_pellum2d_renderer_VertexFormat_finalize)

bool js_register_gfx_VertexFormat(se::Object* obj) {
    auto* cls = se::Class::create("VertexFormatNative", obj, nullptr, js_gfx_VertexFormat_constructorRegistry);
    if (cls == nullptr) {
        pellum2d::log("js_register_gfx_VertexFormat: the script class VertexFormatNative could not be created");
        return false;
    }
    cls->defineFinalizeFunction(js_pellum2d_renderer_VertexFormat_finalizeRegistry);
    cls->install();
    // Ties the C++ type to this script class, so that code which has only the type can find the
    // class.
    JSBClassType::registerClass<VertexFormat>(cls);
    // The two globals are filled only after the class was created; when creation fails they keep
    // the values they had.
    __jsb_pellum2d_renderer_VertexFormat_proto = cls->getProto();
    __jsb_pellum2d_renderer_VertexFormat_class = cls;
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

// ---------------------------------------------------------------------------------------------

bool jsb_register_gfx_manual(se::Object* global) {
    se::Value nsVal;
    if (!global->getProperty("gfx", &nsVal) || !nsVal.isObject()) {
        se::HandleObject jsobj(se::Object::createPlainObject());
        if (jsobj.isEmpty()) {
            return false;
        }
        // nsVal has to take hold of the new object here, because the handle ends with this block
        // and ns is read from nsVal afterwards.
        nsVal.setObject(jsobj);
        global->setProperty("gfx", nsVal);
    }
    se::Object* ns = nsVal.toObject();
    // The new class goes on the namespace object, while the other additions go straight to
    // prototypes and do not need ns.
    if (!js_register_gfx_VertexFormat(ns)) {
        return false;
    }

    se::Object* deviceProto = __jsb_pellum2d_renderer_DeviceGraphics_proto;
    se::Object* vertexProto = __jsb_pellum2d_renderer_VertexBuffer_proto;
    se::Object* indexProto = __jsb_pellum2d_renderer_IndexBuffer_proto;
    se::Object* frameProto = __jsb_pellum2d_renderer_FrameBuffer_proto;
    // These globals are filled by the generated registration, which therefore has to run first.
    // All four are tested before any function is defined, so a failure extends none of them;
    // VertexFormatNative is already registered by then.
    if (deviceProto == nullptr || vertexProto == nullptr || indexProto == nullptr || frameProto == nullptr) {
        pellum2d::log("jsb_register_gfx_manual: the generated gfx classes are not registered");
        return false;
    }

    DeviceGraphics::setDestroyHook(detachDeviceScriptObject);
    // Functions defined on a prototype are found through it by each object of the class, including
    // those created earlier.
    deviceProto->defineFunction("clear", js_gfx_DeviceGraphics_clearRegistry);
    deviceProto->defineFunction("setUniform", js_gfx_DeviceGraphics_setUniformRegistry);

    vertexProto->defineFunction("init", js_gfx_VertexBuffer_initRegistry);
    vertexProto->defineFunction("update", js_gfx_VertexBuffer_updateRegistry);
    vertexProto->defineFunction("self", js_gfx_VertexBuffer_selfRegistry);

    indexProto->defineFunction("init", js_gfx_IndexBuffer_initRegistry);
    indexProto->defineFunction("update", js_gfx_IndexBuffer_updateRegistry);
    indexProto->defineFunction("self", js_gfx_IndexBuffer_selfRegistry);

    frameProto->defineFunction("init", js_gfx_FrameBuffer_initRegistry);

    // Drops an exception that registration may have left pending, so that it does not show up in a
    // later, unrelated script call.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
