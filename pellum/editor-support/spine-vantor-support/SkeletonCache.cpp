// The frame recorder of cache mode, and the manager that shares recorders by uuid.
#include "editor-support/spine-vantor-support/SkeletonCache.h"

#include <cstring>

#include "base/PMLog.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/AttachmentVertices.h"
#include "editor-support/spine-vantor-support/DrawableAttachment.h"
#include "editor-support/spine-vantor-support/SkeletonCacheMgr.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"
#include "renderer/gfx/PMTexture.h"
#include "spine/spine.h"

using pellum2d::middleware::IOBuffer;
using pellum2d::middleware::MeshBuffer;

namespace spine {

const float SkeletonCache::FrameTime = 1.0f / 60.0f;
// Caps one recording: updateToFrame stops once the accumulated time passes this value, so at 60
// steps a second an animation that never completes ends after roughly 7200 frames.
const float SkeletonCache::MaxCacheTime = 120.0f;

namespace {

constexpr size_t kVertexBytes = sizeof(V2F_T2F_C4B_C4B);
// Vertex stride in floats, for the code that addresses the buffer through a float pointer. The
// writes below put x and y at byte 0, u and v at byte 8 and the two colours at byte 16, so 24
// bytes make a stride of 6 floats.
constexpr size_t kVertexFloats = kVertexBytes / sizeof(float);

// Returns the item at index, appending a new one when index is exactly one past the end. Lists
// therefore grow without gaps: with three items, index 2 returns the last, 3 appends and 4 gives
// null. The list owns what is created here, and deleteAll frees it.
template <typename T>
T* buildAt(std::vector<T*>& list, size_t index)
{
    if (index < list.size()) return list[index];
    if (index > list.size()) return nullptr;
    list.push_back(new T());
    return list.back();
}

template <typename T>
void deleteAll(std::vector<T*>& list)
{
    for (T* item : list) delete item;
    list.clear();
}

// Drops the fraction, so 127.5 becomes 127. The input is a colour component already multiplied by
// 255.
inline uint8_t colorByte(float value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

inline bool sameColor(const pellum2d::Color4F& a, const pellum2d::Color4F& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

// --- record types ------------------------------------------------------------------------------

SkeletonCache::SegmentData::~SegmentData()
{
    setTexture(nullptr);
}

// Retains the new texture before releasing the old one, so that setting the same texture again
// cannot drop its last reference in between. Null just releases, which is how the destructor uses
// it.
void SkeletonCache::SegmentData::setTexture(pellum2d::middleware::Texture2D* texture)
{
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

SkeletonCache::FrameData::~FrameData()
{
    deleteAll(_bones);
    deleteAll(_colors);
    deleteAll(_segments);
}

pellum2d::Mat4* SkeletonCache::FrameData::buildBoneData(size_t index)
{
    return buildAt(_bones, index);
}

SkeletonCache::ColorData* SkeletonCache::FrameData::buildColorData(size_t index)
{
    return buildAt(_colors, index);
}

SkeletonCache::SegmentData* SkeletonCache::FrameData::buildSegmentData(size_t index)
{
    return buildAt(_segments, index);
}

SkeletonCache::AnimationData::~AnimationData()
{
    reset();
}

// Returns the record to its unrecorded state. With no frames left, the next updateToFrame for it
// starts the animation again from the beginning. Frame pointers taken earlier are dangling
// afterwards, while the record itself stays valid.
void SkeletonCache::AnimationData::reset()
{
    deleteAll(_frames);
    _isComplete = false;
    _totalTime = 0;
}

SkeletonCache::FrameData* SkeletonCache::AnimationData::buildFrameData(size_t index)
{
    return buildAt(_frames, index);
}

// --- recorder ----------------------------------------------------------------------------------

SkeletonCache::SkeletonCache() = default;

// The map owns its records. They go before the base destructor runs; by then virtual calls no
// longer reach this class's onAnimationStateEvent, which would search the map.
SkeletonCache::~SkeletonCache()
{
    for (auto& entry : _animationCaches) delete entry.second;
    _animationCaches.clear();
}

// Advances the pose by one step without drawing. deltaTime goes in as given, with neither the
// animation's own nor the global time scale applied, so recorded frames stay evenly spaced
// whatever the playback speed.
void SkeletonCache::update(float deltaTime)
{
    if (!_skeleton) return;
    StateScope scope(this);
    if (_ownsSkeleton) _skeleton->update(deltaTime);
    if (!_state) return;
    _state->update(deltaTime);
    // The state's update has just reported events, and a listener may have asked for destruction
    // or removed the state or skeleton, so both are checked again before use. The same holds after
    // apply, which can report events too.
    if (_destroyPending || !_state || !_skeleton) return;
    _state->apply(*_skeleton);
    if (_destroyPending || !_skeleton) return;
    // Must follow apply: renderAnimationFrame reads the bones' world values, which would otherwise
    // still belong to the previous step.
    _skeleton->updateWorldTransform();
}

// Ends a recording. It runs inside update, before the frame of that step is drawn, so the pose at
// completion is still recorded as the last frame and the loop in updateToFrame stops after it.
// Completions of an animation other than the current one are ignored.
void SkeletonCache::onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event)
{
    SkeletonAnimation::onAnimationStateEvent(entry, type, event);
    if (type != EventType_Complete || !entry || !entry->getAnimation()) return;
    const char* name = entry->getAnimation()->getName().buffer();
    if (_curAnimationName != (name ? name : "")) return;
    auto iter = _animationCaches.find(_curAnimationName);
    if (iter != _animationCaches.end()) iter->second->_isComplete = true;
}

// Finds or creates the record for an animation, and returns null if the skeleton has none of that
// name. A new record is empty until updateToFrame fills it.
SkeletonCache::AnimationData* SkeletonCache::buildAnimationData(const std::string& animationName)
{
    auto iter = _animationCaches.find(animationName);
    if (iter != _animationCaches.end()) return iter->second;
    if (!findAnimation(animationName)) return nullptr;
    auto* data = new AnimationData();
    data->_animationName = animationName;
    _animationCaches[animationName] = data;
    return data;
}

// Records until the frame toFrameIndex exists, or to the end of the animation for -1. With 4
// frames present and index 9, six steps add frames 4 to 9; with index 3 nothing happens. A name
// without a record from buildAnimationData is ignored.
void SkeletonCache::updateToFrame(const std::string& animationName, int toFrameIndex)
{
    auto iter = _animationCaches.find(animationName);
    if (iter == _animationCaches.end()) return;
    AnimationData* data = iter->second;
    if (data->_isComplete || data->_totalTime > MaxCacheTime) return;
    if (toFrameIndex != -1 && data->getFrameCount() > static_cast<size_t>(toFrameIndex)) return;
    if (!_skeleton || !_state) return;

    // All animations share one state, so switching would lose the position of a half-recorded one.
    // The nested call is made with the current name, so it does not recurse further, and it
    // returns at once if that record is already complete.
    if (animationName != _curAnimationName) {
        // One recording at a time: the one in progress is finished first.
        updateToFrame(_curAnimationName, -1);
        _curAnimationName = animationName;
    }
    // Started just for an empty record; a partly filled one continues from where the state stands.
    // It does not loop, since one pass is all that is recorded.
    if (data->getFrameCount() == 0) setAnimation(0, animationName, false);

    // Held: a listener on this recorder may destroy it while it records.
    retain();
    // The state advances before each frame is drawn, so frame 0 holds the pose after one step, not
    // the starting pose.
    do {
        update(FrameTime);
        if (!_skeleton) break;
        renderAnimationFrame(data);
        data->_totalTime += FrameTime;
    } while (!data->_isComplete && data->_totalTime <= MaxCacheTime &&
             (toFrameIndex == -1 || data->getFrameCount() <= static_cast<size_t>(toFrameIndex)));
    release();
}

// Appends one frame: bone matrices, vertices, indices, colour runs and segments. Each slot is
// built at the buffers' current write positions, which move only at the commit step, so a slot
// skipped on the way leaves its bytes to be overwritten by the next one.
void SkeletonCache::renderAnimationFrame(AnimationData* animationData)
{
    // Appended before the early return for a transparent skeleton, so that an invisible step still
    // counts as an empty frame. Frame indices keep matching time, and updateToFrame still reaches
    // its target index.
    FrameData* frame = animationData->buildFrameData(animationData->getFrameCount());
    if (!_skeleton) return;
    Color& skeletonColor = _skeleton->getColor();
    if (skeletonColor.a == 0) return;

    // Computed colours are not negative, so the first visible slot differs from this value and
    // opens the first colour run.
    const pellum2d::Color4F unset(-1, -1, -1, -1);
    pellum2d::Color4F preColor = unset;
    pellum2d::Color4F preDarkColor = unset;
    size_t colorCount = 0;

    Vector<Bone*>& bones = _skeleton->getBones();
    // Every bone is stored, inactive ones included, so a matrix has the same index as its bone in
    // the skeleton. The 2x2 part is written by columns: a and c, then b and d, with the
    // translation at 12 and 13.
    for (size_t i = 0, n = bones.size(); i < n; ++i) {
        Bone* bone = bones[i];
        pellum2d::Mat4* matrix = frame->buildBoneData(i);
        matrix->m[0] = bone->getA();
        matrix->m[1] = bone->getC();
        matrix->m[4] = bone->getB();
        matrix->m[5] = bone->getD();
        matrix->m[12] = bone->getWorldX();
        matrix->m[13] = bone->getWorldY();
    }

    IOBuffer& vb = frame->vb;
    IOBuffer& ib = frame->ib;
    size_t segmentCount = 0;
    SegmentData* segment = nullptr;
    int64_t preTextureKey = -1;
    int preBlendMode = -1;
    int32_t segIndexCount = 0;
    int32_t segVertexFloatCount = 0;
    // Stores the running totals in the open segment, counted in indices and in floats, not bytes.
    // Does nothing when no segment is open.
    auto closeSegment = [&]() {
        if (!segment) return;
        segment->indexCount = segIndexCount;
        segment->vertexFloatCount = segVertexFloatCount;
        segment = nullptr;
    };

    Vector<Slot*>& drawOrder = _skeleton->getDrawOrder();
    for (size_t i = 0, n = drawOrder.size(); i < n; ++i) {
        Slot* slot = drawOrder[i];
        if (!slot->getBone().isActive()) continue;
        DrawableAttachment drawable;
        if (!drawable.take(*slot, *_clipper)) continue;
        const Color& attachmentColor = *drawable.color;
        pellum2d::middleware::Texture2D* texture = drawable.prepared->_texture;
        Triangles* triangles = drawable.prepared->_triangles;
        if (!texture || !texture->getNativeTexture()) {
            // Even a slot that draws nothing may be the one where a clipping region ends; without
            // this call the clip would go on to later slots.
            _clipper->clipEnd(*slot);
            continue;
        }

        // d. Geometry at the write positions.
        size_t vertexCount = static_cast<size_t>(triangles->vertCount);
        size_t vbSize = vertexCount * kVertexBytes;
        size_t ibSize = static_cast<size_t>(triangles->indexCount) * sizeof(unsigned short);
        // Room is made before the write pointers are fetched, since growing a buffer may move its
        // storage. A quad needs 4 * 24 = 96 vertex bytes and 6 * 2 = 12 index bytes.
        vb.checkSpace(vbSize, true);
        ib.checkSpace(ibSize, true);
        uint8_t* vertexBytes = vb.getCurBuffer();
        for (size_t v = 0; v < vertexCount; ++v) {
            memcpy(vertexBytes + v * kVertexBytes + 8, &triangles->verts[v].u, 8);
        }
        auto* vertices = reinterpret_cast<float*>(vertexBytes);
        drawable.computePositions(*slot, vertices, vertexCount, kVertexFloats);
        memcpy(ib.getCurBuffer(), triangles->indices, ibSize);

        // e. Colours, without the node colour and premultiplication (the players apply those).
        const Color& slotColor = slot->getColor();
        const float alpha = skeletonColor.a * slotColor.a * attachmentColor.a * 255;
        if (alpha == 0) {
            _clipper->clipEnd(*slot);
            continue;
        }
        // These three leave out the slot colour because the dark colour uses them too, multiplied
        // by the slot's dark colour instead. With skeleton 1, attachment 0.5 and dark 0.5, red is
        // 127.5 and dark red 63.75, stored as 63.
        const float red = skeletonColor.r * attachmentColor.r * 255;
        const float green = skeletonColor.g * attachmentColor.g * 255;
        const float blue = skeletonColor.b * attachmentColor.b * 255;
        const pellum2d::Color4F color(red * slotColor.r, green * slotColor.g, blue * slotColor.b, alpha);
        pellum2d::Color4F darkColor(0, 0, 0, 0);
        if (slot->hasDarkColor()) {
            const Color& dark = slot->getDarkColor();
            darkColor = pellum2d::Color4F(red * dark.r, green * dark.g, blue * dark.b, 0);
        }

        // f. A new colour run when the colours change.
        if (!sameColor(color, preColor) || !sameColor(darkColor, preDarkColor)) {
            preColor = color;
            preDarkColor = darkColor;
            if (colorCount > 0) {
                // A run stores where it ends, as a float offset into the frame's vertices: after
                // two quads the position is 192 bytes, so the offset is 48. The end is known only
                // when the next run begins, or after the loop for the last one.
                frame->buildColorData(colorCount - 1)->vertexFloatOffset = static_cast<int32_t>(vb.getCurPos() / 4);
            }
            ColorData* colorData = frame->buildColorData(colorCount++);
            colorData->color = color;
            colorData->darkColor = darkColor;
        }

        // g. Clipping replaces the geometry by the clipped triangles.
        if (_clipper->isClipping()) {
            if (!drawable.clip(*slot, *_clipper, vertices, kVertexFloats)) continue;
            Vector<unsigned short>& clippedTriangles = _clipper->getClippedTriangles();
            Vector<float>& clippedVertices = _clipper->getClippedVertices();
            Vector<float>& clippedUVs = _clipper->getClippedUVs();
            // Clipping can change the number of vertices and indices, so sizes, space and pointers
            // are all worked out again. Clipped positions are x, y pairs: 10 floats are 5
            // vertices, or 120 bytes.
            vertexCount = clippedVertices.size() / 2;
            vbSize = vertexCount * kVertexBytes;
            ibSize = clippedTriangles.size() * sizeof(unsigned short);
            vb.checkSpace(vbSize, true);
            ib.checkSpace(ibSize, true);
            vertexBytes = vb.getCurBuffer();
            vertices = reinterpret_cast<float*>(vertexBytes);
            memcpy(ib.getCurBuffer(), clippedTriangles.buffer(), ibSize);
            const float* xy = clippedVertices.buffer();
            const float* uv = clippedUVs.buffer();
            for (size_t v = 0; v < vertexCount; ++v) {
                float* out = vertices + v * kVertexFloats;
                out[0] = xy[v * 2];
                out[1] = xy[v * 2 + 1];
                out[2] = uv[v * 2];
                out[3] = uv[v * 2 + 1];
            }
        }
        const uint8_t colorBytes[8] = {colorByte(color.r),     colorByte(color.g),     colorByte(color.b),
                                       colorByte(color.a),     colorByte(darkColor.r), colorByte(darkColor.g),
                                       colorByte(darkColor.b), 0};
        // Done after clipping, because that may have replaced both the vertex count and the buffer
        // pointer.
        for (size_t v = 0; v < vertexCount; ++v) memcpy(vertexBytes + v * kVertexBytes + 16, colorBytes, 8);

        // h. Segments. One never holds more vertices or indices than a mesh buffer pair, so a
        // player can always copy it whole.
        const int64_t textureKey = texture->getNativeTexture()->getHandle();
        const int blendMode = static_cast<int>(slot->getData().getBlendMode());
        const size_t slotVertexFloats = vbSize / 4;
        // Both limits are tested with this slot included: floats are turned into vertices, and the
        // index count into bytes. With no open segment the result is false, so the first slot
        // starts one.
        const bool fits = segment &&
                          (static_cast<size_t>(segVertexFloatCount) + slotVertexFloats) / kVertexFloats <=
                              MeshBuffer::MAX_VERTEX_COUNT &&
                          (static_cast<size_t>(segIndexCount) * 2 + ibSize) <= MeshBuffer::INDEX_LIMIT_BYTES;
        if (fits && textureKey == preTextureKey && blendMode == preBlendMode) {
            if (segVertexFloatCount >= static_cast<int32_t>(kVertexFloats) && ibSize > 0) {
                auto* indices = reinterpret_cast<unsigned short*>(ib.getCurBuffer());
                // Indices count from the start of their segment, so a slot that joins one is
                // shifted by the vertices already there. After 48 floats, which is 8 vertices,
                // index 2 becomes 10. A slot that opens a segment keeps its indices as they are.
                const size_t offset = static_cast<size_t>(segVertexFloatCount) / kVertexFloats;
                for (size_t t = 0, count = ibSize / 2; t < count; ++t) {
                    indices[t] = static_cast<unsigned short>(indices[t] + offset);
                }
            }
        } else {
            closeSegment();
            segment = frame->buildSegmentData(segmentCount);
            segment->setTexture(texture);
            segment->blendMode = blendMode;
            preTextureKey = textureKey;
            preBlendMode = blendMode;
            ++segmentCount;
            segIndexCount = 0;
            segVertexFloatCount = 0;
        }

        // i. Commit.
        if (vbSize >= 1 && ibSize >= 1) {
            vb.move(vbSize);
            ib.move(ibSize);
            segIndexCount += static_cast<int32_t>(ibSize / 2);
            segVertexFloatCount += static_cast<int32_t>(slotVertexFloats);
        }
        _clipper->clipEnd(*slot);
    }

    // Ends a clip whose end slot was not reached in the loop, so that it cannot carry over into
    // the next frame.
    _clipper->clipEnd();
    closeSegment();
    if (colorCount > 0) {
        frame->buildColorData(colorCount - 1)->vertexFloatOffset = static_cast<int32_t>(vb.getCurPos() / 4);
    }
}

// Empties the record but keeps it in the map, so pointers to the record survive and pointers to
// its frames do not. An unknown name does nothing.
void SkeletonCache::resetAnimationData(const std::string& animationName)
{
    for (auto& entry : _animationCaches) {
        if (entry.second->_animationName == animationName) {
            entry.second->reset();
            break;
        }
    }
}

void SkeletonCache::resetAllAnimationData()
{
    for (auto& entry : _animationCaches) entry.second->reset();
}

// --- manager -----------------------------------------------------------------------------------

SkeletonCacheMgr* SkeletonCacheMgr::_instance = nullptr;

SkeletonCacheMgr* SkeletonCacheMgr::getInstance()
{
    if (!_instance) _instance = new SkeletonCacheMgr();
    return _instance;
}

void SkeletonCacheMgr::destroyInstance()
{
    // The static pointer is cleared first, so code that runs during the deletion cannot get the
    // dying manager from getInstance.
    SkeletonCacheMgr* instance = _instance;
    _instance = nullptr;
    delete instance;
}

SkeletonCacheMgr::~SkeletonCacheMgr()
{
    _caches.clear();
    // A script wrapper of this manager must not outlive it.
    notifySpineObjectDisposed(this);
}

// Returns the recorder shared by all users of the uuid, creating it on first request. Returns null
// when no skeleton data is registered, and since nothing is stored then, a call after registration
// can still succeed.
SkeletonCache* SkeletonCacheMgr::buildSkeletonCache(const std::string& uuid)
{
    if (SkeletonCache* cache = _caches.at(uuid)) return cache;
    if (!SkeletonDataMgr::getInstance()->hasSkeletonData(uuid)) {
        // A recorder without a skeleton could never record; none is kept for the uuid.
        pellum2d::log("Spine: no skeleton data is registered for uuid \"%s\"", uuid.c_str());
        return nullptr;
    }
    auto* cache = new SkeletonCache();
    cache->initWithUUID(uuid);
    _caches.insert(uuid, cache);
    // Gives up the creator's reference; from here the recorder relies on the map's reference and
    // on those its users take.
    cache->autorelease();
    return cache;
}

// A later buildSkeletonCache for this uuid creates a new recorder, with nothing recorded yet.
void SkeletonCacheMgr::removeSkeletonCache(const std::string& uuid)
{
    _caches.erase(uuid);
}

} // namespace spine
