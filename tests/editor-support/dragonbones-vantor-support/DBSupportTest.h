// Shared fixture of the DragonBones engine tests: a started script engine with a node pool (the
// node arrays are script typed arrays), the graphics device on the headless GL context, one node
// drawn by a custom assembler, a template material, middleware textures with real pixels, and
// the engine factory. Each test ends by emptying the runtime as the script engine's teardown
// does and checks that no runtime object is left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMFactory.h"
#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones-vantor-support/PMTextureAtlasData.h"
#include "editor-support/dragonbones/DragonBonesHeaders.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace dbsupport {

using namespace dragonBones;
using pellum2d::middleware::MiddlewareManager;
using pellum2d::renderer::CustomAssembler;
using pellum2d::renderer::EffectVariant;
using pellum2d::renderer::NodeProxy;

// RGBA bytes of one texel.
using Texel = std::array<std::uint8_t, 4>;

class DBSupportTest : public scenetest::SceneTest {
public:
    void SetUp() override;
    void TearDown() override;

    // A w x h middleware texture over a GL texture whose texel (x, y) (y from the top row) is
    // paint(x, y); its script index is index. Kept until the end of the test.
    pellum2d::middleware::Texture2D* makeTexture(int w, int h, const std::function<Texel(int, int)>& paint,
                                                 int index = 1);
    // A texture of one colour.
    pellum2d::middleware::Texture2D* solidTexture(int w, int h, Texel color, int index = 1);
    // DragonBones JSON and an atlas description bound to texture, both stored under name.
    DragonBonesData* load(const std::string& json, const std::string& atlasJson,
                          pellum2d::middleware::Texture2D* texture, const std::string& name);
    // A display of the armature bound to node 0 (or node), with the template material.
    PMArmatureDisplay* build(const std::string& armature, const std::string& data, NodeProxy* at = nullptr);
    // fixtures/robot.json and its atlas over the robot texture, stored as "robot".
    DragonBonesData* loadRobot();
    // One frame of the middleware manager: update and render (the factory advances and draws
    // every armature on its clock), then the autorelease pool is emptied.
    void frame(float dt = 1.0f / 60.0f);
    // The pool is emptied as at the end of a frame.
    static void drainPool();
    // The runtime emptied as the script engine's teardown empties it; the objects still
    // registered after that.
    static std::size_t emptyRuntime();

    // The bytes the displays wrote into the shared buffer of the 20-byte format this frame.
    pellum2d::middleware::MeshBuffer* buffer() { return MiddlewareManager::getInstance()->getMeshBuffer(5); }
    const SlotVertex* vertices() { return reinterpret_cast<const SlotVertex*>(buffer()->getVB().getBuffer()); }
    const std::uint16_t* indices() { return reinterpret_cast<const std::uint16_t*>(buffer()->getIB().getBuffer()); }

    scenetest::Unit unit;
    NodeProxy* node = nullptr;
    CustomAssembler* assembler = nullptr;
    EffectVariant* effect = nullptr;
    PMFactory* factory = nullptr;

private:
    std::vector<pellum2d::Ref*> _refs;
    std::vector<PMArmatureDisplay*> _displays;
};

// A file of fixtures/.
std::string readFixture(const std::string& name);
// The texture of fixtures/robot_atlas.json: its regions red, green, blue, yellow and magenta
// (the mesh), the rest transparent.
Texel robotTexel(int x, int y);

// A one-bone armature "a" whose slot "s" shows region "img" of an atlas of the given size.
std::string imageArmature(const char* extraSlots = "");
std::string atlas(int width, int height, const std::string& regions);

} // namespace dbsupport
