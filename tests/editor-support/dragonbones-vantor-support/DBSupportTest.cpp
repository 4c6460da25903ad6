// The DragonBones engine test fixture.
#include "DBSupportTest.h"

#include <fstream>
#include <sstream>

#include "base/PMAutoreleasePool.h"
#include "editor-support/dragonbones-vantor-support/ArmatureCache.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "support/HeadlessGL.h"

namespace dbsupport {

// Surrounds each test with a fresh DragonBones runtime and makes its textures, data and displays.
// SetUp() prepares one drawn node, a template material and the factory; load() fills the factory,
// build() takes displays from it by data name, and frame() updates and renders them. build() and
// makeTexture() record what they make so that TearDown() can release it. The order there matters:
// displays first, then the runtime, then the manager, and the textures after them.
void DBSupportTest::SetUp()
{
    SceneTest::SetUp();
    pellum2d::test::resetGLState();
    ASSERT_NE(pellum2d::renderer::DeviceGraphics::getInstance(), nullptr);
    unit = addUnit(0, 8);
    node = attachProxy(unit, 0, -1, "armature");
    assembler = new CustomAssembler();
    node->setAssembler(assembler);
    effect = new EffectVariant();
    // This hash enters the material hashes, where the display tests expect it as 3 << 25.
    effect->updateHash(3);
    factory = PMFactory::getFactory();
}

void DBSupportTest::TearDown()
{
    for (PMArmatureDisplay* display : _displays) {
        display->dispose();
        display->release();
    }
    _displays.clear();
    // Runs the factory once without advancing time, so armatures just disposed of return to the
    // pool before the check below.
    frame(0.0f);
    EXPECT_EQ(emptyRuntime(), 0u) << "runtime objects left behind";
    MiddlewareManager::destroyInstance();
    for (pellum2d::Ref* ref : _refs) ref->release();
    _refs.clear();
    effect->release();
    assembler->release();
    drainPool();
    pellum2d::test::resetGLState();
    SceneTest::TearDown();
}

pellum2d::middleware::Texture2D* DBSupportTest::makeTexture(int w, int h, const std::function<Texel(int, int)>& paint,
                                                            int index)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Texel t = paint(x, y);
            // Rows run from the top: texel (2, 1) of a 64-wide texture starts at byte (64 + 2) * 4
            // = 264.
            std::copy(t.begin(), t.end(), pixels.begin() + (static_cast<std::size_t>(y) * w + x) * 4);
        }
    }
    auto* gl = new pellum2d::renderer::Texture2D();
    pellum2d::renderer::Texture::Options options;
    options.width = static_cast<std::uint16_t>(w);
    options.height = static_cast<std::uint16_t>(h);
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.glType = GL_UNSIGNED_BYTE;
    // No filtering or mip levels, so a sample returns a painted colour unblended.
    options.minFilter = pellum2d::renderer::Texture::NEAREST;
    options.magFilter = pellum2d::renderer::Texture::NEAREST;
    options.mipFilter = pellum2d::renderer::Texture::NONE;
    // Holds a pointer into pixels, which must live until init() has run.
    options.images.push_back({pixels.data(), pixels.size()});
    gl->init(pellum2d::renderer::DeviceGraphics::getInstance(), options);
    auto* texture = new pellum2d::middleware::Texture2D();
    texture->setNativeTexture(gl);
    gl->release();
    texture->setPixelsWide(w);
    texture->setPixelsHigh(h);
    texture->setRealTextureIndex(index);
    _refs.push_back(texture);
    return texture;
}

pellum2d::middleware::Texture2D* DBSupportTest::solidTexture(int w, int h, Texel color, int index)
{
    return makeTexture(w, h, [color](int, int) { return color; }, index);
}

DragonBonesData* DBSupportTest::load(const std::string& json, const std::string& atlasJson,
                                     pellum2d::middleware::Texture2D* texture, const std::string& name)
{
    DragonBonesData* data = factory->parseDragonBonesData(json.c_str(), json.size(), name, 1.0f);
    if (!atlasJson.empty()) factory->parseTextureAtlasData(atlasJson.c_str(), texture, name, 1.0f);
    return data;
}

PMArmatureDisplay* DBSupportTest::build(const std::string& armature, const std::string& data, NodeProxy* at)
{
    PMArmatureDisplay* display = factory->buildArmatureDisplay(armature, data);
    if (display == nullptr) return nullptr;
    display->retain();
    _displays.push_back(display);
    display->bindNodeProxy(at != nullptr ? at : node);
    display->setEffect(effect);
    return display;
}

void DBSupportTest::frame(float dt)
{
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(dt);
    manager->render(dt);
    // Last, so objects autoreleased during update and render stay alive through both.
    drainPool();
}

void DBSupportTest::drainPool() { pellum2d::PoolManager::getInstance()->getCurrentPool()->clear(); }

std::size_t DBSupportTest::emptyRuntime()
{
    // isInit() is asked first because getFactory() would create a factory. The timer goes before
    // the factory does, or the manager would keep a dangling pointer.
    if (PMFactory::isInit()) MiddlewareManager::getInstance()->removeTimer(PMFactory::getFactory());
    ArmatureCacheMgr::destroyInstance();
    drainPool();
    DragonBones::checkInPool = false;
    // The core object first: it hands back the events and objects it still queues.
    PMFactory::destroyFactory();
    const std::vector<BaseObject*> objects = BaseObject::getAllObjects();
    for (BaseObject* object : objects) {
        // Returning one object can send back others it holds, so each is tested at its turn.
        if (object != nullptr && !object->isInPool()) object->returnToPool();
    }
    // Class type 0 frees the pools of all classes. Deleted objects leave the registry, so the size
    // returned below counts what is left.
    BaseObject::clearPool(0);
    DragonBones::checkInPool = true;
    drainPool();
    return BaseObject::getAllObjects().size();
}

DragonBonesData* DBSupportTest::loadRobot()
{
    return load(readFixture("robot.json"), readFixture("robot_atlas.json"), makeTexture(64, 64, robotTexel), "robot");
}

std::string readFixture(const std::string& name)
{
    // A file that cannot be opened gives an empty string, with no error raised here.
    std::ifstream in(std::string(PELLUM_TEST_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Texel robotTexel(int x, int y)
{
    if (y < 16) {
        static const Texel top[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        // x = 20 gives 1, green; x must stay below 64, as the table has four entries.
        return top[x / 16];
    }
    if (y < 48 && x < 32) return {255, 0, 255, 255};
    return {0, 0, 0, 0};
}

std::string imageArmature(const char* extraSlots)
{
    // extraSlots goes in straight after the first slot object, so unless empty it must start with
    // a comma.
    return std::string(R"({"version":"5.5","name":"quad","frameRate":24,"armature":[{"name":"a","bone":[{"name":"root"}],)"
                       R"("slot":[{"name":"s","parent":"root"})") +
           extraSlots + R"(],"skin":[{"name":"default","slot":[{"name":"s","display":[{"name":"img"}]}]}]}]})";
}

std::string atlas(int width, int height, const std::string& regions)
{
    // regions is pasted unescaped between the brackets: JSON objects separated by commas, or
    // nothing for an empty list.
    return R"({"name":"atlas","imagePath":"atlas.png","width":)" + std::to_string(width) + R"(,"height":)" +
           std::to_string(height) + R"(,"SubTexture":[)" + regions + "]}";
}

} // namespace dbsupport
