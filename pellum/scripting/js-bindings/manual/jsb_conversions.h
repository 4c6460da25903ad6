// Conversions between script values and native values: the one way every binding reads its
// arguments and writes its results. `seval_to_<type>` reads a script value into a native one,
// `<type>_to_seval` builds the script value of a native one; both return false when the value
// has the wrong shape, and never throw. The templates at the end hand native objects to
// scripts (one script object per native pointer) and read them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/PMData.h"
#include "base/PMLog.h"
#include "base/PMRef.h"
#include "base/PMValue.h"
#include "jswrapper/SeApi.h"
#include "math/PMMath.h"
#include "network/PMDownloader.h"
#include "renderer/gfx/PMTexture.h"

// Scalars. The readers of numbers every generated binding runs for its arguments are inline.
// An integer reader takes a number or a boolean, converted as the value's own `to` method
// converts it; anything else gives 0 and fails.
inline bool seval_to_int32(const se::Value& v, int32_t* ret) {
    const bool ok = v.isNumber() || v.isBoolean();
    *ret = ok ? v.toInt32() : 0;
    return ok;
}
inline bool seval_to_uint32(const se::Value& v, uint32_t* ret) {
    const bool ok = v.isNumber() || v.isBoolean();
    *ret = ok ? v.toUint32() : 0;
    return ok;
}
bool seval_to_int8(const se::Value& v, int8_t* ret);
bool seval_to_uint8(const se::Value& v, uint8_t* ret);
bool seval_to_uint16(const se::Value& v, uint16_t* ret);
bool seval_to_boolean(const se::Value& v, bool* ret);
// A number other than NaN; anything else gives 0 and fails.
inline bool seval_to_float(const se::Value& v, float* ret) {
    const bool ok = v.isNumber() && v.toNumber() == v.toNumber();
    *ret = ok ? v.toFloat() : 0.0f;
    return ok;
}
inline bool seval_to_double(const se::Value& v, double* ret) {
    const bool ok = v.isNumber() && v.toNumber() == v.toNumber();
    *ret = ok ? v.toNumber() : 0.0;
    return ok;
}
bool seval_to_ulong(const se::Value& v, unsigned long* ret);
bool seval_to_size(const se::Value& v, size_t* ret);
// A position in a list: a number that is a whole number from 0 to 2^53 (no NaN, no fraction).
bool seval_to_index(const se::Value& v, size_t* ret);
// Any value as text; false when an object's conversion threw (the exception stays pending).
bool seval_to_std_string(const se::Value& v, std::string* ret);

bool int32_to_seval(int32_t v, se::Value* ret);
bool uint32_to_seval(uint32_t v, se::Value* ret);
// Takes the 16 bits as unsigned and gives them to scripts as a signed number (65535 gives -1).
bool int16_to_seval(uint16_t v, se::Value* ret);
bool uint8_to_seval(uint8_t v, se::Value* ret);
bool boolean_to_seval(bool v, se::Value* ret);
bool float_to_seval(float v, se::Value* ret);
bool double_to_seval(double v, se::Value* ret);
bool long_to_seval(long v, se::Value* ret);
bool longlong_to_seval(long long v, se::Value* ret);
bool std_string_to_seval(const std::string& v, se::Value* ret);

// Math types.
bool seval_to_Vec2(const se::Value& v, pellum2d::Vec2* pt);
bool seval_to_Vec3(const se::Value& v, pellum2d::Vec3* pt);
bool seval_to_Mat4(const se::Value& v, pellum2d::Mat4* mat);
bool seval_to_Color4B(const se::Value& v, pellum2d::Color4B* color);

bool Vec2_to_seval(const pellum2d::Vec2& v, se::Value* ret);
bool Vec3_to_seval(const pellum2d::Vec3& v, se::Value* ret);
bool Vec4_to_seval(const pellum2d::Vec4& v, se::Value* ret);
bool Mat4_to_seval(const pellum2d::Mat4& v, se::Value* ret);
bool Size_to_seval(const pellum2d::Size& v, se::Value* ret);
bool Rect_to_seval(const pellum2d::Rect& v, se::Value* ret);
bool Color3F_to_seval(const pellum2d::Color3F& v, se::Value* ret);

// Engine values.
bool seval_to_pmvalue(const se::Value& v, pellum2d::Value* ret);
bool seval_to_pmvaluemap(const se::Value& v, pellum2d::ValueMap* ret);
bool seval_to_pmvaluevector(const se::Value& v, pellum2d::ValueVector* ret);

bool pmvalue_to_seval(const pellum2d::Value& v, se::Value* ret);
bool pmvaluevector_to_seval(const pellum2d::ValueVector& v, se::Value* ret);
bool pmvaluemap_to_seval(const pellum2d::ValueMap& v, se::Value* ret);
bool pmvaluemapintkey_to_seval(const pellum2d::ValueMapIntKey& v, se::Value* ret);

// Arrays and bytes.

// A list whose positions matter, read element by element in index order: `take` gets each
// element and returns false to stop. Only an Array is a list, and one with holes is refused:
// its holes could only be filled by work as large as the length a script set.
enum class DenseArrayRead { Read, NotArray, Holes, Stopped };
DenseArrayRead readDenseArray(const se::Value& v, const std::function<bool(const se::Value&)>& take,
                              uint32_t* length = nullptr);

bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret);
bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret);
bool seval_to_Data(const se::Value& v, pellum2d::Data* ret);

bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret);
bool std_vector_int_to_seval(const std::vector<int>& v, se::Value* ret);
bool std_vector_float_to_seval(const std::vector<float>& v, se::Value* ret);
// A null or empty Data gives null; otherwise a Uint8Array copy, held by a rooting value.
bool Data_to_seval(const pellum2d::Data& v, se::Value* ret);

// Downloader descriptions.
bool seval_to_DownloaderHints(const se::Value& v, pellum2d::network::DownloaderHints* ret);
bool DownloadTask_to_seval(const pellum2d::network::DownloadTask& v, se::Value* ret);

// Texture descriptions. Image bytes are not copied: the script arrays must live until the upload.
bool seval_to_TextureOptions(const se::Value& v, pellum2d::renderer::Texture::Options* ret);
bool seval_to_TextureImageOption(const se::Value& v, pellum2d::renderer::Texture::ImageOption* ret);
// One typed array: eight 32-bit words (x, y, width, height, level, flipY, premultiplyAlpha,
// byte length) followed by the pixels. length is never more than the pixels really there.
bool seval_to_TextureSubImageOption(const se::Value& v, pellum2d::renderer::Texture::SubImageOption* ret);

namespace pellum2d {
namespace jsbinternal {

// Whether the script object's class is the class bound for the native type typeName or one
// of its subclasses. True when that native type has no bound class (nothing to check).
bool isObjectOfNativeType(se::Object* obj, const char* typeName);
// Logs that a native object of typeName has no bound class to be shown to scripts with.
void logUnboundNativeType(const char* typeName);
// Records that obj, the script object of native, was rooted by its conversion, so that
// detaching it (jsb_wrapper_lifetime.h) gives that root back.
void noteRootedWrapper(const void* native, se::Object* obj);

// The lookup both native-to-script conversions below share: null gives null; a pointer that
// already has a script object gives that object (*wasCached true); otherwise a new instance of
// cls is handed to `attach`, which binds it to the pointer and stores it in *ret. Without a
// class, or when the instance cannot be made, the result is undefined and false.
template <typename T, typename Attach>
bool nativePtrToSeval(T* ptr, se::Class* cls, se::Value* ret, bool* wasCached, Attach attach) {
    if (ptr == nullptr) {
        ret->setNull();
        return true;
    }
    auto iter = se::NativePtrToObjectMap::find((void*)ptr);
    if (iter != se::NativePtrToObjectMap::end() && iter->second->_getWrap().isCollectionPending()) {
        // The collector took the script object; its finalizer has not run yet. Run it now, so
        // that the pointer gets a live script object (the dead one would reach the script as
        // undefined). A Ref is held meanwhile: that finalizer gives back the old object's
        // reference, which may be the last one until the new object takes its own.
        if constexpr (std::is_base_of<pellum2d::Ref, T>::value) {
            ptr->retain();
        }
        iter->second->_getWrap().finishCollection();
        bool made = nativePtrToSeval(ptr, cls, ret, wasCached, attach);
        if constexpr (std::is_base_of<pellum2d::Ref, T>::value) {
            ptr->release();
        }
        return made;
    }
    if (iter != se::NativePtrToObjectMap::end()) {
        ret->setObject(iter->second, false);
        if (wasCached != nullptr) {
            *wasCached = true;
        }
        return true;
    }
    if (cls == nullptr) {
        logUnboundNativeType(typeid(T).name());
        ret->setUndefined();
        return false;
    }
    se::Object* obj = se::Object::createObjectWithClass(cls);
    if (obj == nullptr) {
        ret->setUndefined();
        return false;
    }
    attach(obj);
    if (wasCached != nullptr) {
        *wasCached = false;
    }
    return true;
}

// Whether the script object of a T holds a reference on it: a Ref's does, except the graphics
// device's. The device is held by its singleton and by the renderers that draw with it, and
// DeviceGraphics::destroy cuts its script object loose before the singleton lets go, so a script
// object never outlives it attached (its class has no finalizer to give a reference back).
template <typename T>
struct ScriptObjectHoldsReference : std::is_base_of<pellum2d::Ref, T> {};
template <>
struct ScriptObjectHoldsReference<pellum2d::renderer::DeviceGraphics> : std::false_type {};

} // namespace jsbinternal
} // namespace pellum2d

// Native objects to script values. A native pointer that already has a script object gets that
// object back (*wasCached true); otherwise a new instance of cls (or of the class bound to the
// object's dynamic type) is made and mapped to it. For a Ref the new script object takes one
// reference, which its finalizer gives back. A pointer of a type without bound class cannot be
// shown to scripts: the result is undefined and false.
template <typename T>
bool native_ptr_to_seval(T* v, se::Class* cls, se::Value* ret, bool* wasCached = nullptr) {
    return pellum2d::jsbinternal::nativePtrToSeval(v, cls, ret, wasCached, [v, ret](se::Object* obj) {
        ret->setObject(obj, true);
        // The map entry takes over the creation reference.
        obj->setPrivateData((void*)v);
        if constexpr (pellum2d::jsbinternal::ScriptObjectHoldsReference<T>::value) {
            v->retain();
        }
    });
}

template <typename T>
bool native_ptr_to_seval(T* v, se::Value* ret, bool* wasCached = nullptr) {
    se::Class* cls = v != nullptr ? JSBClassType::findClass<T>(v) : nullptr;
    return native_ptr_to_seval<T>(v, cls, ret, wasCached);
}

// For objects that a native runtime owns and frees itself (skeleton and armature parts): the
// script object is rooted until that runtime's dispose callback unroots it, so it never dies
// while the native object lives. The value in ret does not root it a second time.
template <typename T>
bool native_ptr_to_rooted_seval(const T* v, se::Class* cls, se::Value* ret, bool* wasCached = nullptr) {
    static_assert(!std::is_base_of<pellum2d::Ref, T>::value, "Ref objects are owned by reference counts");
    T* ptr = const_cast<T*>(v);
    return pellum2d::jsbinternal::nativePtrToSeval(ptr, cls, ret, wasCached, [ptr, ret](se::Object* obj) {
        obj->root();
        obj->setPrivateData((void*)ptr);
        pellum2d::jsbinternal::noteRootedWrapper(ptr, obj);
        ret->setObject(obj, false);
    });
}

template <typename T>
bool native_ptr_to_rooted_seval(const T* v, se::Value* ret, bool* wasCached = nullptr) {
    se::Class* cls = v != nullptr ? JSBClassType::findClass<T>(v) : nullptr;
    return native_ptr_to_rooted_seval<T>(v, cls, ret, wasCached);
}

// Script value to native pointer (T is the pointer type). Undefined and null give a null
// pointer and succeed. An object must carry a native pointer and, when the pointee type has a
// bound class, be an instance of that class or of a subclass: an object of an unrelated class
// fails instead of handing the binding a pointer of the wrong type.
template <typename T>
bool seval_to_native_ptr(const se::Value& v, T* ret) {
    static_assert(std::is_pointer<T>::value, "seval_to_native_ptr converts to a pointer type");
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    *ret = nullptr;
    if (v.isObject()) {
        se::Object* obj = v.toObject();
        void* ptr = obj->getPrivateData();
        if (ptr == nullptr) {
            return false;
        }
        if constexpr (std::is_class<Pointee>::value) {
            if (!pellum2d::jsbinternal::isObjectOfNativeType(obj, typeid(Pointee).name())) {
                return false;
            }
        }
        *ret = static_cast<T>(ptr);
        return true;
    }
    return v.isNullOrUndefined();
}

// Whether a value that seval_to_native_ptr converted into `native` still carries it: script run
// by a later conversion (toString, array element getters) may have freed that native object,
// which cuts its script object loose. A null pointer (from null or undefined) always does.
inline bool seval_still_native_ptr(const se::Value& v, const void* native) {
    if (native == nullptr) {
        return true;
    }
    return v.isObject() && v.toObject()->getPrivateData() == native;
}

// Readers of values inside an argument (an array element, an option object's property). The
// call's arguments hold only themselves: a later conversion of the same call may run script
// that drops such an inner value and collects. These readers hold the value they take a native
// object or bytes from until the bound call returns (se::HeldValues); a call that read native
// objects so asks seval_held_natives_live() once after its last conversion, because a script
// may also free a native object itself (dispose, destroy) while its script object is held.

// seval_to_native_ptr, holding v with the native object it carries.
template <typename T>
bool seval_to_held_native_ptr(const se::Value& v, T* ret) {
    if (!seval_to_native_ptr(v, ret)) {
        return false;
    }
    if (*ret != nullptr) {
        se::HeldValues::holdNative(v, *ret);
    }
    return true;
}

// The bytes of a typed array (or, with buffers, also of an array buffer) in place, holding v;
// false, with null and 0, for any other value.
bool seval_to_held_bytes(const se::Value& v, uint8_t** data, size_t* length, bool buffers = false);

// Whether every native object the call's readers took from inner values is still carried by its
// script value; false when a script freed one meanwhile ("Error processing arguments").
inline bool seval_held_natives_live() {
    return se::HeldValues::nativesStillCarried();
}

// The native object in property "_nativeObj" of an object (the script side's wrapper objects keep
// theirs there), held as seval_to_held_native_ptr holds it; null or undefined gives null.
template <typename T>
bool seval_to_native_obj_property(const se::Value& v, T* ret) {
    *ret = nullptr;
    se::Value inner;
    return v.isObject() && v.toObject()->getProperty("_nativeObj", &inner) && seval_to_held_native_ptr(inner, ret);
}
