// Every function of every Spine runtime class, called by a hostile script: with no arguments,
// with each kind of wrong value (and as many of them as the function could take), with huge and
// negative numbers, and on a receiver of another class. Nothing may crash, leak or throw; the
// skeleton then still poses and draws. (Under the asan preset this runs with the sanitizers.)
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();
var fu = jsb.FileUtils.getInstance();
var FIXTURES = '../../editor-support/spine/fixtures/';
var data = spine.initSkeletonData('hero', fu.getStringFromFile(FIXTURES + 'hero.json'),
                                  fu.getStringFromFile(FIXTURES + 'hero.atlas'), { 'hero.png': stage.page }, 1);
var anim = new spine.SkeletonAnimation();
anim.initWithUUID('hero');
anim.setAnimation(0, 'all', true);
var sk = anim.getSkeleton(), state = anim.getState();
var skin = data.getDefaultSkin();
var delegate = new spine.VertexEffectDelegate();
var all = data.findAnimation('all');

// One object of each class scripts can reach.
var receivers = {
    Animation: all, TrackEntry: state.getCurrent(0), AnimationState: state, AnimationStateData: state.getData(),
    Bone: sk.findBone('arm'), BoneData: data.findBone('body'), Attachment: skin.getAttachment(3, 'tip'),
    VertexAttachment: skin.getAttachment(3, 'box'), BoundingBoxAttachment: skin.getAttachment(3, 'box'),
    ClippingAttachment: skin.getAttachment(3, 'clip'), MeshAttachment: skin.getAttachment(1, 'armlink'),
    PathAttachment: skin.getAttachment(2, 'rail'), PointAttachment: skin.getAttachment(3, 'tip'),
    RegionAttachment: skin.getAttachment(0, 'head'), Color: sk.findSlot('head').getColor(),
    ConstraintData: data.findIkConstraint('reach'), IkConstraint: sk.findIkConstraint('reach'),
    IkConstraintData: data.findIkConstraint('reach'), PathConstraint: sk.findPathConstraint('along'),
    PathConstraintData: data.findPathConstraint('along'), TransformConstraint: sk.findTransformConstraint('follow'),
    TransformConstraintData: data.findTransformConstraint('follow'), Event: null, EventData: data.findEvent('hit'),
    Skeleton: sk, SkeletonData: data, Skin: data.findSkin('armored'), Slot: sk.findSlot('arm'),
    SlotData: data.findSlot('arm'), JitterVertexEffect: delegate.initJitter(1, 2), SwirlVertexEffect: null,
    SkeletonBounds: null, Polygon: null, VertexEffect: null,
};
all.getTimelines().forEach(function (t) {
    Object.keys(spine).forEach(function (k) {
        if (spine[k].prototype === Object.getPrototypeOf(t)) receivers[k] = t;
    });
});
receivers.Timeline = receivers.AttachmentTimeline;
receivers.CurveTimeline = receivers.ColorTimeline;
receivers.Event = receivers.EventTimeline.getEvents()[0];

var HUGE = 1e300;
var values = [undefined, null, 'x', '', true, {}, [], [1], NaN, Infinity, -1, HUGE, -HUGE, 4294967296, 2.5,
              function () {}, new Float32Array(2), receivers.Bone, receivers.RegionAttachment];
var classes = Object.keys(receivers);
var calls = 0;
classes.forEach(function (name) {
    var cls = spine[name];
    check(typeof cls === 'function', name + ' is installed');
    var proto = cls.prototype;
    var own = Object.getOwnPropertyNames(proto).filter(function (k) {
        var d = Object.getOwnPropertyDescriptor(proto, k);
        return k !== 'constructor' && typeof d.value === 'function';
    });
    var foreign = name === 'Skin' ? receivers.Bone : receivers.Skin;
    own.forEach(function (fn) {
        var f = proto[fn];
        // On a foreign receiver, on a plain object and on the prototype itself.
        [foreign, {}, proto].forEach(function (self) { f.call(self); calls++; });
        var self = receivers[name];
        if (!self) return;
        f.call(self, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
        values.forEach(function (v) {
            for (var n = 1; n <= 9; n++) {
                var args = [];
                for (var i = 0; i < n; i++) args.push(v);
                var got;
                try {
                    got = f.apply(self, args);
                } catch (e) {
                    check(false, name + '.' + fn + ' threw ' + e);
                }
                calls++;
            }
        });
    });
    Object.getOwnPropertyNames(cls).forEach(function (k) {
        if (typeof cls[k] === 'function' && k !== 'prototype') {
            values.forEach(function (v) { cls[k](v); cls[k](v, v); calls++; });
            cls[k]();
        }
    });
});
spine.Bone.setYDown(false);
// Colour accessors on every kind of receiver and value.
['r', 'g', 'b', 'a'].forEach(function (p) {
    var fake = Object.create(spine.Color.prototype);
    fake[p] = fake[p];
    spine.Color.prototype[p] = 1;
    values.forEach(function (v) { receivers.Color[p] = v; });
});
check(calls > 10000, 'every function was called with hostile arguments: ' + calls);

// The skeleton still poses and draws; the skeleton data is released with the engine.
sk.setToSetupPose();
stage.show(anim, 200, 200);
var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    stage.render(1 / 60);
    if (++frames === 4) {
        forceGC();
        console.log('PASS spine hostile done');
        close();
    }
};
