// The Spine engine test fixture.
#include "SpineEngineTestSupport.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "editor-support/spine-vantor-support/SkeletonCacheMgr.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "support/HeadlessGL.h"

namespace spinetest {

using pellum2d::middleware::MiddlewareManager;

// A bare pointer to the page that the running test owns. It is static because the texture loader
// hook is a plain function with no way to receive a fixture. SetUp points it at the page and
// TearDown clears it.
pellum2d::middleware::Texture2D* SpineEngineTest::s_page = nullptr;

namespace {

// The path is ignored: whatever page name the atlas asks for, it gets the fixture's page.
pellum2d::middleware::Texture2D* lookupPage(const char*)
{
    return SpineEngineTest::s_page;
}

} // namespace

void SpineEngineTest::SetUp()
{
    // A fresh device: the state it caches (program, buffers by address) must not carry over
    // from objects of an earlier test.
    pellum2d::test::resetGLState();
    pellum2d::renderer::DeviceGraphics::destroy();
    BatcherTest::SetUp();
    // The page: four 16-pixel columns, red, green, blue and white, fully opaque.
    std::vector<uint8_t> pixels(64 * 64 * 4);
    const uint8_t colors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int y = 0; y < 64; ++y) {
        // The column is x / 16, so x = 40 gives 2, blue, and is sampled at u = 40 / 64 = 0.625.
        for (int x = 0; x < 64; ++x) memcpy(&pixels[(y * 64 + x) * 4], colors[x / 16], 4);
    }
    pageTexture = new pellum2d::renderer::Texture2D();
    pellum2d::renderer::Texture::Options options;
    options.width = 64;
    options.height = 64;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.glType = GL_UNSIGNED_BYTE;
    options.minFilter = pellum2d::renderer::Texture::NEAREST;
    options.magFilter = pellum2d::renderer::Texture::NEAREST;
    options.mipFilter = -1;
    // The entry is only a pointer and a length into the local vector, so pixels has to stay alive
    // until init has run.
    options.images.push_back({pixels.data(), pixels.size()});
    pageTexture->init(device, options);
    page = new pellum2d::middleware::Texture2D();
    page->setNativeTexture(pageTexture);
    page->setPixelsWide(64);
    page->setPixelsHigh(64);
    // Must be set before registerBox is called, because lookupPage reads it while the atlas is
    // being built.
    s_page = page;
    unit = addUnit(0, 8);
}

void SpineEngineTest::TearDown()
{
    // The managers go first, while the page that registered atlases were loaded with still exists.
    // Only then are the page and the texture beneath it released.
    spine::SkeletonCacheMgr::destroyInstance();
    spine::SkeletonDataMgr::destroyInstance();
    MiddlewareManager::destroyInstance();
    s_page = nullptr;
    page->release();
    pageTexture->release();
    pellum2d::test::resetGLState();
    BatcherTest::TearDown();
}

// The hook is global, so it is installed only while the Atlas constructor loads its pages and is
// then reset. A failed read is reported with the reader's own message. Tests that release the
// asset expect two destroy callbacks, matching the two numbers in the list.
spine::SkeletonData* SpineEngineTest::registerBox(const std::string& uuid, const char* json)
{
    spine::spAtlasPage_setCustomTextureLoader(lookupPage);
    // Static because each atlas is given its address and may outlive this call.
    static spine::Pellum2dTextureLoader loader;
    auto* atlas = new spine::Atlas(fixture("box.atlas").c_str(), &loader, true);
    spine::spAtlasPage_setCustomTextureLoader(nullptr);
    auto* attachmentLoader = new spine::Pellum2dAtlasAttachmentLoader(atlas);
    spine::SkeletonJson reader(attachmentLoader);
    spine::SkeletonData* data = reader.readSkeletonDataFile(fixture(json).c_str());
    EXPECT_NE(data, nullptr) << reader.getError().buffer();
    spine::SkeletonDataMgr::getInstance()->setSkeletonData(uuid, data, atlas, attachmentLoader, {3, 4});
    return data;
}

// Each call overwrites the assembler member, so a test with several nodes must save the pointer
// after each call.
scenetest::NodeProxy* SpineEngineTest::makeNode(size_t index, const char* name)
{
    scenetest::NodeProxy* node = attachProxy(unit, index, -1, name);
    assembler = own(new pellum2d::renderer::CustomAssembler());
    node->setAssembler(assembler);
    return node;
}

scenetest::EffectVariant* SpineEngineTest::makeSpineEffect(double hash)
{
    pellum2d::renderer::Texture* texture = pageTexture;
    return makeEffect(hash, [texture](scenetest::Pass* pass) {
        pass->setProperty("texture", scenetest::Technique::Parameter(
                                         "texture", scenetest::Technique::Parameter::Type::TEXTURE_2D, texture));
    });
}

// The update comes before the render, so the frame drawn already includes dt. With the default 0
// no time passes.
void SpineEngineTest::renderFrame(float dt)
{
    MiddlewareManager::getInstance()->update(dt);
    MiddlewareManager::getInstance()->render(dt);
}

pellum2d::middleware::MeshBuffer* SpineEngineTest::buffer(int format)
{
    return MiddlewareManager::getInstance()->getMeshBuffer(format);
}

// The write position is in bytes: at 20 bytes a vertex, 80 bytes give 4 vertices. The result is a
// copy, so a test can compare it with a later frame. The empty case skips memcpy because data()
// may then be null.
std::vector<spine::V2F_T2F_C4B> SpineEngineTest::vertices()
{
    pellum2d::middleware::IOBuffer& vb = buffer()->getVB();
    std::vector<spine::V2F_T2F_C4B> out(vb.getCurPos() / sizeof(spine::V2F_T2F_C4B));
    if (!out.empty()) memcpy(out.data(), vb.getBuffer(), out.size() * sizeof(spine::V2F_T2F_C4B));
    return out;
}

// Indices are 16-bit, so 48 bytes give 24. If the frame moved on to another buffer pair, only the
// current pair is read.
std::vector<uint16_t> SpineEngineTest::indices(int format)
{
    pellum2d::middleware::IOBuffer& ib = buffer(format)->getIB();
    std::vector<uint16_t> out(ib.getCurPos() / 2);
    if (!out.empty()) memcpy(out.data(), ib.getBuffer(), out.size() * 2);
    return out;
}

// A null input assembler yields start 0 and count 0.
Draw drawOf(pellum2d::renderer::CustomAssembler* assembler, size_t i)
{
    Draw draw;
    if (pellum2d::renderer::InputAssembler* ia = assembler->getIA(i)) {
        draw.start = ia->getStart();
        draw.count = ia->getCount();
    }
    return draw;
}

} // namespace spinetest
