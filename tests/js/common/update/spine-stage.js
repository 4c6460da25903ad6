// What the Spine test games share: a stage (node memory, a 2D camera whose world units are the
// screen's pixels, the forward renderer with a textured program that samples "texture"), the
// "box" skeleton as JSON and atlas text over a 64 x 64 page of four colour columns (red, green,
// blue, white), and pixel read-back of the drawn frame. require('spine-stage.js') gives
// { Stage, BOX_JSON, BOX_ATLAS, COLORS }.
(function () {
'use strict';

var NEEDS_LOCAL = 0x4, NEEDS_OPACITY = 0x20, DRAW = 0x80;
var GL = { FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, RGBA: 0x1908, SRC_ALPHA: 0x0302, ONE_MINUS_SRC_ALPHA: 0x0303,
           ONE: 1, FRAMEBUFFER: 0x8D40 };
var TEXTURE_2D_PROPERTY = 29;
var UNIT_NODES = 64;
var COLORS = { red: [255, 0, 0], green: [0, 255, 0], blue: [0, 0, 255], white: [255, 255, 255] };

var PROGRAM = {
    id: 1,
    name: 'spine',
    vert: ['uniform mat4 pm_matViewProj;', 'attribute vec2 a_position;', 'attribute vec2 a_uv0;',
           'attribute vec4 a_color;', 'varying vec2 v_uv;', 'varying vec4 v_color;',
           'void main() { v_uv = a_uv0; v_color = a_color; gl_Position = pm_matViewProj * vec4(a_position, 0.0, 1.0); }'
    ].join('\n'),
    frag: ['precision mediump float;', 'uniform sampler2D texture;', 'varying vec2 v_uv;', 'varying vec4 v_color;',
           'void main() { gl_FragColor = texture2D(texture, v_uv) * v_color; }'].join('\n'),
    defines: []
};

// Bones root > body > arm > hand and a target; slots back (red region at x -20), body (green
// mesh, 10 wide), arm (blue region at x 20), top (white region at x 30, additive), extra.
var BOX_JSON = JSON.stringify({
    skeleton: { hash: 'box', spine: '3.8.99', width: 64, height: 20 },
    bones: [
        { name: 'root' }, { name: 'body', parent: 'root', length: 10 },
        { name: 'arm', parent: 'body', x: 20, length: 10 }, { name: 'hand', parent: 'arm', x: 10 },
        { name: 'target', parent: 'root', x: 30, y: 10 }
    ],
    slots: [
        { name: 'back', bone: 'root', attachment: 'red' }, { name: 'body', bone: 'body', attachment: 'bodymesh' },
        { name: 'arm', bone: 'arm', attachment: 'blue' }, { name: 'top', bone: 'hand', attachment: 'white', blend: 'additive' },
        { name: 'extra', bone: 'root' }
    ],
    ik: [{ name: 'reach', bones: ['arm'], target: 'target', mix: 0 }],
    skins: [
        { name: 'default', attachments: {
            back: { red: { x: -20, width: 10, height: 10 } },
            body: { bodymesh: { type: 'mesh', path: 'green', uvs: [0, 0, 1, 0, 1, 1, 0, 1], triangles: [0, 1, 2, 2, 3, 0],
                                vertices: [-5, -5, 5, -5, 5, 5, -5, 5], hull: 4 } },
            arm: { blue: { width: 10, height: 10 } },
            top: { white: { width: 6, height: 6 } }
        } },
        { name: 'alt', attachments: { back: { red: { path: 'green', x: -20, width: 10, height: 10 } } } }
    ],
    events: { hit: { int: 7 } },
    animations: {
        move: { bones: { body: { translate: [{ time: 0 }, { time: 1, x: 30 }] } }, events: [{ time: 0.5, name: 'hit' }] },
        spin: { bones: { arm: { rotate: [{ time: 0 }, { time: 0.5, angle: 90 }] } } },
        hide: { slots: { arm: { attachment: [{ time: 0, name: null }] } } }
    }
});

var BOX_ATLAS = ['', 'box.png', 'size: 64,64', 'format: RGBA8888', 'filter: Nearest,Nearest', 'repeat: none'].concat(
    ['red', 'green', 'blue', 'white'].reduce(function (lines, name, i) {
        return lines.concat([name, '  rotate: false', '  xy: ' + (16 * i) + ', 0', '  size: 16, 16', '  orig: 16, 16',
                             '  offset: 0, 0', '  index: -1']);
    }, [])).join('\n');

function Node(stage, index, name) {
    this.stage = stage;
    this.index = index;
    this._proxy = new renderer.NodeProxy(0, index, 'node' + index, name);
    this._proxy._owner = this;
}
Node.prototype.setPosition = function (x, y) {
    var u = this.stage.unit;
    u.transform[this.index * 10] = x;
    u.transform[this.index * 10 + 1] = y;
    u.dirty[this.index] |= NEEDS_LOCAL;
};
// The node's world matrix as the last frame computed it.
Node.prototype.world = function () {
    return Array.prototype.slice.call(this.stage.unit.world, this.index * 16, this.index * 16 + 16);
};

function Stage() {
    var ratio = jsb.Device.getDevicePixelRatio();
    this.width = window.innerWidth * ratio;
    this.height = window.innerHeight * ratio;
    this.device = gfx.Device.getInstance();
    this.pool = new renderer.NodeMemPool();
    var u = this.unit = {
        header: new Uint16Array([0, 1]), slots: new Uint16Array(UNIT_NODES * 2), dirty: new Uint32Array(UNIT_NODES),
        transform: new Float32Array(UNIT_NODES * 10), local: new Float32Array(UNIT_NODES * 16),
        world: new Float32Array(UNIT_NODES * 16), parent: new Uint32Array(UNIT_NODES * 2),
        zOrder: new Int32Array(UNIT_NODES), cullingMask: new Uint32Array(UNIT_NODES), opacity: new Uint8Array(UNIT_NODES),
        is3D: new Uint8Array(UNIT_NODES), proxies: new Float64Array(UNIT_NODES), skew: new Float32Array(UNIT_NODES * 2)
    };
    this.pool.updateCommonData(0, u.header, u.slots);
    this.pool.updateNodeData(0, u.dirty, u.transform, u.local, u.world, u.parent, u.zOrder, u.cullingMask, u.opacity,
                             u.is3D, u.proxies, u.skew);
    this.nodes = [];

    // The page: four 16-pixel columns, red, green, blue and white.
    var pixels = new Uint8Array(64 * 64 * 4);
    var columns = [COLORS.red, COLORS.green, COLORS.blue, COLORS.white];
    for (var p = 0; p < 64 * 64; p++) {
        var c = columns[Math.floor((p % 64) / 16)];
        pixels.set([c[0], c[1], c[2], 255], p * 4);
    }
    this.pageTexture = new gfx.Texture2D();
    this.pageTexture.init(this.device, { width: 64, height: 64, glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
                                         glType: GL.UNSIGNED_BYTE, minFilter: 0, magFilter: 0, mipFilter: -1,
                                         images: [pixels] });
    this.page = new middleware.Texture2D();
    this.page.setPixelsWide(64);
    this.page.setPixelsHigh(64);
    this.page.setRealTextureIndex(7);
    this.page.setNativeTexture(this.pageTexture);

    this.forward = new renderer.ForwardRenderer();
    this.forward.init(this.device, [PROGRAM], this.pageTexture, this.width, this.height);
    this.scene = new renderer.Scene();
    this.flow = new renderer.RenderFlow(this.device, this.scene, this.forward);
    this.effect = new renderer.EffectNative();
    this.effect.init([{ _name: 'spine', _passes: [{
        _programName: 'spine', _stage: 'opaque', _cullMode: 0, _blend: true, _blendSrc: GL.SRC_ALPHA,
        _blendDst: GL.ONE_MINUS_SRC_ALPHA, _blendSrcAlpha: GL.ONE, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA,
        _depthTest: false, _depthWrite: false,
        _properties: { texture: { name: 'texture', type: TEXTURE_2D_PROPERTY, value: this.pageTexture } }
    }] }]);

    this.root = this.addNode(null, 'root');
    var cameraNode = this.addNode(this.root, 'camera');
    u.is3D[cameraNode.index] = 1;
    u.transform.set([this.width / 2, this.height / 2, 100], cameraNode.index * 10);
    this.camera = new renderer.Camera();
    this.camera.setNode(cameraNode);
    this.camera.setType(1);
    this.camera.setOrthoHeight(this.height / 2);
    this.camera.setNear(1);
    this.camera.setFar(1000);
    this.camera.setColor(0, 0, 0, 1);
    this.camera.setClearFlags(1 | 2 | 4);
    this.camera.setStencil(0);
    this.camera.setStages(['opaque']);
    this.scene.addCamera(this.camera);
}

// A node at (x, y) under parent (the root when none), drawn when it gets an assembler.
Stage.prototype.addNode = function (parent, name, x, y) {
    var index = this.nodes.length;
    var u = this.unit;
    u.slots[index * 2 + 1] = 1;
    u.transform.set([x || 0, y || 0, 0, 0, 0, 0, 1, 1, 1, 1], index * 10);
    u.local.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], index * 16);
    u.opacity[index] = 255;
    u.cullingMask[index] = 1;
    u.dirty[index] = NEEDS_LOCAL | NEEDS_OPACITY | DRAW;
    var node = new Node(this, index, name);
    if (parent) {
        u.parent[index * 2] = 0;
        u.parent[index * 2 + 1] = parent.index;
    } else {
        u.parent[index * 2] = u.parent[index * 2 + 1] = 0xFFFFFFFF;
    }
    node._proxy.notifyUpdateParent();
    this.nodes.push(node);
    return node;
};

// A node that draws a skeleton player (renderer, animation or cache player) in world space.
Stage.prototype.show = function (player, x, y) {
    var node = this.addNode(this.root, 'skeleton', x, y);
    node._proxy.setAssembler(new renderer.CustomAssembler());
    player.setBatchEnabled(true);
    player.bindNodeProxy(node._proxy);
    player.setEffect(new renderer.EffectVariant(this.effect));
    node.player = player;
    return node;
};

Stage.prototype.render = function (dt) {
    this.flow.render(this.root._proxy, dt);
};

// [r, g, b] of a pixel of the frame just drawn, from the bottom left.
Stage.prototype.pixel = function (x, y) {
    var out = new Uint8Array(4);
    __gl.bindFramebuffer(GL.FRAMEBUFFER, null);
    __gl.readPixels(Math.round(x), Math.round(y), 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, out);
    return [out[0], out[1], out[2]];
};

// Whether a pixel has a colour, within the tolerance of the view's 16-bit colour format.
Stage.prototype.is = function (x, y, rgb) {
    var got = this.pixel(x, y);
    return Math.abs(got[0] - rgb[0]) <= 12 && Math.abs(got[1] - rgb[1]) <= 12 && Math.abs(got[2] - rgb[2]) <= 12;
};

// Registers the box skeleton under uuid with the stage's page texture.
Stage.prototype.registerBox = function (uuid) {
    return spine.initSkeletonData(uuid, BOX_JSON, BOX_ATLAS, { 'box.png': this.page }, 1);
};

// Registers the hero skeleton of the Spine fixtures (tests/editor-support/spine/fixtures, seen
// from a game folder under tests/js) under uuid with the stage's page texture.
Stage.prototype.registerHero = function (uuid) {
    var folder = '../../editor-support/spine/fixtures/';
    var fileUtils = jsb.FileUtils.getInstance();
    return spine.initSkeletonData(uuid, fileUtils.getStringFromFile(folder + 'hero.json'),
                                  fileUtils.getStringFromFile(folder + 'hero.atlas'), { 'hero.png': this.page }, 1);
};

// From now on renders at every tick; after `frames` ticks calls done() and closes the game.
Stage.prototype.closeAfter = function (frames, done) {
    var stage = this, count = 0, previousTick = window.gameTick;
    window.gameTick = function (ms) {
        previousTick(ms);
        stage.render(1 / 60);
        if (++count === frames) {
            done();
            close();
        }
    };
};

return { Stage: Stage, BOX_JSON: BOX_JSON, BOX_ATLAS: BOX_ATLAS, COLORS: COLORS };
})();
