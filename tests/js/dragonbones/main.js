// DragonBones as a game uses it, through the real script API and the render flow: data from JSON
// text and from a binary file, an atlas over a PNG texture, armatures drawn on screen where their
// pose puts them, bone matrices, events, play times, fades, a cached copy that shows what the
// real-time armature shows, slot displays and skins replaced, and nodes attached to bones.
(function () {
var hello = require('src/scene.js');
var db = require('src/dragonbones.js');
var ratio = jsb.Device.getDevicePixelRatio();
var W = window.innerWidth * ratio, H = window.innerHeight * ratio;
var scene = new hello.Scene(W, H);
var armatures = new db.Armatures(scene);
var factory = armatures.factory;
var files = jsb.FileUtils.getInstance();
var GL = { RGBA: 0x1908, UNSIGNED_BYTE: 0x1401 };

function pixel(x, y) {
    var out = new Uint8Array(4);
    __gl.readPixels(Math.round(x), Math.round(y), 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, out);
    return [out[0], out[1], out[2], out[3]];
}
function near(a, b, tolerance) {
    for (var i = 0; i < 4; i++) if (Math.abs(a[i] - b[i]) > (tolerance || 12)) return false;
    return true;
}
function close(a, b) { return Math.abs(a - b) < 0.01; }
// The camera's clear colour as the view's format keeps it.
var BG = [24, 36, 74, 255];

// Steps run one a frame, each after the previous frame was drawn.
var steps = [];
function then(step) { steps.push(step); }
var frame = 0;
var finished = false;
function onFrame() {
    frame++;
    scene.render(1 / 60);
    var step = steps.shift();
    if (step) step();
    if (!finished) requestAnimationFrame(onFrame);
}
function finish() {
    then(function () {
        finished = true;
        console.log('PASS dragonbones game done');
        window.close();
    });
}

// Data: the same armatures from JSON text and from the binary file.
var json = files.getStringFromFile('res/robot.json');
var data = factory.parseDragonBonesData(json, 'robot');
check(data instanceof dragonBones.DragonBonesData && data.armatureNames.join() === 'robot,gem',
      'JSON text parses into data with its armatures: ' + (data && data.armatureNames));
var binary = factory.parseDragonBonesDataByPath('res/robot.dbbin', 'binary');
check(binary !== null && binary.getArmatureNames().join() === 'robot,gem', 'the .dbbin file parses too');
check(factory.getDragonBonesData('robot') === data, 'stored under its name, one script object');
check(factory.parseDragonBonesDataByPath('res/missing.dbbin', 'robot') === data,
      'a stored name gives the stored data without reading anything');

// Type indices are small numbers a script can hand back to the pools.
var boxIndices = [dragonBones.RectangleBoundingBoxData, dragonBones.EllipseBoundingBoxData,
                  dragonBones.PolygonBoundingBoxData].map(function (cls) { return cls.getTypeIndex(); });
check(boxIndices.every(function (n) { return n > 0 && n < 1000 && Math.floor(n) === n; }) &&
      boxIndices[0] !== boxIndices[1] && boxIndices[1] !== boxIndices[2] && boxIndices[0] !== boxIndices[2],
      'each bounding box class has its own small type index: ' + boxIndices);
// A pool capped at nothing frees what comes back; its wrapper then reports.
dragonBones.BaseObject.setMaxCount(boxIndices[0], 0);
var freed = new dragonBones.RectangleBoundingBoxData();
freed.returnToPool();
check(freed.getTypeIndex === dragonBones.RectangleBoundingBoxData.prototype.getTypeIndex && freed.width === undefined,
      'a box returned to a pool capped at 0 is freed');
var pooled = new dragonBones.EllipseBoundingBoxData();
pooled.returnToPool();
dragonBones.BaseObject.clearPool(boxIndices[1]);
check(pooled.width === undefined, 'a pooled box\'s wrapper reports; clearPool takes the class\'s index');
dragonBones.BaseObject.setMaxCount(boxIndices[0], 3000);

armatures.loadAtlas('res/robot_atlas.json', 'robot', function (atlas) {
    check(atlas instanceof dragonBones.PMTextureAtlasData && atlas.name === 'robot', 'the atlas parses over the texture');
    check(atlas.getTexture('red') instanceof dragonBones.PMTextureData, 'its regions are engine texture data');
    check(atlas.getRenderTexture() instanceof middleware.Texture2D, 'and it holds the middleware texture');
    start();
});

var live, cached, real;
function start() {
    // The live armature in the middle, a cached copy to its right, from the binary data.
    live = armatures.addArmature(scene.root, 'live', 'robot', 'robot');
    live.setPosition(W / 4, H / 2);
    cached = armatures.addCachedArmature(scene.root, 'cached', 'robot', 'robot', 'robot');
    cached.setPosition(3 * W / 4, H / 2);
    check(live && cached, 'a live and a cached armature are built');
    cached.display.playAnimation('idle', 0);
    real = live.display;
    var armature = real.armature();
    check(armature instanceof dragonBones.Armature && armature.getName() === 'robot', 'the display shows the armature');
    check(real.getAnimation() === armature.getAnimation(), 'one animation object for display and armature');

    // The setup pose: the data's y axis points down, the engine's up.
    var arm = armature.getBone('arm');
    var m = arm.getGlobalTransformMatrix();
    check(close(m.tx, 10) && close(m.ty, 20), 'the arm bone sits at (10, 20): ' + m.tx + ', ' + m.ty);
    check(arm.getOrigin().x === 10 && arm.getOrigin().y === -20, 'its setup transform is the data\'s (10, -20)');
    check(arm.getGlobalTransformMatrix() === m, 'the matrix wrapper is the same object every time');
    var target = armature.getBone('target').getGlobalTransformMatrix();
    check(close(target.tx, 30) && close(target.ty, 40), 'the IK target at (30, 40)');
    var hand = armature.getBone('hand').getGlobalTransformMatrix();
    check(close(hand.tx + 10 * hand.a, 30) && close(hand.ty + 10 * hand.b, 40),
          'the IK chain puts the tip of the hand on the target');
    check(armature.getSlots().length === 5 && armature.getSlots()[0] === armature.getSlot('s_body'),
          'getSlots lists the same slot objects');
    check(armature.getSlot('s_body') instanceof dragonBones.PMSlot, 'slots are engine slots');
    // Interfaces come back as the objects they belong to.
    var clock = factory.getClock();
    check(armature.getAnimatable() === armature && armature.getProxy() === real && armature.getEventDispatcher() === real &&
          armature.getDisplay() === real, 'the armature is its own animatable, its display its proxy and dispatcher');
    check(clock.contains(armature) && clock.contains(armature.getAnimatable()) && armature.getClock() === clock &&
          !clock.contains(clock), 'the factory\'s clock holds the armature');
    // Results of types scripts cannot see are null.
    var region = armature.getSlot('s_body').getSlotData();
    check(data.getArmature('robot').getAABB() === null && factory.getDragonBones() === null &&
          region.getColor() === null && animationDataOf(armature).getActionTimeline() === null,
          'results of types without a script class give null');
    check(animationDataOf(armature).getParent() === data.getArmature('robot'), 'an animation knows its armature data');
    then(checkPixels);
    then(startEvents);
}

function animationDataOf(armature) { return armature.getArmatureData().getAnimation('idle'); }

// Where a point of the live armature's space is on screen.
function screen(node, x, y) { return [node === live ? W / 4 + x : 3 * W / 4 + x, H / 2 + y]; }

function checkPixels() {
    var expected = [
        ['the body, red', 0, 0, [255, 0, 0, 255]],
        ['the glow, blue added to the background, 30 left', -30, 4, [BG[0], BG[1], 255, 255]],
        ['the skinned mesh, magenta, left and below', -35, -15, [255, 0, 255, 255]],
        ['the child armature\'s gem, yellow, 30 right', 30, -4, [255, 255, 0, 255]],
        ['nothing far below', 0, -40, BG]
    ];
    expected.forEach(function (e) {
        [live, cached].forEach(function (node) {
            var p = screen(node, e[1], e[2]);
            var got = pixel(p[0], p[1]);
            check(near(got, e[3]), (node === live ? 'live: ' : 'cached: ') + e[0] + ' at ' + p + ' is ' + got);
        });
    });
}

// Waits n frames, then runs fn.
function wait(n, fn) {
    for (var i = 0; i < n; i++) then(function () {});
    then(fn);
}

// Events reach the one callback, with the display as `this`, for the types listened to.
var events = [], selfSeen = true, armatureSeen = true;
function startEvents() {
    ['start', 'complete', 'loopComplete', 'frameEvent', 'soundEvent'].forEach(function (type) {
        real.addDBEventListener(type, function () { check(false, 'a listener function is never called'); });
    });
    check(real.hasDBEventListener('start') && !real.hasDBEventListener('fadeOut'), 'listened types are marked');
    real.setDBEventCallback(function (event) {
        events.push(event.type + (event.name ? ':' + event.name : ''));
        selfSeen = selfSeen && this === real;
        armatureSeen = armatureSeen && event.getArmature() === real.armature() && event.armature === real.armature();
    });
    real.getAnimation().play('idle', 2);
    wait(130, checkEvents);
}
function checkEvents() {
    var want = 'start,frameEvent:step,soundEvent:clank,loopComplete,frameEvent:step,soundEvent:clank,loopComplete,complete';
    check(events.join() === want, 'two passes of idle raise their events in order: ' + events.join());
    check(selfSeen && armatureSeen, 'the callback runs with the display as this and the event names its armature');
    check(real.getAnimation().isCompleted() && !real.getAnimation().isPlaying(), 'after two passes the animation is complete');
    // No more events once the type is no longer listened to.
    real.removeDBEventListener('start', null);
    events = [];
    real.getAnimation().play('wave', 1);
    wait(3, function () {
        check(events.indexOf('start') < 0, 'a removed type is no longer dispatched: ' + events.join());
        startFade();
    });
}

// A fade from one animation to another: both states while it lasts, then only the new one.
function startFade() {
    var animation = real.getAnimation();
    animation.play('idle');
    var idle = animation.getState('idle');
    var wave = animation.fadeIn('wave', 0.25);
    check(wave instanceof dragonBones.AnimationState && wave.getName() === 'wave', 'fadeIn gives the state of the new animation');
    wait(5, function () {
        check(wave.isFadeIn() && idle.isFadeOut(), 'while fading, the new state fades in and the old one out');
        wait(20, function () {
            check(wave.isFadeComplete() && animation.getLastAnimationName() === 'wave', 'the fade completes in a quarter second');
            check(animation.getState('idle') === null, 'the old state is gone: ' + animation.getState('idle'));
            startCacheComparison();
        });
    });
}

// The cached copy shows what the real-time armature shows.
function startCacheComparison() {
    real.getAnimation().play('wave', 1);
    cached.display.playAnimation('wave', 1);
    wait(45, function () {
        var differing = 0, inked = 0;
        for (var y = -10; y <= 45; y += 3) {
            for (var x = -45; x <= 45; x += 3) {
                var a = pixel.apply(null, screen(live, x, y)), b = pixel.apply(null, screen(cached, x, y));
                if (!near(a, b, 4)) differing++;
                if (!near(a, BG, 4)) inked++;
            }
        }
        check(inked > 20 && differing === 0, 'after the wave both show the same pixels (' + inked + ' drawn, ' + differing + ' differ)');
        startSlots();
    });
}

// Slot displays and skins replaced.
function startSlots() {
    var armature = real.armature();
    var body = armature.getSlot('s_body');
    check(body.displayIndex === 0, 'the body shows its first display');
    body.displayIndex = 1;
    check(body.displayIndex === 1, 'displayIndex is written through');
    check(body.getDisplay() === null && armature.getSlot('s_gem').getDisplay() instanceof dragonBones.PMArmatureDisplay,
          'an image shows no armature display, a child armature shows its own');
    then(function () {
        check(near(pixel.apply(null, screen(live, 0, 0)), [0, 0, 255, 255]), 'the body now shows its blue display');
        var alt = data.getArmature('robot').getSkin('alt');
        check(alt instanceof dragonBones.SkinData && alt.name === 'alt', 'the data holds the alternative skin');
        check(factory.replaceSkin(armature, alt, false, []) === true, 'replaceSkin takes the skin');
        // The skin has one display for the body: show it.
        body.displayIndex = 0;
        then(function () {
            check(near(pixel.apply(null, screen(live, 0, 0)), [255, 255, 0, 255]), 'the body shows the skin\'s yellow');
            check(factory.replaceSlotDisplay('robot', 'robot', 's_body', 'red', body) === true, 'replaceSlotDisplay finds the red display');
            then(function () {
                check(near(pixel.apply(null, screen(live, 0, 0)), [255, 0, 0, 255]), 'the body is red again');
                startAttach();
            });
        });
    });
}

// Nodes hung on bones follow them.
function startAttach() {
    var armature = real.armature();
    var tree = scene.addNode(live, 'ATTACHED_NODE_TREE');
    var root = scene.addNode(tree, 'ATTACHED_NODE:root');
    var body = scene.addNode(root, 'ATTACHED_NODE:body');
    var arm = scene.addNode(body, 'ATTACHED_NODE:arm');
    var hand = scene.addNode(arm, 'ATTACHED_NODE:hand');
    scene.addSprite(hand, 'marker', [-2, -2, 2, 2], scene.whiteTexture);
    var util = new dragonBones.RealTimeAttachUtil();
    util.associateAttachedNode(armature, live._proxy);
    real.setAttachUtil(util);
    wait(2, function () {
        var m = armature.getBone('hand').getGlobalTransformMatrix();
        var p = screen(live, m.tx, m.ty);
        check(near(pixel(p[0], p[1]), [255, 255, 255, 255]), 'a sprite under the hand\'s node is drawn on the hand at ' + p);
        finish();
    });
}

requestAnimationFrame(onFrame);
})();
