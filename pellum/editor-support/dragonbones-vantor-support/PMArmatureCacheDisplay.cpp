// Cache-mode armature display: playback of recorded frames, pass counting and events, and
// copying frames into the middleware buffers.
#include "editor-support/dragonbones-vantor-support/PMArmatureCacheDisplay.h"

#include <cmath>
#include <cstring>

#include "editor-support/dragonbones-vantor-support/AttachUtil.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMFactory.h"
#include "editor-support/dragonbones-vantor-support/PMSegmentMaterial.h"
#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/event/EventObject.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMNodeProxy.h"

namespace dragonBones {

using pellum2d::Color4B;
using pellum2d::middleware::IOBuffer;
using pellum2d::middleware::MeshBuffer;
using pellum2d::middleware::MiddlewareManager;

namespace {

// Plays an animation from recorded frames instead of posing an armature. playAnimation() selects
// the recording and resets the counters; update() advances the time, has the cache record as far
// as needed, picks the current frame and sends events; render() copies that frame into the shared
// mesh buffer and gives the assembler an index range and a material per segment. The frame index
// is the link between the two steps, and render() draws only once a node and an effect are set.
// Listeners may dispose the display during update(), so it holds a reference to itself and state
// is checked again after the start event.
const char* const kStart = "start";
const char* const kLoopComplete = "loopComplete";
const char* const kComplete = "complete";

constexpr std::size_t kVertexBytes = sizeof(SlotVertex);
// A vertex is five floats wide: position, texture coordinates and a colour whose four bytes fill
// the fifth float, at byte 16. A segment of 20 floats therefore holds 4 vertices.
constexpr std::size_t kFloatsPerVertex = 5;
constexpr std::size_t kColorByteOffset = 16;
// Beyond two minutes of recording nothing is there to play.
constexpr double kMaxFrameIndex = 1 << 24;

// Keeps one reference for the length of a call: a script callback may let go of the display.
class Hold {
public:
    // The object must not be null. Copying is ruled out below because a copy would release the
    // same reference twice.
    explicit Hold(pellum2d::Ref* ref) : _ref(ref) { _ref->retain(); }
    ~Hold() { _ref->release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    pellum2d::Ref* _ref;
};

} // namespace

PMArmatureCacheDisplay::PMArmatureCacheDisplay(const std::string& armatureName, const std::string& armatureKey,
                                               const std::string& atlasUUID, bool isShare)
{
    if (isShare) {
        _armatureCache = ArmatureCacheMgr::getInstance()->buildArmatureCache(armatureName, armatureKey, atlasUUID);
        // The manager keeps its own reference to a shared cache, so the display takes another. A
        // private cache is held by the reference it was created with, and dispose() releases once
        // in either case.
        _armatureCache->retain();
    } else {
        _armatureCache = new ArmatureCache(armatureName, armatureKey, atlasUUID);
    }
    // One pooled event object serves all the events this display sends; dispose() gives it back.
    _eventObject = BaseObject::borrowObject<EventObject>();
    MiddlewareManager::getInstance()->addTimer(this);
}

PMArmatureCacheDisplay::~PMArmatureCacheDisplay() { dispose(); }

// Can run more than once, by call and again from the destructor: what is released is set to null
// and skipped the next time.
void PMArmatureCacheDisplay::dispose()
{
    // The recording belongs to the cache, so the pointer is dropped before the cache is released.
    _animationData = nullptr;
    _isAniComplete = true;
    if (_armatureCache != nullptr) {
        _armatureCache->release();
        _armatureCache = nullptr;
    }
    if (_eventObject != nullptr) {
        _eventObject->returnToPool();
        _eventObject = nullptr;
    }
    pellum2d::renderer::holdRef<CacheModeAttachUtil>(_attachUtil, nullptr);
    pellum2d::renderer::holdRef<pellum2d::renderer::NodeProxy>(_nodeProxy, nullptr);
    pellum2d::renderer::holdRef<pellum2d::renderer::EffectVariant>(_effect, nullptr);
    stopSchedule();
}

void PMArmatureCacheDisplay::beginSchedule() { MiddlewareManager::getInstance()->addTimer(this); }

void PMArmatureCacheDisplay::stopSchedule() { MiddlewareManager::getInstance()->removeTimer(this); }

std::uint32_t PMArmatureCacheDisplay::getRenderOrder() const
{
    return _nodeProxy != nullptr ? static_cast<std::uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

void PMArmatureCacheDisplay::playAnimation(const std::string& name, int playTimes)
{
    // A count below 1 never meets the end test in update(), so the animation loops until something
    // else is played or the display is disposed.
    _playTimes = playTimes;
    _animationName = name;
    // Null for an unknown name or after dispose(); update() and render() then have nothing to
    // play.
    _animationData = _armatureCache != nullptr ? _armatureCache->buildAnimationData(name) : nullptr;
    _isAniComplete = false;
    _playCount = 0;
    _curFrameIndex = 0;
    _accTime = 0.0f;
}

void PMArmatureCacheDisplay::updateAnimationCache(const std::string& name)
{
    if (_armatureCache != nullptr) _armatureCache->resetAnimationData(name);
}

void PMArmatureCacheDisplay::updateAllAnimationCache()
{
    if (_armatureCache != nullptr) _armatureCache->resetAllAnimationData();
}

Armature* PMArmatureCacheDisplay::getArmature() const
{
    // This is the cache's private armature, so displays sharing a cache all get the same one.
    PMArmatureDisplay* display = _armatureCache != nullptr ? _armatureCache->getArmatureDisplay() : nullptr;
    return display != nullptr ? display->getArmature() : nullptr;
}

Animation* PMArmatureCacheDisplay::getAnimation() const
{
    Armature* armature = getArmature();
    return armature != nullptr ? armature->getAnimation() : nullptr;
}

void PMArmatureCacheDisplay::addDBEventListener(const std::string& type) { _listenerIDMap[type] = true; }

void PMArmatureCacheDisplay::removeDBEventListener(const std::string& type) { _listenerIDMap.erase(type); }

void PMArmatureCacheDisplay::dispatchDBEvent(const std::string& type, EventObject* value)
{
    if (_listenerIDMap.count(type) == 0 || !_dbEventCallback) return;
    // The copy keeps the function alive while it runs, even if the listener replaces or clears the
    // display's callback.
    const EventCallback callback = _dbEventCallback;
    Hold hold(this);
    callback(value);
}

void PMArmatureCacheDisplay::dispatchNamed(const char* type)
{
    // Null after dispose(), so a listener that disposes the display on one event silences the
    // next.
    if (_eventObject == nullptr) return;
    _eventObject->type = type;
    dispatchDBEvent(_eventObject->type, _eventObject);
}

void PMArmatureCacheDisplay::bindNodeProxy(pellum2d::renderer::NodeProxy* node)
{
    pellum2d::renderer::holdRef(_nodeProxy, node);
}

void PMArmatureCacheDisplay::setEffect(pellum2d::renderer::EffectVariant* effect)
{
    pellum2d::renderer::holdRef(_effect, effect);
}

void PMArmatureCacheDisplay::setAttachUtil(CacheModeAttachUtil* attachUtil)
{
    pellum2d::renderer::holdRef(_attachUtil, attachUtil);
}

// The alpha set here does not last: render() replaces it with the node's opacity.
void PMArmatureCacheDisplay::setColor(const Color4B& color) { _nodeColor = pellum2d::Color4F(color); }

void PMArmatureCacheDisplay::update(float dt)
{
    PMFactory::getFactory();
    const float globalTimeScale = PMFactory::getTimeScale();
    Hold hold(this);
    if (_isAniComplete) {
        // Playback has ended but the recording is incomplete, for instance after a reset.
        // Recording it all again brings back the last frame, which is still on show.
        if (_animationData != nullptr && !_animationData->isComplete() && _armatureCache != nullptr) {
            _armatureCache->updateToFrame(_animationName, -1);
        }
        return;
    }
    if (_animationData == nullptr) return;

    // Later passes also start at time zero, but with _playCount at 1 or more, so they do not send
    // the start event again.
    if (_accTime <= 0.00001f && _playCount == 0) {
        dispatchNamed(kStart);
        // The listener may have stopped, changed or disposed the display.
        if (_animationData == nullptr || _armatureCache == nullptr || _isAniComplete) return;
    }
    _accTime += dt * _timeScale * globalTimeScale;
    // At 1/60 s per frame, 0.055 s gives 3.3 and so frame 3.
    const double frames = std::floor(static_cast<double>(_accTime) / ArmatureCache::FrameTime);
    // The cap is applied before the cast, since converting a double too large for an int is
    // undefined. Negative time, from a negative scale, stays on frame 0.
    const int frameIdx = frames > 0.0 ? static_cast<int>(std::fmin(frames, kMaxFrameIndex)) : 0;
    if (!_animationData->isComplete()) _armatureCache->updateToFrame(_animationName, frameIdx);

    // Read after the recording step, which may have added frames or completed the animation.
    const int frameCount = static_cast<int>(_animationData->getFrameCount());
    if (_animationData->isComplete() && frameIdx >= frameCount - 1) {
        ++_playCount;
        // Time beyond the last frame is dropped, so each pass starts exactly at zero.
        _accTime = 0.0f;
        // With _playTimes 2, the first pass makes the count 1 and returns to frame 0; the second
        // makes it 2 and stops on the last frame. A complete but empty recording yields index -1,
        // for which render() draws nothing.
        if (_playTimes >= 1 && _playCount >= _playTimes) {
            _playCount = 0;
            _isAniComplete = true;
            _curFrameIndex = frameCount - 1;
        } else {
            _curFrameIndex = 0;
        }
        // Sent at the end of each pass, not just the last. The state is settled first, so a
        // listener that calls playAnimation() does not have its new values overwritten.
        dispatchNamed(kComplete);
        dispatchNamed(kLoopComplete);
    } else {
        _curFrameIndex = frameIdx;
    }
}

void PMArmatureCacheDisplay::render(float dt)
{
    if (_nodeProxy == nullptr || _effect == nullptr) return;
    _assembler = dynamic_cast<pellum2d::renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    if (_assembler == nullptr) return;
    // Placed before the exits below, so it also runs when there is nothing to draw.
    _assembler->reset();
    // In batch mode the vertices are moved to world space here, so the model matrix must not be
    // applied a second time.
    _assembler->setUseModel(!_batch);
    if (_animationData == nullptr || _curFrameIndex < 0) return;
    const ArmatureCache::FrameData* frame = _animationData->getFrameData(static_cast<std::size_t>(_curFrameIndex));
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (frame == nullptr || !manager->isRendering()) return;
    const auto& segments = frame->getSegments();
    const auto& colors = frame->getColors();
    const pellum2d::Mat4* world = _nodeProxy->getWorldMatrix();
    if (segments.empty() || colors.empty() || world == nullptr) return;

    _nodeColor.a = _nodeProxy->getRealOpacity() / 255.0f;
    // With a white, opaque tint and no premultiplication the recorded colours are already right,
    // and the plain copy of the vertices is enough.
    const bool rewriteColors = std::fabs(_nodeColor.r - 1.0f) > 0.0001f || std::fabs(_nodeColor.g - 1.0f) > 0.0001f ||
                               std::fabs(_nodeColor.b - 1.0f) > 0.0001f || std::fabs(_nodeColor.a - 1.0f) > 0.0001f ||
                               _premultipliedAlpha;
    // Kept outside the segment loop because run ends are positions in the whole frame, so one run
    // can span several segments.
    std::size_t runIndex = 0;
    Color4B runColor;
    const auto computeRunColor = [&](const ArmatureCache::ColorData* run) {
        const float alpha = run->color.a * _nodeColor.a;
        // Recorded channels go from 0 to 255 and the node's from 0 to 1. Red 200 with alpha 255 on
        // a white node at opacity 128 gives alpha 128, a multiplier of about 0.502 and a red of
        // about 100.
        const float multiplier = _premultipliedAlpha ? alpha / 255.0f : 1.0f;
        runColor = Color4B(colourByte(run->color.r * _nodeColor.r * multiplier),
                           colourByte(run->color.g * _nodeColor.g * multiplier),
                           colourByte(run->color.b * _nodeColor.b * multiplier), colourByte(alpha));
    };
    if (rewriteColors) computeRunColor(colors[0]);

    MeshBuffer* buffer = manager->getMeshBuffer(pellum2d::middleware::VF_XYUVC);
    IOBuffer& vb = buffer->getVB();
    IOBuffer& ib = buffer->getIB();
    const std::uint8_t* frameVertices = frame->vb.getBuffer();
    const std::size_t frameVertexBytes = frame->vb.getCurPos();
    const std::uint8_t* frameIndices = frame->ib.getBuffer();
    const std::size_t frameIndexBytes = frame->ib.getCurPos();
    std::size_t vertexFloatOffset = 0;
    std::size_t indexOffset = 0;
    const float* m = world->m;

    for (std::size_t j = 0; j < segments.size(); ++j) {
        const ArmatureCache::SegmentData* segment = segments[j];
        const std::size_t vertexBytes = segment->vertexFloatCount * sizeof(float);
        const std::size_t indexBytes = segment->indexCount * sizeof(std::uint16_t);
        // A segment that claims more than the frame holds ends the loop, so nothing is read past
        // the recorded bytes.
        if (vertexFloatOffset * sizeof(float) + vertexBytes > frameVertexBytes ||
            (indexOffset + segment->indexCount) * sizeof(std::uint16_t) > frameIndexBytes) {
            break;
        }
        buffer->reserve(vertexBytes, indexBytes);
        // Taken after reserve() and just before the write, so it is the byte where this segment's
        // vertices begin.
        const std::size_t vertexStart = vb.getCurPos();
        vb.writeBytes(frameVertices + vertexFloatOffset * sizeof(float), vertexBytes);
        const std::size_t vertexCount = segment->vertexFloatCount / kFloatsPerVertex;
        // When the buffer is out of range the vertices may not be there, so they are not edited in
        // place.
        if (!vb.isOutRange() && (_batch || rewriteColors)) {
            std::uint8_t* out = vb.getBuffer() + vertexStart;
            for (std::size_t i = 0; i < vertexCount; ++i) {
                auto* vertex = reinterpret_cast<SlotVertex*>(out + i * kVertexBytes);
                if (_batch) {
                    // Both coordinates are read first, because x is overwritten before y is
                    // computed. With a scale of 2 and a translation of (100, 50), (3, 4) becomes
                    // (106, 58).
                    const float x = vertex->x;
                    const float y = vertex->y;
                    vertex->x = m[12] + x * m[0] + y * m[4];
                    vertex->y = m[13] + x * m[1] + y * m[5];
                }
                if (rewriteColors) {
                    const std::size_t position = vertexFloatOffset + i * kFloatsPerVertex;
                    // A run ends before its offset: if the first ends at 20, the vertex at float
                    // 15 still has its colour and the one at 20 takes the next. The last run
                    // covers whatever remains.
                    while (runIndex + 1 < colors.size() && position >= colors[runIndex]->vertexFloatOffset) {
                        computeRunColor(colors[++runIndex]);
                    }
                    std::memcpy(out + i * kVertexBytes + kColorByteOffset, &runColor, sizeof(runColor));
                }
            }
        }

        // The range is counted in 16-bit indices, not bytes, and must be read before this
        // segment's indices are written.
        const auto indexStart = static_cast<std::int32_t>(ib.getCurPos() / sizeof(std::uint16_t));
        _assembler->updateIARange(j, indexStart, static_cast<std::int32_t>(segment->indexCount));
        // Recorded indices count from the segment's own first vertex, so they are shifted to where
        // it landed: at byte 240 the base is 12, and index 3 becomes 15. A base of 0 allows a
        // straight copy.
        const auto base = static_cast<std::uint16_t>(vertexStart / kVertexBytes);
        const std::uint8_t* source = frameIndices + indexOffset * sizeof(std::uint16_t);
        if (base == 0) {
            ib.writeBytes(source, indexBytes);
        } else {
            for (std::size_t i = 0; i < segment->indexCount; ++i) {
                std::uint16_t index;
                // Copied bytewise, so the source needs no particular alignment.
                std::memcpy(&index, source + i * sizeof(index), sizeof(index));
                ib.writeUint16(static_cast<std::uint16_t>(index + base));
            }
        }
        _assembler->updateIABuffer(j, buffer->getGLVB(), buffer->getGLIB());

        pellum2d::renderer::Texture* texture = segment::nativeTexture(segment->getTexture());
        // Combines what sets one material apart here: texture, blend mode, batching and the
        // effect's own hash.
        const double hash = segment::materialHash(segment::textureName(texture), segment->blendMode, _batch,
                                                  _effect->getHash());
        segment::updateMaterial(_assembler, j, _effect, texture,
                                segment::blendFactors(segment->blendMode, _premultipliedAlpha), hash);
        // Both offsets advance together, as segments lie back to back in the frame's two buffers.
        vertexFloatOffset += segment->vertexFloatCount;
        indexOffset += segment->indexCount;
    }

    // Reached only when a frame was there to draw; the earlier exits leave attached nodes with
    // their last matrices.
    if (_attachUtil != nullptr) _attachUtil->syncAttachedNode(_nodeProxy, frame);
}

} // namespace dragonBones
