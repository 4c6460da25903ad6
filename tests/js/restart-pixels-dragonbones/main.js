// A DragonBones game drawn after a restart of the script engine looks as in a fresh process:
// live and cached armatures played for a few fixed steps, the whole frame read back.
(function () {
var frames = require('restart-frames.js');
var NAME = 'dragonbones';
var run = frames.run(NAME);
var db = require('src/dragonbones.js');
var armatures = db.inWindow();
var scene = armatures.scene;
var files = jsb.FileUtils.getInstance();
armatures.factory.parseDragonBonesData(files.getStringFromFile('res/robot.json'), 'robot');
armatures.loadAtlas('res/robot_atlas.json', 'robot', function () {
    var live = armatures.addArmature(scene.root, 'live', 'robot', 'robot');
    live.display.getAnimation().play('idle');
    var cached = armatures.addCachedArmature(scene.root, 'cached', 'robot', 'robot', 'robot');
    cached.display.playAnimation('wave', 0);
    live.setPosition(80, 80);
    cached.setPosition(160, 80);
    var count = 0;
    (function onFrame() {
        scene.render(1 / 60);
        if (++count < 8) {
            requestAnimationFrame(onFrame);
            return;
        }
        var pixels = frames.capture(240, 160);
        if (run === 0) frames.keep(NAME, 'armatures', pixels);
        else frames.compare(NAME, 'armatures', pixels, 2);
        frames.restartOrFinish(NAME);
    })();
});
})();
