// A GL program built from a vertex and a fragment shader source. Linking records the active
// attributes and uniforms with their name hashes, so that draws bind attributes and send
// uniforms by name without asking GL; each uniform's setter is chosen once, at link time.
#pragma once

#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/gfx/PMGraphicsHandle.h"

#include <string>
#include <vector>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;

class Program : public GraphicsHandle {
public:
    using SetUniformCallback = void (*)(GLint location, GLsizei count, const void* value,
                                        UniformElementType elementType);

    struct Attribute {
        std::string name;
        size_t hashName = 0;
        GLsizei size = 0;
        GLint location = -1;
        GLenum type = 0;
    };

    struct Uniform {
        std::string name;  // an array uniform's name is cut at its last "["
        size_t hashName = 0;
        GLint size = -1;   // -1: not an array
        GLint location = -1;
        GLenum type = 0;
        SetUniformCallback callback = nullptr;

        // Sends count elements (or fewer, as the uniform's size allows) from value.
        void setUniform(const void* value, UniformElementType elementType, size_t count) const;
        // Elements setUniform sends for a record of count elements.
        size_t getSendCount(size_t count) const;
        // Bytes one element of this uniform's GL type takes (0 for a type without a setter).
        size_t getElementBytes() const;
    };

    Program() = default;
    ~Program() override;

    // Keeps the device and copies of both sources and takes a new id; no GL work.
    bool init(DeviceGraphics* device, const char* vertexSource, const char* fragmentSource);
    // Compiles and links; read isLinked() for the outcome. A failed link may be retried.
    void link();

    uint32_t getID() const { return _id; }
    // The cache key the program library files the program under (0 until it does).
    uint64_t getKey() const { return _key; }
    void setKey(uint64_t key) { _key = key; }
    bool isLinked() const { return _linked; }
    const std::vector<Attribute>& getAttributes() const { return _attributes; }
    const std::vector<Uniform>& getUniforms() const { return _uniforms; }

private:
    DeviceGraphics* _device = nullptr;
    std::vector<Attribute> _attributes;
    std::vector<Uniform> _uniforms;
    std::string _vertSource;
    std::string _fragSource;
    uint32_t _id = 0;
    uint64_t _key = 0;
    bool _linked = false;
};

} // namespace renderer
} // namespace pellum2d
