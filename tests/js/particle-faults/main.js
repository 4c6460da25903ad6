// Particle emitters as a game mixes them: a world-space emitter drawn right after one that moves
// with its node, with the same material; ctor on an emitter that already has its native part;
// and one-off emission from script without end.
require('render-kit.js');
var kit = renderKit;
var PS = middleware.ParticleSimulator;
var s = kit.world(4);
var n = s.nodes, flow = s.flow, root = s.root;
var shared = kit.material();

// One square particle of `rgb`, living long enough for the test, on node `at`.
function emitter(at, positionType, rgb) {
    var e = new PS();
    var assembler = new renderer.CustomAssembler();
    at.setAssembler(assembler);
    e.bindNodeProxy(at);
    e.setEffect(shared);
    e.updateUVs([0, 0, 1, 0, 0, 1, 1, 1]);
    e.positionType = positionType;
    e.life = 100;
    e.startSize = 8;
    e.endSize = -1;
    e.setStartColor(rgb[0], rgb[1], rgb[2], 255);
    e.setStartColorVar(0, 0, 0, 0);
    e.setEndColor(rgb[0], rgb[1], rgb[2], 255);
    e.setEndColorVar(0, 0, 0, 0);
    e.onEnable();
    e.reset();
    return e;
}
// First a particle drawn with its node's matrix (node at 16, 0), then one in world space at
// (-16, 0): the second must not take the first one's matrix.
var follower = emitter(n.node(1, 0, 'follower', 16, 0), 2, [255, 0, 0]);
var free = emitter(n.node(2, 0, 'free', 0, 0), 0, [0, 255, 0]);

// ctor on an emitter that has its native part gives it a new one with the defaults.
var again = new PS();
again.life = 5;
again.emitParticle({ x: 0, y: 0, z: 0 });
again.ctor();
check(again.life === 0 && again.getParticleCount() === 0 && again.aspectRatio === 1,
      'ctor makes a new emitter with the defaults: life ' + again.life + ', ' + again.getParticleCount() + ' particles');
class Burst extends PS {
    _ctor(rate) { this.emissionRate = rate || 7; }
}
var burst = new Burst(3);
burst.ctor(9);
check(burst.emissionRate === 9, 'ctor runs the subclass\'s _ctor on the new emitter');
PS.prototype.ctor.call(root);
check(root.isValid(), 'ctor on an object of another class changes nothing');

// One-off emission from script stops at the emitter's limit of live particles.
var flood = new PS();
flood.life = 100;
for (var i = 0; i < 140000; i++) flood.emitParticle({ x: 0, y: 0, z: 0 });
check(flood.getParticleCount() === 131072, 'emitParticle keeps at most 131072 particles: ' + flood.getParticleCount());
flood = null;

kit.frames([
    function () {
        free.emitParticle({ x: -16, y: 0, z: 0 });
        follower.emitParticle({ x: 0, y: 0, z: 0 });
        flow.render(root, 0.016);
    },
    function () {
        flow.render(root, 0.016);
        kit.expectColor(16, 0, [255, 0, 0], 'the particle that moves with its node');
        kit.expectColor(-16, 0, [0, 255, 0], 'the world-space particle after it');
        kit.expectColor(0, 0, [0, 0, 0], 'nothing where the world particle would land with the other matrix');
        jsb.garbageCollect();
    }
], 'particle faults done');
