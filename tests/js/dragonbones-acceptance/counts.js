// The largest argument count of every `dragonBones` function a script can call with a receiver
// at hand: one more argument is refused with the wrong-count report naming that count, and the
// call gives undefined. "name:n" per function; "static" lists the class's static functions.
// Functions whose binding reports under another name say so: "armature=getArmature:0".
(function () {
'use strict';

var COUNTS = {
    BaseObject: { methods: 'returnToPool:0', statics: 'clearPool:1 setMaxCount:2' },
    TransformObject: { methods: 'getOffset:0 getGlobal:0 getOrigin:0 getGlobalTransformMatrix:0 getArmature:0 updateGlobalTransform:0' },
    Slot: { methods: '_updateColor:0 setRawDisplayDatas:1 getVisible:0 getSlotData:0 getName:0 _setZorder:1 invalidUpdate:0 ' +
                     'getChildArmature:0 intersectsSegment:7 update:1 updateTransformAndMatrix:0 getParent:0 getBoundingBoxData:0 ' +
                     'setChildArmature:1 replaceDisplayData:2 containsPoint:2 setVisible:1 setDisplay:2' },
    AttachUtilBase: { methods: 'associateAttachedNode:2' },
    BoundingBoxData: { methods: 'intersectsSegment:7 containsPoint:2 getType:0 setType:1' },
    PolygonBoundingBoxData: { methods: 'getVertices:0', statics: 'getTypeIndex:0 polygonIntersectsSegment:8' },
    Transform: { statics: 'normalizeRadian:1' },
    Animation: { methods: 'init:1 gotoAndPlayByTime:3 fadeIn:6 playConfig:1 isCompleted:0 play:2 getState:1 stop:1 ' +
                          'getLastAnimationName:0 getLastAnimationState:0 getAnimationNames:0 advanceTime:1 isPlaying:0 ' +
                          'gotoAndPlayByProgress:3 getAnimationConfig:0 reset:0 hasAnimation:1 gotoAndStopByTime:2 ' +
                          'gotoAndStopByProgress:2 gotoAndPlayByFrame:3 gotoAndStopByFrame:2' },
    TextureData: { methods: 'getParent:0 setFrame:1 getRegion:0 getFrame:0 setParent:1', statics: 'createRectangle:0' },
    BaseFactory: { methods: 'replaceSkin:4 replaceAnimation:3 getClock:0 removeDragonBonesData:2 removeTextureAtlasData:2 ' +
                            'parseDragonBonesData:3 clear:1 addDragonBonesData:2 buildArmature:4 addTextureAtlasData:2 ' +
                            'getArmatureData:2 replaceSlotDisplay:6 changeSkin:3 replaceDisplay:3 getDragonBonesData:1 ' +
                            'parseTextureAtlasData:4' },
    PMFactory: { methods: 'setTimeScale:1 getSoundEventManager:0 render:1 removeDragonBonesDataByUUID:2 update:1 remove:1 ' +
                          'getTextureAtlasDataByIndex:2 getDragonBones:0 parseDragonBonesDataByPath:3 add:1 ' +
                          'buildArmatureDisplay:4 stopSchedule:0 removeTextureAtlasDataByIndex:2 getTimeScale:0',
                 statics: 'isInit:0 destroyFactory:0 getClock:0 getInstance=getFactory:0' },
    WorldClock: { methods: 'render:0 clear:0 contains:1 getClock:0 advanceTime:1 setClock:1', statics: 'getStaticClock:0' },
    TextureAtlasData: { methods: 'createTexture:0 getTexture:1 addTexture:1' },
    PMArmatureDisplay: { methods: 'dbInit:1 addDBEventListener:2 getRootDisplay:0 setAttachUtil:1 removeDBEventListener:2 ' +
                                  'setEffect:1 dispose:1 setOpacityModifyRGB:1 dbClear:0 dispatchDBEvent:2 getDebugData:0 ' +
                                  'hasDBEventListener:1 dbUpdate:0 setDBEventCallback:1 setDebugBonesEnabled:1 getAnimation:0 ' +
                                  'setColor:1 bindNodeProxy:1 setBatchEnabled:1 dbRender:0 armature=getArmature:0 convertToRootSpace:1',
                         statics: 'create:0' },
    AnimationState: { methods: 'isCompleted:0 play:0 fadeOut:2 getName:0 stop:0 setCurrentTime:1 getCurrentTime:0 getTotalTime:0 ' +
                               'init:3 isFadeIn:0 addBoneMask:2 containsBoneMask:1 removeAllBoneMask:0 getAnimationData:0 ' +
                               'isFadeComplete:0 advanceTime:2 isPlaying:0 removeBoneMask:2 getCurrentPlayTimes:0 isFadeOut:0' },
    BoneData: { methods: 'setParent:1 getTransfrom:0 setUserData:1 getUserData:0 getParent:0' },
    EllipseBoundingBoxData: { statics: 'getTypeIndex:0 ellipseIntersectsSegment:11' },
    ArmatureData: { methods: 'getBone:1 addAction:2 setUserData:1 getSlot:1 getSkin:1 setDefaultAnimation:1 setType:1 setParent:1 ' +
                             'getDefaultSkin:0 getMesh:3 setDefaultSkin:1 getAnimationNames:0 getType:0 addConstraint:1 ' +
                             'getUserData:0 getAABB:0 getParent:0 getDefaultAnimation:0 getAnimation:1 getConstraint:1 sortBones:0' },
    PMTextureAtlasData: { methods: 'setRenderTexture:1 getRenderTexture:0' },
    PMSlot: { methods: 'getTexture:0 updateWorldMatrix:0' },
    Armature: { methods: 'getBone:1 getClock:0 render:0 getSlot:1 setClock:1 _bufferAction:2 _addBone:1 getAnimatable:0 getName:0 ' +
                         'dispose:0 invalidUpdate:2 getCacheFrameRate:0 getFlipY:0 getFlipX:0 intersectsSegment:7 ' +
                         'setCacheFrameRate:1 _addConstraint:1 setFlipY:1 setFlipX:1 _addSlot:1 advanceTime:1 getAnimation:0 ' +
                         'getParent:0 getArmatureData:0 getEventDispatcher:0 containsPoint:2 getProxy:0 getDisplay:0 ' +
                         'getBoneByDisplay:1 getSlotByDisplay:1 setReplacedTexture:1 getReplacedTexture:0' },
    Bone: { methods: 'getOffsetMode:0 getParent:0 getName:0 contains:1 update:1 updateByConstraint:0 getVisible:0 init:2 ' +
                     'invalidUpdate:0 setOffsetMode:1 setVisible:1 getBoneData:0' },
    RectangleBoundingBoxData: { statics: 'rectangleIntersectsSegment:11 getTypeIndex:0' },
    ArmatureCacheMgr: { methods: 'removeArmatureCache:1 buildArmatureCache:3', statics: 'destroyInstance:0 getInstance:0' },
    SkinData: { methods: 'addDisplay:2 getDisplay:2' },
    EventObject: { statics: 'actionDataToInstance:3' },
    SlotData: { methods: 'setUserData:1 setColor:1 getUserData:0 getColor:0 setBlendMode:1 getBlendMode:0 setParent:1 getParent:0',
                statics: 'createColor:0 getDefaultColor:0' },
    DragonBonesData: { methods: 'setUserData:1 getUserData:0 getFrameIndices:0 getArmature:1 getArmatureNames:0 addArmature:1' },
    AnimationData: { methods: 'getActionTimeline:0 setParent:1 setActionTimeline:1 getSlotCachedFrameIndices:1 ' +
                              'addConstraintTimeline:2 getBoneCachedFrameIndices:1 getZOrderTimeline:0 setZOrderTimeline:1 getParent:0' },
    PMArmatureCacheDisplay: { methods: 'setTimeScale:1 render:1 addDBEventListener:1 setAttachUtil:1 removeDBEventListener:1 ' +
                                       'onEnable:0 setEffect:1 dispose:0 setOpacityModifyRGB:1 dispatchDBEvent:2 beginSchedule:0 ' +
                                       'updateAllAnimationCache:0 update:1 playAnimation:2 setDBEventCallback:1 ' +
                                       'updateAnimationCache:1 getTimeScale:0 getAnimation:0 onDisable:0 setColor:1 ' +
                                       'bindNodeProxy:1 setBatchEnabled:1 armature=getArmature:0 stopSchedule:0' }
};

// Each function of the table called with one argument too many on receivers[class] (for the
// statics, on the class), through expectLog with the report it must give.
function run(check, expectLog, wrongCount, receivers) {
    Object.keys(COUNTS).forEach(function (cls) {
        ['methods', 'statics'].forEach(function (kind) {
            var list = COUNTS[cls][kind];
            if (!list) return;
            var receiver = kind === 'statics' ? dragonBones[cls] : receivers[cls];
            if (!receiver) {
                check(false, 'a receiver of class ' + cls);
                return;
            }
            list.split(' ').forEach(function (entry) {
                var parts = entry.split(':'), names = parts[0].split('='), count = Number(parts[1]);
                var fn = 'js_pellum2dx_dragonbones_' + cls + '_' + (names[1] || names[0]);
                var args = [];
                for (var i = 0; i <= count; i++) args.push(undefined);
                var result = expectLog(cls + '.' + names[0] + ' with ' + (count + 1), wrongCount(fn, count + 1, count), function () {
                    return receiver[names[0]].apply(receiver, args);
                });
                check(result === undefined, cls + '.' + names[0] + ' with ' + (count + 1) + ' arguments gives undefined');
            });
        });
    });
}

return { run: run };
})();
