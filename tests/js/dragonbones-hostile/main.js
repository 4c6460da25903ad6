// Every member of every `dragonBones` class called the wrong way: with receivers of another
// class or none, with argument counts it does not take, and with values that convert to nothing
// it expects; properties read from strangers and given nonsense. Each call reports (or does what
// its values mean), nothing throws into the script, the program does not crash, and the frames
// after the storm still draw.
(function () {
var db = require('src/dragonbones.js');
var armatures = db.inWindow();
var scene = armatures.scene;
var factory = armatures.factory;
var files = jsb.FileUtils.getInstance();

// A texture made here, so that everything is ready at once.
var page = new gfx.Texture2D();
page.init(gfx.Device.getInstance(), { width: 64, height: 64, glInternalFormat: 0x1908, glFormat: 0x1908,
    glType: 0x1401, minFilter: 0, magFilter: 0, mipFilter: -1, images: [new Uint8Array(64 * 64 * 4).fill(255)] });
var texture = new middleware.Texture2D();
texture.setNativeTexture(page);
texture.setPixelsWide(64);
texture.setPixelsHigh(64);

var data = factory.parseDragonBonesData(files.getStringFromFile('res/robot.json'), 'robot');
var atlas = factory.parseTextureAtlasData(files.getStringFromFile('res/robot_atlas.json'), texture, 'robot');
var node = armatures.addArmature(scene.root, 'robot', 'robot', 'robot');
var display = node.display;
var armature = display.armature();
var animation = armature.getAnimation();
var state = animation.play('idle');
var cachedNode = armatures.addCachedArmature(scene.root, 'cached', 'robot', 'robot', 'robot');
cachedNode.display.playAnimation('idle', 0);

// One object of every class there is a way to reach.
var samples = {
    BaseObject: armature, TransformObject: armature.getBone('arm'), Slot: armature.getSlot('s_arm'),
    AttachUtilBase: new dragonBones.RealTimeAttachUtil(), RealTimeAttachUtil: new dragonBones.RealTimeAttachUtil(),
    Matrix: armature.getBone('arm').getGlobalTransformMatrix(),
    BoundingBoxData: new dragonBones.RectangleBoundingBoxData(), PolygonBoundingBoxData: new dragonBones.PolygonBoundingBoxData(),
    Transform: armature.getBone('arm').getGlobal(), Animation: animation, TextureData: atlas.getTexture('red'),
    PMTextureData: atlas.getTexture('green'), BaseFactory: factory, PMFactory: factory, WorldClock: factory.getClock(),
    TextureAtlasData: atlas, PMArmatureDisplay: display, AnimationState: state, BoneData: data.getArmature('robot').getBone('arm'),
    EllipseBoundingBoxData: new dragonBones.EllipseBoundingBoxData(), ArmatureData: data.getArmature('robot'),
    PMTextureAtlasData: atlas, PMSlot: armature.getSlot('s_body'), Armature: armature, Bone: armature.getBone('hand'),
    UserData: null, RectangleBoundingBoxData: new dragonBones.RectangleBoundingBoxData(),
    CacheModeAttachUtil: new dragonBones.CacheModeAttachUtil(), ArmatureCacheMgr: dragonBones.ArmatureCacheMgr.getInstance(),
    SkinData: data.getArmature('robot').getSkin('default'), EventObject: null, SlotData: data.getArmature('robot').getSlot('s_arm'),
    DragonBonesData: data, AnimationData: data.getArmature('robot').getAnimation('wave'),
    PMArmatureCacheDisplay: cachedNode.display
};
var names = Object.keys(dragonBones);
check(names.length === 35, 'the namespace holds its 35 classes');
var instances = names.map(function (n) { return samples[n]; }).filter(function (o) { return o; });

// Values no conversion but text and flags takes, one of each kind.
var garbage = [undefined, null, {}, 'text', NaN, -1, 1e12, [1, 'a'], true, function () {}, texture, page];
function junk(count, offset) {
    var out = [];
    for (var i = 0; i < count; i++) out.push(garbage[(i + offset) % garbage.length]);
    return out;
}

var calls = 0, thrown = 0;
function attempt(fn, self, args) {
    calls++;
    try {
        fn.apply(self, args);
    } catch (e) {
        thrown++;
        console.log('FAIL ' + e);
    }
}

names.forEach(function (name, c) {
    var cls = dragonBones[name];
    var own = samples[name];
    var stranger = instances[(c * 7 + 3) % instances.length];
    var receivers = [{}, Object.create(cls.prototype), stranger === own ? armature.getBone('root') : stranger];
    // Functions on the prototype: strange receivers with any counts, the class's own object
    // with too many arguments or with objects where numbers and objects of a class are wanted.
    Object.getOwnPropertyNames(cls.prototype).forEach(function (member) {
        var desc = Object.getOwnPropertyDescriptor(cls.prototype, member);
        if (member === 'constructor') return;
        if (desc.get || desc.set) {
            receivers.forEach(function (r) {
                attempt(function () { return this[member]; }, r, []);
                attempt(function (v) { this[member] = v; }, r, [1]);
            });
            if (own && desc.set) {
                [{}, NaN, [1]].forEach(function (v) { attempt(function () { this[member] = v; }, own, []); });
            }
            return;
        }
        if (typeof desc.value !== 'function') return;
        receivers.forEach(function (r, k) {
            for (var n = 0; n < 4; n++) attempt(desc.value, r, junk(n, n + k));
        });
        if (own) {
            attempt(desc.value, own, junk(12, c));
            for (var n = 1; n < 4; n++) attempt(desc.value, own, junk(n, 2));
        }
    });
    // Static functions: too many arguments and objects where numbers are wanted.
    Object.getOwnPropertyNames(cls).forEach(function (member) {
        if (typeof cls[member] !== 'function' || ['length', 'name', 'prototype', 'extend'].indexOf(member) >= 0) return;
        attempt(cls[member], cls, junk(12, 1));
        for (var n = 1; n < 4; n++) attempt(cls[member], undefined, junk(n, 2));
    });
    // Constructors, where there are, with any arguments; called without new.
    for (var n = 0; n < 5; n++) attempt(function () { return new cls(junk(n, 3)[0], junk(n, 4)[1], junk(n, 5)[2], junk(n, 6)[3]); }, null, []);
    attempt(cls, {}, junk(2, 1));
});
check(thrown === 0, 'none of ' + calls + ' calls threw into the script');

// The frames after the storm still run and draw.
var frames = 0;
function onFrame() {
    scene.render(1 / 60);
    if (++frames === 20) {
        forceGC();
        console.log('PASS dragonbones hostile done after ' + calls + ' calls');
        close();
        return;
    }
    requestAnimationFrame(onFrame);
}
requestAnimationFrame(onFrame);
})();
