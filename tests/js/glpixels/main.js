// The WebGL-style API from a real game: packed 16-bit uploads with flip and premultiply read
// back through a framebuffer, and GL object wrappers collected by forceGC().
(function () {
    var GL = {
        TEXTURE_2D: 0x0DE1, RGBA: 0x1908, UNSIGNED_BYTE: 0x1401, UNSIGNED_SHORT_4_4_4_4: 0x8033,
        UNPACK_FLIP_Y_WEBGL: 0x9240, UNPACK_PREMULTIPLY_ALPHA_WEBGL: 0x9241, FRAMEBUFFER: 0x8D40,
        COLOR_ATTACHMENT0: 0x8CE0, FRAMEBUFFER_COMPLETE: 0x8CD5, NEAREST: 0x2600, TEXTURE_MIN_FILTER: 0x2801
    };
    var tex = __gl.createTexture();
    __gl.bindTexture(GL.TEXTURE_2D, tex);
    __gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
    __gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1);
    __gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    // Bottom row (first in memory): opaque red, half-transparent white; top row: blue, green.
    __gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_SHORT_4_4_4_4,
                    new Uint16Array([0xF00F, 0xFFF8, 0x00FF, 0x0F0F]), 0);
    __gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 0);
    __gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);

    var fbo = __gl.createFramebuffer();
    __gl.bindFramebuffer(GL.FRAMEBUFFER, fbo);
    __gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, tex, 0);
    check(__gl.checkFramebufferStatus(GL.FRAMEBUFFER) === GL.FRAMEBUFFER_COMPLETE, 'the packed texture is a complete target');
    var pixels = new Uint8Array(16);
    __gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, pixels);
    var got = Array.prototype.join.call(pixels);
    // Flipped: blue and green come first; premultiplied: white at alpha 8/15 becomes 8/15 grey.
    check(got === '0,0,255,255,0,255,0,255,255,0,0,255,136,136,136,136',
          'flipped and premultiplied per 4-bit channel (' + got + ')');
    __gl.bindFramebuffer(GL.FRAMEBUFFER, null);

    (function () {
        for (var i = 0; i < 10; i++) {
            __gl.createFramebuffer();
            __gl.createRenderbuffer();
            __gl.createProgram();
        }
    })();
    forceGC();
    __gl.bindTexture(GL.TEXTURE_2D, tex);
    check(__gl.isTexture(tex), 'a texture still referenced survives the collection');
    console.log('PASS gl pixels done');
})();
