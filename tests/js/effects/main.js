// The effect classes of `renderer` as a game uses them: an effect built from an effect asset,
// variants per renderable with their own states and properties, a property array the game keeps
// writing, the program library, and misuse that reports instead of throwing.
check(typeof renderer.EffectNative === 'function' && typeof renderer.EffectVariant === 'function' &&
      typeof renderer.ProgramLib === 'function' && typeof renderer.EffectBase === 'function',
      'the effect classes are installed');

var dev = gfx.Device.getInstance();
var lib = new renderer.ProgramLib(dev, [{
    id: 1, name: 'sprite',
    vert: 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
    frag: 'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }',
    defines: [{ name: 'USE_TEXTURE' }]
}]);
lib.define('sprite', '', '', []);  // already defined: a warning, the first template stays

function makeEffect() {
    var effect = new renderer.EffectNative();
    effect.init([{
        _name: 'main',
        _passes: [{
            _programName: 'sprite', _stage: 'transparent', _blend: true,
            _defines: { USE_TEXTURE: false },
            _properties: { u_color: { name: 'u_color', type: 16, value: new Float32Array([1, 1, 1, 1]) } }
        }]
    }]);
    return effect;
}

var effect = makeEffect();
var effectId = effect.self();
check(effect instanceof renderer.EffectBase, 'EffectNative extends EffectBase');
check(typeof effectId === 'number' && effectId === effect.self(), 'self() is a stable identity');
check(effect.getDefine('USE_TEXTURE') === false, 'defines of the asset read back');
check(effect.getProperty('u_missing') === null, 'a property no pass declares is null');

var variants = [];
for (var i = 0; i < 3; ++i) {
    var variant = new renderer.EffectVariant(effect);
    variant.updateHash(i);
    variants.push(variant);
}
variants[1].define('USE_TEXTURE', true);
check(variants[1].getDefine('USE_TEXTURE') === true && variants[0].getDefine('USE_TEXTURE') === false &&
      effect.getDefine('USE_TEXTURE') === false, 'a variant changes only itself');
check(variants[2].getEffect() === effect, 'a variant knows its effect');

// getPasses: the passes as wrapper objects, one per pass, the same wrapper each time.
var passes = variants[0].getPasses();
check(Array.isArray(passes) && passes.length === 1 && typeof passes[0] === 'object',
      'getPasses gives an array of pass wrappers: ' + passes);
check(variants[0].getPasses()[0] === passes[0], 'a pass keeps its wrapper');
check(effect.getPasses().length === 1 && effect.getPasses()[0] !== passes[0],
      'the effect\'s own passes are other passes');
check(new renderer.EffectNative().getPasses().length === 0, 'a new effect has no passes');
passes = null;

var copy = new renderer.EffectVariant();
copy.copy(variants[1]);
check(copy.getDefine('USE_TEXTURE') === true && copy.getEffect() === effect, 'a copy takes the overrides');

// Shared tint: the game writes it every frame; no further calls.
var tint = new Float32Array([1, 1, 1, 1]);
variants[0].setProperty('u_color', tint, -1, true);
variants[0].setProperty('u_color', new Float32Array([0, 0, 0, 1]), 0, false);
variants[0].setProperty('u_color', tint, -1, true);

// Misuse reports and returns undefined.
var broken = new renderer.EffectVariant(effect, 1);
check(broken.updateHash(1) === undefined, 'a variant made with bad arguments has no native object');
check(variants[0].setProperty('u_color', tint, 0) === undefined, 'setProperty needs four arguments');
check(variants[0].setProperty('u_color', [1, 2, 3, 4], -1, true) === undefined, 'a plain array is no float array');
variants[0].setBlend(true, 0x8006, 0x0302, 0x0303);
variants[0].setStencil();
variants[0].setDepth(true);
variants[0].setCullMode(0, 0);
variants[0].setStencilTest(false);
variants[0].setBlend(true, 0x8006, 0x0302, 0x0303, 0x8006, 1, 0, 0xFFFFFFFF, 7);  // no pass 7: a message

// The game lets go of its effect: the variants keep it alive.
effect = null;
jsb.garbageCollect();

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    tint[0] = (frames % 10) / 10;
    if (frames === 5) jsb.garbageCollect();
    if (frames === 10) {
        check(variants[2].getEffect().self() === effectId, 'the effect outlives its script owner while variants use it');
        check(variants[1].getDefine('USE_TEXTURE') === true, 'variant passes still read their parents');
        var fresh = makeEffect();
        fresh.copy(variants[0].getEffect());
        fresh.switchTechnique(5);  // out of range: ignored
        check(fresh.getDefine('USE_TEXTURE') === false, 'a copied effect keeps the first technique active');
        fresh.clear();
        check(fresh.getDefine('USE_TEXTURE') === null, 'a cleared effect has no passes');
    }
};
