// What the teardown test games share (require('teardown-cases.js') gives window.teardownCases):
// every teardown of a table run once from inside every source of callbacks, each case over a
// world of its own, frame after frame. options: sources (name: function (world, callback) that
// hands the callback to whatever calls it; one that sets world.onFrame is called by the game's
// frame itself, at the third), teardowns (name: { run(world, source), post(world, caseName) }),
// makeWorld(index), render(), read(world, argument) (optional: what a callback reads after the
// teardown), endWorld(world) (the world's objects go), afterEnd(world) (optional: two frames
// later) and done(caseCount). Returns the function the game calls once a frame; it returns true
// after the last case. teardownCases.middleware(then) is the teardown both runtimes share: the
// middleware manager updated, rendered and destroyed inside the callback, then(world) after.
(function () {
'use strict';
require('binding-reports.js');

window.teardownCases = function (options) {
    var cases = [];
    Object.keys(options.sources).forEach(function (source) {
        Object.keys(options.teardowns).forEach(function (teardown) { cases.push({ source: source, teardown: teardown }); });
    });
    var current = -1, world = null, frame = 0, ending = -1;

    function start() {
        var c = cases[++current];
        world = options.makeWorld(current);
        world.caseName = c.source + ' / ' + c.teardown;
        world.fired = 0;
        world.firedAt = -1;
        options.sources[c.source](world, function (argument) {
            if (++world.fired === 1) {
                options.teardowns[c.teardown].run(world, c.source);
                forceGC();
                world.firedAt = frame;
            }
            if (options.read) options.read(world, argument);
        });
        frame = 0;
        ending = -1;
    }

    function end() {
        var post = options.teardowns[cases[current].teardown].post;
        check(world.fired > 0 && frame - world.firedAt >= 8,
              world.caseName + ': the callback ran and frames went on after the teardown');
        if (post) post(world, world.caseName);
        options.endWorld(world);
    }

    start();
    return function () {
        if (world.onFrame && frame === 3) world.onFrame();
        options.render();
        frame++;
        if (ending < 0 && ((world.firedAt >= 0 && frame - world.firedAt >= 8) || frame >= 120)) {
            end();
            ending = frame;
        } else if (ending >= 0 && frame - ending >= 2) {
            if (options.afterEnd) options.afterEnd(world);
            if (current + 1 === cases.length) {
                forceGC();
                options.done(cases.length);
                return true;
            }
            start();
        }
        return false;
    };
};

window.teardownCases.middleware = function (then) {
    return {
        run: function (w) {
            w.oldManager = middleware.MiddlewareManager.getInstance();
            w.oldManager.update(1 / 60);
            w.oldManager.render(1 / 60);
            middleware.MiddlewareManager.destroyInstance();
            w.newManager = middleware.MiddlewareManager.getInstance();
            then(w);
        },
        post: function (w, name) {
            check(w.newManager !== w.oldManager, name + ': getInstance after destroyInstance gives a new manager');
            expectLog(name + ': the destroyed manager',
                      bindingReports.reported('js_pellum2dx_editor_support_MiddlewareManager_update', 'Invalid Native Object'),
                      function () { w.oldManager.update(0); });
        }
    };
};
})();
