// Spine skeletons as a game drives them through the `spine` namespace: shared skeleton data and
// its user counts, animations with their listeners over frames, skins and attachments, pixels
// where the pose puts them, a cached copy that matches the real-time one, nodes attached to
// bones, vertex effects, and collection with skeletons alive.
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();
var C = stageLib.COLORS;
var BLACK = [0, 0, 0];

check(typeof spine.SkeletonAnimation === 'function' && typeof spine.SkeletonCacheAnimation === 'function' &&
      typeof spine.VertexEffectDelegate === 'function' && typeof spine.initSkeletonData === 'function',
      'the spine classes and functions are installed');

// The renderer's class is installed as "Skeleton", then the runtime skeleton's class takes the
// name: the renderer's functions reach scripts through SkeletonAnimation's prototype chain.
var rendererProto = Object.getPrototypeOf(spine.SkeletonAnimation.prototype);
check(spine.Skeleton.prototype.getSkeleton === undefined && spine.Skeleton.prototype.setDebugBonesEnabled === undefined,
      'spine.Skeleton is the runtime skeleton class');
check(rendererProto.hasOwnProperty('getSkeleton') && rendererProto.hasOwnProperty('setVertexEffectDelegate') &&
      !spine.SkeletonAnimation.prototype.hasOwnProperty('getSkeleton'),
      "the renderer's functions are one level up from SkeletonAnimation's");
var classes = Object.keys(spine).filter(function (k) { return typeof spine[k] === 'function'; });
check(classes.length === 59 + 4, '59 classes and 4 functions on spine: ' + classes.length);
check(new spine.RealTimeAttachUtil().associateAttachedNode === spine.AttachUtilBase.prototype.associateAttachedNode &&
      new spine.CacheModeAttachUtil() instanceof spine.AttachUtilBase, 'the attach utilities share their base');

// --- shared skeleton data and its users ----------------------------------------------------
var released = [];
var dataMgr = spine.SkeletonDataMgr.getInstance();
check(dataMgr === spine.SkeletonDataMgr.getInstance(), 'getInstance gives one script object');
dataMgr.setDestroyCallback(function (index) { released.push(index); });
var data = stage.registerBox('box');
check(data instanceof spine.SkeletonData, 'initSkeletonData gives the skeleton data');
check(stage.registerBox('box') === data, 'a second initSkeletonData gives the same data object');
spine.disposeSkeletonData('box'); // the second registration's user

var counted = stage.registerBox('counted');
check(spine.retainSkeletonData('counted') === counted, 'retainSkeletonData gives the data and adds a user');
spine.disposeSkeletonData('counted');
check(released.length === 0, 'no texture is released while the data has a user left');
spine.disposeSkeletonData('counted');
check(released.join() === '7', 'the last user gone, each texture index is released once: ' + released.join());
check(spine.retainSkeletonData('counted') === undefined, 'released data is gone');
spine.disposeSkeletonData('counted');

// --- a skeleton in its setup pose: regions where they belong ---------------------------------
var still = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(still, 'box');
var stillNode = stage.show(still, 150, 400);

// --- animations and their listeners over frames ----------------------------------------------
var animation = new spine.SkeletonAnimation();
animation.initWithUUID('box');
stage.show(animation, 450, 700);
// Frames are 1/64 s apart, which floats hold exactly.
var DT = 1 / 64;
var records = [];
var frame = 0;
var move = null, spin = null;
function nameOf(entry) {
    return entry === move ? 'move' : entry === spin ? 'spin' : entry instanceof spine.TrackEntry ? 'entry' : '?';
}
// The listener calls since the last look, named now that every entry is known.
function events() {
    var out = records.map(function (r) {
        return r.frame + ' ' + r.kind + ' ' + nameOf(r.entry) + (r.event ? (r.event instanceof spine.Event ? ' event' : ' ?') : '');
    });
    records.length = 0;
    return out.join();
}
var thisOk = true;
function log(kind) {
    return function (entry, event) {
        thisOk = thisOk && this === animation;
        records.push({ frame: frame, kind: kind, entry: entry, event: event });
    };
}
['Start', 'Interrupt', 'End', 'Dispose', 'Event'].forEach(function (kind) {
    animation['set' + kind + 'Listener'](log(kind.toLowerCase()));
});
animation.setCompleteListenerNative(log('complete'));
move = animation.setAnimation(0, 'move', false);
check(move instanceof spine.TrackEntry, 'setAnimation gives the track entry');
check(animation.getCurrent() === move && animation.getCurrent(0) === move, 'getCurrent without an argument is track 0');
check(animation.findAnimation('move') instanceof spine.Animation && animation.findAnimation('nope') === null,
      'findAnimation by name');
check(animation.getState() instanceof spine.AnimationState, 'getState gives the animation state');
var entryEvents = [];
animation.setTrackCompleteListenerNative(move, function (entry) { entryEvents.push(frame + ' complete ' + (entry === move)); });
animation.setTrackDisposeListener(move, function (entry) { entryEvents.push(frame + ' dispose ' + (entry === move)); });

// --- skins, attachments, bones ---------------------------------------------------------------
var dressed = new spine.SkeletonAnimation();
dressed.initWithUUID('box');
stage.show(dressed, 150, 900);
dressed.setSkin('alt');
dressed.setAttachment('arm', null);  // the text "null": no such attachment, the slot is cleared
check(dressed.findBone('arm') instanceof spine.Bone && dressed.findBone('nope') === null, 'findBone by name');
check(dressed.findBone('arm') === dressed.findBone('arm'), 'one script object per bone');
check(dressed.getSkeleton() instanceof spine.Skeleton, 'getSkeleton gives the runtime skeleton');

// --- a cached copy of a live skeleton, and nodes on the live one's bones ----------------------
// Nodes a quarter pixel off the pixel grid, so that no region edge falls on a pixel centre.
var live = new spine.SkeletonAnimation();
live.initWithUUID('box');
var liveNode = stage.show(live, 150.25, 200.25);
live.setAnimation(0, 'move', true);
var cached = new spine.SkeletonCacheAnimation('box', true);
var cachedNode = stage.show(cached, 450.25, 200.25);
cached.setAnimation('move', true);
var tree = stage.addNode(liveNode, 'ATTACHED_NODE_TREE');
var rootBone = stage.addNode(tree, 'ATTACHED_NODE:root');
var bodyBone = stage.addNode(rootBone, 'ATTACHED_NODE:body');
var armBone = stage.addNode(bodyBone, 'ATTACHED_NODE:arm');
var attach = new spine.RealTimeAttachUtil();
var frameCount = 0;

// --- vertex effects --------------------------------------------------------------------------
var jittered = new spine.SkeletonAnimation();
jittered.initWithUUID('box');
stage.show(jittered, 450, 1000);
var jitter = new spine.VertexEffectDelegate();
check(jitter.getEffectType() === 'none', 'a new effect delegate holds no effect');
var jitterEffect = jitter.initJitter(3, 3);
check(jitter.getEffectType() === 'jitter' && jitter.getSwirlVertexEffect() === null &&
      jitter.getJitterVertexEffect() === jitterEffect && jitter.getVertexEffect() === jitterEffect,
      'initJitter holds a jitter effect');
jittered.setVertexEffectDelegate(jitter);
var swirled = new spine.SkeletonAnimation();
swirled.initWithUUID('box');
stage.show(swirled, 150, 1200);
var swirl = new spine.VertexEffectDelegate();
var swirlEffect = swirl.initSwirlWithPowOut(40, 2);
check(swirlEffect instanceof spine.SwirlVertexEffect && swirl.getEffectType() === 'swirl' &&
      swirl.getVertexEffect() === swirlEffect && swirl.getJitterVertexEffect() === null,
      'initSwirlWithPowOut holds a swirl effect');
swirled.setVertexEffectDelegate(swirl);

// Skeletons the game drops are collected while others play.
(function () {
    for (var i = 0; i < 20; i++) {
        var temp = new spine.SkeletonAnimation();
        temp.initWithUUID('box');
        temp.setAnimation(0, 'spin', true);
        temp.setStartListener(function () { return temp; });
    }
})();
jsb.garbageCollect();

var jitterOk = true;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frame++;
    if (frame === 2) {
        attach.associateAttachedNode(live.getSkeleton(), liveNode._proxy);
        live.setAttachUtil(attach);
    }
    stage.render(DT);

    if (frame === 1) {
        // The setup pose, node at (150, 400): red around x -20, the green mesh at 0, blue at 20,
        // white at 30; nothing between them.
        check(stage.is(130, 400, C.red) && stage.is(150, 400, C.green) && stage.is(170, 400, C.blue) &&
              stage.is(180, 400, C.white) && stage.is(140, 400, BLACK) && stage.is(190, 400, BLACK),
              'the regions and the mesh of a skeleton are drawn where its pose says: ' +
              [stage.pixel(130, 400), stage.pixel(150, 400), stage.pixel(170, 400), stage.pixel(180, 400)].join(' | '));
        // The alternative skin shows green in the back slot; the arm was cleared.
        check(stage.is(130, 900, C.green) && stage.is(170, 900, BLACK), 'setSkin and setAttachment change what is drawn');
        var debugless = still.getDebugData();
        check(debugless === null, 'no debug data until asked for');
    }
    // Jitter of 3 never moves a 10-wide region's centre off it nor its colour 9 pixels out.
    if (frame <= 10) {
        jitterOk = jitterOk && stage.is(430, 1000, C.red) && stage.is(470, 1000, C.blue) && stage.is(439, 1000, BLACK);
    }
    if (frame === 10) {
        check(jitterOk, 'jitter keeps within its bounds over frames');
        // A swirl whose angle is 0 leaves the regions where they are.
        check(stage.is(130, 1200, C.red) && stage.is(170, 1200, C.blue), 'a swirl of angle 0 moves nothing');
        swirl.clear();
        check(swirl.getEffectType() === 'none' && swirl.getVertexEffect() === null, 'clear drops the effect');
    }
    if (frame === 11) check(stage.is(130, 1200, C.red), 'after clear the skeleton is drawn plainly again');

    if (frame === 16) {
        // A quarter second: the live skeleton at 0.25 s; the cache's frame 14, the pose after 15
        // steps of 1/60 s.
        var differences = 0, drawn = 0;
        for (var x = 110; x < 200; x++) {
            for (var y = 195; y <= 205; y += 5) {
                var a = stage.pixel(x, y), b = stage.pixel(x + 300, y);
                if (a.join() !== b.join()) differences++;
                if (a.join() !== BLACK.join()) drawn++;
            }
        }
        check(drawn > 60 && differences === 0,
              'the cached copy draws what the real-time skeleton draws (' + drawn + ' drawn, ' + differences + ' different)');
        // The attached nodes follow the bones: body at 30 * 0.25 from the node, the arm 20 further.
        var armWorld = armBone.world(), bodyWorld = bodyBone.world();
        check(Math.abs(bodyWorld[12] - 157.75) < 0.01 && Math.abs(armWorld[12] - 177.75) < 0.01 &&
              Math.abs(armWorld[13] - 200.25) < 0.01,
              'nodes attached to bones follow them: body ' + bodyWorld[12] + ', arm ' + armWorld[12] + ',' + armWorld[13]);
        forceGC();
    }

    if (frame === 40) {
        // Start at once, the event at 0.5 s (frame 32), complete at 1 s (frame 64).
        var first = events();
        check(first === '0 start move,32 event move event', 'start, then the event half a second later: ' + first);
    }
    if (frame === 66) {
        var completed = events();
        check(completed === '64 complete move' && entryEvents.join() === '64 complete true',
              'complete at the end, for the entry and for all: ' + completed + ' / ' + entryEvents.join());
        spin = animation.setAnimation(0, 'spin', false);
        var switched = events();
        check(switched === '66 interrupt move,66 start spin', 'a new animation interrupts the old one: ' + switched);
    }
    if (frame === 70) {
        var ended = events();
        check(ended === '67 end move,67 dispose move' || ended === '68 end move,68 dispose move',
              'the old entry ends and is disposed once the mix is over: ' + ended);
        check(/^6[78] dispose true$/.test(entryEvents[1]), 'and its own dispose listener runs: ' + entryEvents.join());
        check(thisOk, 'listeners are called with the animation as this');
        check(animation.setAnimation(0, 'nope', false) === null, 'an unknown animation gives null');
        check(animation.getCurrent() === spin, 'and the current animation goes on');
    }
    if (frame === 72) {
        spine.SkeletonAnimation.setGlobalTimeScale(0);
        var before = bodyBone.world()[12];
        stage.render(DT);
        check(bodyBone.world()[12] === before, 'a global time scale of 0 freezes every animation');
        spine.SkeletonAnimation.setGlobalTimeScale(1);
        forceGC();
        console.log('PASS spine engine done');
    }
};
