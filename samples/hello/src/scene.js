// The scene set-up a game's adapter does over the native renderer: node memory shared with the
// render flow, a root node, a 2D camera, the forward renderer with a small textured shader, and
// helpers that make sprite, nine-slice and mask nodes from PNG textures, and text labels. One call of `render`
// per frame draws the whole tree through `renderer.RenderFlow`. `require` of this file gives
// { Scene: Scene } (the script's last value).
(function () {
'use strict';

// Dirty-word bits of a node the native side reads.
var NEEDS_LOCAL = 0x4, NEEDS_OPACITY = 0x20, DRAW = 0x80, DRAW_AFTER_CHILDREN = 0x200;
// Dirty-word bits of an assembler.
var DIRTY_OPACITY = 1, DIRTY_VERTICES = 2;
var GL = {
    FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, RGBA: 0x1908,
    SRC_ALPHA: 0x0302, ONE_MINUS_SRC_ALPHA: 0x0303, ONE: 1
};
var TEXTURE_2D_PROPERTY = 29;
var CLEAR_ALL = 1 | 2 | 4;   // colour, depth and stencil
var UNIT_NODES = 64;
var VERTEX_BYTES = 20;       // position (2 floats), texture coordinate (2 floats), colour (4 bytes)

// The sprite shader: world positions (the batcher writes them), one texture, vertex colour.
var SPRITE_PROGRAM = {
    id: 1,
    name: 'sprite',
    vert: [
        'uniform mat4 pm_matViewProj;',
        'attribute vec2 a_position;',
        'attribute vec2 a_uv0;',
        'attribute vec4 a_color;',
        'varying vec2 v_uv;',
        'varying vec4 v_color;',
        'void main() {',
        '    v_uv = a_uv0;',
        '    v_color = a_color;',
        '    gl_Position = pm_matViewProj * vec4(a_position, 0.0, 1.0);',
        '}'
    ].join('\n'),
    frag: [
        'precision mediump float;',
        'uniform sampler2D mainTexture;',
        'varying vec2 v_uv;',
        'varying vec4 v_color;',
        'void main() {',
        '    gl_FragColor = texture2D(mainTexture, v_uv) * v_color;',
        '}'
    ].join('\n'),
    defines: []
};

// The skeleton shader: world positions (the skeletons write them), the atlas page a render segment
// of the skeleton renderer sets as "texture", vertex colour.
var SPINE_PROGRAM = {
    id: 3,
    name: 'spine',
    vert: SPRITE_PROGRAM.vert,
    frag: [
        'precision mediump float;',
        'uniform sampler2D texture;',
        'varying vec2 v_uv;',
        'varying vec4 v_color;',
        'void main() {',
        '    gl_FragColor = texture2D(texture, v_uv) * v_color;',
        '}'
    ].join('\n'),
    defines: []
};

// The label shader: glyph quads in node space, the atlas page's alpha times the vertex colour.
var LABEL_PROGRAM = {
    id: 2,
    name: 'label',
    vert: [
        'uniform mat4 pm_matViewProj;',
        'uniform mat4 pm_matWorld;',
        'attribute vec2 a_position;',
        'attribute vec2 a_uv0;',
        'attribute vec4 a_color;',
        'varying vec2 v_uv;',
        'varying vec4 v_color;',
        'void main() {',
        '    v_uv = a_uv0;',
        '    v_color = a_color;',
        '    gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0);',
        '}'
    ].join('\n'),
    frag: [
        'precision mediump float;',
        'uniform sampler2D texture;',
        'varying vec2 v_uv;',
        'varying vec4 v_color;',
        'void main() {',
        '    gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(texture, v_uv).a);',
        '}'
    ].join('\n'),
    defines: []
};

function makeTexture(device, width, height, pixels) {
    var texture = new gfx.Texture2D();
    texture.init(device, {
        width: width, height: height, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE,
        minFilter: 0, magFilter: 0, mipFilter: -1, images: [pixels]
    });
    return texture;
}

// One node of the tree: its slot in the shared arrays and its native proxy.
function Node(scene, index, name) {
    this.scene = scene;
    this.index = index;
    this.name = name;
    // Cameras find the proxy of a script node under `_proxy`, and the node from the proxy.
    this._proxy = new renderer.NodeProxy(0, index, 'node' + index, name);
    this._proxy._owner = this;
    this.assembler = null;
}

Node.prototype.setPosition = function (x, y) {
    var u = this.scene.unit;
    u.transform[this.index * 10] = x;
    u.transform[this.index * 10 + 1] = y;
    u.dirty[this.index] |= NEEDS_LOCAL;
};

Node.prototype.setScale = function (sx, sy) {
    var u = this.scene.unit;
    u.transform[this.index * 10 + 7] = sx;
    u.transform[this.index * 10 + 8] = sy;
    u.dirty[this.index] |= NEEDS_LOCAL;
};

Node.prototype.setOpacity = function (opacity) {
    this.scene.unit.opacity[this.index] = opacity;
    this.scene.unit.dirty[this.index] |= NEEDS_OPACITY;
};

// Hands the node's drawing to an assembler; extra dirty bits (DRAW_AFTER_CHILDREN) as given.
Node.prototype.setAssembler = function (assembler, flags) {
    this.assembler = assembler;
    this._proxy.setAssembler(assembler);
    this.scene.unit.dirty[this.index] |= DRAW | (flags || 0);
};

function Scene(width, height) {
    this.width = width;
    this.height = height;
    this.device = gfx.Device.getInstance();
    this.pool = new renderer.NodeMemPool();
    this.unit = this._makeUnit(0, UNIT_NODES);
    this.nodes = [];
    this._nextHash = 1;

    this.format = new gfx.VertexFormatNative([
        { name: 'a_position', type: GL.FLOAT, num: 2 },
        { name: 'a_uv0', type: GL.FLOAT, num: 2 },
        { name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true }
    ]);
    this.whiteTexture = makeTexture(this.device, 2, 2, new Uint8Array(16).fill(255));
    this.forward = new renderer.ForwardRenderer();
    this.forward.init(this.device, [SPRITE_PROGRAM, LABEL_PROGRAM, SPINE_PROGRAM], this.whiteTexture, width, height);
    this.renderScene = new renderer.Scene();
    this.flow = new renderer.RenderFlow(this.device, this.renderScene, this.forward);
    this.effect = new renderer.EffectNative();
    this.effect.init([{
        _name: 'sprite',
        _passes: [{
            // The opaque stage draws in tree order, which 2D drawing needs; blending gives the
            // textures' transparency.
            _programName: 'sprite', _stage: 'opaque', _cullMode: 0,
            _blend: true, _blendSrc: GL.SRC_ALPHA, _blendDst: GL.ONE_MINUS_SRC_ALPHA,
            _blendSrcAlpha: GL.ONE, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA,
            _depthTest: false, _depthWrite: false,
            _properties: { mainTexture: { name: 'mainTexture', type: TEXTURE_2D_PROPERTY, value: this.whiteTexture } }
        }]
    }]);

    this.labelEffect = null;   // made with the first label
    this.spineEffect = null;   // made with the first skeleton
    this.labels = [];

    this.root = this.addNode(null, 'root');
    // The camera looks at the screen from its own node in the middle of it: one world unit is
    // one pixel, the origin at the bottom left.
    this.cameraNode = this.addNode(this.root, 'camera');
    this.unit.is3D[this.cameraNode.index] = 1;
    this.unit.transform.set([width / 2, height / 2, 100], this.cameraNode.index * 10);
    this.camera = new renderer.Camera();
    this.camera.setNode(this.cameraNode);
    this.camera.setType(1);
    this.camera.setOrthoHeight(height / 2);
    this.camera.setNear(1);
    this.camera.setFar(1000);
    this.camera.setColor(0.1, 0.15, 0.3, 1);
    this.camera.setClearFlags(CLEAR_ALL);
    this.camera.setStencil(0);
    this.camera.setStages(['opaque']);
    this.renderScene.addCamera(this.camera);
}

Scene.prototype._makeUnit = function (index, count) {
    var u = {
        header: new Uint16Array([0, 1]),
        slots: new Uint16Array(count * 2),
        dirty: new Uint32Array(count),
        transform: new Float32Array(count * 10),
        local: new Float32Array(count * 16),
        world: new Float32Array(count * 16),
        parent: new Uint32Array(count * 2),
        zOrder: new Int32Array(count),
        cullingMask: new Uint32Array(count),
        opacity: new Uint8Array(count),
        is3D: new Uint8Array(count),
        proxies: new Float64Array(count),
        skew: new Float32Array(count * 2)
    };
    this.pool.updateCommonData(index, u.header, u.slots);
    this.pool.updateNodeData(index, u.dirty, u.transform, u.local, u.world, u.parent, u.zOrder,
                             u.cullingMask, u.opacity, u.is3D, u.proxies, u.skew);
    return u;
};

// A new node at the origin, drawn by nothing yet, the last child of parent (none for the root).
Scene.prototype.addNode = function (parent, name) {
    var index = this.nodes.length;
    if (index >= UNIT_NODES) throw new Error('the scene holds at most ' + UNIT_NODES + ' nodes');
    var u = this.unit;
    u.slots[index * 2 + 1] = 1;
    u.transform.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], index * 10);
    u.local.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], index * 16);
    u.opacity[index] = 255;
    u.cullingMask[index] = 1;
    u.dirty[index] = NEEDS_LOCAL | NEEDS_OPACITY;
    var node = new Node(this, index, name);
    if (parent) {
        u.parent[index * 2] = 0;
        u.parent[index * 2 + 1] = parent.index;
    }
    node._proxy.notifyUpdateParent();
    this.nodes.push(node);
    return node;
};

// Loads a PNG file into a GPU texture; callback(texture) or callback(null) when it fails.
Scene.prototype.loadTexture = function (path, callback) {
    var device = this.device;
    jsb.loadImage(path, function (image) {
        if (!image || !image.data) {
            console.log('hello: ' + path + ' could not be loaded');
            callback(null);
            return;
        }
        var texture = makeTexture(device, image.width, image.height, image.data);
        texture.pixelWidth = image.width;
        texture.pixelHeight = image.height;
        callback(texture);
    });
};

// The material of everything drawn with one texture: a variant of the sprite effect whose hash
// differs per texture, so that the batcher never merges two textures into one draw.
Scene.prototype.materialFor = function (texture) {
    if (!texture.material) {
        var variant = new renderer.EffectVariant(this.effect);
        variant.setProperty('mainTexture', texture, -1, false);
        variant.updateHash(this._nextHash++);
        texture.material = variant;
    }
    return texture.material;
};

// Vertex and index arrays for count vertices, every colour white.
function makeMesh(count, indices) {
    var bytes = new ArrayBuffer(count * VERTEX_BYTES);
    var mesh = {
        floats: new Float32Array(bytes),
        colors: new Uint32Array(bytes),
        indices: new Uint16Array(indices),
        list: new renderer.RenderDataList()
    };
    for (var i = 0; i < count; i++) mesh.colors[i * 5 + 4] = 0xFFFFFFFF;
    mesh.list.updateMesh(0, mesh.floats, mesh.indices);
    return mesh;
}

function setUV(mesh, vertex, u, v) {
    mesh.floats[vertex * 5 + 2] = u;
    mesh.floats[vertex * 5 + 3] = v;
}

// Feeds a sprite assembler its mesh, rectangle (node space) and material.
Scene.prototype._prepare = function (assembler, mesh, local, texture) {
    assembler.setVertexFormat(this.format);
    assembler.setRenderDataList(mesh.list);
    assembler.setLocalData(local);
    assembler.updateEffect(0, this.materialFor(texture));
    var dirty = new Uint32Array([DIRTY_VERTICES | DIRTY_OPACITY]);
    assembler.setDirty(dirty);
    assembler.mesh = mesh;
    assembler.local = local;
    assembler.dirtyWord = dirty;
    return assembler;
};

// One textured quad covering rect = [left, bottom, right, top] of the node.
Scene.prototype.makeQuad = function (assembler, rect, texture) {
    var mesh = makeMesh(4, [0, 1, 2, 1, 3, 2]);
    // Vertices: bottom left, bottom right, top left, top right; the picture's first row on top.
    setUV(mesh, 0, 0, 1);
    setUV(mesh, 1, 1, 1);
    setUV(mesh, 2, 0, 0);
    setUV(mesh, 3, 1, 0);
    return this._prepare(assembler, mesh, new Float32Array(rect), texture);
};

Scene.prototype.addSprite = function (parent, name, rect, texture) {
    var node = this.addNode(parent, name);
    node.setAssembler(this.makeQuad(new renderer.SimpleSprite2D(), rect, texture));
    return node;
};

// A nine-slice sprite: the picture's borders (texels) keep their size in pixels (border), the
// middle stretches over the rest of rect.
Scene.prototype.addSlicedSprite = function (parent, name, rect, texture, texels, border) {
    var indices = [];
    for (var r = 0; r < 3; r++) {
        for (var c = 0; c < 3; c++) {
            var v = r * 4 + c;
            indices.push(v, v + 1, v + 4, v + 1, v + 5, v + 4);
        }
    }
    var mesh = makeMesh(16, indices);
    var us = [0, texels / texture.pixelWidth, 1 - texels / texture.pixelWidth, 1];
    var vs = [1, 1 - texels / texture.pixelHeight, texels / texture.pixelHeight, 0];   // bottom row first
    for (var row = 0; row < 4; row++) {
        for (var col = 0; col < 4; col++) setUV(mesh, row * 4 + col, us[col], vs[row]);
    }
    var l = rect[0], b = rect[1], ri = rect[2], t = rect[3];
    var local = new Float32Array([l, b, l + border, b + border, ri - border, t - border, ri, t]);
    var node = this.addNode(parent, name);
    node.setAssembler(this._prepare(new renderer.SlicedSprite2D(), mesh, local, texture));
    return node;
};

// A node whose children show only inside rect, shaped by the mask picture.
Scene.prototype.addMask = function (parent, name, rect, texture) {
    var node = this.addNode(parent, name);
    var mask = this.makeQuad(new renderer.MaskAssembler(), rect, texture);
    mask.setImageStencil(true);
    // The geometry that clears the mask's stencil level covers the same rectangle.
    mask.setClearSubHandle(this.makeQuad(new renderer.SimpleSprite2D(), rect, texture));
    node.setAssembler(mask, DRAW_AFTER_CHILDREN);
    return node;
};

// A text label centred on its node: the native layout fills the node's custom assembler with
// glyph quads from the font's atlas pages. size and lineHeight in pixels, rgba four bytes.
Scene.prototype.addLabel = function (parent, name, text, fontPath, size, lineHeight, rgba) {
    if (!this.labelEffect) {
        this.labelEffect = new renderer.EffectNative();
        this.labelEffect.init([{
            _name: 'label',
            _passes: [{
                _programName: 'label', _stage: 'opaque', _cullMode: 0,
                _blend: true, _blendSrc: GL.SRC_ALPHA, _blendDst: GL.ONE_MINUS_SRC_ALPHA,
                _depthTest: false, _depthWrite: false,
                _properties: { texture: { name: 'texture', type: TEXTURE_2D_PROPERTY, size: 1 } }
            }]
        }]);
    }
    var node = this.addNode(parent, name);
    node.setAssembler(new renderer.CustomAssembler());
    var label = new jsb.LabelRenderer();
    label.init({ node: null });
    label.fontPath = fontPath;
    label.string = text;
    new Float32Array(label._cfg)[1] = size;
    var layout = new DataView(label._layout);
    layout.setFloat32(0, lineHeight, true);
    for (var i = 0; i < 4; i++) layout.setUint8(44 + i, rgba[i]);
    label.bindNodeProxy(node._proxy);
    label.setEffect(new renderer.EffectVariant(this.labelEffect));
    node.label = label;
    this.labels.push(label);
    return node;
};

// A skeleton on a node of its own at (x, y): a spine.SkeletonAnimation or
// spine.SkeletonCacheAnimation drawing into the node's custom assembler, in world space.
Scene.prototype.addSkeleton = function (parent, name, player, x, y) {
    if (!this.spineEffect) {
        this.spineEffect = new renderer.EffectNative();
        this.spineEffect.init([{
            _name: 'spine',
            _passes: [{
                _programName: 'spine', _stage: 'opaque', _cullMode: 0,
                _blend: true, _blendSrc: GL.SRC_ALPHA, _blendDst: GL.ONE_MINUS_SRC_ALPHA,
                _blendSrcAlpha: GL.ONE, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA,
                _depthTest: false, _depthWrite: false,
                _properties: { texture: { name: 'texture', type: TEXTURE_2D_PROPERTY, value: this.whiteTexture } }
            }]
        }]);
    }
    var node = this.addNode(parent, name);
    node.setPosition(x, y);
    node.setAssembler(new renderer.CustomAssembler());
    player.setBatchEnabled(true);
    player.bindNodeProxy(node._proxy);
    player.setEffect(new renderer.EffectVariant(this.spineEffect));
    node.skeleton = player;
    return node;
};

// Draws one frame: labels laid out again where their flags ask, then matrices, batching and the
// camera's view through the forward renderer.
Scene.prototype.render = function (dt) {
    for (var i = 0; i < this.labels.length; i++) this.labels[i].render();
    this.flow.render(this.root._proxy, dt);
};

return { Scene: Scene, DIRTY_VERTICES: DIRTY_VERTICES };
})();
