// The renderer classes as a game drives them: a forward renderer over a scene with cameras and
// lights, views filled by a light and read back into the game's own objects, stage names, and
// misuse that reports instead of throwing.
var dev = gfx.Device.getInstance();
var templates = [{
    id: 1, name: 'solid',
    vert: 'attribute vec2 a_position; uniform mat4 pm_matViewProj; uniform mat4 pm_matWorld;' +
          'void main() { gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); }',
    frag: 'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }',
    defines: []
}];

check(typeof renderer.ForwardRenderer === 'function' && typeof renderer.Base === 'function' &&
      typeof renderer.View === 'function' && typeof renderer.Scene === 'function' &&
      typeof renderer.Config === 'function', 'the renderer classes are installed');

var forward = new renderer.ForwardRenderer();
check(forward instanceof renderer.Base, 'ForwardRenderer extends Base');
// Before init there is no device to draw with: nothing happens.
var early = new renderer.Scene();
var earlyLight = new renderer.Light();
earlyLight.setShadowType(1);
early.addLight(earlyLight);
early.addCamera(new renderer.Camera());
forward.render(early, 0.016);
forward.renderCamera(early.getCamera(0), early);
check(earlyLight.getShadowMap() === null, 'a renderer without device draws nothing');
check(forward.getProgramLib() === null, 'no program library before init');
check(forward.init(dev, templates, null, 960, 640) === true, 'init with five arguments');
check(forward.init(dev, templates, null, 960) === undefined, 'init with four arguments is refused');
var lib = forward.getProgramLib();
check(lib instanceof renderer.ProgramLib && forward.getProgramLib() === lib, 'the program library is shown once');

var base = new renderer.Base();
check(base.init(dev, templates) === true && base.init(dev, templates, null) === true, 'Base init with two or three');
check(base.init(dev) === undefined, 'Base init with one argument is refused');
// A second init replaces the library: the old script object no longer reaches it.
var oldLib = base.getProgramLib();
base.init(dev, templates);
check(oldLib.define('late', '', '', []) === undefined && base.getProgramLib() !== oldLib,
      'the replaced library is cut loose');

// Stage names.
renderer.addStage('opaque');
renderer.Config.addStage('transparent');
renderer.addStage('opaque');
var opaque = renderer.stageID('opaque');
var transparent = renderer.stageID('transparent');
check(opaque > 0 && transparent > 0 && opaque !== transparent, 'stages get distinct bits');
check(renderer.stageIDs(['opaque', 'nowhere', 'transparent']) === (opaque | transparent), 'stageIDs ORs the bits');
check(renderer.stageIDs([]) === 0 && renderer.stageID('nowhere') === -1, 'unknown names have no bits');
check(renderer.stageID() === undefined && renderer.stageIDs(5) === undefined, 'stage functions check their argument');

// Scene lists.
var scene = new renderer.Scene();
var cameraA = new renderer.Camera();
var cameraB = new renderer.Camera();
cameraA.setPriority(5);
cameraB.setPriority(-1);
scene.addCamera(cameraA);
scene.addCamera(cameraB);
check(scene.getCameraCount() === 2 && scene.getCamera(0) === cameraA, 'cameras in the order added');
scene.sortCameras();
check(scene.getCamera(0) === cameraB && scene.getCameras()[1] === cameraA, 'sortCameras orders by priority');
check(scene.getCamera(2) === null && scene.getLight(0) === null, 'out of range gives null');
var light = new renderer.Light();
scene.addLight(light);
var lights = scene.getLights();
check(lights.length === 1 && lights[0] === light && scene.getLights() !== lights, 'getLights: a new array each call');
check(scene.getLightCount() === 1, 'one light');
scene.setDebugCamera(cameraA);
scene.setDebugCamera(null);
var view = new renderer.View();
scene.addView(view);
scene.removeView(view);
scene.removeCamera(cameraA);
check(scene.getCameraCount() === 1, 'removeCamera');
check(scene.getCameraCount(1) === undefined && scene.addCamera() === undefined, 'Scene checks its argument counts');
check(scene.addLight(cameraB) === undefined && scene.getLightCount() === 1, 'a camera is not a light');

// A frame: the one camera clears the game's frame buffer to red.
cameraB.setColor(1, 0, 0, 1);
cameraB.setStages(['opaque', 'transparent']);
forward.render(scene, 0.016);
forward.render(scene);
var pixel = new Uint8Array(4);
__gl.readPixels(4, 4, 1, 1, 0x1908, 0x1401, pixel);
check(pixel[0] === 255 && pixel[1] === 0 && pixel[2] === 0, 'the camera cleared the frame (' + Array.prototype.join.call(pixel) + ')');
forward.renderCamera(cameraB, scene);
check(forward.render() === undefined && forward.render(scene, 'soon') === undefined &&
      forward.renderCamera(cameraB) === undefined && forward.render(cameraB, 0) === undefined,
      'render and renderCamera check their arguments');

// Views read into the game's objects: a directional light at the origin looks along -z.
light.setShadowType(1);
light.extractView(view, ['shadowcast']);
var out = { x: 9, y: 9, z: 9 };
check(view.getForward(out) === out && out.x === 0 && out.y === 0 && out.z === 1, 'getForward fills the object');
check(view.getPosition(out) === out && out.x === 0 && out.y === 0 && out.z === 0, 'getPosition fills the object');
check(view.getForward() === undefined, 'getForward needs one argument');
check(view.getForward(5) === undefined && view.getPosition('here') === undefined, 'getForward needs an object');
check(renderer.View.prototype.getForward.call(cameraB, out) === undefined, 'getForward on a camera is refused');
light.extractView(null, ['shadowcast']);
light.extractView(view, 'shadowcast');

// A scene the script made goes with its object.
(function () {
    for (var i = 0; i < 5; i++) {
        var s = new renderer.Scene();
        s.addCamera(new renderer.Camera());
        s.addLight(new renderer.Light());
    }
})();
forceGC();
forward.render(scene, 0.016);
console.log('PASS renderers done');
