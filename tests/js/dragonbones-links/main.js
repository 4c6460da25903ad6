// The setters and adders of the DragonBones data classes (and an armature's adders), given what
// another piece of data holds or what the receiver's own data holds: a link that would leave one
// object with two owners, or pointing at one that may go back to its pool first, is refused with
// one line naming what holds the argument, and changes nothing. Then the other data is disposed
// through the factory or returned by the script and the pools are emptied while an armature of
// the receiver's data plays on; that armature goes, the pools are emptied again, and the
// receiver's data is read, built from, played, cached, drawn and disposed in turn. What belongs
// with the receiver (its own skins, animations, bones, data and atlas) and a region the script
// made are taken.
(function () {
var db = require('src/dragonbones.js');
require('binding-reports.js');
var escaped = bindingReports.escaped;
var files = jsb.FileUtils.getInstance();
var armatures = db.inWindow(), scene = armatures.scene, factory = armatures.factory;
var ATLAS = files.getStringFromFile('res/robot_atlas.json');
// The robot with a user data on an event of its first frame: the only user data the readers fill.
var raw = JSON.parse(files.getStringFromFile('res/robot.json'));
raw.armature[0].animation[0].frame[0].events = [{ name: 'tagged', ints: [7] }];
var DATA = JSON.stringify(raw);
var texture = null;

var HELD = 'the object is held by ';
function refused(what, reason) { return escaped('DragonBones: ' + what + ' refused: ' + reason) + '\n'; }
function robotOf(side) { return side.data.getArmature('robot'); }

// [the setter as its refusal names it, the link made on the receiver's side a with an argument of
// side x, what holds that argument, whether the receiver would own the argument or only point at
// it, and, when an argument of its own side is taken, taken(a) telling that it was]. Only a
// region the script made is held by nothing: the other data's is held by its atlas.
var OWNS = 'owns', POINTS = 'points';
var LINKS = [
    ['DragonBonesData.addArmature', function (a, x) {
        var gem = x.data.getArmature('gem');
        gem.name = 'shared';
        a.data.addArmature(gem);
    }, 'its DragonBones data', OWNS],
    ['DragonBonesData.setUserData', function (a, x) { a.data.setUserData(x.userData); }, 'the data it belongs to', OWNS],
    ['ArmatureData.setUserData', function (a, x) { robotOf(a).setUserData(x.userData); }, 'the data it belongs to', OWNS],
    ['BoneData.setUserData', function (a, x) { robotOf(a).getBone('target').setUserData(x.userData); },
     'the data it belongs to', OWNS],
    ['SlotData.setUserData', function (a, x) { robotOf(a).getSlot('s_gem').setUserData(x.userData); },
     'the data it belongs to', OWNS],
    ['TextureAtlasData.addTexture', function (a, x) { a.atlas.addTexture(x.region); }, 'its texture atlas', OWNS,
     function (a) { return a.atlas.getTexture('') === a.region; }],
    ['Armature._addBone', function (a, x) { a.display.armature()._addBone(x.display.armature().getBone('arm')); },
     'its armature', OWNS],
    ['Armature._addSlot', function (a, x) { a.display.armature()._addSlot(x.display.armature().getSlot('s_arm')); },
     'its armature', OWNS],
    ['ArmatureData.setParent', function (a, x) { robotOf(a).setParent(x.data); }, 'a factory', POINTS,
     function (a) { return robotOf(a).getParent() === a.data; }],
    ['ArmatureData.setDefaultSkin', function (a, x) { robotOf(a).setDefaultSkin(robotOf(x).getSkin('alt')); },
     'its armature data', POINTS, function (a) { return robotOf(a).getDefaultSkin() === robotOf(a).getSkin('alt'); }],
    ['ArmatureData.setDefaultAnimation',
     function (a, x) { robotOf(a).setDefaultAnimation(robotOf(x).getAnimation('wave')); }, 'its armature data', POINTS,
     function (a) { return robotOf(a).getDefaultAnimation() === robotOf(a).getAnimation('wave'); }],
    ['BoneData.setParent', function (a, x) { robotOf(a).getBone('target').setParent(robotOf(x).getBone('body')); },
     'its armature data', POINTS,
     function (a) { return robotOf(a).getBone('target').getParent() === robotOf(a).getBone('body'); }],
    ['BoneData.parent', function (a, x) { robotOf(a).getBone('target').parent = robotOf(x).getBone('body'); },
     'its armature data', POINTS,
     function (a) { return robotOf(a).getBone('target').parent === robotOf(a).getBone('body'); }],
    ['SlotData.setParent', function (a, x) { robotOf(a).getSlot('s_gem').setParent(robotOf(x).getBone('arm')); },
     'its armature data', POINTS,
     function (a) { return robotOf(a).getSlot('s_gem').getParent() === robotOf(a).getBone('arm'); }],
    ['SlotData.parent', function (a, x) { robotOf(a).getSlot('s_gem').parent = robotOf(x).getBone('arm'); },
     'its armature data', POINTS,
     function (a) { return robotOf(a).getSlot('s_gem').parent === robotOf(a).getBone('arm'); }],
    ['AnimationData.setParent', function (a, x) { robotOf(a).getAnimation('idle').setParent(robotOf(x)); },
     'its DragonBones data', POINTS,
     function (a) { return robotOf(a).getAnimation('idle').getParent() === robotOf(a); }],
    ['TextureData.setParent', function (a, x) { a.atlas.getTexture('red').setParent(x.atlas); }, 'a factory', POINTS,
     function (a) { return a.atlas.getTexture('red').getParent() === a.atlas; }]
];

// Everything the links could change, read from the receiver's side.
function readings(a) {
    var robot = robotOf(a), target = robot.getBone('target'), gem = robot.getSlot('s_gem');
    return [a.data.getArmatureNames().join(), a.data.getUserData(), robot.getParent(), robot.getDefaultSkin(),
            robot.getDefaultAnimation(), robot.getUserData(), target.getParent(), target.getUserData(), gem.getParent(),
            gem.getUserData(), robot.getAnimation('idle').getParent(), a.atlas.getTexture('red').getParent(),
            a.atlas.getTexture('')];
}
function same(x, y) { return x.length === y.length && x.every(function (v, i) { return v === y[i]; }); }

// One piece of data and its atlas under a name of their own, with a region the script made (given
// to the atlas when the side is the other data) and a display playing the robot, whose event hands
// over the user data.
function Side(name, other) {
    var side = this;
    this.name = name;
    this.data = factory.parseDragonBonesData(DATA, name);
    this.atlas = factory.parseTextureAtlasData(ATLAS, texture, name);
    this.region = this.atlas.createTexture();
    if (other) {
        expectLog(name + ': a region the script made is taken', '', function () { side.atlas.addTexture(side.region); });
    }
    this.userData = null;
    this.display = factory.buildArmatureDisplay('robot', name, '', name);
    this.display.addDBEventListener('frameEvent', null);
    this.display.setDBEventCallback(function (event) {
        if (event.getData() !== null) side.userData = event.getData();
        var into = side.bufferInto;
        side.bufferInto = null;
        if (into) {
            expectLog('Armature._bufferAction with an event in its dispatch',
                      refused('Armature._bufferAction', HELD + 'the runtime, which returns an event after its dispatch'),
                      function () { into.armature()._bufferAction(event, true); });
        }
    });
    this.display.getAnimation().play('idle');
}
// Through the factory, or taken out of it and returned by the script.
Side.prototype.dispose = function (how) {
    factory.removeDragonBonesData(this.name, how === 'factory');
    factory.removeTextureAtlasData(this.name, how === 'factory');
    if (how === 'script') {
        expectLog(this.name + ' returned', '', function () {
            this.data.returnToPool();
            this.atlas.returnToPool();
        }.bind(this));
    }
};

var nodes = [];
function nodeFor(i) {
    if (!nodes[i]) {
        nodes[i] = scene.addNode(scene.root, 'armature' + i);
        nodes[i].setPosition(60 + 60 * i, 80);
        nodes[i].setAssembler(new renderer.CustomAssembler());
    }
    return nodes[i];
}

var cases = [];
LINKS.forEach(function (link) {
    ['factory', 'script'].forEach(function (how) { cases.push({ link: link, foreign: true, how: how }); });
    cases.push({ link: link, foreign: false, how: 'factory' });
});

var steps = [], count = 0;
function then(step) { steps.push(step); }
function waitFor(test) {
    steps.unshift(function retry() {
        if (!test()) steps.unshift(retry);
    });
}

function runCase(c, i) {
    var a, b, before, shown = [];
    var what = c.link[0], pointer = c.link[3] === POINTS, taken = !c.foreign && c.link.length > 4;
    var name = what + (c.foreign ? ' with another data\'s object, disposed by the ' + c.how : ' with its own data\'s object');
    then(function () {
        a = new Side('a' + i, false);
        b = new Side('b' + i, true);
        if (i === 0) {
            a.bufferInto = b.display;
            check(b.atlas.getTexture('') === b.region, 'a region the script made is its atlas\'s');
            expectLog('returnToPool on it', refused('returnToPool', HELD + 'its texture atlas'),
                      function () { b.region.returnToPool(); });
        }
        waitFor(function () { return a.userData !== null && b.userData !== null; });
    });
    then(function () {
        before = readings(a);
        var reason = pointer ? 'the object may go back to its pool before this one (it is held by ' + c.link[2] + ')'
                             : HELD + c.link[2];
        expectLog(name, taken ? '' : refused(what, reason), function () { c.link[1](a, c.foreign ? b : a); });
        if (taken) check(c.link[4](a), name + ': taken');
        else check(same(readings(a), before), name + ': refused, nothing changes');
        b.display.dispose();
    });
    // The receiver's display plays on past the other data's end, and goes before anything new
    // is built from the receiver's data.
    then(function () { b.dispose(c.how); });
    then(function () {
        dragonBones.BaseObject.clearPool();
        readings(a);
    });
    then(function () { a.display.dispose(); });
    then(function () { dragonBones.BaseObject.clearPool(); });
    then(function () {
        // Everything the receiver's data holds is built, played from its default animation,
        // cached and drawn.
        a.data.getArmatureNames().forEach(function (armatureName, k) {
            var display = factory.buildArmatureDisplay(armatureName, a.name, '', a.name);
            display.bindNodeProxy(nodeFor(k)._proxy);
            display.setEffect(armatures.material());
            display.getAnimation().play();
            display.armature().setCacheFrameRate(30);
            shown.push(display);
        });
    });
    then(function () {});
    then(function () {});
    then(function () {
        readings(a);
        shown.forEach(function (display) { display.dispose(); });
    });
    then(function () {
        // A region the script made and never gave away is its to return.
        if (a.atlas.getTexture('') !== a.region) a.region.returnToPool();
        a.dispose('factory');
    });
    then(function () {
        dragonBones.BaseObject.clearPool();
        count++;
    });
}

armatures.loadAtlas('res/robot_atlas.json', 'page', function (atlas, pageTexture) {
    texture = pageTexture;
    cases.forEach(runCase);
    then(function () {
        console.log('PASS dragonbones links done after ' + count + ' cases');
        window.close();
    });
    (function onFrame() {
        scene.render(1 / 60);
        var step = steps.shift();
        if (step) step();
        requestAnimationFrame(onFrame);
    })();
});
})();
