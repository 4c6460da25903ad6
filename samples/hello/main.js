// The sample game: a small 2D scene drawn through the native renderer. Sprites loaded from the
// PNG files in res/ sit under one root node: a nine-slice panel, a checkerboard with a
// half-transparent red pane sliding over it, striped cloth scrolling behind a rectangular
// mask, sparks of a particle emitter circling between the pictures and the panel, a text
// label on the panel, and on the panel a Spine skeleton walking and waving (res/hopper.*, made by
// res/make_skeleton.py) beside a copy of it played from recorded frames. Logs the frame tick now
// and then, every touch, and the life cycle.
//
// The layout is in fractions of the screen, so any --size works; tests/js/hello_screenshot.py
// checks the colours at points of it: keep the two in step.
(function () {
    var hello = require('src/scene.js');
    var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';   // Debian's fonts-dejavu-core
    var LABEL_COLOR = [20, 30, 90, 255];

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
        labelAt: [0.5 * W, 0.15 * H],
        // Two skeletons standing on the panel's upper half, 0.15 h tall: one animated in real
        // time, one played from its frame cache.
        skeletonAt: [0.25 * W, 0.27 * H],
        cachedAt: [0.75 * W, 0.27 * H],
        skeletonScale: 0.15 * H / 100
    };

    // Motion follows the frame count, so that every run shows frame N the same way.
    function glassX(frame) { return layout.glassAt[0] + layout.glassTravel * Math.sin(frame * 0.05); }
    function clothX(frame) { return layout.clothAt + layout.clothTravel * Math.sin(frame * 0.03); }

    var textures = {};
    var names = ['checker', 'panel', 'glass', 'stripes', 'mask', 'hopper'];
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
        var label = scene.addLabel(root, 'label', 'Hello, pellum2d', FONT, 8 * ratio, 10 * ratio, LABEL_COLOR);
        label.setPosition(layout.labelAt[0], layout.labelAt[1]);
        addSkeletons(textures.hopper);
        // Other drawables join the tree here, each as a node of its own made with
        // scene.addNode(root, name) at its layout position and drawn by its own assembler. The
        // sparks at layout.emitterAt need no picture and are made at start-up (below).
        console.log('hello: scene ready at frame ' + frames);
    }

    // The skeleton asset is registered once by uuid with its atlas page; both skeletons use it.
    // The real-time one walks (track 0) and waves (track 1, an IK constraint moves the arm) at
    // once; the cached one plays the walk from frames recorded at 1/60 s.
    function addSkeletons(pageTexture) {
        var files = jsb.FileUtils.getInstance();
        var page = new middleware.Texture2D();
        page.setPixelsWide(pageTexture.pixelWidth);
        page.setPixelsHigh(pageTexture.pixelHeight);
        page.setNativeTexture(pageTexture);
        var data = spine.initSkeletonData('hopper', files.getStringFromFile('res/hopper.json'),
                                          files.getStringFromFile('res/hopper.atlas'), { 'hopper.png': page },
                                          layout.skeletonScale);
        if (!data) {
            console.log('hello: the skeleton could not be loaded');
            return;
        }
        var hopper = new spine.SkeletonAnimation();
        spine.initSkeletonRenderer(hopper, 'hopper');
        hopper.setMix('walk', 'wave', 0.2);
        hopper.setAnimation(0, 'walk', true);
        hopper.setAnimation(1, 'wave', true);
        scene.addSkeleton(root, 'hopper', hopper, layout.skeletonAt[0], layout.skeletonAt[1]);
        var copy = new spine.SkeletonCacheAnimation('hopper', true);
        copy.setAnimation('walk', true);
        scene.addSkeleton(root, 'hopper-cached', copy, layout.cachedAt[0], layout.cachedAt[1]);
        // However late the page arrived, frame N shows the same pose: both catch up with the
        // frames already drawn, one refresh at a time, as if they had played since the first.
        for (var i = 0; i < frames; i++) {
            hopper.update(1 / 60);
            copy.update(1 / 60);
        }
    }

    // Sparks circling a point between the pictures and the panel: a radius-mode particle
    // emitter whose quads the middleware manager writes into the node's custom assembler while
    // the render flow draws the frame. They fade from yellow to a transparent red. It needs no
    // picture, so it starts with the first frame; nothing in it is random (the emission angle
    // turns with the frame count instead), so every run shows frame N the same way.
    function sparksAngle(frame) { return (frame * 47) % 360; }
    function addSparks() {
        var room = Math.min(0.05 * H, 0.08 * W);
        var node = scene.addNode(root, 'sparks');
        node.setPosition(layout.emitterAt[0], layout.emitterAt[1]);
        node.setAssembler(new renderer.CustomAssembler());
        var sparks = new middleware.ParticleSimulator();
        sparks.emitterMode = 1;
        sparks.emissionRate = 40;
        sparks.totalParticles = 80;
        sparks.life = 1.5;
        sparks.startRadius = 0.6 * room;
        sparks.endRadius = 0.3 * room;
        sparks.rotatePerS = 120;
        sparks.startSize = 0.25 * room;
        sparks.endSize = 0.1 * room;
        sparks.setStartColor(255, 220, 90, 255);
        sparks.setStartColorVar(0, 0, 0, 0);
        sparks.setEndColor(255, 80, 40, 0);
        sparks.setEndColorVar(0, 0, 0, 0);
        sparks.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);
        sparks.bindNodeProxy(node._proxy);
        sparks.setEffect(scene.materialFor(scene.whiteTexture));
        sparks.reset();
        sparks.onEnable();
        return sparks;
    }
    var sparks = addSparks();

    function onFrame(ms) {
        frames++;
        if (glass) glass.setPosition(glassX(frames), layout.glassAt[1]);
        if (cloth) cloth.setPosition(clothX(frames), 0);
        sparks.angle = sparksAngle(frames);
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
