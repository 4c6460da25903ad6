// Real-time armature display: events, drawing into the middleware buffers, debug bones.
#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"

#include <algorithm>
#include <cstring>

#include "base/PMLog.h"
#include "editor-support/dragonbones-vantor-support/AttachUtil.h"
#include "editor-support/dragonbones-vantor-support/PMSegmentMaterial.h"
#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Bone.h"
#include "editor-support/dragonbones/model/ArmatureData.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMNodeProxy.h"

namespace dragonBones {

using pellum2d::Color4B;
using pellum2d::Mat4;
using pellum2d::middleware::IOBuffer;
using pellum2d::middleware::MeshBuffer;
using pellum2d::middleware::MiddlewareManager;

namespace {

// Draws a real-time armature once per frame and passes its events to one script callback. dbRender
// works only on an outermost armature: it resets the traversal state, then traverseArmature walks
// the slots, recursing into child armatures and writing vertices and indices straight into the
// shared middleware buffers. The _pre and _cur fields carry the open segment across that
// recursion, and closeSegment hands its index range to the assembler when texture, blend mode or
// buffer pair changes, and once more at the end. The armature's reference on its display is taken
// by holdForArmature and given back by dbClear.
constexpr std::size_t kVertexBytes = sizeof(SlotVertex);

// A colour channel product of a byte and factors within [0, 1] (the node's colour and opacity,
// the parent slots' alpha), so within [0, 255].
inline std::uint8_t boundedByte(float value) { return static_cast<std::uint8_t>(static_cast<std::int32_t>(value)); }

} // namespace

PMArmatureDisplay* PMArmatureDisplay::create()
{
    auto* display = new PMArmatureDisplay();
    display->autorelease();
    return display;
}

PMArmatureDisplay::~PMArmatureDisplay()
{
    // The armature goes first, while the fields its clearing may reach through dbClear are still
    // intact; the references taken by the setters are given back after it.
    dispose(true);
    delete _debugBuffer;
    _debugBuffer = nullptr;
    if (_attachUtil != nullptr) _attachUtil->release();
    if (_nodeProxy != nullptr) _nodeProxy->release();
    if (_effect != nullptr) _effect->release();
}

bool PMArmatureDisplay::hasDBEventListener(const std::string& type) const { return _listenerIDMap.count(type) != 0; }

void PMArmatureDisplay::dispatchDBEvent(const std::string& type, EventObject* value)
{
    // An event is passed on only when its type is registered and a callback is set; otherwise it
    // is dropped, not queued.
    if (_listenerIDMap.count(type) == 0 || !_dbEventCallback) return;
    // The callback may replace itself or drop the last script hold on this display.
    const EventCallback callback = _dbEventCallback;
    retain();
    callback(value);
    release();
}

// The listener argument is ignored: registering only opens the type for the one shared callback.
// Adding a type twice leaves a single entry, so one removal closes it.
void PMArmatureDisplay::addDBEventListener(const std::string& type, const EventCallback&) { _listenerIDMap[type] = true; }

void PMArmatureDisplay::removeDBEventListener(const std::string& type, const EventCallback&) { _listenerIDMap.erase(type); }

void PMArmatureDisplay::dbInit(Armature* armature)
{
    // An armature whose proxy is another display would never tell this one it goes.
    if (armature != nullptr && armature->getProxy() != static_cast<IArmatureProxy*>(this)) return;
    // Null gets past the check above and makes the display forget its armature.
    _armature = armature;
}

void PMArmatureDisplay::holdForArmature()
{
    // The flag keeps this to one reference however often it is called, since dbClear gives back
    // only one.
    if (_holdsArmatureRef) return;
    _holdsArmatureRef = true;
    retain();
}

void PMArmatureDisplay::dbClear()
{
    _armature = nullptr;
    if (_holdsArmatureRef) {
        // The flag drops before the release, which may delete this display: no member may be
        // touched after it.
        _holdsArmatureRef = false;
        release();
    }
}

void PMArmatureDisplay::dispose(bool)
{
    if (_armature == nullptr) return;
    Armature* armature = _armature;
    // Clearing the field before the armature is disposed makes a second or re-entrant call return
    // at once. The reference held for the armature is not given back here but in dbClear.
    _armature = nullptr;
    armature->dispose();
}

Animation* PMArmatureDisplay::getAnimation() const { return _armature != nullptr ? _armature->getAnimation() : nullptr; }

std::uint32_t PMArmatureDisplay::getRenderOrder() const
{
    return _nodeProxy != nullptr ? static_cast<std::uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

PMArmatureDisplay* PMArmatureDisplay::getRootDisplay()
{
    // Each step goes from the armature to the slot that holds it, on to that slot's armature and
    // to its proxy. The climb ends where there is no parent slot or the parent's proxy is of
    // another type, and gives the last display reached; a display without an armature gives
    // itself.
    PMArmatureDisplay* display = this;
    // Bounded: a script can make an armature its own child.
    for (int depth = 0; depth < PMSlot::kMaxNesting; ++depth) {
        Armature* armature = display->_armature;
        Slot* parentSlot = armature != nullptr ? armature->getParent() : nullptr;
        Armature* parent = parentSlot != nullptr ? parentSlot->getArmature() : nullptr;
        auto* parentDisplay = parent != nullptr ? dynamic_cast<PMArmatureDisplay*>(parent->getProxy()) : nullptr;
        if (parentDisplay == nullptr) break;
        display = parentDisplay;
    }
    return display;
}

pellum2d::Vec2 PMArmatureDisplay::convertToRootSpace(const pellum2d::Vec2& pos) const
{
    PMSlot* parentSlot = _armature != nullptr ? PMSlot::from(_armature->getParent()) : nullptr;
    if (parentSlot == nullptr) return pos;
    // Drawing refreshes this matrix just for the slots it visits, and hidden ones are skipped, so
    // it is brought up to date before it is read.
    parentSlot->updateWorldMatrix();
    const float* m = parentSlot->_worldMat.m;
    // The matrix is column-major, with the translation in m[12] and m[13]. With a scale of 2, no
    // rotation and a translation of (10, 20), the point (3, 4) becomes (16, 28).
    return pellum2d::Vec2(m[12] + pos.x * m[0] + pos.y * m[4], m[13] + pos.x * m[1] + pos.y * m[5]);
}

void PMArmatureDisplay::bindNodeProxy(pellum2d::renderer::NodeProxy* node) { pellum2d::renderer::holdRef(_nodeProxy, node); }

void PMArmatureDisplay::setEffect(pellum2d::renderer::EffectVariant* effect) { pellum2d::renderer::holdRef(_effect, effect); }

void PMArmatureDisplay::setAttachUtil(RealTimeAttachUtil* attachUtil) { pellum2d::renderer::holdRef(_attachUtil, attachUtil); }

void PMArmatureDisplay::setColor(const Color4B& color) { _nodeColor = pellum2d::Color4F(color); }

se::Object* PMArmatureDisplay::getDebugData() const { return _debugBuffer != nullptr ? _debugBuffer->getTypeArray() : nullptr; }

void PMArmatureDisplay::closeSegment()
{
    // -1 means that no segment has been opened in this pass, so there is no range to report.
    if (_preISegWritePos == -1) return;
    // _materialLen was raised when the segment opened, so the segment's own index is one less.
    // Start and length count indices, not bytes: two quads of 6 indices written from index 12 give
    // 12 and 12.
    _assembler->updateIARange(static_cast<std::size_t>(_materialLen - 1), static_cast<std::int32_t>(_preISegWritePos),
                              _curISegLen);
}

void PMArmatureDisplay::dbRender()
{

    if (_nodeProxy == nullptr || _effect == nullptr) return;
    _assembler = dynamic_cast<pellum2d::renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    if (_assembler == nullptr) return;
    _assembler->reset();
    // When batching, the node's world matrix is already multiplied into the vertices, so the
    // assembler must not apply it a second time.
    _assembler->setUseModel(!_batch);
    // A child armature is drawn by the traversal of its root; drawing it here as well would put it
    // in the buffers twice.
    if (_armature == nullptr || _armature->getParent() != nullptr) return;
    if (!MiddlewareManager::getInstance()->isRendering() || _nodeProxy->getWorldMatrix() == nullptr) return;

    // A callback of the attach utility may drop the last hold on this display or its node.
    retain();
    // The state is reset for each pass so that the first slot drawn cannot join a segment left
    // from the pass before.
    _preBlendMode = -1;
    _preTextureIndex = -1;
    _curTextureIndex = -1;
    _preISegWritePos = -1;
    _curISegLen = 0;
    _materialLen = 0;
    traverseArmature(_armature, 1.0f, 0);
    // The last segment has no successor to close it, so its range is handed over here.
    closeSegment();
    if (_attachUtil != nullptr) _attachUtil->syncAttachedNode(_nodeProxy);
    if (_debugDraw) writeDebugBones();
    release();
}

void PMArmatureDisplay::traverseArmature(Armature* armature, float parentOpacity, int depth)
{
    MeshBuffer* buffer = MiddlewareManager::getInstance()->getMeshBuffer(pellum2d::middleware::VF_XYUVC);
    IOBuffer& vb = buffer->getVB();
    IOBuffer& ib = buffer->getIB();
    const float nodeOpacity = _nodeProxy->getRealOpacity() / 255.0f;

    // Slots showing regions of one texture record follow each other: its texture is looked up
    // once for them all.
    const TextureData* lastTextureData = nullptr;
    pellum2d::renderer::Texture* lastTexture = nullptr;
    std::int64_t lastName = -1;
    for (Slot* each : armature->getSlots()) {
        PMSlot* slot = PMSlot::from(each);
        if (slot == nullptr || !slot->getVisible()) continue;
        Armature* child = slot->getChildArmature();
        // A slot of the outermost armature that holds no child armature is placed by its own
        // matrix: its world matrix is left for whoever asks for it next.
        const bool nested = depth > 0 || child != nullptr;
        if (nested) slot->updateWorldMatrix();

        if (child != nullptr) {
            // The child's slots take this slot's alpha as a factor: alpha 128 under a parent
            // factor of 0.5 gives about 0.25. A child at the depth limit is left out, which ends
            // the recursion when armatures contain each other.
            if (depth + 1 < PMSlot::kMaxNesting) traverseArmature(child, slot->color.a * parentOpacity / 255.0f, depth + 1);
            continue;
        }
        // A null record never counts as a match, so slots without texture data are looked up one
        // by one.
        if (slot->getTextureData() != lastTextureData || lastTextureData == nullptr) {
            lastTextureData = slot->getTextureData();
            lastTexture = segment::nativeTexture(slot->getTexture());
            lastName = segment::textureName(lastTexture);
        }
        pellum2d::renderer::Texture* texture = lastTexture;
        // A slot without a native texture adds nothing and leaves the open segment as it is, so
        // the slots on either side can still share it.
        if (texture == nullptr) continue;
        _curTextureIndex = lastName;

        const int vertexCount = slot->triangles.vertCount;
        const int indexCount = slot->triangles.indexCount;
        const std::size_t vertexBytes = kVertexBytes * static_cast<std::size_t>(vertexCount);
        // Room is reserved before any write position is read, because the buffer pair can change
        // here. A change forces a new segment, as a segment draws from a single pair.
        const bool movedPair = buffer->reserve(vertexBytes, sizeof(std::uint16_t) * indexCount);

        const int blendMode = static_cast<int>(slot->_blendMode);
        if (_curTextureIndex != _preTextureIndex || blendMode != _preBlendMode || movedPair) {
            // The old segment must be closed while _materialLen and _curISegLen still describe it,
            // before they are changed below.
            closeSegment();
            const segment::BlendFactors factors = segment::blendFactors(blendMode, _premultipliedAlpha);
            _curBlendSrc = factors.src;
            _curBlendDst = factors.dst;
            const double hash = segment::materialHash(static_cast<std::uint32_t>(_curTextureIndex), blendMode, _batch,
                                                      _effect->getHash());
            segment::updateMaterial(_assembler, static_cast<std::size_t>(_materialLen), _effect, texture, factors, hash);
            // The buffer position is in bytes and the segment start in 16-bit indices: byte 24 is
            // index 12.
            _preISegWritePos = static_cast<std::int64_t>(ib.getCurPos() / sizeof(std::uint16_t));
            _assembler->updateIABuffer(static_cast<std::size_t>(_materialLen), buffer->getGLVB(), buffer->getGLIB());
            _preBlendMode = blendMode;
            _preTextureIndex = _curTextureIndex;
            _curISegLen = 0;
            ++_materialLen;
        }

        // Slot alpha is on a 0 to 255 scale and the other two factors within 0 to 1. Alpha 128 at
        // full node opacity under a parent factor of 0.5 gives 64; with premultiplied alpha a red
        // of 200 is then scaled by 64 / 255 and stored as 50.
        const float alpha = nodeOpacity * slot->color.a * parentOpacity;
        const float multiplier = _premultipliedAlpha ? alpha / 255.0f : 1.0f;
        const Color4B vertexColor(boundedByte(_nodeColor.r * slot->color.r * multiplier),
                                  boundedByte(_nodeColor.g * slot->color.g * multiplier),
                                  boundedByte(_nodeColor.b * slot->color.b * multiplier), boundedByte(alpha));

        // A slot holding a child has left the loop by now, so nested here means a slot of a child
        // armature, whose own matrix does not include the slots above it.
        const Mat4* matrix = nested ? &slot->_worldMat : &slot->_localMat;
        if (_batch) {
            Mat4::multiply(*_nodeProxy->getWorldMatrix(), *matrix, &_batchMatrix);
            matrix = &_batchMatrix;
        }
        // The room is there (reserve above): the world vertices and the indices go straight
        // into the buffers, with no copy between.
        const std::size_t vertexStart = vb.getCurPos();
        // Indices count vertices from the start of the shared buffer, so a slot written after 40
        // vertices gets offset 40. The offset has 16 bits, so it relies on the buffer holding no
        // more than 65536 vertices.
        const auto vertexOffset = static_cast<std::uint16_t>(vertexStart / kVertexBytes);
        slot->writeWorldVertices(*matrix, vertexColor, reinterpret_cast<SlotVertex*>(vb.getBuffer() + vertexStart));
        vb.move(vertexBytes);
        slot->writeIndices(vertexOffset, reinterpret_cast<std::uint16_t*>(ib.getCurBuffer()));
        ib.move(sizeof(std::uint16_t) * indexCount);
        _curISegLen += indexCount;
    }
}

void PMArmatureDisplay::writeDebugBones()
{
    if (_debugBuffer == nullptr) {
        _debugBuffer = new pellum2d::middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, kMaxDebugBufferBytes);
    }
    _debugBuffer->reset();
    const auto& bones = _armature->getBones();
    // The leading float is the number of coordinates that follow, four per bone: three bones give
    // 12 and then 12 floats.
    _debugBuffer->writeFloat32(4.0f * static_cast<float>(bones.size()));
    for (const Bone* bone : bones) {
        const Matrix& m = bone->globalTransformMatrix;
        const BoneData* data = bone->getBoneData();
        // A bone shorter than 5, or one without data, gets length 5 so that it still shows as a
        // line. The line runs from the bone's origin along its x axis (a, b).
        const float length = std::max(data != nullptr ? data->length : 0.0f, 5.0f);
        _debugBuffer->writeFloat32(m.tx);
        _debugBuffer->writeFloat32(m.ty);
        _debugBuffer->writeFloat32(m.tx + m.a * length);
        _debugBuffer->writeFloat32(m.ty + m.b * length);
    }
    if (_debugBuffer->isOutRange()) {
        // A count of zero tells the reader that there are no lines, instead of letting it read
        // past data that was cut short.
        if (_debugBuffer->getCapacity() >= sizeof(float)) _debugBuffer->writeAt<float>(0, 0.0f);
        pellum2d::log("Dragonbones debug data is too large,debug buffer has no space to put in it!!!!!!!!!!");
        pellum2d::log("You can adjust MAX_DEBUG_BUFFER_SIZE in MiddlewareMacro");
    }
}

} // namespace dragonBones
