// Where a binding takes a list, only a real Array (or typed array) is one, and the work follows
// the elements it holds, not the "length" a script set: an object claiming a billion elements,
// sparse arrays of huge length and a long array of wrong elements all end at once, with one log
// line per call. Before, such calls looped a billion times (and logged once per element).
var dev = gfx.Device.getInstance();
var template = {
    id: 1, name: 'solid',
    vert: 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
    frag: 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }',
    defines: []
};
function sparse(length, at, value) {
    var array = [];
    array[at] = value;
    array.length = length;
    return array;
}
function texture(images) {
    var tex = new gfx.Texture2D();
    return tex.init(dev, { width: 4, height: 4, glInternalFormat: 0x1908, glFormat: 0x1908, glType: 0x1401,
                           minFilter: 1, magFilter: 1, mipFilter: -1, images: images });
}

// Shader templates: an array-like object is no list; a sparse array gives the template it holds.
var forward = new renderer.ForwardRenderer();
check(forward.init(dev, { length: 1e9 }, null, 64, 64) === undefined, 'an object claiming 1e9 templates is refused');
check(forward.init(dev, sparse(4294967295, 7, template), null, 64, 64) === true,
      'a sparse array of length 2^32-1 holding one template is read at once');
var junk = [];
for (var i = 0; i < 100000; i++) junk.push(i);
check(new renderer.ForwardRenderer().init(dev, junk, null, 64, 64) === true, '100000 non-templates are left out');

// Texture levels: a sparse images array of length 1e6 and an object claiming 1e9 images.
check(texture(sparse(1000000, 999999, new Uint8Array(64))) === true, 'a sparse images array of length 1e6');
check(texture({ length: 1e9 }) === true, 'an images object claiming 1e9 levels gives none');

// Plain lists of strings and numbers, positional lists (render targets, WebGL values).
var camera = new renderer.Camera();
camera.setStages(sparse(4294967295, 3, 'opaque'));
check(camera.getStages().length === 0, 'a sparse list of stage names is refused');
camera.setStages(['opaque', 'transparent']);
check(camera.getStages().join() === 'opaque,transparent', 'a real list of stage names is read');
var fb = new gfx.FrameBuffer();
fb.init(dev, 4, 4, { colors: sparse(4294967295, 2, null) });
var program = __gl.createProgram();
__gl.uniform4fv(0, sparse(4294967295, 1, 1.5));

console.log('PASS list lengths done');
