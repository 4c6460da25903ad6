// Particles drawn after a restart of the script engine look as in a fresh process: emitters in
// node and in world space, moving for a few fixed steps, the whole frame read back.
(function () {
var frames = require('restart-frames.js');
var NAME = 'particles';
var run = frames.run(NAME);
require('render-kit.js');
var kit = renderKit;
var s = kit.world(4);
var material = kit.material();

// Square particles of `rgb` that move right at `speed` world units a second, without variance.
function emitter(at, positionType, rgb, speed) {
    var e = new middleware.ParticleSimulator();
    at.setAssembler(new renderer.CustomAssembler());
    e.bindNodeProxy(at);
    e.setEffect(material);
    e.updateUVs([0, 0, 1, 0, 0, 1, 1, 1]);
    e.positionType = positionType;
    e.life = 100;
    e.startSize = 6;
    e.endSize = -1;
    e.speed = speed;
    e.setStartColor(rgb[0], rgb[1], rgb[2], 255);
    e.setStartColorVar(0, 0, 0, 0);
    e.setEndColor(rgb[0], rgb[1], rgb[2], 255);
    e.setEndColorVar(0, 0, 0, 0);
    e.onEnable();
    return e;
}
var follower = emitter(s.nodes.node(1, 0, 'follower', 8, 8), 2, [255, 0, 0], 60);
var free = emitter(s.nodes.node(2, 0, 'free', 0, 0), 0, [0, 255, 0], 120);
for (var i = 0; i < 3; i++) {
    follower.emitParticle({ x: -20, y: 6 * i, z: 0 });
    free.emitParticle({ x: -24, y: -8 - 6 * i, z: 0 });
}
var count = 0, previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    s.flow.render(s.root, 0.016);
    if (++count !== 8) return;
    var pixels = frames.capture(64, 64);
    if (run === 0) frames.keep(NAME, 'emitters', pixels);
    else frames.compare(NAME, 'emitters', pixels, 2);
    frames.restartOrFinish(NAME);
};
})();
