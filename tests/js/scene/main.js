// Node memory shared with the native renderer, as a game builds it: a unit of node arrays in
// script, node proxies following the parent entries, frames of the render flow's passes, and
// the matrices, flags and assembler dirty words read back from the shared arrays.
var NEEDS_LOCAL = 0x4, NEEDS_OPACITY = 0x20, DRAW = 0x80;
var WORLD_UPDATED = 0x40000000, OPACITY_UPDATED = 0x80000000;

function makeUnit(pool, index, count) {
    var u = {
        header: new Uint16Array([0, 1]),
        slots: new Uint16Array(count * 2),
        dirty: new Uint32Array(count),
        transform: new Float32Array(count * 10),
        local: new Float32Array(count * 16),
        world: new Float32Array(count * 16),
        parent: new Uint32Array(count * 2),
        zOrder: new Int32Array(count),
        cullingMask: new Uint32Array(count),
        opacity: new Uint8Array(count),
        is3D: new Uint8Array(count),
        proxies: new Float64Array(count),
        skew: new Float32Array(count * 2)
    };
    for (var i = 0; i < count; i++) {
        u.slots[i * 2 + 1] = 1;
        u.transform.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
        u.local.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], i * 16);
        u.opacity[i] = 255;
        u.dirty[i] = NEEDS_LOCAL | NEEDS_OPACITY;
    }
    pool.updateCommonData(index, u.header, u.slots);
    pool.updateNodeData(index, u.dirty, u.transform, u.local, u.world, u.parent, u.zOrder,
                        u.cullingMask, u.opacity, u.is3D, u.proxies, u.skew);
    return u;
}

var pool = new renderer.NodeMemPool();
check(pool instanceof renderer.MemPool, 'NodeMemPool extends MemPool');
var unit = makeUnit(pool, 0, 4);
var flow = new renderer.RenderFlow(gfx.Device.getInstance(), null, null);

var nodes = [];
for (var i = 0; i < 3; i++) {
    nodes.push(new renderer.NodeProxy(0, i, 'id' + i, 'node' + i));
}
check(nodes[2].isValid(), 'a proxy of an existing entry is valid');
check(unit.parent[0] === 0xFFFFFFFF && unit.parent[1] === 0xFFFFFFFF, 'a new proxy has no parent entry');
check(unit.proxies[1] !== 0, 'the proxy wrote its address into the proxies entry');
var local = nodes[1].getLocalMatrix();
check(local.length === 16 && local[0] === 1 && local[5] === 1 && local[10] === 1 && local[15] === 1 &&
      local[1] === 0, 'getLocalMatrix of an identity entry');

// root <- node1 <- node2
nodes[0].notifyUpdateParent();
unit.parent.set([0, 0], 2);
nodes[1].notifyUpdateParent();
unit.parent.set([0, 1], 4);
nodes[2].notifyUpdateParent();

unit.transform.set([100, 50, 0, 0, 0, 0, 1, 2, 2, 1], 0);
unit.transform.set([10, 0, 0, 0, 0, 0, 1, 1, 1, 1], 10);
unit.transform.set([1, 2, 9, 0, 0, 0, 1, 1, 1, 5], 20);  // a 2D node: z and scale z ignored
unit.opacity[0] = 128;
unit.opacity[1] = 128;

var assembler = new renderer.AssemblerBase();
var assemblerDirty = new Uint32Array(1);
assembler.setDirty(assemblerDirty);
nodes[2].setAssembler(assembler);
check(!assembler.isDirty(1), 'a fresh dirty word is clean');

// Assemblers made by script subclasses: through `extends`, and through ctor on a plain object.
class TintAssembler extends renderer.AssemblerBase {}
var tint = new TintAssembler();
check(tint.setDirty(new Uint32Array([2])) === undefined && tint.isDirty(2), 'a script subclass has its native part');
var made = Object.create(renderer.AssemblerBase.prototype);
made.ctor();
made.setDirty(new Uint32Array([1]));
check(made.isDirty(1), 'ctor gives a plain object its native part');
nodes[0].setAssembler(made);

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 1) {
        flow.render(nodes[0], 0.016);
        var w = unit.world;
        check(w[32 + 12] === 100 + 2 * (10 + 1) && w[32 + 13] === 50 + 2 * 2 && w[32 + 14] === 0,
              'grandchild world translation: ' + [w[44], w[45], w[46]]);
        check(w[32 + 10] === 1, 'a 2D node keeps scale z 1');
        check((unit.dirty[2] & WORLD_UPDATED) !== 0 && (unit.dirty[2] & OPACITY_UPDATED) !== 0 &&
              (unit.dirty[2] & (NEEDS_LOCAL | NEEDS_OPACITY)) === 0, 'the passes set and clear the flags');
        unit.dirty[2] |= DRAW;
    } else if (frames === 2) {
        flow.render(nodes[0], 0.016, null);
        check((unit.dirty[2] & (WORLD_UPDATED | OPACITY_UPDATED)) === 0, 'updated flags cleared the next frame');
        check(assembler.isDirty(1) && (assemblerDirty[0] & 1) === 1, 'switching DRAW set the assembler dirty word');
        assembler.disableDirty(1);
        check(assemblerDirty[0] === 0, 'disableDirty clears the shared word');
    } else if (frames === 3) {
        // Misuse: reported by the bindings, nothing stored, the program goes on.
        flow.render(nodes[0]);
        pool.updateNodeData(1, unit.dirty, unit.transform, unit.local, unit.world, unit.parent, unit.zOrder,
                            unit.cullingMask, unit.opacity, unit.is3D, unit.proxies);
        pool.updateNodeData(1, unit.dirty, new Float32Array(3), unit.local, unit.world, unit.parent, unit.zOrder,
                            unit.cullingMask, unit.opacity, unit.is3D, unit.proxies, unit.skew);
        pool.updateCommonData(1, {}, unit.slots);
        var stray = new renderer.NodeProxy(0, 99, 'x', 'x');
        check(!stray.isValid || stray.isValid() === undefined, 'a proxy of no entry has no native object');
        nodes[1].setAssembler(new renderer.MemPool());
        flow.render(nodes[0], 0.016, {});
        var before = unit.world[32 + 12];
        unit.transform[10] = 20;
        unit.dirty[1] |= NEEDS_LOCAL;
        flow.render(nodes[0], 0.016);
        check(unit.world[32 + 12] === before + 20, 'the next frame still runs');
        nodes[2].destroyImmediately();
        check(nodes[2].isValid() === false, 'destroyImmediately leaves an invalid proxy');
        nodes[0].setName('root');
        nodes[0].disableVisit();
        nodes[0].enableVisit(true);
        nodes[0].switchTraverseToVisit();
        nodes[0].switchTraverseToRender();
        nodes[1].clearAssembler();
        pool.removeNodeData(3);
        pool.removeCommonData(3);
        flow.render(nodes[0], 0.016);
        check(true, 'frame 3 done');
    }
};
