// A game that misuses the renderer, render-scene, middleware, particle and hot-update classes
// as badly as a script can: objects a native part keeps (a scene's cameras, a camera's node, a
// simulator's effect and node, a texture's GPU page, the node memory, the render flow) dropped
// and collected while in use, then every bound function called on foreign receivers and with
// arguments of every wrong type (natives of other classes included). Nothing may crash; frames
// keep running afterwards.
var dev = gfx.Device.getInstance();
var templates = [{
    id: 1, name: 'solid',
    vert: 'attribute vec2 a_position; uniform mat4 pm_matViewProj; uniform mat4 pm_matWorld;' +
          'void main() { gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); }',
    frag: 'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }',
    defines: []
}];

function makeUnit(pool, index, count) {
    var u = {
        header: new Uint16Array([0, 1]), slots: new Uint16Array(count * 2), dirty: new Uint32Array(count),
        transform: new Float32Array(count * 10), local: new Float32Array(count * 16),
        world: new Float32Array(count * 16), parent: new Uint32Array(count * 2), zOrder: new Int32Array(count),
        cullingMask: new Uint32Array(count), opacity: new Uint8Array(count), is3D: new Uint8Array(count),
        proxies: new Float64Array(count), skew: new Float32Array(count * 2)
    };
    for (var i = 0; i < count; i++) {
        u.slots[i * 2 + 1] = 1;
        u.transform.set([i, i, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
        u.opacity[i] = 255;
        u.dirty[i] = 0x4 | 0x20 | 0x80;
        u.cullingMask[i] = 0xffffffff;
    }
    pool.updateCommonData(index, u.header, u.slots);
    pool.updateNodeData(index, u.dirty, u.transform, u.local, u.world, u.parent, u.zOrder,
                        u.cullingMask, u.opacity, u.is3D, u.proxies, u.skew);
    return u;
}

function makeTexture() {
    var page = new gfx.Texture2D();
    page.init(dev, { width: 4, height: 4, glInternalFormat: 0x1908, glFormat: 0x1908, glType: 0x1401,
                     minFilter: 1, magFilter: 1, mipFilter: -1, images: [new Uint8Array(64)] });
    return page;
}

function churn() {
    // Garbage enough for V8 to collect the dropped wrappers for real.
    var junk = [];
    for (var i = 0; i < 2000; i++) junk.push({ a: new Float32Array(16), b: 'x' + i });
    forceGC();
    forceGC();
    return junk.length;
}

var forward = new renderer.ForwardRenderer();
var scene = new renderer.Scene();
var keep = {};

// Everything that a native part holds is made inside a function whose locals die with it.
(function () {
    var pool = new renderer.NodeMemPool();
    var unit = makeUnit(pool, 0, 4);
    var flow = new renderer.RenderFlow(dev, null, null);
    var root = new renderer.NodeProxy(0, 0, 'root', 'root');
    var child = new renderer.NodeProxy(0, 1, 'child', 'child');
    unit.parent.set([0, 0], 2);
    child.notifyUpdateParent();
    var asm = new renderer.AssemblerBase();
    asm.setDirty(new Uint32Array([1]));
    child.setAssembler(asm);
    flow.render(root, 0.016);

    forward.init(dev, templates, makeTexture(), 64, 64);
    var camera = new renderer.Camera();
    camera.setNode({ _proxy: child });
    camera.setStages(['opaque']);
    camera.setColor(0, 0, 1, 1);
    scene.addCamera(camera);
    var light = new renderer.Light();
    light.setNode({ _proxy: root });
    light.setShadowType(1);
    scene.addLight(light);
    scene.setDebugCamera(camera);

    var effect = new renderer.EffectNative();
    var variant = new renderer.EffectVariant(effect);
    var ps = new middleware.ParticleSimulator();
    ps.setEffect(variant);
    ps.bindNodeProxy(child);
    ps.updateUVs([0, 0, 1, 0, 0, 1, 1, 1]);
    ps.life = 1;
    ps.emissionRate = 50;
    ps.totalParticles = 20;
    ps.reset();
    ps.setFinishedCallback(function () { throw new Error('finished callback throws'); });
    ps.setStopCallback(function () { return {}; });

    var tex = new middleware.Texture2D();
    tex.setNativeTexture(makeTexture());

    // Only the script objects the natives do not keep survive: the camera's node, the light's
    // node, the effect, the textures, the pool and the flow are all dropped here.
    keep.ps = ps;
    keep.tex = tex;
    keep.root = root;
})();
churn();

check(scene.getCameraCount() === 1 && scene.getCamera(0) !== null, 'the scene keeps its camera');
check(scene.getCamera(0).getNode() === null, 'a camera whose script node is gone has no script node');
forward.render(scene, 0.016);
forward.renderCamera(scene.getCamera(0), scene);
var page = keep.tex.getNativeTexture();
check(page instanceof gfx.Texture2D && page.getWidth() === 4, 'the middleware texture keeps its GPU page');
keep.ps.update(0.5);
keep.ps.render(0.5);
check(keep.ps.getParticleCount() >= 0, 'a simulator whose effect and node wrappers are gone still runs');
// The proxy keeps the node arrays it reads, so it stays whole after its pool went.
check(keep.root.isValid() === true && keep.root.getLocalMatrix().length === 16, 'a proxy outliving its pool answers');
keep.root.notifyUpdateParent();
keep.root.destroyImmediately();
keep.root.destroyImmediately();

// A fresh pool and flow after the old ones went.
var pool2 = new renderer.NodeMemPool();
var unit2 = makeUnit(pool2, 0, 2);
var flow2 = new renderer.RenderFlow(dev, null, null);
var root2 = new renderer.NodeProxy(0, 0, 'r2', 'r2');
flow2.render(root2, 0.016);
keep.ps.bindNodeProxy(root2);
keep.ps.update(0.1);
keep.ps.render(0.1);

// The shared middleware manager destroyed under a running simulator and a texture.
var mm = middleware.MiddlewareManager.getInstance();
mm.update(0.016);
middleware.MiddlewareManager.destroyInstance();
mm.update(0.016);
mm.render(0.016);
keep.ps.update(0.1);
keep.ps.render(0.1);
middleware.MiddlewareManager.getInstance().render(0.016);

// An event kept after its manager is dropped.
(function () {
    var am = new jsb.AssetsManager('', jsb.FileUtils.getInstance().getWritablePath() + 'abuse-store');
    am.setEventCallback(function (event) { keep.event = event; });
    am.checkUpdate();
    keep.manual = new jsb.EventAssetsManager('x', am, 3);
})();
churn();
check(keep.event instanceof jsb.EventAssetsManager && keep.event.getPercent() === 0 &&
      keep.event.getAssetsManagerEx() instanceof jsb.AssetsManager, 'a kept event still reaches its manager');
check(keep.manual.getPercent() === 0 && typeof keep.manual.getAssetsManagerEx().getState() === 'number',
      'an event made by the script still reaches its manager');

// Every bound function of these classes, on every kind of receiver, with every kind of argument.
var throwing = new Proxy({}, { get: function () { throw new Error('trap'); },
                               has: function () { throw new Error('trap'); } });
var getterThrows = {};
Object.defineProperty(getterThrows, 'x', { get: function () { throw new Error('getter'); } });
Object.defineProperty(getterThrows, 'length', { get: function () { throw new Error('getter'); } });
var values = [undefined, null, true, 0, -1, 4294967296, -1e300, NaN, Infinity, 'text', '', {}, [],
              [1, 2, 3], new Uint8Array(3), new Float32Array(1), new ArrayBuffer(8), throwing, getterThrows,
              { _proxy: 12 }, { _proxy: throwing }, Symbol('s'), 12345678901234567890n,
              function () { throw new Error('callback throws'); },
              // Objects of other native classes, where a binding wants one of its own.
              new renderer.Camera(), new renderer.Scene(), new renderer.View(), new middleware.Texture2D(),
              new gfx.FrameBuffer(), new gfx.IndexBuffer(), dev, __gl.createTexture(), new jsb.Manifest(),
              new JavaScriptObjCBridge(), jsb.FileUtils.getInstance(),
              // A native of one class behind another class's prototype.
              Reflect.construct(renderer.Camera, [], renderer.Scene),
              Reflect.construct(renderer.Scene, [], middleware.ParticleSimulator)];

function collectClasses() {
    var out = [];
    [['renderer', renderer], ['middleware', middleware], ['jsb', jsb]].forEach(function (pair) {
        Object.getOwnPropertyNames(pair[1]).forEach(function (name) {
            var C = pair[1][name];
            if (typeof C !== 'function' || !C.prototype) return;
            if (pair[0] === 'jsb' && ['AssetsManager', 'EventAssetsManager', 'Manifest'].indexOf(name) < 0) return;
            out.push({ name: pair[0] + '.' + name, C: C });
        });
    });
    return out;
}

var classes = collectClasses();
check(classes.length >= 15, 'classes to abuse: ' + classes.map(function (c) { return c.name; }).join(' '));
var instances = [];
classes.forEach(function (c) {
    // Construction with nothing, and with each wrong value.
    [[], [1, 2, 3, 4, 5]].concat(values.map(function (v) { return [v, v, v, v, v]; })).forEach(function (args) {
        try {
            var made = Reflect.construct(c.C, args);
            if (args.length === 0) instances.push(made);
        } catch (e) { /* a refused construction may throw */ }
    });
    try { c.C(); } catch (e) { /* a call without new may throw */ }
});
// Receivers: real ones of every class; a foreign receiver is refused before any argument is
// read, so it gets two calls, while a receiver of the function's own class gets every argument list.
var reals = instances.concat([keep.ps, keep.tex, scene, forward, flow2, root2, pool2, mm, keep.manual]);
var foreign = [{}, Object.create(renderer.Camera.prototype), renderer.Scene.prototype, keep.manual, scene];
var skip = ['constructor', 'destroyInstance', 'ctor', 'prototype', 'extend', 'length', 'name'];
var calls = 0;
function abuse(fn, recv, lists) {
    lists.forEach(function (args) {
        try { fn.apply(recv, args); } catch (e) { /* a throwing argument may throw */ }
        calls++;
    });
}
var argLists = values.map(function (v, k) {
    var args = [];
    for (var i = 0; i < k % 6; i++) args.push(values[(k + i * 7) % values.length]);
    return args;
});
values.forEach(function (v) {
    if (v !== null && typeof v === 'object' && Object.getPrototypeOf(Object.getPrototypeOf(v) || {}) !== null &&
        !ArrayBuffer.isView(v) && !(v instanceof ArrayBuffer) && !Array.isArray(v)) {
        argLists.push([v], [v, v], [v, 0, v], [v, v, v, v, v]);
    }
});
classes.forEach(function (c) {
    [c.C.prototype, c.C].forEach(function (holder) {
        Object.getOwnPropertyNames(holder).forEach(function (name) {
            if (skip.indexOf(name) >= 0) return;
            var desc = Object.getOwnPropertyDescriptor(holder, name);
            [desc.value, desc.get, desc.set].forEach(function (fn) {
                if (typeof fn !== 'function') return;
                if (holder === c.C) {
                    abuse(fn, c.C, argLists);
                    return;
                }
                reals.forEach(function (recv) {
                    if (recv instanceof c.C) abuse(fn, recv, argLists);
                });
                foreign.forEach(function (recv) { abuse(fn, recv, [[], argLists[5]]); });
            });
        });
    });
    churn();
});
check(calls > 1000, 'abuse: every call on every receiver returned (' + calls + ' calls)');

instances = null;
reals = null;
churn();
var frames = 0;
requestAnimationFrame(function frame() {
    frames++;
    forward.render(scene, 0.016);
    flow2.render(root2, 0.016);
    keep.ps.update(0.016);
    keep.ps.render(0.016);
    middleware.MiddlewareManager.getInstance().update(0.016);
    middleware.MiddlewareManager.getInstance().render(0.016);
    churn();
    if (frames === 4) {
        console.log('PASS abuse done');
        return;
    }
    requestAnimationFrame(frame);
});
