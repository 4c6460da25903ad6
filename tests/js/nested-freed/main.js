// Values inside an argument (an option object's typed arrays, a list's elements, a "_nativeObj"
// wrapper) that a later getter of the same argument drops and collects, or whose native objects
// it frees, while the call still converts that argument. Walked: every generated function whose
// argument reads inside itself (nested-surface.json, written from the binding tables before the
// run) and the functions written by hand that do (FrameBuffer.init, EffectNative.init,
// EffectBase.setProperty, spine.initSkeletonData). A call either runs on intact data (what was
// dropped stays held until it returns; pixels are read back) or, when a native object it read
// was freed, reports "Error processing arguments" and does not run. It never touches freed
// memory: the sanitizers, MALLOC_PERTURB_ and pixel arrays large enough to be unmapped when
// freed make that fail loudly.
(function () {
'use strict';
require('binding-reports.js');
var stageLib = require('spine-stage.js');
var files = jsb.FileUtils.getInstance();
var surface = JSON.parse(files.getStringFromFile('nested-surface.json'));
var dev = gfx.Device.getInstance();
var GL = { RGBA: 0x1908, UNSIGNED_BYTE: 0x1401, RGBA4: 0x8056, DEPTH16: 0x81A5, FRAMEBUFFER: 0x8D40,
           FRAMEBUFFER_COMPLETE: 0x8CD5 };
var TEXTURE_2D_PROPERTY = 29;
// 41 MB of pixels: more than the allocator keeps in its heap, so the block is unmapped when freed.
var BIG = 3200;
var COLOR = [10, 200, 30, 255];

// What the engine may print during a call that runs: its collections' lines only. A refused
// call adds its report.
var COLLECTIONS = '(?:GC [^\\n]*\\n)*';
function runs(name, f) { return expectLog(name, COLLECTIONS, f); }
function refused(name, body, f) {
    return expectLog(name, COLLECTIONS + bindingReports.reported(body, 'Error processing arguments'), f);
}
function collect() { forceGC(); forceGC(); }

// Makes o[key] a getter that lets go of what was read before it (drop, which gives the key's
// value), collects and gives that value.
function dropOnRead(o, key, state, drop) {
    Object.defineProperty(o, key, { enumerable: true, get: function () {
        var value = drop();
        collect();
        state.dropped = true;
        return value;
    } });
    return o;
}

function pixels(size) {
    var bytes = new Uint8Array(size * size * 4);
    new Uint32Array(bytes.buffer).fill(COLOR[0] | COLOR[1] << 8 | COLOR[2] << 16 | COLOR[3] << 24);
    return bytes;
}
function textureOptions(size, images) {
    return { width: size, height: size, glInternalFormat: GL.RGBA, glFormat: GL.RGBA, glType: GL.UNSIGNED_BYTE,
             minFilter: 0, magFilter: 0, mipFilter: -1, images: images };
}
function texture(size, images) {
    var t = new gfx.Texture2D();
    t.init(dev, textureOptions(size, images || []));
    return t;
}
// Whether the texture's corners hold COLOR, read back through a frame buffer of the device.
function holdsColor(t, size) {
    var fb = new gfx.FrameBuffer();
    fb.init(dev, size, size, { colors: [t] });
    dev.setFrameBuffer(fb);
    var ok = true;
    [[0, 0], [size - 1, size - 1]].forEach(function (at) {
        var out = new Uint8Array(4);
        __gl.readPixels(at[0], at[1], 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, out);
        ok = ok && Array.prototype.join.call(out) === COLOR.join();
    });
    dev.setFrameBuffer(null);
    return ok;
}

// -- what the walk needs: receivers, plain arguments, and the nested ones -----------------------

var page = new middleware.Texture2D();
page.setNativeTexture(texture(64, [pixels(64)]));
page.setPixelsWide(64);
page.setPixelsHigh(64);
var skeletons = 0;
function skeleton() {
    var uuid = 'nested' + (skeletons++);
    var data = spine.initSkeletonData(uuid, stageLib.BOX_JSON, stageLib.BOX_ATLAS, { 'box.png': page }, 1);
    return { uuid: uuid, data: data, dispose: function () { spine.disposeSkeletonData(uuid); } };
}
var receiverSkeleton = skeleton();

var RECEIVERS = {
    'gfx.Texture2D': function (call) { return call.name === 'init' ? new gfx.Texture2D() : texture(4); },
    'gfx.VertexBuffer': function () { return new gfx.VertexBuffer(); },
    'spine.Skin': function () { return receiverSkeleton.data.getDefaultSkin(); }
};
var PLAIN = { 'DeviceGraphics*': function () { return dev; }, 'size': function () { return 0; } };

// Per nested kind, its variants: make(call, state) gives the argument, whose later getter drops
// what was read before it and collects ("drop": the call runs, check() looks at what it did) or
// frees a native object read before it ("free": the call is refused).
function readsBack(receiver) { return holdsColor(receiver, BIG); }
var NESTED = {
    textureOptions: {
        drop: {
            make: function (call, state) {
                var o = textureOptions(BIG, [pixels(BIG)]);
                o.flipY = true;  // both write into the pixels
                o.premultiplyAlpha = true;
                return dropOnRead(o, 'width', state, function () { o.images[0] = null; o.images = null; return BIG; });
            },
            check: readsBack
        }
    },
    textureImage: {
        drop: {
            make: function (call, state) {
                var o = { image: pixels(BIG), level: 0, height: BIG, flipY: true, premultiplyAlpha: true };
                return dropOnRead(o, 'width', state, function () { o.image = null; return BIG; });
            },
            check: readsBack
        }
    },
    nativeList: {
        drop: {
            make: function (call, state) {
                var w = skeleton();
                state.cleanup = w.dispose;
                var skin = w.data.getDefaultSkin();
                var list = [skin.getAttachment(0, 'red'), null];
                return dropOnRead(list, 1, state, function () { list[0] = null; return skin.getAttachment(2, 'blue'); });
            }
        },
        free: {
            make: function (call, state) {
                var w = skeleton();
                var skin = w.data.getDefaultSkin();
                return dropOnRead([skin.getAttachment(0, 'red'), null], 1, state, function () {
                    var last = skin.getAttachment(2, 'blue');
                    w.dispose();
                    return last;
                });
            }
        }
    },
    nativeObject: {
        drop: {
            make: function (call, state) {
                // The wrapper's only value, made by its own getter: nothing but the call holds it.
                return dropOnRead({}, '_nativeObj', state, function () {
                    return new gfx.VertexFormatNative([{ name: 'a_position', type: 0x1406, num: 2 }]);
                });
            }
        }
    }
};

var failures = [], calls = 0;

function callOnce(call, slot, kind, variantName) {
    var variant = NESTED[kind][variantName];
    var receiver = RECEIVERS[call.namespace + '.' + call.native](call);
    var state = { dropped: false };
    var args = call.args.map(function (k, i) { return i === slot ? null : PLAIN[k](); });
    args[slot] = variant.make(call, state);
    var owner = { gfx: gfx, spine: spine }[call.namespace][call.script];
    var name = call.body + ' ' + variantName;
    var invoke = function () {
        if (call.form === 'setter') Reflect.set(owner.prototype, call.name, args[0], receiver);
        else if (call.form === 'static') owner[call.name].apply(owner, args);
        else if (call.form === 'constructor') Reflect.construct(owner, args);
        else owner.prototype[call.name].apply(receiver, args);
    };
    calls++;
    try {
        if (variantName === 'free') refused(name, call.body, invoke);
        else runs(name, invoke);
    } catch (e) {
        failures.push(name + ' threw ' + e);
    }
    if (!state.dropped) failures.push(name + ': the getter never ran');
    if (variant.check && !variant.check(receiver)) failures.push(name + ': the call did not run on intact data');
    if (state.cleanup) state.cleanup();
    collect();
}

surface.calls.forEach(function (call) {
    var key = call.namespace + '.' + call.native;
    if (!RECEIVERS[key]) {
        failures.push(key + ' has ' + call.name + ' reading inside an argument, but no receiver is made for it');
        return;
    }
    call.args.forEach(function (k, i) {
        var nested = call.nested.filter(function (n) { return n.slot === i; })[0];
        if (!nested && !PLAIN[k]) failures.push(call.body + ': no value for an argument of kind ' + k);
    });
    call.nested.forEach(function (n) {
        if (!NESTED[n.kind]) {
            failures.push(call.body + ': no argument made for the nested kind ' + n.kind);
            return;
        }
        Object.keys(NESTED[n.kind]).forEach(function (variantName) { callOnce(call, n.slot, n.kind, variantName); });
    });
});

// -- the functions written by hand ---------------------------------------------------------------

function renderBuffer(format) {
    var rb = new gfx.RenderBuffer();
    rb.init(dev, format, 16, 16);
    return rb;
}

// FrameBuffer.init: the targets of "colors", dropped by the getter of "depth".
(function () {
    var options = { colors: [texture(16), renderBuffer(GL.RGBA4)] };
    dropOnRead(options, 'depth', {}, function () {
        options.colors.length = 0;
        options.colors = null;
        return renderBuffer(GL.DEPTH16);
    });
    var fb = new gfx.FrameBuffer();
    var made = runs('FrameBuffer.init', function () { return fb.init(dev, 16, 16, options); });
    collect();
    dev.setFrameBuffer(fb);
    var complete = __gl.checkFramebufferStatus(GL.FRAMEBUFFER) === GL.FRAMEBUFFER_COMPLETE;
    dev.setFrameBuffer(null);
    check(made === true && complete, 'FrameBuffer.init keeps the targets a later option dropped');
    calls++;
})();

// EffectNative.init and EffectBase.setProperty: a texture list whose second element's getter drops
// the first.
function droppingTextures() {
    var list = [texture(4), null];
    return dropOnRead(list, 1, {}, function () { list[0] = null; return texture(4); });
}
(function () {
    var effect = new renderer.EffectNative();
    runs('EffectNative.init', function () {
        effect.init([{ _name: 'main', _passes: [{ _programName: 'flat', _properties: {
            tex: { name: 'tex', type: TEXTURE_2D_PROPERTY, size: 2, value: droppingTextures() } } }] }]);
    });
    collect();
    check(effect.getProperty('tex') !== null, 'EffectNative.init keeps the textures a later element dropped');
    runs('EffectBase.setProperty', function () { effect.setProperty('tex', droppingTextures(), -1, false); });
    collect();
    check(effect.getProperty('tex') !== null, 'EffectBase.setProperty keeps the textures a later element dropped');
    effect = null;
    collect();
    calls += 2;
})();

// spine.initSkeletonData: the pages, one dropped by the getter of the next.
(function () {
    var extra = new middleware.Texture2D();
    extra.setNativeTexture(texture(4));
    var pages = { extra: extra };
    extra = null;
    dropOnRead(pages, 'box.png', {}, function () { pages.extra = null; return page; });
    var data = runs('spine.initSkeletonData', function () {
        return spine.initSkeletonData('nested-pages', stageLib.BOX_JSON, stageLib.BOX_ATLAS, pages, 1);
    });
    check(data instanceof spine.SkeletonData, 'spine.initSkeletonData keeps the pages a later key dropped');
    spine.disposeSkeletonData('nested-pages');
    calls++;
})();

failures.forEach(function (f) { check(false, f); });
console.log('nested-freed: ' + surface.calls.length + ' generated functions, ' + calls + ' calls');
check(surface.calls.length > 0, 'the tables have functions that read inside their arguments');
console.log('PASS nested freed done');
})();
