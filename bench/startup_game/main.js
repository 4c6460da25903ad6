// The game bench_startup starts: the hello sample (sample.js, its scripts in src/, its pictures,
// the skeleton's res/hopper.json and res/hopper.atlas and the robot's res/dragonbones/ files are
// copies of its files, made by the build). Its seven pictures are loaded here first, through the
// engine's own jsb.loadImage (decoded on the image decoder threads, handed over on the main
// thread), and the sample starts once they have all arrived, its own jsb.loadImage answered with
// those very pictures: the sample then builds its whole scene before its first frame, so every
// start ends on the same frame (the panel, the pictures, the label, the sparks, the skeletons and
// the robots), however many frames the pictures took.
//
// The frames before it are presented empty, and gameapp times the first of them. This game
// prints how much later the whole scene was presented ("startup_game: whole scene presented N ms
// after the first frame"), from the script clock at the start of the frames that follow each, and
// which frame it was ("startup_game: whole scene is frame K").
(function () {
    'use strict';
    var paths = ['res/checker.png', 'res/panel.png', 'res/glass.png', 'res/stripes.png', 'res/mask.png',
                 'res/hopper.png', 'res/dragonbones/robot_tex.png'];
    var loadImage = jsb.loadImage;

    // The script clock at the start of each frame's callbacks: this one runs first in every frame
    // (registered before any other, it registers itself again before the others run).
    var frameStarts = [];
    var sceneFrame = -1;
    function markFrame() {
        frameStarts.push(performance.now());
        var frame = frameStarts.length - 1;
        if (sceneFrame >= 0 && frame === sceneFrame + 1) {
            // The whole scene's frame was presented before this one started, as the first frame
            // was before frame 1 started, when gameapp took its time. Its number (the first frame
            // is 0) is the present the start-up floor's replay of this run ends on.
            console.log('startup_game: whole scene is frame ' + sceneFrame);
            console.log('startup_game: whole scene presented ' + (frameStarts[frame] - frameStarts[1]).toFixed(3) +
                        ' ms after the first frame');
            // Nothing after it is timed: end the run.
            close();
            return;
        }
        requestAnimationFrame(markFrame);
    }
    requestAnimationFrame(markFrame);

    var pictures = {};
    var pending = paths.length;
    function startSample() {
        jsb.loadImage = function (path, callback) {
            if (Object.prototype.hasOwnProperty.call(pictures, path)) callback(pictures[path]);
            else loadImage(path, callback);
        };
        require('sample.js');
        // The sample's first frame draws the whole scene; its callbacks come after markFrame's.
        requestAnimationFrame(function () { sceneFrame = frameStarts.length - 1; });
    }
    paths.forEach(function (path) {
        var ok = loadImage(path, function (picture) {
            pictures[path] = picture || null;
            if (!picture) console.log('startup_game: ' + path + ' could not be loaded');
            if (--pending === 0) startSample();
        });
        if (ok === false) console.log('startup_game: ' + path + ' could not be loaded');
    });
})();
