// Objects of one skeleton handed to another. Runtime objects keep plain pointers to the skins,
// targets, setup data and animations they are given, so those of another skeleton or skeleton
// data are refused (their texts are checked by test.json, each after its "case" line), as are
// skeletons and mix tables, which always belong to another renderer. Attachments may move between
// skeletons: skins count them and slots, meshes and timelines hold them, so they outlive the data
// they came from, and a clipping attachment forgets an end slot whose data is freed. The other
// skeleton and its data are then freed, the collector runs and the engine restarts while this
// skeleton still shows the other's attachments; it poses and draws throughout.
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();
var fu = jsb.FileUtils.getInstance();
var counterFile = fu.getWritablePath() + 'spine-foreign-runs.txt';
var run = fu.isFileExist(counterFile) ? Number(fu.getStringFromFile(counterFile)) : 0;
var FIXTURES = '../../editor-support/spine/fixtures/';
var json = fu.getStringFromFile(FIXTURES + 'hero.json'), atlas = fu.getStringFromFile(FIXTURES + 'hero.atlas');

function load(uuid) {
    var data = spine.initSkeletonData(uuid, json, atlas, { 'hero.png': stage.page }, 1);
    var anim = new spine.SkeletonAnimation();
    anim.initWithUUID(uuid);
    return { data: data, anim: anim, sk: anim.getSkeleton(), state: anim.getState() };
}

var hero = load('hero');
var data = hero.data, anim = hero.anim, sk = hero.sk, state = hero.state;
stage.show(anim, 200, 200);
var skin = data.getDefaultSkin(), armored = data.findSkin('armored');
var all = data.findAnimation('all'), idle = data.findAnimation('idle');
var ik = sk.findIkConstraint('reach'), tc = sk.findTransformConstraint('follow'), pc = sk.findPathConstraint('along');
var ikData = data.findIkConstraint('reach'), pcData = data.findPathConstraint('along');
var arm = skin.getAttachment(1, 'arm'), bent = skin.getAttachment(1, 'bent'), clip = skin.getAttachment(3, 'clip');
var deform = all.getTimelines().filter(function (t) { return t instanceof spine.DeformTimeline; })[0];

// Each frame: the animation advances, `show` puts back what it should not replace, the skeleton
// poses and draws.
function tickFrames(count, show, done) {
    var frames = 0;
    var previousTick = window.gameTick;
    window.gameTick = function (ms) {
        previousTick(ms);
        anim.update(0.1);
        show();
        sk.updateCache();
        sk.updateWorldTransform();
        stage.render(1 / 60);
        if (++frames === count) done();
    };
}

if (run === 0) {
    var other = load('other');
    var oData = other.data, osk = other.sk;
    var oSkin = oData.getDefaultSkin(), oArmored = oData.findSkin('armored');
    var twin = new spine.SkeletonAnimation();
    twin.initWithUUID('hero');
    var Renderer = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;

    // Refused: undefined, nothing changed, the texts on standard error.
    var refused = [
        ['foreign setSkin', function () { return sk.setSkin(oArmored); }],
        ['foreign addChangeSkin', function () { return sk.addChangeSkin(oArmored); }],
        ['foreign setDefaultSkin', function () { return data.setDefaultSkin(oSkin); }],
        ['foreign addSkin', function () { return armored.addSkin(oArmored); }],
        ['foreign copySkin', function () { return armored.copySkin(oSkin); }],
        ['foreign ik target', function () { return ik.setTarget(osk.findBone('target')); }],
        ['twin ik target', function () { return ik.setTarget(twin.findBone('target')); }],
        ['foreign transform target', function () { return tc.setTarget(osk.findBone('target')); }],
        ['foreign path target', function () { return pc.setTarget(osk.findSlot('rail')); }],
        ['foreign ik data target', function () { return ikData.setTarget(oData.findBone('target')); }],
        ['foreign path data target', function () { return pcData.setTarget(oData.findSlot('rail')); }],
        ['foreign setAnimation', function () { return state.setAnimation(0, oData.findAnimation('all'), true); }],
        ['foreign addAnimation', function () { return state.addAnimation(0, oData.findAnimation('idle'), true, 0); }],
        ['foreign setMix', function () { return state.getData().setMix(all, oData.findAnimation('idle'), 0.5); }],
        ['initWithSkeleton', function () { return twin.initWithSkeleton(osk); }],
        ['own initWithSkeleton', function () { return anim.initWithSkeleton(sk, true, true, true); }],
        ['setAnimationStateData', function () { return twin.setAnimationStateData(other.state.getData()); }],
        ['own setAnimationStateData', function () { return anim.setAnimationStateData(state.getData()); }],
        ['prepared mesh geometry', function () { return bent.setParentMesh(arm); }],
    ];
    refused.forEach(function (r) {
        console.log('case ' + r[0]);
        check(r[1]() === undefined, r[0] + ' is refused');
    });
    console.log('case renderer constructor');
    var made = new Renderer(osk, true, true, true);
    console.log('case renderer without skeleton');
    check(made.getSkeleton() === undefined && new Renderer(null).getSkeleton() === null,
          'a renderer is made over no skeleton, never over another one');
    check(sk.getSkin() === null && data.getDefaultSkin() === skin && armored.getBones().length === 1 &&
          ik.getTarget() === sk.findBone('target') && tc.getTarget() === sk.findBone('target') &&
          pc.getTarget() === sk.findSlot('rail') && ikData.getTarget() === data.findBone('target') &&
          pcData.getTarget() === data.findSlot('rail') && state.getCurrent(0) === null &&
          state.getData().getMix(all, idle) === 0 && anim.getSkeleton() === sk && anim.getState() === state &&
          twin.getSkeleton().getData() === data && bent.getParentMesh() === null,
          'refused calls change nothing');

    // Objects of the receiver's own skeleton and data are taken as before.
    sk.setSkin(armored);
    var byObject = sk.getSkin();
    sk.setSkin(null);
    var cleared = sk.getSkin();
    sk.setSkin('armored');
    check(byObject === armored && cleared === null && sk.getSkin() === armored, 'setSkin with an own skin, null or a name');
    sk.addChangeSkin(skin);
    sk.removeChangeSkin(skin);
    data.setDefaultSkin(null);
    var noDefault = data.getDefaultSkin();
    data.setDefaultSkin(skin);
    check(noDefault === null && data.getDefaultSkin() === skin, 'setDefaultSkin with null and an own skin');
    armored.addSkin(skin);
    check(armored.getAttachment(1, 'arm') === arm && arm.getRefCount() === 2, 'addSkin with a skin of the same data');
    ik.setTarget(sk.findBone('body'));
    tc.setTarget(sk.findBone('body'));
    pc.setTarget(sk.findSlot('head'));
    ikData.setTarget(data.findBone('body'));
    pcData.setTarget(data.findSlot('head'));
    check(ik.getTarget() === sk.findBone('body') && tc.getTarget() === sk.findBone('body') &&
          pc.getTarget() === sk.findSlot('head') && ikData.getTarget() === data.findBone('body') &&
          pcData.getTarget() === data.findSlot('head'), 'targets of the own skeleton and data');
    var empty = state.setEmptyAnimation(1, 0).getAnimation();
    check(state.setAnimation(2, empty, false).getAnimation() === empty && state.setAnimation(0, all, true).getAnimation() === all,
          'an own animation or the empty one plays');
    state.getData().setMix(all, idle, 0.25);
    check(state.getData().getMix(all, idle) === 0.25, 'setMix with own animations');
    var loose = arm.newLinkedMesh();
    check(loose.setParentMesh(bent) === undefined && loose.getParentMesh() === bent,
          'a mesh without render data takes another parent');

    // Attachments of the other data, shown and held here.
    var oHead = oSkin.getAttachment(0, 'head'), oArm = oSkin.getAttachment(1, 'arm'), oBent = oSkin.getAttachment(1, 'bent');
    var oClip = oSkin.getAttachment(3, 'clip').copy(), oLinked = oArm.newLinkedMesh(), ownClip = clip.copy();
    skin.setAttachment(0, 'visitor', oHead);
    skin.setAttachment(1, 'visitorLink', oLinked);
    skin.setAttachment(3, 'visitorClip', oClip);
    ownClip.setEndSlot(oData.findSlot('head'));
    skin.setAttachment(3, 'ownClip', ownClip);
    sk.findSlot('head').setAttachment(oHead);
    sk.findSlot('arm').setAttachment(oBent);
    sk.findSlot('extras').setAttachment(oClip);
    deform.setAttachment(oArm);
    check(oHead.getRefCount() === 2 && oClip.getEndSlot() === oData.findSlot('arm') &&
          ownClip.getEndSlot() === oData.findSlot('head'), 'attachments of the other data are taken');

    // Listeners set through one animation on a track entry of another: the listener's animation
    // goes while the entry plays on, and the entry goes while the listener's animation is collected.
    other.anim.setTrackCompleteListenerNative(state.setAnimation(3, idle, false), function () {});
    (function () {
        var visiting = new spine.SkeletonAnimation();
        visiting.initWithUUID('hero');
        visiting.setTrackCompleteListenerNative(other.state.setAnimation(0, 'idle', false), function () {});
    })();

    // A vertex effect that only the renderer keeps.
    (function () {
        var delegate = new spine.VertexEffectDelegate();
        delegate.initSwirlWithPow(40, 2);
        anim.setVertexEffectDelegate(delegate);
    })();

    // The other skeleton and its data go; so does the renderer over none.
    other.anim.destroy();
    spine.disposeSkeletonData('other');
    other = oData = osk = oSkin = oArmored = made = null;
    forceGC();
    check(oHead.getName() === 'head' && oHead.getRefCount() === 1 && sk.findSlot('head').getAttachment() === oHead &&
          oBent.getName() === 'bent' && sk.findSlot('arm').getAttachment() === oBent && oLinked.getParentMesh() === oArm &&
          deform.getAttachment() === oArm && oArm.getName() === 'arm',
          'attachments of the freed data live on where they are held');
    check(oClip.getEndSlot() === null && ownClip.getEndSlot() === null && clip.getEndSlot() === data.findSlot('arm'),
          'clipping attachments forget end slots of the freed data');
    // A slot was all that held the other data's weighted mesh: moving on frees it.
    sk.setSlotsToSetupPose();
    console.log('case freed visitor');
    check(oBent.getName() === undefined, 'an attachment that only a slot held goes when the slot moves on');
    sk.setSkin(armored);

    // The animation's attachment keys put the skeleton's own back; the visitors return each frame
    // (the linked mesh of the freed data gets the deform keys of its parent).
    tickFrames(4, function () {
        sk.findSlot('head').setAttachment(oHead);
        sk.findSlot('arm').setAttachment(oLinked);
        sk.findSlot('extras').setAttachment(oClip);
    }, function () {
        forceGC();
        check(oHead.getName() === 'head' && oLinked.getParentMesh() === oArm && deform.getAttachment() === oArm &&
              sk.getSkin() === armored, 'the skeleton poses and draws with them');
        fu.writeStringToFile('1', counterFile);
        __restartVM();
        check(true, 'the engine restarts while attachments of freed data are shown');
    });
} else {
    // A fresh engine: the same data loads and draws again.
    check(spine.retainSkeletonData('other') === undefined, 'after the restart the other data is gone');
    fu.writeStringToFile('2', counterFile);
    tickFrames(3, function () {}, function () {
        console.log('PASS spine foreign done');
        close();
    });
}
