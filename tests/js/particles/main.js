// The particle emitter class of `middleware` as a game drives it: properties, the run state,
// one-off emission, callbacks, script subclasses, and misuse that reports instead of throwing.
var PS = middleware.ParticleSimulator;
check(typeof PS === 'function', 'middleware.ParticleSimulator is installed');

var ps = new PS();
check(ps.positionType === 0 && ps.duration === -1 && ps.aspectRatio === 1 && ps.totalParticles === 0 &&
      ps.rotationIsDir === false && ps.emitterMode === 0, 'new emitters start from the defaults');

var floats = ['emissionRate', 'duration', 'life', 'lifeVar', 'startSize', 'startSizeVar', 'endSize', 'endSizeVar',
              'startSpin', 'startSpinVar', 'endSpin', 'endSpinVar', 'angle', 'angleVar', 'speed', 'speedVar',
              'radialAccel', 'radialAccelVar', 'tangentialAccel', 'tangentialAccelVar', 'startRadius',
              'startRadiusVar', 'endRadius', 'endRadiusVar', 'rotatePerS', 'rotatePerSVar', 'aspectRatio'];
var allRead = true;
floats.forEach(function (name, i) {
    ps[name] = i + 0.5;
    allRead = allRead && ps[name] === i + 0.5;
});
check(allRead, 'every float property reads back what was written');

ps.totalParticles = Math.pow(2, 32) + 5;
check(ps.totalParticles === 5, 'totalParticles 2^32 + 5 reads back its low 32 bits: ' + ps.totalParticles);
ps.positionType = 2;
ps.positionType = 'free';
check(ps.positionType === 2, 'a string positionType is rejected and the old value kept');
ps.rotationIsDir = 'yes';
check(ps.rotationIsDir === true, 'a non-empty string sets rotationIsDir');

// One-off emission needs an origin with numeric x, y and z.
var one = new PS();
one.life = 10;
one.emitParticle({ x: 1, y: 2 });
check(one.getParticleCount() === 0, 'emitParticle without z emits nothing');
one.emitParticle({ x: 1, y: 2, z: 0 });
one.emitParticle({ x: 3, y: 4, z: 0 });
check(one.getParticleCount() === 2, 'emitParticle emits one particle per call');
check(one.active() === false, 'a new emitter is idle');
one.reset();
check(one.active() === true && one.getParticleCount() === 0, 'reset starts emitting and clears the particles');
one.stop();
check(one.active() === false, 'stop ends emission');

// Setters that take nothing to hold, the texture frame, the callbacks.
check(ps.setEffect(null) === undefined && ps.bindNodeProxy(undefined) === undefined,
      'setEffect(null) and bindNodeProxy(undefined) are accepted');
ps.updateUVs([0, 0, 1, 0, 0, 1, 1]);
ps.updateUVs([0, 0, 1, 0, 0, 1, 1, 1]);
ps.setGravity(0, -10, 0);
ps.setSourcePos(1, 2, 3);
ps.setPosVar(1, 1, 0);
ps.setStartColor(255, 0, 0, 255);
ps.setStartColorVar(0, 0, 0, 0);
ps.setEndColor(0, 0, 255, 0);
ps.setEndColorVar(0, 0, 0, 0);
ps.setFinishedCallback(function () {});
ps.setFinishedCallback(3);
ps.setStopCallback(function () {});
ps.setStopCallback(null);
ps.update(0.016);
ps.render(0.016);  // no node, material or manager: nothing to do
check(ps.getParticleCount() === 0, 'render without a node does nothing');
ps.onEnable();
ps.onDisable();

// Misuse: an error line, nothing changed, the game goes on.
ps.setGravity(1, 2);
ps.setGravity('a', 1, 2);
ps.setStartColor(1, 2, 3, 'x');
PS.prototype.reset.call({});
ps.setEffect({});
ps.bindNodeProxy(ps);

// Script subclasses: `extends` and ctor on a plain object both get the native part.
class Fountain extends PS {
    _ctor(rate) { this.emissionRate = rate; }
}
var fountain = new Fountain(25);
check(fountain.emissionRate === 25 && fountain.aspectRatio === 1, 'a subclass runs its _ctor with the arguments');
var made = Object.create(PS.prototype);
made.ctor();
made.life = 3;
check(made.life === 3, 'ctor gives a plain object its native part');

// Emitters the game drops are collected with their callbacks.
for (var i = 0; i < 50; ++i) {
    var temp = new PS();
    temp.setFinishedCallback(function () { return temp; });
    temp.emitParticle({ x: 0, y: 0, z: 0 });
}
temp = null;
jsb.garbageCollect();

// Emitters stepped by the render flow's frame: the middleware manager renders them into the
// node's custom assembler, and their callbacks run with the emitter as `this`.
var NEEDS_LOCAL = 0x4, NEEDS_OPACITY = 0x20, DRAW = 0x80;
var pool = new renderer.NodeMemPool();
var unit = {
    header: new Uint16Array([0, 1]), slots: new Uint16Array([0, 1]), dirty: new Uint32Array([NEEDS_LOCAL | NEEDS_OPACITY | DRAW]),
    transform: new Float32Array([0, 0, 0, 0, 0, 0, 1, 1, 1, 1]), local: new Float32Array(16), world: new Float32Array(16),
    parent: new Uint32Array([0xFFFFFFFF, 0xFFFFFFFF]), zOrder: new Int32Array(1), cullingMask: new Uint32Array([1]),
    opacity: new Uint8Array([255]), is3D: new Uint8Array(1), proxies: new Float64Array(1), skew: new Float32Array(2)
};
pool.updateCommonData(0, unit.header, unit.slots);
pool.updateNodeData(0, unit.dirty, unit.transform, unit.local, unit.world, unit.parent, unit.zOrder,
                    unit.cullingMask, unit.opacity, unit.is3D, unit.proxies, unit.skew);
var flow = new renderer.RenderFlow(gfx.Device.getInstance(), null, null);
var node = new renderer.NodeProxy(0, 0, 'emitter', 'emitter');
var assembler = new renderer.CustomAssembler();
node.setAssembler(assembler);
var material = new renderer.EffectVariant();

var finished = { calls: 0, self: null }, cleared = 0, stops = 0;
function drawable(emitter) {
    emitter.bindNodeProxy(node);
    emitter.setEffect(material);
    emitter.updateUVs([0, 0, 1, 0, 0, 1, 1, 1]);
    emitter.life = 0.05;
    emitter.onEnable();
    return emitter;
}
var finishing = drawable(new PS());
finishing.setFinishedCallback(function () { finished.calls++; finished.self = this; });
finishing.reset();
finishing.emitParticle({ x: 0, y: 0, z: 0 });
finishing.stop();  // finishes once that particle has died
var silent = drawable(new PS());
silent.setFinishedCallback(function () { cleared++; });
silent.setFinishedCallback(3);
silent.reset();
silent.stop();
var stopping = drawable(new PS());
stopping.duration = 0.02;
stopping.emissionRate = 100;
stopping.totalParticles = 10;
stopping.setStopCallback(function () { stops++; if (stops === 2) this.stop(); });
stopping.setFinishedCallback(function () { throw new Error('thrown by a finished callback'); });
stopping.reset();

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    flow.render(node, 0.016);
    if (frames === 3) {
        jsb.garbageCollect();
        check(one.getParticleCount() === 0 && ps.totalParticles === 5, 'emitters the game keeps survive collection');
    }
    if (frames === 10) {
        check(finished.calls === 1 && finished.self === finishing,
              'the finished callback ran once, on its emitter: ' + finished.calls);
        check(cleared === 0, 'setFinishedCallback(3) cleared the callback');
        check(stops === 2 && !stopping.active(), 'a stop callback that stops its emitter ran twice: ' + stops);
        check(finishing.getParticleCount() === 0 && stopping.getParticleCount() === 0,
              'the frames aged and removed the particles');
        console.log('PASS frame 10 done');
    }
};
