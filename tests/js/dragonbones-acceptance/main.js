// DragonBones as a game's scripts see it, checked against what each binding promises: the
// namespace's classes and members, argument counts with their defaults and reports, results
// (null, arrays, one wrapper per object), the factory's loading rules, the hand-written members,
// displays and their events, the cached display's play times and time scale, and nodes attached
// to bones in both modes.
(function () {
var surface = require('surface.js');
var db = require('src/dragonbones.js');
var files = jsb.FileUtils.getInstance();

// ---- what the bindings print --------------------------------------------------------------

require('binding-reports.js');
var failedToInvoke = bindingReports.failedToInvoke;
var wrongCount = bindingReports.wrongCount, reported = bindingReports.reported;
function binding(cls, name) { return 'js_pellum2dx_dragonbones_' + cls + '_' + name; }
var nothing = '';
function close6(a, b) { return Math.abs(a - b) < 1e-5; }
function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

// ---- before anything is made --------------------------------------------------------------

check(dragonBones.PMFactory.isInit() === false, 'no factory exists before the first getInstance');
var armatures = db.inWindow();
var scene = armatures.scene;
var factory = armatures.factory;
surface.run(check, expectLog, bindingReports);
check(dragonBones.PMFactory.isInit() === true && dragonBones.PMFactory.getInstance() === factory,
      'getInstance makes the factory once and gives one script object for it');
check(factory instanceof dragonBones.PMFactory && factory instanceof dragonBones.BaseFactory, 'the factory is a PMFactory');
check(dragonBones.PMFactory.getClock() === factory.getClock() && factory.getClock() instanceof dragonBones.WorldClock,
      'the static and the inherited getClock give the one clock');
check(factory.getTimeScale() === 1, 'the clock runs at time scale 1');
factory.setTimeScale(0.5);
check(factory.getTimeScale() === 0.5 && factory.getClock() === dragonBones.PMFactory.getClock(), 'setTimeScale sets the clock\'s scale');
factory.setTimeScale(1);
check(factory.getSoundEventManager() instanceof dragonBones.PMArmatureDisplay &&
      factory.getSoundEventManager() === factory.getSoundEventManager() && factory.getSoundEventManager().armature() === null,
      'the sound event manager is one display without an armature');
check(factory.getDragonBones() === null, 'the core object has no script class: null');

// Pools, geometry and small statics.
check(close6(dragonBones.Transform.normalizeRadian(Math.PI), Math.fround(Math.PI)) &&
      close6(dragonBones.Transform.normalizeRadian(-Math.PI), Math.fround(Math.PI)) &&
      close6(dragonBones.Transform.normalizeRadian(4), 4 - 2 * Math.PI),
      'normalizeRadian keeps angles in (-pi, pi]');
expectLog('clearPool with 2', wrongCount(binding('BaseObject', 'clearPool'), 2, 1),
          function () { dragonBones.BaseObject.clearPool(0, 1); });
expectLog('setMaxCount with 1', wrongCount(binding('BaseObject', 'setMaxCount'), 1, 2),
          function () { dragonBones.BaseObject.setMaxCount(1); });
check(dragonBones.WorldClock.getStaticClock() === dragonBones.WorldClock.getStaticClock() &&
      dragonBones.WorldClock.getStaticClock() !== factory.getClock(), 'the static clock has one script object of its own');
var orphanClock = new dragonBones.WorldClock();
expectLog('new WorldClock', reported(binding('WorldClock', 'advanceTime'), 'Invalid Native Object'),
          function () { orphanClock.advanceTime(1); });
check(dragonBones.SlotData.createColor() === null && dragonBones.SlotData.getDefaultColor() === null &&
      dragonBones.TextureData.createRectangle() === null, 'results of types without a script class give null');

// Bounding boxes made by scripts.
var boxes = [new dragonBones.RectangleBoundingBoxData(), new dragonBones.EllipseBoundingBoxData(),
             new dragonBones.PolygonBoundingBoxData()];
check(same(boxes.map(function (b) { return b.getType(); }), [0, 1, 2]), 'new boxes are rectangle, ellipse and polygon');
check(boxes[2].x === 0 && boxes[2].y === 0 && boxes[1] instanceof dragonBones.BoundingBoxData &&
      boxes[1] instanceof dragonBones.BaseObject, 'a new polygon sits at (0, 0); boxes are base objects');
var box = boxes[0];
box.width = 20;
box.height = 10;
check(box.containsPoint(5, 2) === true && box.containsPoint(50, 2) === false, 'a 20 x 10 rectangle contains (5, 2) only');
check(typeof box.intersectsSegment(-50, 0, 50, 0) === 'number' && box.intersectsSegment(-50, 0, 50, 0) > 0,
      'a segment across the rectangle intersects it');
expectLog('box.width = "wide"', reported(binding('BoundingBoxData', 'set_width'), 'Error processing new value'),
          function () { box.width = 'wide'; });
box.color = 3;
box.setType(7);
check(box.width === 20 && box.color === 3 && box.getType() === 7, 'a failed set keeps the width; color and type store unchecked');
box.setType(0);
[['intersectsSegment', 3], ['intersectsSegment', 8]].forEach(function (c) {
    expectLog(c[0] + ' with ' + c[1], wrongCount(binding('BoundingBoxData', c[0]), c[1], 7), function () {
        return box.intersectsSegment.apply(box, [1, 2, 3, 4, null, null, null, null].slice(0, c[1]));
    });
});
[['RectangleBoundingBoxData', 'rectangleIntersectsSegment', 7, 11], ['RectangleBoundingBoxData', 'rectangleIntersectsSegment', 12, 11],
 ['EllipseBoundingBoxData', 'ellipseIntersectsSegment', 7, 11], ['PolygonBoundingBoxData', 'polygonIntersectsSegment', 4, 8]
].forEach(function (c) {
    expectLog(c[1] + ' with ' + c[2], wrongCount(binding(c[0], c[1]), c[2], c[3]), function () {
        var args = [];
        for (var i = 0; i < c[2]; i++) args.push(i < 4 || c[0] !== 'PolygonBoundingBoxData' ? i : null);
        return dragonBones[c[0]][c[1]].apply(null, args);
    });
});
check(dragonBones.RectangleBoundingBoxData.rectangleIntersectsSegment(-50, 0, 50, 0, -10, -5, 10, 5) > 0 &&
      dragonBones.PolygonBoundingBoxData.polygonIntersectsSegment(-50, 0, 50, 0, [-10, -5, 10, -5, 10, 5, -10, 5]) > 0,
      'the static segment tests find crossings');
expectLog('polygonIntersectsSegment with no list', '[\\s\\S]*failed!' + reported(binding('PolygonBoundingBoxData', 'polygonIntersectsSegment'),
          'Error processing arguments'), function () {
    dragonBones.PolygonBoundingBoxData.polygonIntersectsSegment(0, 0, 1, 1, 'list');
});
check(same(boxes[2].getVertices(), []), 'a new polygon\'s vertex list is an empty array');

// ---- loading -------------------------------------------------------------------------------

var jsonText = files.getStringFromFile('res/robot.json');
var data = factory.parseDragonBonesData(jsonText);
check(data instanceof dragonBones.DragonBonesData && data.name === 'robot' && factory.getDragonBonesData('robot') === data,
      'parseDragonBonesData with only the text stores the data under its own name');
check(factory.parseDragonBonesDataByPath('res/robot.dbbin', 'uuid-1@bin') instanceof dragonBones.DragonBonesData,
      'parseDragonBonesDataByPath reads a .dbbin file');
check(factory.parseDragonBonesDataByPath(jsonText, 'uuid-1@json') instanceof dragonBones.DragonBonesData,
      'and parses other text as the JSON itself');
check(factory.parseDragonBonesDataByPath('res/robot.json', 'by-json-path') === null,
      'a .json path is no JSON text: null');
check(factory.parseDragonBonesDataByPath('res/nothing.dbbin', 'missing') === null, 'a missing .dbbin file gives null');
var kept = factory.getDragonBonesData('uuid-1@json');
var result = expectLog('parseDragonBonesDataByPath with NaN scale',
    reported(binding('PMFactory', 'parseDragonBonesDataByPath'), 'Error processing arguments'),
    function () { return factory.parseDragonBonesDataByPath(jsonText, 'nan', NaN); });
check(result === undefined && factory.getDragonBonesData('nan') === null, 'a NaN scale parses nothing');
expectLog('parseDragonBonesDataByPath with 4', wrongCount(binding('PMFactory', 'parseDragonBonesDataByPath'), 4, 3),
          function () { factory.parseDragonBonesDataByPath(jsonText, 'x', 1, 2); });
factory.parseDragonBonesData(jsonText, 'uuid-2@json');
factory.removeDragonBonesDataByUUID('uuid-1');
check(factory.getDragonBonesData('uuid-1@bin') === null && factory.getDragonBonesData('uuid-1@json') === null &&
      factory.getDragonBonesData('uuid-2@json') !== null && factory.getDragonBonesData('robot') === data,
      'removeDragonBonesDataByUUID erases every name holding the uuid');
check(kept.name === undefined, 'the erased data went back to its pool: its wrapper gives undefined');
factory.removeDragonBonesDataByUUID('uuid-2', false);
check(factory.getDragonBonesData('uuid-2@json') === null, 'also without disposing');
expectLog('removeDragonBonesDataByUUID with 3', wrongCount(binding('PMFactory', 'removeDragonBonesDataByUUID'), 3, 2),
          function () { factory.removeDragonBonesDataByUUID('a', true, 1); });

// The data model.
check(same(data.armatureNames, ['robot', 'gem']) && data.getArmatureNames() !== data.getArmatureNames() &&
      same(data.getArmatureNames(), ['robot', 'gem']), 'armature names, a new array each time');
var armatureData = data.getArmature('robot');
check(armatureData === data.getArmature('robot') && armatureData.name === 'robot' && armatureData.frameRate === 24,
      'one wrapper per armature data; its name and frame rate');
check(same(Object.keys(armatureData.bones), ['arm', 'body', 'hand', 'root', 'target']) &&
      armatureData.bones.arm === armatureData.getBone('arm'), 'bones maps names to the bone data objects');
check(same(Object.keys(armatureData.slots).sort(), ['s_arm', 's_body', 's_gem', 's_glow', 's_skin']) &&
      same(Object.keys(armatureData.skins).sort(), ['alt', 'default']) && armatureData.skins.alt === armatureData.getSkin('alt'),
      'slots and skins map their names');
check(same(Object.keys(armatureData.animations).sort(), ['idle', 'wave']) &&
      armatureData.animations.wave === armatureData.getAnimation('wave'), 'animations maps names to animation data');
check(armatureData.bones !== armatureData.bones, 'the maps are made anew at every read');
check(armatureData.getBone('nothing') === null && armatureData.getSlot('nothing') === null &&
      armatureData.getSkin('nothing') === null && armatureData.getAnimation('nothing') === null &&
      data.getArmature('nothing') === null, 'unknown names give null');
expectLog('getMesh with 2', wrongCount(binding('ArmatureData', 'getMesh'), 2, 3), function () { armatureData.getMesh('a', 'b'); });
check(armatureData.getMesh('nothing', 's_skin', 'skin') === null && armatureData.getDefaultSkin() === armatureData.getSkin('default'),
      'getMesh of an unknown skin is null; the default skin is the skin "default"');
check(armatureData.getUserData() === null && armatureData.getParent() === data &&
      armatureData.getDefaultAnimation() === armatureData.getAnimation('idle'), 'user data, parent and default animation');
expectLog('frameRate = "fast"', reported(binding('ArmatureData', 'set_frameRate'), 'Error processing new value'),
          function () { armatureData.frameRate = 'fast'; });
check(armatureData.frameRate === 24, 'a failed set keeps the frame rate');
var armBone = armatureData.getBone('arm');
var setup = armBone.getTransfrom();
check(setup instanceof dragonBones.Transform && setup === armBone.getTransfrom() && setup.x === 10 && setup.y === -20,
      'getTransfrom gives the live setup transform, one wrapper');
check(armBone.parent === armatureData.getBone('body') && armBone.getParent() === armBone.parent &&
      armatureData.getBone('root').getParent() === null, 'a bone data\'s parent');
var slotData = armatureData.getSlot('s_glow');
check(slotData.getBlendMode() === 1 && slotData.parent === armatureData.getBone('root') && slotData.getColor() === null,
      'a slot data\'s blend mode (add) and parent bone');
var wave = armatureData.getAnimation('wave');
check(wave.name === 'wave' && wave.playTimes === 1 && wave.frameCount === 12 && close6(wave.duration, 0.5) &&
      wave.getParent() === armatureData && wave.getParent() === wave.getParent(), 'animation data fields and parent');
check(wave.returnToPool === undefined && !(wave instanceof dragonBones.BaseObject), 'animation data has no returnToPool');
check(wave.getZOrderTimeline() === null && wave.getSlotCachedFrameIndices('nothing') === null &&
      wave.getBoneCachedFrameIndices('nothing') === null, 'absent timelines and frame lists are null');
check(armatureData.getSkin('alt').getDisplay('s_body', 'nothing') === null && armatureData.getSkin('alt').name === 'alt',
      'a skin\'s unknown display is null');

armatures.loadAtlas('res/robot_atlas.json', 'robot', function (atlas, texture) {
    check(atlas instanceof dragonBones.PMTextureAtlasData && atlas.name === 'robot', 'the atlas parses over the texture');
    atlasLoaded(atlas, texture);
});

// Steps run one a frame, each after the previous frame was drawn.
var steps = [];
function then(step) { steps.push(step); }
function wait(n, fn) {
    for (var i = 0; i < n; i++) then(function () {});
    then(fn);
}
function onFrame() {
    scene.render(1 / 60);
    var step = steps.shift();
    if (step) step();
    requestAnimationFrame(onFrame);
}
requestAnimationFrame(onFrame);

var W = window.innerWidth * jsb.Device.getDevicePixelRatio(), H = window.innerHeight * jsb.Device.getDevicePixelRatio();
function pixel(x, y) {
    var out = new Uint8Array(4);
    __gl.readPixels(Math.round(x), Math.round(y), 1, 1, 0x1908, 0x1401, out);
    return [out[0], out[1], out[2], out[3]];
}
function near(a, b) {
    for (var i = 0; i < 4; i++) if (Math.abs(a[i] - b[i]) > 12) return false;
    return true;
}

var texture, live, display, armature;
function atlasLoaded(atlas, tex) {
    texture = tex;
    var index = texture.getRealTextureIndex();
    check(factory.getTextureAtlasDataByIndex('robot', index) === atlas && factory.getTextureAtlasDataByIndex('robot', index + 50) === null &&
          factory.getTextureAtlasDataByIndex('nothing', index) === null, 'atlases are found by name and real texture index');
    check(atlas.getRenderTexture() === texture && atlas.getTexture('red') instanceof dragonBones.PMTextureData &&
          atlas.getTexture('red').getParent() === atlas && atlas.getTexture('nothing') === null, 'the atlas\'s texture and regions');
    check(atlas.getTexture('red').getFrame() === null, 'a region without a frame rectangle gives null');
    atlas.name = 5;
    check(atlas.name === '5', 'an atlas name takes any value in its string form');
    atlas.name = 'robot';
    expectLog('parseTextureAtlasData with 5', wrongCount(binding('BaseFactory', 'parseTextureAtlasData'), 5, 4),
              function () { factory.parseTextureAtlasData('{}', texture, 'x', 1, 2); });
    expectLog('parseTextureAtlasData with 1', wrongCount(binding('BaseFactory', 'parseTextureAtlasData'), 1, 4),
              function () { factory.parseTextureAtlasData('{}'); });
    // A second atlas over no texture: not found by index, and removing by index leaves it.
    var description = files.getStringFromFile('res/robot_atlas.json');
    var bare = factory.parseTextureAtlasData(description, null, 'bare');
    check(bare instanceof dragonBones.PMTextureAtlasData && bare.getRenderTexture() === null &&
          factory.getTextureAtlasDataByIndex('bare', index) === null, 'an atlas without a texture is skipped by index');
    factory.removeTextureAtlasDataByIndex('nothing', index);
    var two = factory.parseTextureAtlasData(description, texture, 'two');
    factory.removeTextureAtlasDataByIndex('two', index);
    check(factory.getTextureAtlasDataByIndex('two', index) === null, 'removeTextureAtlasDataByIndex takes the atlas out');
    factory.removeTextureAtlasData('bare');

    live = armatures.addArmature(scene.root, 'live', 'robot', 'robot', 'robot');
    live.setPosition(W / 4, H / 2);
    display = live.display;
    armature = display.armature();
    checkDisplay();
    checkArmature();
    checkAnimation();
    var cachedDisplay = new dragonBones.PMArmatureCacheDisplay('robot', 'robot', 'robot', false);
    var body = armature.getSlot('s_body'), hand = armature.getBone('hand');
    require('counts.js').run(check, expectLog, wrongCount, {
        BaseObject: armature, TransformObject: hand, Slot: body, AttachUtilBase: new dragonBones.RealTimeAttachUtil(),
        BoundingBoxData: box, PolygonBoundingBoxData: boxes[2], Animation: display.getAnimation(),
        TextureData: atlas.getTexture('red'), BaseFactory: factory, PMFactory: factory, WorldClock: factory.getClock(),
        TextureAtlasData: atlas, PMArmatureDisplay: display, AnimationState: display.getAnimation().play('idle'),
        BoneData: armBone, ArmatureData: armatureData, PMTextureAtlasData: atlas, PMSlot: body, Armature: armature,
        Bone: hand, ArmatureCacheMgr: dragonBones.ArmatureCacheMgr.getInstance(), SkinData: armatureData.getSkin('alt'),
        SlotData: slotData, DragonBonesData: data, AnimationData: wave, PMArmatureCacheDisplay: cachedDisplay
    });
    cachedDisplay.dispose();
    // Too few arguments name the largest count too.
    [[display.getAnimation(), 'Animation', 'fadeIn', [], 6], [factory, 'BaseFactory', 'replaceSlotDisplay', ['a', 'b', 'c', 'd'], 6],
     [factory, 'PMFactory', 'buildArmatureDisplay', [], 4]].forEach(function (c) {
        expectLog(c[2] + ' with ' + c[3].length, wrongCount(binding(c[1], c[2]), c[3].length, c[4]), function () {
            return c[0][c[2]].apply(c[0], c[3]);
        });
    });
    check(armature.getSlots(1, 2, 3).length === 5 && armature.getBones('x').length === 5 && body.getDisplay(1, 2) === null,
          'getSlots, getBones and a slot\'s getDisplay take any arguments');
    var global = hand.getGlobal();
    global.x = 0.1;
    check(global.x === Math.fround(0.1), 'a transform property stores a 32-bit float');
    expectLog('Matrix a = "x"', reported(binding('Matrix', 'set_a'), 'Error processing new value'),
              function () { hand.getGlobalTransformMatrix().a = 'x'; });
    check(factory.changeSkin(armature, armatureData.getSkin('default'), []) === true &&
          factory.replaceAnimation(armature, armatureData) === true, 'changeSkin and replaceAnimation with their defaults');
    then(checkEvents);
}

// ---- the real-time display -------------------------------------------------------------------

function checkDisplay() {
    check(display instanceof dragonBones.PMArmatureDisplay && display.armature() === armature &&
          armature.getDisplay() === display && armature.getProxy() === display && armature.getEventDispatcher() === display,
          'the display, its armature and the armature\'s proxy are one pair of objects');
    check(display.getRootDisplay() === display, 'a top-level display is its own root');
    var gemDisplay = armature.getSlot('s_gem').getDisplay();
    check(gemDisplay instanceof dragonBones.PMArmatureDisplay && gemDisplay.getRootDisplay() === display &&
          gemDisplay.armature() === armature.getSlot('s_gem').getChildArmature() &&
          gemDisplay.armature().getParent() === armature.getSlot('s_gem'), 'a child armature\'s display climbs to its root');
    var p = display.convertToRootSpace({ x: 3, y: 4 });
    check(p.x === 3 && p.y === 4, 'a top-level display leaves points as they are: ' + JSON.stringify(p));
    armature.getSlot('s_gem').updateWorldMatrix();
    var m = armature.getSlot('s_gem').getGlobalTransformMatrix();
    var q = gemDisplay.convertToRootSpace({ x: 0, y: 0 });
    check(close6(q.x, m.tx) && close6(q.y, m.ty), 'a child display places its origin where its slot is: ' +
          JSON.stringify(q) + ' ' + m.tx + ',' + m.ty);
    expectLog('convertToRootSpace of a number', '[\\s\\S]*Convert parameter to Vec2 failed!' +
              reported(binding('PMArmatureDisplay', 'convertToRootSpace'), 'Error processing arguments'),
              function () { display.convertToRootSpace(5); });
    expectLog('dispose with 2', wrongCount(binding('PMArmatureDisplay', 'dispose'), 2, 1), function () { display.dispose(true, 1); });
    expectLog('buildArmatureDisplay with 5', wrongCount(binding('PMFactory', 'buildArmatureDisplay'), 5, 4),
              function () { factory.buildArmatureDisplay('robot', 'robot', '', 'robot', 'x'); });
    expectLog('armature with 1', wrongCount(binding('PMArmatureDisplay', 'getArmature'), 1, 0),
              function () { display.armature(1); });
    expectLog('getInstance with 1', wrongCount(binding('PMFactory', 'getFactory'), 1, 0),
              function () { dragonBones.PMFactory.getInstance(1); });
    expectLog('setDBEventCallback with non-functions', nothing, function () {
        display.setDBEventCallback(null);
        display.setDBEventCallback(5);
        display.setDBEventCallback({});
    });
    display.addDBEventListener(5, function () {});
    check(display.hasDBEventListener(5) && display.hasDBEventListener('5'), 'event types take their string form');
    display.removeDBEventListener('5', null);
    check(!display.hasDBEventListener('5'), 'and are removed by it');
    var made = dragonBones.PMArmatureDisplay.create();
    check(made instanceof dragonBones.PMArmatureDisplay && made.armature() === null && made !== dragonBones.PMArmatureDisplay.create() &&
          new dragonBones.PMArmatureDisplay().armature() === null, 'create and new give displays without an armature');
    check(display.getDebugData() === null, 'no debug data before debug drawing');
    display.setDebugBonesEnabled(true);
    then(function () {
        var debug = display.getDebugData();
        check(debug instanceof Float32Array && debug.length === 102400 && debug[0] === 20,
              'debug drawing writes 4 floats for each of the 5 bones: ' + (debug && debug[0]));
        check(debug === display.getDebugData(), 'the debug array is one object');
        var bone = armature.getBones()[1];
        var g = bone.getGlobalTransformMatrix();
        var length = 20;
        check(close6(debug[5], g.tx) && close6(debug[6], g.ty) && close6(debug[7], g.tx + g.a * length) &&
              close6(debug[8], g.ty + g.b * length), 'a bone\'s line runs from its origin along its length');
        display.setDebugBonesEnabled(false);
    });
}

function checkArmature() {
    var slots = armature.getSlots(), again = armature.getSlots();
    check(Array.isArray(slots) && slots !== again && slots.every(function (s, i) { return s === again[i]; }),
          'getSlots gives new arrays of the same slot objects');
    check(same(slots.map(function (s) { return s.getName(); }), ['s_body', 's_arm', 's_glow', 's_skin', 's_gem']),
          'in the armature\'s slot order');
    // Parents come first, and the IK chain's bones after its target.
    check(same(armature.getBones().map(function (b) { return b.getName(); }), ['root', 'body', 'target', 'arm', 'hand']),
          'getBones in the armature\'s bone order: ' + armature.getBones().map(function (b) { return b.getName(); }));
    var body = armature.getSlot('s_body');
    check(body instanceof dragonBones.PMSlot && body.getSlotData() === armatureData.getSlot('s_body') &&
          body.getParent() === armature.getBone('body') && body.getArmature() === armature, 'a slot\'s data, bone and armature');
    check(body.globalTransformMatrix === body.getGlobalTransformMatrix() && body.globalTransformMatrix instanceof dragonBones.Matrix,
          'globalTransformMatrix is the slot\'s live matrix');
    body.globalTransformMatrix = 5;
    check(body.globalTransformMatrix instanceof dragonBones.Matrix, 'globalTransformMatrix is read-only');
    check(body.getTexture() instanceof middleware.Texture2D && body.getTexture().getRealTextureIndex() === texture.getRealTextureIndex(),
          'an image slot draws with the atlas\'s texture');
    check(armature.getSlot('s_gem').getTexture() === null, 'a slot showing an armature has no texture');
    expectLog('displayIndex = "x"', reported(binding('Slot', 'set_displayIndex'), 'Error processing new value'),
              function () { body.displayIndex = 'x'; });
    check(body.displayIndex === 0 && body.displayController === '' && typeof body._zOrder === 'number', 'slot properties');
    check(body._setZorder(body._zOrder) === true, '_setZorder returns true');
    check(body.getBoundingBoxData() === null && typeof body.containsPoint(0, 0) === 'boolean' &&
          armature.containsPoint(5000, 5000) === null, 'no bounding boxes: containsPoint is false, the armature\'s null');
    expectLog('Slot.intersectsSegment with 8', wrongCount(binding('Slot', 'intersectsSegment'), 8, 7), function () {
        body.intersectsSegment(0, 0, 1, 1, null, null, null, null);
    });
    check(armature.intersectsSegment(0, 0, 1, 1) === null, 'a segment through no box crosses no slot');
    expectLog('Armature.invalidUpdate with 3', wrongCount(binding('Armature', 'invalidUpdate'), 3, 2),
              function () { armature.invalidUpdate('a', true, 1); });
    var arm = armature.getBone('arm'), root = armature.getBone('root');
    check(root.contains(arm) && !arm.contains(root) && !arm.contains(arm) && !arm.contains(null), 'bone ancestry');
    var offset = arm.getOffset();
    check(offset === arm.getOffset() && offset !== arm.getGlobal() && arm.getOrigin() === armBone.getTransfrom(),
          'member transforms have one wrapper each; the origin is the data\'s setup transform');
    arm.setOffsetMode(9);
    check(arm.getOffsetMode() === 9, 'offset mode stores unchecked');
    arm.setOffsetMode(1);
    check(armature.getAnimatable() === armature && armature.getName() === 'robot' && armature.getArmatureData() === armatureData &&
          armature.getParent() === null && armature.getClock() === factory.getClock(), 'armature accessors');
    check(armature.getReplacedTexture() === null, 'no replaced texture at first');
    armature.setReplacedTexture(texture);
    check(armature.getReplacedTexture() === texture, 'setReplacedTexture keeps the texture');
    armature.setReplacedTexture(null);
    check(armature.getBoneByDisplay(display) === null && armature.getSlotByDisplay(armature.getSlot('s_gem').getDisplay()) ===
          armature.getSlot('s_gem'), 'a child armature\'s display finds its slot');
    var setDisplay = binding('Slot', 'setDisplay');
    expectLog('setDisplay of a number', 'jsb: ERROR: File [^\\n]*: Line: \\d+, Function: ' + setDisplay + '\\n' +
              'Convert se::Value to dragonBones::DBPMSprite failed!' + failedToInvoke(setDisplay),
              function () { body.setDisplay(5, 0); });
}

// Defaults of the animation functions, seen on the states they give.
function checkAnimation() {
    var animation = display.getAnimation();
    check(animation === armature.getAnimation() && same(Object.keys(animation.animations).sort(), ['idle', 'wave']) &&
          animation.animations.idle === armatureData.getAnimation('idle'), 'the controller and its animations');
    check(animation.getAnimationNames() !== animation.getAnimationNames() && same(animation.getAnimationNames(), ['idle', 'wave']),
          'animation names, a new array each time');
    var state = animation.play('wave');
    check(state instanceof dragonBones.AnimationState && state.playTimes === 1 && state.getName() === 'wave' &&
          animation.getState('wave') === state && animation.getLastAnimationState() === state,
          'play with a name takes the data\'s play times; one wrapper per state');
    check(animation.play('wave', 3).playTimes === 3, 'play with play times');
    state = animation.play();
    check(state instanceof dragonBones.AnimationState && state.getName() === 'wave', 'play without arguments plays the last animation');
    state = animation.gotoAndStopByFrame('idle');
    check(state.getCurrentTime() === 0 && !state.isPlaying(), 'gotoAndStopByFrame with a name stops at frame 0');
    state = animation.gotoAndPlayByProgress('idle');
    check(state.getCurrentTime() === 0 && state.playTimes === 0, 'gotoAndPlayByProgress with a name starts at 0 with the data\'s play times');
    state = animation.gotoAndStopByTime('idle', 0.5);
    check(close6(state.getCurrentTime(), 0.5) && close6(state.getTotalTime(), 1), 'gotoAndStopByTime');
    state = animation.fadeIn('wave');
    check(state.getName() === 'wave' && state.playTimes === 1 && state.weight === 1, 'fadeIn with a name');
    expectLog('fadeIn with 7', wrongCount(binding('Animation', 'fadeIn'), 7, 6), function () {
        return animation.fadeIn('wave', 0, 1, 0, '', 3, 1);
    });
    expectLog('play with 3', wrongCount(binding('Animation', 'play'), 3, 2), function () { animation.play('a', 1, 2); });
    expectLog('gotoAndPlayByFrame with 4', wrongCount(binding('Animation', 'gotoAndPlayByFrame'), 4, 3),
              function () { animation.gotoAndPlayByFrame('a', 1, 2, 3); });
    expectLog('timeScale = "2"', reported(binding('AnimationState', 'set_timeScale'), 'Error processing new value'),
              function () { state.timeScale = '2'; });
    check(state.timeScale === 1, 'a string does not set the time scale');
    state.addBoneMask('body');
    check(state.containsBoneMask('body') && state.containsBoneMask('hand') && !state.containsBoneMask('root'),
          'addBoneMask is recursive by default');
    state.removeAllBoneMask();
    state.fadeOut(0.1);
    var time = state.getCurrentTime();
    state.advanceTime(0.1, 0);
    check(state.isFadeOut() && state.getCurrentTime() === time, 'fadeOut with a time pauses the playhead');
    // play answers with the last state, which an unknown name leaves as it was.
    check(animation.getState('nothing') === null && animation.play('nothing') === animation.getLastAnimationState() &&
          animation.fadeIn('nothing') === null, 'unknown animations give null from fadeIn');
    animation.stop('');
}

// ---- events ---------------------------------------------------------------------------------

function checkEvents() {
    var events = [], selves = true, soundSelf = true, eventFieldsSeen = false;
    var manager = factory.getSoundEventManager();
    ['start', 'loopComplete', 'complete', 'frameEvent', 'fadeIn', 'fadeInComplete'].forEach(function (type) {
        display.addDBEventListener(type, function () { check(false, 'listener functions are never called'); });
    });
    display.setDBEventCallback(function (event) {
        selves = selves && this === display && event instanceof dragonBones.EventObject && event.getArmature() === armature &&
                 event.armature === event.getArmature();
        events.push(event.type + (event.name ? ':' + event.name : ''));
        if (event.type === 'frameEvent' && !eventFieldsSeen) {
            eventFieldsSeen = true;
            check(event.getBone() === null && event.getSlot() === null && event.getData() === null &&
                  event.getAnimationState() === display.getAnimation().getState('idle') && event.animationState === event.getAnimationState(),
                  'a frame event names its state and no bone, slot or data');
            var name = event.name;
            event.name = 5;
            check(event.name === '5', 'an event name takes any value in its string form');
            event.name = name;
            event.slot = armature.getSlot('s_body');
            check(event.getSlot() === armature.getSlot('s_body'), 'event fields are written through');
            event.slot = null;
            check(event.getSlot() === null, 'and take null');
        }
    });
    var sounds = [];
    manager.addDBEventListener('soundEvent', null);
    manager.setDBEventCallback(function (event) {
        soundSelf = soundSelf && this === manager;
        sounds.push(event.name);
    });
    display.getAnimation().fadeIn('idle', 0.05, 2);
    wait(135, function () {
        check(same(events, ['fadeIn', 'fadeInComplete', 'start', 'frameEvent:step', 'loopComplete', 'frameEvent:step',
                            'loopComplete', 'complete']), 'two passes of idle raise their events in order: ' + events.join());
        check(selves, 'the callback runs with the display as this and the event of its armature');
        check(same(sounds, ['clank', 'clank']) && soundSelf, 'the sound event manager hears every sound event: ' + sounds.join());
        manager.setDBEventCallback(null);
        manager.removeDBEventListener('soundEvent', null);
        display.setDBEventCallback(null);
        startCached();
    });
}

// ---- the cached display ----------------------------------------------------------------------

var cached;
function startCached() {
    cached = armatures.addCachedArmature(scene.root, 'cached', 'robot', 'robot', 'robot');
    cached.setPosition(3 * W / 4, H / 2);
    var c = cached.display;
    check(c.armature() instanceof dragonBones.Armature && c.armature() !== armature && c.getAnimation() === c.armature().getAnimation(),
          'the cached display has a private armature');
    check(c.getTimeScale() === 1, 'its time scale starts at 1');
    expectLog('setTimeScale(NaN)', reported(binding('PMArmatureCacheDisplay', 'setTimeScale'), 'Error processing arguments'),
              function () { c.setTimeScale(NaN); });
    check(c.getTimeScale() === 1, 'a NaN time scale is refused');
    expectLog('playAnimation with 1', wrongCount(binding('PMArmatureCacheDisplay', 'playAnimation'), 1, 2),
              function () { c.playAnimation('wave'); });
    expectLog('addDBEventListener with 2', wrongCount(binding('PMArmatureCacheDisplay', 'addDBEventListener'), 2, 1),
              function () { c.addDBEventListener('start', function () {}); });
    var bad = expectLog('new PMArmatureCacheDisplay with 3', reported(binding('PMArmatureCacheDisplay', 'constructor'),
                        'Error processing arguments'), function () {
        dragonBones.PMArmatureCacheDisplay.prototype._ctor = function (a) { this.madeWith = a; };
        try {
            return new dragonBones.PMArmatureCacheDisplay('robot', 'robot', 'robot');
        } finally {
            delete dragonBones.PMArmatureCacheDisplay.prototype._ctor;
        }
    });
    check(bad.madeWith === 'robot', 'the script\'s _ctor still runs');
    expectLog('a display made without its arguments', reported(binding('PMArmatureCacheDisplay', 'getArmature'), 'Invalid Native Object'),
              function () { bad.armature(); });
    var five = new dragonBones.PMArmatureCacheDisplay('robot', 'robot', 'robot', false, 'ignored');
    check(five.armature() instanceof dragonBones.Armature, 'a fifth constructor argument is ignored');
    five.dispose();
    check(dragonBones.ArmatureCacheMgr.getInstance() === dragonBones.ArmatureCacheMgr.getInstance() &&
          dragonBones.ArmatureCacheMgr.getInstance().buildArmatureCache('robot', 'robot', 'robot') === null,
          'the cache manager has one script object; caches have no script class');

    var events = [], selves = true;
    ['start', 'complete', 'loopComplete'].forEach(function (type) { c.addDBEventListener(type); });
    c.setDBEventCallback(function (event) {
        selves = selves && this === c && event instanceof dragonBones.EventObject;
        events.push(event.type);
    });
    // wave lasts half a second: two passes take about 60 frames.
    c.playAnimation('wave', 2);
    wait(40, function () {
        check(same(events, ['start', 'complete', 'loopComplete']), 'after one pass: ' + events.join());
        wait(40, function () {
            check(same(events, ['start', 'complete', 'loopComplete', 'complete', 'loopComplete']) && selves,
                  'two passes raise start once, then complete and loopComplete after each: ' + events.join());
            // A stopped clock raises start at every update.
            events = [];
            c.playAnimation('wave', 1);
            c.setTimeScale(0);
            wait(3, function () {
                check(events.length >= 3 && events.every(function (e) { return e === 'start'; }),
                      'with time scale 0 start comes every frame: ' + events.join());
                c.setTimeScale(1);
                c.setDBEventCallback(null);
                c.playAnimation('idle', 0);
                startColours();
            });
        });
    });
}

// ---- node colour and opacity, on both displays ------------------------------------------------

// The gem of the child armature: yellow, 30 to the right of each armature's origin.
function gems() { return [pixel(W / 4 + 30, H / 2 - 4), pixel(3 * W / 4 + 30, H / 2 - 4)]; }
var BG = [24, 36, 74, 255];
function startColours() {
    var both = [display, cached.display];
    both.forEach(function (d) { d.setColor({ r: 255, g: 0, b: 0, a: 255 }); });
    then(function () {
        var got = gems();
        check(near(got[0], [255, 0, 0, 255]) && near(got[1], [255, 0, 0, 255]), 'a red node colour tints both gems red: ' + got.join(' / '));
        both.forEach(function (d) { d.setColor({ r: 255, g: 255, b: 255, a: 255 }); });
        live.setOpacity(128);
        cached.setOpacity(128);
        then(function () {
            var half = [Math.round((255 + BG[0]) / 2), Math.round((255 + BG[1]) / 2), Math.round(BG[2] / 2), 255];
            got = gems();
            check(near(got[0], half) && near(got[1], half), 'half the node opacity shows the gems half over the background: ' + got.join(' / '));
            // Premultiplied from the first frame: colours scaled by alpha and blended with ONE.
            var premultiplied = armatures.addArmature(scene.root, 'premultiplied', 'robot', 'robot', 'robot');
            premultiplied.display.setOpacityModifyRGB(true);
            premultiplied.setPosition(W / 2, H - 15);
            premultiplied.setOpacity(128);
            then(function () {
                got = pixel(W / 2 + 30, H - 19);
                check(near(got, half), 'premultiplied, the same pixels: ' + got);
                premultiplied.display.dispose();
                premultiplied.setOpacity(0);
                live.setOpacity(255);
                cached.setOpacity(255);
                startTiming();
            });
        });
    });
}

// ---- time scales ------------------------------------------------------------------------------

// Frames from playing wave once until its "complete" reaches each display, under the factory's
// time scale and each display's own.
function timeWave(globalScale, ownScale, done) {
    var c = cached.display, animation = display.getAnimation();
    var frames = 0, liveFrames = -1, cachedFrames = -1;
    display.addDBEventListener('complete', null);
    display.setDBEventCallback(function (event) { if (event.type === 'complete') liveFrames = frames; });
    c.addDBEventListener('complete');
    c.setDBEventCallback(function (event) { if (event.type === 'complete') cachedFrames = frames; });
    factory.setTimeScale(globalScale);
    animation.play('wave', 1).timeScale = ownScale;
    c.setTimeScale(ownScale);
    c.playAnimation('wave', 1);
    (function count() {
        then(function () {
            frames++;
            if ((liveFrames < 0 || cachedFrames < 0) && frames < 200) {
                count();
                return;
            }
            factory.setTimeScale(1);
            c.setTimeScale(1);
            display.setDBEventCallback(null);
            c.setDBEventCallback(null);
            done(liveFrames, cachedFrames);
        });
    })();
}
function startTiming() {
    timeWave(1, 1, function (live1, cached1) {
        check(live1 >= 27 && live1 <= 33 && cached1 >= 27 && cached1 <= 33, 'wave takes half a second on both: ' + live1 + ', ' + cached1);
        timeWave(2, 1, function (live2, cached2) {
            check(live2 >= 13 && live2 <= 18 && cached2 >= 13 && cached2 <= 18,
                  'the factory\'s time scale 2 halves it on both: ' + live2 + ', ' + cached2);
            timeWave(1, 0.5, function (live3, cached3) {
                check(live3 >= 56 && live3 <= 64 && cached3 >= 56 && cached3 <= 64,
                      'their own time scale 0.5 doubles it: ' + live3 + ', ' + cached3);
                startAttach();
            });
        });
    });
}

// ---- attached nodes --------------------------------------------------------------------------

function attachTree(node) {
    var tree = scene.addNode(node, 'ATTACHED_NODE_TREE');
    var root = scene.addNode(tree, 'ATTACHED_NODE:root');
    var body = scene.addNode(root, 'ATTACHED_NODE:body');
    var arm = scene.addNode(body, 'ATTACHED_NODE:arm');
    var hand = scene.addNode(arm, 'ATTACHED_NODE:hand');
    scene.addSprite(hand, 'marker', [-2, -2, 2, 2], scene.whiteTexture);
}
function startAttach() {
    display.getAnimation().gotoAndStopByFrame('wave', 6);
    cached.display.playAnimation('wave', 1);
    attachTree(live);
    attachTree(cached);
    var util = new dragonBones.RealTimeAttachUtil();
    util.associateAttachedNode(armature, live._proxy);
    display.setAttachUtil(util);
    var cacheUtil = new dragonBones.CacheModeAttachUtil();
    check(cacheUtil instanceof dragonBones.AttachUtilBase && util.associateAttachedNode === cacheUtil.associateAttachedNode,
          'both utilities share the base\'s associateAttachedNode');
    cacheUtil.associateAttachedNode(cached.display.armature(), cached._proxy);
    cached.display.setAttachUtil(cacheUtil);
    expectLog('associateAttachedNode with a number', reported(binding('AttachUtilBase', 'associateAttachedNode'), 'Error processing arguments'),
              function () { util.associateAttachedNode(armature, 5); });
    wait(40, function () {
        var m = armature.getBone('hand').getGlobalTransformMatrix();
        var hand = [W / 4 + m.tx, H / 2 + m.ty], handCached = [3 * W / 4 + m.tx, H / 2 + m.ty];
        check(near(pixel(hand[0], hand[1]), [255, 255, 255, 255]), 'live: the node of the hand follows the hand to ' + hand);
        check(near(pixel(handCached[0], handCached[1]), [255, 255, 255, 255]),
              'cached: the node of the hand follows the hand of the last frame to ' + handCached);
        finish();
    });
}

function finish() {
    console.log('PASS dragonbones acceptance done');
    close();
}
})();
