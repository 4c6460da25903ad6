// DragonBones armatures in the sample's scene (src/scene.js): the shader and material they draw
// with (their textures go to the effect property "texture", their vertices stay in node space and
// the node's world matrix places them), atlases loaded from a description and its PNG into a
// middleware texture, and armature nodes drawn by a real-time or a cached armature display
// through a custom assembler. `require` of this file gives { Armatures: Armatures, inWindow: inWindow }.
(function () {
'use strict';

var TEXTURE_2D_PROPERTY = 29;
var GL = { SRC_ALPHA: 0x0302, ONE_MINUS_SRC_ALPHA: 0x0303, ONE: 1 };

var hello = require('src/scene.js');
var VERTEX_SHADER = hello.NODE_SPACE_VERTEX_SHADER;
var FRAGMENT_SHADER = [
    'precision mediump float;',
    'uniform sampler2D texture;',
    'varying vec2 v_uv;',
    'varying vec4 v_color;',
    'void main() {',
    '    gl_FragColor = texture2D(texture, v_uv) * v_color;',
    '}'
].join('\n');

function Armatures(scene) {
    this.scene = scene;
    this.factory = dragonBones.PMFactory.getInstance();
    this._nextHash = 1000;
    this._nextTextureIndex = 1;
    scene.forward.getProgramLib().define('dragonbones', VERTEX_SHADER, FRAGMENT_SHADER, []);
    this.effect = new renderer.EffectNative();
    this.effect.init([{
        _name: 'dragonbones',
        _passes: [{
            // Both faces: a mesh's triangles wind either way once its y axis is flipped.
            _programName: 'dragonbones', _stage: 'opaque', _cullMode: 0,
            _blend: true, _blendSrc: GL.SRC_ALPHA, _blendDst: GL.ONE_MINUS_SRC_ALPHA,
            _blendSrcAlpha: GL.ONE, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA,
            _depthTest: false, _depthWrite: false,
            _properties: { texture: { name: 'texture', type: TEXTURE_2D_PROPERTY, value: scene.whiteTexture } }
        }]
    }]);
}

// The template material of one armature node: the displays copy it per texture and blend mode.
Armatures.prototype.material = function () {
    var variant = new renderer.EffectVariant(this.effect);
    variant.updateHash(this._nextHash++);
    return variant;
};

// The atlas description at path (its image beside it) over a middleware texture, stored under
// name; callback(atlas) once the picture is loaded, callback(null) when something is missing.
Armatures.prototype.loadAtlas = function (path, name, callback) {
    var files = jsb.FileUtils.getInstance();
    var description = files.getStringFromFile(path);
    var parsed = null;
    try { parsed = JSON.parse(description); } catch (e) { parsed = null; }
    if (!parsed || typeof parsed.imagePath !== 'string') {
        callback(null);
        return;
    }
    var folder = path.lastIndexOf('/') >= 0 ? path.substring(0, path.lastIndexOf('/') + 1) : '';
    var self = this;
    this.scene.loadTexture(folder + parsed.imagePath, function (gpuTexture) {
        if (!gpuTexture) {
            callback(null);
            return;
        }
        var texture = new middleware.Texture2D();
        texture.setNativeTexture(gpuTexture);
        texture.setPixelsWide(gpuTexture.pixelWidth);
        texture.setPixelsHigh(gpuTexture.pixelHeight);
        texture.setRealTextureIndex(self._nextTextureIndex++);
        texture.gpuTexture = gpuTexture;
        callback(self.factory.parseTextureAtlasData(description, texture, name), texture);
    });
};

// A node for an armature display under parent: drawn by a custom assembler with a template
// material of its own.
Armatures.prototype._addNode = function (parent, name, display) {
    var node = this.scene.addNode(parent, name);
    node.setAssembler(new renderer.CustomAssembler());
    display.bindNodeProxy(node._proxy);
    display.setEffect(this.material());
    node.display = display;
    return node;
};

// A node showing a real-time armature of the stored data (null when the armature is unknown).
Armatures.prototype.addArmature = function (parent, name, armatureName, dataName, atlasName) {
    var display = this.factory.buildArmatureDisplay(armatureName, dataName || '', '', atlasName || '');
    return display ? this._addNode(parent, name, display) : null;
};

// A node showing an armature played from the frame cache shared by its data name.
Armatures.prototype.addCachedArmature = function (parent, name, armatureName, dataName, atlasName) {
    var display = new dragonBones.PMArmatureCacheDisplay(armatureName, dataName, atlasName, true);
    return display.armature() ? this._addNode(parent, name, display) : null;
};

// Armatures of a new scene that fills the window.
function inWindow() {
    var ratio = jsb.Device.getDevicePixelRatio();
    return new Armatures(new hello.Scene(window.innerWidth * ratio, window.innerHeight * ratio));
}

return { Armatures: Armatures, inWindow: inWindow };
})();
