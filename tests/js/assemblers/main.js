// The assembler classes of `renderer` as a game uses them: node arrays shared with the native
// side, sprites, a nine-slice sprite, a fading sprite, a mask, a tiled layer with a child between
// its rows and a script mesh, each fed through its script arrays and drawn by one call of the
// render flow per frame, read back from the screen (64 x 64 pixels: world x, y is pixel x - 32,
// y - 32). Then misuse, reported instead of thrown.
var NEEDS_LOCAL = 0x4, NEEDS_OPACITY = 0x20, DRAW = 0x80, DRAW_AFTER_CHILDREN = 0x200;
var GL_FLOAT = 0x1406, GL_UNSIGNED_BYTE = 0x1401;

// The classes the generated module installs, in the order it installs them.
var generated = ['ProgramLib', 'EffectBase', 'Camera', 'AssemblerBase', 'Assembler', 'AssemblerSprite',
    'SimpleSprite3D', 'MemPool', 'NodeProxy', 'SimpleSprite2D', 'SlicedSprite3D', 'EffectNative',
    'CustomAssembler', 'MeshAssembler', 'MaskAssembler', 'Light', 'NodeMemPool', 'TiledMapAssembler',
    'Particle3DAssembler', 'Base', 'ForwardRenderer', 'View', 'RenderFlow', 'SlicedSprite2D',
    'EffectVariant', 'Scene', 'RenderDataList'];
var installed = Object.keys(renderer).filter(function (k) { return generated.indexOf(k) >= 0; });
check(installed.join() === generated.join(), 'the 27 generated classes in their order: ' + installed.join());
check(typeof renderer.Config === 'function' && typeof renderer.addStage === 'function',
      'the hand-written part follows');
check(Object.getPrototypeOf(renderer.MaskAssembler.prototype) === renderer.SimpleSprite2D.prototype &&
      Object.getPrototypeOf(renderer.MeshAssembler.prototype) === renderer.CustomAssembler.prototype &&
      Object.getPrototypeOf(renderer.TiledMapAssembler.prototype) === renderer.Assembler.prototype,
      'parents as in the class tree');
var probe = new renderer.SimpleSprite2D();
check(typeof probe.setLocalData === 'function' && typeof probe.updateEffect === 'function' &&
      typeof probe.setDirty === 'function', 'a sprite answers its parents\' members');
check(probe.isDirty(2) === false, 'isDirty without a dirty array is false');

var dev = gfx.Device.getInstance();
var forward = new renderer.ForwardRenderer();
forward.init(dev, [{
    id: 1, name: 'sprite',
    vert: 'attribute vec2 a_position; attribute vec4 a_color; uniform mat4 pm_matViewProj; uniform mat4 pm_matWorld;' +
          'varying vec4 v_color; void main() { gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0);' +
          ' v_color = a_color; }',
    frag: 'precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }',
    defines: []
}], null, 64, 64);
var scene = new renderer.Scene();
var camera = new renderer.Camera();
camera.setType(1);
camera.setOrthoHeight(32);
camera.setNear(-10);
camera.setFar(10);
camera.setStages(['opaque']);
camera.setColor(0, 0, 0, 1);
camera.setStencil(0);
camera.setClearFlags(7);
scene.addCamera(camera);

var format = new gfx.VertexFormatNative([
    { name: 'a_position', type: GL_FLOAT, num: 2 },
    { name: 'a_uv0', type: GL_FLOAT, num: 2 },
    { name: 'a_color', type: GL_UNSIGNED_BYTE, num: 4, normalize: true }
]);

var effectAsset = [{ _name: 'main', _passes: [{ _programName: 'sprite', _stage: 'opaque', _blend: true,
                                               _defines: {}, _properties: {} }] }];
var nextHash = 1;
function material(hash) {
    var effect = new renderer.EffectNative();
    effect.init(effectAsset);
    var variant = new renderer.EffectVariant(effect);
    variant.updateHash(hash === undefined ? nextHash++ : hash);
    return variant;
}

// Node memory: one unit of 16 nodes, node 0 the root.
var COUNT = 16;
var unit = {
    header: new Uint16Array([0, 1]), slots: new Uint16Array(COUNT * 2), dirty: new Uint32Array(COUNT),
    transform: new Float32Array(COUNT * 10), local: new Float32Array(COUNT * 16), world: new Float32Array(COUNT * 16),
    parent: new Uint32Array(COUNT * 2), zOrder: new Int32Array(COUNT), cullingMask: new Uint32Array(COUNT),
    opacity: new Uint8Array(COUNT), is3D: new Uint8Array(COUNT), proxies: new Float64Array(COUNT),
    skew: new Float32Array(COUNT * 2)
};
for (var i = 0; i < COUNT; i++) {
    unit.slots[i * 2 + 1] = 1;
    unit.transform.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
    unit.opacity[i] = 255;
    unit.cullingMask[i] = 1;
    unit.dirty[i] = NEEDS_LOCAL | NEEDS_OPACITY | DRAW;
}
var pool = new renderer.NodeMemPool();
pool.updateCommonData(0, unit.header, unit.slots);
pool.updateNodeData(0, unit.dirty, unit.transform, unit.local, unit.world, unit.parent, unit.zOrder,
                    unit.cullingMask, unit.opacity, unit.is3D, unit.proxies, unit.skew);
var flow = new renderer.RenderFlow(dev, scene, forward);
var proxies = [new renderer.NodeProxy(0, 0, 'root', 'root')];
proxies[0].notifyUpdateParent();
function node(index, parent, name, x, y) {
    var proxy = new renderer.NodeProxy(0, index, name, name);
    unit.parent.set([0, parent], index * 2);
    unit.transform.set([x, y, 0], index * 10);
    proxy.notifyUpdateParent();
    proxies[index] = proxy;
    return proxy;
}

// A mesh of vertices (x, y) in one colour.
function mesh(points, indices, rgb) {
    var bytes = new ArrayBuffer(points.length * 20);
    var floats = new Float32Array(bytes);
    var colors = new Uint8Array(bytes);
    for (var v = 0; v < points.length; v++) {
        floats.set([points[v][0], points[v][1], 0, 0], v * 5);
        colors.set([rgb[0], rgb[1], rgb[2], 255], v * 20 + 16);
    }
    var list = new renderer.RenderDataList();
    list.updateMesh(0, floats, new Uint16Array(indices));
    return { list: list, floats: floats };
}
var QUAD = [0, 1, 2, 1, 3, 2];
function fourPoints() { return [[0, 0], [0, 0], [0, 0], [0, 0]]; }
function feed(assembler, m, variant) {
    assembler.setVertexFormat(format);
    assembler.setRenderDataList(m.list);
    assembler.updateEffect(0, variant);
    return assembler;
}
function simple(at, rect, rgb, variant, made) {
    var s = feed(made || new renderer.SimpleSprite2D(), mesh(fourPoints(), QUAD, rgb), variant);
    s.setLocalData(new Float32Array(rect));
    at.setAssembler(s);
    return s;
}

// Two sprites of one material, the first made by a script subclass: one draw.
class Tinted extends renderer.SimpleSprite2D {}
var shared = material();
simple(node(1, 0, 'red', -30, -30), [0, 0, 12, 12], [255, 0, 0], shared, new Tinted());
simple(node(2, 0, 'green', -14, -30), [0, 0, 12, 12], [0, 255, 0], shared);

// A white sprite at opacity 128 over a blue one.
var fadeMaterial = material();
simple(node(3, 0, 'blue', 2, -30), [0, 0, 12, 12], [0, 0, 255], fadeMaterial);
simple(node(4, 0, 'white', 2, -30), [0, 0, 12, 12], [255, 255, 255], fadeMaterial);
unit.opacity[4] = 128;

// Nine-slice at (-30, -12): corner cells and the centre only.
var cells = [];
[[0, 0], [2, 0], [1, 1], [0, 2], [2, 2]].forEach(function (cr) {
    var v = 4 * cr[1] + cr[0];
    cells.push(v, v + 1, v + 4, v + 1, v + 5, v + 4);
});
var grid = [];
for (i = 0; i < 16; i++) grid.push([0, 0]);
var nine = feed(new renderer.SlicedSprite2D(), mesh(grid, cells, [255, 255, 0]), material());
nine.setLocalData(new Float32Array([0, 0, 4, 4, 20, 8, 24, 12]));
node(5, 0, 'sliced', -30, -12).setAssembler(nine);

// A mask at (2, -12): its own 12 x 12 quad clips a magenta child of 24 x 24.
var mask = feed(new renderer.MaskAssembler(), mesh(fourPoints(), QUAD, [9, 9, 9]), material());
mask.setLocalData(new Float32Array([0, 0, 12, 12]));
mask.setImageStencil(true);
var clearer = feed(new renderer.Assembler(), mesh([[-32, -32], [32, -32], [-32, 32], [32, 32]], QUAD, [9, 9, 9]),
                   material());
clearer.ignoreWorldMatrix();
mask.setClearSubHandle(clearer);
check(mask.getMaskInverted() === false, 'a mask is not inverted by default');
node(6, 0, 'mask', 2, -12).setAssembler(mask);
unit.dirty[6] |= DRAW_AFTER_CHILDREN;
simple(node(7, 6, 'clipped', 0, 0), [-6, -6, 18, 18], [255, 0, 255], material());

// A tiled layer at (-30, 6): row 0 cyan (y 0..8), row 1 orange (y 6..14), the walker between.
var rows = mesh([[0, 0], [24, 0], [0, 8], [24, 8], [0, 6], [24, 6], [0, 14], [24, 14]],
                [0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6], [0, 255, 255]);
var rowBytes = new Uint8Array(rows.floats.buffer);
for (i = 4; i < 8; i++) rowBytes.set([255, 128, 0], i * 20 + 16);
var rowMaterial = material();
var layer = feed(new renderer.TiledMapAssembler(), rows, rowMaterial);
layer.updateVerticesRange(0, 0, 4);
layer.updateIndicesRange(0, 0, 6);
layer.updateMeshIndex(1, 0);
layer.updateVerticesRange(1, 4, 4);
layer.updateIndicesRange(1, 6, 6);
layer.updateEffect(1, rowMaterial);
layer.updateNodes(1, ['walker']);
node(8, 0, 'layer', -30, 6).setAssembler(layer);
simple(node(9, 8, 'walker', 0, 0), [8, 4, 16, 10], [255, 255, 255], material());

// A script mesh at (20, 20) in its own GPU buffers, drawn with its node's matrix.
var meshBytes = new ArrayBuffer(80);
new Float32Array(meshBytes).set([0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 6, 0, 0, 0, 6, 6, 0, 0, 0]);
for (i = 0; i < 4; i++) new Uint8Array(meshBytes).set([128, 128, 128, 255], i * 20 + 16);
var meshes = new renderer.MeshAssembler();
meshes.updateIAData(0, format, new Float32Array(meshBytes), new Uint16Array(QUAD));
meshes.updateEffect(0, material());
node(10, 0, 'mesh', 20, 20).setAssembler(meshes);

var pixel = new Uint8Array(4);
function at(x, y) {
    __gl.readPixels(x + 32, y + 32, 1, 1, 0x1908, GL_UNSIGNED_BYTE, pixel);
    return Array.prototype.slice.call(pixel, 0, 3);
}
function near(got, want) {
    for (var k = 0; k < 3; k++) {
        if (Math.abs(got[k] - want[k]) > 4) return false;
    }
    return true;
}
function expectColor(x, y, want, what) {
    var got = at(x, y);
    check(near(got, want), what + ' at (' + x + ', ' + y + '): ' + got.join());
}

function checkFrame(frame) {
    var f = ' (frame ' + frame + ')';
    expectColor(-24, -24, [255, 0, 0], 'the subclassed sprite' + f);
    expectColor(-8, -24, [0, 255, 0], 'the second sprite' + f);
    expectColor(8, -24, [128, 128, 255], 'the fade' + f);
    expectColor(-28, -10, [255, 255, 0], 'a nine-slice corner' + f);
    expectColor(-18, -6, [255, 255, 0], 'the stretched centre' + f);
    expectColor(-18, -10, [0, 0, 0], 'an edge cell left out' + f);
    expectColor(8, -6, [255, 0, 255], 'the child inside the mask' + f);
    expectColor(-2, -6, [0, 0, 0], 'the child outside the mask' + f);
    expectColor(-28, 8, [0, 255, 255], 'row 0' + f);
    expectColor(-18, 11, [255, 255, 255], 'the walker over row 0' + f);
    expectColor(-18, 15, [255, 128, 0], 'row 1 over the walker' + f);
    expectColor(23, 23, [128, 128, 128], 'the script mesh' + f);
    expectColor(28, 28, [0, 0, 0], 'beside the mesh' + f);
}

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 1 || frames === 2) {
        flow.render(proxies[0], 0.016);
        checkFrame(frames);
    } else if (frames === 3) {
        // Misuse: reported, nothing changed, the frame still draws.
        layer.updateNodes(0, 5);
        probe.setLocalData({});
        mask.setClearSubHandle(new renderer.CustomAssembler());
        var custom = new renderer.CustomAssembler();
        custom.updateIABuffer(5, null, null);
        custom.updateEffect(3, shared);
        clearer.updateEffect(1e9, shared);
        new renderer.RenderDataList().updateMesh(1e9, new Float32Array(4), new Uint16Array(3));
        renderer.Assembler.prototype.updateEffect.call(custom, 0, shared);
        check(probe.updateEffect(0, undefined) === undefined && probe.updateEffect(0) === undefined,
              'updateEffect with undefined is taken, without it refused');
        flow.render(proxies[0], 0.016, camera);
        checkFrame(frames);
        console.log('PASS assemblers done');
    }
};
