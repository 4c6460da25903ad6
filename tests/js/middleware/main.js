// The `middleware` namespace as a game uses it: the shared manager driven each frame, managers
// of its own, module identifiers, textures for skeleton data holding a GPU texture, and misuse
// that reports instead of throwing, including calls on the wrapper of a destroyed manager.
check(typeof middleware.MiddlewareManager === 'function' && typeof middleware.Texture2D === 'function',
      'the middleware classes are installed');

var manager = middleware.MiddlewareManager.getInstance();
check(manager === middleware.MiddlewareManager.getInstance(), 'getInstance gives one script object');
var own = new middleware.MiddlewareManager();
check(own !== manager, 'a constructed manager is a separate one');

var first = middleware.MiddlewareManager.generateModuleID();
var second = middleware.MiddlewareManager.generateModuleID();
check(first === 1 && second === 2, 'module identifiers count from 1: ' + first + ', ' + second);

// A texture as the skeleton data of a game would get it.
var dev = gfx.Device.getInstance();
var page = new gfx.Texture2D();
page.init(dev, { width: 4, height: 4, glInternalFormat: 0x1908, glFormat: 0x1908, glType: 0x1401,
                 minFilter: 1, magFilter: 1, mipFilter: -1, images: [new Uint8Array(64)] });
var tex = new middleware.Texture2D();
tex.setPixelsWide(4);
tex.setPixelsHigh(4);
tex.setRealTextureIndex(12);
tex.setNativeTexture(page);
check(tex.getPixelsWide() === 4 && tex.getPixelsHigh() === 4 && tex.getRealTextureIndex() === 12,
      'a texture keeps its size and index');
check(tex.getNativeTexture() === page, 'and gives back the GPU texture it holds');
var asked = [];
tex.setTexParamCallback(function (index, minFilter, magFilter, wrapS, wrapT) {
    asked.push([this === tex, index, minFilter, magFilter, wrapS, wrapT]);
});
check(tex.setTexParameters({ minFilter: 0x2601 }) === undefined && asked.length === 0,
      'scripts cannot hand texture parameters to native code');
check(tex.setPixelsWide('wide') === undefined && tex.getPixelsWide() === 4, 'a bad size is refused');
check(tex.setNativeTexture(own) === undefined && tex.getNativeTexture() === page,
      'an object of another class is no GPU texture');

var frames = 0;
requestAnimationFrame(function frame() {
    frames++;
    manager.update(1 / 60);
    manager.render(1 / 60);
    own.update(1 / 60);
    own.render(1 / 60);
    if (frames === 3) {
        middleware.MiddlewareManager.destroyInstance();
        check(manager.render(0) === undefined && manager.update(0) === undefined,
              'the wrapper of a destroyed manager reports instead of crashing');
        var fresh = middleware.MiddlewareManager.getInstance();
        check(fresh !== manager, 'after destroyInstance getInstance wraps a new manager');
        own.update(0);
        check(true, 'a constructed manager survives destroyInstance of the shared one');
        fresh.update(0);
        fresh.render(0);
        tex.setTexParamCallback(null);
        tex.setNativeTexture(null);
        check(tex.getNativeTexture() === null, 'a texture lets go of its GPU texture');
        return;
    }
    requestAnimationFrame(frame);
});
