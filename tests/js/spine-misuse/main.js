// Misuse of the `spine` classes and functions from script: wrong argument counts and kinds,
// missing and damaged files, unknown names, null objects, calls after destroy and on objects
// without native part, listeners that throw or destroy what calls them. Every case reports or
// does nothing; the game goes on.
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();

function quiet(fn) {
    try { return { value: fn() }; } catch (e) { return { error: String(e) }; }
}
function noThrow(name, fn) {
    var r = quiet(fn);
    check(!('error' in r), name + (r.error ? ': ' + r.error : ''));
    return r.value;
}

// --- the hand-written functions ----------------------------------------------------------------
noThrow('initSkeletonData without arguments reports', function () { return spine.initSkeletonData(); });
noThrow('bad textures report', function () {
    return spine.initSkeletonData('bad', stageLib.BOX_JSON, stageLib.BOX_ATLAS, { 'box.png': {} }, 1);
});
noThrow('a texture map that is no object reports', function () {
    return spine.initSkeletonData('bad', stageLib.BOX_JSON, stageLib.BOX_ATLAS, 5, 1);
});
noThrow('a bad scale reports', function () {
    return spine.initSkeletonData('bad', stageLib.BOX_JSON, stageLib.BOX_ATLAS, { 'box.png': stage.page }, 'big');
});
check(spine.initSkeletonData('missing', 'hero.skel', stageLib.BOX_ATLAS, {}, 1) === undefined &&
      spine.retainSkeletonData('missing') === undefined, 'a .skel file that does not exist gives nothing');
check(spine.initSkeletonData('garbage', 'garbage', stageLib.BOX_ATLAS, {}, 1) === undefined &&
      spine.initSkeletonData('orphan', '{"bones":[{"name":"a"},{"name":"b","parent":"zz"}]}', '', {}, 1) === undefined &&
      spine.initSkeletonData('lost', '{"slots":[{"name":"s","bone":"nobone"}]}', '', {}, 1) === undefined,
      'damaged JSON gives nothing');
check(spine.initSkeletonData('json.bin', 'damaged.json.bin', stageLib.BOX_ATLAS, {}, 1) === undefined,
      'a damaged binary file (read as binary for its .bin suffix) gives nothing');
check(spine.initSkeletonData('skel.json', 'damaged.skel.json', stageLib.BOX_ATLAS, {}, 1) === undefined,
      'a name ending in .json is JSON text, and that text is no skeleton');
var noAtlas = spine.initSkeletonData('no atlas', stageLib.BOX_JSON, 'this is no atlas', {}, 1);
check(noAtlas instanceof spine.SkeletonData, 'a wrong atlas gives data without regions');
noThrow('initSkeletonRenderer with an object of no renderer reports', function () {
    return spine.initSkeletonRenderer({}, 'box');
});
noThrow('initSkeletonRenderer with too few arguments reports', function () { return spine.initSkeletonRenderer(); });
noThrow('retain and dispose of unknown uuids do nothing', function () {
    spine.disposeSkeletonData('never');
    return spine.retainSkeletonData('never');
});
var data = stage.registerBox('box');

// --- renderer and animation objects --------------------------------------------------------------
var anim = new spine.SkeletonAnimation();
check(anim.setAnimation(0, 'move', true) === null && anim.getCurrent() === null && anim.getState() === null,
      'an animation without skeleton data plays nothing');
anim.initWithUUID('never registered');
anim.initialize();
check(anim.getSkeleton() === null, 'an unknown uuid leaves the animation without skeleton');
spine.initSkeletonRenderer(anim, 'box');
check(anim.getSkeleton() instanceof spine.Skeleton, 'initSkeletonRenderer loads a registered uuid');
stage.show(anim, 200, 300);
noThrow('wrong counts and kinds report', function () {
    anim.setAnimation(0);
    anim.setSkin();
    anim.setAttachment('arm');
    anim.setSlotsRange('1', 3);
    anim.setColor({ r: 1 });
    anim.setTimeScale('fast');
    anim.addAnimation(0, 'spin', true, 'later');
    anim.initWithJsonFile('a.json', 'b.atlas', 'two');
    anim.setEffect(anim);
    anim.bindNodeProxy({});
});
check(anim.setAnimation(0, 'nope', false) === null && anim.addAnimation(0, 'nope', false) === null,
      'unknown animations give null');
noThrow('null objects are accepted where a native object may be missing', function () {
    anim.setAttachUtil(null);
    anim.setVertexEffectDelegate(undefined);
    anim.setAnimationStateData(null);
    anim.setTrackStartListener(null, function () {});
    anim.initWithSkeleton(null);
    new spine.RealTimeAttachUtil().associateAttachedNode(null, null);
});
spine.initSkeletonRenderer(anim, 'box');
noThrow('missing files load nothing', function () {
    var fromFiles = new spine.SkeletonAnimation();
    fromFiles.initWithJsonFile('nothing.json', 'nothing.atlas');
    fromFiles.initWithBinaryFile('nothing.skel', 'nothing.atlas', 2);
    var created = spine.SkeletonAnimation.createWithJsonFile('nothing.json', 'nothing.atlas');
    check(created instanceof spine.SkeletonAnimation && created.getSkeleton() === null,
          'createWithJsonFile of missing files gives an animation without skeleton');
    created.destroy();
    fromFiles.destroy();
});
check(anim.setSkin(5) === undefined && anim.setSkin(null) === undefined, 'setSkin takes any value as a name');
check(spine.SkeletonAnimation.create() !== spine.SkeletonAnimation.create(), 'create gives a new object each time');

// The renderer's constructor forms.
noThrow('the renderer constructor chooses its form by argument count', function () {
    var Renderer = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;
    new Renderer();
    new Renderer(null);
    new Renderer(anim.getSkeleton(), false);
    new Renderer('nothing.json', null);
    new Renderer('nothing.json', 'nothing.atlas', 2);
    new Renderer('a', 'b', 'c');            // not a scale: reported
    new Renderer(1, 2, 3, 4, 5);           // too many: reported
    new Renderer(anim);                    // no skeleton: reported
});

// Calls on objects without native part.
noThrow('calls on objects without native part report', function () {
    spine.SkeletonAnimation.prototype.setAnimation.call({}, 0, 'move', true);
    spine.SkeletonCacheAnimation.prototype.update.call(Object.create(spine.SkeletonCacheAnimation.prototype), 1);
    var noMgr = new spine.SkeletonCacheMgr();
    noMgr.buildSkeletonCache('box');
});

// Listeners that throw, and one that destroys the animation that calls it.
var victim = new spine.SkeletonAnimation();
victim.initWithUUID('box');
victim.setStartListener(function () { throw new Error('thrown by a start listener'); });
victim.setEventListener(function () { victim.destroy(); });
victim.setAnimation(0, 'move', false);

// The cache player.
var stray = new spine.SkeletonCacheAnimation('never registered', true);
noThrow('a cache player of an unknown uuid does nothing', function () {
    stray.setAnimation('move', true);
    stray.update(1);
    stray.setSkin('alt');
    return stray.findBone('arm');
});
var player = new spine.SkeletonCacheAnimation('box', false);
stage.show(player, 400, 300);
player.setAnimation('nope', true);
player.setEndListener(function () { throw new Error('thrown by an end listener'); });
player.setCompleteListener(function () { player.destroy(); });
noThrow('cache player misuse reports', function () {
    player.setAnimation('spin');
    player.addAnimation('spin', false, 'soon');
    player.addAnimation('spin', false);
});
var shared = spine.SkeletonCacheMgr.getInstance();
var recorder = shared.buildSkeletonCache('box');
check(recorder instanceof spine.SkeletonAnimation, 'a shared recorder is shown as a skeleton animation');
check(shared.buildSkeletonCache('never registered') === null, 'no recorder without skeleton data');

var frame = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frame++;
    if (frame === 1) {
        victim.update(0.6);  // the event listener destroys the animation while its state reports
        check(victim.getSkeleton() === null && victim.setAnimation(0, 'move', false) === null,
              'an animation destroyed by its own listener is left empty');
        player.setAnimation('spin', false);
    }
    stage.render(1 / 60);
    if (frame === 3) {
        spine.SkeletonCacheMgr.destroyInstance();
        noThrow('the wrapper of a destroyed cache manager reports', function () { return shared.buildSkeletonCache('box'); });
        check(spine.SkeletonCacheMgr.getInstance() !== shared, 'getInstance wraps a new manager');
        anim.destroy();
        anim.destroy();
        noThrow('calls after destroy do nothing', function () {
            anim.setAnimation(0, 'move', false);
            anim.update(1);
            anim.setSkin('alt');
            anim.getBoundingBox();
            return anim.findSlot('arm');
        });
        spine.disposeSkeletonData('box');
        forceGC();
    }
    if (frame === 40) {
        check(true, 'the game went on');
        console.log('PASS spine misuse done');
    }
};
