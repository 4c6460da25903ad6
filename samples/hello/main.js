// The sample game: draws a checkerboard-textured quad with a colour at each corner over a
// dark blue background, through the `gfx` graphics device, and a white label under it through
// the native renderer; logs the frame tick now and then,
// every touch, and the life cycle.
(function () {
    // GL enum values (neither `gfx` nor `__gl` carries constants).
    var GL = {
        TEXTURE_2D: 0x0DE1, TEXTURE0: 0x84C0, RGBA: 0x1908, UNSIGNED_BYTE: 0x1401, UNSIGNED_SHORT: 0x1403,
        FLOAT: 0x1406, STATIC_DRAW: 0x88E4, TRIANGLES: 0x0004, NEAREST: 0x2600, CLAMP_TO_EDGE: 0x812F,
        TEXTURE_MAG_FILTER: 0x2800, TEXTURE_MIN_FILTER: 0x2801, TEXTURE_WRAP_S: 0x2802, TEXTURE_WRAP_T: 0x2803
    };
    var BACKGROUND = [0.1, 0.15, 0.3, 1];

    var frames = 0;
    console.log('hello: started, OcClassName = ' + OcClassName + ', window ' + window.innerWidth + 'x' + window.innerHeight);

    var device = gfx.Device.getInstance();
    var ratio = jsb.Device.getDevicePixelRatio();
    var viewWidth = window.innerWidth * ratio, viewHeight = window.innerHeight * ratio;

    // One vertex: position (2 floats, clip space), texture coordinate (2 floats), colour
    // (4 bytes, read as 0..1). The names match the shader's attributes below.
    var format = new gfx.VertexFormatNative([
        { name: 'a_position', type: GL.FLOAT, num: 2 },
        { name: 'a_uv0', type: GL.FLOAT, num: 2 },
        { name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true }
    ]);
    var VERTEX_BYTES = 20;

    // The quad's four corners, counter-clockwise from bottom left, each with its own colour.
    var corners = [
        { x: -0.6, y: -0.4, u: 0, v: 0, color: [255, 64, 64, 255] },    // bottom left: red
        { x: 0.6, y: -0.4, u: 1, v: 0, color: [64, 255, 64, 255] },     // bottom right: green
        { x: 0.6, y: 0.4, u: 1, v: 1, color: [64, 64, 255, 255] },      // top right: blue
        { x: -0.6, y: 0.4, u: 0, v: 1, color: [255, 255, 255, 255] }    // top left: white
    ];
    var vertexData = new ArrayBuffer(corners.length * VERTEX_BYTES);
    var floats = new Float32Array(vertexData), bytes = new Uint8Array(vertexData);
    corners.forEach(function (c, i) {
        floats.set([c.x, c.y, c.u, c.v], i * VERTEX_BYTES / 4);
        bytes.set(c.color, i * VERTEX_BYTES + 16);
    });
    var vertices = new gfx.VertexBuffer();
    vertices.init(device, format, GL.STATIC_DRAW, new Uint8Array(vertexData), corners.length);

    var indexData = new Uint16Array([0, 1, 2, 0, 2, 3]);
    var indices = new gfx.IndexBuffer();
    indices.init(device, GL.UNSIGNED_SHORT, GL.STATIC_DRAW, indexData, indexData.length);

    var program = new gfx.Program();
    program.init(device,
        'attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color;\n' +
        'varying vec2 v_uv; varying vec4 v_color;\n' +
        'void main() { v_uv = a_uv0; v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }\n',
        'precision mediump float;\n' +
        'uniform sampler2D u_texture;\n' +
        'varying vec2 v_uv; varying vec4 v_color;\n' +
        'void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_color; }\n');
    program.link();

    // An 8 x 8 checkerboard of white and grey texels, one texel per square.
    var SIZE = 8;
    var pixels = new Uint8Array(SIZE * SIZE * 4);
    for (var y = 0; y < SIZE; y++) {
        for (var x = 0; x < SIZE; x++) {
            var level = (x + y) % 2 === 0 ? 255 : 96;
            pixels.set([level, level, level, 255], (y * SIZE + x) * 4);
        }
    }
    // `gfx` gives scripts no call that binds a texture to a sampler for the device's draws
    // (the native renderer does that), so the checkerboard goes through the WebGL-style `__gl`
    // on texture unit 0, which the device's draws leave alone when no texture is set on them.
    var checkerboard = __gl.createTexture();
    __gl.activeTexture(GL.TEXTURE0);
    __gl.bindTexture(GL.TEXTURE_2D, checkerboard);
    __gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
    __gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
    __gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
    __gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
    __gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, SIZE, SIZE, 0, GL.RGBA, GL.UNSIGNED_BYTE, pixels, 4);
    device.setUniform('u_texture', 0);   // the sampler reads texture unit 0

    // A label under the quad: the native text layout, drawn by the render flow into the same
    // screen after the quad (its camera clears nothing). One world unit is one pixel, the origin
    // in the middle of the screen.
    var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';   // Debian's fonts-dejavu-core
    var textRenderer = new renderer.ForwardRenderer();
    textRenderer.init(device, [{
        id: 1, name: 'label',
        vert: 'attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color;\n' +
              'uniform mat4 pm_matViewProj; uniform mat4 pm_matWorld;\n' +
              'varying vec2 v_uv; varying vec4 v_color;\n' +
              'void main() { v_uv = a_uv0; v_color = a_color;\n' +
              '  gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); }\n',
        frag: 'precision mediump float;\n' +
              'uniform sampler2D texture;\n' +
              'varying vec2 v_uv; varying vec4 v_color;\n' +
              'void main() { gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(texture, v_uv).a); }\n',
        defines: []
    }], null, viewWidth, viewHeight);
    var textScene = new renderer.Scene();
    var textCamera = new renderer.Camera();
    textCamera.setType(1);   // orthographic
    textCamera.setOrthoHeight(viewHeight / 2);
    textCamera.setNear(-10);
    textCamera.setFar(10);
    textCamera.setStages(['opaque']);
    textCamera.setClearFlags(0);
    textScene.addCamera(textCamera);

    // One node, shared with the native side as the render flow reads it.
    var node = {
        header: new Uint16Array([0, 1]), slots: new Uint16Array([0, 1]), dirty: new Uint32Array([0x4 | 0x20 | 0x80]),
        transform: new Float32Array([0, -0.34 * viewHeight, 0, 0, 0, 0, 1, 1, 1, 1]),
        local: new Float32Array(16), world: new Float32Array(16), parent: new Uint32Array([0xFFFFFFFF, 0xFFFFFFFF]),
        zOrder: new Int32Array(1), cullingMask: new Uint32Array([1]), opacity: new Uint8Array([255]),
        is3D: new Uint8Array(1), proxies: new Float64Array(1), skew: new Float32Array(2)
    };
    var nodePool = new renderer.NodeMemPool();
    nodePool.updateCommonData(0, node.header, node.slots);
    nodePool.updateNodeData(0, node.dirty, node.transform, node.local, node.world, node.parent, node.zOrder,
                            node.cullingMask, node.opacity, node.is3D, node.proxies, node.skew);
    var flow = new renderer.RenderFlow(device, textScene, textRenderer);
    var labelNode = new renderer.NodeProxy(0, 0, 'label', 'label');
    labelNode.notifyUpdateParent();
    labelNode.setAssembler(new renderer.CustomAssembler());

    var labelEffect = new renderer.EffectNative();
    labelEffect.init([{ _name: 'main', _passes: [{
        _programName: 'label', _stage: 'opaque', _cullMode: 0, _blend: true, _blendSrc: 0x0302, _blendDst: 0x0303,
        _defines: {}, _properties: { texture: { name: 'texture', type: 29, size: 1 } }
    }] }]);
    var label = new jsb.LabelRenderer();
    label.init({ node: null });
    label.fontPath = FONT;
    label.string = 'Hello, pellum2d';
    new Float32Array(label._cfg)[1] = 12 * ratio;          // font size
    var layout = new DataView(label._layout);
    layout.setFloat32(0, 14 * ratio, true);                // line height
    layout.setUint32(44, 0xFFFFFFFF, true);                // colour: opaque white
    label.bindNodeProxy(labelNode);
    label.setEffect(new renderer.EffectVariant(labelEffect));

    function draw() {
        device.setViewport(0, 0, viewWidth, viewHeight);
        device.clear({ color: BACKGROUND });
        // The device forgets its draw state after every draw: set it all each time.
        device.setCullMode(0);   // draw both faces
        device.setPrimitiveType(GL.TRIANGLES);
        device.setVertexBuffer(0, vertices, 0);
        device.setIndexBuffer(indices);
        device.setProgram(program);
        __gl.activeTexture(GL.TEXTURE0);
        __gl.bindTexture(GL.TEXTURE_2D, checkerboard);
        device.draw(0, indexData.length);
        // The label lays itself out again only when its flags ask; the flow draws it every frame.
        label.render();
        flow.render(labelNode, 1 / 60);
    }

    function onFrame(ms) {
        frames++;
        draw();
        if (frames === 1 || frames % 60 === 0) console.log('hello: frame ' + frames + ' at ' + ms.toFixed(1) + ' ms');
        requestAnimationFrame(onFrame);
    }
    requestAnimationFrame(onFrame);

    function logTouches(kind) {
        return function (touches) {
            for (var i = 0; i < touches.length; i++) {
                var t = touches[i];
                console.log('hello: ' + kind + ' #' + t.identifier + ' at ' + t.pageX + ',' + t.pageY);
            }
        };
    }
    jsb.onTouchStart = logTouches('touch start');
    jsb.onTouchMove = logTouches('touch move');
    jsb.onTouchEnd = logTouches('touch end');
    jsb.onTouchCancel = logTouches('touch cancel');
    jsb.onPause = function () { console.log('hello: paused'); };
    jsb.onResume = function () { console.log('hello: resumed'); };
    jsb.onResize = function (size) {
        viewWidth = size.width;
        viewHeight = size.height;
        // The label keeps one world unit a pixel and its place under the quad.
        textCamera.setOrthoHeight(viewHeight / 2);
        node.transform[1] = -0.34 * viewHeight;
        node.dirty[0] |= 0x4;
        console.log('hello: resized to ' + size.width + 'x' + size.height);
    };
})();
