// Teardown from inside every callback the DragonBones runtime calls, and between frames: a
// real-time display's events (dispatched by the core object's advance), a cached display's events
// (raised in its middleware update), the sound-event manager's events, and the game's own frame.
// Each teardown runs once per source over a world of its own (data and atlas under a name of
// their own, two real-time armatures, a cached one): the middleware manager updated, rendered and
// destroyed; the factory destroyed and made again; advances and renders asked for inside the
// advance; the factory's data cleared or removed with the pools emptied under live armatures;
// every display, the frame caches and the data let go of together; the clock emptied; the frame
// caches let go. The frames go on, the callback can still read its event, and what the teardown
// lets go of is gone once its last user is.
(function () {
var db = require('src/dragonbones.js');
require('binding-reports.js');
require('teardown-cases.js');
var reported = bindingReports.reported, escaped = bindingReports.escaped;
var files = jsb.FileUtils.getInstance();
var armatures = db.inWindow();
var scene = armatures.scene;
var DATA = files.getStringFromFile('res/robot.json');
var ATLAS = files.getStringFromFile('res/robot_atlas.json');
var TYPES = ['start', 'loopComplete', 'complete', 'frameEvent', 'fadeIn', 'fadeInComplete', 'fadeOut', 'fadeOutComplete'];
var texture = null;

// Three nodes the worlds' displays draw on in turn.
var nodes = [0, 1, 2].map(function (i) {
    var node = scene.addNode(scene.root, 'armature' + i);
    node.setPosition(60 + 60 * i, 80);
    node.setAssembler(new renderer.CustomAssembler());
    return node;
});
function show(node, display) {
    display.bindNodeProxy(node._proxy);
    display.setEffect(armatures.material());
    return display;
}

function World(name) {
    this.name = name;
    this.factory = dragonBones.PMFactory.getInstance();
    this.data = this.factory.parseDragonBonesData(DATA, name);
    this.atlas = this.factory.parseTextureAtlasData(ATLAS, texture, name);
    this.a = show(nodes[0], this.factory.buildArmatureDisplay('robot', name, '', name));
    this.b = show(nodes[1], this.factory.buildArmatureDisplay('robot', name, '', name));
    this.cached = show(nodes[2], new dragonBones.PMArmatureCacheDisplay('robot', name, name, true));
    // Quick plays, so that every kind of event comes within a few frames.
    this.a.getAnimation().timeScale = 4;
    this.a.getAnimation().play('idle');
    this.b.getAnimation().play('wave');
    this.cached.setTimeScale(4);
    this.cached.playAnimation('wave', 0);
}

function inAdvance(source) { return source === 'display' || source === 'sound'; }
function waits(kind, name) {
    return escaped('DragonBones: ' + kind + ' "' + name + '" goes back to its pool when the last armature ' +
                   (kind === 'data' ? 'using' : 'showing') + ' it goes') + '\n';
}

// Where the runtime calls the script: each source hands the callback to the world.
var SOURCES = {
    display: function (w, callback) {
        TYPES.forEach(function (t) { w.a.addDBEventListener(t, null); });
        w.a.setDBEventCallback(callback);
    },
    cached: function (w, callback) {
        ['start', 'complete', 'loopComplete'].forEach(function (t) { w.cached.addDBEventListener(t); });
        w.cached.setDBEventCallback(callback);
    },
    sound: function (w, callback) {
        w.sounds = w.factory.getSoundEventManager();
        w.sounds.addDBEventListener('soundEvent', null);
        w.sounds.setDBEventCallback(callback);
    },
    frame: function (w, callback) { w.onFrame = callback; }
};

// What the script does there, once; post checks what it sees once the case has ended.
var TEARDOWNS = {
    // The factory drove the armatures from the old manager: a new one drives them after the case.
    middleware: teardownCases.middleware(function (w) { w.restartFactory = true; }),
    destroyFactory: {
        run: function (w) {
            dragonBones.PMFactory.destroyFactory();
            w.isInitAfter = dragonBones.PMFactory.isInit();
            w.after = dragonBones.PMFactory.getInstance();
        },
        post: function (w, name) {
            check(!w.isInitAfter && w.after !== w.factory && dragonBones.PMFactory.isInit() &&
                  w.after.getClock() !== null, name + ': the factory is gone at once and getInstance makes another');
            expectLog(name + ': the destroyed factory', reported('js_pellum2dx_dragonbones_PMFactory_getTimeScale',
                                                                  'Invalid Native Object'),
                      function () { w.factory.getTimeScale(); });
        }
    },
    nestedAdvance: {
        run: function (w, source) {
            var refused = escaped('DragonBones: an advance asked for inside the runtime\'s own advance (from an event ' +
                                  'callback) is ignored') + '\n';
            expectLog('advances inside ' + source, inAdvance(source) ? refused : '', function () {
                w.factory.update(1 / 60);
                w.factory.render(1 / 60);
                w.factory.getClock().advanceTime(1 / 60);
                w.cached.update(1 / 60);
                w.cached.render(1 / 60);
                w.a.dbUpdate();
                w.a.dbRender();
            });
        }
    },
    clearData: {
        run: function (w, source) {
            expectLog('clear inside ' + source, waits('data', w.name) + waits('texture atlas', w.name), function () {
                w.factory.clear(true);
                dragonBones.BaseObject.clearPool(0);
            });
            w.returnsData = true;
        }
    },
    removeData: {
        run: function (w, source) {
            expectLog('remove inside ' + source, waits('data', w.name) + waits('texture atlas', w.name), function () {
                w.factory.removeDragonBonesData(w.name, true);
                w.factory.removeTextureAtlasData(w.name, true);
                dragonBones.BaseObject.setMaxCount(0, 0);
                dragonBones.BaseObject.clearPool(0);
            });
            dragonBones.BaseObject.setMaxCount(0, 3000);
            w.returnsData = true;
        }
    },
    // Every user of the data let go of, its returns still buffered, when the data goes.
    disposeAll: {
        run: function (w) {
            w.a.dispose();
            w.b.dispose();
            w.cached.dispose();
            dragonBones.ArmatureCacheMgr.destroyInstance();
            w.factory.clear(true);
            dragonBones.BaseObject.clearPool(0);
            w.returnsData = true;
        },
        post: function (w, name) {
            check(w.a.armature() === null && w.b.armature() === null && w.cached.armature() === null,
                  name + ': the disposed displays show nothing');
        }
    },
    clock: {
        run: function (w) {
            w.factory.remove(w.b.armature());
            w.factory.getClock().clear();
            dragonBones.BaseObject.clearPool(0);
        }
    },
    caches: {
        run: function (w) {
            dragonBones.ArmatureCacheMgr.destroyInstance();
            dragonBones.ArmatureCacheMgr.getInstance().removeArmatureCache('');
            w.cached.updateAllAnimationCache();
            w.cached.playAnimation('wave', 1);
            dragonBones.BaseObject.clearPool(0);
        },
        post: function (w, name) {
            check(w.cached.armature() !== null, name + ': the cached display keeps its own cache');
        }
    }
};

// The page the worlds' atlases take, loaded once (its atlas is not kept).
armatures.loadAtlas('res/robot_atlas.json', 'page', function (atlas, page) {
    texture = page;
    armatures.factory.removeTextureAtlasData('page', true);
    var tick = teardownCases({
        sources: SOURCES,
        teardowns: TEARDOWNS,
        makeWorld: function (index) { return new World('case' + index); },
        render: function () { scene.render(1 / 60); },
        // What a callback reads of its event after the teardown.
        read: function (w, ev) {
            if (!ev) return;
            var armature = ev.getArmature();
            var state = ev.getAnimationState();
            w.seen = ev.type + (armature ? armature.getName() : '') + (state ? state.name : '');
        },
        endWorld: function (w) {
            if (w.sounds) w.sounds.setDBEventCallback(null);
            w.a.dispose();
            w.b.dispose();
            w.cached.dispose();
            // The manager keeps the frame cache of the data's name, and the cache its own armature.
            dragonBones.ArmatureCacheMgr.getInstance().removeArmatureCache(w.name);
            var factory = dragonBones.PMFactory.getInstance();
            factory.removeDragonBonesData(w.name, true);
            factory.removeTextureAtlasData(w.name, true);
            if (w.restartFactory) dragonBones.PMFactory.destroyFactory();
        },
        // Once the buffered returns have come, what waited for its last user is gone.
        afterEnd: function (w) {
            if (w.returnsData) {
                check(w.data.armatureNames === undefined, w.caseName + ': the data went back to its pool after its last armature');
            }
        },
        done: function (count) {
            console.log('PASS dragonbones teardown done after ' + count + ' cases');
            close();
        }
    });
    (function onFrame() {
        if (!tick()) requestAnimationFrame(onFrame);
    })();
});
})();
