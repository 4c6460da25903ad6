// Cameras and lights as a game drives them: defaults, setters and getters, screen and world
// conversions into the game's own objects, script nodes through their proxies, a light following
// its node's world matrix, and misuse that reports instead of throwing.
function near(a, b) {
    return Math.abs(a - b) < 1e-4;
}

var camera = new renderer.Camera();
check(near(camera.getFov(), 0.785398) && camera.getClearFlags() === 3, 'camera defaults');
camera.setType(257);
check(camera.getType() === 1, 'the projection type keeps its low 8 bits');
camera.setType(0);
camera.setStages(['opaque', 'transparent']);
var stages = camera.getStages();
check(stages.length === 2 && stages[1] === 'transparent' && camera.getStages() !== stages, 'stages as a new array');
camera.setRect(0, 0, 1, 1);
camera.setColor(0, 0, 0, 1);
camera.setPriority(-3);
camera.setCullingMask(-1);
camera.setStencil(0);
camera.setDepth(1);
camera.setNear(0.5);
camera.setFar(100);
camera.setOrthoHeight(5);
camera.setClearFlags(7);
check(camera.getPriority() === -3 && camera.getCullingMask() === -1 && camera.getStencil() === 0 &&
      camera.getNear() === 0.5 && camera.getFar() === 100 && camera.getOrthoHeight() === 5 &&
      camera.getClearFlags() === 7 && camera.getDepth() === 1, 'camera setters and getters');
check(camera.getFrameBuffer() === null, 'no frame buffer');

// Conversions write into the object given and return it.
var result = { x: 0, y: 0, z: 0 };
check(camera.screenToWorld(result, { x: 0, y: 0, z: 1 }, 960, 640) === result &&
      typeof result.x === 'number' && isFinite(result.z), 'screenToWorld fills the result object');
var screen = camera.worldToScreen({ x: 0, y: 0, z: 0 }, { x: 0, y: 0, z: -10 }, 960, 640);
check(near(screen.x, 480) && near(screen.y, 320), 'a point ahead is at the centre (' + screen.x + ', ' + screen.y + ')');
var untouched = { x: 7, y: 7, z: 7 };
check(camera.screenToWorld(untouched, 5, 960, 640) === undefined && untouched.x === 7 && untouched.z === 7,
      'a bad screen point leaves the result object alone');
check(camera.screenToWorld(3, { x: 0, y: 0, z: 1 }, 960, 640) === undefined, 'the result must be an object');
check(camera.worldToScreen(result, { x: 0, y: 0, z: 0 }, 960) === undefined, 'four arguments');

// Script nodes: the proxy comes from `_proxy`, the node back from the proxy's `_owner`.
var pool = new renderer.NodeMemPool();
var unit = {
    header: new Uint16Array([0, 1]), slots: new Uint16Array([0, 1]), dirty: new Uint32Array(1),
    transform: new Float32Array([0, 0, 0, 0, 0, 0, 1, 1, 1, 1]), local: new Float32Array(16),
    world: new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]),
    parent: new Uint32Array([0xFFFFFFFF, 0xFFFFFFFF]), zOrder: new Int32Array(1), cullingMask: new Uint32Array(1),
    opacity: new Uint8Array([255]), is3D: new Uint8Array(1), proxies: new Float64Array(1), skew: new Float32Array(2)
};
pool.updateCommonData(0, unit.header, unit.slots);
pool.updateNodeData(0, unit.dirty, unit.transform, unit.local, unit.world, unit.parent, unit.zOrder,
                    unit.cullingMask, unit.opacity, unit.is3D, unit.proxies, unit.skew);
var proxy = new renderer.NodeProxy(0, 0, 'id', 'lamp');
var node = { _proxy: proxy };
proxy._owner = node;

check(camera.getNode() === null, 'a camera without node');
camera.setNode(node);
check(camera.getNode() === node, 'getNode gives the script node back');
camera.setNode({ _proxy: null });
check(camera.getNode() === null, 'a null proxy detaches the node');
camera.setNode({});
camera.setNode({ _proxy: camera });
camera.setNode(42);
camera.setNode();

var light = new renderer.Light();
check(light.getShadowResolution() === 1024 && near(light.getSpotAngleUniform(), 0.866025), 'light defaults');
light.setColor(1, 0.5, 0);
light.setIntensity(2);
var colorUniform = light.getColorUniform();
check(colorUniform.x === 2 && colorUniform.y === 1 && colorUniform.z === 0, 'colour uniform is colour times intensity');
var color = light.getColor();
check(color.r === 1 && color.g === 0.5 && color.b === 0, 'getColor');
light.setColor(1, 1);
light.setType(2);
light.setRange(30);
light.setSpotExp(3);
light.setSpotAngle(1);
light.setShadowType(1);
light.setShadowResolution(64);
light.setShadowBias(0.01);
light.setShadowDarkness(0.5);
light.setShadowMinDepth(2);
light.setShadowMaxDepth(50);
light.setShadowDepthScale(20);
light.setShadowFrustumSize(10);
light.setFrustumEdgeFalloff(3);
check(light.getType() === 2 && light.getRange() === 30 && light.getSpotExp() === 3 && light.getSpotAngle() === 1 &&
      light.getShadowType() === 1 && light.getShadowResolution() === 64 && near(light.getShadowBias(), 0.01) &&
      light.getShadowDarkness() === 0.5 && light.getShadowMinDepth() === 2 && light.getShadowMaxDepth() === 50 &&
      light.getShadowDepthScale() === 20 && light.getFrustumEdgeFalloff() === 3, 'light setters and getters');
check(light.getShadowMap() === null, 'no shadow map before an update');
light.update(null);
check(light.getShadowMap() === null, 'an update without device builds nothing');
light.update(gfx.Device.getInstance());
var map = light.getShadowMap();
check(map instanceof gfx.Texture2D && light.getShadowMap() === map, 'the update built the shadow map');

// The light follows its node: the world matrix as soon as the node's array changes.
light.setNode(node);
unit.world[12] = 5;
unit.world[14] = -2;
var world = light.getWorldMatrix();
check(world.length === 16 && world[12] === 5 && world[14] === -2, 'getWorldMatrix follows the node');
light.update(gfx.Device.getInstance());
var position = light.getPositionUniform();
var direction = light.getDirectionUniform();
check(position.x === 5 && position.z === -2 && direction.z === -1, 'uniforms from the node after update');
var view = new renderer.View();
light.extractView(view, ['shadowcast']);
var a = light.getViewProjMatrix();
var b = light.getViewPorjMatrix();
check(a.length === 16 && a.join() === b.join() && a !== b, 'getViewPorjMatrix matches getViewProjMatrix');
light.setNode({});
light.setWorldMatrix([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
light.setWorldMatrix('identity');
camera.setWorldMatrix([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);

// A method on the wrong kind of object.
check(renderer.Light.prototype.getRange.call(camera) === undefined, 'a light method on a camera is refused');
check(renderer.Camera.prototype.screenToWorld.call(light, result, { x: 0, y: 0, z: 0 }, 1, 1) === undefined,
      'a camera method on a light is refused');
console.log('PASS cameras and lights done');
