// gfx.Device.destroy() while things hold the device: a renderer that drew with it, a call whose
// argument getter destroys it half way, a renderer's set-up whose template destroys it. The
// device lives as long as anything holds it: its script object is cut loose, its holders refuse
// to work with a log line, a call whose conversions cut it loose refuses it (the binding looks its
// receiver and object arguments up again before the call), and a new device serves from then on.
// Under the sanitizers no freed memory is read.
var templates = [{
    id: 1, name: 'solid',
    vert: 'attribute vec2 a_position; uniform mat4 pm_matViewProj; uniform mat4 pm_matWorld;' +
          'void main() { gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); }',
    frag: 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }',
    defines: []
}];
function churn() {
    var junk = [];
    for (var i = 0; i < 2000; i++) junk.push({ a: new Float32Array(16), b: 'x' + i });
    forceGC();
    forceGC();
    return junk.length;
}
function rendererFor(dev) {
    var fr = new renderer.ForwardRenderer();
    fr.init(dev, templates, null, 64, 64);
    return fr;
}

// 1. A renderer keeps drawing after the device it was set up with is destroyed.
var dev = gfx.Device.getInstance();
var fr = rendererFor(dev);
var scene = new renderer.Scene();
fr.render(scene, 0.016);
gfx.Device.destroy();
churn();
fr.render(scene, 0.016);
fr.renderCamera(null, scene);
check(dev.getDrawCalls() === undefined, 'the destroyed device\'s script object is cut loose');
var dev2 = gfx.Device.getInstance();
check(dev2 !== dev && dev2.getDrawCalls() === 0, 'a new device serves afterwards');

// 2. A getter destroys the device while clear() reads its options.
dev2.clear({ get color() { gfx.Device.destroy(); return [1, 1, 1, 1]; }, depth: 1 });
churn();
check(dev2.getDrawCalls() === undefined, 'the device ended by the getter is cut loose after the call');

// 3. A template getter destroys the device while ForwardRenderer#init reads the templates.
var dev3 = gfx.Device.getInstance();
var tricky = [{ id: 2, get name() { gfx.Device.destroy(); return 'tricky'; }, vert: templates[0].vert,
                frag: templates[0].frag, defines: [] }];
var fr3 = new renderer.ForwardRenderer();
check(fr3.init(dev3, tricky, null, 64, 64) === undefined, 'a renderer is not set up with a device destroyed during init');
fr3.render(scene, 0.016);
churn();

// 4. A render flow that holds the device keeps working (without drawing) after it is destroyed.
var dev4 = gfx.Device.getInstance();
var fr4 = rendererFor(dev4);
var flow = new renderer.RenderFlow(dev4, scene, fr4);
gfx.Device.destroy();
dev4 = null;
churn();
fr4.render(scene, 0.016);
flow = null;
fr4 = null;
churn();

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    if (++frames === 3) {
        var fresh = gfx.Device.getInstance();
        var ok = rendererFor(fresh);
        ok.render(scene, 0.016);
        check(fresh.getDrawCalls() === 0, 'frames go on with a fresh device');
        console.log('PASS device lifetime done');
    }
};
