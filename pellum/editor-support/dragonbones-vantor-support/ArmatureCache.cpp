// Recording armature animations frame by frame, and the caches shared by armature key.
#include "editor-support/dragonbones-vantor-support/ArmatureCache.h"

#include <cstdint>

#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMFactory.h"
#include "editor-support/dragonbones-vantor-support/PMSegmentMaterial.h"
#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Bone.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"

namespace dragonBones {

using pellum2d::Color4F;
using pellum2d::middleware::MeshBuffer;
using pellum2d::middleware::Texture2D;

// The fixed recording step in seconds. Frame counts and total times are both built from it.
const float ArmatureCache::FrameTime = 1.0f / 60.0f;
// A limit in seconds on one recording: at 60 frames per second about 7200 frames. It stops
// animations that do not complete.
const float ArmatureCache::MaxCacheTime = 120.0f;

ArmatureCacheMgr* ArmatureCacheMgr::_instance = nullptr;

namespace {

// Has to agree with the layout of SlotVertex, since lengths counted in floats are divided by it to
// get vertex numbers: 40 floats are 8 vertices.
constexpr std::size_t kFloatsPerVertex = 5;
constexpr std::size_t kVertexBytes = sizeof(SlotVertex);
// A segment is replayed as one block of one GPU pair, indexed with 16 bits.
constexpr std::size_t kMaxSegmentVertices = MeshBuffer::MAX_VERTEX_COUNT;
// The limit is given in bytes, so it is divided by the two bytes of an index.
constexpr std::size_t kMaxSegmentIndices = MeshBuffer::INDEX_LIMIT_BYTES / sizeof(std::uint16_t);

// Returns the object at index, or appends a new one when index is just past the end. With three
// entries, 2 gives an existing object, 3 a new one and 4 null, so the lists have no gaps. The
// list's owner deletes the objects.
template <typename T>
T* buildAt(std::vector<T*>& list, std::size_t index)
{
    if (index > list.size()) return nullptr;
    if (index == list.size()) list.push_back(new T());
    return list[index];
}

} // namespace

ArmatureCache::SegmentData::~SegmentData() { setTexture(nullptr); }

void ArmatureCache::SegmentData::setTexture(Texture2D* texture)
{
    // The new texture is retained before the old one is released. If both are the same object and
    // this segment held the last reference, the other order would destroy it.
    if (texture != nullptr) texture->retain();
    if (_texture != nullptr) _texture->release();
    _texture = texture;
}

ArmatureCache::FrameData::~FrameData()
{
    for (BoneData* bone : _bones) delete bone;
    for (ColorData* color : _colors) delete color;
    for (SegmentData* segment : _segments) delete segment;
}

ArmatureCache::BoneData* ArmatureCache::FrameData::buildBoneData(std::size_t index) { return buildAt(_bones, index); }

ArmatureCache::ColorData* ArmatureCache::FrameData::buildColorData(std::size_t index) { return buildAt(_colors, index); }

ArmatureCache::SegmentData* ArmatureCache::FrameData::buildSegmentData(std::size_t index)
{
    return buildAt(_segments, index);
}

void ArmatureCache::AnimationData::reset()
{
    // Frame pointers handed out earlier are invalid after this. The emptied entry stays usable: a
    // frame count of 0 makes updateToFrame play the animation from its start.
    for (FrameData* frame : _frames) delete frame;
    _frames.clear();
    _isComplete = false;
    _totalTime = 0.0f;
}

ArmatureCache::FrameData* ArmatureCache::AnimationData::buildFrameData(std::size_t index)
{
    return buildAt(_frames, index);
}

ArmatureCache::ArmatureCache(const std::string& armatureName, const std::string& armatureKey,
                             const std::string& atlasUUID)
{
    _armatureDisplay = PMFactory::getFactory()->buildArmatureDisplay(armatureName, armatureKey, "", atlasUUID);
    // Without a display the cache object still exists, but buildAnimationData then returns null
    // and nothing gets recorded.
    if (_armatureDisplay == nullptr) return;
    _armatureDisplay->retain();
    // Only the cache advances its armature, one recording step at a time.
    if (Armature* armature = _armatureDisplay->getArmature()) armature->setClock(nullptr);
}

ArmatureCache::~ArmatureCache()
{
    if (_armatureDisplay != nullptr) {
        // The display is disposed while the cache still holds its reference, so the object is
        // alive during the call.
        _armatureDisplay->dispose(true);
        _armatureDisplay->release();
        _armatureDisplay = nullptr;
    }
    for (auto& entry : _animationCaches) delete entry.second;
    _animationCaches.clear();
}

// A pure lookup that does not create an entry. updateToFrame relies on it, so buildAnimationData
// has to be called first for a new name.
ArmatureCache::AnimationData* ArmatureCache::getAnimationData(const std::string& animationName) const
{
    const auto found = _animationCaches.find(animationName);
    return found != _animationCaches.end() ? found->second : nullptr;
}

ArmatureCache::AnimationData* ArmatureCache::buildAnimationData(const std::string& animationName)
{
    if (_armatureDisplay == nullptr) return nullptr;
    Armature* armature = _armatureDisplay->getArmature();
    if (armature == nullptr || armature->getAnimation() == nullptr ||
        !armature->getAnimation()->hasAnimation(animationName)) {
        return nullptr;
    }
    // The entry is created after the checks above, so an unknown name leaves no null entry behind;
    // resetAllAnimationData uses the entries without a test.
    AnimationData*& data = _animationCaches[animationName];
    if (data == nullptr) {
        data = new AnimationData();
        data->_animationName = animationName;
    }
    return data;
}

void ArmatureCache::updateToFrame(const std::string& animationName, int toFrameIdx)
{
    AnimationData* data = getAnimationData(animationName);
    if (data == nullptr || data->_isComplete) return;
    // Index 9 is satisfied by 10 recorded frames, and -1 asks for the animation up to its end or
    // the time limit. The sum is made in long long so that the largest int does not overflow.
    const auto enough = [&]() {
        return data->_totalTime > MaxCacheTime ||
               (toFrameIdx != -1 && static_cast<long long>(data->getFrameCount()) >= static_cast<long long>(toFrameIdx) + 1);
    };
    // Tested before the switch of animation below, so asking for a frame that is already there
    // does not disturb the recording in progress.
    if (enough()) return;
    // There is one armature and so one playing position; an animation left halfway could not be
    // resumed after another was played. The nested call passes the current name, so it does not
    // come back into this branch.
    if (_curAnimationName != animationName) {
        // Only the animation being recorded may stay partly recorded.
        if (!_curAnimationName.empty()) updateToFrame(_curAnimationName, -1);
        _curAnimationName = animationName;
    }
    Armature* armature = _armatureDisplay != nullptr ? _armatureDisplay->getArmature() : nullptr;
    Animation* animation = armature != nullptr ? armature->getAnimation() : nullptr;
    if (animation == nullptr) return;
    // Play starts the animation just for its first frame, and one time so that it can complete.
    // Later calls continue from where the armature stands.
    if (data->getFrameCount() == 0) animation->play(animationName, 1);
    // The loop advances again after the enough() test, so on return the armature stands at the
    // last recorded frame. This step moves a later call on to the next frame without recording one
    // twice.
    armature->advanceTime(FrameTime);
    for (;;) {
        renderAnimationFrame(data);
        data->_totalTime += FrameTime;
        // Completion is tested after the frame has been written, so the final pose is part of the
        // recording.
        if (animation->isCompleted()) {
            data->_isComplete = true;
            return;
        }
        if (enough()) return;
        armature->advanceTime(FrameTime);
    }
}

void ArmatureCache::resetAnimationData(const std::string& animationName)
{
    if (AnimationData* data = getAnimationData(animationName)) data->reset();
}

void ArmatureCache::resetAllAnimationData()
{
    for (auto& entry : _animationCaches) entry.second->reset();
}

void ArmatureCache::closeSegment()
{
    // -1 means that this frame has not opened a segment yet. Otherwise the open one is at
    // _materialLen - 1, and its lengths are known once no more slots will join it.
    if (_preISegWritePos == -1) return;
    SegmentData* segment = _frameData->buildSegmentData(_materialLen - 1);
    segment->indexCount = _curISegLen;
    segment->vertexFloatCount = _curVSegLen;
}

void ArmatureCache::renderAnimationFrame(AnimationData* animationData)
{
    Armature* armature = _armatureDisplay != nullptr ? _armatureDisplay->getArmature() : nullptr;
    // An index equal to the count appends a new frame.
    _frameData = animationData->buildFrameData(animationData->getFrameCount());
    // These starting values differ from what a slot can bring, so the first drawn slot opens both
    // a colour run and a segment.
    _preColor = Color4F(-1, -1, -1, -1);
    _color = Color4F(1, 1, 1, 1);
    _preBlendMode = -1;
    _preTextureIndex = -1;
    _curTextureIndex = -1;
    _preISegWritePos = -1;
    _curISegLen = 0;
    _curVSegLen = 0;
    _materialLen = 0;
    if (armature != nullptr) traverseArmature(armature, 1.0f, 0);
    closeSegment();
    auto& colors = _frameData->_colors;
    // vertexFloatOffset marks where a colour run ends, so the last run has to be closed with the
    // final length of the vertex buffer.
    if (!colors.empty()) colors.back()->vertexFloatOffset = _frameData->vb.getCurPos() / sizeof(float);
    _frameData = nullptr;
}

// Nested armatures are walked by recursion and append to the same frame and open segment, so
// batching carries on across them in slot order.
void ArmatureCache::traverseArmature(Armature* armature, float opacity, int depth)
{
    FrameData* frame = _frameData;
    for (const Bone* bone : armature->getBones()) {
        const Matrix& m = bone->globalTransformMatrix;
        float* out = frame->buildBoneData(frame->getBoneCount())->globalTransformMatrix.m;
        // Six entries of the 4x4 matrix are written, with the translation at 12 and 13; c and d
        // are stored with their signs flipped. The others keep the values BoneData starts with.
        out[0] = m.a;
        out[1] = m.b;
        out[4] = -m.c;
        out[5] = -m.d;
        out[12] = m.tx;
        out[13] = m.ty;
    }

    pellum2d::middleware::IOBuffer& vb = frame->vb;
    pellum2d::middleware::IOBuffer& ib = frame->ib;
    for (Slot* each : armature->getSlots()) {
        PMSlot* slot = PMSlot::from(each);
        if (slot == nullptr || !slot->getVisible()) continue;
        // Brings _worldMat up to date, which writeWorldVertices reads further down.
        slot->updateWorldMatrix();
        if (Armature* child = slot->getChildArmature()) {
            // Slot alpha runs to 255 while opacity is a factor up to 1: alpha 128 passes about 0.5
            // down, and a child slot with alpha 255 then gets 128. The depth limit ends the
            // recursion even if an armature contains itself.
            if (depth + 1 < PMSlot::kMaxNesting) traverseArmature(child, slot->color.a * opacity / 255.0f, depth + 1);
            continue;
        }
        Texture2D* texture = slot->getTexture();
        pellum2d::renderer::Texture* native = segment::nativeTexture(texture);
        if (native == nullptr) continue;
        _curTextureIndex = segment::textureName(native);

        const std::size_t vertexCount = static_cast<std::size_t>(slot->triangles.vertCount);
        const std::size_t indexCount = static_cast<std::size_t>(slot->triangles.indexCount);
        vb.checkSpace(vertexCount * kVertexBytes, true);

        const int blendMode = static_cast<int>(slot->_blendMode);
        // A segment that would outgrow one GPU pair's 16-bit indices continues as a new one.
        const bool segmentFull = _curVSegLen / kFloatsPerVertex + vertexCount > kMaxSegmentVertices ||
                                 _curISegLen + indexCount > kMaxSegmentIndices;
        // A new texture, a new blend mode or a full segment starts a new one. The old segment is
        // closed first because closeSegment reads the lengths that are set to zero below.
        if (_curTextureIndex != _preTextureIndex || blendMode != _preBlendMode || segmentFull) {
            closeSegment();
            SegmentData* segment = frame->buildSegmentData(_materialLen);
            segment->setTexture(texture);
            segment->blendMode = blendMode;
            _preBlendMode = blendMode;
            _preTextureIndex = _curTextureIndex;
            _preISegWritePos = static_cast<long long>(ib.getCurPos() / sizeof(std::uint16_t));
            _curISegLen = 0;
            _curVSegLen = 0;
            ++_materialLen;
        }

        const Color4F color(slot->color.r, slot->color.g, slot->color.b, slot->color.a * opacity);
        // Colour runs are kept apart from segments: a run can span several segments, and a segment
        // can hold several runs. The previous run ends at the buffer position before this slot's
        // vertices are written.
        if (color != _preColor) {
            _preColor = color;
            auto& colors = frame->_colors;
            if (!colors.empty()) colors.back()->vertexFloatOffset = vb.getCurPos() / sizeof(float);
            ColorData* run = frame->buildColorData(colors.size());
            run->color = color;
        }
        const pellum2d::Color4B bytes(colourByte(color.r), colourByte(color.g), colourByte(color.b), colourByte(color.a));
        SlotVertex* world = slot->worldVerts;
        slot->writeWorldVertices(slot->_worldMat, bytes, world);
        vb.writeBytes(world, vertexCount * kVertexBytes);

        ib.checkSpace(indexCount * sizeof(std::uint16_t), true);
        // Indices count from the start of the segment. If it already holds 8 vertices, the slot's
        // 0, 1, 2 become 8, 9, 10. The segmentFull test above keeps the result within 16 bits.
        const auto base = static_cast<std::uint16_t>(_curVSegLen / kFloatsPerVertex);
        const std::uint16_t* indices = slot->triangles.indices;
        for (std::size_t i = 0; i < indexCount; ++i) ib.writeUint16(static_cast<std::uint16_t>(indices[i] + base));
        // The lengths grow after the base was taken from them, ready for the next slot.
        _curISegLen += indexCount;
        _curVSegLen += kFloatsPerVertex * vertexCount;
    }
}

ArmatureCacheMgr* ArmatureCacheMgr::getInstance()
{
    if (_instance == nullptr) _instance = new ArmatureCacheMgr();
    return _instance;
}

void ArmatureCacheMgr::destroyInstance()
{
    delete _instance;
    // Cleared so that a later getInstance builds a new manager and does not return the deleted
    // one.
    _instance = nullptr;
}

ArmatureCache* ArmatureCacheMgr::buildArmatureCache(const std::string& armatureName, const std::string& armatureKey,
                                                    const std::string& atlasUUID)
{
    // The key alone decides: for a known key the name and atlas arguments have no effect. A cache
    // that could not build its display is stored as well, and later calls get the same one.
    ArmatureCache* cache = _caches.at(armatureKey);
    if (cache == nullptr) {
        cache = new ArmatureCache(armatureName, armatureKey, atlasUUID);
        _caches.insert(armatureKey, cache);
        cache->autorelease();
    }
    return cache;
}

void ArmatureCacheMgr::removeArmatureCache(const std::string& armatureKey)
{
    // Keys are collected first because erasing from the map while walking it would invalidate the
    // iterator.
    std::vector<std::string> keys;
    for (const auto& entry : _caches) {
        // Matches a part of the key, so "hero" removes "hero" and also "superhero#1".
        if (entry.first.find(armatureKey) != std::string::npos) keys.push_back(entry.first);
    }
    for (const auto& key : keys) _caches.erase(key);
}

} // namespace dragonBones
