// The sample game: logs the frame tick now and then, every touch, and the life cycle.
(function () {
    var frames = 0;
    console.log('hello: started, OcClassName = ' + OcClassName + ', window ' + window.innerWidth + 'x' + window.innerHeight);

    function onFrame(ms) {
        frames++;
        if (frames === 1 || frames % 60 === 0) console.log('hello: frame ' + frames + ' at ' + ms.toFixed(1) + ' ms');
        requestAnimationFrame(onFrame);
    }
    requestAnimationFrame(onFrame);

    function logTouches(kind) {
        return function (touches) {
            for (var i = 0; i < touches.length; i++) {
                var t = touches[i];
                console.log('hello: ' + kind + ' #' + t.identifier + ' at ' + t.pageX + ',' + t.pageY);
            }
        };
    }
    jsb.onTouchStart = logTouches('touch start');
    jsb.onTouchMove = logTouches('touch move');
    jsb.onTouchEnd = logTouches('touch end');
    jsb.onTouchCancel = logTouches('touch cancel');
    jsb.onPause = function () { console.log('hello: paused'); };
    jsb.onResume = function () { console.log('hello: resumed'); };
    jsb.onResize = function (size) { console.log('hello: resized to ' + size.width + 'x' + size.height); };
})();
