// The sample's DragonBones robot (res/dragonbones/, made by make_robot.py): loaded from its
// binary data and its atlas, shown twice side by side: live, idling and then fading into a wave
// (the IK chain lifts its arm, the weighted skirt follows its torso), and a copy played from the
// frame cache. `require` of this file gives { show: show }.
(function () {
'use strict';
var db = require('src/dragonbones.js');

// Shows the two robots with their feet at place = [x, y] and [x + gap, y], scaled by scale;
// nothing when the data or the atlas cannot be read.
function show(scene, place, gap, scale) {
    var armatures = new db.Armatures(scene);
    if (!armatures.factory.parseDragonBonesDataByPath('res/dragonbones/robot_ske.dbbin', 'robot')) {
        console.log('hello: res/dragonbones/robot_ske.dbbin could not be loaded');
        return;
    }
    armatures.loadAtlas('res/dragonbones/robot_tex.json', 'robot', function (atlas) {
        if (!atlas) {
            console.log('hello: res/dragonbones/robot_tex.json could not be loaded');
            return;
        }
        var live = armatures.addArmature(scene.root, 'robot', 'robot', 'robot', 'robot');
        live.setPosition(place[0], place[1]);
        live.setScale(scale, scale);
        var animation = live.display.getAnimation();
        animation.play('idle');
        // 30 frames in, the wave fades in over a quarter second (by frames, so that every run
        // shows frame N the same way).
        var shown = 0;
        (function countFrames() {
            if (++shown === 30) animation.fadeIn('wave', 0.25);
            else requestAnimationFrame(countFrames);
        })();

        var copy = armatures.addCachedArmature(scene.root, 'robot copy', 'robot', 'robot', 'robot');
        copy.setPosition(place[0] + gap, place[1]);
        copy.setScale(scale, scale);
        copy.display.playAnimation('idle', 0);
        console.log('hello: robots ready');
    });
}

return { show: show };
})();
