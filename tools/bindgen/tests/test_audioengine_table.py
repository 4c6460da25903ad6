"""The table features the audio classes use, checked on the real audioengine table: the `jsb`
namespace, optional arguments, script callbacks, member properties, script-owned plain objects
and the detaching of engine-owned ones."""

import copy
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402
from support import generate_real  # noqa: E402


def load():
    return bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", "audioengine.json"))


class AudioEngineTableTest(unittest.TestCase):
    def setUp(self):
        self.header, self.source = generate_real("audioengine")

    def body(self, name):
        start = self.source.index("static bool %s(se::State& s)" % name)
        return self.source[start:self.source.index("SE_BIND_", start)]

    def test_classes_go_on_jsb_under_the_native_names(self):
        self.assertIn('if (!obj->getProperty("jsb", &nsVal)', self.source)
        for native in ["AudioProfile", "AudioEngine"]:
            self.assertIn("extern se::Class* __jsb_pellum2d_%s_class;" % native, self.header)
            self.assertIn("JSBClassType::registerClass<pellum2d::%s>(cls);" % native, self.source)
        self.assertIn("bool register_all_audioengine(se::Object* obj);", self.header)

    def test_optional_arguments_keep_their_defaults_when_absent(self):
        body = self.body("js_audioengine_AudioEngine_play2d")
        self.assertIn("if (argc >= 1 && argc <= 4) {", body)
        self.assertIn("float arg2 = 1.0f;", body)
        self.assertIn("ok &= (argc <= 2 || seval_to_float(args[2], &arg2));", body)
        self.assertIn('"wrong number of arguments: %d, was expecting %d", (int)argc, 4);', body)

    def test_callbacks_root_the_function_and_accept_anything_else_as_none(self):
        body = self.body("js_audioengine_AudioEngine_setFinishCallback")
        self.assertIn("std::function<void(int32_t, const std::string&)> arg1;", body)
        self.assertIn("if (args[1].isObject() && args[1].toObject()->isFunction()) {", body)
        self.assertIn("std::make_shared<pellum2d::jsbinternal::HeldScriptFunction>(args[1].toObject());", body)
        self.assertIn("std_string_to_seval(p1, &cbArgs[1]);", body)
        preload = self.body("js_audioengine_AudioEngine_preload")
        self.assertIn('SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);', preload)

    def test_properties_check_the_object_and_the_new_value(self):
        setter = self.body("js_audioengine_AudioProfile_set_maxInstances")
        self.assertIn('"js_audioengine_AudioProfile_set_maxInstances : Invalid Native Object"', setter)
        self.assertIn('"js_audioengine_AudioProfile_set_maxInstances : Error processing new value"', setter)
        self.assertLess(setter.index("Error processing new value"), setter.index("cobj->maxInstances = value;"))
        self.assertIn('cls->defineProperty("minDelay", js_audioengine_AudioProfile_get_minDelayRegistry, '
                      'js_audioengine_AudioProfile_set_minDelayRegistry);', self.source)

    def test_script_made_profiles_are_owned_and_engine_ones_detached_at_end(self):
        ctor = self.body("js_audioengine_AudioProfile_constructor")
        self.assertIn("se::NonRefNativePtrCreatedByCtorMap::emplace(cobj);", ctor)
        finalize = self.body("js_pellum2d_AudioProfile_finalize")
        self.assertIn("NonRefNativePtrCreatedByCtorMap::find", finalize)
        self.assertNotIn("release()", finalize)
        end = self.body("js_audioengine_AudioEngine_end")
        # end() frees the default profile: its wrapper lets go of it first, one pointer.
        self.assertLess(end.index("detachScriptObject(pellum2d::AudioEngine::getDefaultProfile());"),
                        end.index("pellum2d::AudioEngine::end();"))

    def test_refusals(self):
        cases = [
            (lambda t: t["classes"][1]["static"][1].update(
                args=["string", {"kind": "bool", "default": "false"}, "float"]), "follows one with a default"),
            (lambda t: t["classes"][1]["static"][19].update(
                args=["int32", {"kind": "function(bool)", "default": "nullptr"}]), "cannot take a default"),
            (lambda t: t["classes"][1]["static"][19].update(args=["int32", "function(vec2)"]),
             "unknown kind 'vec2'"),
            (lambda t: t["classes"][0]["properties"][0].update(kind="quaternion"), "unknown kind 'quaternion'"),
            (lambda t: t["classes"][1]["static"][-1].update(detachEngineOwned="Nothing"),
             'static function "end": unknown key "detachEngineOwned"'),
        ]
        for mutate, text in cases:
            with self.subTest(text=text):
                table = copy.deepcopy(load())
                mutate(table)
                with self.assertRaises(bindgen.TableError) as caught:
                    generate_real("audioengine", table)
                self.assertIn(text, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
