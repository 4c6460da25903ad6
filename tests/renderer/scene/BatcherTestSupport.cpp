// Batcher test fixture.
#include "BatcherTestSupport.h"

namespace scenetest {

using pellum2d::Value;
using pellum2d::ValueMap;
using pellum2d::Vector;

// Rebuilds the render flow around a scene of the fixture's own. The scene comes first because the
// flow is constructed with its raw pointer, and batcher is only borrowed from the flow, so it is
// usable no longer than the flow lives.
void BatcherTest::SetUp()
{
    SceneTest::SetUp();
    device = DeviceGraphics::getInstance();
    scene.reset(new Scene());
    // The empty reset destroys the previous flow before the new one is constructed; reset(new ...)
    // alone would construct the new one while the old still exists.
    flow.reset();
    flow.reset(new RenderFlow(device, scene.get(), nullptr));
    batcher = flow->getBatcher();
}

void BatcherTest::TearDown()
{
    // The flow goes before the scene it points to. The owned objects follow, newest first, so a
    // variant is released before the effect it was built from.
    flow.reset();
    scene.reset();
    for (auto it = _refs.rbegin(); it != _refs.rend(); ++it) {
        (*it)->release();
    }
    _refs.clear();
    SceneTest::TearDown();
}

EffectVariant* BatcherTest::makeEffect(double hash, BlendFactor blendSrc)
{
    // blendSrc is captured by value and passed twice, each time paired with ONE_MINUS_SRC_ALPHA.
    return makeEffect(hash, [blendSrc](Pass* pass) {
        pass->setBlend(true, BlendOp::ADD, blendSrc, BlendFactor::ONE_MINUS_SRC_ALPHA, BlendOp::ADD, blendSrc,
                       BlendFactor::ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
    });
}

EffectVariant* BatcherTest::makeEffect(double hash, const std::function<void(Pass*)>& setup)
{
    auto* pass = new Pass("sprite", Pass::Properties(), ValueMap());
    setup(pass);
    Vector<Pass*> passes;
    passes.pushBack(pass);
    // The container now keeps the pass alive, so the creation reference is dropped here; the
    // technique below is handled the same way. The effect and the variant instead go to own() and
    // live until TearDown.
    pass->release();
    auto* technique = new Technique("main", passes);
    Vector<Technique*> techniques;
    techniques.pushBack(technique);
    technique->release();
    auto* effect = own(new Effect());
    effect->init(techniques);
    auto* variant = own(new EffectVariant(effect));
    variant->updateHash(hash);
    return variant;
}

Mesh BatcherTest::makeMesh(size_t vertices, std::initializer_list<uint16_t> indices)
{
    Mesh mesh;
    // Sizes are in bytes: a quad takes 4 * 20 = 80 for vertices and 6 * 2 = 12 for indices. The
    // views set below point into the arrays' own memory, so writing through them changes what the
    // script side sees.
    mesh.vertexArray = makeArray(vertices * sizeof(SpriteVertex), se::Object::TypedArrayType::FLOAT32);
    mesh.indexArray = makeArray(indices.size() * 2, se::Object::TypedArrayType::UINT16);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    mesh.vertexArray->getTypedArrayData(&bytes, &length);
    mesh.vertices = reinterpret_cast<SpriteVertex*>(bytes);
    mesh.indexArray->getTypedArrayData(&bytes, &length);
    mesh.indices = reinterpret_cast<uint16_t*>(bytes);
    for (size_t i = 0; i < vertices; ++i) {
        mesh.vertices[i] = {static_cast<float>(i), static_cast<float>(i), 0.5f, 0.25f, 200, 100, 50, 255};
    }
    std::copy(indices.begin(), indices.end(), mesh.indices);
    return mesh;
}

Assembler* BatcherTest::makeAssembler(const Mesh& mesh, EffectVariant* effect)
{
    auto* datas = own(new RenderDataList());
    datas->updateMesh(0, mesh.vertexArray, mesh.indexArray);
    auto* assembler = own(new Assembler());
    assembler->setRenderDataList(datas);
    assembler->setVertexFormat(&VertexFormat::XY_UV_Color);
    assembler->updateEffect(0, effect);
    return assembler;
}

void BatcherTest::translateWorld(Unit& u, size_t i, float x, float y)
{
    // A world matrix takes 16 floats with the translation at elements 12 and 13, so node 1 is
    // written at 28 and 29.
    u.world[i * 16 + 12] = x;
    u.world[i * 16 + 13] = y;
}

void BatcherTest::setCullingMask(Unit& u, size_t i, uint32_t mask)
{
    uint8_t* bytes = nullptr;
    size_t length = 0;
    u.node[NodeArrays::CULLING_MASK]->getTypedArrayData(&bytes, &length);
    reinterpret_cast<uint32_t*>(bytes)[i] = mask;
}

void BatcherTest::frame(std::initializer_list<std::pair<NodeProxy*, AssemblerBase*>> pieces)
{
    batcher->startBatch();
    for (const auto& piece : pieces) {
        piece.second->handle(piece.first, batcher, scene.get());
    }
    batcher->terminateBatch();
}

int32_t BatcherTest::modelIndexCount(size_t i) const
{
    const auto& models = scene->getModels();
    return i < models.size() ? models[i]->getInputAssembler().getCount() : -1;
}

} // namespace scenetest
