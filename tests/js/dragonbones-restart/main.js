// A restart of the script engine with armatures alive: live and cached armatures, attached
// nodes, a script-made bounding box, kept wrappers and a forced collection before it; the
// runtime is emptied with the engine (its messages count what was there and that nothing is
// left), and after the restart the `dragonBones` namespace and a new factory work again.
(function () {
var files = jsb.FileUtils.getInstance();
var counterFile = files.getWritablePath() + 'dragonbones-restarts.txt';
var run = files.isFileExist(counterFile) ? Number(files.getStringFromFile(counterFile)) : 0;
var db = require('src/dragonbones.js');
var armatures = db.inWindow();
var scene = armatures.scene;
var factory = armatures.factory;

check(typeof dragonBones.PMFactory === 'function' && dragonBones.PMFactory.isInit(), 'run ' + run + ': the namespace and the factory are there');
check(factory.getDragonBonesData('robot') === null, 'run ' + run + ': the factory starts empty');
var data = factory.parseDragonBonesData(files.getStringFromFile('res/robot.json'), 'robot');

armatures.loadAtlas('res/robot_atlas.json', 'robot', function () {
    var live = armatures.addArmature(scene.root, 'live', 'robot', 'robot');
    live.display.getAnimation().play('idle');
    var cached = armatures.addCachedArmature(scene.root, 'cached', 'robot', 'robot', 'robot');
    cached.display.playAnimation('wave', 0);
    var tree = scene.addNode(live, 'ATTACHED_NODE_TREE');
    scene.addNode(tree, 'ATTACHED_NODE:root');
    var util = new dragonBones.RealTimeAttachUtil();
    util.associateAttachedNode(live.display.armature(), live._proxy);
    live.display.setAttachUtil(util);
    window.keep = [live.display.armature().getSlots(), data.getArmature('robot'), new dragonBones.PolygonBoundingBoxData()];
    // Boxes the script lets go of are reclaimed by the collection.
    for (var i = 0; i < 10; i++) new dragonBones.RectangleBoundingBoxData();
    forceGC();
    var frames = 0;
    (function onFrame() {
        scene.render(1 / 60);
        if (++frames < 10) {
            requestAnimationFrame(onFrame);
            return;
        }
        forceGC();
        if (run === 0) {
            files.writeStringToFile('1', counterFile);
            console.log('PASS dragonbones restarting with armatures alive');
            __restartVM();
        } else {
            console.log('PASS dragonbones works after the restart');
            close();
        }
    })();
    requestAnimationFrame(function () {});
});
})();
