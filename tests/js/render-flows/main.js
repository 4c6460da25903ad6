// Several render flows over one node tree, as a game that replaces its flow (or keeps two) has
// them: a node destroyed while another flow is current, slots taken again, a flow collected
// while its scene still lists its models, and nodes made after the current flow went.
require('render-kit.js');
var kit = renderKit;
var s = kit.screen();
var n = kit.nodes(16);
var red = kit.material(), green = kit.material(), blue = kit.material(), white = kit.material();

var flowA = new renderer.RenderFlow(s.dev, s.scene, s.forward);
var root = n.node(0, -1, 'root', 0, 0);
kit.sprite(n.node(1, 0, 'early', -20, -20), s.format, [0, 0, 8, 8], [255, 0, 0], red);
var doomed = n.node(2, 0, 'doomed', 0, 0);
var flowB = new renderer.RenderFlow(s.dev, s.scene, s.forward);

// One proxy per node: a second one on a live slot, or on a slot that is no integer, is refused.
var twin = new renderer.NodeProxy(0, 1, 'twin', 'twin');
check(!twin.isValid || twin.isValid() !== true, 'a second proxy on a live slot is refused');
var nowhere = new renderer.NodeProxy(NaN, NaN, 'nan', 'nan');
check(!nowhere.isValid || nowhere.isValid() !== true, 'a slot that is not a number is refused');
var half = new renderer.NodeProxy(0, 1.5, 'half', 'half');
check(!half.isValid || half.isValid() !== true, 'a slot that is no integer is refused');
twin = nowhere = half = null;

// A node destroyed while flow B is current leaves flow A, which registered it.
doomed.destroyImmediately();
doomed = null;
n.unit.opacity[0] = 250;
n.unit.dirty[0] |= kit.NEEDS_OPACITY;
jsb.garbageCollect();

var again, loner, late;
kit.frames([
    function () {
        flowA.render(root, 0.016);
        kit.expectColor(-16, -16, [255, 0, 0], 'a node of flow A drawn by flow A');
        // The slot of the destroyed node is taken again.
        again = n.node(2, 0, 'again', 10, -20);
        check(again.isValid(), 'a destroyed node\'s slot takes a new proxy');
        kit.sprite(again, s.format, [0, 0, 8, 8], [0, 255, 0], green);
        loner = n.node(3, -1, 'loner', 0, 0);  // a root of its own, registered with flow B
    },
    function () {
        flowA.render(root, 0.016);
        kit.expectColor(14, -16, [0, 255, 0], 'the new proxy in the reused slot');
        // Flow B goes: flow A is current again and takes over what B held.
        flowB = null;
        jsb.garbageCollect();
    },
    function () {
        late = n.node(4, 0, 'late', 10, 10);
        kit.sprite(late, s.format, [0, 0, 8, 8], [0, 0, 255], blue);
        n.unit.transform.set([-7, 9, 0], 3 * 10);
        n.unit.dirty[3] |= kit.NEEDS_LOCAL;
        flowA.render(root, 0.016);
        kit.expectColor(14, 14, [0, 0, 255], 'a node made after flow B went');
        check(n.unit.world[3 * 16 + 12] === -7 && n.unit.world[3 * 16 + 13] === 9,
              'a node flow B held is updated by flow A: ' + n.unit.world[3 * 16 + 12] + ', ' + n.unit.world[3 * 16 + 13]);
    },
    function () {
        // Flows collected while their scenes still list the models they made: by a forward
        // renderer never initialised, and with no forward renderer at all.
        var tree = n.node(5, -1, 'tree', 0, 0);
        kit.sprite(n.node(6, 5, 'leaf', 0, 0), s.format, [0, 0, 4, 4], [255, 255, 255], white);
        var idle = kit.screen({ uninitialised: true });
        var flowC = new renderer.RenderFlow(s.dev, idle.scene, idle.forward);
        flowC.render(tree, 0.016);
        var bare = new renderer.Scene();
        var flowD = new renderer.RenderFlow(s.dev, bare, null);
        flowD.render(tree, 0.016);
        var lost = new renderer.Scene();
        var flowE = new renderer.RenderFlow(s.dev, lost, null);
        flowE.render(tree, 0.016);
        flowC = flowD = flowE = lost = null;
        jsb.garbageCollect();
        idle.scene.reset();
        bare.reset();
        s.forward.render(bare, 0.016);
        s.forward.render(idle.scene, 0.016);
        check(true, 'scenes outlive the flows that listed models in them');
    },
    function () {
        flowA.render(root, 0.016);
        kit.expectColor(-16, -16, [255, 0, 0], 'flow A still draws its tree');
        kit.expectColor(14, 14, [0, 0, 255], 'and the node made late');
    }
], 'render flows done');
