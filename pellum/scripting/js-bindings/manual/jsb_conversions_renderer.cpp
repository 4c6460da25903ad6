// Effect assets, effect properties and shader templates from script values.
#include "manual/jsb_conversions_renderer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "manual/jsb_conversions.h"

using pellum2d::Value;
using pellum2d::ValueMap;
using pellum2d::Vector;
using pellum2d::renderer::BlendFactor;
using pellum2d::renderer::BlendOp;
using pellum2d::renderer::ComparisonFunc;
using pellum2d::renderer::CullMode;
using pellum2d::renderer::EffectBase;
using pellum2d::renderer::Pass;
using pellum2d::renderer::ProgramLib;
using pellum2d::renderer::StencilOp;
using pellum2d::renderer::Technique;
using pellum2d::renderer::Texture;
using Parameter = pellum2d::renderer::Technique::Parameter;
using ParameterType = Parameter::Type;

namespace {

// The texture bound to a script value; null for anything else.
Texture* textureOf(const se::Value& v)
{
    // Starts null and reaches the caller only after a successful conversion. This variant takes no
    // hold, so it suits a value that the caller's own argument keeps alive.
    Texture* texture = nullptr;
    if (!seval_to_native_ptr(v, &texture)) return nullptr;
    return texture;
}

// The same for a value inside an argument (a parameter's value, an array element): the value is
// held for the call, as later getters may drop it and collect.
Texture* heldTextureOf(const se::Value& v)
{
    Texture* texture = nullptr;
    if (!seval_to_held_native_ptr(v, &texture)) return nullptr;
    return texture;
}

// Elements of count-many values of the type that fit byteLength, kept to 8 bits.
uint8_t elementCount(ParameterType type, size_t byteLength)
{
    // The per-element size comes from the renderer's own table for the type. A type with no
    // elements has to leave here, as the division below would otherwise be by zero.
    const uint8_t elements = Parameter::getElements(type);
    if (elements == 0) return 0;
    // Values are 4 bytes wide, and both divisions round down, so an incomplete element at the end
    // is dropped. For a type of 4 values, 40 bytes give 10 values and therefore 2 elements.
    return static_cast<uint8_t>((byteLength / 4) / elements);
}

// Works on the raw type number as scripts send it. Both seval_to_TechniqueParameter and
// seval_to_Effect_setProperty choose their conversion by these three tests, so a type number
// outside all of them gets no conversion in either.
bool isIntType(uint8_t type)
{
    return type >= 5 && type <= 8;
}

// The float numbers are not one run: the gaps between the listed numbers belong to no float type
// here, so a new float type has to be added by hand.
bool isFloatType(uint8_t type)
{
    return (type >= 13 && type <= 16) || type == 18 || type == 22 || type == 26 || type == 99 || type == 100;
}

bool isTextureType(uint8_t type)
{
    return type == 29 || type == 31;
}

// The textures of a script array, in order (null for elements that are no textures), each element
// held for the call. Positions are texture units, and a sparse array's holes could only be filled
// by work as large as the length a script set: an array with holes gives none. None either when
// a later element's getter freed a texture read before: a parameter retains what it is given.
std::vector<Texture*> texturesOf(se::Object* array)
{
    // Filled by the callback while the array is read. The list is handed back only when the read
    // ended as Read and the held objects are still live.
    std::vector<Texture*> textures;
    uint32_t length = 0;
    const DenseArrayRead read = readDenseArray(
        se::Value(array),
        [&](const se::Value& element) {
            // Null is pushed too, so index i of the result stays element i of the script array.
            textures.push_back(heldTextureOf(element));
            return true;
        },
        &length);
    if (read == DenseArrayRead::Holes) {
        pellum2d::log("texture array: an array of length %u with holes is not read", length);
    }
    if (read == DenseArrayRead::Read && !seval_held_natives_live()) {
        pellum2d::log("texture array: a texture was freed while the array was read");
        textures.clear();
    }
    // The callback may have pushed some entries before the read stopped, so any outcome other than
    // Read drops the partial list.
    if (read != DenseArrayRead::Read) textures.clear();
    return textures;
}

// The state keys of a pass array. They belong to the whole array: a key a pass leaves out keeps
// the value an earlier pass set. They start at the renderer's defaults.
struct PassStates {
    uint32_t cullMode = 0x0405;
    bool blend = false;
    uint32_t blendEq = 0x8006, blendSrc = 0x0302, blendDst = 0x0303;
    uint32_t blendAlphaEq = 0x8006, blendSrcAlpha = 0x0302, blendDstAlpha = 0x0303;
    uint32_t blendColor = 0xFFFFFFFF;
    bool depthTest = false, depthWrite = false;
    uint32_t depthFunc = 0x0201;
    // Index order is function, reference, mask, fail operation, z-fail operation, z-pass
    // operation, write mask. The key tables in read() and the argument lists in apply() rely on
    // the same order, so the three have to change together.
    uint32_t stencilFront[7] = {0x0207, 0, 0xFF, 0x1E00, 0x1E00, 0x1E00, 0xFF};
    uint32_t stencilBack[7] = {0x0207, 0, 0xFF, 0x1E00, 0x1E00, 0x1E00, 0xFF};

    // Overwrites just the fields whose key is present with the right type and leaves the others
    // alone, which is how values carry over. If the first pass sets _blend to true and the second
    // has no _blend, the second is blended too.
    void read(se::Object* pass)
    {
        readNumber(pass, "_cullMode", &cullMode);
        readBool(pass, "_blend", &blend);
        readNumber(pass, "_blendEq", &blendEq);
        readNumber(pass, "_blendSrc", &blendSrc);
        readNumber(pass, "_blendDst", &blendDst);
        readNumber(pass, "_blendAlphaEq", &blendAlphaEq);
        readNumber(pass, "_blendSrcAlpha", &blendSrcAlpha);
        readNumber(pass, "_blendDstAlpha", &blendDstAlpha);
        readNumber(pass, "_blendColor", &blendColor);
        readBool(pass, "_depthTest", &depthTest);
        readBool(pass, "_depthWrite", &depthWrite);
        readNumber(pass, "_depthFunc", &depthFunc);
        static const char* const front[7] = {"_stencilFuncFront",   "_stencilRefFront",     "_stencilMaskFront",
                                             "_stencilFailOpFront", "_stencilZFailOpFront", "_stencilZPassOpFront",
                                             "_stencilWriteMaskFront"};
        static const char* const back[7] = {"_stencilFuncBack",   "_stencilRefBack",     "_stencilMaskBack",
                                            "_stencilFailOpBack", "_stencilZFailOpBack", "_stencilZPassOpBack",
                                            "_stencilWriteMaskBack"};
        for (int i = 0; i < 7; ++i) {
            // One index serves the key table and the value array, so front[3] fills
            // stencilFront[3], which apply() passes as the fail operation.
            readNumber(pass, front[i], &stencilFront[i]);
            readNumber(pass, back[i], &stencilBack[i]);
        }
    }

    // Sends the full set of states to the pass, including those carried over or still at their
    // defaults. Numbers from script are cast to the enums without a check against the enum's
    // values.
    void apply(Pass* pass) const
    {
        pass->setCullMode(static_cast<CullMode>(cullMode));
        pass->setBlend(blend, static_cast<BlendOp>(blendEq), static_cast<BlendFactor>(blendSrc),
                       static_cast<BlendFactor>(blendDst), static_cast<BlendOp>(blendAlphaEq),
                       static_cast<BlendFactor>(blendSrcAlpha), static_cast<BlendFactor>(blendDstAlpha), blendColor);
        pass->setDepth(depthTest, depthWrite, static_cast<ComparisonFunc>(depthFunc));
        // Both stencil masks are narrowed to their low 8 bits: a script value of 0x1FF arrives as
        // 0xFF. The reference keeps its 32 bits.
        pass->setStencilFront(static_cast<ComparisonFunc>(stencilFront[0]), stencilFront[1],
                              static_cast<uint8_t>(stencilFront[2]), static_cast<StencilOp>(stencilFront[3]),
                              static_cast<StencilOp>(stencilFront[4]), static_cast<StencilOp>(stencilFront[5]),
                              static_cast<uint8_t>(stencilFront[6]));
        pass->setStencilBack(static_cast<ComparisonFunc>(stencilBack[0]), stencilBack[1],
                             static_cast<uint8_t>(stencilBack[2]), static_cast<StencilOp>(stencilBack[3]),
                             static_cast<StencilOp>(stencilBack[4]), static_cast<StencilOp>(stencilBack[5]),
                             static_cast<uint8_t>(stencilBack[6]));
    }

    // A missing key and a value that is not a number are treated alike: *out keeps what it had,
    // and nothing is reported.
    static void readNumber(se::Object* obj, const char* key, uint32_t* out)
    {
        se::Value v;
        if (obj->getProperty(key, &v) && v.isNumber()) *out = v.toUint32();
    }

    static void readBool(se::Object* obj, const char* key, bool* out)
    {
        se::Value v;
        if (obj->getProperty(key, &v) && v.isBoolean()) *out = v.toBoolean();
    }
};

// The parameter of a numeric array type from a typed array: shared or copied.
template <typename Number>
bool arrayParameter(const std::string& name, ParameterType type, const se::Value& v, bool directly,
                    const char* message, Parameter* out)
{
    // The text goes through "%s" so that it is never read as a format string itself. On failure
    // *out is left as it was.
    SE_PRECONDITION2(v.isObject() && v.toObject()->isTypedArray(), false, "%s", message);
    uint8_t* data = nullptr;
    size_t length = 0;
    v.toObject()->getTypedArrayData(&data, &length);
    const uint8_t count = elementCount(type, length);
    // With directly, the Parameter is given the script object and not its bytes. Otherwise Number
    // only picks the pointer type for the constructor. The count comes from the byte length in
    // both cases.
    if (directly) {
        *out = Parameter(name, type, v.toObject(), count);
    } else {
        *out = Parameter(name, type, reinterpret_cast<const Number*>(data), count);
    }
    return true;
}

} // namespace

// Elements that are no objects are skipped, but the first technique that cannot be converted ends
// the walk and fails the whole asset. Techniques converted before it stay in out, so a caller that
// gets false may still find entries there.
bool seval_to_EffectAsset(const se::Value& v, Vector<Technique*>* out)
{
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false, "Convert Effect Asset Failed!");
    bool created = true;
    v.toObject()->forEachArrayElement([&](uint32_t, const se::Value& element) {
        if (!element.isObject()) return true;
        Technique* technique = nullptr;
        created = seval_to_EffectTechnique(element, &technique);
        if (created) out->pushBack(technique);
        // The callback's result tells the walk whether to go on, so created both stops it and
        // carries the failure out to the check below.
        return created;
    });
    SE_PRECONDITION2(created, false, "Effect Technique Create Failed!");
    return true;
}

// A technique needs _passes to be an object, while a missing or non-string _name just leaves the
// name empty. The false returns after the first check report nothing themselves;
// seval_to_EffectAsset reports for them.
bool seval_to_EffectTechnique(const se::Value& v, Technique** out)
{
    SE_PRECONDITION2(v.isObject(), false, "Convert Effect Technique failed!");
    se::Object* obj = v.toObject();
    std::string name;
    se::Value tmp;
    if (obj->getProperty("_name", &tmp) && tmp.isString()) name = tmp.toString();
    se::Value passesVal;
    if (!obj->getProperty("_passes", &passesVal) || !passesVal.isObject()) return false;

    Vector<Pass*> passes;
    // The result needs no check, as that function has no failing path: elements that give no pass
    // are left out of the list.
    pmvaluevector_to_EffectPass(passesVal.toObject(), &passes);
    auto* technique = new (std::nothrow) Technique(name, passes);
    if (technique == nullptr) return false;
    *out = technique;
    // Autoreleased, so the caller does not own it and has to keep a reference if the technique is
    // to outlive the current pool.
    technique->autorelease();
    return true;
}

// Builds one Pass for each object in the array, in order. Properties, defines and program name are
// fresh for each pass, while the render states build up across the array.
bool pmvaluevector_to_EffectPass(const se::Object* passes, Vector<Pass*>* out)
{
    // Declared outside the callback on purpose: one instance lives through the walk, which is what
    // lets later passes inherit. Inside the callback each pass would start from the defaults
    // again.
    PassStates states;
    passes->forEachArrayElement([&](uint32_t, const se::Value& element) {
        if (!element.isObject()) return true;
        se::Object* obj = element.toObject();

        std::unordered_map<size_t, Parameter> properties;
        ValueMap defines;
        std::string programName;
        se::Value tmp;
        if (obj->getProperty("_properties", &tmp) && tmp.isObject()) seval_to_EffectProperty(tmp, &properties);
        if (obj->getProperty("_defines", &tmp) && tmp.isObject()) seval_to_pmvaluemap(tmp, &defines);
        if (obj->getProperty("_programName", &tmp) && tmp.isString()) programName = tmp.toString();

        auto* pass = new (std::nothrow) Pass(programName, properties, defines);
        if (pass == nullptr) return true;
        // The stage is set even without a usable _stage, and is then the empty string.
        pass->setStage(obj->getProperty("_stage", &tmp) && tmp.isString() ? tmp.toString() : std::string());
        // Reading has to come before applying: the pass must get its own keys laid over those of
        // the passes before it.
        states.read(obj);
        states.apply(pass);
        pass->autorelease();
        out->pushBack(pass);
        return true;
    });
    return true;
}

// Null and undefined mean no properties and empty the map. An object instead adds to what the map
// already holds, since nothing is cleared on that path.
bool seval_to_EffectProperty(const se::Value& v, std::unordered_map<size_t, Parameter>* out)
{
    if (v.isNullOrUndefined()) {
        out->clear();
        return true;
    }
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to EffectProperty failed!");
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    obj->getAllKeys(&keys);
    se::Value value;
    for (const std::string& key : keys) {
        // Properties have to be objects, either a texture or a description with type and value. A
        // bare number or string is skipped without a report.
        if (!obj->getProperty(key.c_str(), &value) || !value.isObject()) continue;
        Parameter param;
        seval_to_TechniqueParameter(value, &param);
        // The map is keyed by the hash of the name, not the name, so lookups have to use the same
        // std::hash. emplace does not replace: if the hash is already in the map, the earlier
        // parameter stays.
        out->emplace(std::hash<std::string>{}(key), param);
    }
    return true;
}

// Accepts two shapes: a texture object itself, or a description with name, type, size and value.
// All failing checks come before the first write to out, so false leaves it untouched. A type
// number in none of the int, float or texture groups also leaves it untouched, but returns true.
bool seval_to_TechniqueParameter(const se::Value& v, Parameter* out)
{
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to TechniqueParameter failed!");
    se::Object* obj = v.toObject();
    se::Value tmp;
    // The presence of updateSubImage marks v as a texture object rather than a description. It
    // then becomes a TEXTURE_2D parameter with an empty name.
    if (obj->getProperty("updateSubImage", &tmp) && !tmp.isUndefined()) {
        *out = Parameter("", ParameterType::TEXTURE_2D, heldTextureOf(v));
        return true;
    }

    std::string name;
    uint8_t type = 0;
    uint8_t size = 0;
    if (obj->getProperty("name", &tmp) && !tmp.isUndefined()) seval_to_std_string(tmp, &name);
    if (obj->getProperty("type", &tmp) && !tmp.isUndefined()) {
        SE_PRECONDITION2(seval_to_uint8(tmp, &type), false, "Convert Parameter type failed!");
    }
    if (obj->getProperty("size", &tmp) && !tmp.isUndefined()) {
        SE_PRECONDITION2(seval_to_uint8(tmp, &size), false, "Convert Parameter size failed!");
    }

    uint8_t* data = nullptr;
    size_t length = 0;
    double number = 0;
    bool isNumber = false;
    Texture* texture = nullptr;
    std::vector<Texture*> textures;
    if (obj->getProperty("value", &tmp) && !tmp.isUndefined()) {
        if (tmp.isObject() && tmp.toObject()->isArray()) {
            // Plain script arrays are accepted for textures alone. Numbers for vectors and
            // matrices have to come in a typed array or an ArrayBuffer, and an ordinary array such
            // as [1, 2, 3] fails the conversion.
            SE_PRECONDITION2(isTextureType(type), false, "Convert Parameter val failed!");
            textures = texturesOf(tmp.toObject());
        } else if (tmp.isObject() && (tmp.toObject()->isTypedArray() || tmp.toObject()->isArrayBuffer())) {
            seval_to_held_bytes(tmp, &data, &length, true);
        } else if (tmp.isObject()) {
            if (isTextureType(type)) texture = heldTextureOf(tmp);
        } else if (tmp.isNumber()) {
            number = tmp.toNumber();
            isNumber = true;
            // A plain number is one element, so it overrides whatever size the script gave and
            // leads to the single-element branches below.
            size = 1;
            length = 4;
        }
    }

    const auto paramType = static_cast<ParameterType>(type);
    // size only chooses between the single and the array form; the number of elements comes from
    // the bytes. For a type of 4 values, 32 bytes give 2 whatever size says. Without bytes the
    // count is 0, which goes with the null data pointer.
    const uint8_t count = data != nullptr ? elementCount(paramType, length) : 0;
    if (isIntType(type)) {
        if (size == 1) {
            // Truncated toward zero; NaN and out-of-range numbers give 0.
            // One whole element: the number first, zeros after it (a vector type reads more
            // than one value).
            int32_t element[16] = {};
            // The cast of a double outside the int32 range is undefined in C++, hence the tests
            // before it. -3.7 gives -3 and 3000000000 gives 0. The bound is on the magnitude, so
            // -2147483648 gives 0 as well.
            element[0] =
                isNumber && std::isfinite(number) && std::fabs(number) < 2147483648.0 ? static_cast<int32_t>(number) : 0;
            *out = Parameter(name, paramType, element, 1);
        } else {
            *out = Parameter(name, paramType, reinterpret_cast<const int32_t*>(data), count);
        }
    } else if (isFloatType(type)) {
        if (size == 1) {
            // Sixteen values cover the largest case, a 4x4 matrix, so the constructor can read a
            // whole element from this buffer. Without the padding a vector type would read past a
            // lone float.
            float element[16] = {};
            element[0] = isNumber ? static_cast<float>(number) : 0.0f;
            *out = Parameter(name, paramType, element, 1);
        } else {
            *out = Parameter(name, paramType, reinterpret_cast<const float*>(data), count);
        }
    } else if (isTextureType(type)) {
        // size decides which of the two locals is used: a single texture object needs size 1, and
        // an array of textures any other size.
        if (size == 1) {
            *out = Parameter(name, paramType, texture);
        } else {
            *out = Parameter(name, paramType, textures);
        }
    }
    return true;
}

// The value is converted again for each selected pass, because passes may hold the same name with
// different types. Passes without the property are skipped. A failed conversion ends the call at
// once with false, with the earlier passes already changed.
bool seval_to_Effect_setProperty(std::string& name, const se::Value& v, EffectBase* effect, int passIdx,
                                 bool directly)
{
    // A snapshot that holds the passes: converting a value may run script getters, which could
    // change the effect's pass list meanwhile.
    Vector<Pass*> passes = effect->getPasses();
    // The range is half open. With 5 passes, -1 gives 0 to 5 and so all of them, while index 2
    // gives 2 to 3 and so one.
    size_t first = 0;
    size_t end = passes.size();
    if (passIdx != -1) {
        // An index outside the list changes nothing and still counts as success.
        if (passIdx < 0 || static_cast<size_t>(passIdx) >= passes.size()) return true;
        first = static_cast<size_t>(passIdx);
        end = first + 1;
    }
    for (size_t i = first; i < end; ++i) {
        Pass* pass = passes.at(i);
        const Parameter* prop = pass->getProperty(name);
        if (prop == nullptr) continue;
        // The type is copied out here and prop is not used again, so it does not matter what
        // script getters do to the pass's properties during the conversion below.
        const ParameterType type = prop->getType();
        const auto typeNumber = static_cast<uint8_t>(type);
        Parameter param;
        // INT is taken out because a scalar arrives as a plain number; the other int types need a
        // typed array. FLOAT is split from the remaining float types in the same way.
        if (isIntType(typeNumber) && type != ParameterType::INT) {
            if (!arrayParameter<int32_t>(name, type, v, directly, "Convert parameter to int array failed!", &param)) {
                return false;
            }
        } else if (type == ParameterType::INT) {
            int32_t value = 0;
            seval_to_int32(v, &value);
            param = Parameter(name, type, &value, 1);
        } else if (type == ParameterType::FLOAT) {
            // Anything that is not a number, and NaN, becomes 0 instead of failing the call.
            const float value = v.isNumber() && !std::isnan(v.toNumber()) ? v.toFloat() : 0.0f;
            param = Parameter(name, type, &value, 1);
        } else if (isFloatType(typeNumber)) {
            if (!arrayParameter<float>(name, type, v, directly, "Convert parameter to float array failed!", &param)) {
                return false;
            }
        } else if (isTextureType(typeNumber)) {
            uint32_t length = 0;
            std::vector<Texture*> textures;
            Texture* texture = nullptr;
            // An array of exactly one element is treated as a single texture, so [tex] and tex
            // give the same kind of parameter. An empty array stays a list and gives a parameter
            // with no textures.
            const bool list =
                v.isObject() && v.toObject()->isArray() && v.toObject()->getArrayLength(&length) && length != 1;
            if (list) {
                textures = texturesOf(v.toObject());
            } else if (v.isObject() && v.toObject()->isArray()) {
                se::Value element;
                v.toObject()->getArrayElement(0, &element);
                texture = heldTextureOf(element);
            } else {
                // v is the call's own argument and not something a getter produced, so it needs no
                // hold.
                texture = textureOf(v);
            }
            // The parameter retains its textures: none may have been freed since it was read
            // (reading an element runs its getter). What passes were set before stay set.
            if (!seval_held_natives_live()) return false;
            param = list ? Parameter(name, type, textures) : Parameter(name, type, texture);
        }
        pass->setProperty(name, param);
    }
    return true;
}

namespace {

// One template, or why it is none (null when it is one).
const char* readProgramLibTemplate(const se::Value& v, ProgramLib::Template* out)
{
    // Failures come back as text and are not reported here, so the single conversion can report at
    // once and the list conversion can gather them into one line.
    if (!v.isObject()) return "Convert parameter to ProgramLib Template failed!";
    se::Object* obj = v.toObject();
    se::Value tmp;
    // A missing or undefined field keeps what out already had. Only id and defines can reject a
    // template; the results for the three strings are not looked at.
    if (obj->getProperty("id", &tmp) && !tmp.isUndefined() && !seval_to_uint32(tmp, &out->id)) {
        return "Convert id failed!";
    }
    if (obj->getProperty("name", &tmp) && !tmp.isUndefined()) seval_to_std_string(tmp, &out->name);
    if (obj->getProperty("vert", &tmp) && !tmp.isUndefined()) seval_to_std_string(tmp, &out->vert);
    if (obj->getProperty("frag", &tmp) && !tmp.isUndefined()) seval_to_std_string(tmp, &out->frag);
    if (obj->getProperty("defines", &tmp) && !tmp.isUndefined() && !seval_to_pmvaluevector(tmp, &out->defines)) {
        return "Convert defines failed!";
    }
    return nullptr;
}

} // namespace

// Turns the reason into a report. Fields read before the failure stay written in out: with bad
// defines, the id and the strings are already set.
bool seval_to_ProgramLib_Template(const se::Value& v, ProgramLib::Template* out)
{
    const char* failure = readProgramLibTemplate(v, out);
    SE_PRECONDITION2(failure == nullptr, false, "%s", failure);
    return true;
}

bool seval_to_std_vector_ProgramLib_Template(const se::Value& v, std::vector<ProgramLib::Template>* out)
{
    // A list of templates is an Array; the templates it holds are read, the elements that are
    // none are left out, with one line for the call however many there are.
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false,
                     "Convert parameter to vector of ProgramLib Template failed!");
    uint32_t leftOut = 0;
    std::set<std::string> reasons;  // a few fixed texts at most
    v.toObject()->forEachArrayElement([&](uint32_t, const se::Value& element) {
        // A new template for each element keeps the half-read fields of a rejected one from
        // reaching out or the next element.
        ProgramLib::Template tmpl;
        const char* failure = readProgramLibTemplate(element, &tmpl);
        if (failure == nullptr) {
            out->push_back(std::move(tmpl));
        } else {
            ++leftOut;
            // The set compares the text, so a repeated reason is kept once. Two plain numbers and
            // one bad id among five elements give a count of 3 and two reasons, while the other
            // two are added to out.
            reasons.insert(failure);
        }
        return true;
    });
    if (leftOut > 0) {
        std::string why;
        // The separator is added only once why has text, so the line has no leading space.
        for (const std::string& reason : reasons) why += (why.empty() ? "" : " ") + reason;
        SE_LOGE("ProgramLib templates: %u elements left out: %s\n", leftOut, why.c_str());
    }
    return true;
}
