// The engine's Spine classes as a game sees them, table by table: the names each class offers,
// for every function its argument count, null arguments and a receiver without native object with
// their exact reports, overloads and the renderer constructor's choice by argument count, results
// and defaults, skeletons from JSON and binary files, listeners over frames, skins, attachments and
// bones, the cache player against real time, nodes attached to bones, debug records, their
// overflow and bounds, the user counts of shared skeleton data, and what misuse prints. Three
// engine runs: the last two check that every restart starts without the skeleton data of the one
// before.
var stageLib = require('spine-stage.js');
var fu = jsb.FileUtils.getInstance();
var counterFile = fu.getWritablePath() + 'spine-acceptance-runs.txt';
var run = fu.isFileExist(counterFile) ? Number(fu.getStringFromFile(counterFile)) : 0;
var stage = new stageLib.Stage();
var previousTick = window.gameTick;

// --- what the engine prints ----------------------------------------------------------------------
function esc(text) { return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }
var LOCATION = ', location: [^\\n]*:\\d+\\n';
function failed(binding) { return '\\[ERROR\\] Failed to invoke ' + esc(binding) + LOCATION; }
function countReport(binding, given, expected) {
    return '\\[ERROR\\] \\([^\\n]*, \\d+\\): wrong number of arguments: ' + given +
           (expected === undefined ? '' : ', was expecting ' + expected) + '\\n' + failed(binding);
}
function precondition(binding, text) {
    return 'jsb: ERROR: File [^\\n]*: Line: \\d+, Function: ' + esc(binding) + '\\n' + esc(text) + failed(binding);
}
function argReport(binding) { return precondition(binding, binding + ' : Error processing arguments'); }
function nativeReport(binding) { return precondition(binding, binding + ' : Invalid Native Object'); }
function colorReport(binding) {
    return 'jsb: ERROR: File [^\\n]*: Line: \\d+, Function: seval_to_Color4B\\nConvert parameter to Color4B failed!' +
           argReport(binding);
}
var QUIET = '';
function B(cls, fn) { return 'js_pellum2dx_spine_' + cls + '_' + fn; }

// Each case: [name, function, what it must print, test of its result (optional)].
function runCases(cases) {
    cases.forEach(function (c) {
        var result = expectLog(c[0], c[2], c[1]);
        if (c[3]) check(c[3](result), c[0]);
    });
}
function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }
function near(a, b) { return Math.abs(a - b) < 1e-4; }

// --- the skeleton of this game ---------------------------------------------------------------------
// The stage's box with three more skins whose names are what other values read as text: "5",
// "null" and "undefined", each giving the back slot a region of its own width.
var box = JSON.parse(stageLib.BOX_JSON);
[['5', 11], ['null', 12], ['undefined', 13]].forEach(function (s) {
    box.skins.push({ name: s[0], attachments: { back: { red: { path: 'green', x: -20, width: s[1], height: 10 } } } });
});
var BOX = JSON.stringify(box);
function register(uuid, textures) {
    return spine.initSkeletonData(uuid, BOX, stageLib.BOX_ATLAS, textures || { 'box.png': stage.page }, 1);
}
function backWidth(player) { return player.findSlot('back').getAttachment().getWidth(); }
var Renderer = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;

var NAMES = {
    renderer: ['setUseTint', 'setTimeScale', 'render', 'initWithUUID', 'setAttachUtil', 'setOpacityModifyRGB', 'paused',
               'destroy', 'setAttachment', 'setBonesToSetupPose', 'onEnable', 'setEffect', 'stopSchedule',
               'isOpacityModifyRGB', 'setDebugSlotsEnabled', 'initWithJsonFile', 'setToSetupPose', 'setSlotsToSetupPose',
               'initWithBinaryFile', 'initWithSkeleton', 'getBoundingBox', 'getDebugData', 'findBone', 'update',
               'getAttachment', 'setDebugMeshEnabled', 'beginSchedule', 'initialize', 'setDebugBonesEnabled',
               'getTimeScale', 'setSlotsRange', 'onDisable', 'setColor', 'bindNodeProxy', 'setBatchEnabled', 'setSkin',
               'findSlot', 'updateWorldTransform', 'getSkeleton', 'setVertexEffectDelegate'],
    animation: ['setAnimation', 'findAnimation', 'setTrackEventListener', 'setMix', 'setTrackStartListener',
                'addEmptyAnimation', 'setDisposeListener', 'setTrackInterruptListener', 'setTrackCompleteListenerNative',
                'setAnimationStateData', 'setEndListener', 'destroy', 'getState', 'setCompleteListenerNative',
                'setTrackDisposeListener', 'getCurrent', 'setEventListener', 'setEmptyAnimation', 'clearTrack',
                'setInterruptListener', 'addAnimation', 'setEmptyAnimations', 'clearTracks', 'setTrackEndListener',
                'setStartListener', 'ctor'],
    animationStatic: ['createWithBinaryFile', 'create', 'createWithJsonFile', 'setGlobalTimeScale'],
    cache: ['setUseTint', 'setTimeScale', 'findAnimation', 'setAttachUtil', 'paused', 'destroy', 'setAttachment',
            'setAnimation', 'setBonesToSetupPose', 'onEnable', 'setStartListener', 'setEffect', 'isOpacityModifyRGB',
            'setToSetupPose', 'setOpacityModifyRGB', 'setSlotsToSetupPose', 'setEndListener', 'beginSchedule',
            'updateAllAnimationCache', 'addAnimation', 'update', 'getAttachment', 'setCompleteListener',
            'updateAnimationCache', 'getTimeScale', 'findBone', 'onDisable', 'setColor', 'bindNodeProxy',
            'setBatchEnabled', 'setSkin', 'findSlot', 'getSkeleton', 'stopSchedule'],
    delegate: ['getEffectType', 'initSwirlWithPowOut', 'initSwirlWithPow', 'initJitter', 'getSwirlVertexEffect',
               'getVertexEffect', 'getJitterVertexEffect', 'clear'],
    dataMgr: ['setDestroyCallback'], dataMgrStatic: ['getInstance'],
    cacheMgr: ['removeSkeletonCache', 'buildSkeletonCache'], cacheMgrStatic: ['destroyInstance', 'getInstance'],
    attachBase: ['associateAttachedNode']
};
function functionsOf(object) {
    return Object.getOwnPropertyNames(object).filter(function (k) {
        return k !== 'constructor' && typeof Object.getOwnPropertyDescriptor(object, k).value === 'function';
    });
}
function sameSet(a, b) { return same(a.slice().sort(), b.slice().sort()); }

function registration() {
    check(spine.Skeleton.prototype.hasOwnProperty('getBones') && spine.Skeleton.prototype.hasOwnProperty('getRootBone') &&
          !('getSkeleton' in spine.Skeleton.prototype) && !('setDebugBonesEnabled' in spine.Skeleton.prototype),
          'spine.Skeleton is the runtime skeleton class after registration');
    check(same(functionsOf(Renderer.prototype), NAMES.renderer), "the renderer's functions, in installation order");
    check(Renderer.name === 'Skeleton' && Object.getPrototypeOf(Renderer.prototype) === Object.prototype,
          'the renderer class is named Skeleton and has no script parent');
    check(sameSet(functionsOf(spine.SkeletonAnimation.prototype), NAMES.animation),
          "SkeletonAnimation's own functions: " + functionsOf(spine.SkeletonAnimation.prototype).join());
    check(same(functionsOf(spine.SkeletonAnimation.prototype).filter(function (n) { return n !== 'ctor'; }),
               NAMES.animation.slice(0, -1)), "SkeletonAnimation's functions in installation order");
    check(same(functionsOf(spine.SkeletonAnimation), NAMES.animationStatic), "SkeletonAnimation's static functions");
    check(spine.SkeletonAnimation.prototype.setTrackCompleteListener === undefined &&
          spine.SkeletonAnimation.prototype.setCompleteListener === undefined,
          'the complete listener setters carry the suffix Native');
    check(same(functionsOf(spine.SkeletonCacheAnimation.prototype), NAMES.cache) &&
          Object.getPrototypeOf(spine.SkeletonCacheAnimation.prototype) === Object.prototype &&
          functionsOf(spine.SkeletonCacheAnimation).length === 0, "the cache player's functions, and no parent");
    check(same(functionsOf(spine.VertexEffectDelegate.prototype), NAMES.delegate), "the effect delegate's functions");
    check(same(functionsOf(spine.SkeletonDataMgr.prototype), NAMES.dataMgr) &&
          same(functionsOf(spine.SkeletonDataMgr), NAMES.dataMgrStatic) &&
          same(functionsOf(spine.SkeletonCacheMgr.prototype), NAMES.cacheMgr) &&
          same(functionsOf(spine.SkeletonCacheMgr), NAMES.cacheMgrStatic), "the managers' functions");
    check(same(functionsOf(spine.AttachUtilBase.prototype), NAMES.attachBase) &&
          functionsOf(spine.RealTimeAttachUtil.prototype).length === 0 &&
          functionsOf(spine.CacheModeAttachUtil.prototype).length === 0 &&
          Object.getPrototypeOf(spine.RealTimeAttachUtil.prototype) === spine.AttachUtilBase.prototype &&
          Object.getPrototypeOf(spine.CacheModeAttachUtil.prototype) === spine.AttachUtilBase.prototype,
          'the attach utilities inherit associateAttachedNode');
    var constructors = Object.keys(spine).filter(function (k) { return typeof spine[k] === 'function' && /^[A-Z]/.test(k); });
    check(constructors.length === 59, '59 class constructors on spine: ' + constructors.length);
    check(['initSkeletonRenderer', 'initSkeletonData', 'retainSkeletonData', 'disposeSkeletonData'].every(function (f) {
        return typeof spine[f] === 'function';
    }), 'the four hand-written functions');
}

// --- argument counts and conversions ------------------------------------------------------------------
// The largest argument count of every function that takes one count or trailing defaults
// (overloaded ones report differently, below), with the native name where the script name differs.
var COUNTS = {
    SkeletonRenderer: 'setUseTint:1 setTimeScale:1 render:1 initWithUUID:1 setAttachUtil:1 setOpacityModifyRGB:1 paused:1 ' +
        'destroy:0 setBonesToSetupPose:0 onEnable:0 setEffect:1 stopSchedule:0 isOpacityModifyRGB:0 setDebugSlotsEnabled:1 ' +
        'setToSetupPose:0 setSlotsToSetupPose:0 initWithSkeleton:4 getBoundingBox:0 getDebugData:0 findBone:1 update:1 ' +
        'getAttachment:2 setDebugMeshEnabled:1 beginSchedule:0 initialize:0 setDebugBonesEnabled:1 getTimeScale:0 ' +
        'setSlotsRange:2 onDisable:0 setColor:1 bindNodeProxy:1 setBatchEnabled:1 findSlot:1 updateWorldTransform:0 ' +
        'getSkeleton:0 setVertexEffectDelegate:1',
    SkeletonAnimation: 'setAnimation:3 findAnimation:1 setTrackEventListener:2 setMix:3 setTrackStartListener:2 ' +
        'addEmptyAnimation:3 setDisposeListener:1 setTrackInterruptListener:2 ' +
        'setTrackCompleteListenerNative=setTrackCompleteListener:2 setAnimationStateData:1 setEndListener:1 destroy:0 ' +
        'getState:0 setCompleteListenerNative=setCompleteListener:1 setTrackDisposeListener:2 getCurrent:1 ' +
        'setEventListener:1 setEmptyAnimation:2 clearTrack:1 setInterruptListener:1 addAnimation:4 setEmptyAnimations:1 ' +
        'clearTracks:0 setTrackEndListener:2 setStartListener:1 static.create:0 static.setGlobalTimeScale:1',
    SkeletonCacheAnimation: 'setUseTint:1 setTimeScale:1 findAnimation:1 setAttachUtil:1 paused:1 destroy:0 setAnimation:2 ' +
        'setBonesToSetupPose:0 onEnable:0 setStartListener:1 setEffect:1 isOpacityModifyRGB:0 setToSetupPose:0 ' +
        'setOpacityModifyRGB:1 setSlotsToSetupPose:0 setEndListener:1 beginSchedule:0 updateAllAnimationCache:0 ' +
        'addAnimation:3 update:1 getAttachment:2 setCompleteListener:1 updateAnimationCache:1 getTimeScale:0 findBone:1 ' +
        'onDisable:0 setColor:1 bindNodeProxy:1 setBatchEnabled:1 findSlot:1 getSkeleton:0 stopSchedule:0',
    VertexEffectDelegate: 'getEffectType:0 initSwirlWithPowOut:2 initSwirlWithPow:2 initJitter:2 getSwirlVertexEffect:0 ' +
        'getVertexEffect:0 getJitterVertexEffect:0 clear:0',
    SkeletonDataMgr: 'setDestroyCallback:1 static.getInstance:0',
    SkeletonCacheMgr: 'removeSkeletonCache:1 buildSkeletonCache:1 static.destroyInstance:0 static.getInstance:0',
    AttachUtilBase: 'associateAttachedNode:2'
};
// What a function prints when every argument is null: numbers do not convert, a colour neither;
// text, flags, native objects and listeners take null. Some texts name the uuid "null".
var NULLS_REFUSED = {
    SkeletonRenderer: 'setTimeScale render update setSlotsRange',
    SkeletonAnimation: 'setAnimation setMix addEmptyAnimation getCurrent setEmptyAnimation clearTrack addAnimation ' +
        'setEmptyAnimations setGlobalTimeScale',
    SkeletonCacheAnimation: 'setTimeScale addAnimation update',
    VertexEffectDelegate: 'initSwirlWithPowOut initSwirlWithPow initJitter'
};
var NO_DATA_FOR_NULL = esc('Spine: no skeleton data is registered for uuid "null"\n');
var NULLS_LOGGED = {
    'SkeletonRenderer.initWithUUID': NO_DATA_FOR_NULL,
    'SkeletonCacheMgr.buildSkeletonCache': NO_DATA_FOR_NULL,
    'SkeletonAnimation.setAnimationStateData': 'Spine: setAnimationStateData needs state data; the animation state is kept\n'
};
function nullReport(cls, name, binding) {
    if (name === 'setColor') return colorReport(binding);
    if ((' ' + (NULLS_REFUSED[cls] || '') + ' ').indexOf(' ' + name + ' ') >= 0) return argReport(binding);
    return NULLS_LOGGED[cls + '.' + name] || QUIET;
}

// For every function of the table: one argument too many, where nothing runs and the report
// names both counts; every argument null; and, for the instance functions, a receiver without
// native object.
function countCases(receivers) {
    var cases = [];
    Object.keys(COUNTS).forEach(function (cls) {
        COUNTS[cls].split(' ').forEach(function (entry) {
            var m = /^(static\.)?(\w+)(?:=(\w+))?:(\d+)$/.exec(entry);
            var name = m[2], binding = B(cls, m[3] || name), count = Number(m[4]);
            var target = m[1] ? receivers[cls][1] : receivers[cls][0];
            var fn = m[1] ? target[name] : receivers[cls][1].prototype[name];
            cases.push([cls + '.' + name + ' with ' + (count + 1) + ' arguments', function () {
                fn.apply(target, new Array(count + 1));
            }, countReport(binding, count + 1, count)]);
            if (count > 0) {
                // On a receiver of its own: a null text is the text "null".
                cases.push([cls + '.' + name + ' with nulls', function () {
                    var receiver = m[1] ? target : (receivers[cls][2] ? receivers[cls][2]() : target);
                    fn.apply(receiver, new Array(count).fill(null));
                }, nullReport(cls, name, binding)]);
            }
            if (!m[1]) {
                cases.push([cls + '.' + name + ' without native object', function () {
                    fn.apply(Object.create(receivers[cls][1].prototype), new Array(count));
                }, nativeReport(binding)]);
            }
        });
    });
    return cases;
}

function argumentTables(anim, cache) {
    var R = 'SkeletonRenderer', A = 'SkeletonAnimation', C = 'SkeletonCacheAnimation';
    function freshAnimation() {
        var a = new spine.SkeletonAnimation();
        a.initWithUUID('acc');
        a.stopSchedule();
        return a;
    }
    function freshPlayer() {
        var p = new spine.SkeletonCacheAnimation('acc', false);
        p.stopSchedule();
        return p;
    }
    // [the object called on, the class whose function is taken, a maker of receivers for calls that change them]
    runCases(countCases({
        SkeletonRenderer: [anim, Renderer, freshAnimation], SkeletonAnimation: [anim, spine.SkeletonAnimation, freshAnimation],
        SkeletonCacheAnimation: [cache, spine.SkeletonCacheAnimation, freshPlayer],
        VertexEffectDelegate: [new spine.VertexEffectDelegate(), spine.VertexEffectDelegate],
        SkeletonDataMgr: [spine.SkeletonDataMgr.getInstance(), spine.SkeletonDataMgr, function () { return new spine.SkeletonDataMgr(); }],
        SkeletonCacheMgr: [spine.SkeletonCacheMgr.getInstance(), spine.SkeletonCacheMgr],
        AttachUtilBase: [new spine.RealTimeAttachUtil(), spine.AttachUtilBase]
    }));
    runCases([
        // Too few: the count given and the count expected (the largest with defaults).
        ['setUseTint()', function () { anim.setUseTint(); }, countReport(B(R, 'setUseTint'), 0, 1)],
        ['initWithSkeleton()', function () { anim.initWithSkeleton(); }, countReport(B(R, 'initWithSkeleton'), 0, 4)],
        ['setSlotsRange(1)', function () { anim.setSlotsRange(1); }, countReport(B(R, 'setSlotsRange'), 1, 2)],
        ['setAnimation(0)', function () { anim.setAnimation(0); }, countReport(B(A, 'setAnimation'), 1, 3)],
        ['addAnimation(0, "x")', function () { anim.addAnimation(0, 'x'); }, countReport(B(A, 'addAnimation'), 2, 4)],
        ['addEmptyAnimation(0)', function () { anim.addEmptyAnimation(0); }, countReport(B(A, 'addEmptyAnimation'), 1, 3)],
        ['setMix("a", "b")', function () { anim.setMix('a', 'b'); }, countReport(B(A, 'setMix'), 2, 3)],
        ['setStartListener()', function () { anim.setStartListener(); }, countReport(B(A, 'setStartListener'), 0, 1)],
        ['setTrackEndListener(f)', function () { anim.setTrackEndListener(function () {}); },
         countReport(B(A, 'setTrackEndListener'), 1, 2)],
        ['setTrackCompleteListenerNative(f)', function () { anim.setTrackCompleteListenerNative(function () {}); },
         countReport(B(A, 'setTrackCompleteListener'), 1, 2)],
        ['setCompleteListenerNative()', function () { anim.setCompleteListenerNative(); },
         countReport(B(A, 'setCompleteListener'), 0, 1)],
        ['setGlobalTimeScale()', function () { spine.SkeletonAnimation.setGlobalTimeScale(); },
         countReport(B(A, 'setGlobalTimeScale'), 0, 1)],
        ['cache setAnimation("spin")', function () { cache.setAnimation('spin'); }, countReport(B(C, 'setAnimation'), 1, 2)],
        ['cache addAnimation("spin")', function () { cache.addAnimation('spin'); }, countReport(B(C, 'addAnimation'), 1, 3)],
        ['cache update()', function () { cache.update(); }, countReport(B(C, 'update'), 0, 1)],
        ['delegate initJitter(1)', function () { new spine.VertexEffectDelegate().initJitter(1); },
         countReport(B('VertexEffectDelegate', 'initJitter'), 1, 2)],
        ['setDestroyCallback()', function () { spine.SkeletonDataMgr.getInstance().setDestroyCallback(); },
         countReport(B('SkeletonDataMgr', 'setDestroyCallback'), 0, 1)],
        ['buildSkeletonCache()', function () { spine.SkeletonCacheMgr.getInstance().buildSkeletonCache(); },
         countReport(B('SkeletonCacheMgr', 'buildSkeletonCache'), 0, 1)],
        ['associateAttachedNode(null)', function () { new spine.RealTimeAttachUtil().associateAttachedNode(null); },
         countReport(B('AttachUtilBase', 'associateAttachedNode'), 1, 2)],
        // Native overloads: only the count given.
        ['setSkin()', function () { anim.setSkin(); }, countReport(B(R, 'setSkin'), 0)],
        ['setAttachment("arm")', function () { anim.setAttachment('arm'); }, countReport(B(R, 'setAttachment'), 1)],
        ['initWithJsonFile("a")', function () { anim.initWithJsonFile('a'); }, countReport(B(R, 'initWithJsonFile'), 1)],
        ['initWithJsonFile("a", "b", "2")', function () { anim.initWithJsonFile('a', 'b', '2'); },
         countReport(B(R, 'initWithJsonFile'), 3)],
        ['initWithBinaryFile x4', function () { anim.initWithBinaryFile('a', 'b', 1, 2); },
         countReport(B(R, 'initWithBinaryFile'), 4)],
        ['createWithJsonFile("a", "b", "2")', function () { spine.SkeletonAnimation.createWithJsonFile('a', 'b', '2'); },
         countReport(B(A, 'createWithJsonFile'), 3)],
        ['createWithBinaryFile("a")', function () { spine.SkeletonAnimation.createWithBinaryFile('a'); },
         countReport(B(A, 'createWithBinaryFile'), 1)],
        ['cache setSkin()', function () { cache.setSkin(); }, countReport(B(C, 'setSkin'), 0)],
        ['cache setAttachment x3', function () { cache.setAttachment('a', 'b', 'c'); }, countReport(B(C, 'setAttachment'), 3)],
        // Conversions that fail: the native call is not made.
        ['setSlotsRange("1", 3)', function () { anim.setSlotsRange('1', 3); }, argReport(B(R, 'setSlotsRange'))],
        ['setTimeScale("2")', function () { anim.setTimeScale('2'); }, argReport(B(R, 'setTimeScale')),
         function () { return anim.getTimeScale() === 1; }],
        ['setColor({r: 1})', function () { anim.setColor({ r: 1 }); }, argReport(B(R, 'setColor'))],
        ['setColor(5)', function () { anim.setColor(5); }, colorReport(B(R, 'setColor'))],
        ['setEffect(animation)', function () { anim.setEffect(anim); }, argReport(B(R, 'setEffect'))],
        ['bindNodeProxy({})', function () { anim.bindNodeProxy({}); }, argReport(B(R, 'bindNodeProxy'))],
        ['setVertexEffectDelegate(5)', function () { anim.setVertexEffectDelegate(5); },
         argReport(B(R, 'setVertexEffectDelegate'))],
        ['setAttachUtil(cache util)', function () { anim.setAttachUtil(new spine.CacheModeAttachUtil()); },
         argReport(B(R, 'setAttachUtil'))],
        ['addAnimation(0, "spin", true, "later")', function () { return anim.addAnimation(0, 'spin', true, 'later'); },
         argReport(B(A, 'addAnimation')), function (r) { return r === undefined && anim.getCurrent() === null; }],
        ['setTrackStartListener({}, f)', function () { anim.setTrackStartListener({}, function () {}); },
         argReport(B(A, 'setTrackStartListener'))],
        ['setEmptyAnimation("0", 1)', function () { anim.setEmptyAnimation('0', 1); }, argReport(B(A, 'setEmptyAnimation'))],
        ['setGlobalTimeScale("1")', function () { spine.SkeletonAnimation.setGlobalTimeScale('1'); },
         argReport(B(A, 'setGlobalTimeScale'))],
        ['cache addAnimation("spin", false, "soon")', function () { cache.addAnimation('spin', false, 'soon'); },
         argReport(B(C, 'addAnimation'))],
        ['cache setColor(null)', function () { cache.setColor(null); }, colorReport(B(C, 'setColor'))],
        ['cache setAttachUtil(real-time util)', function () { cache.setAttachUtil(new spine.RealTimeAttachUtil()); },
         argReport(B(C, 'setAttachUtil'))],
        ['initSwirlWithPow("r", 2)', function () { new spine.VertexEffectDelegate().initSwirlWithPow('r', 2); },
         argReport(B('VertexEffectDelegate', 'initSwirlWithPow'))],
        ['associateAttachedNode(bone, null)', function () {
            new spine.RealTimeAttachUtil().associateAttachedNode(anim.findBone('arm'), null);
        }, argReport(B('AttachUtilBase', 'associateAttachedNode'))],
        // Conversions that never fail: any value as text or flag, booleans as integers.
        ['setSkin(5)', function () { anim.setSkin(5); }, QUIET, function () { return backWidth(anim) === 11; }],
        ['setSkin(null)', function () { anim.setSkin(null); }, QUIET, function () { return backWidth(anim) === 12; }],
        ['setSkin(undefined)', function () { anim.setSkin(undefined); }, QUIET, function () { return backWidth(anim) === 13; }],
        ['cache setSkin(5)', function () { cache.setSkin(5); }, QUIET, function () { return backWidth(cache) === 11; }],
        ['setAttachment("arm", "")', function () { return anim.setAttachment('arm', ''); }, QUIET,
         function (r) { return r === true && anim.findSlot('arm').getAttachment() === null; }],
        ['setAttachment("arm", "blue")', function () { return anim.setAttachment('arm', 'blue'); }, QUIET,
         function (r) { return r === true && anim.findSlot('arm').getAttachment().getName() === 'blue'; }],
        ['cache setAttachment("arm", "")', function () { return cache.setAttachment('arm', ''); }, QUIET,
         function (r) { return r === true && cache.findSlot('arm').getAttachment() === null; }],
        ['setOpacityModifyRGB("yes")', function () { anim.setOpacityModifyRGB('yes'); return anim.isOpacityModifyRGB(); },
         QUIET, function (r) { return r === true; }],
        ['setOpacityModifyRGB(0)', function () { anim.setOpacityModifyRGB(0); return anim.isOpacityModifyRGB(); },
         QUIET, function (r) { return r === false; }],
        ['initSwirlWithPow(10, true)', function () {
            var d = new spine.VertexEffectDelegate();
            return d.initSwirlWithPow(10, true) === d.getSwirlVertexEffect();
        }, QUIET, function (r) { return r === true; }],
        ['getCurrent(true)', function () { return anim.getCurrent(true); }, QUIET, function (r) { return r === null; }]
    ]);
}

// --- results and defaults ----------------------------------------------------------------------------
function resultTables(anim) {
    var fresh = new spine.SkeletonAnimation();
    runCases([
        ['a new animation: no skeleton, no state', function () {
            return [fresh.getSkeleton(), fresh.getState(), fresh.getCurrent(), fresh.setAnimation(0, 'move', true),
                    fresh.addAnimation(0, 'move', true), fresh.setEmptyAnimation(0, 1), fresh.addEmptyAnimation(0, 1),
                    fresh.findAnimation('move'), fresh.findBone('arm'), fresh.findSlot('arm'),
                    fresh.getAttachment('arm', 'blue'), fresh.getDebugData()];
        }, QUIET, function (r) { return r.every(function (v) { return v === null; }); }],
        ['and its setters do nothing', function () {
            fresh.setMix('move', 'spin', 1);
            fresh.clearTrack();
            fresh.clearTracks();
            fresh.setEmptyAnimations(1);
            fresh.setSkin('alt');
            fresh.setToSetupPose();
            fresh.updateWorldTransform();
            fresh.update(1);
            return [fresh.getTimeScale(), fresh.isOpacityModifyRGB(), fresh.setAttachment('arm', 'blue'),
                    fresh.getBoundingBox()];
        }, QUIET, function (r) { return same(r, [1, false, true, { x: 0, y: 0, width: 0, height: 0 }]); }],
        ['setTimeScale(2.5) then getTimeScale', function () { anim.setTimeScale(2.5); return anim.getTimeScale(); }, QUIET,
         function (r) { anim.setTimeScale(1); return r === 2.5; }],
        ['getBoundingBox of the setup pose', function () { return anim.getBoundingBox(); }, QUIET,
         function (r) { return same(r, { x: -25, y: -5, width: 58, height: 10 }); }],
        ['getBoundingBox gives a new object each call', function () { return anim.getBoundingBox() !== anim.getBoundingBox(); },
         QUIET, function (r) { return r; }],
        ['getAttachment by slot and name', function () {
            var a = anim.getAttachment('arm', 'blue');
            return [a instanceof spine.RegionAttachment, a === anim.getAttachment('arm', 'blue'),
                    anim.getAttachment('body', 'bodymesh') instanceof spine.MeshAttachment, anim.getAttachment('arm', 'red')];
        }, QUIET, function (r) { return same(r, [true, true, true, null]); }],
        ['findBone and findSlot', function () {
            return [anim.findBone('hand') instanceof spine.Bone, anim.findBone('hand') === anim.findBone('hand'),
                    anim.findBone('nope'), anim.findSlot('top').getData().getName(), anim.findSlot('nope')];
        }, QUIET, function (r) { return same(r, [true, true, null, 'top', null]); }],
        ['getSkeleton gives one wrapper', function () {
            return anim.getSkeleton() instanceof spine.Skeleton && anim.getSkeleton() === anim.getSkeleton();
        }, QUIET, function (r) { return r; }],
        ['findAnimation', function () {
            return [anim.findAnimation('spin').getName(), anim.findAnimation('nope')];
        }, QUIET, function (r) { return same(r, ['spin', null]); }],
        ['getState', function () { return anim.getState() instanceof spine.AnimationState && anim.getState() === anim.getState(); },
         QUIET, function (r) { return r; }],
        ['create gives a new object each time', function () {
            var a = spine.SkeletonAnimation.create(), b = spine.SkeletonAnimation.create();
            return [a !== b, a instanceof spine.SkeletonAnimation, a.getSkeleton()];
        }, QUIET, function (r) { return same(r, [true, true, null]); }],
        ["the skeleton's own clock: both time scales, nothing while paused", function () {
            var clock = new spine.SkeletonAnimation();
            clock.initWithUUID('acc');
            clock.stopSchedule();
            clock.setTimeScale(2);
            clock.update(0.25);
            var times = [clock.getSkeleton().getTime()];
            clock.paused(true);
            clock.update(0.25);
            times.push(clock.getSkeleton().getTime());
            clock.paused(false);
            spine.SkeletonAnimation.setGlobalTimeScale(0.5);
            clock.update(0.25);
            spine.SkeletonAnimation.setGlobalTimeScale(1);
            times.push(clock.getSkeleton().getTime());
            clock.destroy();
            return times;
        }, QUIET, function (r) { return same(r, [0.5, 0.5, 0.75]); }],
        ["a cache player's defaults", function () {
            var player = new spine.SkeletonCacheAnimation('acc', false);
            player.destroy();
            return [player.getTimeScale(), player.isOpacityModifyRGB()];
        }, QUIET, function (r) { return same(r, [1, false]); }]
    ]);
}

// --- playback: defaults, queues, immediate application -------------------------------------------------
function playbackTables() {
    var anim = new spine.SkeletonAnimation();
    anim.initWithUUID('acc');
    var move, queued;
    runCases([
        ['setAnimation applies at once', function () {
            var entry = anim.setAnimation(0, 'hide', false);
            return [entry instanceof spine.TrackEntry, entry.getAnimation().getName(), anim.findSlot('arm').getAttachment()];
        }, QUIET, function (r) { return same(r, [true, 'hide', null]); }],
        ['addAnimation does not', function () {
            anim.clearTracks();
            anim.setToSetupPose();
            anim.addAnimation(1, 'hide', false, 0.25);
            return anim.findSlot('arm').getAttachment() !== null;
        }, QUIET, function (r) { return r; }],
        ['getCurrent without an argument is track 0', function () {
            anim.clearTracks();
            move = anim.setAnimation(0, 'move', false);
            return [anim.getCurrent() === move, anim.getCurrent(0) === move, anim.getCurrent(1), anim.getCurrent(-1),
                    anim.getCurrent(99)];
        }, QUIET, function (r) { return same(r, [true, true, null, null, null]); }],
        ['addAnimation with three arguments: delay 0, played after move', function () {
            queued = anim.addAnimation(0, 'spin', false);
            return [move.getNext() === queued, queued.getDelay()];
        }, QUIET, function (r) { return same(r, [true, 1]); }],
        ['addAnimation with a delay', function () {
            var later = anim.addAnimation(0, 'move', true, 0.25);
            return [queued.getNext() === later, later.getDelay(), later.getLoop()];
        }, QUIET, function (r) { return same(r, [true, 0.25, true]); }],
        ['unknown names give null and keep what plays', function () {
            return [anim.setAnimation(0, 'nope', false), anim.addAnimation(0, 'nope', true, 1), anim.getCurrent() === move];
        }, 'Spine: Animation not found: nope\nSpine: Animation not found: nope\n',
         function (r) { return same(r, [null, null, true]); }],
        ['setMix then a mixed switch', function () {
            anim.setMix('move', 'spin', 0.2);
            anim.update(0.1);
            var spin = anim.setAnimation(0, 'spin', false);
            return [spin.getMixDuration(), spin.getMixingFrom() === move];
        }, QUIET, function (r) { return near(r[0], 0.2) && r[1]; }],
        ['setEmptyAnimation', function () {
            var empty = anim.setEmptyAnimation(0, 0.5);
            return [empty.getAnimation().getName(), empty.getMixDuration(), empty.getTrackEnd()];
        }, QUIET, function (r) { return same(r, ['<empty>', 0.5, 0.5]); }],
        ['addEmptyAnimation with two arguments', function () {
            var empty = anim.addEmptyAnimation(1, 0.25);
            return [empty.getAnimation().getName(), empty.getTrackIndex(), empty.getMixDuration(), anim.getCurrent(1) === empty];
        }, QUIET, function (r) { return same(r, ['<empty>', 1, 0.25, true]); }],
        ['setEmptyAnimations gives nothing back', function () { return anim.setEmptyAnimations(0.1); }, QUIET,
         function (r) { return r === undefined && anim.getCurrent(1).getAnimation().getName() === '<empty>'; }],
        ['clearTrack without an argument clears track 0', function () {
            anim.clearTrack();
            return [anim.getCurrent(), anim.getCurrent(1) !== null];
        }, QUIET, function (r) { return same(r, [null, true]); }],
        ['clearTracks clears every track', function () { anim.clearTracks(); return [anim.getCurrent(), anim.getCurrent(1)]; },
         QUIET, function (r) { return same(r, [null, null]); }]
    ]);
    anim.destroy();
}


// --- the renderer's constructor, by argument count --------------------------------------------------
function constructorTable(anim) {
    var dir = fu.getWritablePath();
    fu.writeStringToFile(BOX, dir + 'acc.json');
    fu.writeStringToFile(stageLib.BOX_ATLAS, dir + 'acc.atlas');
    var json = dir + 'acc.json', atlas = dir + 'acc.atlas';
    var ctorCalls = [];
    Renderer.prototype._ctor = function () { ctorCalls.push(arguments.length); };
    var CTOR = 'js_pellum2dx_spine_SkeletonRenderer_constructor';
    function made(r) { return r.getSkeleton() !== undefined; }
    function skeletonWidth(r) { var b = r.getBoundingBox(); return b && b.width; }
    runCases([
        ['new Skeleton()', function () { return new Renderer(); }, QUIET,
         function (r) { return made(r) && r.getSkeleton() === null; }],
        ['new Skeleton(null)', function () { return new Renderer(null); }, QUIET,
         function (r) { return made(r) && r.getSkeleton() === null; }],
        ['new Skeleton(undefined, true)', function () { return new Renderer(undefined, true); }, QUIET,
         function (r) { return made(r) && r.getSkeleton() === null; }],
        ['new Skeleton(null, true, true)', function () { return new Renderer(null, true, true); }, QUIET, made],
        ['new Skeleton(null, true, true, true)', function () { return new Renderer(null, true, true, true); }, QUIET, made],
        ['new Skeleton(json, atlas file)', function () { return new Renderer(json, atlas); }, QUIET,
         function (r) { return made(r) && r.getSkeleton() instanceof spine.Skeleton && skeletonWidth(r) === 58; }],
        ['new Skeleton(json, atlas file, 2)', function () { return new Renderer(json, atlas, 2); }, QUIET,
         function (r) { return made(r) && skeletonWidth(r) === 116; }],
        ['new Skeleton(json, null)', function () { return new Renderer(json, null); }, QUIET,
         function (r) { return made(r) && r.getSkeleton() instanceof spine.Skeleton; }],
        // Without an atlas no region or mesh is made; the scale still reaches the bones.
        ['new Skeleton(json, undefined, 0.5)', function () { return new Renderer(json, undefined, 0.5); }, QUIET,
         function (r) { return made(r) && r.findBone('arm').getX() === 10 && skeletonWidth(r) === 0; }],
        // Every skeleton a script holds belongs to a renderer, which frees it: it is refused.
        ['new Skeleton(skeleton of another)', function () { return new Renderer(anim.getSkeleton(), false); },
         argReport(CTOR), function (r) { return !made(r); }],
        ['new Skeleton("text")', function () { return new Renderer('text'); }, countReport(CTOR, 1),
         function (r) { return !made(r); }],
        ['new Skeleton(json, atlas, "2")', function () { return new Renderer(json, atlas, '2'); }, countReport(CTOR, 3),
         function (r) { return !made(r); }],
        ['new Skeleton(json, 1, 2, 3)', function () { return new Renderer(json, 1, 2, 3); }, countReport(CTOR, 4),
         function (r) { return !made(r); }],
        ['new Skeleton(null, 1, 2, 3, 4)', function () { return new Renderer(null, 1, 2, 3, 4); }, countReport(CTOR, 5),
         function (r) { return !made(r); }]
    ]);
    check(same(ctorCalls, [0, 1, 2, 3, 4, 2, 3, 2, 3, 2, 1, 3, 4, 5]), '_ctor runs after every form, with its arguments: ' + ctorCalls.join());
    delete Renderer.prototype._ctor;

    // SkeletonAnimation: the constructor and ctor take no count, then call _ctor.
    var seen = [];
    spine.SkeletonAnimation.prototype._ctor = function () { seen.push([this instanceof spine.SkeletonAnimation, arguments.length]); };
    var plain = new spine.SkeletonAnimation('any', 1, 2);
    var target = Object.create(spine.SkeletonAnimation.prototype);
    target.ctor(7);
    delete spine.SkeletonAnimation.prototype._ctor;
    check(same(seen, [[true, 3], [true, 1]]) && plain.getSkeleton() === null && target.getSkeleton() === null,
          'new SkeletonAnimation and ctor bind an empty animation, then call _ctor: ' + JSON.stringify(seen));
    target.initWithUUID('acc');
    check(target.getSkeleton() instanceof spine.Skeleton && target.setAnimation(0, 'move', true) instanceof spine.TrackEntry,
          'an object given an animation by ctor loads and plays');
    target.destroy();

    // The file-name forms of the other loaders.
    runCases([
        ['initWithJsonFile(json, atlas)', function () { var r = new Renderer(); r.initWithJsonFile(json, atlas); return r; },
         QUIET, function (r) { return skeletonWidth(r) === 58; }],
        ['initWithJsonFile(json, atlas, 2)', function () { var r = new Renderer(); r.initWithJsonFile(json, atlas, 2); return r; },
         QUIET, function (r) { return skeletonWidth(r) === 116; }],
        ['createWithJsonFile(json, atlas)', function () { return spine.SkeletonAnimation.createWithJsonFile(json, atlas); },
         QUIET, function (r) {
             return r instanceof spine.SkeletonAnimation && skeletonWidth(r) === 58 && r.getState() instanceof spine.AnimationState;
         }],
        ['createWithJsonFile(json, atlas, 2)', function () { return spine.SkeletonAnimation.createWithJsonFile(json, atlas, 2); },
         QUIET, function (r) { return skeletonWidth(r) === 116; }],
        // The binary form of a skeleton gives what its JSON form gives.
        ['createWithBinaryFile(skel, atlas)', function () {
            return [spine.SkeletonAnimation.createWithBinaryFile(dir + 'hero.skel', dir + 'hero.atlas'),
                    spine.SkeletonAnimation.createWithJsonFile(dir + 'hero.json', dir + 'hero.atlas')];
        }, QUIET, function (r) {
            var bone = r[0].findBone('body');
            return bone.getX() === 5 && bone.getData().getLength() === 40 && r[0].findAnimation('idle') !== null &&
                   same(r[0].getBoundingBox(), r[1].getBoundingBox()) && r[0].getBoundingBox().width > 0;
        }],
        ['initWithBinaryFile(skel, atlas, 2)', function () {
            var r = new Renderer();
            r.initWithBinaryFile(dir + 'hero.skel', dir + 'hero.atlas', 2);
            return r.findBone('body').getX();
        }, QUIET, function (r) { return r === 10; }]
    ]);
}

// --- the effect delegate -----------------------------------------------------------------------------
function delegateTable() {
    var d = new spine.VertexEffectDelegate(123);   // arguments are not counted
    var jitter, swirl;
    runCases([
        ['a new delegate', function () { return [d.getEffectType(), d.getVertexEffect(), d.getJitterVertexEffect(), d.getSwirlVertexEffect()]; },
         QUIET, function (r) { return same(r, ['none', null, null, null]); }],
        ['initJitter(1, 2)', function () {
            jitter = d.initJitter(1, 2);
            return [d.getEffectType(), jitter instanceof spine.JitterVertexEffect, d.getSwirlVertexEffect(),
                    d.getJitterVertexEffect() === jitter, d.getVertexEffect() === jitter];
        }, QUIET, function (r) { return same(r, ['jitter', true, null, true, true]); }],
        ['initSwirlWithPow(40, 2) replaces the jitter', function () {
            swirl = d.initSwirlWithPow(40, 2);
            return [d.getEffectType(), swirl instanceof spine.SwirlVertexEffect, d.getJitterVertexEffect(),
                    d.getVertexEffect() === swirl, d.getSwirlVertexEffect() === swirl];
        }, QUIET, function (r) { return same(r, ['swirl', true, null, true, true]); }],
        ['the replaced jitter is detached', function () { jitter.getJitterX(); },
         nativeReport('js_pellum2dx_spine_JitterVertexEffect_getJitterX')],
        ['initSwirlWithPowOut(10, 3)', function () {
            var next = d.initSwirlWithPowOut(10, 3);
            return [d.getEffectType(), next.getRadius(), d.getSwirlVertexEffect() === next];
        }, QUIET, function (r) { return same(r, ['swirl', 10, true]); }],
        ['clear', function () { d.clear(); return [d.getEffectType(), d.getVertexEffect()]; }, QUIET,
         function (r) { return same(r, ['none', null]); }]
    ]);
}

// --- the hand-written functions and the user counts of shared data ----------------------------------
function MANUAL(fn) { return 'js_register_spine_' + fn; }
function manualReport(fn, text) { return precondition(MANUAL(fn), MANUAL(fn) + ': ' + text); }
var assetTests = {};
function assetTables(anim) {
    var mgr = spine.SkeletonDataMgr.getInstance();
    var other = new middleware.Texture2D();
    other.setPixelsWide(8);
    other.setPixelsHigh(8);
    other.setRealTextureIndex(9);
    other.setNativeTexture(stage.pageTexture);
    var released = [];
    var data;
    runCases([
        ['initSkeletonData()', function () { return spine.initSkeletonData(); }, countReport(MANUAL('initSkeletonData'), 0, 5)],
        ['initSkeletonData with textures 5', function () { return spine.initSkeletonData('t', BOX, stageLib.BOX_ATLAS, 5, 1); },
         manualReport('initSkeletonData', 'Invalid textures!'), function (r) { return r === undefined; }],
        ['initSkeletonData with a bone for a texture', function () {
            return spine.initSkeletonData('t', BOX, stageLib.BOX_ATLAS, { 'box.png': anim.findBone('arm') }, 1);
        }, manualReport('initSkeletonData', 'Invalid textures!')],
        ['initSkeletonData with scale "big"', function () {
            return spine.initSkeletonData('t', BOX, stageLib.BOX_ATLAS, { 'box.png': stage.page }, 'big');
        }, manualReport('initSkeletonData', 'Invalid scale!'), function () { return spine.retainSkeletonData('t') === undefined; }],
        ['initSkeletonRenderer(anim)', function () { return spine.initSkeletonRenderer(anim); },
         countReport(MANUAL('initSkeletonRenderer'), 1, 2)],
        ['initSkeletonRenderer({}, "acc")', function () { return spine.initSkeletonRenderer({}, 'acc'); },
         manualReport('initSkeletonRenderer', 'Converting SpineRenderer failed!')],
        ['initSkeletonRenderer(bone, "acc")', function () { return spine.initSkeletonRenderer(anim.findBone('arm'), 'acc'); },
         manualReport('initSkeletonRenderer', 'Converting SpineRenderer failed!')],
        ['retainSkeletonData()', function () { return spine.retainSkeletonData(); }, countReport(MANUAL('retainSkeletonData'), 0, 1)],
        ['disposeSkeletonData("a", "b")', function () { return spine.disposeSkeletonData('a', 'b'); },
         countReport(MANUAL('disposeSkeletonData'), 2, 1)],
        ['a .skel file that does not exist', function () { return spine.initSkeletonData('s', 'hero.skel', stageLib.BOX_ATLAS, {}, 1); },
         QUIET, function (r) { return r === undefined && spine.retainSkeletonData('s') === undefined; }],
        ['a .bin name is a file name', function () { return spine.initSkeletonData('s', BOX + '.bin', stageLib.BOX_ATLAS, {}, 1); },
         QUIET, function (r) { return r === undefined; }],
        ['hero.skel.json is JSON text', function () { return spine.initSkeletonData('s', 'hero.skel.json', stageLib.BOX_ATLAS, {}, 1); },
         QUIET, function (r) { return r === undefined; }],
        ['initSkeletonRenderer with an unknown uuid', function () {
            var skeleton = anim.getSkeleton();
            spine.initSkeletonRenderer(anim, 'never');
            return anim.getSkeleton() === skeleton;
        }, QUIET, function (r) { return r; }],
        ['retain and dispose of an unknown uuid', function () { spine.disposeSkeletonData('never'); return spine.retainSkeletonData('never'); },
         QUIET, function (r) { return r === undefined; }],
        ['setDestroyCallback(f)', function () {
            mgr.setDestroyCallback(function (index) { released.push([this === mgr, index]); });
        }, QUIET],
        ['initSkeletonData registers: one user', function () {
            data = register('count', { 'box.png': stage.page, 'other.png': other });
            return data instanceof spine.SkeletonData;
        }, QUIET, function (r) { return r; }],
        ['initSkeletonData again: the same object, any other arguments, two users', function () {
            return spine.initSkeletonData('count', 1, 2, 3, 'not read');
        }, QUIET, function (r) { return r === data; }],
        ['retainSkeletonData: three users', function () { return spine.retainSkeletonData('count'); }, QUIET,
         function (r) { return r === data; }]
    ]);
    var user = new spine.SkeletonAnimation();
    user.initWithUUID('count');                                 // four
    var ownCache = new spine.SkeletonCacheAnimation('count', false);   // five
    var sharing = new spine.SkeletonCacheAnimation('count', true);     // six: the shared recorder
    [1, 2, 3].forEach(function () { spine.disposeSkeletonData('count'); });
    user.destroy();
    ownCache.destroy();
    sharing.destroy();
    check(released.length === 0 && spine.SkeletonDataMgr.getInstance().constructor === spine.SkeletonDataMgr,
          'no texture is released while a user is left: ' + JSON.stringify(released));
    spine.SkeletonCacheMgr.getInstance().removeSkeletonCache('count');
    // The recorder goes with the frame's autorelease pool, and with it the last user.
    assetTests.nextFrame = function () {
        released.sort(function (a, b) { return a[1] - b[1]; });
        check(same(released, [[true, 7], [true, 9]]), 'the last user gone, the callback runs once per texture: ' + JSON.stringify(released));
        check(spine.retainSkeletonData('count') === undefined, 'and the data is gone');
        expectLog('the data object of a deleted asset is detached', nativeReport('js_pellum2dx_spine_SkeletonData_getName'),
                  function () { data.getName(); });
        released.length = 0;
        register('quiet');
        mgr.setDestroyCallback(null);
        spine.disposeSkeletonData('quiet');
        register('quiet');
        mgr.setDestroyCallback(function () { released.push('called'); });
        mgr.setDestroyCallback(42);
        spine.disposeSkeletonData('quiet');
        check(released.length === 0, 'setDestroyCallback with null or a number clears the callback');
        var own = new spine.SkeletonDataMgr();
        check(own !== mgr && spine.SkeletonDataMgr.getInstance() === mgr && own.setDestroyCallback(function () {}) === undefined,
              'new SkeletonDataMgr is a manager apart from the singleton');
    };
}

// --- managers -----------------------------------------------------------------------------------------
function managerTables() {
    var cacheMgr = spine.SkeletonCacheMgr.getInstance();
    runCases([
        ['SkeletonCacheMgr.getInstance twice', function () { return cacheMgr === spine.SkeletonCacheMgr.getInstance(); }, QUIET,
         function (r) { return r; }],
        ['buildSkeletonCache: one recorder per uuid', function () {
            var a = cacheMgr.buildSkeletonCache('acc');
            return [a instanceof spine.SkeletonAnimation, a === cacheMgr.buildSkeletonCache('acc'),
                    a.getSkeleton() instanceof spine.Skeleton];
        }, QUIET, function (r) { return same(r, [true, true, true]); }],
        ['sharing players use the recorder of the manager, the others one of their own', function () {
            var recorder = cacheMgr.buildSkeletonCache('acc').getSkeleton();
            var a = new spine.SkeletonCacheAnimation('acc', true), b = new spine.SkeletonCacheAnimation('acc', true);
            var own = new spine.SkeletonCacheAnimation('acc', false);
            var r = [a.getSkeleton() === recorder, b.getSkeleton() === recorder, own.getSkeleton() !== recorder];
            [a, b, own].forEach(function (p) { p.destroy(); });
            return r;
        }, QUIET, function (r) { return same(r, [true, true, true]); }],
        ['removeSkeletonCache of an unknown uuid', function () { return cacheMgr.removeSkeletonCache('never'); }, QUIET,
         function (r) { return r === undefined; }],
        ['new SkeletonCacheMgr has no native object', function () { new spine.SkeletonCacheMgr().removeSkeletonCache('acc'); },
         nativeReport('js_pellum2dx_spine_SkeletonCacheMgr_removeSkeletonCache')],
        ['new AttachUtilBase has no native object', function () { new spine.AttachUtilBase().associateAttachedNode(null, null); },
         nativeReport('js_pellum2dx_spine_AttachUtilBase_associateAttachedNode')],
        ['associateAttachedNode(null, null)', function () { return new spine.RealTimeAttachUtil().associateAttachedNode(null, null); },
         QUIET, function (r) { return r === undefined; }]
    ]);
}

// --- listeners over frames ---------------------------------------------------------------------------
// Updated by hand, 1/64 s per frame (exact in floats), away from the middleware manager's own updates.
// Records keep the entry objects; names are given when they are read, so that an entry whose
// start is reported inside setAnimation is named too.
var DT = 1 / 64;
function Listened() {
    var self = this;
    this.anim = new spine.SkeletonAnimation();
    this.anim.initWithUUID('acc');
    this.anim.stopSchedule();
    this.frame = 0;
    this.records = [];
    this.names = [];
    this.thisOk = true;
    var anim = this.anim;
    this.log = function (who, kind) {
        return function (entry, event) {
            self.thisOk = self.thisOk && this === anim && arguments.length === (kind === 'event' ? 2 : 1);
            self.records.push({ frame: self.frame, who: who, kind: kind, entry: entry, event: event });
        };
    };
}
Listened.prototype.name = function (entry) {
    // The latest first: the animation state reuses the objects of disposed entries.
    for (var i = this.names.length - 1; i >= 0; i--) if (this.names[i][1] === entry) return this.names[i][0];
    return '?';
};
Listened.prototype.listenAll = function () {
    var a = this.anim;
    a.setStartListener(this.log('all', 'start'));
    a.setInterruptListener(this.log('all', 'interrupt'));
    a.setEndListener(this.log('all', 'end'));
    a.setDisposeListener(this.log('all', 'dispose'));
    a.setCompleteListenerNative(this.log('all', 'complete'));
    a.setEventListener(this.log('all', 'event'));
};
Listened.prototype.listenEntry = function (entry) {
    var a = this.anim;
    a.setTrackStartListener(entry, this.log('entry', 'start'));
    a.setTrackInterruptListener(entry, this.log('entry', 'interrupt'));
    a.setTrackEndListener(entry, this.log('entry', 'end'));
    a.setTrackDisposeListener(entry, this.log('entry', 'dispose'));
    a.setTrackCompleteListenerNative(entry, this.log('entry', 'complete'));
    a.setTrackEventListener(entry, this.log('entry', 'event'));
};
Listened.prototype.play = function (name, loop) {
    var entry = this.anim.setAnimation(0, name, loop);
    this.names.push([name, entry]);
    return entry;
};
Listened.prototype.step = function () {
    this.frame++;
    this.anim.update(DT);
};
Listened.prototype.take = function () {
    var self = this;
    var out = this.records.map(function (r) {
        var text = r.frame + ' ' + r.who + ' ' + r.kind + ' ' + self.name(r.entry);
        if (r.event !== undefined) {
            text += ' ' + (r.event instanceof spine.Event ?
                           r.event.getData().getName() + '=' + r.event.getIntValue() + '@' + r.event.getTime() : '?');
        }
        return text;
    });
    this.records.length = 0;
    return out;
};

var listened;
function listenerScript() {
    var L = listened = new Listened();
    L.listenAll();
    var move = L.play('move', false);
    L.listenEntry(move);
    // [frame to check at, the records since the last check, what to do then]
    return [
        [0, ['0 all start move'], null],
        [31, [], null],
        [32, ['32 entry event move hit=7@0.5', '32 all event move hit=7@0.5'], null],
        [63, [], null],
        [64, ['64 entry complete move', '64 all complete move'], function () { L.play('spin', false); }],
        [64, ['64 entry interrupt move', '64 all interrupt move', '64 all start spin'], null],
        [65, [], null],
        [66, ['66 entry end move', '66 all end move', '66 entry dispose move', '66 all dispose move'], null],
        [95, [], null],
        [96, ['96 all complete spin'], function () {
            L.anim.setStartListener(42);
            L.anim.setInterruptListener(null);
            L.anim.clearTracks();
        }],
        [96, ['96 all end spin', '96 all dispose spin'], function () {
            var loop = L.play('move', true);
            L.anim.setTrackEndListener(loop, L.log('entry', 'end'));
            L.anim.setTrackDisposeListener(loop, L.log('entry', 'dispose'));
            L.anim.destroy();
        }],
        // The start went to no listener; destroy ends the entry for its own listeners only.
        [96, ['96 entry end move', '96 entry dispose move'], null]
    ];
}

// --- the cache player over frames ---------------------------------------------------------------------
// Updated by hand, 1/60 s per frame. "spin" lasts 0.5 s: its record completes with the 30th step,
// which the player's clock reaches at frame 29; "move" lasts 1 s and completes with the 61st step.
function Cached(shared) {
    var self = this;
    this.player = new spine.SkeletonCacheAnimation('acc', shared);
    this.player.stopSchedule();
    this.records = [];
    this.thisOk = true;
    var player = this.player;
    ['Start', 'End', 'Complete'].forEach(function (kind) {
        player['set' + kind + 'Listener'](function (name) {
            self.thisOk = self.thisOk && this === player && arguments.length === 1;
            self.records.push(cacheFrame + ' ' + kind.toLowerCase() + ' ' + name);
        });
    });
}
Cached.prototype.take = function () {
    var out = this.records.slice();
    this.records.length = 0;
    return out;
};
var cacheFrame = 0;
var queued, looped, unknown;
function cacheScript() {
    queued = new Cached(false);
    queued.player.setAnimation('spin', false);
    queued.player.addAnimation('move', false);
    looped = new Cached(true);
    looped.player.setAnimation('spin', true);
    unknown = new Cached(false);
    unknown.player.setAnimation('nope', true);
    return [
        [1, ['1 start spin'], ['1 start spin'], null],
        [28, [], [], null],
        [29, ['29 end spin', '29 complete spin'], ['29 end spin', '29 complete spin'], null],
        [30, [], [], null],
        [31, ['31 start move'], [], null],
        [57, [], [], null],
        [58, [], ['58 end spin', '58 complete spin'], function () {
            looped.player.setEndListener(5);
            looped.player.paused(true);
        }],
        [70, [], [], function () { looped.player.paused(false); }],
        [90, [], [], null],
        [91, ['91 end move', '91 complete move'], [], null],
        [98, [], [], null],
        [99, [], ['99 complete spin'], null]
    ];
}

// --- debug records, slot ranges, opacity --------------------------------------------------------------
// Slots back (red region at -20), body (mesh), arm (region at 20), top (region at 30), extra (empty);
// bones root, body (length 10), arm (at 20, length 10), hand (at 30), target (at 30, 10).
var REC = {
    back: [1, 8, -15, -5, -25, -5, -25, 5, -15, 5],
    body: [2, 12, -5, -5, 5, -5, 5, 5, 5, 5, -5, 5, -5, -5],
    arm: [1, 8, 25, -5, 15, -5, 15, 5, 25, 5],
    top: [1, 8, 33, -3, 27, -3, 27, 3, 33, 3],
    bones: [3, 20, 0, 0, 0, 0, 0, 0, 10, 0, 20, 0, 30, 0, 30, 0, 30, 0, 30, 10, 30, 10]
};
function records() {
    var out = [];
    for (var i = 0; i < arguments.length; i++) out = out.concat(REC[arguments[i]]);
    return out.concat([0]);
}
var debugged, debugNode, debugArray;
function debugRead(length) {
    return Array.prototype.slice.call(debugged.getDebugData(), 0, length);
}
function debugScript() {
    debugged = new spine.SkeletonAnimation();
    debugged.initWithUUID('acc');
    debugNode = stage.show(debugged, 200, 300);
    check(debugged.getDebugData() === null, 'no debug data before a render asks for it');
    debugged.setDebugSlotsEnabled(true);
    debugged.setDebugMeshEnabled(true);
    debugged.setDebugBonesEnabled(true);
    var full = records('back', 'body', 'arm', 'top', 'bones');
    function prefix(expected) {
        return function () {
            // Mesh corners carry the rounding of the bones' world transforms.
            var got = debugRead(expected.length);
            return [got.length === expected.length && got.every(function (v, i) { return near(v, expected[i]); }),
                    JSON.stringify(got)];
        };
    }
    // [frame, what to do before its render, what the debug data then begins with, name]
    return [
        [1, null, full, 'debug records of slots, meshes and bones, then the end marker'],
        [2, function () { debugged.setSlotsRange(1.9, 3); }, records('body', 'arm', 'top', 'bones'),
         'setSlotsRange(1.9, 3) draws slots 1 to 3'],
        [3, function () { debugged.setSlotsRange(-1, 2); }, records('bones'), 'setSlotsRange(-1, 2) draws nothing'],
        [4, function () { debugged.setSlotsRange(3, -1); }, records('top', 'bones'), 'setSlotsRange(3, -1) draws from slot 3'],
        [5, function () {
            debugged.setSlotsRange(-1, -1);
            stage.unit.opacity[debugNode.index] = 0;
            stage.unit.dirty[debugNode.index] |= 0x20;
        }, full, 'a node of opacity 0 still writes its slot and mesh records'],
        [6, function () {
            debugArray = debugged.getDebugData();
            debugged.setSlotsRange(3, -1);
            debugged.getSkeleton().getColor().a = 0;
        }, full, 'a skeleton of alpha 0 writes no debug data'],
        [7, function () {
            debugged.getSkeleton().getColor().a = 1;
            debugged.stopSchedule();
        }, full.map(function () { return 0; }), 'stopSchedule empties the debug data']
    ].map(function (c) { return [c[0], c[1], prefix(c[2]), c[3]]; }).concat(overflowScript());
}

// More debug data than the buffer holds (102,400 floats): 200 slots of a mesh of 98 triangles
// give 200 mesh records of 590 floats. That frame's list is empty; the next one is whole again.
function overflowScript() {
    var vertices = [], uvs = [], triangles = [], slots = [], attachments = {};
    for (var i = 0; i < 100; i++) {
        var angle = 2 * Math.PI * i / 100;
        vertices.push(10 * Math.cos(angle), 10 * Math.sin(angle));
        uvs.push(0.5 + 0.5 * Math.cos(angle), 0.5 + 0.5 * Math.sin(angle));
        if (i >= 1 && i < 99) triangles.push(0, i, i + 1);
    }
    for (var s = 0; s < 200; s++) {
        slots.push({ name: 's' + s, bone: 'root', attachment: 'fan' });
        attachments['s' + s] = { fan: { type: 'mesh', path: 'green', uvs: uvs, triangles: triangles, vertices: vertices, hull: 100 } };
    }
    spine.initSkeletonData('big', JSON.stringify({ skeleton: { spine: '3.8.99' }, bones: [{ name: 'root' }], slots: slots,
                                                   skins: [{ name: 'default', attachments: attachments }] }),
                           stageLib.BOX_ATLAS, { 'box.png': stage.page }, 1);
    var big = new spine.SkeletonAnimation();
    big.initWithUUID('big');
    stage.show(big, 600, 300);
    big.setDebugMeshEnabled(true);
    big.setSlotsRange(0, 0);
    var list;
    function firstRecord() {
        var data = big.getDebugData();
        return [data === list && data[0] === 2 && data[1] === 588 && data[590] === 0, Array.prototype.slice.call(data, 0, 2)];
    }
    return [
        [8, null, function () { list = big.getDebugData(); return firstRecord(); },
         'one mesh record'],
        [9, function () { big.setSlotsRange(-1, -1); }, function () {
            return [big.getDebugData() === list && list[0] === 0, Array.prototype.slice.call(list, 0, 2)];
        }, 'debug data that does not fit leaves an empty list in the same array'],
        [10, function () { big.setSlotsRange(0, 0); }, function () {
            var r = firstRecord();
            big.destroy();
            return r;
        }, 'the next frame that fits is listed again']
    ];
}

// --- nodes on bones, live and cached --------------------------------------------------------------------
var attached = {};
function attachScript() {
    var A = attached;
    A.live = new spine.SkeletonAnimation();
    A.live.initWithUUID('acc');
    A.liveNode = stage.show(A.live, 300.25, 600.25);
    A.live.setAnimation(0, 'move', true);
    var tree = stage.addNode(A.liveNode, 'ATTACHED_NODE_TREE');
    var root = stage.addNode(tree, 'ATTACHED_NODE:root');
    A.body = stage.addNode(root, 'ATTACHED_NODE:body');
    A.hand = stage.addNode(A.body, 'ATTACHED_NODE:hand', 5, 5);   // no node for the arm between them
    A.target = stage.addNode(root, 'ATTACHED_NODE:target');
    A.util = new spine.RealTimeAttachUtil();

    A.cache = new spine.SkeletonCacheAnimation('acc', false);
    A.cacheNode = stage.show(A.cache, 300.25, 800.25);
    A.cache.setAnimation('move', true);
    var cacheTree = stage.addNode(A.cacheNode, 'ATTACHED_NODE_TREE');
    A.cacheBody = stage.addNode(stage.addNode(cacheTree, 'ATTACHED_NODE:root'), 'ATTACHED_NODE:body');
    A.cacheUtil = new spine.CacheModeAttachUtil();
}
function attachFrame(frame) {
    var A = attached;
    if (frame === 2) {
        A.util.associateAttachedNode(A.live.getSkeleton(), A.liveNode._proxy);
        A.live.setAttachUtil(A.util);
        A.cacheUtil.associateAttachedNode(A.cache.getSkeleton(), A.cacheNode._proxy);
        A.cache.setAttachUtil(A.cacheUtil);
    }
    // The global time scale waits until the hand-updated listener and cache scripts are over.
    if (frame === 16) {
        // 16 updates of 1/60 s: the live body at 30 * 16/60; the cache's frame 16 is the pose after
        // 17 steps.
        var body = A.body.world(), target = A.target.world(), hand = A.hand.world(), cached = A.cacheBody.world();
        check(near(body[12], 308.25) && near(body[13], 600.25), 'the body node follows its bone: ' + body[12] + ',' + body[13]);
        check(near(target[12], 330.25) && near(target[13], 610.25), 'a bone under the root: ' + target[12] + ',' + target[13]);
        check(near(hand[12], 313.25) && near(hand[13], 605.25),
              'a bone whose parent has no node is not followed: ' + hand[12] + ',' + hand[13]);
        check(Math.abs(cached[12] - 308.75) < 0.01 && near(cached[13], 800.25),
              'the cached body node follows the recorded bone: ' + cached[12] + ',' + cached[13]);
        A.cachedAt16 = cached[12] - 300.25;
    }
    if (frame === 17) {
        check(Math.abs(A.body.world()[12] - 300.25 - A.cachedAt16) < 0.01,
              'the cache at frame 16 shows what real time shows at frame 17');
    }
    if (frame === 100) {
        A.frozen = [A.body.world()[12], A.cacheBody.world()[12]];
        spine.SkeletonAnimation.setGlobalTimeScale(0);
    }
    if (frame === 101) {
        check(A.body.world()[12] === A.frozen[0] && A.cacheBody.world()[12] === A.frozen[1],
              'a global time scale of 0 freezes animations and cache players');
        spine.SkeletonAnimation.setGlobalTimeScale(1);
        A.live.paused(true);
    }
    if (frame === 102) {
        check(A.body.world()[12] === A.frozen[0] && A.cacheBody.world()[12] !== A.frozen[1],
              'paused freezes that animation only');
        A.live.paused(false);
        A.target._proxy.destroyImmediately();
        A.liveNode.setPosition(400.25, 650.25);
    }
    if (frame === 103) {
        var moved = A.body.world(), bone = A.live.findBone('body');
        check(near(moved[12], 400.25 + bone.getWorldX()) && near(moved[13], 650.25 + bone.getWorldY()),
              'a moved skeleton node carries its bone nodes along: ' + moved[12] + ',' + moved[13]);
    }
}

// --- the runs -----------------------------------------------------------------------------------------
function firstRun() {
    registration();
    register('acc');
    var anim = new spine.SkeletonAnimation();
    anim.initWithUUID('acc');
    anim.stopSchedule();
    var cache = new spine.SkeletonCacheAnimation('acc', false);
    cache.stopSchedule();
    argumentTables(anim, cache);
    anim.setSkin('default');
    resultTables(anim);
    playbackTables();
    constructorTable(anim);
    delegateTable();
    assetTables(anim);
    managerTables();
    var virtualUpdate = new spine.SkeletonAnimation();
    virtualUpdate.initWithUUID('acc');
    virtualUpdate.setAnimation(0, 'move', false);
    Renderer.prototype.update.call(virtualUpdate, 0.25);
    check(virtualUpdate.getCurrent().getTrackTime() === 0.25, "the renderer's update reaches the animation's");
    virtualUpdate.destroy();
    expectLog('calls after destroy', QUIET, function () {
        check(virtualUpdate.getSkeleton() === null && virtualUpdate.setAnimation(0, 'move', true) === null &&
              virtualUpdate.findBone('arm') === null && virtualUpdate.getState() === null, 'an animation after destroy is empty');
        virtualUpdate.destroy();
    });
    var destroyedCache = new spine.SkeletonCacheAnimation('acc', false);
    destroyedCache.destroy();
    expectLog('cache calls after destroy', QUIET, function () {
        destroyedCache.setAnimation('move', true);
        destroyedCache.update(1);
        destroyedCache.setSkin('alt');
        check(destroyedCache.findBone('arm') === null && destroyedCache.getSkeleton() === null &&
              destroyedCache.findAnimation('move') === null, 'a cache player after destroy is empty');
    });

    var listenerSteps = listenerScript();
    var cacheSteps = cacheScript();
    var debugSteps = debugScript();
    attachScript();
    var frame = 0;
    function listenerTick() {
        while (listenerSteps.length && listenerSteps[0][0] === listened.frame) {
            var s = listenerSteps.shift();
            var got = listened.take();
            check(same(got, s[1]), 'listeners at frame ' + s[0] + ': ' + JSON.stringify(got));
            if (s[2]) s[2]();
        }
        if (listenerSteps.length) listened.step();
    }
    function cacheTick() {
        cacheFrame++;
        queued.player.update(1 / 60);
        looped.player.update(1 / 60);
        unknown.player.update(1 / 60);
        while (cacheSteps.length && cacheSteps[0][0] === cacheFrame) {
            var s = cacheSteps.shift();
            var a = queued.take(), b = looped.take();
            check(same(a, s[1]) && same(b, s[2]), 'cache listeners at frame ' + s[0] + ': ' + JSON.stringify([a, b]));
            if (s[3]) s[3]();
        }
    }
    listenerTick();
    window.gameTick = function (ms) {
        previousTick(ms);
        frame++;
        if (frame === 2) assetTests.nextFrame();
        listenerTick();
        if (cacheSteps.length) cacheTick();
        if (debugSteps.length && debugSteps[0][0] === frame && debugSteps[0][1]) debugSteps[0][1]();
        stage.render(1 / 60);
        if (debugSteps.length && debugSteps[0][0] === frame) {
            var d = debugSteps.shift();
            var r = d[2]();
            check(r[0], d[3] + ': ' + r[1]);
            if (d[0] === 7) check(debugArray === debugged.getDebugData(), 'the debug data stays one array');
        }
        attachFrame(frame);
        if (frame === 21) forceGC();
        if (frame === 110) {
            check(!listenerSteps.length && !cacheSteps.length && !debugSteps.length, 'every scripted frame was seen');
            check(listened.thisOk && queued.thisOk && looped.thisOk && unknown.records.length === 0,
                  'listeners get their object as this and the documented arguments');
            restart(1);
        }
    };
}

// Each restart starts without the skeleton data of the engine before.
function restart(next) {
    register('kept');
    spine.retainSkeletonData('kept');
    fu.writeStringToFile(String(next), counterFile);
    __restartVM();
}
function laterRun() {
    check(spine.retainSkeletonData('kept') === undefined && spine.retainSkeletonData('acc') === undefined,
          'run ' + run + ' starts without the skeleton data of the run before');
    var frame = 0;
    window.gameTick = function (ms) {
        previousTick(ms);
        if (++frame === 2) {
            if (run < 2) {
                restart(run + 1);
            } else {
                console.log('PASS spine acceptance done');
                close();
            }
        }
    };
}

if (run === 0) firstRun(); else laterRun();
