// The game bench_startup starts: the hello sample (sample.js, its scripts in src/, the skeleton's
// res/hopper.json and res/hopper.atlas and the robot's res/dragonbones/robot_ske.dbbin and
// robot_tex.json are copies of its files, made by the build) with its seven pictures made here and
// handed to the sample at once instead of decoded on worker threads. The sample builds its whole
// scene before its first frame, so every start shows the same first frame: the panel, the
// pictures, the label, the sparks, the skeletons and the robots. The pictures have the sample's
// sizes and colours.
(function () {
    'use strict';
    function picture(width, height, colorAt) {
        var data = new Uint8Array(width * height * 4);
        for (var y = 0; y < height; y++) {
            for (var x = 0; x < width; x++) data.set(colorAt(x, y), (y * width + x) * 4);
        }
        return { width: width, height: height, data: data };
    }
    var pictures = {
        'res/checker.png': picture(8, 8, function (x, y) {
            return (x + y) % 2 === 0 ? [250, 210, 70, 255] : [40, 90, 200, 255];
        }),
        'res/panel.png': picture(12, 12, function (x, y) {
            return x >= 4 && x < 8 && y >= 4 && y < 8 ? [215, 240, 215, 255] : [30, 140, 60, 255];
        }),
        'res/glass.png': picture(4, 4, function () { return [230, 30, 30, 128]; }),
        'res/stripes.png': picture(2, 8, function (x, y) {
            return (y >> 1) % 2 === 0 ? [250, 130, 20, 255] : [250, 250, 250, 255];
        }),
        'res/mask.png': picture(2, 2, function () { return [255, 255, 255, 255]; }),
        // The skeleton's atlas page: four 8 x 8 blocks (body, head, limb, eye).
        'res/hopper.png': picture(32, 8, function (x) {
            return [[235, 120, 40, 255], [250, 205, 60, 255], [90, 170, 235, 255], [255, 255, 255, 255]][x >> 3];
        }),
        // The robot's atlas page: its regions (see res/dragonbones/robot_tex.json) in their colours.
        'res/dragonbones/robot_tex.png': picture(64, 64, function (x, y) {
            var regions = [[0, 0, 16, 20, [250, 120, 30, 255]], [16, 0, 12, 10, [120, 230, 250, 255]],
                           [32, 0, 12, 5, [60, 220, 60, 255]], [32, 8, 12, 5, [60, 220, 60, 255]],
                           [0, 24, 32, 16, [200, 60, 200, 255]]];
            for (var i = 0; i < regions.length; i++) {
                var r = regions[i];
                if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]) return r[4];
            }
            return [0, 0, 0, 0];
        })
    };
    jsb.loadImage = function (path, callback) {
        callback(pictures[path] || null);
    };
})();
require('sample.js');
