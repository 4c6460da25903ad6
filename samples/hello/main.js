// The sample game: a small 2D scene drawn through the native renderer. Sprites loaded from the
// PNG files in res/ sit under one root node: a nine-slice panel, a checkerboard with a
// half-transparent red pane sliding over it, and striped cloth scrolling behind a rectangular
// mask. Logs the frame tick now and then, every touch, and the life cycle.
//
// The layout is in fractions of the screen, so any --size works; tests/js/hello_screenshot.py
// checks the colours at points of it: keep the two in step.
(function () {
    var hello = require('src/scene.js');

    var frames = 0;
    console.log('hello: started, OcClassName = ' + OcClassName + ', window ' + window.innerWidth + 'x' + window.innerHeight);

    var ratio = jsb.Device.getDevicePixelRatio();
    var W = window.innerWidth * ratio, H = window.innerHeight * ratio;
    var scene = new hello.Scene(W, H);
    var root = scene.root;

    // Where things go, in pixels from the bottom left.
    var layout = {
        panel: [0.05 * W, 0.05 * H, 0.95 * W, 0.45 * H],
        panelBorder: Math.max(4, Math.round(0.05 * Math.min(W, H))),
        checker: [0.08 * W, 0.55 * H, 0.42 * W, 0.92 * H],
        glass: [-0.08 * W, -0.1 * H, 0.08 * W, 0.1 * H],          // around its node
        glassAt: [0.34 * W, 0.735 * H],
        glassTravel: 0.04 * W,
        window: [0.58 * W, 0.6 * H, 0.92 * W, 0.88 * H],          // the mask
        cloth: [-0.3 * W, 0.52 * H, 0.3 * W, 0.96 * H],           // around its node
        clothAt: 0.75 * W,
        clothTravel: 0.1 * W,
        // Kept free for other drawables (the screenshot test checks no point there): a particle
        // emitter between the pictures and the panel, a label in the panel's lower half.
        emitterAt: [0.5 * W, 0.5 * H],
        labelAt: [0.5 * W, 0.15 * H]
    };

    // Motion follows the frame count, so that every run shows frame N the same way.
    function glassX(frame) { return layout.glassAt[0] + layout.glassTravel * Math.sin(frame * 0.05); }
    function clothX(frame) { return layout.clothAt + layout.clothTravel * Math.sin(frame * 0.03); }

    var textures = {};
    var names = ['checker', 'panel', 'glass', 'stripes', 'mask'];
    var pending = names.length;
    var glass = null, cloth = null;
    names.forEach(function (name) {
        scene.loadTexture('res/' + name + '.png', function (texture) {
            textures[name] = texture;
            if (--pending === 0) build();
        });
    });

    // The tree, in drawing order: panel, checkerboard, glass, then the masked window.
    function build() {
        for (var i = 0; i < names.length; i++) {
            if (!textures[names[i]]) return;
        }
        scene.addSlicedSprite(root, 'panel', layout.panel, textures.panel, 4, layout.panelBorder);
        scene.addSprite(root, 'checker', layout.checker, textures.checker);
        glass = scene.addSprite(root, 'glass', layout.glass, textures.glass);
        glass.setPosition(glassX(frames), layout.glassAt[1]);
        var mask = scene.addMask(root, 'window', layout.window, textures.mask);
        cloth = scene.addSprite(mask, 'cloth', layout.cloth, textures.stripes);
        cloth.setPosition(clothX(frames), 0);
        // Hooks: other drawables join the tree here, each as a node of its own made with
        // scene.addNode(root, name) at its layout position and drawn by its own assembler:
        // particles (an emitter at layout.emitterAt), text (a label at layout.labelAt).
        console.log('hello: scene ready at frame ' + frames);
    }

    function onFrame(ms) {
        frames++;
        if (glass) glass.setPosition(glassX(frames), layout.glassAt[1]);
        if (cloth) cloth.setPosition(clothX(frames), 0);
        scene.render(1 / 60);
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
    jsb.onResize = function (size) {
        console.log('hello: resized to ' + size.width + 'x' + size.height);
    };
})();
