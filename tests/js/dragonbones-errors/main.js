// DragonBones given bad input and used after things are gone: missing files, text that is no
// DragonBones data, versions the reader refuses, binary data with damaged lengths, names that
// match nothing, and wrappers of disposed armatures, recycled events and destroyed singletons.
// Each gives its result or a report, never a crash.
(function () {
var db = require('src/dragonbones.js');
var armatures = db.inWindow();
var scene = armatures.scene;
var factory = armatures.factory;
var files = jsb.FileUtils.getInstance();

check(factory.parseDragonBonesDataByPath('res/missing.dbbin') === null, 'a missing .dbbin file gives null');
check(factory.parseDragonBonesData('this is no JSON') === null, 'text that is no JSON gives null');
check(factory.parseDragonBonesData('{"version": "3.0", "name": "old", "armature": [{"name": "a"}]}') === null,
      'a version the reader does not accept gives null');
check(factory.parseDragonBonesData('') === null, 'empty text gives null');
// Binary data with lengths that point past its end, as script text.
var damaged = ['DBDT\u0003\u0000\u0000\u0000\u007f\u007f\u007f\u007f{"name":"x"}',
               'DBDT\u0003\u0000\u0000\u0000\u0010\u0000\u0000\u0000{"armature":[]}',
               'DBDT'];
damaged.forEach(function (text, i) {
    check(factory.parseDragonBonesData(text, 'damaged' + i) === null, 'damaged binary data ' + i + ' gives null');
});
check(factory.getDragonBonesData('damaged0') === null, 'nothing damaged is stored');
// The real binary file cut short, as bytes turned into text.
var bytes = files.getDataFromFile('res/robot.dbbin');
var cut = '';
for (var i = 0; i < bytes.length / 2; i++) cut += String.fromCharCode(bytes[i]);
check(factory.parseDragonBonesData(cut, 'cut') === null, 'binary data cut in half gives null');

var data = factory.parseDragonBonesData(files.getStringFromFile('res/robot.json'), 'robot');
check(data !== null, 'the good data still parses');
check(factory.buildArmatureDisplay('nothing') === null && factory.buildArmature('nothing', 'robot') === null &&
      factory.getArmatureData('nothing') === null, 'an armature name that matches nothing gives null');
check(data.getArmature('nothing') === null && factory.getDragonBonesData('nothing') === null,
      'lookups of unknown names give null');

armatures.loadAtlas('res/robot_atlas.json', 'robot', function (atlas) {
    check(atlas !== null, 'the atlas loads');
    afterLoad();
});

var frames = 0;
var steps = [];
function onFrame() {
    scene.render(1 / 60);
    frames++;
    var step = steps.shift();
    if (step) step();
    requestAnimationFrame(onFrame);
}
requestAnimationFrame(onFrame);

function afterLoad() {
    var node = armatures.addArmature(scene.root, 'robot', 'robot', 'robot');
    var display = node.display;
    var armature = display.armature();
    var animation = display.getAnimation();
    check(animation.play('nothing') === null && animation.fadeIn('nothing', 0.1) === null &&
          animation.gotoAndStopByFrame('nothing') === null, 'an animation name that matches nothing gives null');
    check(!animation.hasAnimation('nothing') && animation.getState('nothing') === null, 'and is not there');

    // Arguments the runtime would dereference or index are refused before the call.
    var atlas = factory.getTextureAtlasDataByIndex('robot', 1);
    var box = new dragonBones.RectangleBoundingBoxData();
    check(data.addArmature(null) === undefined && atlas.addTexture(null) === undefined &&
          armature._addBone(null) === undefined && armature._addSlot(null) === undefined &&
          armature.intersectsSegment(0, 0, 10, 10, {}) === undefined && box.intersectsSegment(0, 0, 10, 10, {}) === undefined &&
          dragonBones.EventObject.actionDataToInstance(null, null, armature) === undefined &&
          data.addArmature(armature) === undefined, 'null, wrong-class and unreachable arguments are refused');
    check(data.armatureNames.join() === 'robot,gem' && armature.getBones().length === 5, 'and nothing was added');
    var slotHolder = armature.getSlot('s_gem');
    check(slotHolder.setChildArmature(armature) === undefined && slotHolder.getChildArmature() !== armature,
          'an armature cannot be shown inside itself');
    var clock = factory.getClock();
    var stillClock = dragonBones.WorldClock.getStaticClock();
    stillClock.setClock(clock);
    check(clock.setClock(stillClock) === undefined && clock.getClock() === null, 'a clock cannot go inside a clock it holds');
    stillClock.setClock(null);

    var cached = armatures.addCachedArmature(scene.root, 'cached', 'robot', 'robot', 'robot');
    var events = 0;
    cached.display.addDBEventListener('start');
    cached.display.setDBEventCallback(function () { events++; });
    cached.display.playAnimation('nothing', 1);
    check(armatures.addCachedArmature(scene.root, 'none', 'nothing', 'unknown', 'robot') === null,
          'a cached display of an unknown armature has no armature');

    // An event kept past its dispatch.
    var kept = null;
    display.addDBEventListener('start', null);
    display.setDBEventCallback(function (event) { kept = event; });
    animation.play('wave', 1);
    var slot = armature.getSlot('s_body');
    var bone = armature.getBone('arm');
    var offset = bone.getOffset();
    steps.push(function () {
        check(kept instanceof dragonBones.EventObject && kept.type === 'start', 'the start event reached the callback');
    });
    steps.push(function () {
        check(kept.getArmature() === undefined && kept.type === undefined,
              'the kept event went back to its pool: its wrapper reports and gives undefined');
        check(events === 0, 'a cached display of an unknown animation raises nothing');
        display.dispose();
    });
    steps.push(function () {});
    steps.push(function () {
        check(display.armature() === null, 'a disposed display has no armature');
        check(armature.getName() === undefined && slot.getName() === undefined && bone.getName() === undefined,
              'the wrappers of the disposed armature, its slots and bones report and give undefined');
        check(offset.x === undefined, 'so does the wrapper of a member transform of a bone');
        var clock = factory.getClock();
        dragonBones.PMFactory.destroyFactory();
        check(!dragonBones.PMFactory.isInit(), 'the factory is destroyed');
        check(factory.getTimeScale() === undefined && clock.advanceTime(1) === undefined,
              'the wrappers of the destroyed factory and its clock report');
        var fresh = dragonBones.PMFactory.getInstance();
        check(fresh !== factory && fresh.getDragonBonesData('robot') === null, 'a new factory starts empty');
        var manager = dragonBones.ArmatureCacheMgr.getInstance();
        dragonBones.ArmatureCacheMgr.destroyInstance();
        check(manager.removeArmatureCache('robot') === undefined, 'the wrapper of the destroyed cache manager reports');
        check(dragonBones.ArmatureCacheMgr.getInstance() !== manager, 'getInstance then gives a new manager');
        console.log('PASS dragonbones errors done');
        close();
    });
}
})();
