// Vertex formats made by script, as a careless or hostile adapter makes them: component counts
// and attribute counts GL cannot feed are refused at once (and draw nothing, without allocating),
// and a new format per sprite draws like one shared format.
require('render-kit.js');
var kit = renderKit;
var s = kit.world(64);
var n = s.nodes, flow = s.flow, root = s.root;

function layout(num) {
    return [{ name: 'a_position', type: kit.GL_FLOAT, num: num },
            { name: 'a_uv0', type: kit.GL_FLOAT, num: 2 },
            { name: 'a_color', type: kit.GL_UNSIGNED_BYTE, num: 4, normalize: true }];
}
var many = [];
for (var i = 0; i < 20; i++) many.push({ name: 'a_extra' + i, type: kit.GL_FLOAT, num: 4 });

// Each refused format draws nothing where it is used: a sprite of it at (-28 + 8k, -28).
var refused = [layout(1000000), layout(20000), layout(Math.pow(2, 28)), layout(Math.pow(2, 30)), layout(1e9), many];
refused.forEach(function (elements, k) {
    var format = new gfx.VertexFormatNative(elements);
    kit.sprite(n.node(1 + k, 0, 'refused' + k, -28 + 8 * k, -28), format, [0, 0, 6, 6], [255, 0, 0], kit.material());
});

// Forty sprites, each with a format of its own of the same layout, one material: one buffer.
var shared = kit.material();
for (i = 0; i < 40; i++) {
    kit.sprite(n.node(10 + i, 0, 'own' + i, -28 + (i % 8) * 7, 0 + Math.floor(i / 8) * 5), kit.format(),
               [0, 0, 5, 4], [0, 255, 0], shared);
}

kit.frames([
    function () {
        flow.render(root, 0.016);
    },
    function () {
        flow.render(root, 0.016);
        for (var k = 0; k < refused.length; k++) {
            kit.expectColor(-25 + 8 * k, -25, [0, 0, 0], 'nothing drawn with refused format ' + k);
        }
        kit.expectColor(-26, 2, [0, 255, 0], 'the first sprite with a format of its own');
        kit.expectColor(-28 + 7 * 7 + 2, 22, [0, 255, 0], 'the last one');
    }
], 'vertex formats done');
