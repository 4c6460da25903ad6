// Teardown from inside every listener the Spine runtime calls, and between frames: an animated
// skeleton's listeners of every kind (called while its state updates in the middleware update),
// a track entry's listeners, a cache player's listeners, the skeleton data manager's destroy
// callback, and the game's own frame. Each teardown runs once per source over players of their
// own: the middleware manager updated, rendered and destroyed; the listening player destroyed;
// the other players destroyed; updates, renders and new plays asked for inside the update; the
// frame caches let go; the skeleton data disposed more often than it was retained. The frames go
// on, and the players left keep drawing.
(function () {
var stageLib = require('spine-stage.js');
require('teardown-cases.js');
var stage = new stageLib.Stage();

// Three nodes the players draw on in turn.
var nodes = [0, 1, 2].map(function (i) {
    var node = stage.addNode(stage.root, 'skeleton' + i, 60 + 60 * i, 80);
    node._proxy.setAssembler(new renderer.CustomAssembler());
    return node;
});
function show(node, player) {
    player.setBatchEnabled(true);
    player.bindNodeProxy(node._proxy);
    player.setEffect(new renderer.EffectVariant(stage.effect));
    return player;
}

function animated(uuid, name, loop) {
    var player = new spine.SkeletonAnimation();
    player.initWithUUID(uuid);
    player.setTimeScale(4);
    player.setAnimation(0, name, loop);
    return player;
}

function World(uuid) {
    this.uuid = uuid;
    stage.registerBox(uuid);
    this.a = show(nodes[0], animated(uuid, 'move', true));
    this.b = show(nodes[1], animated(uuid, 'spin', true));
    this.cache = show(nodes[2], new spine.SkeletonCacheAnimation(uuid, true));
    this.cache.setTimeScale(4);
    this.cache.setAnimation('move', true);
}

var SOURCES = {
    animation: function (w, callback) {
        ['Start', 'Interrupt', 'End', 'Dispose', 'Event'].forEach(function (kind) { w.a['set' + kind + 'Listener'](callback); });
        w.a.setCompleteListenerNative(callback);
    },
    track: function (w, callback) {
        var entry = w.a.getCurrent(0);
        w.a.setTrackEventListener(entry, callback);
        w.a.setTrackCompleteListenerNative(entry, callback);
        w.a.setTrackDisposeListener(entry, callback);
    },
    cache: function (w, callback) {
        w.cache.setStartListener(callback);
        w.cache.setCompleteListener(callback);
        w.cache.setEndListener(callback);
    },
    // The data manager's callback, for the data of another uuid let go of in the first frame.
    dataDestroyed: function (w, callback) {
        w.manager = spine.SkeletonDataMgr.getInstance();
        w.manager.setDestroyCallback(callback);
        w.onFrame = function () {
            stage.registerBox(w.uuid + 'x');
            spine.disposeSkeletonData(w.uuid + 'x');
        };
    },
    frame: function (w, callback) { w.onFrame = callback; }
};

var TEARDOWNS = {
    // The players go on with the new manager.
    middleware: teardownCases.middleware(function (w) {
        [w.a, w.b, w.cache].forEach(function (p) { p.onEnable(); });
    }),
    destroySelf: {
        run: function (w, source) {
            (source === 'cache' ? w.cache : w.a).destroy();
            w.gone = source === 'cache' ? 'cache' : 'a';
        }
    },
    destroyOthers: {
        run: function (w, source) {
            if (source !== 'cache') w.cache.destroy();
            w.b.destroy();
        }
    },
    nested: {
        run: function (w) {
            [w.a, w.b, w.cache].forEach(function (p) {
                p.update(1 / 60);
                if (p.render) p.render(1 / 60);
            });
            w.a.setAnimation(0, 'spin', false);
            w.a.addAnimation(0, 'move', true, 0);
            w.b.clearTracks();
            w.cache.setAnimation('spin', false);
        }
    },
    caches: {
        run: function (w) {
            spine.SkeletonCacheMgr.destroyInstance();
            spine.SkeletonCacheMgr.getInstance().removeSkeletonCache(w.uuid);
            w.cache.updateAllAnimationCache();
            w.cache.setAnimation('spin', true);
        }
    },
    disposeData: {
        run: function (w) {
            // The registration's use, then uses nobody holds: refused while players draw.
            for (var i = 0; i < 3; i++) spine.disposeSkeletonData(w.uuid);
            w.disposed = true;
        }
    }
};

var tick = teardownCases({
    sources: SOURCES,
    teardowns: TEARDOWNS,
    makeWorld: function (index) { return new World('box' + index); },
    render: function () { stage.render(1 / 60); },
    endWorld: function (w) {
        if (w.manager) w.manager.setDestroyCallback(null);
        [w.a, w.b, w.cache].forEach(function (p) { p.destroy(); });
        spine.SkeletonCacheMgr.getInstance().removeSkeletonCache(w.uuid);
        if (!w.disposed) spine.disposeSkeletonData(w.uuid);
    },
    done: function (count) {
        console.log('PASS spine teardown done after ' + count + ' cases');
        close();
    }
});
window.gameTick = (function (previous) {
    var finished = false;
    return function (ms) {
        previous(ms);
        if (!finished) finished = tick();
    };
})(window.gameTick);
})();
