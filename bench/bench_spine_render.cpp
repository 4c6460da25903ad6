// Cost per frame of drawing animated skeletons: 100 SkeletonAnimations of one skeleton (16 bones,
// 12 region and 2 weighted mesh attachments, one clipping attachment that cuts one region), each frame
// the middleware manager's update (animation state update and apply, world transform) and render
// (positions, colours, segments and materials into the shared mesh buffer, which it uploads),
// against the same skeletons posed by the runtime alone (AnimationState update and apply,
// Skeleton::updateWorldTransform) whose vertices and indices a plain loop writes in the renderer's
// layout, clipping the same slot with the runtime's SkeletonClipping. Before timing, the two are
// played side by side from the same start and must write the same vertex and index bytes. The two
// cases run interleaved. Further figure: skeletons drawn per 16.7 ms frame on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "BenchSetup.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/SkeletonAnimation.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"
#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMNodeProxy.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

using namespace pellum2d;

// Builds a skeleton from JSON text made in memory and draws 100 copies of it in two ways: World
// holds the SkeletonAnimations that the middleware manager updates and renders, Floor poses and
// writes the same skeletons by hand. main creates the graphics context and script engine, builds
// both sides, checks 60 frames for equal bytes and only then runs the benchmarks. The benchmark
// functions reach the two sides through g_world and g_floor, which point at objects main owns.
// Floor uses World's skeleton data, so it has to be destroyed first.
constexpr int kSkeletons = 100;
constexpr float kStep = 1.0f / 60.0f;

// One page with two regions: "part" is the path of the region attachments and "skin" that of the
// meshes in skeletonJson. The page size is repeated in World::build.
const char* kAtlas = "bench.png\nsize: 256,256\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                     "part\n  rotate: false\n  xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n"
                     "skin\n  rotate: false\n  xy: 32, 0\n  size: 64, 64\n  orig: 64, 64\n  offset: 0, 0\n  index: -1\n";

// Bones: root, hip, torso, head, two arms of three bones, two legs of three bones, a tail of two.
struct BoneSpec {
    // A null parent marks the root. A parent has to stand before its children, because the JSON
    // reader looks it up among the bones already read. The position in this array is also the bone
    // index that the mesh weights use.
    const char* name;
    const char* parent;
    float x, y, rotation, length;
};
const BoneSpec kBones[] = {
    {"root", nullptr, 0, 0, 0, 0},        {"hip", "root", 0, 40, 90, 10},      {"torso", "hip", 10, 0, 0, 40},
    {"head", "torso", 40, 0, 0, 20},      {"la1", "torso", 35, 10, 150, 20},  {"la2", "la1", 20, 0, 10, 20},
    {"la3", "la2", 20, 0, 10, 10},        {"ra1", "torso", 35, -10, -150, 20}, {"ra2", "ra1", 20, 0, -10, 20},
    {"ra3", "ra2", 20, 0, -10, 10},       {"ll1", "hip", 0, 8, 170, 20},      {"ll2", "ll1", 20, 0, 10, 20},
    {"ll3", "ll2", 20, 0, 10, 10},        {"rl1", "hip", 0, -8, -170, 20},    {"rl2", "rl1", 20, 0, -10, 20},
    {"tail", "hip", -5, 0, 180, 15},
};

// Collects bones, slots, attachments and timelines in four strings side by side and joins them at
// the end. The order in which slots are appended is the draw order.
std::string skeletonJson()
{
    std::string bones, slots, attachments, timelines;
    for (const BoneSpec& b : kBones) {
        char line[256];
        if (b.parent) {
            snprintf(line, sizeof(line), "%s{\"name\":\"%s\",\"parent\":\"%s\",\"x\":%g,\"y\":%g,\"rotation\":%g,\"length\":%g}",
                     bones.empty() ? "" : ",", b.name, b.parent, b.x, b.y, b.rotation, b.length);
        } else {
            // Written without a leading comma, so the bone without a parent has to be the first
            // one.
            snprintf(line, sizeof(line), "{\"name\":\"%s\"}", b.name);
        }
        bones += line;
    }
    // Regions on twelve bones, in draw order; the clip right before the head's region cuts it.
    const char* regionBones[] = {"ll1", "ll2", "ll3", "rl1", "rl2", "tail", "torso", "head", "la1", "la2", "ra1", "ra2"};
    // Numbers the region slots without counting the clip. The head is entry 7 of the list, which
    // is why the clip names "s7" as its end; reordering the bones means changing that name.
    int slot = 0;
    for (const char* bone : regionBones) {
        char line[256];
        if (std::string(bone) == "head") {
            slots += ",{\"name\":\"clip\",\"bone\":\"torso\",\"attachment\":\"clip\"}";
            // The polygon is in the torso's space. In the setup pose the head's region covers x
            // from 39 to 57 there (bone at 40, region centre 8 further, 18 wide), so the clip's
            // edge at 52 takes off the last 5 units.
            attachments += ",\"clip\":{\"clip\":{\"type\":\"clipping\",\"end\":\"s7\",\"vertexCount\":4,"
                           "\"vertices\":[38,-12,52,-12,52,12,38,12]}}";
        }
        snprintf(line, sizeof(line), "%s{\"name\":\"s%d\",\"bone\":\"%s\",\"attachment\":\"r%d\"}", slot ? "," : "", slot,
                 bone, slot);
        slots += line;
        snprintf(line, sizeof(line), "%s\"s%d\":{\"r%d\":{\"path\":\"part\",\"x\":8,\"rotation\":-90,\"width\":18,\"height\":18}}",
                 slot ? "," : "", slot, slot);
        attachments += line;
        ++slot;
    }
    // Two meshes of 12 vertices, each weighted to two bones (an arm's last two).
    const char* meshBones[2][2] = {{"la2", "la3"}, {"ra2", "ra3"}};
    // The bone indices are found by name in kBones; "la2" and "la3" give 5 and 6.
    for (int m = 0; m < 2; ++m) {
        int b0 = 0, b1 = 0;
        for (int i = 0; i < static_cast<int>(sizeof(kBones) / sizeof(kBones[0])); ++i) {
            if (std::string(kBones[i].name) == meshBones[m][0]) b0 = i;
            if (std::string(kBones[i].name) == meshBones[m][1]) b1 = i;
        }
        std::string uvs, vertices, triangles;
        for (int i = 0; i < 12; ++i) {
            // Two rows of six vertices: vertex 8 has u = 0.4 and v = 1, which puts it at x = 7, y
            // = 6.
            const float u = static_cast<float>(i % 6) / 5, v = static_cast<float>(i / 6);
            char part[160];
            snprintf(part, sizeof(part), "%s%g,%g", i ? "," : "", u, v);
            uvs += part;
            const float x = u * 30 - 5, y = v * 12 - 6;
            // A weighted vertex is a bone count followed by index, x, y and weight for each bone.
            // The second bone sits 20 along the first, so its x is 20 less. Vertex 8 is at x = 7
            // with weight 0.6 on the first bone and x = -13 with weight 0.4 on the second; the
            // weights add up to 1. The reader takes vertices as weighted when their count of
            // numbers differs from that of the uvs, here 108 against 24.
            snprintf(part, sizeof(part), "%s2,%d,%g,%g,%g,%d,%g,%g,%g", i ? "," : "", b0, x, y, 1 - u, b1, x - 20, y, u);
            vertices += part;
        }
        for (int i = 0; i < 5; ++i) {
            char part[96];
            // Two triangles for each of the five cells between the rows: cell 2 gives 2, 3, 8 and
            // 3, 9, 8, which makes 30 indices per mesh.
            snprintf(part, sizeof(part), "%s%d,%d,%d,%d,%d,%d", i ? "," : "", i, i + 1, i + 6, i + 1, i + 7, i + 6);
            triangles += part;
        }
        char head[128];
        snprintf(head, sizeof(head), ",{\"name\":\"m%d\",\"bone\":\"%s\",\"attachment\":\"mesh\"}", m, meshBones[m][0]);
        slots += head;
        attachments += ",\"m" + std::to_string(m) + "\":{\"mesh\":{\"type\":\"mesh\",\"path\":\"skin\",\"uvs\":[" + uvs +
                       "],\"triangles\":[" + triangles + "],\"vertices\":[" + vertices + "],\"hull\":12}}";
    }
    // A walk: every limb swings through four keys a second.
    for (const BoneSpec& b : kBones) {
        // The hip gets a translation after the loop instead, so its name appears once in the
        // object.
        if (!b.parent || std::string(b.name) == "hip") continue;
        char line[256];
        // The first and last angles are equal, so the loop closes without a jump.
        snprintf(line, sizeof(line),
                 "%s\"%s\":{\"rotate\":[{\"time\":0,\"angle\":0},{\"time\":0.25,\"angle\":25},{\"time\":0.5,\"angle\":0},"
                 "{\"time\":0.75,\"angle\":-25},{\"time\":1,\"angle\":0}]}",
                 timelines.empty() ? "" : ",", b.name);
        timelines += line;
    }
    timelines += ",\"hip\":{\"translate\":[{\"time\":0,\"y\":0},{\"time\":0.5,\"y\":6},{\"time\":1,\"y\":0}]}";
    return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"skins\":[{\"name\":\"default\",\"attachments\":{" +
           attachments + "}}],\"animations\":{\"walk\":{\"bones\":{" + timelines + "}}}}";
}

// Set by World::build before the atlas is read, since pageLookup ignores the name it is given and
// returns this. World's destructor releases it.
middleware::Texture2D* g_page = nullptr;
middleware::Texture2D* pageLookup(const char*) { return g_page; }

// The skeletons, their nodes in script typed arrays like the game's, the page and a material.
struct World {
    // The node data lives in these script arrays, so they are given up only after the pool that
    // was pointed at them.
    std::vector<se::Object*> arrays;
    std::unique_ptr<renderer::NodeMemPool> pool;
    // nodes, assemblers and animations run in parallel: entry i of each belongs to skeleton i.
    std::vector<renderer::NodeProxy*> nodes;
    std::vector<renderer::CustomAssembler*> assemblers;
    std::vector<spine::SkeletonAnimation*> animations;
    renderer::EffectVariant* effect = nullptr;
    renderer::Texture2D* texture = nullptr;
    spine::SkeletonData* data = nullptr;
    spine::Pellum2dTextureLoader loader;

    // Works from the bottom up: texture and page, atlas and skeleton data, node arrays and pool,
    // then one proxy, assembler and animation per skeleton. Needs the graphics device and the
    // script engine to be running. Returns false if the skeleton is incomplete or the pool refuses
    // its arrays.
    bool build()
    {
        texture = new renderer::Texture2D();
        renderer::Texture::Options options;
        options.width = 256;
        options.height = 256;
        options.glFormat = GL_RGBA;
        texture->init(renderer::DeviceGraphics::getInstance(), options);
        g_page = new middleware::Texture2D();
        g_page->setNativeTexture(texture);
        g_page->setPixelsWide(256);
        g_page->setPixelsHigh(256);
        // The lookup is set just around the Atlas constructor, which asks for the page's texture,
        // and is cleared again so that it does not serve a later atlas.
        spine::spAtlasPage_setCustomTextureLoader(pageLookup);
        auto* atlas = new spine::Atlas(kAtlas, static_cast<int>(strlen(kAtlas)), "", &loader, true);
        spine::spAtlasPage_setCustomTextureLoader(nullptr);
        auto* attachments = new spine::Pellum2dAtlasAttachmentLoader(atlas);
        spine::SkeletonJson reader(attachments);
        data = reader.readSkeletonData(skeletonJson().c_str());
        // Every slot's setup attachment has to be found in the default skin. A misnamed one would
        // otherwise draw nothing on both sides, and the byte comparison would still pass.
        bool complete = data != nullptr;
        for (size_t i = 0; complete && i < data->getSlots().size(); ++i) {
            complete = data->getDefaultSkin()->getAttachment(i, data->getSlots()[i]->getAttachmentName()) != nullptr;
        }
        if (!complete) {
            fprintf(stderr, "bench_spine_render: the skeleton does not load: %s\n", reader.getError().buffer());
            return false;
        }
        // Registers the data under the name that initWithUUID asks for below, so it has to come
        // before the animations are made.
        spine::SkeletonDataMgr::getInstance()->setSkeletonData("bench", data, atlas, attachments, {});

        pool.reset(new renderer::NodeMemPool());
        // Keeps each new array in the list, from which the destructor drops its reference.
        auto array = [this](size_t bytes) {
            se::Object* obj = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, nullptr, bytes);
            arrays.push_back(obj);
            return obj;
        };
        auto bytesOf = [](se::Object* obj) {
            uint8_t* bytes = nullptr;
            size_t length = 0;
            obj->getTypedArrayData(&bytes, &length);
            return bytes;
        };
        se::Object* header = array(8);
        se::Object* slots = array(4 * kSkeletons);
        se::Object* node[renderer::NodeArrays::COUNT];
        for (size_t i = 0; i < renderer::NodeArrays::COUNT; ++i) node[i] = array(renderer::NodeArrays::STRIDE[i] * kSkeletons);
        reinterpret_cast<uint16_t*>(bytesOf(header))[1] = 1;
        for (int i = 0; i < kSkeletons; ++i) {
            // Each node has two 16-bit values here, and this is the second of its pair: node 3
            // writes element 7.
            reinterpret_cast<uint16_t*>(bytesOf(slots))[i * 2 + 1] = 1;
            // Full opacity, so that the node leaves the colours as they are; Floor::draw counts on
            // it.
            bytesOf(node[renderer::NodeArrays::OPACITY])[i] = 255;
            float* world = reinterpret_cast<float*>(bytesOf(node[renderer::NodeArrays::WORLD_MATRIX])) + i * 16;
            // Elements 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, so the node neither
            // moves nor scales its skeleton.
            for (int k = 0; k < 16; k += 5) world[k] = 1;
        }
        // The arrays are passed one by one, so their order here has to stay that of NodeArrays, by
        // which they were sized.
        if (!pool->updateCommonData(0, header, slots) ||
            !pool->updateNodeData(0, node[0], node[1], node[2], node[3], node[4], node[5], node[6], node[7], node[8],
                                  node[9], node[10])) {
            return false;
        }
        effect = new renderer::EffectVariant();
        for (int i = 0; i < kSkeletons; ++i) {
            auto* proxy = new renderer::NodeProxy(0, static_cast<size_t>(i), "s", "s");
            proxy->updateRealOpacity();
            auto* assembler = new renderer::CustomAssembler();
            proxy->setAssembler(assembler);
            auto* animation = new spine::SkeletonAnimation();
            animation->initWithUUID("bench");
            animation->bindNodeProxy(proxy);
            animation->setEffect(effect);
            animation->setAnimation(0, "walk", true);
            // Spread over the walk, so that the skeletons are not all in one pose.
            animation->update(static_cast<float>(i) * 0.0137f);
            nodes.push_back(proxy);
            assemblers.push_back(assembler);
            animations.push_back(animation);
        }
        return true;
    }

    // Users go before what they use: animations, assemblers and nodes first, then the pool, then
    // the arrays behind it, and the texture last. The null checks cover a build that stopped
    // early.
    ~World()
    {
        for (auto* a : animations) a->release();
        for (auto* a : assemblers) a->release();
        for (auto* n : nodes) n->release();
        if (effect) effect->release();
        pool.reset();
        for (se::Object* obj : arrays) obj->decRef();
        spine::SkeletonDataMgr::destroyInstance();
        middleware::MiddlewareManager::destroyInstance();
        if (g_page) g_page->release();
        if (texture) texture->release();
    }
};

// Benchmark functions take no argument of ours, so main sets this before a run and clears it
// before the world is freed.
World* g_world = nullptr;

// Enabling and disabling stay outside the timed loop, which holds just the manager's two calls and
// the reading of a buffer position. The animations are disabled at the end so that they are left
// as they were found.
void BM_SpineRender(benchmark::State& state)
{
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    for (spine::SkeletonAnimation* a : g_world->animations) a->onEnable();
    size_t vertexBytes = 0;
    for (auto _ : state) {
        manager->update(kStep);
        manager->render(kStep);
        // After render the write position is the number of bytes of this frame; the last frame's
        // value is reported.
        vertexBytes = manager->getMeshBuffer(middleware::VF_XYUVC)->getVB().getCurPos();
    }
    for (spine::SkeletonAnimation* a : g_world->animations) a->onDisable();
    state.counters["vertexBytes"] = static_cast<double>(vertexBytes);
    // Makes the reported rate one of skeletons rather than of frames.
    state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_SpineRender)->Apply(bench::shortRun);

// The floor: the runtime's own posing of the same skeletons (AnimationState update and apply,
// Skeleton::updateWorldTransform), then every drawn slot's vertices written in the renderer's
// layout (positions by computeWorldVertices, texture coordinates, colour bytes) and its indices
// moved to count from the start of the buffer, the slot inside the clip cut by the runtime's
// SkeletonClipping first. It makes the same bytes as the renderer; main checks that.
struct Floor {
    static constexpr size_t kStride = 5; // floats per vertex: x, y, u, v and the colour bytes

    // Shared by all the states. The destructor's body deletes them before this member goes.
    std::unique_ptr<spine::AnimationStateData> stateData;
    std::vector<spine::Skeleton*> skeletons;
    std::vector<spine::AnimationState*> states;
    // One clipper serves all skeletons in turn, so draw has to leave it without an open clip.
    spine::SkeletonClipping clipper;
    // Room for 200 vertices and 200 indices per skeleton, 400,000 and 40,000 bytes in all.
    // Unclipped, a skeleton takes 72 vertices and 132 indices: twelve regions of 4 and 6, two
    // meshes of 12 and 30. A larger skeleton needs larger numbers here.
    std::vector<uint8_t> vertexOut = std::vector<uint8_t>(kSkeletons * 200 * kStride * 4);
    std::vector<uint8_t> indexOut = std::vector<uint8_t>(kSkeletons * 200 * 2);
    size_t vertexBytes = 0, indexBytes = 0;

    // Posed as World::build poses the animations: set, applied, then moved to its start.
    explicit Floor(spine::SkeletonData* data) : stateData(new spine::AnimationStateData(data))
    {
        for (int i = 0; i < kSkeletons; ++i) {
            auto* skeleton = new spine::Skeleton(data);
            auto* state = new spine::AnimationState(stateData.get());
            state->setAnimation(0, "walk", true);
            state->apply(*skeleton);
            state->update(static_cast<float>(i) * 0.0137f);
            state->apply(*skeleton);
            skeleton->updateWorldTransform();
            skeletons.push_back(skeleton);
            states.push_back(state);
        }
    }
    ~Floor()
    {
        for (auto* s : states) delete s;
        for (auto* s : skeletons) delete s;
    }

    // Starts again at the beginning of both buffers and appends skeleton after skeleton. Bytes
    // past vertexBytes and indexBytes are left from earlier frames and mean nothing.
    void frame()
    {
        vertexBytes = indexBytes = 0;
        for (int i = 0; i < kSkeletons; ++i) {
            states[i]->update(kStep);
            states[i]->apply(*skeletons[i]);
            skeletons[i]->updateWorldTransform();
            draw(*skeletons[i]);
        }
    }

    // Writes each visible slot straight into the output at the current position: positions, then
    // texture coordinates, then the clip if one is open, then colours and indices. The byte counts
    // move only once a slot is complete, so whatever was written for a slot that is dropped
    // halfway gets overwritten by the next one.
    void draw(spine::Skeleton& skeleton)
    {
        static unsigned short quad[6] = {0, 1, 2, 2, 3, 0};
        const spine::Color& skeletonColor = skeleton.getColor();
        spine::Vector<spine::Slot*>& order = skeleton.getDrawOrder();
        for (size_t s = 0, n = order.size(); s < n; ++s) {
            spine::Slot* slot = order[s];
            if (!slot->getBone().isActive()) continue;
            spine::Attachment* attachment = slot->getAttachment();
            // An empty or invisible slot can still be the one where a clip ends; without this call
            // the clip would run on into the slots after it.
            if (!attachment || slot->getColor().a == 0) {
                clipper.clipEnd(*slot);
                continue;
            }
            auto* vertices = reinterpret_cast<float*>(vertexOut.data() + vertexBytes);
            const spine::RTTI& type = attachment->getRTTI();
            size_t vertexCount;
            const float* uvs;
            unsigned short* indices;
            size_t indexCount;
            const spine::Color* color;
            if (type.isExactly(spine::RegionAttachment::rtti)) {
                auto* region = static_cast<spine::RegionAttachment*>(attachment);
                region->computeWorldVertices(slot->getBone(), vertices, 0, kStride);
                vertexCount = 4;
                uvs = region->getUVs().buffer();
                indices = quad;
                indexCount = 6;
                color = &region->getColor();
            } else if (type.isExactly(spine::MeshAttachment::rtti)) {
                auto* mesh = static_cast<spine::MeshAttachment*>(attachment);
                // The length counts floats, two per vertex: 24 for a mesh of 12 vertices.
                mesh->computeWorldVertices(*slot, 0, mesh->getWorldVerticesLength(), vertices, 0, kStride);
                vertexCount = mesh->getWorldVerticesLength() / 2;
                uvs = mesh->getUVs().buffer();
                indices = mesh->getTriangles().buffer();
                indexCount = mesh->getTriangles().size();
                color = &mesh->getColor();
            } else {
                // A clipping attachment draws nothing itself; it opens a clip that holds until the
                // end slot it names. Other kinds of attachment are passed over, but may still
                // close one.
                if (type.isExactly(spine::ClippingAttachment::rtti))
                    clipper.clipStart(*slot, static_cast<spine::ClippingAttachment*>(attachment));
                else
                    clipper.clipEnd(*slot);
                continue;
            }
            // Has to come before the clipping, which reads the texture coordinates from these
            // places to work out those of the cut corners.
            for (size_t v = 0; v < vertexCount; ++v) {
                vertices[v * kStride + 2] = uvs[v * 2];
                vertices[v * kStride + 3] = uvs[v * 2 + 1];
            }
            // Not premultiplied, as the renderer's default; the node is opaque white.
            const spine::Color& slotColor = slot->getColor();
            // The factors keep a fixed order because float products round: another order could
            // shift a colour byte and fail the comparison. The 1.0f stands for the node's opacity.
            const float alpha = skeletonColor.a * slotColor.a * color->a * 1.0f * 255;
            const uint8_t colour[4] = {colorByte(255 * skeletonColor.r * color->r * slotColor.r),
                                       colorByte(255 * skeletonColor.g * color->g * slotColor.g),
                                       colorByte(255 * skeletonColor.b * color->b * slotColor.b), colorByte(alpha)};
            if (clipper.isClipping()) {
                // The results land in the clipper's own arrays, packed two floats per vertex, and
                // are copied back over the uncut vertices. Their number can differ from the
                // original, so both counts are taken anew.
                clipper.clipTriangles(vertices, indices, indexCount, vertices + 2, kStride);
                spine::Vector<float>& xy = clipper.getClippedVertices();
                spine::Vector<float>& uv = clipper.getClippedUVs();
                indexCount = clipper.getClippedTriangles().size();
                // Everything was cut away. The byte counts have not moved, so the slot leaves no
                // trace, but a clip that ends here still has to be closed.
                if (indexCount == 0) {
                    clipper.clipEnd(*slot);
                    continue;
                }
                indices = clipper.getClippedTriangles().buffer();
                vertexCount = xy.size() / 2;
                for (size_t v = 0; v < vertexCount; ++v) {
                    vertices[v * kStride] = xy[v * 2];
                    vertices[v * kStride + 1] = xy[v * 2 + 1];
                    vertices[v * kStride + 2] = uv[v * 2];
                    vertices[v * kStride + 3] = uv[v * 2 + 1];
                }
            }
            // Done after clipping, when the final vertex count is known. memcpy puts the four
            // bytes into the float's place without converting them to a number.
            for (size_t v = 0; v < vertexCount; ++v) memcpy(&vertices[v * kStride + 4], colour, 4);
            auto* indexBuffer = reinterpret_cast<unsigned short*>(indexOut.data() + indexBytes);
            // Indices count from the start of the buffer: with 80 bytes written, 4 vertices
            // precede this slot and the quad becomes 4, 5, 6, 6, 7, 4. The buffer holds at most
            // 20,000 vertices, which fits 16 bits.
            const auto first = static_cast<unsigned short>(vertexBytes / (kStride * 4));
            for (size_t t = 0; t < indexCount; ++t) indexBuffer[t] = static_cast<unsigned short>(indices[t] + first);
            vertexBytes += vertexCount * kStride * 4;
            indexBytes += indexCount * 2;
            // Closes the clip only if this slot is its end.
            clipper.clipEnd(*slot);
        }
        // Closes a clip whose end slot was not reached, so that the next skeleton starts
        // unclipped.
        clipper.clipEnd();
    }

    // Drops the fraction, so 254.9 gives 254. The step through int32_t keeps values above 255
    // defined, as they wrap: 256 gives 0.
    static uint8_t colorByte(float value) { return static_cast<uint8_t>(static_cast<int32_t>(value)); }
};

Floor* g_floor = nullptr;

void BM_RuntimePoseAndWrite(benchmark::State& state)
{
    for (auto _ : state) {
        g_floor->frame();
        // The buffers are not read during the timing, so the compiler is told that they matter.
        benchmark::DoNotOptimize(g_floor->vertexOut.data());
        benchmark::DoNotOptimize(g_floor->indexOut.data());
    }
    state.counters["vertexBytes"] = static_cast<double>(g_floor->vertexBytes);
    state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_RuntimePoseAndWrite)->Apply(bench::shortRun);

// Frame by frame from the same start, the renderer's vertex and index bytes against the floor's.
bool floorMatchesRenderer(Floor& floor)
{
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    for (spine::SkeletonAnimation* a : g_world->animations) a->onEnable();
    bool same = true;
    // Sixty steps of 1/60 s take every skeleton once through the whole walk. The loop stops at the
    // first frame that differs, and both sides move on together, so they remain in step
    // afterwards.
    for (int f = 0; f < 60 && same; ++f) {
        manager->update(kStep);
        manager->render(kStep);
        floor.frame();
        middleware::MeshBuffer* mesh = manager->getMeshBuffer(middleware::VF_XYUVC);
        const middleware::IOBuffer& vb = mesh->getVB();
        const middleware::IOBuffer& ib = mesh->getIB();
        // The sizes are compared first, so memcmp runs only over lengths that agree. The buffer
        // position has to be 0 as well, since the floor writes one unbroken buffer.
        same = mesh->getBufferPos() == 0 && vb.getCurPos() == floor.vertexBytes && ib.getCurPos() == floor.indexBytes &&
               memcmp(vb.getBuffer(), floor.vertexOut.data(), floor.vertexBytes) == 0 &&
               memcmp(ib.getBuffer(), floor.indexOut.data(), floor.indexBytes) == 0;
        if (!same) {
            fprintf(stderr,
                    "bench_spine_render: frame %d: the renderer wrote %zu vertex and %zu index bytes, the floor %zu and %zu%s\n",
                    f, vb.getCurPos(), ib.getCurPos(), floor.vertexBytes, floor.indexBytes,
                    vb.getCurPos() == floor.vertexBytes && ib.getCurPos() == floor.indexBytes ? ", not the same" : "");
        }
    }
    // Reached after a mismatch too, so the animations are disabled either way.
    for (spine::SkeletonAnimation* a : g_world->animations) a->onDisable();
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    // The context and then the engine come before the world, whose build creates a texture and
    // script arrays. Each step that fails ends the program with status 1.
    std::unique_ptr<pellum2d::GLContextLinux> context = pellum2d::bench::headlessContext("bench_spine_render");
    if (!context) return 1;
    se::ScriptEngine* engine = pellum2d::bench::startedEngine("bench_spine_render");
    if (!engine) return 1;
    auto world = std::make_unique<World>();
    if (!world->build()) return 1;
    // The animations stay disabled except inside floorMatchesRenderer and BM_SpineRender, which
    // enable them for their own frames.
    for (spine::SkeletonAnimation* a : world->animations) a->onDisable();
    g_world = world.get();
    auto floor = std::make_unique<Floor>(world->data);
    if (!floorMatchesRenderer(*floor)) return 1;
    // These are the sizes of the last frame compared; the clipped region can make them vary from
    // frame to frame.
    printf("bench_spine_render bytes per frame, the same on both sides: %zu vertex, %zu index\n", floor->vertexBytes,
           floor->indexBytes);
    g_floor = floor.get();

    bench::BenchRatio ratio("bench_spine_render", "BM_SpineRender", "BM_RuntimePoseAndWrite");
    // Both sides walk a few hundred kilobytes a frame, so a busy neighbour on the shared cache
    // slows them unequally from one moment to the next: the fastest of a few short runs a
    // round, over many rounds.
    ratio.setRunsPerRound(bench::kFastestOf);
    ratio.setRounds(45);
    ratio.run();
    const double perFrame = ratio.median("BM_SpineRender", bench::Clock::Cpu); // ns for 100 skeletons
    // At 1,000,000 ns for the 100 skeletons, one takes 10,000 ns and 1670 fit into a frame.
    // Without a positive time the figure is -1.
    bench::BenchRatio::printFigure("bench_spine_render skeletons per 16.7 ms frame",
                                   perFrame > 0 ? 16.7e6 / (perFrame / kSkeletons) : -1);
    // Taken down in reverse: the floor's skeletons use the world's data, and the world still needs
    // the graphics device for its texture and the engine for its script arrays. The context goes
    // last, when main returns.
    g_floor = nullptr;
    floor.reset();
    g_world = nullptr;
    world.reset();
    renderer::DeviceGraphics::destroy();
    engine->cleanup();
    return ratio.finish();
}
