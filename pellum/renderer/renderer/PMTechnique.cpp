// Technique parameters (owned, shared and texture values with their copy rules) and techniques.
#include "renderer/renderer/PMTechnique.h"

#include <cstdlib>
#include <cstring>

#include "jswrapper/SeApi.h"
#include "renderer/gfx/PMTexture.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMRendererMessages.h"

namespace pellum2d {
namespace renderer {

using Type = Technique::Parameter::Type;

namespace {

// Bytes of one element in owned storage for the integer constructor (0: not accepted).
size_t intElementBytes(Type type)
{
    // Each component is a 32-bit integer, so INT3 takes 3 * 4 = 12 bytes.
    switch (type) {
    case Type::INT: return 4;
    case Type::INT2: return 8;
    case Type::INT3: return 12;
    case Type::INT4: return 16;
    default: return 0;
    }
}

// The same for the float constructor.
size_t floatElementBytes(Type type)
{
    switch (type) {
    case Type::FLOAT: return 4;
    case Type::FLOAT2: return 8;
    case Type::FLOAT3:
    case Type::COLOR3: return 12;
    case Type::FLOAT4:
    case Type::MAT2:
    // MAT2 is stored as four packed floats, the same 16 bytes as COLOR4.
    case Type::COLOR4: return 16;
    case Type::MAT3: return 36;
    case Type::MAT4: return 64;
    default: return 0;
    }
}

} // namespace

uint8_t Technique::Parameter::getElements(Type type)
{
    switch (type) {
    case Type::INT:
    case Type::FLOAT: return 1;
    case Type::INT2:
    case Type::FLOAT2: return 2;
    case Type::INT3:
    case Type::FLOAT3:
    case Type::COLOR3: return 3;
    case Type::INT4:
    case Type::FLOAT4:
    case Type::MAT2:
    case Type::COLOR4: return 4;
    case Type::MAT3: return 9;
    case Type::MAT4: return 16;
    default: return 0;
    }
}

Technique::Parameter::Parameter() = default;

Technique::Parameter::Parameter(const std::string& name, Type type)
    : _name(name), _hashName(std::hash<std::string>{}(name)), _count(1), _type(type)
{
    // A texture parameter starts with no texture; null is a valid value for it.
    if (isTextureType(type)) return;
    const size_t bytes = getElements(type) * sizeof(float);
    // An unknown type has 0 elements and gets no storage, so getValue returns null.
    if (bytes == 0) return;
    _value = calloc(1, bytes);
    if (_value == nullptr) return;
    _bytes = static_cast<uint16_t>(bytes);
    // calloc has zeroed the colour channels; only alpha, at index 3, needs a value.
    if (type == Type::COLOR4) static_cast<float*>(_value)[3] = 1.0f;
}

Technique::Parameter::Parameter(const std::string& name, Type type, const int32_t* value, uint8_t count)
    : _name(name), _hashName(std::hash<std::string>{}(name)), _count(count), _type(type)
{
    const size_t elementBytes = intElementBytes(type);
    // A refused type still leaves a usable object: name, type and count are set, but it has no
    // value and 0 bytes.
    if (elementBytes == 0) {
        rendererMessage("%s", messages::PARAMETER_INT_CONSTRUCTOR);
        return;
    }
    copyNumbers(type, value, count, elementBytes);
}

Technique::Parameter::Parameter(const std::string& name, Type type, const float* value, uint8_t count)
    : _name(name), _hashName(std::hash<std::string>{}(name)), _count(count), _type(type)
{
    const size_t elementBytes = floatElementBytes(type);
    if (elementBytes == 0) {
        rendererMessage("%s", messages::PARAMETER_FLOAT_CONSTRUCTOR);
        return;
    }
    copyNumbers(type, value, count, elementBytes);
}

void Technique::Parameter::copyNumbers(Type type, const void* value, uint8_t count, size_t elementBytes)
{
    // Two FLOAT3 elements give 2 * 12 = 24 bytes.
    const size_t bytes = count * elementBytes;
    // A null source or a count of 0 leaves the parameter without a value, and _bytes stays 0.
    if (value == nullptr || bytes == 0) return;
    _value = malloc(bytes);
    if (_value == nullptr) return;
    memcpy(_value, value, bytes);
    // At most 255 elements of at most 64 bytes: always fits 16 bits.
    _bytes = static_cast<uint16_t>(bytes);
}

Technique::Parameter::Parameter(const std::string& name, Type type, se::Object* jsValue, uint8_t count)
    : _name(name), _hashName(std::hash<std::string>{}(name)), _count(count), _type(type)
{
    se::ScriptEngine::getInstance()->clearException();
    v8::Isolate* isolate = se::ScriptEngine::getInstance()->_getIsolate();
    if (isolate == nullptr) return;  // no engine, so no script array can be alive
    // Local V8 handles created while the array is read need an open scope, which frees them on
    // return.
    v8::HandleScope scope(isolate);
    setShareValue(jsValue);
}

Technique::Parameter::Parameter(const std::string& name, Type type, Texture* texture)
    : _name(name), _hashName(std::hash<std::string>{}(name)), _count(1), _type(type)
{
    if (texture != nullptr) {
        _value = texture;
        // The parameter holds its own reference, given back in freeValue.
        texture->retain();
    }
}

Technique::Parameter::Parameter(const std::string& name, Type type, const std::vector<Texture*>& textures)
    : _name(name), _hashName(std::hash<std::string>{}(name)), _count(static_cast<uint8_t>(textures.size())),
      _type(type)
{
    if (textures.empty()) return;
    // With a count of 1, _value is the texture itself and not an array. getTexture,
    // getTextureArray and freeValue all rely on this.
    if (textures.size() == 1) {
        if (textures[0] != nullptr) {
            _value = textures[0];
            textures[0]->retain();
        }
        return;
    }
    // The count is 8 bits: only the textures it describes are kept.
    auto** array = static_cast<Texture**>(calloc(_count, sizeof(Texture*)));
    if (array == nullptr || _count == 0) {
        free(array);
        // A count of 0 marks the list as empty, so no reader looks for entries behind the null
        // value.
        _count = 0;
        return;
    }
    for (size_t i = 0; i < _count; ++i) {
        // Null entries keep their place, so the other textures stay at the index the caller gave
        // them.
        array[i] = textures[i];
        if (array[i] != nullptr) array[i]->retain();
    }
    _value = array;
}

Technique::Parameter::Parameter(const Parameter& other)
{
    // The member initialisers have already set the pointers to null, so there is nothing to free
    // before copying.
    copyValue(other);
}

Technique::Parameter& Technique::Parameter::operator=(const Parameter& other)
{
    // Assigning a parameter to itself would free the value it is about to copy. Between two
    // parameters, freeing first is fine even for a common texture, as the other one holds its own
    // reference.
    if (this != &other) {
        freeValue();
        copyValue(other);
    }
    return *this;
}

Technique::Parameter::~Parameter()
{
    freeValue();
}

void Technique::Parameter::dropSharedObject()
{
    if (_jsValue == nullptr) return;
    // Undoes the root and incRef of setShareValue. The data pointer and the size belong to the
    // array, so they are reset with it.
    _jsValue->unroot();
    _jsValue->decRef();
    _jsValue = nullptr;
    _shareValue = nullptr;
    _bytes = 0;
}

void Technique::Parameter::setShareValue(se::Object* jsValue)
{
    // Null does not clear the parameter; the array held so far stays. Handing in the held array
    // again changes nothing, and its data pointer is not read anew.
    if (jsValue == nullptr || jsValue == _jsValue) return;

    uint8_t* data = nullptr;
    size_t length = 0;
    const bool readable = jsValue->getTypedArrayData(&data, &length);
    // Tested before the old array is dropped, so a refused one leaves the parameter unchanged.
    // 65535 bytes are accepted, 65536 are not.
    if (readable && length > UINT16_MAX) {
        rendererMessage(messages::PARAMETER_SHARED_TOO_LONG, length, _name.c_str());
        return;
    }
    dropSharedObject();
    _jsValue = jsValue;
    // Rooting keeps the script's garbage collector from freeing the array while its memory is read
    // in place; incRef keeps the wrapper object.
    _jsValue->root();
    _jsValue->incRef();
    // An array that can't be read is still held, but getValue then returns null with 0 bytes, even
    // if owned numbers exist.
    if (readable) {
        _shareValue = data;
        _bytes = static_cast<uint16_t>(length);
    }
}

void Technique::Parameter::setTexture(Texture* texture)
{
    // Returning here keeps the held texture alive, as freeValue below would release it before the
    // retain. Null on a parameter without a value also ends here, leaving type and count
    // unchanged.
    if (texture == _value) return;
    // Must run before _count and _type are overwritten: it picks the way to free the old value by
    // them.
    freeValue();
    _value = texture;
    if (texture != nullptr) texture->retain();
    _count = 1;
    _type = Type::TEXTURE_2D;
}

std::vector<Texture*> Technique::Parameter::getTextureArray() const
{
    std::vector<Texture*> out;
    if (!isTextureType(_type) || _count == 0 || _value == nullptr) return out;
    if (_count == 1) {
        out.push_back(static_cast<Texture*>(_value));
        return out;
    }
    auto** array = static_cast<Texture**>(_value);
    // The pointers are copied without a retain, so they are good only as long as the parameter or
    // someone else holds the textures.
    out.assign(array, array + _count);
    return out;
}

void Technique::Parameter::setValue(void* value)
{
    // Other types, TEXTURE_OTHER included, are only logged and keep their value.
    if (_type == Type::TEXTURE_2D) {
        setTexture(static_cast<Texture*>(value));
        return;
    }
    rendererMessage(messages::PARAMETER_SET_VALUE, static_cast<int>(_type));
}

void Technique::Parameter::freeValue()
{
    if (_value != nullptr) {
        // Type and count tell what _value points to: one texture to release, an array whose
        // entries are released before it is freed, or plain numbers. They must therefore still
        // describe the old value here.
        if (isTextureType(_type) && _count == 1) {
            static_cast<Texture*>(_value)->release();
        } else if (isTextureType(_type) && _count > 1) {
            auto** array = static_cast<Texture**>(_value);
            for (size_t i = 0; i < _count; ++i) {
                if (array[i] != nullptr) array[i]->release();
            }
            free(array);
        } else {
            free(_value);
        }
        _value = nullptr;
    }
    // A shared array is held apart from _value, so it is let go even when _value was null.
    dropSharedObject();
}

void Technique::Parameter::copyValue(const Parameter& other)
{
    // Expects an object that holds no value: the pointers are overwritten without being freed, so
    // operator= calls freeValue first.
    _name = other._name;
    _type = other._type;
    _count = other._count;
    _bytes = other._bytes;
    _hashName = other._hashName;

    if (isTextureType(_type)) {
        if (_count == 1) {
            _value = other._value;
            if (_value != nullptr) static_cast<Texture*>(_value)->retain();
        } else if (_count > 1 && other._value != nullptr) {
            auto** array = static_cast<Texture**>(calloc(_count, sizeof(Texture*)));
            if (array == nullptr) {
                _count = 0;
                return;
            }
            // Copies the list but not the textures. Both parameters then hold the same ones, each
            // with its own references.
            memcpy(array, other._value, _count * sizeof(Texture*));
            for (size_t i = 0; i < _count; ++i) {
                if (array[i] != nullptr) array[i]->retain();
            }
            _value = array;
        }
        return;
    }
    if (_count == 0) return;
    if (other._jsValue != nullptr) {
        // The size copied above belongs to the other's array. setShareValue sets it again if the
        // data can be read, otherwise it stays 0.
        _bytes = 0;
        // The copy reads the same script array, so a later script write changes both parameters.
        setShareValue(other._jsValue);
        return;
    }
    // Owned numbers are duplicated, so the copies change independently. Two FLOAT4 elements copy
    // 32 bytes.
    if (other._value != nullptr && _bytes > 0) {
        _value = malloc(_bytes);
        if (_value == nullptr) {
            _bytes = 0;
            return;
        }
        memcpy(_value, other._value, _bytes);
    }
}

int32_t Technique::_genID = 0;

// Ids count up from 0 in order of construction. The default constructor takes none from the
// counter and leaves the id at 0.
Technique::Technique(const std::string& name, const Vector<Pass*>& passes) : _id(_genID++), _passes(passes) {}

Technique::Technique() = default;

Technique::~Technique() = default;

void Technique::copy(const Technique& other)
{
    // Copying onto itself would clear the very passes the loop reads.
    if (&other == this) return;
    _id = other._id;
    _passes.clear();
    for (Pass* pass : other._passes) {
        auto* copy = new Pass();
        copy->copy(*pass);
        _passes.pushBack(copy);
        // The list took its own reference in pushBack; dropping the one from new leaves the list
        // as the only owner.
        copy->release();
    }
}

} // namespace renderer
} // namespace pellum2d
