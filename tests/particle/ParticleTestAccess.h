// Test access to the particle simulator's frame step without the node, material and shared
// buffers: the quads go into plain memory that behaves like the middleware mesh buffer (a
// fresh vertex/index pair whenever 16-bit indices would run out).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "particle/PMParticleSimulator.h"

namespace pellum2d {

class ParticleSimulatorTestAccess {
public:
    struct Vertex {
        float x, y, u, v;
        uint32_t color;
    };
    // One draw of the frame: its quads' vertices and indices.
    struct Draw {
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        uint32_t base = 0;
    };

    class Target : public ParticleSimulator::QuadTarget {
    public:
        // Room for `capacityQuads` quads in all, allocated once.
        explicit Target(size_t capacityQuads) : _vertices(capacityQuads * 80), _indices(capacityQuads * 6) {}

        Block reserve(size_t quads) override
        {
            if (_pairVertices + quads * 4 > 65535) {
                _pairVertices = 0;
            }
            _reserved = quads;
            _block = Block{_vertices.data() + _usedQuads * 80,
                           reinterpret_cast<uint8_t*>(_indices.data() + _usedQuads * 6),
                           static_cast<uint32_t>(_pairVertices)};
            return _block;
        }
        void commit(size_t draw, size_t quads) override
        {
            ASSERT_LE(quads, _reserved);
            ASSERT_EQ(draw, draws);
            ++draws;
            lastQuads.push_back(quads);
            bases.push_back(_block.base);
            _usedQuads += quads;
            _pairVertices += quads * 4;
        }
        // Starts the next frame.
        void clear()
        {
            _usedQuads = 0;
            _pairVertices = 0;
            draws = 0;
            lastQuads.clear();
            bases.clear();
        }
        // Draw d of the current frame.
        Draw draw(size_t d) const
        {
            size_t first = 0;
            for (size_t i = 0; i < d; ++i) first += lastQuads[i];
            Draw out;
            out.base = bases[d];
            out.vertices.resize(lastQuads[d] * 4);
            std::memcpy(out.vertices.data(), _vertices.data() + first * 80, lastQuads[d] * 80);
            out.indices.assign(_indices.begin() + first * 6, _indices.begin() + (first + lastQuads[d]) * 6);
            return out;
        }
        size_t draws = 0;
        std::vector<size_t> lastQuads;
        std::vector<uint32_t> bases;

    private:
        std::vector<uint8_t> _vertices;
        std::vector<uint16_t> _indices;
        size_t _usedQuads = 0;
        size_t _pairVertices = 0;
        size_t _reserved = 0;
        Block _block{};
    };

    // What render does once node, effect, UVs and buffers are in place, with the emitter at
    // `origin` and the node unrotated.
    static void frame(ParticleSimulator& s, float dt, const Vec3& origin, Target& target)
    {
        target.clear();
        if (s._finished) {
            return;
        }
        s.stepFrame(ParticleSimulator::clampStep(dt), origin, target);
    }
    static bool locate(ParticleSimulator& s, renderer::AssemblerBase* assembler, Vec3* origin)
    {
        return s.locateEmitter(assembler, origin);
    }
    static float emitterAngle(const ParticleSimulator& s) { return s._emitterAngle; }
    static float accumulator(const ParticleSimulator& s) { return s._emitAccumulator; }
    static float elapsed(const ParticleSimulator& s) { return s._elapsed; }
    static bool finished(const ParticleSimulator& s) { return s._finished; }
    static Particle& particle(const ParticleSimulator& s, size_t i) { return *s._particles.at(i); }
};

} // namespace pellum2d
