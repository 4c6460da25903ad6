// Releasing skeleton data more often than the script retained it: the releases past the script's
// own are refused with a log line while a renderer or a shared frame cache still draws the asset,
// which goes with its last user.
var stageLib = require('spine-stage.js');
var stage = new stageLib.Stage();
var REFUSED = 'Spine: skeleton data "box" is released more often than it was retained; \\d+ renderers and frame caches still use it, the release is refused\\n';
stage.registerBox('box');                       // the registration's use
spine.retainSkeletonData('box');                // the script's own retain
var anim = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(anim, 'box');
stage.show(anim, 200, 200);
var cached = new spine.SkeletonCacheAnimation('box', true);
cached.setAnimation('move', true);
stage.show(cached, 200, 100);
var other = new spine.SkeletonCacheAnimation('box', true);
other.setAnimation('spin', true);

expectLog('the script releases its two uses', '', function () {
    spine.disposeSkeletonData('box');
    spine.disposeSkeletonData('box');
});
expectLog('further releases are refused', '(' + REFUSED + '){3}', function () {
    for (var i = 0; i < 3; i++) spine.disposeSkeletonData('box');
});
spine.SkeletonCacheMgr.getInstance().removeSkeletonCache('box');
anim.setAnimation(0, 'spin', true);
anim.updateWorldTransform();
stage.render(1 / 60);
check(stage.is(180, 200, stageLib.COLORS.red), 'the renderer still draws the asset: ' + stage.pixel(180, 200));
check(stage.is(180, 100, stageLib.COLORS.red), 'the cache player still draws the asset: ' + stage.pixel(180, 100));
other = null;
forceGC();
stage.closeAfter(5, function () {
    anim.destroy();
    cached.destroy();
    forceGC();
    check(spine.retainSkeletonData('box') === undefined, 'the asset goes with its last user');
    console.log('PASS spine dispose refused done');
});
