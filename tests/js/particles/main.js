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

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 3) {
        jsb.garbageCollect();
        check(one.getParticleCount() === 0 && ps.totalParticles === 5, 'emitters the game keeps survive collection');
        console.log('PASS frame 3 done');
    }
};
