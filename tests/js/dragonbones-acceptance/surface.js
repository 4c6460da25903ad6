// What the `dragonBones` namespace shows a script: its 35 classes in their order, each with its
// parent, exactly its own members (properties first, then functions, in the order they are
// defined) and static functions, and whether `new` makes a native object (for the others the
// new object's members report). `require` of this file gives { CLASSES: [...], run: function }.
(function () {
'use strict';

// [class, parent, constructor, properties, functions, static functions]
var CLASSES = [
    ['BaseObject', null, false, [], ['returnToPool'], ['clearPool', 'setMaxCount']],
    ['TransformObject', 'BaseObject', false, [],
     ['getOffset', 'getGlobal', 'getOrigin', 'getGlobalTransformMatrix', 'getArmature', 'updateGlobalTransform'], []],
    ['Slot', 'TransformObject', false, ['displayController', '_zOrder'],
     ['_updateColor', 'setRawDisplayDatas', 'getVisible', 'getSlotData', 'getName', '_setZorder', 'invalidUpdate',
      'getChildArmature', 'intersectsSegment', 'update', 'updateTransformAndMatrix', 'getParent', 'getBoundingBoxData',
      'setChildArmature', 'replaceDisplayData', 'containsPoint', 'setVisible',
      // added by hand after the generated members
      'globalTransformMatrix', 'displayIndex', 'getDisplay', 'setDisplay'], []],
    ['AttachUtilBase', null, false, [], ['associateAttachedNode'], []],
    ['RealTimeAttachUtil', 'AttachUtilBase', true, [], [], []],
    ['Matrix', null, false, ['a', 'b', 'c', 'd', 'tx', 'ty'], [], []],
    ['BoundingBoxData', 'BaseObject', false, ['color', 'width', 'height'],
     ['intersectsSegment', 'containsPoint', 'getType', 'setType'], []],
    ['PolygonBoundingBoxData', 'BoundingBoxData', true, ['x', 'y'], ['getVertices'],
     ['getTypeIndex', 'polygonIntersectsSegment']],
    ['Transform', null, false, ['x', 'y', 'skew', 'rotation', 'scaleX', 'scaleY'], [], ['normalizeRadian']],
    ['Animation', 'BaseObject', false, ['timeScale'],
     ['init', 'gotoAndPlayByTime', 'fadeIn', 'playConfig', 'isCompleted', 'play', 'getState', 'stop',
      'getLastAnimationName', 'getLastAnimationState', 'getAnimationNames', 'advanceTime', 'isPlaying',
      'gotoAndPlayByProgress', 'getAnimationConfig', 'reset', 'hasAnimation', 'gotoAndStopByTime',
      'gotoAndStopByProgress', 'gotoAndPlayByFrame', 'gotoAndStopByFrame', 'animations'], []],
    ['TextureData', 'BaseObject', false, [], ['getParent', 'setFrame', 'getRegion', 'getFrame', 'setParent'],
     ['createRectangle']],
    ['PMTextureData', 'TextureData', false, [], [], []],
    ['BaseFactory', null, false, [],
     ['replaceSkin', 'replaceAnimation', 'getClock', 'removeDragonBonesData', 'removeTextureAtlasData',
      'parseDragonBonesData', 'clear', 'addDragonBonesData', 'buildArmature', 'addTextureAtlasData',
      'getArmatureData', 'replaceSlotDisplay', 'changeSkin', 'replaceDisplay', 'getDragonBonesData',
      'parseTextureAtlasData'], []],
    ['PMFactory', 'BaseFactory', true, [],
     ['setTimeScale', 'getSoundEventManager', 'render', 'removeDragonBonesDataByUUID', 'update', 'remove',
      'getTextureAtlasDataByIndex', 'getDragonBones', 'parseDragonBonesDataByPath', 'add', 'buildArmatureDisplay',
      'stopSchedule', 'removeTextureAtlasDataByIndex', 'getTimeScale'],
     ['isInit', 'destroyFactory', 'getClock', 'getInstance']],
    ['WorldClock', null, false, [], ['render', 'clear', 'contains', 'getClock', 'advanceTime', 'setClock'],
     ['getStaticClock']],
    ['TextureAtlasData', 'BaseObject', false, ['name'], ['createTexture', 'getTexture', 'addTexture'], []],
    ['PMArmatureDisplay', null, true, [],
     ['dbInit', 'addDBEventListener', 'getRootDisplay', 'setAttachUtil', 'removeDBEventListener', 'setEffect',
      'dispose', 'setOpacityModifyRGB', 'dbClear', 'dispatchDBEvent', 'getDebugData', 'hasDBEventListener',
      'dbUpdate', 'setDBEventCallback', 'setDebugBonesEnabled', 'getAnimation', 'setColor', 'bindNodeProxy',
      'setBatchEnabled', 'dbRender', 'armature', 'convertToRootSpace'], ['create']],
    ['AnimationState', 'BaseObject', false,
     ['additiveBlending', 'displayControl', 'playTimes', 'timeScale', 'weight', 'autoFadeOutTime', 'fadeTotalTime', 'name'],
     ['isCompleted', 'play', 'fadeOut', 'getName', 'stop', 'setCurrentTime', 'getCurrentTime', 'getTotalTime', 'init',
      'isFadeIn', 'addBoneMask', 'containsBoneMask', 'removeAllBoneMask', 'getAnimationData', 'isFadeComplete',
      'advanceTime', 'isPlaying', 'removeBoneMask', 'getCurrentPlayTimes', 'isFadeOut'], []],
    ['BoneData', 'BaseObject', false, ['name', 'parent'],
     ['setParent', 'getTransfrom', 'setUserData', 'getUserData', 'getParent'], []],
    ['EllipseBoundingBoxData', 'BoundingBoxData', true, [], [], ['getTypeIndex', 'ellipseIntersectsSegment']],
    ['ArmatureData', 'BaseObject', false, ['frameRate', 'name'],
     ['getBone', 'addAction', 'setUserData', 'getSlot', 'getSkin', 'setDefaultAnimation', 'setType', 'setParent',
      'getDefaultSkin', 'getMesh', 'setDefaultSkin', 'getAnimationNames', 'getType', 'addConstraint', 'getUserData',
      'getAABB', 'getParent', 'getDefaultAnimation', 'getAnimation', 'getConstraint', 'sortBones',
      'animations', 'bones', 'skins', 'slots'], []],
    ['PMTextureAtlasData', 'TextureAtlasData', false, [], ['setRenderTexture', 'getRenderTexture'], []],
    ['PMSlot', 'Slot', false, [], ['getTexture', 'updateWorldMatrix'], []],
    ['Armature', 'BaseObject', false, [],
     ['getBone', 'getClock', 'render', 'getSlot', 'setClock', '_bufferAction', '_addBone', 'getAnimatable', 'getName',
      'dispose', 'invalidUpdate', 'getCacheFrameRate', 'getFlipY', 'getFlipX', 'intersectsSegment',
      'setCacheFrameRate', '_addConstraint', 'setFlipY', 'setFlipX', '_addSlot', 'advanceTime', 'getAnimation',
      'getParent', 'getArmatureData', 'getEventDispatcher', 'containsPoint', 'getProxy',
      'getDisplay', 'getSlots', 'getBones', 'getBoneByDisplay', 'getSlotByDisplay', 'setReplacedTexture',
      'getReplacedTexture'], []],
    ['Bone', 'TransformObject', false, [],
     ['getOffsetMode', 'getParent', 'getName', 'contains', 'update', 'updateByConstraint', 'getVisible', 'init',
      'invalidUpdate', 'setOffsetMode', 'setVisible', 'getBoneData'], []],
    ['UserData', 'BaseObject', false, [],
     ['getFloat', 'getFloats', 'getString', 'getInts', 'getInt', 'addInt', 'getStrings', 'addFloat', 'addString'], []],
    ['RectangleBoundingBoxData', 'BoundingBoxData', true, [], [], ['rectangleIntersectsSegment', 'getTypeIndex']],
    ['CacheModeAttachUtil', 'AttachUtilBase', true, [], [], []],
    ['ArmatureCacheMgr', null, false, [], ['removeArmatureCache', 'buildArmatureCache'],
     ['destroyInstance', 'getInstance']],
    ['SkinData', 'BaseObject', false, ['name'], ['addDisplay', 'getDisplay'], []],
    ['EventObject', 'BaseObject', false, ['type', 'name', 'armature', 'bone', 'slot', 'animationState'],
     ['getBone', 'getData', 'getAnimationState', 'getArmature', 'getSlot'], ['actionDataToInstance']],
    ['SlotData', 'BaseObject', false, ['name', 'parent'],
     ['setUserData', 'setColor', 'getUserData', 'getColor', 'setBlendMode', 'getBlendMode', 'setParent', 'getParent'],
     ['createColor', 'getDefaultColor']],
    ['DragonBonesData', 'BaseObject', false, ['name'],
     ['setUserData', 'getUserData', 'getFrameIndices', 'getArmature', 'getArmatureNames', 'addArmature',
      'armatureNames'], []],
    ['AnimationData', null, false, ['frameCount', 'playTimes', 'duration', 'fadeInTime', 'name'],
     ['getActionTimeline', 'setParent', 'setActionTimeline', 'getSlotCachedFrameIndices', 'addConstraintTimeline',
      'getBoneCachedFrameIndices', 'getZOrderTimeline', 'setZOrderTimeline', 'getParent'], []],
    ['PMArmatureCacheDisplay', null, true, [],
     ['setTimeScale', 'render', 'addDBEventListener', 'setAttachUtil', 'removeDBEventListener', 'onEnable',
      'setEffect', 'dispose', 'setOpacityModifyRGB', 'dispatchDBEvent', 'beginSchedule', 'updateAllAnimationCache',
      'update', 'playAnimation', 'setDBEventCallback', 'updateAnimationCache', 'getTimeScale', 'getAnimation',
      'onDisable', 'setColor', 'bindNodeProxy', 'setBatchEnabled', 'armature', 'stopSchedule'], []]
];

// The members added by hand that are properties (the rest of the hand-written ones are functions).
var ACCESSORS = { 'Slot.globalTransformMatrix': 'get', 'Slot.displayIndex': 'getset', 'Animation.animations': 'get',
                  'ArmatureData.animations': 'get', 'ArmatureData.bones': 'get', 'ArmatureData.skins': 'get',
                  'ArmatureData.slots': 'get', 'DragonBonesData.armatureNames': 'get' };

// Own names of a class object that any function has.
var FUNCTION_OWN = ['length', 'name', 'prototype', 'arguments', 'caller', 'extend'];

function run(check, expectLog, reports) {
    var names = Object.keys(dragonBones);
    check(names.join() === CLASSES.map(function (c) { return c[0]; }).join(),
          'the namespace holds the 35 classes in their order: ' + names.join());
    CLASSES.forEach(function (c) {
        var name = c[0], cls = dragonBones[name];
        if (typeof cls !== 'function') {
            check(false, name + ' is a class');
            return;
        }
        var proto = cls.prototype;
        var parent = Object.getPrototypeOf(proto);
        var wantParent = c[1] ? dragonBones[c[1]].prototype : Object.prototype;
        check(parent === wantParent, name + ' inherits from ' + (c[1] || 'nothing'));
        var own = Object.getOwnPropertyNames(proto).filter(function (n) { return n !== 'constructor'; });
        var want = c[3].concat(c[4]);
        var sortedOwn = own.slice().sort().join(), sortedWant = want.slice().sort().join();
        check(sortedOwn === sortedWant, name + ' has exactly its members: ' +
              own.filter(function (n) { return want.indexOf(n) < 0; }).map(function (n) { return '+' + n; })
                  .concat(want.filter(function (n) { return own.indexOf(n) < 0; }).map(function (n) { return '-' + n; })).join());
        // Functions are defined in their order (V8 lists a prototype's accessors apart from them).
        var functions = own.filter(function (n) { return c[3].indexOf(n) < 0 && !ACCESSORS[name + '.' + n]; });
        var wantFunctions = c[4].filter(function (n) { return !ACCESSORS[name + '.' + n]; });
        check(functions.join() === wantFunctions.join(), name + ' defines its functions in order: ' + functions.join());
        // Functions are plain function values; the properties are accessors checked on live objects.
        c[4].forEach(function (f) {
            if (ACCESSORS[name + '.' + f] || own.indexOf(f) < 0) return;
            check(typeof Object.getOwnPropertyDescriptor(proto, f).value === 'function', name + '.' + f + ' is a function');
        });
        var statics = Object.getOwnPropertyNames(cls).filter(function (n) { return FUNCTION_OWN.indexOf(n) < 0; });
        check(statics.slice().sort().join() === c[5].slice().sort().join(), name + ' has its static functions: ' + statics.join());
        // `new` makes a native object only for the classes with a constructor; the others give an
        // object on which any bound call reports.
        var made = name === 'PMArmatureCacheDisplay' ? new cls('robot', 'robot', 'robot', false) : new cls();
        check(made instanceof cls, 'new ' + name + ' makes an object of its class');
        if (c[2]) return;
        var property = c[3][0], fn = c[4][0];
        if (property === undefined && fn === undefined) return;
        var binding = 'js_pellum2dx_dragonbones_' + name + '_' + (property !== undefined ? 'get_' + property : fn);
        var result = expectLog('new ' + name, reports.reported(binding, 'Invalid Native Object'), function () {
            return property !== undefined ? made[property] : made[fn]();
        });
        check(result === undefined, 'new ' + name + ' makes no native object: its members report');
    });
}

return { CLASSES: CLASSES, run: run };
})();
