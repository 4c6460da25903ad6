// The Spine runtime's script classes read and driven through the real engine: the hero
// fixture's setup pose through every class, compared with the numbers of its JSON; the property
// ids of every timeline kind; track entries across recycling; colours as live members; and the
// refusals that keep scripts from making native code touch freed or foreign memory (the texts
// of the refused calls are checked on standard error by test.json, each after its "case" line).
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();
var fu = jsb.FileUtils.getInstance();
var FIXTURES = '../../editor-support/spine/fixtures/';
var data = spine.initSkeletonData('hero', fu.getStringFromFile(FIXTURES + 'hero.json'),
                                  fu.getStringFromFile(FIXTURES + 'hero.atlas'), { 'hero.png': stage.page }, 1);
check(data instanceof spine.SkeletonData, 'the hero skeleton data loads');
var anim = new spine.SkeletonAnimation();
anim.initWithUUID('hero');
var sk = anim.getSkeleton(), state = anim.getState();
var f = Math.fround;

var bone = {}, boneData = {}, slot = {}, slotData = {};
sk.getBones().forEach(function (b) { bone[b.getData().getName()] = b; boneData[b.getData().getName()] = b.getData(); });
sk.getSlots().forEach(function (s) { slot[s.getData().getName()] = s; slotData[s.getData().getName()] = s.getData(); });
var skin = data.getDefaultSkin(), armored = data.findSkin('armored');
var head = skin.getAttachment(0, 'head'), arm = skin.getAttachment(1, 'arm'), armlink = skin.getAttachment(1, 'armlink');
var bent = skin.getAttachment(1, 'bent'), rail = skin.getAttachment(2, 'rail'), box = skin.getAttachment(3, 'box');
var clip = skin.getAttachment(3, 'clip'), tip = skin.getAttachment(3, 'tip');
var ik = data.findIkConstraint('reach'), tc = data.findTransformConstraint('follow'), pc = data.findPathConstraint('along');
var hit = data.findEvent('hit'), step = data.findEvent('step');
var all = data.findAnimation('all');
function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

// [expression, value, expected]
var pose = [
    ['data name never set', data.getName(), null], ['hash', data.getHash(), 'h3r0'], ['version', data.getVersion(), '3.8.99'],
    ['x', data.getX(), -10], ['y', data.getY(), -5], ['width', data.getWidth(), 100], ['height', data.getHeight(), 200],
    ['fps', data.getFps(), 24], ['images', data.getImagesPath(), './img/'], ['audio', data.getAudioPath(), './snd/'],
    ['lists', [data.getBones().length, data.getSlots().length, data.getSkins().length, data.getEvents().length,
               data.getAnimations().length, data.getIkConstraints().length, data.getTransformConstraints().length,
               data.getPathConstraints().length].join(), '4,4,2,2,2,1,1,1'],
    ['findBoneIndex', data.findBoneIndex('arm'), 2], ['findSlotIndex', data.findSlotIndex('rail'), 2],
    ['findPathConstraintIndex', data.findPathConstraintIndex('along'), 0], ['case-sensitive', data.findBone('Arm'), null],
    ['missing index', data.findBoneIndex('Arm'), -1], ['default skin', skin.getName(), 'default'],
    ['findSkin', data.getSkins()[1] === armored, true], ['findBone', data.findBone('body') === boneData.body, true],
    ['body index', boneData.body.getIndex(), 1], ['body length', boneData.body.getLength(), 40],
    ['body x y', [boneData.body.getX(), boneData.body.getY()].join(), '5,10'], ['body rotation', boneData.body.getRotation(), 90],
    ['body scale', [boneData.body.getScaleX(), boneData.body.getScaleY()].join(), '1.5,1'],
    ['body shear', [boneData.body.getShearX(), boneData.body.getShearY()].join(), '0,3'],
    ['body transform mode noScale', boneData.body.getTransformMode(), 3],
    ['arm skin required', boneData.arm.isSkinRequired(), true], ['root parent', boneData.root.getParent(), null],
    ['body parent', boneData.body.getParent() === boneData.root, true], ['bone parent', bone.arm.getParent() === bone.body, true],
    ['children', bone.root.getChildren().length, 2], ['leaf children', bone.target.getChildren().length, 0],
    ['bone skeleton', bone.arm.getSkeleton() === sk, true], ['bone local = setup', bone.body.getShearY(), 3],
    ['head slot data', [slotData.head.getIndex(), slotData.head.getAttachmentName(), slotData.head.getBlendMode(),
                        slotData.head.hasDarkColor()].join(), '0,head,1,true'],
    ['head colour', [slotData.head.getColor().r, slotData.head.getColor().a].join(), [1, f(128 / 255)].join()],
    ['head dark colour', slotData.head.getDarkColor().g, 1], ['head bone data', slotData.head.getBoneData() === boneData.body, true],
    ['extras', [slotData.extras.getBlendMode(), slotData.extras.getAttachmentName()].join(), '3,'],
    ['slot bone', slot.head.getBone() === bone.body, true], ['slot skeleton', slot.rail.getSkeleton() === sk, true],
    ['slot attachment', slot.head.getAttachment() === head, true], ['slot has dark', slot.head.hasDarkColor(), true],
    ['ik', [ik.getOrder(), ik.getBendDirection(), ik.getMix(), ik.getSoftness(), ik.getStretch(), ik.getCompress(),
            ik.getUniform(), ik.getTarget().getName(), ik.getBones()[0].getName()].join(), '2,-1,0.75,4,true,false,false,target,arm'],
    ['transform', [tc.getOrder(), tc.getOffsetRotation(), tc.getOffsetX(), tc.getOffsetY(), tc.getOffsetScaleX(),
                   tc.getOffsetShearY(), tc.getRotateMix(), tc.getTranslateMix(), tc.getScaleMix(), tc.getShearMix(),
                   tc.isLocal(), tc.isRelative(), tc.getName()].join(), '1,15,2,3,0.5,7,0.5,0.25,0,0.125,true,false,follow'],
    ['path', [pc.getOrder(), pc.getPositionMode(), pc.getSpacingMode(), pc.getRotateMode(), pc.getOffsetRotation(),
              pc.getPosition(), pc.getSpacing(), pc.getTarget().getName()].join(), '3,0,2,2,45,6,0.5,rail'],
    ['path mixes', [pc.getRotateMix(), pc.getTranslateMix()].join(), [f(0.3), f(0.6)].join()],
    ['hit', [hit.getName(), hit.getIntValue(), hit.getFloatValue(), hit.getStringValue(), hit.getAudioPath()].join(),
     'hit,3,1.5,bang,'],
    ['step', [step.getAudioPath(), step.getVolume(), step.getBalance(), step.getStringValue()].join(), 'step.ogg,0.5,-0.25,'],
    ['region', [head.getX(), head.getY(), head.getRotation(), head.getWidth(), head.getHeight(), head.getPath()].join(),
     '1,2,3,64,32,head'],
    ['region atlas values', [head.getRegionWidth(), head.getRegionHeight(), head.getRegionOriginalWidth(),
                             head.getRegionOffsetX()].join(), '64,32,70,3'],
    ['region colour', head.getColor().r, f(128 / 255)], ['region lists', [head.getUVs().length, head.getOffset().length].join(), '8,8'],
    ['mesh', [arm instanceof spine.MeshAttachment, arm.getParentMesh(), arm.getWorldVerticesLength()].join(), 'true,,8'],
    ['mesh triangles', same(arm.getTriangles(), [0, 1, 2, 2, 3, 0]), true],
    ['mesh region uvs', same(arm.getRegionUVs(), [0, 0, 1, 0, 1, 1, 0, 1]), true],
    ['mesh edges', same(arm.getEdges(), [0, 2, 2, 4, 4, 6, 6, 0]), true],
    ['mesh vertices', same(arm.getVertices(), [0, 0, 20, 0, 20, 40, 0, 40]), true],
    ['mesh size', [arm.getWidth(), arm.getHeight(), arm.getRegionDegrees(), arm.getRegionRotate()].join(), '20,40,90,true'],
    ['linked mesh', armlink.getParentMesh() === arm, true], ['linked deform', armlink.getDeformAttachment() === armlink, true],
    ['own deform', arm.getDeformAttachment() === arm, true],
    ['weighted mesh', [bent.getVertices().length, bent.getWorldVerticesLength(), bent.getRegionDegrees()].join(), '12,6,270'],
    ['path attachment', [rail.isClosed(), rail.isConstantSpeed(), rail.getLengths().join(' '), rail.getWorldVerticesLength()].join(),
     'true,false,10 20,12'],
    ['bounding box', box instanceof spine.BoundingBoxAttachment && same(box.getVertices(), [0, 0, 10, 0, 0, 10]), true],
    ['clipping end', clip.getEndSlot() === slotData.arm, true],
    ['point', [tip instanceof spine.PointAttachment, tip.getX(), tip.getY(), tip.getRotation()].join(), 'true,3,4,30'],
    ['armored', [armored.getBones()[0] === boneData.arm, armored.getConstraints().length,
                 armored.getConstraints()[0] instanceof spine.IkConstraintData].join(), 'true,3,true'],
    ['skeleton lists', [sk.getRootBone() === bone.root, sk.findBone('root') === bone.root, sk.findSlot('arm') === slot.arm,
                        sk.findIkConstraint('reach').getData() === ik, sk.findTransformConstraint('follow').getData() === tc,
                        sk.findPathConstraint('along').getData() === pc].join(), 'true,true,true,true,true,true'],
    ['update cache classes', sk.getUpdateCacheList().every(function (u) {
        return u instanceof spine.Bone || u instanceof spine.IkConstraint || u instanceof spine.TransformConstraint ||
               u instanceof spine.PathConstraint; }), true],
    ['skeleton attachment by index', sk.getAttachment(1, 'bent') === bent, true],
    ['skeleton attachment by name', sk.getAttachment('arm', 'bent') === bent, true],
    ['skeleton attachment -1', sk.getAttachment(-1, 'bent'), null],
    ['animation', [all.getName(), all.getTimelines().length > 10, all.getTimelines()[0] === all.getTimelines()[0]].join(), 'all,true,true'],
    ['ik order matches data', sk.findIkConstraint('reach').getOrder(), 2],
];
pose.forEach(function (row) { check(row[1] === row[2], 'setup pose: ' + row[0] + ' is ' + row[1] + ', expected ' + row[2]); });

// Property ids of every timeline kind, from the object's own class and from Timeline's.
var ids = {};
all.getTimelines().forEach(function (t) {
    var name = Object.keys(spine).filter(function (k) { return spine[k].prototype === Object.getPrototypeOf(t); })[0];
    ids[name] = (ids[name] || []).concat([t.getPropertyId()]);
    check(spine.Timeline.prototype.getPropertyId.call(t) === t.getPropertyId() &&
          (!(t instanceof spine.CurveTimeline) || spine.CurveTimeline.prototype.getPropertyId.call(t) === t.getPropertyId()),
          'the runtime type answers getPropertyId through every prototype: ' + name);
});
var B = 1 << 24;
var expectIds = {
    AttachmentTimeline: [4 * B], ColorTimeline: [5 * B], TwoColorTimeline: [14 * B], RotateTimeline: [1],
    TranslateTimeline: [B + 1], ScaleTimeline: [2 * B + 1], ShearTimeline: [3 * B + 1], IkConstraintTimeline: [9 * B],
    TransformConstraintTimeline: [10 * B], PathConstraintPositionTimeline: [11 * B], PathConstraintSpacingTimeline: [12 * B],
    PathConstraintMixTimeline: [13 * B], DeformTimeline: [6 * B + arm.getId() + 1, 6 * B + bent.getId() + 1].sort(),
    DrawOrderTimeline: [8 * B], EventTimeline: [7 * B],
};
Object.keys(expectIds).forEach(function (k) {
    check(same((ids[k] || []).sort(), expectIds[k]), 'property ids of ' + k + ': ' + ids[k]);
    expectIds[k].forEach(function (id) { check(all.hasTimeline(id), 'the animation has ' + k + ' ' + id); });
});

// Timeline frames and curves.
function first(cls) { return all.getTimelines().filter(function (t) { return Object.getPrototypeOf(t) === cls.prototype; })[0]; }
var color = first(spine.ColorTimeline), rotate = first(spine.RotateTimeline), events = first(spine.EventTimeline);
check(color.getFrameCount() === 2 && color.getCurveType(0) === 1 && color.getCurvePercent(0, 0.7) === 0, 'a stepped curve');
color.setLinear(0);
check(color.getCurveType(0) === 0 && color.getCurvePercent(0, 1.5) === 1 && color.getCurvePercent(0, -0.5) === 0, 'a linear curve');
color.setCurve(0, 0.25, 0.25, 0.75, 0.75);
check(color.getCurveType(0) === 2 && Math.abs(color.getCurvePercent(0, 0.5) - 0.5) < 1e-5, 'a diagonal Bezier curve');
check(color.setFrame(1, 0.5, 1, 0.5, 0.25, 1) === undefined && same(color.getFrames().slice(5), [0.5, 1, 0.5, 0.25, 1]),
      'ColorTimeline.setFrame writes its five values');
rotate.setBoneIndex(3);
check(rotate.getBoneIndex() === 3 && rotate.getPropertyId() === 3 && all.hasTimeline(1) && !all.hasTimeline(3),
      'the animation keeps the ids its timelines had when it was built');
rotate.setBoneIndex(1);
var ev = events.getEvents();
check(ev.length === 2 && ev[0].getData() === hit && events.getFrames()[0] === ev[0].getTime(), 'event timeline events');
check(events.setFrame(0, ev[0]) === undefined && events.getEvents()[0] === ev[0], 'an event set at its own frame stays');

// Animation state and track entries, through recycling.
var idle = data.findAnimation('idle');
var entry = state.setAnimation(0, 'idle', true);
check(entry instanceof spine.TrackEntry && entry.getAnimation() === idle && entry === state.getCurrent(0) &&
      entry.getTrackIndex() === 0 && entry.getLoop(), 'setAnimation by name');
check(state.setAnimation(0, idle, true).getAnimation() === idle, 'setAnimation by object');
entry = state.getCurrent(0);
var next = state.addAnimation(0, all, false, 0);
check(entry.getNext() === next && next.getNext() === null && entry.getMixingFrom() !== undefined, 'queued entries');
check(state.getCurrent(5) === null && state.getCurrent(-1) === null, 'getCurrent past the tracks gives null');
var empty = state.setEmptyAnimation(1, 0.5);
check(empty.getAnimation().getName() === '<empty>' && empty.getMixDuration() === 0.5 && empty.getTrackEnd() === 0.5,
      'the empty animation');
entry.setMixBlend(-1);
var blend0 = entry.getMixBlend();
entry.setMixBlend(2.7);
check(blend0 === 0 && entry.getMixBlend() === 2, 'mix blends as numbers');
state.getData().setMix('idle', 'all', 0.3);
check(state.getData().getMix(idle, all) === f(0.3) && state.getData().getMix(all, idle) === state.getData().getDefaultMix() &&
      state.getData().getSkeletonData() === data, 'the mix table matches animations by name');
var before = state.getTracks().filter(function (t) { return t; });
state.clearTracks();
check(state.getTracks().length === 0 && entry.getAnimation() === null && entry.getNext() === null,
      'an ended entry keeps its script object, reset');
var again = state.setAnimation(0, 'idle', false);
check(before.concat([next]).indexOf(again) >= 0 && again.getAnimation() === idle,
      'a recycled entry comes back as the script object it had');

// Colours: members written through, the same object at every call.
var c = slot.head.getColor();
c.r = 0.25;
check(slot.head.getColor() === c && c.r === 0.25 && slot.head.getDarkColor() !== c && slotData.head.getColor() !== c,
      'a slot colour is one live object');
c.g = 1.5;
c.b = -3;
check(c.g === 1.5 && c.clamp() === c && c.g === 1 && c.b === 0, 'colours store unclamped until clamp');
c.a = 0.1;
check(c.a === 0.10000000149011612, 'colour components are floats');

// Bones and the y-down switch.
bone.root.updateWorldTransform();
var d = bone.root.getD();
spine.Bone.setYDown(true);
bone.root.update();
check(spine.Bone.isYDown() && bone.root.getD() === -d && bone.root.isYDown === undefined, 'y down');
spine.Bone.setYDown(false);
bone.root.update();
bone.body.updateWorldTransform(1, 2, 3, 4, 5, 6, 7);
check([bone.body.getAX(), bone.body.getAY(), bone.body.getAppliedRotation(), bone.body.getAScaleX(), bone.body.getAScaleY(),
       bone.body.getAShearX(), bone.body.getAShearY()].join() === '1,2,3,4,5,6,7' && bone.body.getX() === 5,
      'updateWorldTransform with seven values sets the applied transform');

// Attachments: copies, counts, links.
var copy = head.copy();
check(copy instanceof spine.RegionAttachment && copy !== head && copy.getName() === 'head' && copy.getRefCount() === 0 &&
      copy.getColor() !== head.getColor(), 'a copy is a new attachment held by nothing');
copy.reference();
copy.dereference();
check(copy.getRefCount() === 0 && head.getRefCount() === 1, 'a script gives back the counts it added');
var linked = arm.newLinkedMesh();
check(linked.getParentMesh() === arm && linked.getRefCount() === 0 && linked.getDeformAttachment() === arm &&
      same(linked.getTriangles(), arm.getTriangles()), 'a linked mesh');
var meshCopy = armlink.copy();
check(meshCopy.getParentMesh() === arm, 'a copy of a linked mesh links to its parent');
var boxCopy = box.copy();
box.copyTo(boxCopy);
check(boxCopy.getId() !== box.getId() && same(boxCopy.getVertices(), box.getVertices()), 'copyTo');

// Freed attachments detach their wrappers and those of their colours.
var spare = head.copy(), spareColor = spare.getColor();
skin.setAttachment(0, 'spare', spare);
check(spare.getRefCount() === 1, 'a skin entry holds one count');
skin.removeAttachment(0, 'spare');
console.log('case freed attachment');
check(spare.getName() === undefined, 'a freed attachment answers nothing');
console.log('case freed colour');
check(spareColor.r === undefined, 'the colour of a freed attachment answers nothing');
// The arm mesh stays while the slot shows it and its linked meshes borrow it.
skin.removeAttachment(1, 'arm');
check(arm.getName() === 'arm' && linked.getParentMesh() === arm, 'a shown and linked mesh outlives its skin entry');

// Refused calls: undefined, nothing changed, the texts on standard error.
var duration = all.getDuration();
var refused = [
    ['invalid', function () { return spine.Animation.prototype.getName.call({}); }],
    ['count', function () { return all.getName(1); }],
    ['args', function () { return all.setDuration('2'); }],
    ['overload', function () { return bone.body.updateWorldTransform(1, 2); }],
    ['null animation', function () { return state.setAnimation(0, null, true); }],
    ['null copyTo', function () { return box.copyTo(null); }],
    ['null target', function () { return sk.findIkConstraint('reach').setTarget(null); }],
    ['null addSkin', function () { return skin.addSkin(undefined); }],
    ['null skin attachment', function () { return skin.setAttachment(0, 'x', null); }],
    ['frame index', function () { return color.setFrame(2, 0, 0, 0, 0, 0); }],
    ['negative frame index', function () { return rotate.setFrame(-1, 0, 0); }],
    ['curve index', function () { return color.setStepped(1); }],
    ['slot index', function () { return skin.setAttachment(data.getSlots().length, 'x', head); }],
    ['vertices length', function () { return box.setWorldVerticesLength(1e9); }],
    ['track index', function () { return state.setAnimation(-1, 'idle', true); }],
    ['wrong class', function () { return skin.setAttachment(0, 'x', bone.arm); }],
    ['wrong class target', function () { return sk.findIkConstraint('reach').setTarget(slot.arm); }],
    ['wrong class copyTo', function () { return box.copyTo(head); }],
    ['event elsewhere', function () { return events.setFrame(1, ev[0]); }],
    ['dereference', function () { return head.dereference(); }],
    ['mesh circle', function () { return arm.setParentMesh(linked); }],
];
refused.forEach(function (r) {
    console.log('case ' + r[0]);
    check(r[1]() === undefined, r[0] + ' is refused');
});
console.log('case setter');
c.b = 'x';
console.log('case prototype getter');
check(spine.Color.prototype.r === undefined, 'the prototype has no colour');
check(all.getDuration() === duration && head.getRefCount() === 1 && box.getWorldVerticesLength() === 6 &&
      skin.getAttachment(0, 'x') === null && events.getEvents()[1] !== ev[0], 'refused calls change nothing');

// Collection keeps rooted wrappers; ticking keeps everything consistent.
var tagged = bone.arm;
tagged.tag = 'kept';
tagged = null;
forceGC();
check(sk.findBone('arm').tag === 'kept', 'a rooted wrapper survives collection');
stage.show(anim, 200, 200);
var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    stage.render(1 / 60);
    if (++frames === 3) {
        forceGC();
        check(state.getCurrent(0) === again, 'the entry plays on');
        console.log('PASS spine runtime done');
        close();
    }
};
