// What the render test games share (require('render-kit.js')): a 64 x 64 screen at scale 1
// (world x, y is pixel x - 32, y - 32) drawn by a forward renderer with one flat-colour program,
// node memory units, materials, meshes, sprites and pixel reads with a tolerance.
(function () {
    var kit = {};
    kit.NEEDS_LOCAL = 0x4;
    kit.NEEDS_OPACITY = 0x20;
    kit.DRAW = 0x80;
    kit.DRAW_AFTER_CHILDREN = 0x200;
    kit.GL_FLOAT = 0x1406;
    kit.GL_UNSIGNED_BYTE = 0x1401;
    kit.GL_ONE = 1;
    kit.GL_ONE_MINUS_SRC_ALPHA = 0x0303;
    kit.QUAD = [0, 1, 2, 1, 3, 2];

    kit.program = {
        id: 1, name: 'flat',
        vert: 'attribute vec2 a_position; attribute vec4 a_color; uniform mat4 pm_matViewProj;' +
              ' uniform mat4 pm_matWorld; varying vec4 v_color; void main() {' +
              ' gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); v_color = a_color; }',
        frag: 'precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }',
        defines: []
    };
    // Glyph quads: the atlas page's alpha times the vertex colour.
    kit.labelProgram = {
        id: 2, name: 'label',
        vert: 'attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color;' +
              ' uniform mat4 pm_matViewProj; uniform mat4 pm_matWorld; varying vec2 v_uv; varying vec4 v_color;' +
              ' void main() { v_uv = a_uv0; v_color = a_color;' +
              ' gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); }',
        frag: 'precision mediump float; uniform sampler2D texture; varying vec2 v_uv; varying vec4 v_color;' +
              ' void main() { gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(texture, v_uv).a); }',
        defines: []
    };
    kit.FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

    // A forward renderer (initialised unless told not to), a scene with an orthographic camera
    // clearing to black, and the position-uv-colour vertex format.
    kit.screen = function (options) {
        options = options || {};
        var s = {};
        s.dev = gfx.Device.getInstance();
        s.forward = new renderer.ForwardRenderer();
        if (!options.uninitialised) s.forward.init(s.dev, [kit.program, kit.labelProgram], null, 64, 64);
        s.scene = new renderer.Scene();
        s.camera = new renderer.Camera();
        s.camera.setType(1);
        s.camera.setOrthoHeight(32);
        s.camera.setNear(-10);
        s.camera.setFar(10);
        s.camera.setStages(['opaque']);
        s.camera.setColor(0, 0, 0, 1);
        s.camera.setStencil(0);
        s.camera.setClearFlags(7);
        s.scene.addCamera(s.camera);
        s.format = kit.format();
        return s;
    };

    // The screen with a unit of `count` nodes, a render flow drawing into it and the root node
    // (node 0) at the origin: s.nodes, s.flow, s.root.
    kit.world = function (count) {
        var s = kit.screen();
        s.nodes = kit.nodes(count);
        s.flow = new renderer.RenderFlow(s.dev, s.scene, s.forward);
        s.root = s.nodes.node(0, -1, 'root', 0, 0);
        return s;
    };

    kit.format = function () {
        return new gfx.VertexFormatNative([
            { name: 'a_position', type: kit.GL_FLOAT, num: 2 },
            { name: 'a_uv0', type: kit.GL_FLOAT, num: 2 },
            { name: 'a_color', type: kit.GL_UNSIGNED_BYTE, num: 4, normalize: true }
        ]);
    };

    // A material of one opaque-stage pass; `premultiplied` blends with source factor one.
    var nextHash = 1;
    kit.material = function (hash, premultiplied) {
        var pass = { _programName: 'flat', _stage: 'opaque', _blend: true, _defines: {}, _properties: {} };
        if (premultiplied) {
            pass._blendSrc = kit.GL_ONE;
            pass._blendDst = kit.GL_ONE_MINUS_SRC_ALPHA;
        }
        var effect = new renderer.EffectNative();
        effect.init([{ _name: 'main', _passes: [pass] }]);
        var variant = new renderer.EffectVariant(effect);
        variant.updateHash(hash === undefined ? nextHash++ : hash);
        return variant;
    };

    // A unit of `count` nodes in the node pool: every slot in use, every node at the origin with
    // opacity 255, culling mask 1 and its local, opacity and draw flags set.
    kit.nodes = function (count, unitIndex) {
        var n = { count: count, index: unitIndex || 0, proxies: [] };
        var u = n.unit = {
            header: new Uint16Array([0, 1]), slots: new Uint16Array(count * 2), dirty: new Uint32Array(count),
            transform: new Float32Array(count * 10), local: new Float32Array(count * 16),
            world: new Float32Array(count * 16), parent: new Uint32Array(count * 2), zOrder: new Int32Array(count),
            cullingMask: new Uint32Array(count), opacity: new Uint8Array(count), is3D: new Uint8Array(count),
            proxies: new Float64Array(count), skew: new Float32Array(count * 2)
        };
        for (var i = 0; i < count; i++) {
            u.slots[i * 2 + 1] = 1;
            u.transform.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
            u.opacity[i] = 255;
            u.cullingMask[i] = 1;
            u.dirty[i] = kit.NEEDS_LOCAL | kit.NEEDS_OPACITY | kit.DRAW;
        }
        n.pool = kit.pool || (kit.pool = new renderer.NodeMemPool());
        n.pool.updateCommonData(n.index, u.header, u.slots);
        n.pool.updateNodeData(n.index, u.dirty, u.transform, u.local, u.world, u.parent, u.zOrder,
                              u.cullingMask, u.opacity, u.is3D, u.proxies, u.skew);
        // The proxy of node `index` at (x, y) under node `parent` (none when negative).
        n.node = function (index, parent, name, x, y) {
            var proxy = new renderer.NodeProxy(n.index, index, name, name);
            if (parent >= 0) u.parent.set([n.index, parent], index * 2);
            u.transform.set([x || 0, y || 0, 0], index * 10);
            u.dirty[index] |= kit.NEEDS_LOCAL;
            proxy.notifyUpdateParent();
            n.proxies[index] = proxy;
            return proxy;
        };
        return n;
    };

    // A mesh of vertices (x, y) in one colour (r, g, b[, a]) and its render data list.
    kit.mesh = function (points, indices, rgba) {
        var bytes = new ArrayBuffer(points.length * 20);
        var floats = new Float32Array(bytes);
        var colors = new Uint8Array(bytes);
        for (var v = 0; v < points.length; v++) {
            floats.set([points[v][0], points[v][1], 0, 0], v * 5);
            colors.set([rgba[0], rgba[1], rgba[2], rgba.length > 3 ? rgba[3] : 255], v * 20 + 16);
        }
        var list = new renderer.RenderDataList();
        list.updateMesh(0, floats, new Uint16Array(indices));
        return { list: list, floats: floats, bytes: colors };
    };

    kit.feed = function (assembler, format, mesh, variant) {
        assembler.setVertexFormat(format);
        assembler.setRenderDataList(mesh.list);
        assembler.updateEffect(0, variant);
        return assembler;
    };

    // A simple sprite over rect [left, bottom, right, top] of node `at`.
    kit.sprite = function (at, format, rect, rgba, variant, made) {
        var m = kit.mesh([[0, 0], [0, 0], [0, 0], [0, 0]], kit.QUAD, rgba);
        var s = kit.feed(made || new renderer.SimpleSprite2D(), format, m, variant);
        s.setLocalData(new Float32Array(rect));
        s.mesh = m;
        at.setAssembler(s);
        return s;
    };

    // A label of `text` in DejaVu Sans on node `at` (centred on it), size in pixels, colour
    // rgba; `component` is what init is given (by default one without a node).
    kit.label = function (at, text, size, rgba, component) {
        if (!kit.labelEffect) {
            kit.labelEffect = new renderer.EffectNative();
            kit.labelEffect.init([{ _name: 'label', _passes: [{
                _programName: 'label', _stage: 'opaque', _cullMode: 0, _blend: true, _blendSrc: 0x0302, _blendDst: 0x0303,
                _properties: { texture: { name: 'texture', type: 29, size: 1 } } }] }]);
        }
        at.setAssembler(new renderer.CustomAssembler());
        var label = new jsb.LabelRenderer();
        label.init(component || { node: null });
        label.fontPath = kit.FONT;
        label.string = text;
        new Float32Array(label._cfg)[1] = size;
        var layout = new DataView(label._layout);
        layout.setFloat32(0, size * 1.2, true);
        for (var i = 0; i < 4; i++) layout.setUint8(44 + i, rgba[i]);
        label.bindNodeProxy(at);
        label.setEffect(new renderer.EffectVariant(kit.labelEffect));
        return label;
    };

    // The lit pixels (red, green or blue above 128) of the world rectangle [x0, x1] x [y0, y1],
    // as 'x,y' strings, read in one call.
    kit.litPixels = function (x0, y0, x1, y1) {
        var w = x1 - x0 + 1, h = y1 - y0 + 1;
        var bytes = new Uint8Array(w * h * 4);
        __gl.readPixels(x0 + 32, y0 + 32, w, h, 0x1908, kit.GL_UNSIGNED_BYTE, bytes);
        var lit = [];
        for (var k = 0; k < w * h; k++) {
            if (bytes[k * 4] > 128 || bytes[k * 4 + 1] > 128 || bytes[k * 4 + 2] > 128) {
                lit.push((x0 + k % w) + ',' + (y0 + Math.floor(k / w)));
            }
        }
        return lit;
    };

    var pixel = new Uint8Array(4);
    // The colour at world (x, y).
    kit.at = function (x, y) {
        __gl.readPixels(x + 32, y + 32, 1, 1, 0x1908, kit.GL_UNSIGNED_BYTE, pixel);
        return Array.prototype.slice.call(pixel, 0, 3);
    };
    kit.near = function (got, want, tolerance) {
        for (var k = 0; k < 3; k++) {
            if (Math.abs(got[k] - want[k]) > (tolerance === undefined ? 4 : tolerance)) return false;
        }
        return true;
    };
    kit.expectColor = function (x, y, want, what) {
        var got = kit.at(x, y);
        check(kit.near(got, want), what + ' at (' + x + ', ' + y + '): ' + got.join());
    };

    // Runs steps[i] at frame i + 1 (after the sample's own tick), then prints `done`.
    kit.frames = function (steps, done) {
        var frame = 0;
        var previousTick = window.gameTick;
        window.gameTick = function (ms) {
            previousTick(ms);
            if (frame < steps.length) {
                steps[frame++]();
                if (frame === steps.length) console.log('PASS ' + done);
            }
        };
    };

    window.renderKit = kit;
})();
