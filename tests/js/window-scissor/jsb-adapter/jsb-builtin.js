// The sample's small adapter: timers and animation frames driven by the engine's frame tick
// (gameTick), so that a game written for the browser runs here.
(function (global) {
    'use strict';
    var timers = [];
    var frameCallbacks = [];
    var nextId = 1;
    var now = 0;

    function addTimer(callback, delay, repeat, args) {
        if (typeof callback !== 'function') return 0;
        var id = nextId++;
        delay = Math.max(0, Number(delay) || 0);
        timers.push({ id: id, callback: callback, delay: delay, due: now + delay, repeat: repeat, args: args });
        return id;
    }
    function clearTimer(id) {
        for (var i = 0; i < timers.length; i++) {
            if (timers[i].id === id) { timers.splice(i, 1); return; }
        }
    }

    global.setTimeout = function (cb, delay) { return addTimer(cb, delay, false, Array.prototype.slice.call(arguments, 2)); };
    global.setInterval = function (cb, delay) { return addTimer(cb, delay, true, Array.prototype.slice.call(arguments, 2)); };
    global.clearTimeout = clearTimer;
    global.clearInterval = clearTimer;
    global.requestAnimationFrame = function (cb) { frameCallbacks.push(cb); return frameCallbacks.length; };

    // The engine calls gameTick once per frame with the milliseconds since the engine started.
    global.gameTick = function (milliseconds) {
        now = milliseconds;
        var due = timers.filter(function (t) { return t.due <= now; });
        due.forEach(function (t) {
            if (timers.indexOf(t) < 0) return;
            if (t.repeat) t.due = now + Math.max(t.delay, 1); else clearTimer(t.id);
            t.callback.apply(global, t.args);
        });
        var callbacks = frameCallbacks;
        frameCallbacks = [];
        callbacks.forEach(function (cb) { cb(milliseconds); });
    };

    if (typeof global.jsb !== 'object' || global.jsb === null) global.jsb = {};
})(this);
