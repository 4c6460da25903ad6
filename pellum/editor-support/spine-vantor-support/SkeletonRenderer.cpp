// The skeleton renderer: loading, settings and the per-frame drawing into the mesh buffers.
#include "editor-support/spine-vantor-support/SkeletonRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/PMLog.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/AttachUtil.h"
#include "editor-support/spine-vantor-support/AttachmentVertices.h"
#include "editor-support/spine-vantor-support/DrawableAttachment.h"
#include "editor-support/spine-vantor-support/SegmentMaterial.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "editor-support/spine-vantor-support/VertexEffectDelegate.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"
#include "math/Mat4.h"
#include "math/Vec3.h"
#include "renderer/gfx/PMTexture.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMNodeProxy.h"

using pellum2d::middleware::IOBuffer;
using pellum2d::middleware::IOTypedArray;
using pellum2d::middleware::MeshBuffer;
using pellum2d::middleware::MiddlewareManager;

namespace spine {

namespace {

// Used by the file initialisers: pages get a texture only while the script side has a page
// lookup installed.
Pellum2dTextureLoader textureLoader;

// Clipping is scratch work that starts and ends inside one drawing pass on the main thread, so
// one clipper serves every renderer and frame cache: its working lists then stay in the near
// caches from one skeleton to the next instead of a cold set for each. Never freed, so that it
// outlives every renderer.
SkeletonClipping* sharedClipper()
{
    // Because all skeletons share it, a clip left open by one would cut the next; render therefore
    // closes the pass with a clipEnd that names no slot.
    static SkeletonClipping* clipper = new SkeletonClipping();
    return clipper;
}

// The bounding-box scratch, shared by every renderer and always written from its start.
IOBuffer& boundsScratch()
{
    // The given size is a starting size. getBoundingBox asks for room with checkSpace before it
    // writes each attachment, and reads the buffer address again afterwards.
    static IOBuffer buffer(1024);
    return buffer;
}

// A colour component in 0..255 as the byte the vertex stores: truncated toward zero, low 8 bits.
inline uint8_t colorByte(float value)
{
    // The step through int32_t keeps values outside 0..255 defined, since converting such a float
    // straight to a byte is undefined in C++. So 127.5 becomes 127, 256 becomes 0 and 300 becomes
    // 44: nothing is clamped.
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

// Four colour bytes as the word a vertex stores them in.
inline uint32_t colorWord(const float rgba[4])
{
    // The bytes lie in memory as red, green, blue, alpha on any byte order, because they are
    // copied rather than shifted into place; the numeric value of the word has no meaning of its
    // own.
    const uint8_t bytes[4] = {colorByte(rgba[0]), colorByte(rgba[1]), colorByte(rgba[2]), colorByte(rgba[3])};
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}

// Copies count indices, each moved by offset: eight at a time (one vector addition) while they
// last, then one by one.
inline void copyIndices(unsigned short* __restrict out, const unsigned short* __restrict in, size_t count,
                        unsigned short offset)
{
    size_t t = 0;
    // With 20 indices this loop handles 0..15 and stops, as 16 + 8 exceeds 20; the loop below does
    // the last four. Sums wrap at 65536, so the caller must keep offset plus index within 16 bits.
    for (; t + 8 <= count; t += 8) {
        unsigned short block[8];
        memcpy(block, in + t, sizeof(block));
        for (unsigned short& index : block) index = static_cast<unsigned short>(index + offset);
        memcpy(out + t, block, sizeof(block));
    }
    for (; t < count; ++t) out[t] = static_cast<unsigned short>(in[t] + offset);
}

// The buffer may be null when no debug option is on. Calls to put must therefore stay behind one
// of the three debug flags, which also make render create the buffer.
struct DebugWriter {
    IOTypedArray* buffer;
    void put(float value) const { buffer->writeFloat32(value); }
};

// Reserves room for one slot's geometry at the write positions. A vertex buffer that would pass
// what 16-bit indices address, or an index buffer that would pass its limit, moves both on to the
// mesh buffer's next GPU pair; the result tells whether that happened.
inline bool reserveGeometry(MeshBuffer* mb, size_t vertexBytes, size_t indexBytes)
{
    // Fetch write pointers and GPU handles after this call, not before: a move to the next pair
    // changes both.
    return mb->reserve(vertexBytes, indexBytes);
}

} // namespace

// --- construction and loading ------------------------------------------------------------------

SkeletonRenderer::SkeletonRenderer() = default;

// Virtual calls made from a constructor stay in this class, so a derived class that overrides
// initialize has to run its own version once its own constructor is executing.
SkeletonRenderer::SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas)
{
    initWithSkeleton(skeleton, ownsSkeleton, ownsSkeletonData, ownsAtlas);
}

SkeletonRenderer::SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData)
{
    // setSkeletonData creates the Skeleton but does not touch this flag, so it is set here for
    // releaseSkeleton to delete that object later.
    _ownsSkeleton = true;
    setSkeletonData(skeletonData, ownsSkeletonData);
    initialize();
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale)
{
    // The atlas remains the caller's and has to outlive the skeleton data loaded with it.
    initWithJsonFile(skeletonDataFile, atlas, scale);
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
{
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer()
{
    // The qualified name fixes which version runs: the derived part of the object is already gone
    // here. An earlier explicit destroy does no harm, because the pointers it frees are set to
    // null.
    SkeletonRenderer::destroy();
}

void SkeletonRenderer::initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas)
{
    if (!canReplaceSkeleton()) return;
    // Passing the current skeleton again must not release it, or an owned skeleton would be
    // deleted just before it is reused. In that case the ownership flags are replaced and the
    // setup pose is applied again.
    if (skeleton != _skeleton) releaseSkeleton();
    _skeleton = skeleton;
    _ownsSkeleton = ownsSkeleton;
    _ownsSkeletonData = ownsSkeletonData;
    _ownsAtlas = ownsAtlas;
    initialize();
}

void SkeletonRenderer::initWithUUID(const std::string& uuid)
{
    if (!canReplaceSkeleton()) return;
    releaseSkeleton();
    // The renderer owns its Skeleton but not the data under it: the data belongs to the shared
    // info, so false is passed to setSkeletonData below and releaseSkeleton gives the use back
    // instead of deleting anything shared.
    _ownsSkeleton = true;
    _uuid = uuid;
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    _dataInfo = manager->retainInfoByUUID(uuid);
    if (!_dataInfo) {
        // Nothing registered under the uuid: the renderer stays without a skeleton.
        pellum2d::log("Spine: no skeleton data is registered for uuid \"%s\"", uuid.c_str());
        // An empty uuid together with a null info tells releaseSkeleton that no use was taken, so
        // none is given back.
        _uuid.clear();
    }
    setSkeletonData(_dataInfo ? _dataInfo->data : nullptr, false);
    initialize();
}

// Shared by the JSON and binary initialisers, which differ only in the reader type. It overwrites
// the atlas and loader fields without freeing them, so releaseSkeleton must have run before.
template <typename Reader>
void SkeletonRenderer::initWithFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale)
{
    _atlas = atlas;
    _ownsAtlas = ownsAtlas;
    // The loader is kept in a field instead of dying with the reader; releaseSkeleton deletes it
    // after the data and the atlas.
    _attachmentLoader = new Pellum2dAtlasAttachmentLoader(_atlas);
    SkeletonData* data = nullptr;
    {
        // The inner scope ends the reader before the skeleton is built, while its error text is
        // still available for the log. The text may be a null pointer, which %s must not receive,
        // hence the fallback word.
        Reader reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(skeletonDataFile.c_str());
        if (!data) {
            pellum2d::log("Spine: can't load the skeleton file \"%s\": %s", skeletonDataFile.c_str(),
                          reader.getError().buffer() ? reader.getError().buffer() : "unreadable");
        }
    }
    _ownsSkeleton = true;
    // After a failed load data is null: setSkeletonData then leaves no skeleton and drops the data
    // ownership, while the atlas and loader stay until the next release.
    setSkeletonData(data, true);
    initialize();
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale)
{
    // The refusal comes before anything is released, so a refused call leaves the current
    // skeleton, atlas and settings as they were.
    if (!canReplaceSkeleton()) return;
    releaseSkeleton();
    initWithFile<SkeletonJson>(skeletonDataFile, atlas, false, scale);
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
{
    if (!canReplaceSkeleton()) return;
    releaseSkeleton();
    // The atlas is created only after the refusal check, so a refused call has none to free. Its
    // pages load through textureLoader, and the renderer owns it, unlike in the overload that
    // takes an Atlas.
    initWithFile<SkeletonJson>(skeletonDataFile, new Atlas(atlasFile.c_str(), &textureLoader, true), true, scale);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale)
{
    if (!canReplaceSkeleton()) return;
    releaseSkeleton();
    // False leaves the ownership of the atlas with the caller, as in the JSON counterpart.
    initWithFile<SkeletonBinary>(skeletonDataFile, atlas, false, scale);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                          float scale)
{
    if (!canReplaceSkeleton()) return;
    releaseSkeleton();
    // This atlas belongs to the renderer and goes when releaseSkeleton runs.
    initWithFile<SkeletonBinary>(skeletonDataFile, new Atlas(atlasFile.c_str(), &textureLoader, true), true, scale);
}

void SkeletonRenderer::setSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData)
{
    // Ownership is judged by the flag as it stands on entry. In the initialisers the old skeleton
    // is already gone by now, so this matters for direct calls that swap the data.
    if (_skeleton && _ownsSkeleton) {
        delete _skeleton;
    }
    _skeleton = skeletonData ? new Skeleton(skeletonData) : nullptr;
    _ownsSkeletonData = ownsSkeletonData;
    // Owned data is reached through the skeleton's getData when it is released, so the flag would
    // have nothing to act on here.
    if (!_skeleton && ownsSkeletonData) {
        // Nothing to own without a skeleton over it.
        _ownsSkeletonData = false;
    }
}

void SkeletonRenderer::initialize()
{
    // The clipper is borrowed, which is why destroy merely forgets it.
    _clipper = sharedClipper();
    if (_skeleton) {
        // The order matters: the world transforms are calculated from the local pose, which the
        // setup pose has just replaced. Without them, the first frame would draw from bones that
        // were not yet placed.
        _skeleton->setToSetupPose();
        _skeleton->updateWorldTransform();
    }
    // A new initialisation that again ends without a skeleton gets its own log line.
    _reportedNoSkeleton = false;
    beginSchedule();
}

void SkeletonRenderer::releaseSkeleton()
{
    // The data goes first because its address is taken from the skeleton, which is deleted next.
    // The flags are cleared and the pointers nulled along the way, so a second call finds nothing
    // left to free.
    if (_ownsSkeletonData) {
        if (_skeleton) delete _skeleton->getData();
        _ownsSkeletonData = false;
    }
    if (_ownsSkeleton) delete _skeleton;
    _ownsSkeleton = false;
    if (_ownsAtlas) delete _atlas;
    _ownsAtlas = false;
    _skeleton = nullptr;
    _atlas = nullptr;
    // This needs no ownership flag: the loader is one that initWithFile created, or null, which
    // delete accepts.
    delete _attachmentLoader;
    _attachmentLoader = nullptr;
    // The shared asset is given back after the skeleton built over it is deleted, because this use
    // may be the last one and take the data with it. The uuid is cleared last, as releaseInfo
    // needs it.
    if (!_uuid.empty() || _dataInfo) {
        SkeletonDataMgr::releaseInfo(_uuid, _dataInfo);
        _dataInfo = nullptr;
        _uuid.clear();
    }
}

void SkeletonRenderer::destroy()
{
    // Unregistering comes first so that the manager no longer lists a renderer that is being taken
    // apart. It also clears the debug buffer, so it has to precede the delete below.
    stopSchedule();
    pellum2d::renderer::holdRef(_effectDelegate, static_cast<VertexEffectDelegate*>(nullptr));
    releaseSkeleton();
    _clipper = nullptr;
    delete _debugBuffer;
    _debugBuffer = nullptr;
    pellum2d::renderer::holdRef(_attachUtil, static_cast<RealTimeAttachUtil*>(nullptr));
    pellum2d::renderer::holdRef(_nodeProxy, static_cast<pellum2d::renderer::NodeProxy*>(nullptr));
    pellum2d::renderer::holdRef(_effect, static_cast<pellum2d::renderer::EffectVariant*>(nullptr));
}

// --- scheduling --------------------------------------------------------------------------------

void SkeletonRenderer::beginSchedule()
{
    MiddlewareManager::getInstance()->addTimer(this);
}

void SkeletonRenderer::stopSchedule()
{
    MiddlewareManager::getInstance()->removeTimer(this);
    // Scripts may still hold the debug array. A zero in first place is the end mark that render
    // writes after its records, so the zeroed array reads as an empty list instead of the last
    // frame's shapes.
    if (_debugBuffer) {
        _debugBuffer->reset();
        if (_debugBuffer->getCapacity() > 0) memset(_debugBuffer->getBuffer(), 0, _debugBuffer->getCapacity());
    }
}

void SkeletonRenderer::onEnable()
{
    beginSchedule();
}

void SkeletonRenderer::onDisable()
{
    stopSchedule();
}

// Nothing moves by itself here: render draws with the bone transforms as last calculated.
void SkeletonRenderer::update(float) {}

uint32_t SkeletonRenderer::getRenderOrder() const
{
    // A renderer without a node reports order 0, the same as a node whose order is 0.
    return _nodeProxy ? static_cast<uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

// --- skeleton access and settings --------------------------------------------------------------

void SkeletonRenderer::updateWorldTransform()
{
    if (_skeleton) _skeleton->updateWorldTransform();
}

void SkeletonRenderer::setToSetupPose()
{
    // This resets local values; the bones' world transforms, which drawing uses, keep their old
    // values until updateWorldTransform runs.
    if (_skeleton) _skeleton->setToSetupPose();
}

void SkeletonRenderer::setBonesToSetupPose()
{
    if (_skeleton) _skeleton->setBonesToSetupPose();
}

void SkeletonRenderer::setSlotsToSetupPose()
{
    if (_skeleton) _skeleton->setSlotsToSetupPose();
}

Bone* SkeletonRenderer::findBone(const std::string& boneName) const
{
    // Null means either that there is no skeleton or that no bone has the name.
    return _skeleton ? _skeleton->findBone(boneName.c_str()) : nullptr;
}

Slot* SkeletonRenderer::findSlot(const std::string& slotName) const
{
    return _skeleton ? _skeleton->findSlot(slotName.c_str()) : nullptr;
}

void SkeletonRenderer::setSkin(const std::string& skinName)
{
    if (!_skeleton) return;
    _skeleton->setSkin(String(skinName.c_str()));
    // Going back to the setup pose makes the slots pick up their setup attachments from the new
    // skin. It also undoes slot colours and attachments set earlier, so such changes belong after
    // setSkin.
    _skeleton->setSlotsToSetupPose();
}

void SkeletonRenderer::setSkin(const char* skinName)
{
    if (!_skeleton) return;
    _skeleton->setSkin(String(skinName ? skinName : ""));
    _skeleton->setSlotsToSetupPose();
}

Attachment* SkeletonRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const
{
    return _skeleton ? _skeleton->getAttachment(slotName.c_str(), attachmentName.c_str()) : nullptr;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    if (_skeleton) _skeleton->setAttachment(slotName.c_str(), attachmentName.c_str());
    // The result is true with or without a skeleton, so it does not tell whether an attachment was
    // set.
    return true;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const char* attachmentName)
{
    if (_skeleton) _skeleton->setAttachment(slotName.c_str(), attachmentName ? attachmentName : "");
    return true;
}

void SkeletonRenderer::setColor(pellum2d::Color4B& color)
{
    // Bytes become factors from 0 to 1, so 51 gives 0.2. The alpha stored here lasts until the
    // next drawing pass, which replaces it with the node's real opacity.
    _nodeColor.r = color.r / 255.0f;
    _nodeColor.g = color.g / 255.0f;
    _nodeColor.b = color.b / 255.0f;
    _nodeColor.a = color.a / 255.0f;
}

void SkeletonRenderer::setSlotsRange(int startSlotIndex, int endSlotIndex)
{
    // These are indices in the skeleton data, not positions in the draw order; render compares
    // them with each slot's data index while walking the draw order.
    _startSlotIndex = startSlotIndex;
    _endSlotIndex = endSlotIndex;
}

void SkeletonRenderer::setVertexEffectDelegate(VertexEffectDelegate* effectDelegate)
{
    pellum2d::renderer::holdRef(_effectDelegate, effectDelegate);
}

void SkeletonRenderer::bindNodeProxy(pellum2d::renderer::NodeProxy* node)
{
    // Null unbinds the node; render then returns at once and getRenderOrder gives 0.
    pellum2d::renderer::holdRef(_nodeProxy, node);
}

void SkeletonRenderer::setEffect(pellum2d::renderer::EffectVariant* effect)
{
    pellum2d::renderer::holdRef(_effect, effect);
}

void SkeletonRenderer::setAttachUtil(RealTimeAttachUtil* attachUtil)
{
    pellum2d::renderer::holdRef(_attachUtil, attachUtil);
}

se::Object* SkeletonRenderer::getDebugData() const
{
    // The buffer is created by the first drawing pass that has a debug option on, so switching an
    // option on does not make the array available immediately.
    return _debugBuffer ? _debugBuffer->getTypeArray() : nullptr;
}

// --- bounds ------------------------------------------------------------------------------------

pellum2d::Rect SkeletonRenderer::getBoundingBox() const
{
    if (!_skeleton) return pellum2d::Rect(0, 0, 0, 0);
    constexpr float kMax = std::numeric_limits<float>::max();
    // The extremes start reversed so that the first point sets all four: a point (3, 7) makes both
    // x limits 3 and both y limits 7.
    float minX = kMax, minY = kMax, maxX = -kMax, maxY = -kMax;
    bool seen = false;
    IOBuffer& scratch = boundsScratch();
    Vector<Slot*>& slots = _skeleton->getSlots();
    for (size_t i = 0, n = slots.size(); i < n; ++i) {
        Slot* slot = slots[i];
        Attachment* attachment = slot->getAttachment();
        if (!attachment) continue;
        size_t count = 0;
        // Exact type checks leave out attachments that draw nothing themselves, such as clipping
        // and bounding-box shapes. A region has four corners of two floats, hence 8.
        if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
            count = 8;
            scratch.reset();
            scratch.checkSpace(count * sizeof(float));
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(
                slot->getBone(), reinterpret_cast<float*>(scratch.getBuffer()), 0, 2);
        } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            // The length counts floats; clearing the lowest bit keeps whole x, y pairs, so 7 would
            // become 6.
            count = mesh->getWorldVerticesLength() & ~static_cast<size_t>(1);
            scratch.reset();
            scratch.checkSpace(count * sizeof(float));
            mesh->computeWorldVertices(*slot, 0, count, reinterpret_cast<float*>(scratch.getBuffer()), 0, 2);
        } else {
            continue;
        }
        // The address is taken after checkSpace, since making room may move the memory.
        const auto* points = reinterpret_cast<const float*>(scratch.getBuffer());
        for (size_t p = 0; p + 1 < count; p += 2) {
            minX = std::min(minX, points[p]);
            maxX = std::max(maxX, points[p]);
            minY = std::min(minY, points[p + 1]);
            maxY = std::max(maxY, points[p + 1]);
            seen = true;
        }
    }
    // Slots can exist without giving any point. The reversed limits would then produce a negative,
    // overflowing size, so an empty rectangle is returned.
    if (!seen) return pellum2d::Rect(0, 0, 0, 0);
    return pellum2d::Rect(minX, minY, maxX - minX, maxY - minY);
}

// --- rendering ---------------------------------------------------------------------------------

void SkeletonRenderer::render(float)
{
    if (!_nodeProxy || !_effect) return;
    auto* assembler = dynamic_cast<pellum2d::renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    if (!assembler) return;
    // Last frame's segments are dropped before the remaining checks, so the returns further down
    // leave the node drawing nothing instead of a stale picture.
    assembler->reset();
    // In batch mode the vertices are moved to world space on the CPU, so applying the node's
    // matrix again would move them twice.
    assembler->setUseModel(!_batch);
    // A node the script side destroyed has no matrices or opacity left to draw with.
    if (!_nodeProxy->isValid()) return;
    if (!_skeleton) {
        if (!_reportedNoSkeleton) {
            _reportedNoSkeleton = true;
            pellum2d::log("Spine: the skeleton renderer has no skeleton to draw");
        }
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isRendering()) return;

    // The node's opacity, 0..255, overrides any alpha given to setColor: 204 becomes 0.8.
    _nodeColor.a = _nodeProxy->getRealOpacity() / 255.0f;
    Color& skeletonColor = _skeleton->getColor();
    if (skeletonColor.a == 0) return;

    const int vertexFormat = _useTint ? pellum2d::middleware::VF_XYUVCC : pellum2d::middleware::VF_XYUVC;
    // A vertex is position (8 bytes), texture coordinates (8) and one or two colours of 4 bytes:
    // 20 bytes or 5 floats plain, 24 bytes or 6 floats with tint. The fixed offsets 8, 16 and 20
    // below rely on this layout.
    const size_t vs = _useTint ? sizeof(V2F_T2F_C4B_C4B) : sizeof(V2F_T2F_C4B);
    const size_t stride = vs / sizeof(float);
    MeshBuffer* mb = manager->getMeshBuffer(vertexFormat);
    IOBuffer& vb = mb->getVB();
    IOBuffer& ib = mb->getIB();

    const SegmentMaterial material{assembler, _effect, _premultipliedAlpha, _useTint, _batch};
    // materialLen counts the segments opened so far, so the open one has index materialLen - 1; a
    // curISegStart of -1 means that none is open. The open segment's index count reaches the
    // assembler only when it is closed.
    int materialLen = 0;
    int curISegLen = 0;
    int curISegStart = -1;
    int64_t preTextureKey = -1;
    int preBlendMode = -1;
    size_t segmentPair = 0;
    const bool hasRange = _startSlotIndex != -1 || _endSlotIndex != -1;
    bool inRange = !hasRange;

    const bool debugging = _debugSlots || _debugMesh || _debugBones;
    if (debugging) {
        if (!_debugBuffer) {
            _debugBuffer = new IOTypedArray(se::Object::TypedArrayType::FLOAT32, MAX_DEBUG_BUFFER_SIZE);
        }
        _debugBuffer->reset();
    }
    const DebugWriter debug{_debugBuffer};

    VertexEffect* effect = _effectDelegate ? _effectDelegate->getVertexEffect() : nullptr;
    if (effect) effect->begin(*_skeleton);

    const pellum2d::Mat4* worldMatrix = _nodeProxy->getWorldMatrix();
    pellum2d::middleware::Texture2D* lastTexture = nullptr;
    pellum2d::renderer::Texture* lastNativeTexture = nullptr;
    int64_t lastTextureKey = -1;
    Vector<Slot*>& drawOrder = _skeleton->getDrawOrder();
    for (size_t i = 0, n = drawOrder.size(); i < n; ++i) {
        Slot* slot = drawOrder[i];
        if (!slot->getBone().Bone::isActive()) continue;

        if (hasRange) {
            const int slotIndex = slot->getData().getIndex();
            // With start 3 and end 5, a draw order of 1, 3, 4, 5, 6 draws 3, 4 and 5. Slots lying
            // between the two in draw order count, whatever their own index.
            if (_startSlotIndex >= 0 && _startSlotIndex == slotIndex) inRange = true;
            if (!inRange) {
                // A skipped slot may be the one where a clip ends, so it still has to be reported
                // to the clipper; otherwise the clip would run on over later slots.
                _clipper->clipEnd(*slot);
                continue;
            }
            // The flag is cleared after the test above, so the end slot itself is still drawn and
            // the next one is not.
            inRange = !(_endSlotIndex >= 0 && _endSlotIndex == slotIndex);
        }

        DrawableAttachment drawable;
        if (!drawable.take(*slot, *_clipper)) continue;
        const bool isRegion = drawable.isRegion;
        const Color& attachmentColor = *drawable.color;
        AttachmentVertices* prepared = drawable.prepared;
        // Consecutive slots mostly share one texture: its renderer texture and GL handle are
        // looked up once.
        if (prepared->_texture != lastTexture) {
            lastTexture = prepared->_texture;
            lastNativeTexture = lastTexture ? lastTexture->getNativeTexture() : nullptr;
            lastTextureKey = lastNativeTexture ? lastNativeTexture->getHandle() : -1;
        }
        pellum2d::renderer::Texture* texture = lastNativeTexture;
        Triangles* triangles = prepared->_triangles;
        if (!texture) {
            _clipper->clipEnd(*slot);
            continue;
        }

        // e. Geometry at the write positions: prepared texture coordinates, then positions.
        size_t vertexCount = static_cast<size_t>(triangles->vertCount);
        // Reserving does not advance the write positions. A slot that is dropped before the commit
        // therefore leaves its bytes to be overwritten by the next slot.
        size_t vbSize = vertexCount * vs;
        size_t ibSize = static_cast<size_t>(triangles->indexCount) * sizeof(unsigned short);
        bool isFull = reserveGeometry(mb, vbSize, ibSize);
        uint8_t* vertexBytes = vb.getCurBuffer();
        if (_useTint) {
            // Prepared vertices have one colour and are 4 bytes shorter than tinted ones, so a
            // block copy would misalign them. Just the texture coordinates are copied; positions
            // and colours are filled in later.
            for (size_t v = 0; v < vertexCount; ++v) {
                memcpy(vertexBytes + v * vs + 8, &triangles->verts[v].u, 8);
            }
        } else {
            // Here both layouts match and one copy serves the whole slot; the positions and
            // colours it brings along are overwritten below.
            memcpy(vertexBytes, triangles->verts, vbSize);
        }
        auto* vertices = reinterpret_cast<float*>(vertexBytes);
        drawable.computePositions(*slot, vertices, vertexCount, stride);
        // The indices are written when the slot is committed, moved to count from the start of
        // the buffer pair.
        const unsigned short* slotIndices = triangles->indices;

        // f. Debug records, in skeleton space.
        if (isRegion && _debugSlots) {
            // A record is a type, the number of floats that follow, then the points: type 1 holds
            // the four corners of a region. It is written before the alpha test and clipping, so
            // faded or clipped slots show up too.
            debug.put(1);
            debug.put(8);
            for (size_t v = 0; v < 4; ++v) {
                debug.put(vertices[v * stride]);
                debug.put(vertices[v * stride + 1]);
            }
        } else if (!isRegion && _debugMesh) {
            debug.put(2);
            // The mesh is written as separate triangles, one point per index: two triangles have 6
            // indices and give 12 floats.
            debug.put(static_cast<float>(triangles->indexCount * 2));
            for (int t = 0; t < triangles->indexCount; ++t) {
                const size_t index = triangles->indices[t];
                debug.put(vertices[index * stride]);
                debug.put(vertices[index * stride + 1]);
            }
        }

        // g. Colours.
        const Color& slotColor = slot->getColor();
        // Four factors of 0..1 scaled to byte range: a slot at 0.5 with all others at 1 gives
        // 127.5, stored as 127.
        const float alpha = skeletonColor.a * slotColor.a * attachmentColor.a * _nodeColor.a * 255;
        if (alpha == 0) {
            _clipper->clipEnd(*slot);
            continue;
        }
        // With premultiplied alpha the colours carry the opacity themselves: at alpha 127.5, full
        // red becomes 127.5 instead of 255.
        const float multiplier = _premultipliedAlpha ? alpha : 255;
        const float red = multiplier * _nodeColor.r * skeletonColor.r * attachmentColor.r;
        const float green = multiplier * _nodeColor.g * skeletonColor.g * attachmentColor.g;
        const float blue = multiplier * _nodeColor.b * skeletonColor.b * attachmentColor.b;
        const float light[4] = {red * slotColor.r, green * slotColor.g, blue * slotColor.b, alpha};
        float dark[4] = {0, 0, 0, _premultipliedAlpha ? 255.0f : 0.0f};
        if (slot->hasDarkColor()) {
            const Color& darkColor = slot->getDarkColor();
            // The dark colour shares the node, skeleton and attachment factors but not the slot's
            // light colour, which it stands beside. Without a dark colour the three components
            // stay 0.
            dark[0] = red * darkColor.r;
            dark[1] = green * darkColor.g;
            dark[2] = blue * darkColor.b;
        }

        // h. Clipping replaces the geometry by the clipped triangles.
        if (_clipper->isClipping()) {
            if (!drawable.clip(*slot, *_clipper, vertices, stride)) continue;
            Vector<unsigned short>& clippedTriangles = _clipper->getClippedTriangles();
            Vector<float>& clippedVertices = _clipper->getClippedVertices();
            Vector<float>& clippedUVs = _clipper->getClippedUVs();
            // The clipper stores two floats per vertex, so 10 floats are 5 vertices, a count that
            // can be above or below the original.
            vertexCount = clippedVertices.size() / 2;
            vbSize = vertexCount * vs;
            ibSize = clippedTriangles.size() * sizeof(unsigned short);
            // Clipping can yield more geometry than was reserved, so room is asked for again. The
            // earlier result is kept by the or: a move made by the first reservation still has to
            // open a new segment.
            isFull = reserveGeometry(mb, vbSize, ibSize) || isFull;
            vertexBytes = vb.getCurBuffer();
            vertices = reinterpret_cast<float*>(vertexBytes);
            // These indices live in the shared clipper, so this slot's clipEnd must wait until
            // they have been copied.
            slotIndices = clippedTriangles.buffer();
            const float* xy = clippedVertices.buffer();
            const float* uv = clippedUVs.buffer();
            for (size_t v = 0; v < vertexCount; ++v) {
                float* out = vertices + v * stride;
                out[0] = xy[v * 2];
                out[1] = xy[v * 2 + 1];
                out[2] = uv[v * 2];
                out[3] = uv[v * 2 + 1];
            }
        }

        // i. Colour bytes, through the vertex effect when there is one.
        if (!effect) {
            const uint32_t lightWord = colorWord(light);
            if (_useTint) {
                const uint32_t darkWord = colorWord(dark);
                for (size_t v = 0; v < vertexCount; ++v) {
                    memcpy(vertexBytes + v * vs + 16, &lightWord, 4);
                    memcpy(vertexBytes + v * vs + 20, &darkWord, 4);
                }
            } else {
                for (size_t v = 0; v < vertexCount; ++v) memcpy(vertexBytes + v * vs + 16, &lightWord, 4);
            }
        } else {
            // Effects work on colours of 0..1, so the byte-range values are scaled down here and
            // back up after the call.
            const Color lightColor(light[0] / 255, light[1] / 255, light[2] / 255, light[3] / 255);
            const Color darkColor = _useTint ? Color(dark[0] / 255, dark[1] / 255, dark[2] / 255, dark[3] / 255) : Color();
            for (size_t v = 0; v < vertexCount; ++v) {
                float* out = vertices + v * stride;
                // transform receives the colours by reference and may change them, so every vertex
                // starts from fresh copies. Position and texture coordinates are changed directly
                // in the buffer.
                Color lightCopy = lightColor;
                Color darkCopy = darkColor;
                effect->transform(out[0], out[1], out[2], out[3], lightCopy, darkCopy);
                uint8_t* colorBytes = vertexBytes + v * vs + 16;
                colorBytes[0] = colorByte(lightCopy.r * 255);
                colorBytes[1] = colorByte(lightCopy.g * 255);
                colorBytes[2] = colorByte(lightCopy.b * 255);
                colorBytes[3] = colorByte(lightCopy.a * 255);
                if (_useTint) {
                    colorBytes[4] = colorByte(darkCopy.r * 255);
                    colorBytes[5] = colorByte(darkCopy.g * 255);
                    colorBytes[6] = colorByte(darkCopy.b * 255);
                    // The dark alpha is the premultiplied-alpha marker set above, not a colour to
                    // animate, so the effect's value for it is ignored.
                    colorBytes[7] = colorByte(dark[3]);
                }
            }
        }

        // j. A new segment for a new texture, a new blend mode or a new GPU buffer pair.
        const int64_t textureKey = lastTextureKey;
        const int blendMode = static_cast<int>(slot->getData().getBlendMode());
        // A slot that moved the buffers on to another GPU pair and then drew nothing (clipped
        // away) leaves the open segment on the old pair: the pair is compared too.
        if (textureKey != preTextureKey || blendMode != preBlendMode || isFull || mb->getBufferPos() != segmentPair) {
            // The previous segment is closed with its final index count before its successor takes
            // over the counters.
            if (curISegStart != -1) assembler->updateIARange(static_cast<size_t>(materialLen - 1), curISegStart, curISegLen);
            material.apply(static_cast<size_t>(materialLen), texture, static_cast<uint32_t>(textureKey), blendMode);
            // The position is in bytes while the range counts indices: byte 120 is index 60. Other
            // drawing may already have filled the buffer, so the start need not be 0.
            curISegStart = static_cast<int>(ib.getCurPos() / sizeof(unsigned short));
            segmentPair = mb->getBufferPos();
            assembler->updateIABuffer(static_cast<size_t>(materialLen), mb->getGLVB(), mb->getGLIB());
            preBlendMode = blendMode;
            preTextureKey = textureKey;
            curISegLen = 0;
            ++materialLen;
        }

        // k. Nothing to commit.
        if (vbSize < 1 || ibSize < 1) {
            _clipper->clipEnd(*slot);
            continue;
        }

        // l. World space on the CPU when batching.
        if (_batch) {
            pellum2d::Vec3 out;
            for (size_t v = 0; v < vertexCount; ++v) {
                float* position = vertices + v * stride;
                worldMatrix->transformVector(position[0], position[1], 0, 1, &out);
                position[0] = out.x;
                position[1] = out.y;
            }
        }

        // m. Indices count from the start of the buffer pair.
        copyIndices(reinterpret_cast<unsigned short*>(ib.getCurBuffer()), slotIndices, ibSize / sizeof(unsigned short),
                    static_cast<unsigned short>(vb.getCurPos() / vs));

        // n. Commit.
        vb.move(vbSize);
        // The index offset above was read before the vertex position moved: at byte 400 with
        // 20-byte vertices, the slot's vertex 0 becomes 20. Moving first would point the indices
        // past their own vertices.
        ib.move(ibSize);
        curISegLen += static_cast<int>(ibSize / sizeof(unsigned short));

        // Reported after drawing, so the slot that ends a clip is itself still clipped.
        _clipper->clipEnd(*slot);
    }

    // Closes a clip whose end slot was not reached, for instance because it is missing from the
    // draw order.
    _clipper->clipEnd();
    if (effect) effect->end();
    // In the loop a segment is closed by its successor, so the last one is closed here.
    if (curISegStart != -1) assembler->updateIARange(static_cast<size_t>(materialLen - 1), curISegStart, curISegLen);

    if (_debugBones) {
        Vector<Bone*>& bones = _skeleton->getBones();
        debug.put(3);
        debug.put(static_cast<float>(bones.size() * 4));
        for (size_t i = 0, n = bones.size(); i < n; ++i) {
            Bone* bone = bones[i];
            const float length = bone->getData().getLength();
            debug.put(bone->getWorldX());
            debug.put(bone->getWorldY());
            // Each bone is a line from its origin to its tip, four floats in all; A and C are the
            // world direction of its x axis. At (5, 5) with length 10, A 0 and C 1, the tip is (5,
            // 15).
            debug.put(bone->getWorldX() + length * bone->getA());
            debug.put(bone->getWorldY() + length * bone->getC());
        }
    }

    if (_debugBuffer) {
        if (_debugBuffer->isOutRange()) {
            pellum2d::log("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!");
            pellum2d::log("You can adjust MAX_DEBUG_BUFFER_SIZE macro");
            // Only this frame's list is lost: scripts keep reading the same array.
            _debugBuffer->reset();
            _debugBuffer->clearOutRange();
        }
        // The 0 stands where the next record's type would be and ends the list. After an overflow
        // it is the first value, so scripts see no records at all.
        _debugBuffer->writeFloat32(0);
    }

    // The early returns above skip this too, so attached nodes keep their last place while the
    // skeleton is not drawn.
    if (_attachUtil) _attachUtil->syncAttachedNode(_nodeProxy, _skeleton);
}

} // namespace spine
