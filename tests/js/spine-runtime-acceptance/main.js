// Acceptance of the Spine runtime's script classes, as a game sees them: the hero fixture read
// through every class, each member called the way its documentation's examples call it, as rows
// of (name, call, expected result, what the engine prints meanwhile). A row's text pattern is
// matched against everything the call prints on standard error and standard output (the empty
// pattern: nothing), so every misuse is checked with its exact report and every good call with
// its silence.
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();
var data = stage.registerHero('hero');
var anim = new spine.SkeletonAnimation();
anim.initWithUUID('hero');
var sk = anim.getSkeleton(), state = anim.getState(), mixes = state.getData();
var f = Math.fround, B = 1 << 24;

// --- the reports ------------------------------------------------------------------------------
var FILE = 'pellum/scripting/js-bindings/auto/jsb_pellum2dx_spine_auto\\.cpp';
function header(b) { return 'jsb: ERROR: File ' + FILE + ': Line: \\d+, Function: ' + b + '\\n'; }
function failed(b) { return '\\[ERROR\\] Failed to invoke ' + b + ', location: ' + FILE + ':\\d+\\n'; }
function binding(name) { return 'js_pellum2dx_spine_' + name.replace('.', '_'); }
function invalid(name) { var b = binding(name); return header(b) + b + ' : Invalid Native Object' + failed(b); }
function badArgs(name) { var b = binding(name); return header(b) + b + ' : Error processing arguments' + failed(b); }
function badValue(name) { var b = binding(name); return header(b) + b + ' : Error processing new value' + failed(b); }
function count(name, given, expected) {
    return '\\[ERROR\\] \\(' + FILE + ', \\d+\\): wrong number of arguments: ' + given + ', was expecting ' + expected +
           '\\n' + failed(binding(name));
}
function overload(name, given) {
    return '\\[ERROR\\] \\(' + FILE + ', \\d+\\): wrong number of arguments: ' + given + '\\n' + failed(binding(name));
}
function stdout(text) { return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

function same(a, b) {
    if (Array.isArray(a) && Array.isArray(b)) {
        return a.length === b.length && a.every(function (x, i) { return same(x, b[i]); });
    }
    return a === b || (a !== a && b !== b);
}
function show(v) {
    return Array.isArray(v) ? '[' + v.map(show).join(', ') + ']' : typeof v === 'string' ? JSON.stringify(v) : String(v);
}
// rows: [name, function, expected, pattern (default: nothing printed)]
function run(title, rows) {
    rows.forEach(function (r) {
        var name = title + ': ' + r[0];
        var got = expectLog(name, r[3] || '', r[1]);
        check(same(got, r[2]), name + ' gives ' + show(got) + ', expected ' + show(r[2]));
    });
}
function ids(list) { return list.map(function (o) { return o && o.getName ? o.getName() : o; }); }

// The fixture's objects.
var skin = data.getDefaultSkin(), armored = data.findSkin('armored');
var head = skin.getAttachment(0, 'head'), arm = skin.getAttachment(1, 'arm'), armlink = skin.getAttachment(1, 'armlink');
var bent = skin.getAttachment(1, 'bent'), rail = skin.getAttachment(2, 'rail'), box = skin.getAttachment(3, 'box');
var clip = skin.getAttachment(3, 'clip'), tip = skin.getAttachment(3, 'tip');
var all = data.findAnimation('all'), idle = data.findAnimation('idle');
var hit = data.findEvent('hit'), step = data.findEvent('step');
var root = sk.findBone('root'), body = sk.findBone('body'), armBone = sk.findBone('arm'), target = sk.findBone('target');
var headSlot = sk.findSlot('head'), armSlot = sk.findSlot('arm'), railSlot = sk.findSlot('rail');
var ik = sk.findIkConstraint('reach'), tc = sk.findTransformConstraint('follow'), pc = sk.findPathConstraint('along');
var ikData = data.findIkConstraint('reach'), tcData = data.findTransformConstraint('follow');
var pcData = data.findPathConstraint('along');
function timeline(cls) {
    return all.getTimelines().filter(function (t) { return Object.getPrototypeOf(t) === spine[cls].prototype; });
}

// --- classes, parents, members in their order -------------------------------------------------
var MEMBERS = {
    Animation: 'getTimelines hasTimeline getName getDuration setDuration',
    TrackEntry: 'getNext getAttachmentThreshold setTimeScale getMixDuration setAnimationEnd setEventThreshold ' +
        'getMixingTo setTrackEnd getMixBlend getTrackEnd setDelay getAnimationEnd setAttachmentThreshold setMixTime ' +
        'isComplete getMixingFrom setAlpha getDrawOrderThreshold getMixTime setTrackTime setMixDuration ' +
        'resetRotationDirections setHoldPrevious getLoop getTrackTime getAnimationStart getAnimationLast ' +
        'setAnimationStart setLoop getTrackIndex getTimeScale getDelay getAnimation getHoldPrevious getAnimationTime ' +
        'getEventThreshold setDrawOrderThreshold setAnimationLast getAlpha setMixBlend',
    AnimationState: 'getData addAnimation setEmptyAnimations getCurrent enableQueue clearTracks update disableQueue ' +
        'setEmptyAnimation setTimeScale getTracks clearTrack setAnimation addEmptyAnimation getTimeScale',
    AnimationStateData: 'getMix getDefaultMix setMix setDefaultMix getSkeletonData',
    Bone: 'setD setAppliedRotation setAScaleY setAScaleX getB getC getD getWorldScaleY getX getY getChildren setWorldX ' +
        'setAppliedValid getRotation getAShearX getAShearY getWorldRotationY isAppliedValid getScaleY getScaleX ' +
        'setToSetupPose getWorldToLocalRotationX getWorldToLocalRotationY getAScaleX getA setRotation getAX getData ' +
        'setShearX setShearY setScaleY setScaleX setA setB getAScaleY getWorldScaleX getWorldRotationX getShearX update ' +
        'getShearY setAShearX setAShearY setActive setC setWorldY setX setY setAX setAY isActive getAY rotateWorld ' +
        'getParent getAppliedRotation updateWorldTransform getWorldY getWorldX getSkeleton',
    BoneData: 'getX getY getRotation isSkinRequired getIndex getScaleY getScaleX getLength getName setLength setRotation ' +
        'setShearX setShearY setScaleY setScaleX getShearX getShearY setX setY setSkinRequired getParent ' +
        'getTransformMode setTransformMode',
    Attachment: 'getRefCount reference getName dereference copy',
    VertexAttachment: 'getVertices getDeformAttachment getId copyTo setDeformAttachment getWorldVerticesLength ' +
        'setWorldVerticesLength',
    BoundingBoxAttachment: 'copy',
    ClippingAttachment: 'setEndSlot copy getEndSlot',
    Color: 'clamp',
    MeshAttachment: 'setRegionOriginalHeight setRegionOffsetY setRegionOffsetX copy getRegionOriginalWidth getWidth ' +
        'setParentMesh setWidth setRegionRotate setRegionDegrees getUVs getRegionDegrees getRegionHeight getRegionU2 ' +
        'getHeight getPath setRegionV2 setRegionWidth setRegionV setPath setRegionU setHullLength getColor ' +
        'getRegionOriginalHeight getEdges getRegionUVs getRegionV2 getRegionWidth setHeight setRegionOriginalWidth ' +
        'newLinkedMesh updateUVs setRegionU2 getHullLength setRegionHeight getTriangles getRegionOffsetY ' +
        'getRegionOffsetX getRegionV getRegionRotate getParentMesh getRegionU',
    Timeline: 'getPropertyId',
    AttachmentTimeline: 'getAttachmentNames setSlotIndex getPropertyId setFrame getSlotIndex getFrameCount getFrames',
    CurveTimeline: 'setCurve getPropertyId setLinear getFrameCount setStepped getCurvePercent getCurveType',
    ColorTimeline: 'setSlotIndex getPropertyId setFrame getSlotIndex getFrames',
    DeformTimeline: 'setSlotIndex getPropertyId getSlotIndex getAttachment setAttachment getFrames',
    DrawOrderTimeline: 'getPropertyId getFrameCount getFrames',
    EventTimeline: 'getPropertyId setFrame getFrameCount getFrames getEvents',
    ConstraintData: 'setOrder getName setSkinRequired getOrder isSkinRequired',
    IkConstraint: 'getMix getStretch getCompress setStretch setActive getBones setTarget setBendDirection update getTarget ' +
        'setCompress getBendDirection getOrder getSoftness setMix getData setSoftness isActive',
    IkConstraintData: 'getMix setUniform setStretch getUniform getBones setTarget getTarget setCompress getBendDirection ' +
        'setBendDirection getSoftness getStretch setMix getCompress setSoftness',
    IkConstraintTimeline: 'getPropertyId setFrame',
    Event: 'getFloatValue getIntValue getStringValue getTime getBalance setFloatValue setIntValue getVolume setBalance ' +
        'getData setStringValue setVolume',
    EventData: 'getAudioPath getIntValue getStringValue getFloatValue getName setFloatValue setIntValue getVolume ' +
        'setBalance setVolume setStringValue getBalance setAudioPath',
    PathAttachment: 'isConstantSpeed isClosed setConstantSpeed setClosed getLengths copy',
    PathConstraint: 'setSpacing setRotateMix getRotateMix setActive getBones setTarget getTranslateMix update getTarget ' +
        'getSpacing getOrder isActive apply setPosition getData getPosition setTranslateMix',
    PathConstraintData: 'setOffsetRotation setSpacing getOffsetRotation setSpacingMode getRotateMix getPositionMode ' +
        'getBones setTarget getTranslateMix getSpacing getTarget getRotateMode setRotateMode getSpacingMode setRotateMix ' +
        'setPosition setPositionMode getPosition setTranslateMix',
    PathConstraintMixTimeline: 'getPropertyId',
    PathConstraintPositionTimeline: 'getPropertyId setFrame',
    PathConstraintSpacingTimeline: 'getPropertyId',
    PointAttachment: 'getX getY getRotation setRotation copy setX setY',
    RegionAttachment: 'setRegionOriginalHeight setRegionOffsetY setRegionOffsetX getRegionOriginalWidth setUVs getWidth ' +
        'getY getRotation setWidth setRegionWidth getUVs getRegionHeight getScaleY getScaleX getHeight getPath ' +
        'setRotation setPath getRegionWidth setScaleY setScaleX setRegionOriginalWidth getColor copy setX setY setHeight ' +
        'getX getOffset setRegionHeight updateOffset getRegionOriginalHeight getRegionOffsetY getRegionOffsetX',
    RotateTimeline: 'getPropertyId setFrame getFrames setBoneIndex getBoneIndex',
    TranslateTimeline: 'getPropertyId setFrame',
    ScaleTimeline: 'getPropertyId',
    ShearTimeline: 'getPropertyId',
    TwoColorTimeline: 'setSlotIndex getPropertyId setFrame getSlotIndex',
    Skeleton: 'setToSetupPose getSkin getX findTransformConstraint setAttachment setScaleX findIkConstraint ' +
        'setBonesToSetupPose getY getScaleY getScaleX findBoneIndex setSlotsToSetupPose getDrawOrder getTime getColor ' +
        'getIkConstraints getData getUpdateCacheList setScaleY removeChangeSkin getPathConstraints getSlots ' +
        'printUpdateCache update getAttachment setTime setPosition setX setY findPathConstraint addChangeSkin getBones ' +
        'getRootBone updateCache findSlotIndex getTransformConstraints setSkin findSlot updateWorldTransform findBone',
    SkeletonBounds: 'getHeight aabbintersectsSegment getWidth aabbcontainsPoint intersectsSegment containsPoint getPolygon',
    Polygon: '',
    SkeletonData: 'findEvent findAnimation getX findTransformConstraint setFps findIkConstraint getFps getSkins setWidth ' +
        'setVersion setHash findBoneIndex getDefaultSkin getHeight setDefaultSkin getHash getAnimations setImagesPath ' +
        'getIkConstraints getImagesPath getEvents findBone setName getPathConstraints getAudioPath getVersion setX setY ' +
        'setHeight getWidth getSlots findSkin getY getBones findPathConstraintIndex findSlotIndex ' +
        'getTransformConstraints findSlot setAudioPath findPathConstraint getName',
    Skin: 'findNamesForSlot getConstraints removeAttachment getBones getName getAttachment addSkin setAttachment copySkin ' +
        'findAttachmentsForSlot',
    Slot: 'getBone setAttachmentTime getDarkColor getColor setToSetupPose getAttachment getAttachmentTime setAttachment ' +
        'hasDarkColor getDeform getSkeleton getData',
    SlotData: 'getIndex getDarkColor getAttachmentName getColor getName setBlendMode getBlendMode hasDarkColor ' +
        'setHasDarkColor setAttachmentName getBoneData',
    TransformConstraint: 'setActive getScaleMix setRotateMix getRotateMix getBones setTarget getTranslateMix setShearMix ' +
        'update getTarget setScaleMix getOrder getShearMix apply getData isActive setTranslateMix',
    TransformConstraintData: 'getOffsetRotation getRotateMix isLocal getBones isRelative getTranslateMix getTarget ' +
        'getOffsetScaleX getOffsetScaleY getOffsetShearY getOffsetY getOffsetX getShearMix getScaleMix',
    TransformConstraintTimeline: 'getPropertyId setFrame',
    VertexEffect: '',
    JitterVertexEffect: 'setJitterX setJitterY getJitterX getJitterY',
    SwirlVertexEffect: 'setRadius getAngle getCenterY getCenterX setAngle setWorldX setWorldY getWorldY getWorldX ' +
        'setCenterY setCenterX getRadius',
};
var PARENT = {
    VertexAttachment: 'Attachment', BoundingBoxAttachment: 'VertexAttachment', ClippingAttachment: 'VertexAttachment',
    MeshAttachment: 'VertexAttachment', PathAttachment: 'VertexAttachment', PointAttachment: 'Attachment',
    RegionAttachment: 'Attachment', AttachmentTimeline: 'Timeline', CurveTimeline: 'Timeline',
    ColorTimeline: 'CurveTimeline', DeformTimeline: 'CurveTimeline', DrawOrderTimeline: 'Timeline',
    EventTimeline: 'Timeline', IkConstraintTimeline: 'CurveTimeline', IkConstraintData: 'ConstraintData',
    PathConstraintData: 'ConstraintData', TransformConstraintData: 'ConstraintData',
    PathConstraintMixTimeline: 'CurveTimeline', PathConstraintPositionTimeline: 'CurveTimeline',
    PathConstraintSpacingTimeline: 'PathConstraintPositionTimeline', RotateTimeline: 'CurveTimeline',
    TranslateTimeline: 'CurveTimeline', ScaleTimeline: 'TranslateTimeline', ShearTimeline: 'TranslateTimeline',
    TwoColorTimeline: 'CurveTimeline', TransformConstraintTimeline: 'CurveTimeline', JitterVertexEffect: 'VertexEffect',
    SwirlVertexEffect: 'VertexEffect',
};
check(Object.keys(MEMBERS).length === 51, 'the 51 runtime classes are listed');
Object.keys(MEMBERS).forEach(function (name) {
    var cls = spine[name];
    check(typeof cls === 'function', name + ' is a class of spine');
    if (typeof cls !== 'function') return;
    // The colour's accessors are left out: reading one on the prototype runs its getter.
    var own = Object.getOwnPropertyNames(cls.prototype).filter(function (k) {
        return k !== 'constructor' && !(name === 'Color' && 'rgba'.indexOf(k) >= 0);
    });
    check(own.join(' ') === MEMBERS[name], name + ' has its functions in order: ' + own.join(' '));
    var parent = Object.getPrototypeOf(cls.prototype);
    check(parent === (PARENT[name] ? spine[PARENT[name]].prototype : Object.prototype),
          name + "'s parent is " + (PARENT[name] || 'none'));
});
check(Object.getOwnPropertyNames(spine.Color.prototype).sort().join() === 'a,b,clamp,constructor,g,r',
      'Color has the properties r, g, b, a and the function clamp');
check(Object.getOwnPropertyNames(spine.Bone).filter(function (k) { return typeof spine.Bone[k] === 'function'; })
      .sort().join() === 'isYDown,setYDown' && root.isYDown === undefined && root.setYDown === undefined,
      'isYDown and setYDown are static functions of Bone only');
var rendererProto = Object.getPrototypeOf(spine.SkeletonAnimation.prototype);
check(typeof spine.Skeleton.prototype.getRootBone === 'function' && spine.Skeleton.prototype.getSkeleton === undefined &&
      spine.Skeleton.prototype.setDebugBonesEnabled === undefined && rendererProto.hasOwnProperty('getSkeleton') &&
      rendererProto.hasOwnProperty('setDebugBonesEnabled') && rendererProto.hasOwnProperty('setVertexEffectDelegate'),
      'spine.Skeleton is the runtime skeleton; the renderer stays the animation\'s parent');
check(sk instanceof spine.Skeleton && anim instanceof spine.SkeletonAnimation && !(anim instanceof spine.Skeleton),
      'skeletons and animations keep their classes');

// Results arrive in the class of their own runtime type.
var kinds = [[head, 'RegionAttachment'], [arm, 'MeshAttachment'], [armlink, 'MeshAttachment'], [rail, 'PathAttachment'],
             [box, 'BoundingBoxAttachment'], [clip, 'ClippingAttachment'], [tip, 'PointAttachment'],
             [ikData, 'IkConstraintData'], [tcData, 'TransformConstraintData'], [pcData, 'PathConstraintData']];
kinds.forEach(function (k) {
    check(Object.getPrototypeOf(k[0]) === spine[k[1]].prototype, k[1] + ' arrives as ' + k[1]);
});
check(arm instanceof spine.VertexAttachment && arm instanceof spine.Attachment && tip instanceof spine.Attachment &&
      !(tip instanceof spine.VertexAttachment) && ikData instanceof spine.ConstraintData,
      'parents answer instanceof');
var classOf = function (o) {
    return Object.keys(MEMBERS).filter(function (k) { return Object.getPrototypeOf(o) === spine[k].prototype; })[0];
};
check(armored.getConstraints().map(classOf).sort().join() === 'IkConstraintData,PathConstraintData,TransformConstraintData',
      'skin constraints arrive in their own classes');
check(sk.getUpdateCacheList().every(function (u) {
    return ['Bone', 'IkConstraint', 'TransformConstraint', 'PathConstraint'].indexOf(classOf(u)) >= 0;
}), 'the update list holds bones and constraints in their own classes');

// --- property ids of every timeline kind, through every prototype that offers them --------------
var deformIds = timeline('DeformTimeline').map(function (t) { return t.getAttachment() === arm ? 6 * B + arm.getId() + 1 : 6 * B + bent.getId() + 1; });
var expectIds = {
    AttachmentTimeline: [4 * B], ColorTimeline: [5 * B], DeformTimeline: deformIds, DrawOrderTimeline: [8 * B],
    EventTimeline: [7 * B], IkConstraintTimeline: [9 * B], TransformConstraintTimeline: [10 * B],
    PathConstraintPositionTimeline: [11 * B], PathConstraintSpacingTimeline: [12 * B], PathConstraintMixTimeline: [13 * B],
    RotateTimeline: [1], TranslateTimeline: [B + 1], ScaleTimeline: [2 * B + 1], ShearTimeline: [3 * B + 1],
    TwoColorTimeline: [14 * B + 0],
};
check(all.getTimelines().length === 16, 'the animation has its 16 timelines');
Object.keys(expectIds).forEach(function (name) {
    var list = timeline(name);
    check(list.length === expectIds[name].length, 'a ' + name + ' is read');
    list.forEach(function (t, i) {
        var id = expectIds[name][i];
        for (var c = name; c; c = PARENT[c]) {
            if (!spine[c].prototype.hasOwnProperty('getPropertyId')) continue;
            var got = expectLog(name + ' through ' + c, '', function () { return spine[c].prototype.getPropertyId.call(t); });
            check(got === id, name + '.getPropertyId through ' + c + ' gives ' + got + ', expected ' + id);
        }
        check(all.hasTimeline(id), 'the animation has the ' + name + ' id');
    });
});

// --- Animation and the frame's reports ---------------------------------------------------------
var freedHolder = head.copy();
var made;
try { made = new spine.Animation(); } catch (e) { made = Object.create(spine.Animation.prototype); }
run('Animation', [
    ['getName', function () { return all.getName(); }, 'all'],
    ['getDuration', function () { return all.getDuration(); }, 2],
    ['setDuration(3)', function () { all.setDuration(3); return all.getDuration(); }, 3],
    ['setDuration("2")', function () { return all.setDuration('2'); }, undefined, badArgs('Animation.setDuration')],
    ['setDuration(true)', function () { return all.setDuration(true); }, undefined, badArgs('Animation.setDuration')],
    ['setDuration(NaN)', function () { return all.setDuration(NaN); }, undefined, badArgs('Animation.setDuration')],
    ['duration unchanged', function () { var d = all.getDuration(); all.setDuration(2); return d; }, 3],
    ['hasTimeline(4 << 24)', function () { return all.hasTimeline(4 * B); }, true],
    ['hasTimeline(true) asks for 1', function () { return all.hasTimeline(true); }, true],
    ['hasTimeline(1.9) asks for 1', function () { return all.hasTimeline(1.9); }, true],
    ['hasTimeline(2.9) asks for 2', function () { return all.hasTimeline(2.9); }, false],
    ['hasTimeline("2")', function () { return all.hasTimeline('2'); }, undefined, badArgs('Animation.hasTimeline')],
    ['getName(1)', function () { return all.getName(1); }, undefined, count('Animation.getName', 1, 0)],
    ['hasTimeline()', function () { return all.hasTimeline(); }, undefined, count('Animation.hasTimeline', 0, 1)],
    ['on a plain object', function () { return spine.Animation.prototype.getName.call({}); }, undefined,
     invalid('Animation.getName')],
    ['on an object made with new', function () { return made.getName(); }, undefined, invalid('Animation.getName')],
    ['getTimelines twice', function () {
        var a = all.getTimelines(), b = all.getTimelines();
        return [a !== b, a.every(function (t, i) { return t === b[i]; })];
    }, [true, true]],
    ['one object from two bindings', function () { return data.getAnimations()[0] === all; }, true],
]);

// --- TrackEntry ----------------------------------------------------------------------------------
var entry = state.setAnimation(0, idle, true), queued;
run('TrackEntry', [
    ['getAnimation', function () { return entry.getAnimation() === idle; }, true],
    ['getTrackIndex', function () { return entry.getTrackIndex(); }, 0],
    ['getNext of the last entry', function () { return entry.getNext(); }, null],
    ['getNext after addAnimation', function () { queued = state.addAnimation(0, all, false, 0); return entry.getNext() === queued; }, true],
    ['getMixingFrom and getMixingTo without mix', function () { return [entry.getMixingFrom(), entry.getMixingTo()]; }, [null, null]],
    ['setMixBlend(-1)', function () { entry.setMixBlend(-1); return entry.getMixBlend(); }, 0],
    ['setMixBlend(true)', function () { entry.setMixBlend(true); return entry.getMixBlend(); }, 1],
    ['setMixBlend(2.7)', function () { entry.setMixBlend(2.7); return entry.getMixBlend(); }, 2],
    ['setMixBlend("x")', function () { return entry.setMixBlend('x'); }, undefined, badArgs('TrackEntry.setMixBlend')],
    ['setLoop(0.5)', function () { entry.setLoop(0.5); return entry.getLoop(); }, false],
    ['setLoop("no")', function () { entry.setLoop('no'); return entry.getLoop(); }, true],
    ['setLoop(undefined)', function () { entry.setLoop(undefined); return entry.getLoop(); }, false],
    ['setTrackTime(NaN)', function () { entry.setTrackTime(0.25); entry.setTrackTime(NaN); return entry.getTrackTime(); },
     0.25, badArgs('TrackEntry.setTrackTime')],
    ['isComplete at the end', function () {
        entry.setAnimationStart(0); entry.setAnimationEnd(0.5); entry.setTrackTime(0.4);
        var before = entry.isComplete();
        entry.setTrackTime(0.5);
        return [before, entry.isComplete()];
    }, [false, true]],
    ['getAnimationTime, looping', function () { entry.setLoop(true); entry.setAnimationStart(0.25); entry.setAnimationEnd(0.75); entry.setTrackTime(1.25); return entry.getAnimationTime(); }, 0.5],
    ['getAnimationTime, length 0', function () { entry.setAnimationEnd(0.25); return entry.getAnimationTime(); }, 0.25],
    ['getAnimationTime, not looping', function () { entry.setLoop(false); entry.setAnimationEnd(0.75); return entry.getAnimationTime(); }, 0.75],
    ['float fields', function () {
        entry.setTimeScale(2); entry.setAlpha(0.5); entry.setDelay(0.25); entry.setMixTime(0.125); entry.setMixDuration(0.375);
        entry.setEventThreshold(0.5); entry.setAttachmentThreshold(0.25); entry.setDrawOrderThreshold(0.75); entry.setTrackEnd(9);
        entry.setAnimationLast(0.5);
        return [entry.getTimeScale(), entry.getAlpha(), entry.getDelay(), entry.getMixTime(), entry.getMixDuration(),
                entry.getEventThreshold(), entry.getAttachmentThreshold(), entry.getDrawOrderThreshold(), entry.getTrackEnd(),
                entry.getAnimationLast()];
    }, [2, 0.5, 0.25, 0.125, 0.375, 0.5, 0.25, 0.75, 9, 0.5]],
    ['setHoldPrevious', function () { entry.setHoldPrevious(1); return entry.getHoldPrevious(); }, true],
    ['resetRotationDirections', function () { return entry.resetRotationDirections(); }, undefined],
    ['resetRotationDirections(1)', function () { return entry.resetRotationDirections(1); }, undefined,
     count('TrackEntry.resetRotationDirections', 1, 0)],
    ['ended entry keeps its object, reset', function () {
        state.clearTracks();
        return [entry.getAnimation(), entry.getNext(), entry.getMixingFrom(), entry.getMixingTo()];
    }, [null, null, null, null]],
    ['a recycled entry keeps its object', function () {
        var again = state.setAnimation(0, 'idle', true); return again === entry || again === queued;
    }, true],
]);

// --- AnimationState and AnimationStateData ------------------------------------------------------
run('AnimationState', [
    ['getData', function () { return state.getData() === mixes && mixes.getSkeletonData() === data; }, true],
    ['setAnimation by name and by object', function () {
        return state.setAnimation(0, 'idle', true).getAnimation() === state.setAnimation(0, idle, true).getAnimation();
    }, true],
    ['setAnimation(0, 5) looks up "5"', function () { return state.setAnimation(0, 5, true); }, null],
    ['getCurrent past the tracks', function () { return state.getCurrent(7); }, null],
    ['getCurrent(-1)', function () { return state.getCurrent(-1); }, null],
    ['clearTrack past the tracks', function () { return state.clearTrack(9); }, undefined],
    ['setEmptyAnimation', function () {
        var e = state.setEmptyAnimation(1, 0.5);
        return [e.getAnimation().getName(), e.getAnimation().getDuration(), e.getMixDuration(), e.getTrackEnd()];
    }, ['<empty>', 0, 0.5, 0.5]],
    ['addEmptyAnimation', function () {
        var e = state.addEmptyAnimation(1, 0.25, 0);
        return [e.getAnimation().getName(), e.getMixDuration(), e.getTrackEnd()];
    }, ['<empty>', 0.25, 0.25]],
    ['getTracks twice', function () {
        var a = state.getTracks(), b = state.getTracks();
        return [a !== b, a.length, a[0] === b[0], a[1] === b[1]];
    }, [true, 2, true, true]],
    ['clearTrack keeps the place', function () { state.clearTrack(0); return state.getTracks().map(function (t) { return t && 1; }); }, [null, 1]],
    ['clearTracks empties', function () { state.clearTracks(); return state.getTracks().length; }, 0],
    ['time scale', function () { state.setTimeScale(2); var s = state.getTimeScale(); state.setTimeScale(1); return s; }, 2],
    ['update(NaN)', function () { return state.update(NaN); }, undefined, badArgs('AnimationState.update')],
    ['update("x")', function () { return state.update('x'); }, undefined, badArgs('AnimationState.update')],
    ['queue held and let go', function () {
        state.disableQueue(); state.setAnimation(0, 'idle', false); state.enableQueue(); state.update(0);
        return state.getCurrent(0).getAnimation() === idle;
    }, true],
    ['setEmptyAnimations', function () { state.setEmptyAnimations(0.5); return state.getCurrent(0).getAnimation().getName(); }, '<empty>'],
    ['enableQueue(1)', function () { return state.enableQueue(1); }, undefined, count('AnimationState.enableQueue', 1, 0)],
    ['setAnimation with a track index string', function () { return state.setAnimation('a', 'idle', true); }, undefined,
     overload('AnimationState.setAnimation', 3)],
    ['setAnimation with two arguments', function () { return state.setAnimation(0, 'idle'); }, undefined,
     overload('AnimationState.setAnimation', 2)],
    ['addAnimation with a NaN delay', function () { return state.addAnimation(0, 'idle', true, NaN); }, undefined,
     overload('AnimationState.addAnimation', 4)],
    ['addAnimation by name', function () { return state.addAnimation(0, 'all', false, 1).getAnimation() === all; }, true],
    ['setAnimation(0, null)', function () { return state.setAnimation(0, null, true); }, undefined,
     badArgs('AnimationState.setAnimation')],
    ['addAnimation(0, undefined)', function () { return state.addAnimation(0, undefined, true, 0); }, undefined,
     badArgs('AnimationState.addAnimation')],
    // An object of another class is not an animation: the name form looks up "[object Object]".
    ['setAnimation with a bone', function () { return state.setAnimation(0, root, true); }, null],
    ['setAnimation(-1, "idle")', function () { return state.setAnimation(-1, 'idle', true); }, undefined,
     badArgs('AnimationState.setAnimation')],
]);
run('AnimationStateData', [
    ['getMix of a pair never set', function () { return mixes.getMix(idle, all) === mixes.getDefaultMix(); }, true],
    ['setDefaultMix', function () { mixes.setDefaultMix(0.25); return mixes.getDefaultMix(); }, 0.25],
    ['setMix by names, getMix by objects', function () { mixes.setMix('idle', 'all', 0.5); return mixes.getMix(idle, all); }, 0.5],
    ['setMix by objects', function () { mixes.setMix(all, idle, 0.75); return mixes.getMix(all, idle); }, 0.75],
    ['setMix with an object and a name uses "[object Object]"', function () {
        mixes.setMix(all, 'idle', 1); return mixes.getMix(all, idle);
    }, 0.75],
    ['setMix with a NaN duration', function () { return mixes.setMix('idle', 'all', NaN); }, undefined,
     overload('AnimationStateData.setMix', 3)],
    ['setMix()', function () { return mixes.setMix(); }, undefined, overload('AnimationStateData.setMix', 0)],
    ['getMix with a name', function () { return mixes.getMix('idle', all); }, undefined, badArgs('AnimationStateData.getMix')],
    ['getMix with a plain object', function () { return mixes.getMix(idle, {}); }, undefined, badArgs('AnimationStateData.getMix')],
    ['setMix with a bone takes the names', function () { mixes.setMix(all, root, 1); return mixes.getMix(all, idle); }, 0.75],
    ['setMix on a plain object', function () { return spine.AnimationStateData.prototype.setMix.call({}, 'a', 'b', 1); },
     undefined, invalid('AnimationStateData.setMix')],
]);

// --- Bone and BoneData ---------------------------------------------------------------------------
sk.setToSetupPose();
sk.updateWorldTransform();
run('Bone', [
    ['isYDown at start', function () { return spine.Bone.isYDown(); }, false],
    ['y down flips the world y axis', function () {
        root.update(); var d = root.getD();
        spine.Bone.setYDown(true); root.update(); var down = root.getD();
        spine.Bone.setYDown(false); root.update();
        return [d > 0, down === -d, root.getD() === d];
    }, [true, true, true]],
    ['setYDown()', function () { return spine.Bone.setYDown(); }, undefined, count('Bone.setYDown', 0, 1)],
    ['setYDown(true, 1)', function () { return spine.Bone.setYDown(true, 1); }, undefined, count('Bone.setYDown', 2, 1)],
    ['isYDown(1)', function () { return spine.Bone.isYDown(1); }, undefined, count('Bone.isYDown', 1, 0)],
    ['getParent of the root', function () { return root.getParent(); }, null],
    ['getParent', function () { return body.getParent() === root && armBone.getParent() === body; }, true],
    ['getChildren of a leaf', function () { return target.getChildren(); }, []],
    ['getChildren twice', function () {
        var a = root.getChildren(), b = root.getChildren();
        return [a !== b, a[0] === b[0], a.indexOf(body) >= 0, a.indexOf(target) >= 0];
    }, [true, true, true, true]],
    ['getData and getSkeleton', function () { return [body.getData() === data.findBone('body'), body.getSkeleton() === sk]; }, [true, true]],
    ['local transform = setup', function () {
        return [body.getX(), body.getY(), body.getRotation(), body.getScaleX(), body.getScaleY(), body.getShearX(), body.getShearY()];
    }, [5, 10, 90, 1.5, 1, 0, 3]],
    ['update and updateWorldTransform agree', function () {
        body.update(); var a = [body.getA(), body.getB(), body.getC(), body.getD(), body.getWorldX(), body.getWorldY()];
        body.updateWorldTransform();
        return same(a, [body.getA(), body.getB(), body.getC(), body.getD(), body.getWorldX(), body.getWorldY()]);
    }, true],
    ['updateWorldTransform with seven values', function () {
        body.updateWorldTransform(1, 2, 3.3, 4, 5, 6, 7);
        return [body.getAX(), body.getAY(), body.getAppliedRotation(), body.getAScaleX(), body.getAScaleY(), body.getAShearX(),
                body.getAShearY(), body.isAppliedValid(), body.getX()];
    }, [1, 2, f(3.3), 4, 5, 6, 7, true, 5]],
    ['updateWorldTransform with two', function () { return body.updateWorldTransform(1, 2); }, undefined,
     overload('Bone.updateWorldTransform', 2)],
    ['updateWorldTransform with eight', function () { return body.updateWorldTransform(1, 2, 3, 4, 5, 6, 7, 8); }, undefined,
     overload('Bone.updateWorldTransform', 8)],
    ['updateWorldTransform with a string among seven', function () {
        body.updateWorldTransform(1, 2, 3, 4, 5, 6, 'x'); }, undefined, overload('Bone.updateWorldTransform', 7)],
    ['applied transform unchanged by refused calls', function () { return body.getAX(); }, 1],
    ['rotateWorld', function () {
        body.updateWorldTransform(); var x = body.getWorldX(), y = body.getWorldY();
        body.rotateWorld(30);
        return [body.getWorldX() === x, body.getWorldY() === y, body.isAppliedValid()];
    }, [true, true, false]],
    ['world values computed', function () {
        root.updateWorldTransform();
        return [root.getWorldRotationX(), root.getWorldRotationY(), root.getWorldScaleX(), root.getWorldScaleY(),
                root.getWorldToLocalRotationX(), root.getWorldToLocalRotationY()];
    }, [0, 90, 1, 1, 0, 0]],
    ['setToSetupPose', function () {
        body.setX(99); body.setShearY(1); body.setToSetupPose(); var d = body.getData();
        return [body.getX() === d.getX(), body.getShearY() === d.getShearY(), body.getScaleX() === d.getScaleX()];
    }, [true, true, true]],
    ['setters store', function () {
        target.setA(2); target.setB(3); target.setC(4); target.setD(5); target.setWorldX(6); target.setWorldY(7);
        target.setAX(1); target.setAY(2); target.setAScaleX(3); target.setAScaleY(4); target.setAShearX(5);
        target.setAShearY(6); target.setAppliedRotation(7); target.setAppliedValid(false);
        return [target.getA(), target.getB(), target.getC(), target.getD(), target.getWorldX(), target.getWorldY(),
                target.getAX(), target.getAY(), target.getAScaleX(), target.getAScaleY(), target.getAShearX(),
                target.getAShearY(), target.getAppliedRotation(), target.isAppliedValid()];
    }, [2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, false]],
    ['active flag', function () { var a = armBone.isActive(); armBone.setActive(true); var b = armBone.isActive(); armBone.setActive(a); return [a, b]; }, [false, true]],
    ['setX("1")', function () { return body.setX('1'); }, undefined, badArgs('Bone.setX')],
    ['getData(1)', function () { return body.getData(1); }, undefined, count('Bone.getData', 1, 0)],
    ['getData on a slot', function () { return spine.Bone.prototype.getData.call(headSlot); }, undefined, invalid('Bone.getData')],
]);
var bodyData = data.findBone('body');
run('BoneData', [
    ['setup values', function () {
        return [bodyData.getIndex(), bodyData.getName(), bodyData.getLength(), bodyData.getX(), bodyData.getY(),
                bodyData.getRotation(), bodyData.getScaleX(), bodyData.getScaleY(), bodyData.getShearX(),
                bodyData.getShearY(), bodyData.isSkinRequired(), data.findBone('arm').isSkinRequired()];
    }, [1, 'body', 40, 5, 10, 90, 1.5, 1, 0, 3, false, true]],
    ['getParent of the root', function () { return data.findBone('root').getParent(); }, null],
    ['getParent is the parent bone\'s data', function () { return bodyData.getParent() === root.getData(); }, true],
    ['getTransformMode of noScale', function () { return bodyData.getTransformMode(); }, 3],
    ['setTransformMode(7)', function () { bodyData.setTransformMode(7); return bodyData.getTransformMode(); }, 7],
    ['setTransformMode(-1)', function () { bodyData.setTransformMode(-1); return bodyData.getTransformMode(); }, 0],
    ['setTransformMode(2.7)', function () { bodyData.setTransformMode(2.7); return bodyData.getTransformMode(); }, 2],
    ['setTransformMode("x")', function () { bodyData.setTransformMode('x'); return bodyData.getTransformMode(); }, 2,
     badArgs('BoneData.setTransformMode')],
    ['setSkinRequired', function () { var d = data.findBone('target'); d.setSkinRequired(true); var r = d.isSkinRequired(); d.setSkinRequired(false); return r; }, true],
    ['setX reaches the bone at setToSetupPose', function () {
        bodyData.setX(7); body.setToSetupPose(); var x = body.getX(); bodyData.setX(5); bodyData.setTransformMode(3); body.setToSetupPose();
        return x;
    }, 7],
    ['setLength("x")', function () { bodyData.setLength('x'); return bodyData.getLength(); }, 40, badArgs('BoneData.setLength')],
    ['setters store', function () {
        var d = data.findBone('target');
        d.setLength(1); d.setRotation(2); d.setScaleX(3); d.setScaleY(4); d.setShearX(5); d.setShearY(6); d.setY(7);
        return [d.getLength(), d.getRotation(), d.getScaleX(), d.getScaleY(), d.getShearX(), d.getShearY(), d.getY()];
    }, [1, 2, 3, 4, 5, 6, 7]],
]);

// --- attachments -----------------------------------------------------------------------------------
run('Attachment', [
    ['names', function () { return [head.getName(), arm.getName(), armlink.getName(), rail.getName(), box.getName(), clip.getName(), tip.getName()]; },
     ['head', 'arm', 'armlink', 'rail', 'box', 'clip', 'tip']],
    ['a skin entry holds one count', function () { return head.getRefCount(); }, 1],
    ['copy twice', function () {
        var a = box.copy(), b = box.copy();
        return [a !== b, a !== box, classOf(a), a.getName(), a.getRefCount(), same(a.getVertices(), box.getVertices()),
                a.getId() !== box.getId(), a.getDeformAttachment() === box];
    }, [true, true, 'BoundingBoxAttachment', 'box', 0, true, true, true]],
    ['copy(1)', function () { return box.copy(1); }, undefined, count('BoundingBoxAttachment.copy', 1, 0)],
    ['reference and dereference of a copy', function () {
        var c = tip.copy(); c.reference(); var one = c.getRefCount(); c.dereference();
        return [one, c.getRefCount()];
    }, [1, 0]],
    ['getVertices twice', function () { var a = box.getVertices(); a[0] = 99; return box.getVertices(); }, [0, 0, 10, 0, 0, 10]],
    ['own deform attachment', function () { return box.getDeformAttachment() === box; }, true],
    ['setDeformAttachment(null)', function () { var c = box.copy(); c.setDeformAttachment(null); return c.getDeformAttachment(); }, null],
    ['setDeformAttachment(5)', function () { return box.setDeformAttachment(5); }, undefined, badArgs('VertexAttachment.setDeformAttachment')],
    ['copyTo', function () {
        var b = clip.copy(), name = b.getName(), id = b.getId();
        box.copyTo(b);
        return [same(b.getVertices(), box.getVertices()), b.getWorldVerticesLength() === box.getWorldVerticesLength(),
                b.getDeformAttachment() === box, b.getName() === name, b.getId() === id];
    }, [true, true, true, true, true]],
    ['copyTo(null)', function () { return box.copyTo(null); }, undefined, badArgs('VertexAttachment.copyTo')],
    ['copyTo a region', function () { return box.copyTo(head); }, undefined, badArgs('VertexAttachment.copyTo')],
    ['setWorldVerticesLength(0)', function () { var c = box.copy(); c.setWorldVerticesLength(0); return c.getWorldVerticesLength(); }, 0],
    ['setWorldVerticesLength("8")', function () { return box.setWorldVerticesLength('8'); }, undefined,
     badArgs('VertexAttachment.setWorldVerticesLength')],
    ['ids 2048 apart', function () { var a = box.copy(), b = box.copy(); return b.getId() - a.getId(); }, 2048],
    ['end slot', function () { return clip.getEndSlot() === data.findSlot('arm'); }, true],
    ['setEndSlot', function () {
        var c = clip.copy(); var a = c.getEndSlot() === clip.getEndSlot(); c.setEndSlot(undefined); var none = c.getEndSlot();
        c.setEndSlot(data.findSlot('rail'));
        return [a, none, c.getEndSlot() === data.findSlot('rail')];
    }, [true, null, true]],
    ['parents\' functions', function () { return [clip.getVertices().length, box.getName(), typeof clip.getId()]; }, [6, 'box', 'number']],
]);
run('MeshAttachment', [
    ['read from the data', function () {
        return [arm.getParentMesh(), arm.getHullLength(), arm.getWidth(), arm.getHeight(), arm.getRegionDegrees(),
                arm.getRegionRotate(), arm.getPath(), arm.getTriangles(), arm.getEdges(), arm.getRegionUVs(), arm.getVertices()];
    }, [null, 4, 20, 40, 90, true, 'arm', [0, 1, 2, 2, 3, 0], [0, 2, 2, 4, 4, 6, 6, 0], [0, 0, 1, 0, 1, 1, 0, 1],
        [0, 0, 20, 0, 20, 40, 0, 40]]],
    ['linked mesh', function () { return [armlink.getParentMesh() === arm, armlink.getPath(), bent.getPath()]; }, [true, 'arm', 'panel']],
    ['newLinkedMesh', function () {
        var l = arm.newLinkedMesh();
        return [classOf(l), l.getParentMesh() === arm, same(l.getTriangles(), arm.getTriangles()),
                same(l.getRegionUVs(), arm.getRegionUVs()), same(l.getVertices(), arm.getVertices()), l.getName(), l.getPath(),
                l.getRefCount()];
    }, ['MeshAttachment', true, true, true, true, 'arm', 'arm', 0]],
    ['newLinkedMesh of a linked mesh', function () { return armlink.newLinkedMesh().getParentMesh() === arm; }, true],
    ['copy of a linked mesh', function () { return armlink.copy().getParentMesh() === arm; }, true],
    ['copy of a mesh', function () {
        var c = arm.copy();
        return [c.getParentMesh(), same(c.getUVs(), arm.getUVs()), same(c.getRegionUVs(), arm.getRegionUVs()),
                same(c.getTriangles(), arm.getTriangles()), c.getColor() !== arm.getColor(), c.getColor().r === arm.getColor().r];
    }, [null, true, true, true, true, true]],
    ['updateUVs by degrees', function () {
        var m = arm.copy(), out = [];
        m.setRegionU(0); m.setRegionV(0); m.setRegionU2(1); m.setRegionV2(1); m.setRegionOffsetX(0); m.setRegionOffsetY(0);
        m.setRegionWidth(64); m.setRegionHeight(64); m.setRegionOriginalWidth(64); m.setRegionOriginalHeight(64);
        var kept = same(m.getUVs(), arm.getUVs());
        [0, 90, 180, 270, 45].forEach(function (deg) {
            m.setRegionDegrees(deg); m.updateUVs(); out.push(m.getUVs().slice(0, 4));
        });
        return [kept].concat(out);
    }, [true, [0, 0, 1, 0], [0, 1, 0, 0], [1, 1, 0, 1], [1, 0, 1, 1], [0, 0, 1, 0]]],
    ['setRegionU leaves the UVs', function () {
        var m = arm.copy(), uvs = m.getUVs(); m.setRegionU(0.5); return [m.getRegionU(), same(m.getUVs(), uvs)];
    }, [0.5, true]],
    ['setRegionRotate changes nothing computed', function () {
        var m = arm.copy(); m.updateUVs(); var uvs = m.getUVs(); m.setRegionRotate(false); m.updateUVs();
        return [m.getRegionRotate(), same(m.getUVs(), uvs)];
    }, [false, true]],
    ['setPath(42)', function () { var m = arm.copy(); m.setPath(42); return m.getPath(); }, '42'],
    ['setPath()', function () { return arm.setPath(); }, undefined, count('MeshAttachment.setPath', 0, 1)],
    ['colour is one live member', function () {
        var c = arm.getColor(); c.a = 0; var r = [arm.getColor() === c, arm.getColor().a]; c.a = 1; return r;
    }, [true, 0]],
    ['triangles are integers', function () { var a = arm.getTriangles(), b = arm.getTriangles(); return [a !== b, same(a, b)]; }, [true, true]],
    ['setParentMesh(null)', function () {
        var m = armlink.newLinkedMesh(); var v = m.getVertices(), t = m.getTriangles(), u = m.getUVs();
        m.setParentMesh(null);
        return [m.getParentMesh(), same(m.getVertices(), v), same(m.getTriangles(), t), same(m.getUVs(), u)];
    }, [null, true, true, true]],
    ['setParentMesh with another mesh takes its geometry, not its UVs', function () {
        var m = arm.copy(), uvs = m.getUVs(); m.setParentMesh(bent);
        return [m.getParentMesh() === bent, same(m.getTriangles(), bent.getTriangles()), same(m.getRegionUVs(), bent.getRegionUVs()),
                same(m.getEdges(), bent.getEdges()), m.getHullLength() === bent.getHullLength(), m.getWidth() === bent.getWidth(),
                m.getHeight() === bent.getHeight(), same(m.getVertices(), bent.getVertices()), same(m.getUVs(), uvs)];
    }, [true, true, true, true, true, true, true, true, true]],
    ['setParentMesh(5)', function () { return armlink.setParentMesh(5); }, undefined, badArgs('MeshAttachment.setParentMesh')],
    ['setParentMesh with a region', function () { return armlink.setParentMesh(head); }, undefined, badArgs('MeshAttachment.setParentMesh')],
    ['int setters', function () { var m = arm.copy(); m.setHullLength(3); m.setRegionDegrees(180); return [m.getHullLength(), m.getRegionDegrees()]; }, [3, 180]],
]);
run('PathAttachment', [
    ['read', function () { return [rail.isClosed(), rail.isConstantSpeed(), rail.getLengths(), rail.getWorldVerticesLength()]; },
     [true, false, [10, 20], 12]],
    ['getLengths copies', function () { var l = rail.getLengths(); l[0] = 5; return rail.getLengths()[0]; }, 10],
    ['copy', function () {
        var c = rail.copy(); c.setClosed(false);
        return [classOf(c), c !== rail, rail.isClosed(), same(c.getLengths(), rail.getLengths()), c.isConstantSpeed()];
    }, ['PathAttachment', true, true, true, false]],
    ['setClosed(0.5)', function () { var c = rail.copy(); c.setClosed(0.5); return c.isClosed(); }, false],
    ['setClosed("")', function () { var c = rail.copy(); c.setClosed(''); return c.isClosed(); }, false],
    ['setClosed({})', function () { var c = rail.copy(); c.setClosed(false); c.setClosed({}); return c.isClosed(); }, true],
]);
run('PointAttachment', [
    ['read', function () { return [tip.getX(), tip.getY(), tip.getRotation()]; }, [3, 4, 30]],
    ['copy', function () { var c = tip.copy(); c.setX(9); return [classOf(c), c.getX(), tip.getX(), c.getY(), c.getRefCount()]; },
     ['PointAttachment', 9, 3, 4, 0]],
]);
run('RegionAttachment', [
    ['read', function () {
        return [head.getX(), head.getY(), head.getRotation(), head.getScaleX(), head.getScaleY(), head.getWidth(),
                head.getHeight(), head.getPath(), head.getRegionWidth(), head.getRegionHeight(), head.getRegionOriginalWidth(),
                head.getRegionOriginalHeight(), head.getRegionOffsetX(), head.getRegionOffsetY()];
    }, [1, 2, 3, 1, 1, 64, 32, 'head', 64, 32, 70, 40, 3, 4]],
    ['setUVs without rotation', function () { var c = head.copy(); c.setUVs(0, 0, 1, 1, false); return c.getUVs(); }, [1, 1, 0, 1, 0, 0, 1, 0]],
    ['setUVs with rotation', function () { var c = head.copy(); c.setUVs(0, 0, 1, 1, true); return c.getUVs(); }, [1, 0, 1, 1, 0, 1, 0, 0]],
    ['setUVs with four', function () { return head.setUVs(0, 0, 1, 1); }, undefined, count('RegionAttachment.setUVs', 4, 5)],
    ['setUVs with a string', function () { return head.setUVs(0, 0, 1, 'x', true); }, undefined, badArgs('RegionAttachment.setUVs')],
    ['getUVs and getOffset hold 8', function () { return [head.getUVs().length, head.getOffset().length]; }, [8, 8]],
    ['updateOffset', function () {
        var c = head.copy(), before = c.getOffset(); c.setX(100);
        var same1 = same(c.getOffset(), before); c.updateOffset();
        return [same1, same(c.getOffset(), before)];
    }, [true, false]],
    ['copy', function () {
        var c = head.copy();
        return [classOf(c), c !== head, c.getX(), c.getPath(), c.getRefCount(), c.getColor() !== head.getColor(),
                head.getColor() === head.getColor(), c.getColor().r === head.getColor().r];
    }, ['RegionAttachment', true, 1, 'head', 0, true, true, true]],
    ['setPath(5)', function () { var c = head.copy(); c.setPath(5); return c.getPath(); }, '5'],
    ['updateOffset(1)', function () { return head.updateOffset(1); }, undefined, count('RegionAttachment.updateOffset', 1, 0)],
    ['updateOffset on a plain object', function () { return spine.RegionAttachment.prototype.updateOffset.call({}); }, undefined,
     invalid('RegionAttachment.updateOffset')],
]);

// --- Color ------------------------------------------------------------------------------------------
var c = headSlot.getColor();
run('Color', [
    ['slot colour from the data', function () { return [c.r, c.g, c.b, c.a]; }, [1, 0, 0, f(128 / 255)]],
    ['write through', function () { c.r = 0.25; return [headSlot.getColor() === c, headSlot.getColor().r]; }, [true, 0.25]],
    ['no clamp on assignment', function () { c.g = 1.5; return c.g; }, 1.5],
    ['clamp', function () { c.b = -3; var r = c.clamp(); return [r === c, c.g, c.b]; }, [true, 1, 0]],
    ['Infinity, then clamp', function () { c.b = Infinity; var i = c.b; c.clamp(); return [i, c.b]; }, [Infinity, 1]],
    ['floats', function () { c.a = 0.1; return c.a; }, 0.10000000149011612],
    ['set_b "0.5"', function () { c.b = '0.5'; return c.b; }, 1, badValue('Color.set_b')],
    ['set_b true', function () { c.b = true; return c.b; }, 1, badValue('Color.set_b')],
    ['set_b undefined', function () { c.b = undefined; return c.b; }, 1, badValue('Color.set_b')],
    ['set_b null', function () { c.b = null; return c.b; }, 1, badValue('Color.set_b')],
    ['set_b NaN', function () { c.b = NaN; return c.b; }, 1, badValue('Color.set_b')],
    ['clamp(1)', function () { c.g = 2; var r = c.clamp(1); return [r, c.g]; }, [undefined, 2], count('Color.clamp', 1, 0)],
    ['the prototype\'s r', function () { return spine.Color.prototype.r; }, undefined, invalid('Color.get_r')],
    ['the prototype\'s a set', function () { spine.Color.prototype.a = 1; }, undefined, invalid('Color.set_a')],
    ['colour and dark colour differ', function () {
        return [headSlot.getDarkColor() !== c, headSlot.getData().getColor() !== c, headSlot.getData().getColor().r];
    }, [true, true, 1]],
    ['skeleton colour', function () { var k = sk.getColor(); return [k === sk.getColor(), k.r, k.g, k.b, k.a]; }, [true, 1, 1, 1, 1]],
]);
c.r = 1; c.g = 0; c.b = 0; c.a = f(128 / 255);

// --- timelines ----------------------------------------------------------------------------------
var colorTl = timeline('ColorTimeline')[0], attTl = timeline('AttachmentTimeline')[0], eventTl = timeline('EventTimeline')[0];
var deformTl = timeline('DeformTimeline')[0], drawTl = timeline('DrawOrderTimeline')[0], ikTl = timeline('IkConstraintTimeline')[0];
var rotTl = timeline('RotateTimeline')[0], scaleTl = timeline('ScaleTimeline')[0], translateTl = timeline('TranslateTimeline')[0];
var shearTl = timeline('ShearTimeline')[0], twoTl = timeline('TwoColorTimeline')[0];
var posTl = timeline('PathConstraintPositionTimeline')[0], spacingTl = timeline('PathConstraintSpacingTimeline')[0];
var tcTl = timeline('TransformConstraintTimeline')[0];
run('timelines', [
    ['frame counts', function () {
        return [attTl.getFrameCount(), colorTl.getFrameCount(), drawTl.getFrameCount(), eventTl.getFrameCount(),
                ikTl.getFrameCount(), rotTl.getFrameCount(), tcTl.getFrameCount(), posTl.getFrameCount()];
    }, [2, 2, 2, 2, 2, 2, 1, 2]],
    ['attachment timeline', function () { return [attTl.getSlotIndex(), attTl.getFrames(), attTl.getAttachmentNames()[1]]; }, [0, [0, 0.5], 'head']],
    ['setFrame(0, 0.5, null)', function () { attTl.setFrame(0, 0.5, null); return attTl.getAttachmentNames()[0]; }, 'null'],
    ['setFrame(0, 0.5, "")', function () { attTl.setFrame(0, 0.5, ''); return [attTl.getAttachmentNames()[0], attTl.getFrames()[0]]; }, ['', 0.5]],
    ['setFrame with two', function () { return attTl.setFrame(0, 0.5); }, undefined, count('AttachmentTimeline.setFrame', 2, 3)],
    ['setSlotIndex(4) and hasTimeline', function () {
        attTl.setSlotIndex(4); var r = [attTl.getPropertyId(), all.hasTimeline(4 * B), all.hasTimeline(4 * B + 4)];
        attTl.setSlotIndex(0); return r;
    }, [4 * B + 4, true, false]],
    ['a stepped frame', function () { return [colorTl.getCurveType(0), colorTl.getCurvePercent(0, 0.7)]; }, [1, 0]],
    ['a linear frame', function () {
        colorTl.setLinear(0); return [colorTl.getCurveType(0), colorTl.getCurvePercent(0, 0.3), colorTl.getCurvePercent(0, 1.5),
                                      colorTl.getCurvePercent(0, -0.5)];
    }, [0, f(0.3), 1, 0]],
    ['a stepped frame again', function () { colorTl.setStepped(0); return [colorTl.getCurveType(0), colorTl.getCurvePercent(0, 0.2)]; }, [1, 0]],
    ['a diagonal curve', function () {
        colorTl.setCurve(0, 0.25, 0.25, 0.75, 0.75); return [colorTl.getCurveType(0), Math.abs(colorTl.getCurvePercent(0, 0.5) - 0.5) < 1e-5];
    }, [2, true]],
    ['getCurvePercent(0, NaN)', function () { return colorTl.getCurvePercent(0, NaN); }, undefined, badArgs('CurveTimeline.getCurvePercent')],
    ['getCurvePercent(0, "x")', function () { return colorTl.getCurvePercent(0, 'x'); }, undefined, badArgs('CurveTimeline.getCurvePercent')],
    ['ColorTimeline.setFrame', function () { colorTl.setFrame(1, 0.5, 1, 0.5, 0.25, 1); return colorTl.getFrames().slice(5); }, [0.5, 1, 0.5, 0.25, 1]],
    ['ColorTimeline.setFrame with a string', function () { return colorTl.setFrame(1, 0.5, 1, 'x', 0.25, 1); }, undefined,
     badArgs('ColorTimeline.setFrame')],
    ['colour slot index', function () {
        colorTl.setSlotIndex(3); var r = [colorTl.getSlotIndex(), colorTl.getPropertyId(), spine.Timeline.prototype.getPropertyId.call(colorTl),
                                         spine.CurveTimeline.prototype.getPropertyId.call(colorTl)];
        colorTl.setSlotIndex(0); return r;
    }, [3, 5 * B + 3, 5 * B + 3, 5 * B + 3]],
    ['getFrames copies', function () { var a = colorTl.getFrames(), b = colorTl.getFrames(); a[0] = 9; return [a !== b, b[0], colorTl.getFrames()[0]]; }, [true, 0, 0]],
    ['deform timeline', function () { return [deformTl.getSlotIndex(), deformTl.getAttachment() instanceof spine.MeshAttachment]; }, [1, true]],
    ['draw order frames', function () { return drawTl.getFrames(); }, [0, 1]],
    ['event timeline', function () {
        var ev = eventTl.getEvents();
        return [eventTl.getFrames(), ev.length, ev[0] === eventTl.getEvents()[0]];
    }, [[0.5, 0.5], 2, true]],
    ['EventTimeline.setFrame with its own event', function () {
        var e = eventTl.getEvents()[0]; eventTl.setFrame(0, e); return [eventTl.getFrames()[0] === e.getTime(), eventTl.getEvents()[0] === e];
    }, [true, true]],
    ['EventTimeline.setFrame with an event of another frame', function () { return eventTl.setFrame(1, eventTl.getEvents()[0]); },
     undefined, badArgs('EventTimeline.setFrame')],
    ['EventTimeline.setFrame(0, null)', function () { return eventTl.setFrame(0, null); }, undefined, badArgs('EventTimeline.setFrame')],
    ['IkConstraintTimeline.setFrame with six', function () { return ikTl.setFrame(0, 0, 1, 2, 1, true); }, undefined,
     count('IkConstraintTimeline.setFrame', 6, 7)],
    ['IkConstraintTimeline.setFrame with a NaN mix', function () { return ikTl.setFrame(0, 0, NaN, 2, 1, true, false); }, undefined,
     badArgs('IkConstraintTimeline.setFrame')],
    ['IkConstraintTimeline.setFrame', function () { return ikTl.setFrame(1, 1, 0.5, 2, -1, 'x', {}); }, undefined],
    ['rotate timeline', function () {
        rotTl.setFrame(1, 0.5, 90); var r = [rotTl.getBoneIndex(), rotTl.getFrames().slice(2)];
        rotTl.setBoneIndex(4); r.push(rotTl.getBoneIndex(), rotTl.getPropertyId());
        rotTl.setBoneIndex(true); r.push(rotTl.getBoneIndex()); rotTl.setBoneIndex(2.9); r.push(rotTl.getBoneIndex());
        rotTl.setBoneIndex(1); return r;
    }, [1, [0.5, 90], 4, 4, 1, 2]],
    ['setBoneIndex("x")', function () { return rotTl.setBoneIndex('x'); }, undefined, badArgs('RotateTimeline.setBoneIndex')],
    ['scale timeline setFrame through TranslateTimeline', function () { return scaleTl.setFrame(0, 0, 1.5, 2); }, undefined],
    ['scale and shear through TranslateTimeline\'s prototype', function () {
        return [spine.TranslateTimeline.prototype.getPropertyId.call(scaleTl), spine.CurveTimeline.prototype.getPropertyId.call(shearTl)];
    }, [2 * B + 1, 3 * B + 1]],
    ['TranslateTimeline.setFrame with a string index', function () { return translateTl.setFrame('0', 0, 1, 2); }, undefined,
     badArgs('TranslateTimeline.setFrame')],
    ['TwoColorTimeline.setFrame with eight', function () { return twoTl.setFrame(0, 0, 1, 1, 1, 1, 0, 0); }, undefined,
     count('TwoColorTimeline.setFrame', 8, 9)],
    ['two-colour slot index', function () { twoTl.setSlotIndex(1); var r = twoTl.getPropertyId(); twoTl.setSlotIndex(0); return r; }, 234881025],
    ['setSlotIndex("x")', function () { return twoTl.setSlotIndex('x'); }, undefined, badArgs('TwoColorTimeline.setSlotIndex')],
    ['path position setFrame(1.9, ...)', function () { return posTl.setFrame(1.9, 2, 3); }, undefined],
    ['path setFrame with two', function () { return posTl.setFrame(0, 1); }, undefined, count('PathConstraintPositionTimeline.setFrame', 2, 3)],
    ['path setFrame with a string time', function () { return posTl.setFrame(0, 'x', 1); }, undefined,
     badArgs('PathConstraintPositionTimeline.setFrame')],
    ['spacing setFrame is the position\'s', function () { return spacingTl.setFrame(0, 0, 'x'); }, undefined,
     badArgs('PathConstraintPositionTimeline.setFrame')],
    ['transform setFrame with five', function () { return tcTl.setFrame(0, 0, 1, 1, 1); }, undefined,
     count('TransformConstraintTimeline.setFrame', 5, 6)],
    ['transform setFrame', function () { return tcTl.setFrame(0.9, 0, 1, 1, 1, 1); }, undefined],
    ['DeformTimeline.setAttachment(null)', function () { var a = deformTl.getAttachment(); deformTl.setAttachment(null); var r = deformTl.getAttachment(); deformTl.setAttachment(a); return r; }, null],
]);

// --- constraints -----------------------------------------------------------------------------------
run('IK constraints', [
    ['setup', function () {
        return [ikData.getName(), ikData.getOrder(), ikData.getBendDirection(), ikData.getMix(), ikData.getSoftness(),
                ikData.getStretch(), ikData.getCompress(), ikData.getUniform(), ikData.isSkinRequired(),
                ikData.getTarget() === data.findBone('target'), ids(ikData.getBones())];
    }, ['reach', 2, -1, 0.75, 4, true, false, false, false, true, ['arm']]],
    ['posed', function () {
        return [ik.getOrder(), ik.getData() === ikData, ik.getTarget() === target, ik.getBones()[0] === armBone,
                ik.getBones() !== ik.getBones(), ik.getBendDirection(), ik.getMix(), ik.getSoftness(), ik.getStretch(), ik.getCompress()];
    }, [2, true, true, true, true, -1, 0.75, 4, true, false]],
    ['setters store', function () {
        ik.setBendDirection(5); ik.setMix(2); ik.setSoftness(-1); ik.setCompress(true); ik.setStretch(0);
        var r = [ik.getBendDirection(), ik.getMix(), ik.getSoftness(), ik.getCompress(), ik.getStretch()];
        ik.setBendDirection(-1); ik.setMix(0.75); ik.setSoftness(4); ik.setCompress(false); ik.setStretch(true);
        return r;
    }, [5, 2, -1, true, false]],
    ['setActive(false), update still solves', function () { ik.setActive(false); var a = ik.isActive(); ik.update(); return a; }, false],
    ['setTarget(bone)', function () { ik.setTarget(body); var r = ik.getTarget() === body; ik.setTarget(target); return r; }, true],
    ['setTarget()', function () { return ik.setTarget(); }, undefined, count('IkConstraint.setTarget', 0, 1)],
    // Without a target a constraint is inactive and solving it changes nothing.
    ['setTarget(null)', function () {
        ik.setTarget(null); var none = ik.getTarget(); var x = armBone.getWorldX(); ik.update(); var still = armBone.getWorldX() === x;
        sk.updateCache(); sk.updateWorldTransform();
        var r = [none, still, ik.isActive(), sk.getUpdateCacheList().indexOf(ik)]; ik.setTarget(target); sk.updateCache();
        return r;
    }, [null, true, false, -1]],
    ['setTarget(slot)', function () { return ik.setTarget(armSlot); }, undefined, badArgs('IkConstraint.setTarget')],
    ['data setters', function () {
        ikData.setMix(0.5); ikData.setSoftness(1); ikData.setBendDirection(1); ikData.setUniform(true); ikData.setCompress(1); ikData.setStretch('');
        var r = [ikData.getMix(), ikData.getSoftness(), ikData.getBendDirection(), ikData.getUniform(), ikData.getCompress(), ikData.getStretch()];
        ikData.setMix(0.75); ikData.setSoftness(4); ikData.setBendDirection(-1); ikData.setUniform(false); ikData.setCompress(false); ikData.setStretch(true);
        return r;
    }, [0.5, 1, 1, true, true, false]],
    ['data setTarget', function () { ikData.setTarget(data.findBone('body')); var r = ikData.getTarget() === bodyData; ikData.setTarget(data.findBone('target')); return r; }, true],
    ['data setTarget(undefined), and a skeleton built from it', function () {
        ikData.setTarget(undefined); var none = ikData.getTarget(); var a = new spine.SkeletonAnimation(); a.initWithUUID('hero');
        var built = a.getSkeleton(); built.updateWorldTransform(); var r = [none, built.findIkConstraint('reach').getTarget()];
        ikData.setTarget(data.findBone('target'));
        return r;
    }, [null, null]],
    ['ConstraintData order and skin flag', function () {
        ikData.setOrder(5); var r = [ikData.getOrder(), ik.getOrder()]; ikData.setOrder(2);
        ikData.setSkinRequired(true); r.push(ikData.isSkinRequired()); ikData.setSkinRequired(false);
        return r;
    }, [5, 5, true]],
]);
run('transform constraints', [
    ['setup', function () {
        return [tcData.getName(), tcData.getOrder(), tcData.getOffsetRotation(), tcData.getOffsetX(), tcData.getOffsetY(),
                tcData.getOffsetScaleX(), tcData.getOffsetScaleY(), tcData.getOffsetShearY(), tcData.getRotateMix(),
                tcData.getTranslateMix(), tcData.getScaleMix(), tcData.getShearMix(), tcData.isLocal(), tcData.isRelative(),
                ids(tcData.getBones()), tcData.getTarget() === data.findBone('target')];
    }, ['follow', 1, 15, 2, 3, 0.5, 0, 7, 0.5, 0.25, 0, 0.125, true, false, ['arm'], true]],
    ['posed', function () {
        tc.setRotateMix(0.25);
        return [tc.getRotateMix(), tcData.getRotateMix(), tc.getOrder() === tcData.getOrder(), tc.getData() === tcData,
                tc.getData() === tc.getData(), tc.getTarget() === target, tc.getBones()[0] === armBone];
    }, [0.25, 0.5, true, true, true, true, true]],
    ['setActive', function () {
        return [0, null, undefined, '', 'x', {}, 0.5].map(function (v) { tc.setActive(v); return tc.isActive(); });
    }, [false, false, false, false, true, true, false]],
    ['mixes', function () {
        tc.setTranslateMix(1); tc.setScaleMix(2); tc.setShearMix(3); return [tc.getTranslateMix(), tc.getScaleMix(), tc.getShearMix()];
    }, [1, 2, 3]],
    ['update and apply', function () { return [tc.update(), tc.apply()]; }, [undefined, undefined]],
    ['apply(1)', function () { return tc.apply(1); }, undefined, count('TransformConstraint.apply', 1, 0)],
    ['setTarget("x")', function () { return tc.setTarget('x'); }, undefined, badArgs('TransformConstraint.setTarget')],
    ['setTarget(null)', function () {
        tc.setTarget(null); var r = [tc.getTarget(), tc.apply(), tc.update()]; tc.setTarget(target); return r;
    }, [null, undefined, undefined]],
]);
run('path constraints', [
    ['setup', function () {
        return [pcData.getName(), pcData.getOrder(), pcData.getPositionMode(), pcData.getSpacingMode(), pcData.getRotateMode(),
                pcData.getOffsetRotation(), pcData.getPosition(), pcData.getSpacing(), pcData.getRotateMix(),
                pcData.getTranslateMix(), pcData.getTarget() === data.findSlot('rail'), ids(pcData.getBones())];
    }, ['along', 3, 0, 2, 2, 45, 6, 0.5, f(0.3), f(0.6), true, ['arm']]],
    ['modes', function () {
        pcData.setSpacingMode(2); pcData.setRotateMode(7); pcData.setPositionMode(-1);
        var r = [pcData.getSpacingMode(), pcData.getRotateMode(), pcData.getPositionMode()];
        pcData.setRotateMode(2); return r;
    }, [2, 7, 0]],
    ['setPositionMode("x")', function () { return pcData.setPositionMode('x'); }, undefined, badArgs('PathConstraintData.setPositionMode')],
    ['posed', function () {
        return [pc.getOrder() === pcData.getOrder(), pc.getData() === pcData, pc.getTarget() === railSlot,
                pc.getBones()[0] === armBone, pc.getPosition(), pc.getSpacing()];
    }, [true, true, true, true, 6, 0.5]],
    ['update and apply', function () { return [pc.update(), pc.apply()]; }, [undefined, undefined]],
    ['setTarget(headSlot)', function () { pc.setTarget(headSlot); var r = pc.getTarget() === headSlot; pc.setTarget(railSlot); return r; }, true],
    ['setTarget(1)', function () { return pc.setTarget(1); }, undefined, badArgs('PathConstraint.setTarget')],
    ['setTarget(null)', function () {
        pc.setTarget(null); var r = [pc.getTarget(), pc.apply(), pc.update()]; sk.updateCache(); sk.updateWorldTransform();
        pc.setTarget(railSlot); return r;
    }, [null, undefined, undefined]],
    ['data setTarget(null), and a skeleton built from it', function () {
        pcData.setTarget(null); var a = new spine.SkeletonAnimation(); a.initWithUUID('hero'); var built = a.getSkeleton();
        built.updateWorldTransform(); var r = [pcData.getTarget(), built.findPathConstraint('along').getTarget()];
        pcData.setTarget(data.findSlot('rail'));
        return r;
    }, [null, null]],
    ['data setTarget', function () { pcData.setTarget(data.findSlot('head')); var r = pcData.getTarget() === data.findSlot('head'); pcData.setTarget(data.findSlot('rail')); return r; }, true],
]);

// --- events ------------------------------------------------------------------------------------------
var event = eventTl.getEvents()[0];
run('events', [
    ['the fixture\'s event', function () {
        return [event.getTime(), event.getData() === hit, event.getData() === event.getData(), event.getIntValue(),
                event.getFloatValue(), event.getStringValue(), event.getVolume(), event.getBalance()];
    }, [0.5, true, true, 3, 1.5, 'bang', 1, 0]],
    ['event data', function () {
        return [hit.getName(), hit.getIntValue(), hit.getFloatValue(), hit.getStringValue(), hit.getAudioPath(),
                step.getAudioPath(), step.getVolume(), step.getBalance(), step.getStringValue()];
    }, ['hit', 3, 1.5, 'bang', null, 'step.ogg', 0.5, -0.25, null]],
    ['setStringValue', function () {
        return ['', 'go', 12.5, true, null, undefined].map(function (v) { event.setStringValue(v); return event.getStringValue(); });
    }, ['', 'go', '12.5', 'true', 'null', 'undefined']],
    ['setAudioPath("")', function () { hit.setAudioPath(''); return hit.getAudioPath(); }, ''],
    ['setIntValue', function () { event.setIntValue(true); var a = event.getIntValue(); event.setIntValue(2.9); return [a, event.getIntValue()]; }, [1, 2]],
    ['setIntValue("x")', function () { event.setIntValue('x'); return event.getIntValue(); }, 2, badArgs('Event.setIntValue')],
    ['setVolume(NaN)', function () { return event.setVolume(NaN); }, undefined, badArgs('Event.setVolume')],
    ['setStringValue()', function () { return event.setStringValue(); }, undefined, count('Event.setStringValue', 0, 1)],
    ['float setters', function () {
        event.setFloatValue(2); event.setVolume(0.5); event.setBalance(-1); hit.setFloatValue(3); hit.setVolume(0.25); hit.setBalance(1); hit.setIntValue(4);
        return [event.getFloatValue(), event.getVolume(), event.getBalance(), hit.getFloatValue(), hit.getVolume(), hit.getBalance(), hit.getIntValue()];
    }, [2, 0.5, -1, 3, 0.25, 1, 4]],
    ['EventData.setStringValue(7)', function () { hit.setStringValue(7); return hit.getStringValue(); }, '7'],
]);

// --- skeleton data ---------------------------------------------------------------------------------
run('SkeletonData', [
    ['fields', function () {
        return [data.getName(), data.getHash(), data.getVersion(), data.getX(), data.getY(), data.getWidth(), data.getHeight(),
                data.getFps(), data.getImagesPath(), data.getAudioPath()];
    }, [null, 'h3r0', '3.8.99', -10, -5, 100, 200, 24, './img/', './snd/']],
    ['lists', function () {
        return [ids(data.getBones()), ids(data.getSlots()), ids(data.getSkins()), ids(data.getEvents()), ids(data.getAnimations()),
                ids(data.getIkConstraints()), ids(data.getTransformConstraints()), ids(data.getPathConstraints())];
    }, [['root', 'body', 'arm', 'target'], ['head', 'arm', 'rail', 'extras'], ['default', 'armored'], ['hit', 'step'],
        ['all', 'idle'], ['reach'], ['follow'], ['along']]],
    ['index lookups', function () {
        return [data.findBoneIndex('root'), data.findSlotIndex('head'), data.findPathConstraintIndex('along'),
                data.findBoneIndex('arm'), data.findSlotIndex('rail'), data.findBoneIndex('Arm'), data.findSlotIndex('nope')];
    }, [0, 0, 0, 2, 2, -1, -1]],
    ['object lookups', function () {
        return [data.findBone('Arm'), data.findBone(undefined), data.findSlot(3), data.findBone('arm\u0000x') === data.findBone('arm'),
                data.findBone('root') === data.getBones()[0], data.findSkin('armored') === armored, data.findEvent('hit') === hit,
                data.findAnimation('idle') === idle, data.findIkConstraint('reach') === ikData,
                data.findTransformConstraint('follow') === tcData, data.findPathConstraint('along') === pcData];
    }, [null, null, null, true, true, true, true, true, true, true, true]],
    ['findBone()', function () { return data.findBone(); }, undefined, count('SkeletonData.findBone', 0, 1)],
    ['findBone("a", "b")', function () { return data.findBone('a', 'b'); }, undefined, count('SkeletonData.findBone', 2, 1)],
    ['getBones(1)', function () { return data.getBones(1); }, undefined, count('SkeletonData.getBones', 1, 0)],
    ['getBones twice', function () { var a = data.getBones(), b = data.getBones(); return [a !== b, a[0] === b[0]]; }, [true, true]],
    ['string setters', function () {
        data.setName(''); var a = data.getName(); data.setName(42); var b = data.getName();
        data.setVersion('v'); data.setHash(null); data.setImagesPath(1.5); data.setAudioPath(true);
        var r = [a, b, data.getVersion(), data.getHash(), data.getImagesPath(), data.getAudioPath()];
        data.setVersion('3.8.99'); data.setHash('h3r0'); data.setImagesPath('./img/'); data.setAudioPath('./snd/');
        return r;
    }, ['', '42', 'v', 'null', '1.5', 'true']],
    ['setFps', function () { data.setFps(30); var r = data.getFps(); data.setFps(24); return r; }, 30],
    ['setFps("x")', function () { data.setFps('x'); return data.getFps(); }, 24, badArgs('SkeletonData.setFps')],
    ['setFps(NaN)', function () { data.setFps(NaN); return data.getFps(); }, 24, badArgs('SkeletonData.setFps')],
    ['float setters', function () {
        data.setX(1); data.setY(2); data.setWidth(3); data.setHeight(4);
        var r = [data.getX(), data.getY(), data.getWidth(), data.getHeight()];
        data.setX(-10); data.setY(-5); data.setWidth(100); data.setHeight(200); return r;
    }, [1, 2, 3, 4]],
    ['default skin', function () {
        data.setDefaultSkin(null); var none = data.getDefaultSkin(); data.setDefaultSkin(skin);
        return [none, data.getDefaultSkin() === skin];
    }, [null, true]],
    ['setDefaultSkin("default")', function () { data.setDefaultSkin('default'); return data.getDefaultSkin() === skin; }, true,
     badArgs('SkeletonData.setDefaultSkin')],
]);

// --- skins -------------------------------------------------------------------------------------------
run('Skin', [
    ['names', function () { return [skin.getName(), armored.getName()]; }, ['default', 'armored']],
    ['getAttachment', function () {
        return [skin.getAttachment(0, 'head') === head, skin.getAttachment(9, 'head'), skin.getAttachment(0, 'Head'),
                skin.getAttachment(-1, 'head'), armored.getAttachment(0, 'helmet').getName()];
    }, [true, null, null, null, 'head']],
    ['getAttachment with a string index', function () { return skin.getAttachment('0', 'head'); }, undefined, badArgs('Skin.getAttachment')],
    ['bones and constraints', function () {
        return [skin.getBones(), ids(armored.getBones()), armored.getConstraints().length,
                armored.getConstraints().indexOf(ikData) >= 0];
    }, [[], ['arm'], 3, true]],
    ['setAttachment replaces', function () {
        var a = tip.copy(), b = tip.copy();
        armored.setAttachment(3, 'p', a); armored.setAttachment(3, 'p', b);
        var r = [armored.getAttachment(3, 'p') === b, b.getRefCount(), a.getName()];
        armored.removeAttachment(3, 'p');
        return r.concat([armored.getAttachment(3, 'p'), b.getName()]);
    }, [true, 1, undefined, null, undefined], invalid('Attachment.getName') + invalid('Attachment.getName')],
    ['a number name', function () { var a = tip.copy(); armored.setAttachment(3, 5, a); var r = armored.getAttachment(3, '5') === a; armored.removeAttachment(3, 5); return r; }, true],
    ['removeAttachment of nothing', function () { return armored.removeAttachment(2, 'none'); }, undefined],
    ['findNamesForSlot', function () {
        var empty = [], names = ['a'];
        return [armored.findNamesForSlot(0, empty), empty, armored.findNamesForSlot(0, names), names];
    }, [undefined, [], undefined, ['a']]],
    ['findAttachmentsForSlot', function () { var list = [head]; return [skin.findAttachmentsForSlot(0, list), list.length]; }, [undefined, 1]],
    ['findAttachmentsForSlot with a number', function () { return skin.findAttachmentsForSlot(0, [1]); }, undefined,
     badArgs('Skin.findAttachmentsForSlot')],
    ['findNamesForSlot with a number', function () { return skin.findNamesForSlot(0, [1]); }, undefined,
     badArgs('Skin.findNamesForSlot')],
    ['addSkin itself', function () { armored.addSkin(armored); return armored.getConstraints().length; }, 3],
    ['addSkin(null)', function () { return armored.addSkin(null); }, undefined, badArgs('Skin.addSkin')],
    ['copySkin(undefined)', function () { return armored.copySkin(undefined); }, undefined, badArgs('Skin.copySkin')],
    ['setAttachment(0, "x", null)', function () { return armored.setAttachment(0, 'x', null); }, undefined, badArgs('Skin.setAttachment')],
    ['setAttachment with a bone', function () { return armored.setAttachment(0, 'x', root); }, undefined, badArgs('Skin.setAttachment')],
    ['getName on a plain object', function () { return spine.Skin.prototype.getName.call({}); }, undefined, invalid('Skin.getName')],
]);

// --- slots -------------------------------------------------------------------------------------------
var headData = data.findSlot('head'), extrasData = data.findSlot('extras');
run('Slot', [
    ['slot', function () {
        return [headSlot.getBone() === body, headSlot.getSkeleton() === sk, headSlot.getData() === headData,
                headSlot.getAttachment() === head, headSlot.hasDarkColor(), sk.findSlot('extras').getAttachment()];
    }, [true, true, true, true, true, null]],
    ['slot data', function () {
        return [headData.getIndex(), headData.getName(), headData.getAttachmentName(), headData.getBlendMode(),
                headData.hasDarkColor(), headData.getBoneData() === bodyData, headData.getDarkColor().g,
                extrasData.getBlendMode(), extrasData.getAttachmentName(), data.findSlot('arm').getBlendMode()];
    }, [0, 'head', 'head', 1, true, true, 1, 3, null, 0]],
    ['setAttachment(null)', function () {
        headSlot.setAttachment(null);
        return [headSlot.getAttachment(), headSlot.getAttachmentTime(), headSlot.getDeform()];
    }, [null, 0, []]],
    ['setAttachment of the shown attachment keeps the time', function () {
        headSlot.setAttachment(head); headSlot.setAttachmentTime(0.5); headSlot.setAttachment(head); return headSlot.getAttachmentTime();
    }, 0.5],
    ['setAttachment()', function () { return headSlot.setAttachment(); }, undefined, count('Slot.setAttachment', 0, 1)],
    ['setAttachment("head")', function () { return headSlot.setAttachment('head'); }, undefined, badArgs('Slot.setAttachment')],
    ['getBone(1)', function () { return headSlot.getBone(1); }, undefined, count('Slot.getBone', 1, 0)],
    ['setToSetupPose restores the colour, not the dark colour', function () {
        headSlot.getColor().r = 0.5; headSlot.getDarkColor().r = 0.5; headSlot.setToSetupPose();
        var r = [headSlot.getColor().r, headSlot.getDarkColor().r]; headSlot.getDarkColor().r = 0; return r;
    }, [1, 0.5]],
    ['setHasDarkColor leaves the slot', function () { var s = data.findSlot('arm'); s.setHasDarkColor(true); var r = [s.hasDarkColor(), armSlot.hasDarkColor()]; s.setHasDarkColor(false); return r; }, [true, false]],
    ['setAttachmentName', function () { extrasData.setAttachmentName(''); var r = extrasData.getAttachmentName(); return r; }, ''],
    ['setBlendMode', function () {
        var s = data.findSlot('arm'); s.setBlendMode(2); var a = s.getBlendMode(); s.setBlendMode(7); var b = s.getBlendMode(); s.setBlendMode(0);
        return [a, b];
    }, [2, 7]],
    ['setToSetupPose(1)', function () { return headSlot.setToSetupPose(1); }, undefined, count('Slot.setToSetupPose', 1, 0)],
]);

// --- skeleton ----------------------------------------------------------------------------------------
run('Skeleton', [
    ['a new skeleton', function () { return [sk.getTime(), sk.getScaleX(), sk.getScaleY(), sk.getX(), sk.getY()]; }, [0, 1, 1, 0, 0]],
    ['lookups', function () {
        return [sk.findBone('Root'), sk.findBoneIndex('Root'), sk.findBoneIndex('root'), sk.findSlotIndex('rail'),
                sk.getRootBone() === root, sk.getBones()[0] === root, sk.findBone('root') === root, sk.findSlot('nope'),
                sk.findIkConstraint('reach') === ik, sk.findTransformConstraint('follow') === tc,
                sk.findPathConstraint('along') === pc, sk.getData() === data];
    }, [null, -1, 0, 2, true, true, true, null, true, true, true, true]],
    ['lists', function () {
        return [ids(sk.getBones().map(function (b) { return b.getData(); })), sk.getSlots().length, sk.getDrawOrder().length,
                sk.getIkConstraints()[0] === ik, sk.getTransformConstraints()[0] === tc, sk.getPathConstraints()[0] === pc,
                sk.getBones() !== sk.getBones()];
    }, [['root', 'body', 'arm', 'target'], 4, 4, true, true, true, true]],
    ['getAttachment by index, name, boolean', function () {
        return [sk.getAttachment(0, 'head') === head, sk.getAttachment('head', 'head') === head, sk.getAttachment('0', 'head'),
                sk.getAttachment(true, 'arm') === arm, sk.getAttachment(-1, 'head'), sk.getAttachment('nope', 'head')];
    }, [true, true, null, true, null, null]],
    ['getAttachment with one', function () { return sk.getAttachment(0); }, undefined, overload('Skeleton.getAttachment', 1)],
    ['getAttachment with three', function () { return sk.getAttachment(0, 'a', 'b'); }, undefined, overload('Skeleton.getAttachment', 3)],
    ['setAttachment empty and missing names', function () {
        sk.setAttachment('head', ''); var a = headSlot.getAttachment(); sk.setAttachment('head', 'head'); var b = headSlot.getAttachment() === head;
        sk.setAttachment('head', 'null'); var n = headSlot.getAttachment(); sk.setAttachment('head', 'head');
        return [a, b, n];
    }, [null, true, null]],
    ['setSkin by object and by name', function () {
        sk.setSkin(armored); var a = sk.getSkin() === armored; sk.setSkin('default'); var b = sk.getSkin() === skin;
        sk.setSkin(null); var c = sk.getSkin(); sk.setSkin('armored'); var d = sk.getSkin() === armored;
        sk.setSkin(undefined); var e = sk.getSkin(); sk.setSkin({}); var g = sk.getSkin(); sk.setSkin(42);
        return [a, b, c, d, e, g, sk.getSkin()];
    }, [true, true, null, true, null, null, null]],
    ['setSkin()', function () { return sk.setSkin(); }, undefined, overload('Skeleton.setSkin', 0)],
    ['setSkin with a bone takes the name form', function () {
        sk.setSkin(skin); var r = sk.setSkin(root); return [r, sk.getSkin()];
    }, [undefined, null]],
    ['setSkin(42) looks up the skin "42"', function () { sk.setSkin(skin); sk.setSkin(42); return sk.getSkin(); }, null],
    ['setSkin with the current skin changes nothing', function () {
        sk.setSkin(skin); headSlot.setAttachment(null); sk.setSkin(skin); var r = headSlot.getAttachment(); headSlot.setAttachment(head);
        return r;
    }, null],
    ['change skins', function () {
        var change = data.findSkin('armored');
        var helmet = change.getAttachment(0, 'helmet');
        var before = sk.getAttachment(0, 'helmet');
        sk.addChangeSkin(change); var during = sk.getAttachment(0, 'helmet') === helmet;
        sk.addChangeSkin(change); sk.removeChangeSkin(change); var once = sk.getAttachment(0, 'helmet') === helmet;
        sk.removeChangeSkin(change); sk.removeChangeSkin(change);
        return [before === helmet, during, once];
    }, [false, true, true]],
    ['addChangeSkin("armored")', function () { return sk.addChangeSkin('armored'); }, undefined, badArgs('Skeleton.addChangeSkin')],
    ['removeChangeSkin(null)', function () { return sk.removeChangeSkin(null); }, undefined],
    ['removeChangeSkin(5)', function () { return sk.removeChangeSkin(5); }, undefined, badArgs('Skeleton.removeChangeSkin')],
    ['setScaleY and y down', function () {
        sk.setScaleY(2); var a = sk.getScaleY(); spine.Bone.setYDown(true); var b = sk.getScaleY(); spine.Bone.setYDown(false); sk.setScaleY(1);
        return [a, b];
    }, [2, -2]],
    ['time', function () { sk.setTime(0); sk.update(0.5); sk.update(0.5); var t = sk.getTime(); sk.setTime(0); return t; }, 1],
    ['setPosition', function () { sk.setPosition(3, 4); var r = [sk.getX(), sk.getY()]; sk.setX(0); sk.setY(0); return r; }, [3, 4]],
    ['setPosition(1, "x")', function () { sk.setPosition(1, 'x'); return [sk.getX(), sk.getY()]; }, [0, 0], badArgs('Skeleton.setPosition')],
    ['setScaleX', function () { sk.setScaleX(2); var r = sk.getScaleX(); sk.setScaleX(1); return r; }, 2],
    ['setSlotsToSetupPose', function () {
        sk.setSlotsToSetupPose(); var d = sk.getDrawOrder(), s = sk.getSlots(); return d.every(function (x, i) { return x === s[i]; });
    }, true],
    ['actions', function () { return [sk.setToSetupPose(), sk.setBonesToSetupPose(), sk.updateCache(), sk.updateWorldTransform()]; },
     [undefined, undefined, undefined, undefined]],
    ['updateCache(1)', function () { return sk.updateCache(1); }, undefined, count('Skeleton.updateCache', 1, 0)],
    // The path constraint's order (3) is not below the number of constraints, so it is never sorted;
    // the locally constrained arm is updated by its constraints, not as a bone of its own.
    ['printUpdateCache', function () { sk.setSkin(null); sk.updateCache(); return sk.printUpdateCache(); }, undefined,
     stdout('bone root\nbone target\nbone body\ntransform constraint follow\nik constraint reach\n')],
    ['a skin-required bone is active only with its skin', function () {
        var a = armBone.isActive(); sk.setSkin(armored); return [a, armBone.isActive()];
    }, [false, true]],
    ['skin-required constraints need their skin', function () {
        tcData.setSkinRequired(true); sk.setSkin(null); sk.updateCache(); var a = tc.isActive();
        sk.setSkin(armored); var b = tc.isActive(); tcData.setSkinRequired(false); sk.updateCache();
        return [a, b];
    }, [false, true]],
]);
sk.setSkin(null);
sk.setToSetupPose();

// --- vertex effects ----------------------------------------------------------------------------------
var delegate = new spine.VertexEffectDelegate();
var jitter = delegate.initJitter(1, 2);
var oldJitter;
run('vertex effects', [
    ['initJitter', function () { return [classOf(jitter), delegate.getVertexEffect() === jitter, jitter.getJitterX(), jitter.getJitterY()]; },
     ['JitterVertexEffect', true, 1, 2]],
    ['setJitterX', function () { jitter.setJitterX(3); return [jitter.getJitterX(), jitter.getJitterY()]; }, [3, 2]],
    ['no functions from VertexEffect', function () { return Object.getOwnPropertyNames(spine.VertexEffect.prototype).join(); }, 'constructor'],
    ['after setting up again', function () { oldJitter = jitter; jitter = delegate.initSwirlWithPow(50, 2); return oldJitter.getJitterX(); },
     undefined, invalid('JitterVertexEffect.getJitterX')],
    ['swirl', function () {
        jitter.setAngle(90); var a = jitter.getAngle(); jitter.setAngle(180);
        jitter.setCenterX(5); jitter.setCenterY(6); jitter.setRadius(40);
        return [classOf(jitter), delegate.getSwirlVertexEffect() === jitter, delegate.getJitterVertexEffect(), a, jitter.getAngle(),
                jitter.getCenterX(), jitter.getCenterY(), jitter.getRadius()];
    }, ['SwirlVertexEffect', true, null, 1.5707963705062866, 3.1415927410125732, 5, 6, 40]],
    ['setRadius("50")', function () { jitter.setRadius('50'); return jitter.getRadius(); }, 40, badArgs('SwirlVertexEffect.setRadius')],
    ['setAngle(NaN)', function () { return jitter.setAngle(NaN); }, undefined, badArgs('SwirlVertexEffect.setAngle')],
]);

// --- freed owners detach their wrappers and those of their members --------------------------------
var spare = head.copy(), spareColor = spare.getColor();
run('freed objects', [
    ['a skin entry holds the copy', function () { armored.setAttachment(0, 'spare', spare); return spare.getRefCount(); }, 1],
    ['removing the entry frees it', function () { armored.removeAttachment(0, 'spare'); return spare.getName(); }, undefined,
     invalid('Attachment.getName')],
    ['its colour is detached', function () { return spareColor.r; }, undefined, invalid('Color.get_r')],
    ['its colour setter too', function () { spareColor.g = 1; }, undefined, invalid('Color.set_g')],
    ['setSkin with a freed skin takes the name form', function () {
        sk.setSkin(skin); return [sk.setSkin(spare), sk.getSkin()];
    }, [undefined, null]],
    ['a script cannot give back counts it did not add', function () { return head.dereference(); }, undefined,
     badArgs('Attachment.dereference')],
]);
sk.setSkin(null);
sk.setToSetupPose();

// --- objects of another skeleton and skeleton data ---------------------------------------------
var other = stage.registerHero('other');
var otherAnim = new spine.SkeletonAnimation();
otherAnim.initWithUUID('other');
var osk = otherAnim.getSkeleton();
var otherEvents = other.findAnimation('all').getTimelines().filter(function (t) { return t instanceof spine.EventTimeline; })[0];
run('foreign objects', [
    ['setSkin', function () { return sk.setSkin(other.getDefaultSkin()); }, undefined, badArgs('Skeleton.setSkin')],
    ['addChangeSkin', function () { return sk.addChangeSkin(other.findSkin('armored')); }, undefined, badArgs('Skeleton.addChangeSkin')],
    ['setDefaultSkin', function () { return data.setDefaultSkin(other.getDefaultSkin()); }, undefined, badArgs('SkeletonData.setDefaultSkin')],
    ['addSkin', function () { return armored.addSkin(other.findSkin('armored')); }, undefined, badArgs('Skin.addSkin')],
    ['setAnimation', function () { return state.setAnimation(0, other.findAnimation('idle'), true); }, undefined,
     badArgs('AnimationState.setAnimation')],
    ['setMix', function () { return mixes.setMix(all, other.findAnimation('idle'), 1); }, undefined, badArgs('AnimationStateData.setMix')],
    ['IK target', function () { return ik.setTarget(osk.findBone('target')); }, undefined, badArgs('IkConstraint.setTarget')],
    ['IK data target', function () { return ikData.setTarget(other.findBone('target')); }, undefined, badArgs('IkConstraintData.setTarget')],
    ['path target', function () { return pc.setTarget(osk.findSlot('rail')); }, undefined, badArgs('PathConstraint.setTarget')],
    ['an event of another timeline', function () { return eventTl.setFrame(0, otherEvents.getEvents()[0]); }, undefined,
     badArgs('EventTimeline.setFrame')],
    ['attachments move between skeletons', function () {
        var a = other.getDefaultSkin().getAttachment(3, 'tip').copy(); armored.setAttachment(3, 'moved', a);
        var r = armored.getAttachment(3, 'moved') === a; armored.removeAttachment(3, 'moved'); return r;
    }, true],
]);

console.log('case slot not found');
var missingSlot = sk.setAttachment('nope', 'head');
console.log('');
check(missingSlot === undefined, 'setAttachment of a missing slot gives undefined');

// A rooted wrapper survives collection; the skeleton then poses and draws with a swirl.
root.tag = 'kept';
forceGC();
check(sk.findBone('root').tag === 'kept', 'a rooted wrapper survives collection');
anim.setVertexEffectDelegate(delegate);
sk.setX(10);
jitter.setCenterX(5);
jitter.setWorldX(100);
stage.show(anim, 200, 200);
stage.closeAfter(3, function () {
    check(jitter.getWorldX() === 15, 'a swirl\'s world x follows the skeleton at each render: ' + jitter.getWorldX());
    console.log('PASS spine runtime acceptance done');
});
