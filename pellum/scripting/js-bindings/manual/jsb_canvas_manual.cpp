// Canvas properties and callbacks on the prototype of jsb.CanvasRenderingContext2D. Their error
// reports name each accessor and carry a fixed line per member, so that a script author can
// tell from the report which property failed.
#include "jsb_canvas_manual.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "auto/jsb_canvas_auto.h"
#include "canvas/PMCanvasRenderingContext2D.h"
#include "jsb_conversions.h"
#include "jsb_script_function.h"
#include "jswrapper/SeApi.h"

namespace {

using pellum2d::CanvasRenderingContext2D;

// Both reporters print this path, while the line numbers beside it are passed in as fixed numbers
// by the callers.
const char* const kSource = __FILE__;

// The location header, the message (without line end) and the failed-to-invoke line.
void reportFailure(const char* function, int line, const char* message, int invokeLine) {
    // Three log calls make one report. For lineWidth without a native object the header says Line:
    // 404 and Function: js_cls_get_lineWidth, and the last line repeats the name with 404 as the
    // location.
    SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", kSource, line, function);
    SE_LOGE("%s", message);
    SE_LOGE("[ERROR] Failed to invoke %s, location: %s:%d\n", function, kSource, invokeLine);
}

// Unlike reportFailure this form has no header, so the function's name comes in its second line. A
// lineWidth setter called with two arguments logs 2 against an expected 1, at 404 in both lines.
void reportWrongCount(const char* function, int line, int argc, int expected, int invokeLine) {
    SE_LOGE("[ERROR] (%s, %d): wrong number of arguments: %d, was expecting %d\n", kSource, line, argc, expected);
    SE_LOGE("[ERROR] Failed to invoke %s, location: %s:%d\n", function, kSource, invokeLine);
}

// The bodies return true after reporting a failure themselves: the report must carry the
// member's fixed line rather than the line of the wrapper.

void setResult(float value, se::Value* rval) {
    // Which overload runs follows from the type of the field that getProperty reads, so a field of
    // a new type needs an overload here.
    rval->setFloat(value);
}

void setResult(const std::string& value, se::Value* rval) {
    rval->setString(value);
}

// Reads the field straight through a member pointer fixed at compile time, with no native getter
// in between. Without a native object the script gets whatever rval held before, since nothing is
// written to it.
template <typename T, T CanvasRenderingContext2D::*Field>
bool getProperty(se::State& s, const char* function, int line) {
    auto* cobj = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (cobj == nullptr) {
        // The text is the same for each property, with #cls and #property printed literally; the
        // property is named by the function argument.
        reportFailure(function, line, "js_#cls_get_#property : Invalid Native Object", line);
        return true;
    }
    setResult(cobj->*Field, &s.rval());
    return true;
}

// The steps must keep this order: native object, argument count, conversion, a second look at the
// native object, then the setter. T and Arg are separate because a string is converted into a
// local std::string but handed to the setter as a const reference.
template <typename T, typename Arg, bool (*Convert)(const se::Value&, T*),
          void (CanvasRenderingContext2D::*Setter)(Arg)>
bool setProperty(se::State& s, const char* function, int line) {
    auto* cobj = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (cobj == nullptr) {
        reportFailure(function, line, "js_#cls_set_#property : Invalid Native Object", line);
        return true;
    }
    const auto& args = s.args();
    if (args.size() != 1) {
        reportWrongCount(function, line, static_cast<int>(args.size()), 1, line);
        return true;
    }
    T value{};
    // The conversion writes to a local, so a value that does not convert leaves the canvas
    // property as it was.
    if (!Convert(args[0], &value)) {
        reportFailure(function, line, "js_#cls_set_#property : Error processing arguments", line);
        return true;
    }
    // Converting the value may have run script that freed the context.
    if (!s.nativeThisStillLive()) {
        reportFailure(function, line, "js_#cls_set_#property : Invalid Native Object", line);
        return true;
    }
    (cobj->*Setter)(value);
    return true;
}

// One accessor pair: T is the field's type, Arg the native setter's parameter.
#define PM_CANVAS_PROPERTY(T, Arg, convert, property, field, line)                                            \
    bool js_cls_get_##property(se::State& s) {                                                         \
        return getProperty<T, &CanvasRenderingContext2D::field>(s, "js_cls_get_" #property, line); \
    }                                                                                                  \
    SE_BIND_PROP_GET(js_cls_get_##property)                                                            \
    bool js_cls_set_##property(se::State& s) {                                                         \
        return setProperty<T, Arg, convert, &CanvasRenderingContext2D::set_##property>(                 \
            s, "js_cls_set_" #property, line);                                                         \
    }                                                                                                  \
    SE_BIND_PROP_SET(js_cls_set_##property)

// The field is given apart from the property because the names do not map one way: lineWidth is
// stored in _lineWidth, but _width is stored in _width.
#define PM_CANVAS_FLOAT_PROPERTY(property, field, line) \
    PM_CANVAS_PROPERTY(float, float, seval_to_float, property, field, line)
// Here the field name is made by putting an underscore before the property, so lineJoin reads
// _lineJoin. A string property whose field is named otherwise cannot use this macro.
#define PM_CANVAS_STRING_PROPERTY(property, line) \
    PM_CANVAS_PROPERTY(std::string, const std::string&, seval_to_std_string, property, _##property, line)

// The last number is the fixed line that reports carry for both accessors of the property. The
// property name is pasted after js_cls_get_, which gives _width a double underscore in
// js_cls_get__width; the registration below must spell it the same way.
PM_CANVAS_FLOAT_PROPERTY(_width, _width, 402)
PM_CANVAS_FLOAT_PROPERTY(_height, _height, 403)
PM_CANVAS_FLOAT_PROPERTY(lineWidth, _lineWidth, 404)
PM_CANVAS_STRING_PROPERTY(lineJoin, 405)
PM_CANVAS_STRING_PROPERTY(lineCap, 406)
PM_CANVAS_STRING_PROPERTY(font, 407)
PM_CANVAS_STRING_PROPERTY(textAlign, 408)
PM_CANVAS_STRING_PROPERTY(textBaseline, 409)
PM_CANVAS_STRING_PROPERTY(fillStyle, 410)
PM_CANVAS_STRING_PROPERTY(strokeStyle, 411)
PM_CANVAS_STRING_PROPERTY(globalCompositeOperation, 412)

#undef PM_CANVAS_PROPERTY
#undef PM_CANVAS_FLOAT_PROPERTY
#undef PM_CANVAS_STRING_PROPERTY

// The script function of one canvas's hand-over. It holds the canvas's script object without a
// reference (the native canvas, and with it this holder, dies in that object's finalizer) and
// the function as keepFunction gives it: attached to the canvas object, or rooted here while
// the canvas keeps this callback.
class BufferUpdatedFunction {
public:
    // canvas must not be null, which the callback setter checks before it makes a holder.
    BufferUpdatedFunction(se::Object* canvas, se::Object* func)
        : _canvas(canvas), _func(pellum2d::jsbinternal::keepFunction(canvas, func)) {}
    BufferUpdatedFunction(const BufferUpdatedFunction&) = delete;
    BufferUpdatedFunction& operator=(const BufferUpdatedFunction&) = delete;

    // Runs inside the native call that hands the bitmap over. It takes the bytes out of data,
    // wraps them in a script array and calls the function with the canvas object as this.
    void operator()(pellum2d::Data& data) const {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // Leaving here happens before takeBuffer, so the bytes stay with data.
        if (!engine->isValid() || engine->isGarbageCollecting()) {
            return;
        }
        // An exception left pending from earlier work must not be taken for a failure of this
        // call.
        engine->clearException();
        v8::HandleScope hs(engine->_getIsolate());
        se::ValueArray args;
        args.emplace_back();
        // The script's array takes the bitmap's bytes over: a large canvas is not copied again.
        ssize_t size = 0;
        // From here on data no longer owns the bytes; the script array's release function has to
        // free them.
        unsigned char* bytes = data.takeBuffer(&size);
        // The release function uses free, so the buffer must come from malloc or its relatives. A
        // null buffer makes an empty handle instead of an array of length zero.
        se::HandleObject array(bytes == nullptr ? nullptr
                                                : se::Object::createTypedArrayAdopting(
                                                      se::Object::TypedArrayType::UINT8, bytes,
                                                      static_cast<size_t>(size),
                                                      [](void* memory, size_t) { free(memory); }));
        // The function is still called when there is no array, with null as its argument, so the
        // script must be ready for that.
        if (array.isEmpty()) {
            args[0].setNull();
        } else {
            // The second argument keeps the new array rooted while args holds it, since the call
            // can allocate and start a collection.
            args[0].setObject(array, true);
        }
        se::Value ignored;
        // What the function throws ends here: the drawing call that handed the bitmap over
        // returns normally to its own script.
        v8::TryCatch tryCatch(engine->_getIsolate());
        if (!_func.toObject()->call(args, _canvas, &ignored)) {
            // The exception is dropped in both places that may hold it, the local TryCatch and the
            // engine's own state.
            tryCatch.Reset();
            engine->clearException();
        }
    }

private:
    se::Object* _canvas;
    se::Value _func;
};

// A function sets the callback and a value of another kind, such as null, removes it. The argument
// itself is required: a call with none is reported as a wrong count and leaves the present
// callback in place.
bool js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback(se::State& s) {
    static const char* const function = "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback";
    auto* cobj = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (cobj == nullptr) {
        reportFailure(function, 422, "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback : Invalid Native Object",
                      471);
        return true;
    }
    const auto& args = s.args();
    if (args.size() != 1) {
        reportWrongCount(function, 468, static_cast<int>(args.size()), 1, 471);
        return true;
    }
    se::Object* canvas = s.thisObject();
    if (canvas != nullptr && args[0].isObject() && args[0].toObject()->isFunction()) {
        se::Object* func = args[0].toObject();
        // The holder cannot be copied but the lambda has to be copyable, so its copies share one
        // holder through the pointer. The holder goes when the last copy goes, for example once
        // the canvas has dropped a replaced callback.
        auto holder = std::make_shared<BufferUpdatedFunction>(canvas, func);
        cobj->setCanvasBufferUpdatedCallback([holder](pellum2d::Data& data) { (*holder)(data); });
    } else {
        cobj->setCanvasBufferUpdatedCallback(nullptr);
    }
    return true;
}
SE_BIND_FUNC(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback)

bool js_CanvasRenderingContext2D_setPremultiply(se::State& s) {
    static const char* const function = "js_CanvasRenderingContext2D_setPremultiply";
    auto* cobj = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (cobj == nullptr) {
        reportFailure(function, 476, "js_CanvasRenderingContext2D_setPremultiply : Invalid Native Object", 490);
        return true;
    }
    const auto& args = s.args();
    if (args.size() != 1) {
        reportWrongCount(function, 487, static_cast<int>(args.size()), 1, 490);
        return true;
    }
    bool premultiply = false;
    // The value is judged by seval_to_boolean: a non-empty string or an object gives true, null
    // and undefined give false. That conversion runs no script, so no second look at the native
    // object is needed before the call below.
    if (!seval_to_boolean(args[0], &premultiply)) {
        reportFailure(function, 483, "js_CanvasRenderingContext2D_setPremultiply : Error processing arguments", 490);
        return true;
    }
    cobj->setPremultiply(premultiply);
    return true;
}
SE_BIND_FUNC(js_CanvasRenderingContext2D_setPremultiply)

} // namespace

bool jsb_register_canvas_manual(se::Object* global) {
    se::Object* proto = __jsb_pellum2d_CanvasRenderingContext2D_proto;
    if (proto == nullptr) {
        return true;
    }
    // These sit on the prototype, so the context objects share one set of accessors and each call
    // finds its own canvas through nativeThisObject. The Registry names come from the binding
    // macros above.
    proto->defineProperty("_width", js_cls_get__widthRegistry, js_cls_set__widthRegistry);
    proto->defineProperty("_height", js_cls_get__heightRegistry, js_cls_set__heightRegistry);
    proto->defineProperty("lineWidth", js_cls_get_lineWidthRegistry, js_cls_set_lineWidthRegistry);
    proto->defineProperty("lineJoin", js_cls_get_lineJoinRegistry, js_cls_set_lineJoinRegistry);
    proto->defineProperty("lineCap", js_cls_get_lineCapRegistry, js_cls_set_lineCapRegistry);
    proto->defineProperty("font", js_cls_get_fontRegistry, js_cls_set_fontRegistry);
    proto->defineProperty("textAlign", js_cls_get_textAlignRegistry, js_cls_set_textAlignRegistry);
    proto->defineProperty("textBaseline", js_cls_get_textBaselineRegistry, js_cls_set_textBaselineRegistry);
    proto->defineProperty("fillStyle", js_cls_get_fillStyleRegistry, js_cls_set_fillStyleRegistry);
    proto->defineProperty("strokeStyle", js_cls_get_strokeStyleRegistry, js_cls_set_strokeStyleRegistry);
    proto->defineProperty("globalCompositeOperation", js_cls_get_globalCompositeOperationRegistry,
                          js_cls_set_globalCompositeOperationRegistry);
    proto->defineFunction("_setCanvasBufferUpdatedCallback",
                          js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallbackRegistry);
    proto->defineFunction("_setPremultiply", js_CanvasRenderingContext2D_setPremultiplyRegistry);
    return true;
}
