// The graphics device from a real game: draws after the WebGL-style API left attribute slots
// enabled, huge vertex streams, and script wrappers of GL objects collected by forceGC().
(function () {
    var GL = {
        FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401, UNSIGNED_SHORT: 0x1403, STATIC_DRAW: 0x88E4, TRIANGLES: 0x0004,
        ARRAY_BUFFER: 0x8892, RGBA: 0x1908, VERTEX_ATTRIB_ARRAY_ENABLED: 0x8622, INVALID_OPERATION: 0x0502,
        NO_ERROR: 0, MAX_VERTEX_ATTRIBS: 0x8869
    };
    var device = gfx.Device.getInstance();
    var width = window.innerWidth * jsb.Device.getDevicePixelRatio();
    var height = window.innerHeight * jsb.Device.getDevicePixelRatio();

    var format = new gfx.VertexFormatNative([{ name: 'a_position', type: GL.FLOAT, num: 2 }]);
    var vertices = new gfx.VertexBuffer();
    vertices.init(device, format, GL.STATIC_DRAW, new Uint8Array(new Float32Array([-1, -1, 1, -1, 1, 1, -1, 1]).buffer), 4);
    var indexData = new Uint16Array([0, 1, 2, 0, 2, 3]);
    var indices = new gfx.IndexBuffer();
    indices.init(device, GL.UNSIGNED_SHORT, GL.STATIC_DRAW, indexData, indexData.length);
    var program = new gfx.Program();
    program.init(device,
        'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n',
        'precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n');
    program.link();

    function draw() {
        device.setViewport(0, 0, width, height);
        device.clear({ color: [1, 0, 0, 1] });
        device.setCullMode(0);
        device.setPrimitiveType(GL.TRIANGLES);
        device.setVertexBuffer(0, vertices, 0);
        device.setIndexBuffer(indices);
        device.setProgram(program);
        device.draw(0, indexData.length);
    }
    function centrePixel() {
        var pixel = new Uint8Array(4);
        __gl.readPixels(width >> 1, height >> 1, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, pixel);
        return Array.prototype.join.call(pixel, ',');
    }

    draw();
    check(centrePixel() === '0,255,0,255', 'the device draws its quad (' + centrePixel() + ')');

    // Slots left enabled by __gl: one reading a deleted buffer, one never pointed anywhere.
    var buffer = __gl.createBuffer();
    __gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
    __gl.bufferData(GL.ARRAY_BUFFER, new Float32Array(8), GL.STATIC_DRAW);
    __gl.vertexAttribPointer(5, 4, GL.FLOAT, false, 0, 0);
    __gl.enableVertexAttribArray(5);
    __gl.deleteBuffer(buffer);
    __gl.bindBuffer(GL.ARRAY_BUFFER, null);
    __gl.getError();
    __gl.vertexAttribPointer(6, 4, GL.FLOAT, false, 0, 64);
    check(__gl.getError() === GL.INVALID_OPERATION, 'vertexAttribPointer without an array buffer is refused');
    __gl.enableVertexAttribArray(6);
    draw();
    check(!__gl.getVertexAttrib(5, GL.VERTEX_ATTRIB_ARRAY_ENABLED) && !__gl.getVertexAttrib(6, GL.VERTEX_ATTRIB_ARRAY_ENABLED),
          'the device draw turns off the slots it does not feed');
    check(centrePixel() === '0,255,0,255', 'and still draws its quad');
    // Once more with the device's own state unchanged since the last draw.
    __gl.enableVertexAttribArray(7);
    draw();
    check(!__gl.getVertexAttrib(7, GL.VERTEX_ATTRIB_ARRAY_ENABLED), 'also when its own state did not change');

    // Streams past the attribute limit are refused before any table grows.
    var limit = __gl.getParameter(GL.MAX_VERTEX_ATTRIBS);
    device.setVertexBuffer(2147483647, vertices, 0);
    device.setVertexBuffer(limit, vertices, 0);
    device.setVertexBuffer(limit - 1, vertices, 0);
    device.setIndexBuffer(indices);
    device.setProgram(program);
    device.draw(0, indexData.length);
    check(centrePixel() === '0,255,0,255', 'the highest stream still works');

    // Wrappers of GL objects and device objects die with their last script reference.
    (function () {
        for (var i = 0; i < 20; i++) {
            __gl.createTexture();
            __gl.createBuffer();
            new gfx.VertexBuffer();
            new gfx.Texture2D();
        }
    })();
    forceGC();
    draw();
    check(centrePixel() === '0,255,0,255', 'drawing goes on after the wrappers were collected');
    console.log('PASS gfx device done');
})();
