"""The particle table: the emitter class on `middleware` with its properties and functions in
order, the split getter/setter kind of totalParticles, and callbacks kept by the receiver."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402
from support import generate_real  # noqa: E402

PROPERTIES = ["positionType", "emissionRate", "totalParticles", "duration", "emitterMode",
              "life", "lifeVar", "startSize", "startSizeVar", "endSize", "endSizeVar", "startSpin",
              "startSpinVar", "endSpin", "endSpinVar", "angle", "angleVar", "speed", "speedVar",
              "radialAccel", "radialAccelVar", "tangentialAccel", "tangentialAccelVar",
              "rotationIsDir", "startRadius", "startRadiusVar", "endRadius", "endRadiusVar",
              "rotatePerS", "rotatePerSVar", "aspectRatio"]
FUNCTIONS = {"setGravity": 3, "render": 1, "setSourcePos": 3, "onEnable": 0, "setEffect": 1,
             "setPosVar": 3, "setEndColorVar": 4, "getParticleCount": 0, "setStartColorVar": 4,
             "emitParticle": 1, "stop": 0, "update": 1, "active": 0, "updateUVs": 1,
             "setStartColor": 4, "reset": 0, "onDisable": 0, "bindNodeProxy": 1, "setEndColor": 4,
             "setFinishedCallback": 1, "setStopCallback": 1}


def body(source, name):
    start = source.index("static bool %s(se::State& s)" % name)
    return source[start:source.index("\nSE_BIND", start)]


class ParticleTableTest(unittest.TestCase):
    def setUp(self):
        self.table = bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", "pellum2dx_particle.json"))
        self.header, self.source = generate_real("pellum2dx_particle")

    def test_members_in_order(self):
        cls = self.table["classes"][0]
        self.assertEqual([p["name"] for p in cls["properties"]], PROPERTIES)
        self.assertEqual([m["name"] for m in cls["methods"]], list(FUNCTIONS))
        self.assertEqual({m["name"]: len(m.get("args", [])) for m in cls["methods"]}, FUNCTIONS)

    def test_names_and_registration(self):
        self.assertIn("bool register_all_pellum2dx_particle(se::Object* obj);", self.header)
        self.assertIn("extern se::Class* __jsb_pellum2d_ParticleSimulator_class;", self.header)
        self.assertIn('obj->getProperty("middleware", &nsVal)', self.source)
        self.assertIn('jsb_set_extend_property("middleware", "ParticleSimulator");', self.source)
        self.assertIn('cls->defineFunction("ctor", js_pellum2dx_particle_ParticleSimulator_ctorRegistry);',
                      self.source)

    def test_total_particles_reads_the_low_32_bits(self):
        get = body(self.source, "js_pellum2dx_particle_ParticleSimulator_get_totalParticles")
        self.assertIn("uint32_to_seval(static_cast<uint32_t>(cobj->totalParticles)", get)
        put = body(self.source, "js_pellum2dx_particle_ParticleSimulator_set_totalParticles")
        self.assertIn("seval_to_size(s.args()[0], &value)", put)

    def test_callbacks_are_attached_to_the_receiver_and_called_with_it(self):
        setter = body(self.source, "js_pellum2dx_particle_ParticleSimulator_setFinishedCallback")
        self.assertIn("keepFunction(s.thisObject(), args[0].toObject());", setter)
        self.assertIn("callAttachedFunction(arg0Func, arg0This, cbArgs)", setter)
        self.assertNotIn("HeldScriptFunction", setter)
        self.assertIn("cobj->setFinishedCallback(arg0);", setter)


if __name__ == "__main__":
    unittest.main()
