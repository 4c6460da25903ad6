// A Spine game drawn after a restart of the script engine looks as in a fresh process: a
// real-time skeleton and two cache players (one sharing its recorder) played for a few fixed
// steps, the whole frame read back.
(function () {
var frames = require('restart-frames.js');
var NAME = 'spine';
var run = frames.run(NAME);
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();
stage.registerBox('box');
var anim = new spine.SkeletonAnimation();
anim.initWithUUID('box');
anim.setAnimation(0, 'spin', true);
stage.show(anim, 60, 100);
var shared = new spine.SkeletonCacheAnimation('box', true);
shared.setAnimation('move', true);
stage.show(shared, 60, 40);
var own = new spine.SkeletonCacheAnimation('box', false);
own.setAnimation('spin', true);
stage.show(own, 160, 100);
var count = 0, previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    stage.render(1 / 60);
    if (++count !== 8) return;
    var pixels = frames.capture(240, 160);
    if (run === 0) frames.keep(NAME, 'skeletons', pixels);
    else frames.compare(NAME, 'skeletons', pixels, 2);
    frames.restartOrFinish(NAME);
};
})();
