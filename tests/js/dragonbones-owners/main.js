// DragonBones objects with one owner each, as scripts misuse them: a child armature disposed by
// its own display leaves the slot that shows it (also when the pools are cleared and a new
// armature is built from them), a slot refuses an armature another slot holds, and returnToPool
// is refused for whatever the runtime owns (playing animation states, armatures, bones, slots,
// data), while the runtime plays on for frames after each misuse.
(function () {
var db = require('src/dragonbones.js');
var armatures = db.inWindow(), scene = armatures.scene, factory = armatures.factory;
var files = jsb.FileUtils.getInstance();
var REFUSED_ARMATURE = 'DragonBones: slot "s_gem" cannot show an armature that another slot holds or that is in its pool\n' +
                       '(jsb: ERROR: .*\n)?Convert se::Value to dragonBones::DBPMSprite failed!.*\n';
var REFUSED_RETURN = 'DragonBones: returnToPool refused: the object is in use and its owner returns it \\(an armature goes with dispose\\(\\)\\)\n' +
                     '(jsb: ERROR: .*\n)?js_pellum2dx_dragonbones_BaseObject_returnToPool : Error processing arguments.*\n';
var data = factory.parseDragonBonesData(files.getStringFromFile('res/robot.json'), 'robot');

var steps = [], done = false;
function then(step) { steps.push(step); }
(function onFrame() {
    scene.render(1 / 60);
    var step = steps.shift();
    if (step) step();
    if (!done) requestAnimationFrame(onFrame);
})();

armatures.loadAtlas('res/robot_atlas.json', 'robot', function (atlas) {
    var A = armatures.addArmature(scene.root, 'A', 'robot', 'robot', 'robot').display;
    var other = armatures.addArmature(scene.root, 'other', 'robot', 'robot', 'robot').display;
    A.getAnimation().play('wave');
    var slot = A.armature().getSlot('s_gem');
    var gem = factory.buildArmatureDisplay('gem', 'robot', '', 'robot');
    slot.setDisplay(gem, 1);
    check(slot.getChildArmature() === gem.armature(), 'the slot takes the armature of a display over');
    expectLog('a second slot is refused', REFUSED_ARMATURE, function () {
        other.armature().getSlot('s_gem').setDisplay(gem, 1);
    });
    check(other.armature().getSlot('s_gem').getChildArmature() !== gem.armature(), 'the other slot keeps what it showed');
    gem.dispose();
    check(slot.getChildArmature() === null, 'the disposed armature leaves the slot at once');

    var state = A.getAnimation().play('idle');
    var owned = [['a playing animation state', state], ['an armature', A.armature()], ['a bone', A.armature().getBone('arm')],
                 ['a slot', slot], ['an animation', A.getAnimation()], ['dragonBones data', data],
                 ['armature data', data.getArmature('robot')], ['texture atlas data', atlas],
                 ['texture data', atlas.getTexture('red')]];
    owned.forEach(function (c) {
        expectLog('returnToPool on ' + c[0], REFUSED_RETURN, function () { c[1].returnToPool(); });
    });
    check(state.isPlaying() && A.armature().getBone('arm') !== null, 'the refused objects are still in use');
    var box = new dragonBones.RectangleBoundingBoxData();
    box.returnToPool();
    check(box.width === undefined, 'a box the script made goes back to its pool');

    then(function () { dragonBones.BaseObject.clearPool(); });
    then(function () {
        var fresh = factory.buildArmatureDisplay('gem', 'robot', '', 'robot');
        check(slot.getChildArmature() === null && fresh.armature() !== null, 'a new armature from the pools has one owner');
        slot.setDisplay(fresh, 1);
        check(slot.getChildArmature() === fresh.armature(), 'the slot shows the new armature');
    });
    then(function () { A.dispose(); });
    then(function () { dragonBones.BaseObject.clearPool(); });
    then(function () {});
    then(function () {
        console.log('PASS dragonbones owners done');
        done = true;
        window.close();
    });
});
})();
