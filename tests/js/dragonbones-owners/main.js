// DragonBones objects with one owner each, as scripts misuse them: a child armature disposed by
// its own display leaves the slot that shows it (also when the pools are cleared and a new
// armature is built from them), a slot refuses an armature another slot holds, and returnToPool
// is refused, with a line naming the holder, for whatever something holds (playing animation
// states, armatures, bones, slots, data a factory stores or live armatures use, their parts),
// while the runtime plays on for frames after each misuse. What nobody holds goes back to its
// pool: data taken out of the factory without disposing it, with its parts, once its last
// armature has gone; an atlas no factory stores; a region the script made.
(function () {
var db = require('src/dragonbones.js');
var armatures = db.inWindow(), scene = armatures.scene, factory = armatures.factory;
var files = jsb.FileUtils.getInstance();
var REFUSED_ARMATURE = 'DragonBones: slot "s_gem" cannot show an armature that another slot holds or that is in its pool\n' +
                       '(jsb: ERROR: .*\n)?Convert se::Value to dragonBones::DBPMSprite failed!.*\n';
require('binding-reports.js');
var escaped = bindingReports.escaped, reported = bindingReports.reported;
// The one line of a refusal: no argument error follows it.
function refusedBy(holder) { return escaped('DragonBones: returnToPool refused: the object is held by ' + holder) + '\n'; }
function gone(cls, name) { return reported('js_pellum2dx_dragonbones_' + cls + '_' + name, 'Invalid Native Object'); }
var data = factory.parseDragonBonesData(files.getStringFromFile('res/robot.json'), 'robot');

var steps = [], done = false;
function then(step) { steps.push(step); }
(function onFrame() {
    scene.render(1 / 60);
    var step = steps.shift();
    if (step) step();
    if (!done) requestAnimationFrame(onFrame);
})();

armatures.loadAtlas('res/robot_atlas.json', 'robot', function (atlas, texture) {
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
    var robotData = data.getArmature('robot');
    var shown = factory.buildArmatureDisplay('gem', 'robot', '', 'robot');
    slot.setDisplay(shown, 1);
    var owned = [['a playing animation state', state, 'the animation playing it'],
                 ['an armature', A.armature(), 'its armature display (an armature goes with dispose())'],
                 ['an armature a slot shows', shown.armature(), 'the slot that shows it'],
                 ['a bone', A.armature().getBone('arm'), 'its armature'], ['a slot', slot, 'its armature'],
                 ['an animation', A.getAnimation(), 'its armature'], ['dragonBones data', data, 'a factory'],
                 ['armature data', robotData, 'its DragonBones data'], ['bone data', robotData.getBone('arm'), 'its armature data'],
                 ['slot data', robotData.getSlot('s_arm'), 'its armature data'], ['skin data', robotData.getSkin('alt'), 'its armature data'],
                 ['texture atlas data', atlas, 'a factory'], ['texture data', atlas.getTexture('red'), 'its texture atlas']];
    owned.forEach(function (c) {
        expectLog('returnToPool on ' + c[0], refusedBy(c[2]), function () { c[1].returnToPool(); });
    });
    check(state.isPlaying() && A.armature().getBone('arm') !== null && slot.getChildArmature() === shown.armature(),
          'the refused objects are still in use');
    shown.dispose();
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

    // Data taken out of the factory without disposing it is the script's: refused while an
    // armature built from it lives, returned with its parts once the last one has gone.
    var spare, spareArmature, spareBone, B;
    then(function () {
        spare = factory.parseDragonBonesData(files.getStringFromFile('res/robot.json'), 'spare');
        B = factory.buildArmatureDisplay('robot', 'spare', '', 'robot');
        factory.removeDragonBonesData('spare', false);
        spareArmature = spare.getArmature('robot');
        spareBone = spareArmature.getBone('arm');
        expectLog('returnToPool on data a live armature uses', refusedBy('a live armature built from it'),
                  function () { spare.returnToPool(); });
        expectLog('returnToPool on the armature data of data nobody stores', refusedBy('its DragonBones data'),
                  function () { spareArmature.returnToPool(); });
        check(B.armature().getName() === 'robot', 'the armature plays on with the data nobody stores');
        B.dispose();
    });
    then(function () {});
    then(function () {
        expectLog('returnToPool on data nobody holds', '', function () { spare.returnToPool(); });
        expectLog('the returned data', gone('DragonBonesData', 'getArmatureNames'), function () { spare.getArmatureNames(); });
        expectLog('its armature data', gone('ArmatureData', 'getBone'), function () { spareArmature.getBone('arm'); });
        expectLog('its bone data', gone('BoneData', 'getParent'), function () { spareBone.getParent(); });
        // An atlas no factory stores, with its regions, and a region the script made.
        var spareAtlas = factory.parseTextureAtlasData(files.getStringFromFile('res/robot_atlas.json'), texture, 'spare');
        factory.removeTextureAtlasData('spare', false);
        var spareRegion = spareAtlas.getTexture('red');
        expectLog('returnToPool on an atlas nobody stores', '', function () { spareAtlas.returnToPool(); });
        expectLog('the returned atlas', gone('TextureAtlasData', 'getTexture'), function () { spareAtlas.getTexture('red'); });
        expectLog('its region', gone('TextureData', 'getParent'), function () { spareRegion.getParent(); });
        var made = atlas.createTexture();
        expectLog('returnToPool on a region the script made', '', function () { made.returnToPool(); });
        expectLog('the returned region', gone('TextureData', 'getParent'), function () { made.getParent(); });
        check(atlas.getTexture('red') !== null, 'the stored atlas keeps its regions');
    });
    then(function () {
        console.log('PASS dragonbones owners done');
        done = true;
        window.close();
    });
});
})();
