// Techniques and their parameters. A parameter is one typed shader property: a uniform value
// (owned numbers, or numbers read in place from a script typed array so that a script write
// changes the uniform without a call), one texture or a list of textures. Passes keep their
// properties as parameters; the renderer reads them when it uploads uniforms and binds
// textures. A technique is an ordered list of passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/PMRef.h"
#include "base/PMVector.h"

namespace se {
class Object;
}

namespace pellum2d {
namespace renderer {

class Pass;
class Texture;

class Technique : public Ref {
public:
    class Parameter {
    public:
        enum class Type : uint8_t {
            UNKNOWN = 0,
            INT = 5,
            INT2 = 6,
            INT3 = 7,
            INT4 = 8,
            FLOAT = 13,
            FLOAT2 = 14,
            FLOAT3 = 15,
            FLOAT4 = 16,
            MAT2 = 18,
            MAT3 = 22,
            MAT4 = 26,
            TEXTURE_2D = 29,
            TEXTURE_OTHER = 31,
            COLOR3 = 99,
            COLOR4 = 100,
        };

        // Number of 32-bit values in one element of the type (0 for textures and unknown types).
        static uint8_t getElements(Type type);
        static bool isTextureType(Type type) { return (static_cast<uint8_t>(type) | 2) == 31; }

        Parameter();
        // Count 1 and the type's default value (zeros; opaque black for COLOR4).
        Parameter(const std::string& name, Type type);
        // Copies count elements of an INT..INT4 type.
        Parameter(const std::string& name, Type type, const int32_t* value, uint8_t count);
        // Copies count elements of a float, matrix or colour type.
        Parameter(const std::string& name, Type type, const float* value, uint8_t count);
        // Reads the numbers in place from a script typed array, which stays alive meanwhile.
        Parameter(const std::string& name, Type type, se::Object* jsValue, uint8_t count);
        Parameter(const std::string& name, Type type, Texture* texture);
        Parameter(const std::string& name, Type type, const std::vector<Texture*>& textures);
        Parameter(const Parameter& other);
        Parameter& operator=(const Parameter& other);
        ~Parameter();

        void setShareValue(se::Object* jsValue);
        Texture* getTexture() const { return static_cast<Texture*>(_value); }
        void setTexture(Texture* texture);
        std::vector<Texture*> getTextureArray() const;
        // Only a TEXTURE_2D parameter accepts a value this way: the texture.
        void setValue(void* value);

        const std::string& getName() const { return _name; }
        size_t getHash() const { return _hashName; }
        Type getType() const { return _type; }
        uint8_t getCount() const { return _count; }
        uint16_t getBytes() const { return _bytes; }
        // The numbers (shared ones first), the texture or the texture array; null when none.
        void* getValue() const { return _jsValue != nullptr ? static_cast<void*>(_shareValue) : _value; }
        se::Object* getSharedObject() const { return _jsValue; }

    private:
        void freeValue();
        void copyValue(const Parameter& other);
        void copyNumbers(Type type, const void* value, uint8_t count, size_t elementBytes);
        void dropSharedObject();

        uint8_t* _shareValue = nullptr;
        se::Object* _jsValue = nullptr;
        std::string _name;
        size_t _hashName = 0;
        uint8_t _count = 0;
        Type _type = Type::UNKNOWN;
        void* _value = nullptr;
        uint16_t _bytes = 0;
    };

    // The name is not kept; the passes are retained.
    Technique(const std::string& name, const Vector<Pass*>& passes);
    Technique();
    ~Technique() override;

    // Takes the other's id and a deep copy of its passes.
    void copy(const Technique& other);
    const Vector<Pass*>& getPasses() const { return _passes; }
    Vector<Pass*>& getPasses() { return _passes; }
    int32_t getId() const { return _id; }

private:
    static int32_t _genID;

    int32_t _id = 0;
    Vector<Pass*> _passes;
};

} // namespace renderer
} // namespace pellum2d
