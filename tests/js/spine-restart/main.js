// Skeletons alive across forceGC() and an engine restart: the shared skeleton data and frame
// caches end with the engine that registered them, the new engine starts empty and loads again.
// A counter in the writable folder tells the two runs apart.
var stageLib = require('spine-stage.js');
var fu = jsb.FileUtils.getInstance();
var counterFile = fu.getWritablePath() + 'spine-restarts.txt';
var run = fu.isFileExist(counterFile) ? Number(fu.getStringFromFile(counterFile)) : 0;
var stage = new stageLib.Stage();

function populate() {
    var data = stage.registerBox('box');
    var keep = [];
    for (var i = 0; i < 4; i++) {
        var anim = new spine.SkeletonAnimation();
        anim.initWithUUID('box');
        anim.setAnimation(0, i % 2 ? 'move' : 'spin', true);
        anim.setCompleteListenerNative(function () {});
        anim.setTrackEndListener(anim.getCurrent(), function () {});
        var util = new spine.RealTimeAttachUtil();
        anim.setAttachUtil(util);
        keep.push(stage.show(anim, 100 + 60 * i, 300));
        var cache = new spine.SkeletonCacheAnimation('box', i % 2 === 0);
        cache.setAnimation('move', true);
        cache.setAttachUtil(new spine.CacheModeAttachUtil());
        keep.push(stage.show(cache, 100 + 60 * i, 500));
    }
    var delegate = new spine.VertexEffectDelegate();
    delegate.initJitter(1, 1);
    keep[0].player.setVertexEffectDelegate(delegate);
    keep[0].player.setDebugBonesEnabled(true);
    // Objects only the collector can reach: skeleton parts, entries, effects, managers.
    (function () {
        var a = new spine.SkeletonAnimation();
        a.initWithUUID('box');
        a.findBone('arm');
        a.getSkeleton();
        a.setAnimation(0, 'move', false);
        spine.SkeletonDataMgr.getInstance();
        spine.SkeletonCacheMgr.getInstance().buildSkeletonCache('box');
        new spine.VertexEffectDelegate().initSwirlWithPow(10, 2);
    })();
    return { data: data, keep: keep };
}

var frames = 0;
var previousTick = window.gameTick;
if (run === 0) {
    var world = populate();
    window.gameTick = function (ms) {
        previousTick(ms);
        frames++;
        stage.render(1 / 60);
        if (frames === 3) forceGC();
        if (frames === 6) {
            check(world.keep[0].player.getDebugData() instanceof Float32Array, 'debug data is a Float32Array');
            fu.writeStringToFile('1', counterFile);
            __restartVM();
            check(true, 'the engine restarts with skeletons alive');
        }
    };
} else if (run === 1) {
    check(spine.retainSkeletonData('box') === undefined, 'after the restart no skeleton data is registered');
    var again = populate();
    check(again.data instanceof spine.SkeletonData, 'the skeleton data loads again');
    fu.writeStringToFile('2', counterFile);
    window.gameTick = function (ms) {
        previousTick(ms);
        frames++;
        stage.render(1 / 60);
        if (frames === 2) forceGC();
        if (frames === 4) {
            console.log('PASS spine restart done');
            close();
        }
    };
}
