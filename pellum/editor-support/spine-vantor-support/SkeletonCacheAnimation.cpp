// The cache-mode player: playback queue, listeners and the copy of recorded frames.
#include "editor-support/spine-vantor-support/SkeletonCacheAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/AttachUtil.h"
#include "editor-support/spine-vantor-support/AttachmentVertices.h"
#include "editor-support/spine-vantor-support/SegmentMaterial.h"
#include "editor-support/spine-vantor-support/SkeletonCacheMgr.h"
#include "math/Mat4.h"
#include "math/Vec3.h"
#include "renderer/gfx/PMTexture.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMNodeProxy.h"

using pellum2d::middleware::IOBuffer;
using pellum2d::middleware::MeshBuffer;
using pellum2d::middleware::MiddlewareManager;

namespace spine {

namespace {

constexpr size_t kRecordedVertexBytes = sizeof(V2F_T2F_C4B_C4B);
// Six floats: 8 bytes of position, 8 of texture coordinates and two 4-byte colours. render()
// divides recorded float counts by this to get vertices, so a segment of 24 floats has 4.
constexpr size_t kRecordedVertexFloats = kRecordedVertexBytes / sizeof(float);

// Drops the fraction and keeps the low 8 bits without clamping, so callers must stay within
// 0..255: 127.5 gives 127, while 256 would wrap to 0.
inline uint8_t colorByte(float value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

// The colour bytes of one colour run for this player's node colour and premultiplication.
struct RunColors {
    uint8_t light[4];
    uint8_t dark[4];
};

// The record holds colours as 0..255 and the node as 0..1, so their products stay in byte range.
// With a recorded red of 200, alpha 255, node alpha 0.5 and white node colour, plain output is red
// 200, alpha 127; premultiplied output is red 100, alpha 127.
RunColors runColors(const SkeletonCache::ColorData& record, const pellum2d::Color4F& node, bool premultiplied)
{
    const float alpha = record.color.a * node.a;
    const float k = premultiplied ? alpha / 255 : 1;
    RunColors out;
    out.light[0] = colorByte(record.color.r * k * node.r);
    out.light[1] = colorByte(record.color.g * k * node.g);
    out.light[2] = colorByte(record.color.b * k * node.b);
    out.light[3] = colorByte(alpha);
    out.dark[0] = colorByte(k * node.r * record.darkColor.r);
    out.dark[1] = colorByte(k * node.g * record.darkColor.g);
    out.dark[2] = colorByte(k * node.b * record.darkColor.b);
    // The recorded dark alpha is not used; this byte only tells whether the colours were
    // premultiplied.
    out.dark[3] = premultiplied ? 255 : 0;
    return out;
}

} // namespace

// Either way the player ends up owning exactly one reference, which destroy() gives back: the
// shared recorder is retained here, while a private one already carries the reference from new.
SkeletonCacheAnimation::SkeletonCacheAnimation(const std::string& uuid, bool isShare)
{
    if (isShare) {
        _skeletonCache = SkeletonCacheMgr::getInstance()->buildSkeletonCache(uuid);
        if (_skeletonCache) _skeletonCache->retain();
    } else {
        _skeletonCache = new SkeletonCache();
        _skeletonCache->initWithUUID(uuid);
    }
    beginSchedule();
}

SkeletonCacheAnimation::~SkeletonCacheAnimation()
{
    // destroy() nulls what it lets go of, so running it again here after an explicit call releases
    // nothing twice.
    destroy();
}

// May run from inside a listener in the middle of update(). The null _skeletonCache it leaves
// behind is what notify() and update() check before they go on.
void SkeletonCacheAnimation::destroy()
{
    MiddlewareManager::getInstance()->removeTimer(this);
    if (_skeletonCache) {
        _skeletonCache->release();
        _skeletonCache = nullptr;
    }
    // Points into the recorder's records, so it must not outlive the reference released above.
    _animationData = nullptr;
    clearQueue();
    pellum2d::renderer::holdRef(_attachUtil, static_cast<CacheModeAttachUtil*>(nullptr));
    pellum2d::renderer::holdRef(_nodeProxy, static_cast<pellum2d::renderer::NodeProxy*>(nullptr));
    pellum2d::renderer::holdRef(_effect, static_cast<pellum2d::renderer::EffectVariant*>(nullptr));
}

void SkeletonCacheAnimation::clearQueue()
{
    for (AniQueueData* item : _animationQueue) delete item;
    _animationQueue.clear();
    // The head entry has already been taken out of the deque, so the loop above does not reach it.
    delete _headAnimation;
    _headAnimation = nullptr;
}

void SkeletonCacheAnimation::beginSchedule()
{
    MiddlewareManager::getInstance()->addTimer(this);
}

void SkeletonCacheAnimation::stopSchedule()
{
    MiddlewareManager::getInstance()->removeTimer(this);
}

void SkeletonCacheAnimation::onEnable()
{
    beginSchedule();
}

void SkeletonCacheAnimation::onDisable()
{
    stopSchedule();
}

uint32_t SkeletonCacheAnimation::getRenderOrder() const
{
    return _nodeProxy ? static_cast<uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

// --- playback ----------------------------------------------------------------------------------

void SkeletonCacheAnimation::setAnimation(const std::string& name, bool loop)
{
    // 0 stands for endless looping: update() compares the play count with this only when it is
    // above 0.
    _playTimes = loop ? 0 : 1;
    _animationName = name;
    // Null for an unknown name; update() and render() then do nothing for it.
    _animationData = _skeletonCache ? _skeletonCache->buildAnimationData(name) : nullptr;
    _isAniComplete = false;
    // A zero play count together with a zero _accTime makes the next update() report the start.
    // Entries already queued stay and follow once this animation completes.
    _playCount = 0;
    _curFrameIndex = 0;
    _accTime = 0;
}

// The queue owns the entry until update() starts it or clearQueue() deletes it. The delay is in
// scaled seconds and begins to count when update() takes the entry after the previous animation
// has completed.
void SkeletonCacheAnimation::addAnimation(const std::string& name, bool loop, float delay)
{
    auto* item = new AniQueueData();
    item->animationName = name;
    item->loop = loop;
    item->delay = delay;
    _animationQueue.push_back(item);
}

Animation* SkeletonCacheAnimation::findAnimation(const std::string& name) const
{
    return _skeletonCache ? _skeletonCache->findAnimation(name) : nullptr;
}

bool SkeletonCacheAnimation::notify(const AnimationListener& listener, const std::string& name)
{
    if (listener) {
        AnimationListener copy = listener;
        copy(name);
    }
    // destroy() clears the recorder pointer, so it doubles as the sign that the player is still
    // alive. It is checked even when no listener is set.
    return _skeletonCache != nullptr;
}

// A completed player waits for the queue; a playing one reports the start, advances its clock, has
// missing frames recorded and picks the frame for render() to copy. Each listener call can change
// or destroy the player, so the state is checked again after it.
void SkeletonCacheAnimation::update(float dt)
{
    if (_paused) return;
    // Held for the step: a listener may destroy or release the player.
    retain();
    // Balances the retain on every return path. This may delete the player, so it has to be the
    // last thing that happens to it.
    struct Release {
        SkeletonCacheAnimation* self;
        ~Release() { self->release(); }
    } release{this};

    // Queue delays run on this scaled time too. With a global scale of 1 and a player scale of 2,
    // a step of 1/60 s advances two recorded frames.
    const float delta = SkeletonAnimation::GlobalTimeScale * _timeScale * dt;
    // Also true before the first setAnimation(), so a player given only queued animations starts
    // them from here.
    if (_isAniComplete) {
        if (_animationQueue.empty() && !_headAnimation) {
            // The finished animation stays on its last frame. If its record was dropped meanwhile,
            // for instance by a skin change, it is recorded to the end again so that this frame
            // exists.
            if (_animationData && !_animationData->_isComplete && _skeletonCache) {
                _skeletonCache->updateToFrame(_animationName, -1);
            }
            return;
        }
        if (!_headAnimation) {
            _headAnimation = _animationQueue.front();
            _animationQueue.pop_front();
        }
        // Zero since the last animation completed, and untouched while idle, so here it measures
        // the delay. The comparison is strict: a delay of 0 starts on the first update with a
        // positive step.
        _accTime += delta;
        if (_accTime > _headAnimation->delay) {
            // Copied because the entry is deleted before setAnimation() reads the name.
            const std::string name = _headAnimation->animationName;
            const bool loop = _headAnimation->loop;
            delete _headAnimation;
            _headAnimation = nullptr;
            setAnimation(name, loop);
            return;
        }
    }

    if (!_animationData || !_skeletonCache) return;
    // True on the first update after setAnimation(). A loop also restarts at time 0, but its play
    // count is above 0 by then, so the start is not reported again.
    if (_accTime <= 0.00001f && _playCount == 0) {
        if (!notify(_startListener, _animationName)) return;
    }
    // The start listener may have switched to an animation the skeleton lacks, which leaves the
    // player alive but without a record.
    if (!_animationData) return;

    _accTime += delta;
    // Rounds down to the last frame reached: 0.06 s at 1/60 s per frame is 3.6, so frame 3.
    int frameIndex = static_cast<int>(std::floor(_accTime / SkeletonCache::FrameTime));
    if (!_animationData->_isComplete) {
        // Held: recording may call listeners on the recorder that let go of it.
        SkeletonCache* cache = _skeletonCache;
        cache->retain();
        cache->updateToFrame(_animationName, frameIndex);
        cache->release();
        if (!_skeletonCache || !_animationData) return;
    }
    const int frameCount = static_cast<int>(_animationData->getFrameCount());
    // Reaching the last frame ends the pass. With 61 frames, index 60 ends it: a loop goes back to
    // frame 0 and drops the leftover time, while a single play stays on 60. A complete record
    // without frames gives -1 there, which render() does not draw.
    if (_animationData->_isComplete && frameIndex >= frameCount - 1) {
        ++_playCount;
        _accTime = 0;
        frameIndex = 0;
        if (_playTimes > 0 && _playCount >= _playTimes) {
            frameIndex = frameCount - 1;
            _playCount = 0;
            _isAniComplete = true;
        }
        // The new state is in place before the listeners run, so a setAnimation() made by one of
        // them is not overwritten.
        _curFrameIndex = frameIndex;
        // The end listener may start another animation; the complete listener must still receive
        // the name of the one that finished.
        const std::string name = _animationName;
        if (!notify(_endListener, name)) return;
        if (!notify(_completeListener, name)) return;
        return;
    }
    _curFrameIndex = frameIndex;
}

// --- skeleton access ---------------------------------------------------------------------------

void SkeletonCacheAnimation::setSkin(const std::string& skinName)
{
    if (!_skeletonCache) return;
    _skeletonCache->setSkin(skinName);
    // The recorded frames show the old skin. With a shared recorder, the change and the new
    // recording reach every player that uses it.
    _skeletonCache->resetAllAnimationData();
}

void SkeletonCacheAnimation::setSkin(const char* skinName)
{
    if (!_skeletonCache) return;
    _skeletonCache->setSkin(skinName);
    _skeletonCache->resetAllAnimationData();
}

bool SkeletonCacheAnimation::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    if (!_skeletonCache) return false;
    const bool result = _skeletonCache->setAttachment(slotName, attachmentName);
    // The records are dropped even when the attachment could not be set.
    _skeletonCache->resetAllAnimationData();
    return result;
}

bool SkeletonCacheAnimation::setAttachment(const std::string& slotName, const char* attachmentName)
{
    if (!_skeletonCache) return false;
    const bool result = _skeletonCache->setAttachment(slotName, attachmentName);
    _skeletonCache->resetAllAnimationData();
    return result;
}

Attachment* SkeletonCacheAnimation::getAttachment(const std::string& slotName, const std::string& attachmentName) const
{
    return _skeletonCache ? _skeletonCache->getAttachment(slotName, attachmentName) : nullptr;
}

Bone* SkeletonCacheAnimation::findBone(const std::string& boneName) const
{
    return _skeletonCache ? _skeletonCache->findBone(boneName) : nullptr;
}

Slot* SkeletonCacheAnimation::findSlot(const std::string& slotName) const
{
    return _skeletonCache ? _skeletonCache->findSlot(slotName) : nullptr;
}

Skeleton* SkeletonCacheAnimation::getSkeleton() const
{
    // This is the recorder's skeleton: its pose is what recording left behind, not the frame this
    // player shows.
    return _skeletonCache ? _skeletonCache->getSkeleton() : nullptr;
}

void SkeletonCacheAnimation::setToSetupPose()
{
    // Changes only the recorder's skeleton. Unlike setSkin(), it keeps the recorded frames, so
    // they look the same as before.
    if (_skeletonCache) _skeletonCache->setToSetupPose();
}

void SkeletonCacheAnimation::setBonesToSetupPose()
{
    if (_skeletonCache) _skeletonCache->setBonesToSetupPose();
}

void SkeletonCacheAnimation::setSlotsToSetupPose()
{
    if (_skeletonCache) _skeletonCache->setSlotsToSetupPose();
}

void SkeletonCacheAnimation::updateAnimationCache(const std::string& animationName)
{
    // Until the dropped frames are recorded again, render() finds no frame and draws nothing.
    if (_skeletonCache) _skeletonCache->resetAnimationData(animationName);
}

void SkeletonCacheAnimation::updateAllAnimationCache()
{
    if (_skeletonCache) _skeletonCache->resetAllAnimationData();
}

void SkeletonCacheAnimation::setColor(pellum2d::Color4B& color)
{
    _nodeColor.r = color.r / 255.0f;
    _nodeColor.g = color.g / 255.0f;
    _nodeColor.b = color.b / 255.0f;
    // Lasts only until render(), which takes the alpha from the node's opacity.
    _nodeColor.a = color.a / 255.0f;
}

void SkeletonCacheAnimation::bindNodeProxy(pellum2d::renderer::NodeProxy* node)
{
    pellum2d::renderer::holdRef(_nodeProxy, node);
}

void SkeletonCacheAnimation::setEffect(pellum2d::renderer::EffectVariant* effect)
{
    pellum2d::renderer::holdRef(_effect, effect);
}

void SkeletonCacheAnimation::setAttachUtil(CacheModeAttachUtil* attachUtil)
{
    pellum2d::renderer::holdRef(_attachUtil, attachUtil);
}

// --- rendering ---------------------------------------------------------------------------------

void SkeletonCacheAnimation::render(float)
{
    if (!_nodeProxy || !_effect) return;
    auto* assembler = dynamic_cast<pellum2d::renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    if (!assembler) return;
    // Comes before the remaining early exits, so a player with nothing to draw does not keep the
    // ranges of its previous frame.
    assembler->reset();
    // When batching, the vertices are written in world space, so the node's matrix must not be
    // applied a second time.
    assembler->setUseModel(!_batch);
    if (!_nodeProxy->isValid() || !_animationData || _curFrameIndex < 0) return;
    SkeletonCache::FrameData* frame = _animationData->getFrameData(static_cast<size_t>(_curFrameIndex));
    if (!frame) return;
    const std::vector<SkeletonCache::SegmentData*>& segments = frame->getSegments();
    const std::vector<SkeletonCache::ColorData*>& colors = frame->getColors();
    if (segments.empty() || colors.empty()) return;
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isRendering()) return;

    _nodeColor.a = _nodeProxy->getRealOpacity() / 255.0f;
    const int vertexFormat = _useTint ? pellum2d::middleware::VF_XYUVCC : pellum2d::middleware::VF_XYUVC;
    // 24 bytes with the dark colour, 20 without. The recording is always in the 24-byte form.
    const size_t vs = _useTint ? sizeof(V2F_T2F_C4B_C4B) : sizeof(V2F_T2F_C4B);
    const size_t outFloats = vs / sizeof(float);
    MeshBuffer* mb = manager->getMeshBuffer(vertexFormat);
    IOBuffer& vb = mb->getVB();
    IOBuffer& ib = mb->getIB();

    // With a white, opaque node and no premultiplication the recorded colour bytes are already
    // right, and the per-vertex rewrite is skipped.
    const bool rewriteColors = std::fabs(_nodeColor.r - 1) > 0.0001f || std::fabs(_nodeColor.g - 1) > 0.0001f ||
                               std::fabs(_nodeColor.b - 1) > 0.0001f || std::fabs(_nodeColor.a - 1) > 0.0001f ||
                               _premultipliedAlpha;
    size_t colorIndex = 0;
    RunColors run = runColors(*colors[0], _nodeColor, _premultipliedAlpha);
    // Run ends count floats from the start of the frame's recorded vertices, not from the segment
    // or the output buffer.
    size_t runEnd = static_cast<size_t>(std::max(colors[0]->vertexFloatOffset, 0));
    ++colorIndex;

    const SegmentMaterial material{assembler, _effect, _premultipliedAlpha, _useTint, _batch};
    const pellum2d::Mat4* worldMatrix = _nodeProxy->getWorldMatrix();
    const IOBuffer& srcVB = frame->vb;
    const IOBuffer& srcIB = frame->ib;
    size_t srcVertexOffset = 0;
    size_t srcIndexOffset = 0;

    for (size_t i = 0; i < segments.size(); ++i) {
        SkeletonCache::SegmentData* segment = segments[i];
        // A negative count would turn into a huge size_t, so it is treated as empty.
        const size_t segmentFloats = static_cast<size_t>(std::max(segment->vertexFloatCount, 0));
        const size_t segmentIndices = static_cast<size_t>(std::max(segment->indexCount, 0));
        const size_t vertexCount = segmentFloats / kRecordedVertexFloats;
        // For 24 recorded floats, or 4 vertices, this is 96 bytes with tint and 80 without.
        const size_t outBytes = vertexCount * vs;
        const size_t indexBytes = segmentIndices * sizeof(unsigned short);

        // b. Room for the segment; a full pair moves on to the next one.
        if (ib.getMaxSize() != 0 && ib.getCurPos() + indexBytes > ib.getMaxSize() && ib.getCurPos() > 0) {
            mb->moveToNextPair();
        }
        vb.checkSpace(outBytes, true);
        ib.checkSpace(indexBytes, true);
        // Has to be read after the possible move to another pair, because the indices are rebased
        // on it.
        const size_t vertexStart = vb.getCurPos();

        // c. The recorded vertices; a segment the recording does not hold is left out.
        const bool srcFits = srcVertexOffset + segmentFloats * 4 <= srcVB.getCurPos() &&
                             srcIndexOffset + indexBytes <= srcIB.getCurPos();
        if (srcFits) {
            const uint8_t* src = srcVB.getBuffer() + srcVertexOffset;
            uint8_t* dst = vb.getCurBuffer();
            if (_useTint) {
                // The recorded and output layouts are the same here, so the whole segment is
                // copied at once.
                memcpy(dst, src, outBytes);
            } else {
                for (size_t v = 0; v < vertexCount; ++v) {
                    // Copies the first 20 of every 24 bytes, leaving out the dark colour: vertex 2
                    // goes from byte 48 to byte 40.
                    memcpy(dst + v * vs, src + v * kRecordedVertexBytes, sizeof(V2F_T2F_C4B));
                }
            }
            auto* out = reinterpret_cast<float*>(dst);
            // d. World space on the CPU when batching.
            if (_batch) {
                pellum2d::Vec3 position;
                for (size_t v = 0; v < vertexCount; ++v) {
                    float* p = out + v * outFloats;
                    // The w of 1 makes the matrix's translation count.
                    worldMatrix->transformVector(p[0], p[1], 0, 1, &position);
                    p[0] = position.x;
                    p[1] = position.y;
                }
            }
            // e. Colours of this player.
            if (rewriteColors) {
                // Turns the byte offset into floats, the unit of the run ends. It steps by the
                // recorded vertex size even when the output vertices are smaller.
                size_t srcFloat = srcVertexOffset / 4;
                for (size_t v = 0; v < vertexCount; ++v, srcFloat += kRecordedVertexFloats) {
                    // A run that ends at float 24 covers vertices 0 to 3; vertex 4 starts at 24
                    // and takes the next run. Past the last run, its colours stay in use.
                    if (srcFloat >= runEnd && colorIndex < colors.size()) {
                        run = runColors(*colors[colorIndex], _nodeColor, _premultipliedAlpha);
                        runEnd = static_cast<size_t>(std::max(colors[colorIndex]->vertexFloatOffset, 0));
                        ++colorIndex;
                    }
                    // The colours follow 8 bytes of position and 8 bytes of texture coordinates.
                    uint8_t* bytes = dst + v * vs + 16;
                    memcpy(bytes, run.light, 4);
                    if (_useTint) memcpy(bytes + 4, run.dark, 4);
                }
            }
            vb.move(outBytes);

            // f. Indices, counted from the start of the buffer pair.
            assembler->updateIARange(i, static_cast<int32_t>(ib.getCurPos() / 2), static_cast<int32_t>(segmentIndices));
            auto* indices = reinterpret_cast<unsigned short*>(ib.getCurBuffer());
            memcpy(indices, srcIB.getBuffer() + srcIndexOffset, indexBytes);
            // Recorded indices start at 0 for each segment. Without tint, a segment placed at byte
            // 400 begins at vertex 20, so its index 3 becomes 23. The sum must fit in 16 bits.
            const size_t base = vertexStart / vs;
            for (size_t t = 0; t < segmentIndices; ++t) indices[t] = static_cast<unsigned short>(indices[t] + base);
            ib.move(indexBytes);
        } else {
            // An empty range keeps assembler slot i in step with segment i.
            assembler->updateIARange(i, static_cast<int32_t>(ib.getCurPos() / 2), 0);
        }

        // g, h. Buffers and material of the segment.
        assembler->updateIABuffer(i, mb->getGLVB(), mb->getGLIB());
        pellum2d::middleware::Texture2D* texture = segment->getTexture();
        pellum2d::renderer::Texture* nativeTexture = texture ? texture->getNativeTexture() : nullptr;
        const uint32_t textureKey = nativeTexture ? nativeTexture->getHandle() : 0;
        material.apply(i, nativeTexture, textureKey, segment->blendMode);

        // Advances past segments that were left out as well, so that the next one still reads its
        // own vertices and indices.
        srcVertexOffset += segmentFloats * 4;
        srcIndexOffset += indexBytes;
    }

    // Reached only when a frame was processed; the early exits above leave the attached nodes as
    // they were.
    if (_attachUtil) _attachUtil->syncAttachedNode(_nodeProxy, frame);
}

} // namespace spine
