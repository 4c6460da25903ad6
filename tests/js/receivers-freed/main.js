// A receiver freed while its own arguments are converted. For every Spine, DragonBones and jsb
// class of the binding tables (receiver-surface.json, written from them before the run) that has a
// function or property setter taking an argument whose conversion runs script (text, lists),
// each such function is called on a fresh receiver with an array in that argument whose element
// getter frees the receiver (its data, its animation, its factory, the manager or the audio
// engine) and collects.
// The call must report the receiver as invalid and never reach freed memory (the sanitizers and
// MALLOC_PERTURB_ make a read of freed memory fail loudly). The classes with functions written
// by hand whose objects a script frees (jsb.VideoPlayer, jsb.WebView, gfx.Device) get every
// function of their prototype the same way.
(function () {
'use strict';
var files = jsb.FileUtils.getInstance();
var surface = JSON.parse(files.getStringFromFile('receiver-surface.json'));
var SPINE = '../../editor-support/spine/fixtures/';
var DRAGONBONES = '../dragonbones-hostile/res/';
var spineJson = files.getStringFromFile(SPINE + 'hero.json');
var spineAtlas = files.getStringFromFile(SPINE + 'hero.atlas');
var robotJson = files.getStringFromFile(DRAGONBONES + 'robot.json');
var robotAtlas = files.getStringFromFile(DRAGONBONES + 'robot_atlas.json');
check(spineJson.length > 0 && robotJson.length > 0 && robotAtlas.length > 0, 'the fixtures are read');

function gpuPage(size) {
    var page = new gfx.Texture2D();
    page.init(gfx.Device.getInstance(), { width: size, height: size, glInternalFormat: 0x1908, glFormat: 0x1908,
        glType: 0x1401, minFilter: 0, magFilter: 0, mipFilter: -1, images: [new Uint8Array(size * size * 4).fill(255)] });
    return page;
}
function middlewarePage(index) {
    var page = new middleware.Texture2D();
    page.setNativeTexture(gpuPage(64));
    page.setPixelsWide(64);
    page.setPixelsHigh(64);
    page.setRealTextureIndex(index);
    return page;
}
var spinePage = middlewarePage(1);
var dbTexture = middlewarePage(2);

// -- worlds: fresh objects of every class, and the script calls that free them ----------------

var worldCount = 0;
function spineData() {
    var uuid = 'hero' + (worldCount++);
    var data = spine.initSkeletonData(uuid, spineJson, spineAtlas, { 'hero.png': spinePage }, 1);
    var skin = data.findSkin('armored') || data.getDefaultSkin();
    var timelines = data.findAnimation('all').getTimelines();
    var byClass = {};
    timelines.forEach(function (t) {
        Object.keys(spine).forEach(function (k) {
            if (spine[k].prototype === Object.getPrototypeOf(t)) byClass[k] = t;
        });
    });
    return {
        uuid: uuid,
        get: {
            SkeletonData: data, Skin: skin, SlotData: data.findSlot('arm'), EventData: data.findEvent('hit'),
            MeshAttachment: data.getDefaultSkin().getAttachment(1, 'armlink'),
            RegionAttachment: data.getDefaultSkin().getAttachment(0, 'head'),
            AttachmentTimeline: byClass.AttachmentTimeline,
            Event: byClass.EventTimeline && byClass.EventTimeline.getEvents()[0]
        },
        free: function () { spine.disposeSkeletonData(uuid); }
    };
}

function spineAnimation() {
    var w = spineData();
    var anim = new spine.SkeletonAnimation();
    anim.initWithUUID(w.uuid);
    anim.setAnimation(0, 'all', true);
    var state = anim.getState();
    var proto = Object.getPrototypeOf(spine.SkeletonAnimation.prototype);
    return {
        get: { SkeletonAnimation: anim, SkeletonRenderer: anim, Skeleton: anim.getSkeleton(), AnimationState: state,
               AnimationStateData: state.getData() },
        protos: { SkeletonRenderer: proto },
        free: function () { anim.destroy(); spine.disposeSkeletonData(w.uuid); }
    };
}

function spineCache() {
    var w = spineData();
    var cache = new spine.SkeletonCacheAnimation(w.uuid, false);
    var manager = spine.SkeletonCacheMgr.getInstance();
    return {
        get: { SkeletonCacheAnimation: cache, SkeletonCacheMgr: manager },
        free: function () {
            cache.destroy();
            spine.SkeletonCacheMgr.destroyInstance();
            spine.disposeSkeletonData(w.uuid);
        }
    };
}

function dragonBonesWorld() {
    var factory = dragonBones.PMFactory.getInstance();
    var data = factory.parseDragonBonesData(robotJson, 'robot');
    var atlas = factory.parseTextureAtlasData(robotAtlas, dbTexture, 'robot');
    var display = factory.buildArmatureDisplay('robot', 'robot', '', 'robot');
    var armature = display.armature();
    var animation = armature.getAnimation();
    var armatureData = data.getArmature('robot');
    var cached = new dragonBones.PMArmatureCacheDisplay('robot', 'robot', 'robot', true);
    return {
        get: {
            Slot: armature.getSlot('s_arm'), Animation: animation, BaseFactory: factory, PMFactory: factory,
            TextureAtlasData: atlas, TextureData: atlas.getTexture('red'), WorldClock: factory.getClock(),
            PMArmatureDisplay: display, AnimationState: animation.play('idle'),
            BoneData: armatureData.getBone('arm'), ArmatureData: armatureData, Armature: armature,
            ArmatureCacheMgr: dragonBones.ArmatureCacheMgr.getInstance(),
            SkinData: armatureData.getSkin('default'), SlotData: armatureData.getSlot('s_arm'), DragonBonesData: data,
            AnimationData: armatureData.getAnimation('wave'), PMArmatureCacheDisplay: cached
        },
        free: function () {
            display.dispose();
            cached.dispose();
            factory.clear(true);
            dragonBones.ArmatureCacheMgr.destroyInstance();
            dragonBones.PMFactory.destroyFactory();
        }
    };
}

// The engine's default audio profile, which ending the engine frees.
function audioWorld() {
    return { get: { AudioProfile: jsb.AudioEngine.getDefaultProfile() }, free: function () { jsb.AudioEngine.end(); } };
}

var worlds = { spine: [spineData, spineAnimation, spineCache], dragonBones: [dragonBonesWorld], jsb: [audioWorld] };
// Classes no script can hold outside a native call: the runtime makes them for one event.
var UNREACHABLE = {
    'dragonBones.EventObject': 'made by the runtime for the length of one event callback',
    'dragonBones.UserData': 'the data readers give user data to actions only, which scripts cannot reach'
};
// Classes whose objects only their own script object's finalizer frees (it holds a count), so
// no script can free one while it is the receiver of a call.
var HELD = ['jsb.AssetsManagerEx', 'jsb.Manifest', 'jsb.Downloader'];

// The world that has an object of the class (made once per class to find it).
var recipeOf = {};
function recipe(namespace, native) {
    var key = namespace + '.' + native;
    if (!(key in recipeOf)) {
        recipeOf[key] = null;
        (worlds[namespace] || []).some(function (make) {
            var w = make();
            var found = w.get[native] ? make : null;
            w.free();
            forceGC();
            if (found) recipeOf[key] = found;
            return found;
        });
    }
    return recipeOf[key];
}

// -- the calls --------------------------------------------------------------------------------

var SAMPLES = { number: 0, bool: false, text: 'x', list: ['x'], object: null, typedarray: new Float32Array(2),
                other: undefined };
function sample(kind) { return kind === 'function' ? function () {} : SAMPLES[kind]; }

// An array whose second element frees the world (once) and collects when it is read.
function freeingArray(w, state) {
    var a = ['0', '1'];
    Object.defineProperty(a, 1, { get: function () {
        if (!state.freed) {
            state.freed = true;
            w.free();
            forceGC();
        }
        return '1';
    } });
    return a;
}

var calls = 0, freedDuring = 0, failures = [], survivors = {};
function callFreeing(cls, member, kinds, slot, setter) {
    var make = recipe(cls.namespace, cls.native);
    var w = make();
    var receiver = w.get[cls.native];
    var proto = (w.protos && w.protos[cls.native]) || scriptClass(cls).prototype;
    var state = { freed: false };
    var args = kinds.map(sample);
    if (slot >= 0) {
        args[slot] = freeingArray(w, state);
    } else {
        args = kinds.map(function () { return freeingArray(w, state); });
    }
    calls++;
    try {
        if (setter) {
            Reflect.set(proto, member, args[0], receiver);
        } else {
            proto[member].apply(receiver, args);
        }
    } catch (e) {
        failures.push(cls.native + '.' + member + ' threw ' + e);
    }
    if (!state.freed) {
        // A function written by hand reads nothing when the count is not its own.
        if (slot >= 0) failures.push(cls.native + '.' + member + ' argument ' + slot + ' was never read');
        w.free();
    } else if (__isObjectValid(receiver)) {
        // Still attached: the world's freeing calls leave this object alive.
        survivors[cls.namespace + '.' + cls.native] = true;
    } else {
        freedDuring++;
    }
    forceGC();
}
function scriptClass(cls) { return { spine: spine, dragonBones: dragonBones, jsb: jsb }[cls.namespace][cls.script]; }

var classes = 0;
surface.classes.forEach(function (cls) {
    var key = cls.namespace + '.' + cls.native;
    var targets = [];
    cls.methods.forEach(function (m) {
        if (m.manual) {
            // Every argument the freeing array, one to four of them.
            for (var count = 1; count <= 4; count++) {
                var all = [];
                for (var i = 0; i < count; i++) all.push('text');
                targets.push([m.name, all, -1, false]);
            }
            return;
        }
        m.lists.forEach(function (kinds) {
            kinds.forEach(function (kind, slot) {
                if (kind === 'text' || kind === 'list') targets.push([m.name, kinds, slot, false]);
            });
        });
    });
    cls.setters.forEach(function (p) {
        if (p.arg === 'text' || p.arg === 'list') targets.push([p.name, [p.arg], 0, true]);
    });
    if (!targets.length) return;
    if (UNREACHABLE[key] || HELD.indexOf(key) >= 0) return;
    if (!recipe(cls.namespace, cls.native)) {
        failures.push(key + ' has functions with converted arguments but no world makes one');
        return;
    }
    classes++;
    targets.forEach(function (t) { callFreeing(cls, t[0], t[1], t[2], t[3]); });
});

// Classes with functions written by hand whose objects a script frees (destroy() of a player or
// a view, gfx.Device.destroy()): every prototype function, with one to four arguments that are
// all the freeing array.
function destroyable(name, proto, make, free) {
    Object.getOwnPropertyNames(proto).forEach(function (member) {
        var desc = Object.getOwnPropertyDescriptor(proto, member);
        if (member === 'constructor' || member === 'destroy' || typeof desc.value !== 'function') return;
        for (var count = 1; count <= 4; count++) {
            var object = make();
            var state = { freed: false };
            var w = { free: function () { free(object); } };
            var args = [];
            for (var i = 0; i < count; i++) args.push(freeingArray(w, state));
            calls++;
            try { desc.value.apply(object, args); } catch (e) { failures.push(name + '.' + member + ' threw ' + e); }
            if (!state.freed) free(object);
            else if (__isObjectValid(object)) failures.push(name + '.' + member + ': the receiver outlived its freeing');
            else freedDuring++;
            forceGC();
        }
    });
}
function destroyObject(object) { object.destroy(); }
destroyable('jsb.VideoPlayer', jsb.VideoPlayer.prototype, function () { return new jsb.VideoPlayer(); }, destroyObject);
destroyable('jsb.WebView', jsb.WebView.prototype, function () { return new jsb.WebView(); }, destroyObject);
destroyable('gfx.Device', gfx.Device.prototype, function () { return gfx.Device.getInstance(); },
            function () { gfx.Device.destroy(); });

failures.forEach(function (f) { check(false, f); });
console.log('receivers-freed: ' + classes + ' classes, ' + calls + ' calls, ' + freedDuring +
            ' receivers freed during their call; still attached after freeing: ' + Object.keys(survivors).join(', '));
check(freedDuring > 0, 'receivers were freed during their own calls');
console.log('PASS receivers freed done');
})();
