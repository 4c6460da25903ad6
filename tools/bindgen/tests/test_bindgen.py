"""The bindings generator: a small table in, the expected C++ out, and clear refusals of
tables it cannot turn into bindings."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
BINDGEN = os.path.join(os.path.dirname(HERE), "bindgen.py")
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402
from support import generate_real  # noqa: E402


def read(name):
    with open(os.path.join(FIXTURES, name), "r", encoding="utf-8") as f:
        return f.read()


class GoldenOutputTest(unittest.TestCase):
    def setUp(self):
        self.table = bindgen.load_table(os.path.join(FIXTURES, "mini.json"))

    def test_header_and_source_match_the_expected_files(self):
        header, source = bindgen.generate(self.table)
        self.assertEqual(header, read("mini_expected.h"))
        self.assertEqual(source, read("mini_expected.cpp"))

    def test_command_line_writes_both_files_and_keeps_unchanged_ones(self):
        with tempfile.TemporaryDirectory() as out:
            args = [sys.executable, BINDGEN, os.path.join(FIXTURES, "mini.json"), out]
            subprocess.run(args, check=True)
            header = os.path.join(out, "jsb_demo_auto.h")
            with open(header, encoding="utf-8") as f:
                self.assertEqual(f.read(), read("mini_expected.h"))
            os.utime(header, (1, 1))
            subprocess.run(args, check=True)
            self.assertEqual(os.stat(header).st_mtime, 1)  # not rewritten

    def test_command_line_reports_a_bad_table(self):
        with tempfile.TemporaryDirectory() as out:
            bad = os.path.join(out, "bad.json")
            with open(bad, "w", encoding="utf-8") as f:
                f.write("{not json")
            result = subprocess.run([sys.executable, BINDGEN, bad, out],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("bindgen:", result.stderr)
            self.assertEqual(os.listdir(out), ["bad.json"])


class OptionsOutputTest(unittest.TestCase):
    """Optional arguments, list and value results, overloaded and plain-object constructors."""

    def setUp(self):
        self.table = bindgen.load_table(os.path.join(FIXTURES, "options.json"))

    def test_header_and_source_match_the_expected_files(self):
        header, source = bindgen.generate(self.table)
        self.assertEqual(header, read("options_expected.h"))
        self.assertEqual(source, read("options_expected.cpp"))

    def test_refusals(self):
        def method(t, i=0):
            return t["classes"][0]["methods"][i]
        cases = [
            (lambda t: method(t)["args"].append("int32"), "without default follows"),
            (lambda t: method(t)["args"].__setitem__(0, {"kind": "unconvertible:Foo", "default": "x"}),
             "cannot take a default"),
            (lambda t: method(t)["args"].__setitem__(1, {"default": "1"}), 'argument 1: lacks "kind"'),
            (lambda t: t["classes"][1]["constructor"]["overloads"][1].update(
                args=[{"kind": "bool", "default": "false"}]), "overload cannot take defaults"),
            (lambda t: t["classes"][0]["constructor"].update(
                args=[{"kind": "bool", "default": "false"}]), "constructor cannot take defaults"),
            (lambda t: t["classes"][0].update(constructor={"args": []}), "unknown constructor form"),
        ]
        for mutate, text in cases:
            with self.subTest(text=text):
                table = copy.deepcopy(self.table)
                mutate(table)
                with self.assertRaises(bindgen.TableError) as caught:
                    bindgen.generate(table)
                self.assertIn(text, str(caught.exception))


class TableErrorTest(unittest.TestCase):
    def setUp(self):
        self.table = bindgen.load_table(os.path.join(FIXTURES, "mini.json"))

    def expect_error(self, mutate, text):
        table = copy.deepcopy(self.table)
        mutate(table)
        with self.assertRaises(bindgen.TableError) as caught:
            bindgen.generate(table)
        self.assertIn(text, str(caught.exception))

    def test_refusals(self):
        cases = [
            (lambda t: t["classes"][0]["methods"][0].update(args=["quaternion"]),
             "unknown kind 'quaternion'"),
            (lambda t: t["classes"][0]["methods"][0].update(ret="tuple"), "unknown kind 'tuple'"),
            (lambda t: t["classes"].reverse(), "must come before it"),
            (lambda t: t["classes"].append(copy.deepcopy(t["classes"][0])), "appears twice"),
            (lambda t: t["classes"][0]["methods"][3]["overloads"][0].update(args=["TextureSubImage"]),
             "cannot take part in an overload"),
            (lambda t: t["classes"][0]["static"][1].update(detachClass="Widget"),
             'static function "shutdown": unknown key "detachClass" (did you mean "detach"?)'),
            (lambda t: t.pop("namespace"), "namespace"),
        ]
        for mutate, text in cases:
            with self.subTest(text=text):
                self.expect_error(mutate, text)


def feature_table():
    """Checked constructors with arguments, script subclasses, typed arrays, pointers to classes
    scripts cannot make yet, refusing calls and matrix results."""
    return {
        "module": "demo", "namespace": "pellum2d::demo", "source": "jsb_demo_auto",
        "includes": ["demo/PMPool.h"],
        "classes": [
            {"script": "Base", "native": "Base", "parent": None, "constructor": True,
             "finalizer": True, "extend": True,
             "methods": [{"name": "share", "args": ["typedarray"], "refuses": True}]},
            {"script": "Pool", "native": "Pool", "parent": None, "constructor": True, "finalizer": True,
             "properties": [{"name": "keeper", "set": "Node*", "refusedIf": "declines(cobj, value)"}],
             "methods": [{"name": "matrix", "args": [], "ret": "Mat4*"},
                         {"name": "setListener", "args": ["attached function(int32, uint32)"]},
                         {"name": "keep", "args": ["Node*"], "refusedIf": "declines(cobj, arg0)"}]},
            {"script": "Node", "native": "Node", "parent": None,
             "constructor": {"args": ["size", "string"], "check": "isValid"}, "finalizer": True,
             "methods": [{"name": "draw",
                          "args": ["Node*", "float", {"kind": "null:Camera", "default": "nullptr"}]}]},
            {"script": "Hand", "native": "Hand", "parent": None, "constructor": {"manual": True},
             "finalizer": True, "methods": []},
        ],
    }


def body(source, name):
    """The text of one generated function, from its signature to SE_BIND_..."""
    start = source.index("static bool %s(se::State& s)" % name)
    return source[start:source.index("\nSE_BIND", start)]


class FeatureTest(unittest.TestCase):
    def setUp(self):
        self.header, self.source = bindgen.generate(feature_table())

    def test_constructor_arguments_and_validity_check(self):
        ctor = body(self.source, "js_demo_Node_constructor")
        self.assertIn("if (argc < 2) {", ctor)
        self.assertIn("was expecting %d\", (int)argc, 2);", ctor)
        self.assertIn("ok = ok && seval_to_size(args[0], &arg0);", ctor)
        self.assertIn("new (std::nothrow) pellum2d::demo::Node(arg0, arg1);", ctor)
        self.assertIn("if (cobj != nullptr && !cobj->isValid()) {\n        cobj->release();", ctor)
        self.assertIn("SE_BIND_CTOR(js_demo_Node_constructor", self.source)
        self.assertIn('"js_demo_Node_constructor : Error processing arguments"', ctor)

    def test_hand_written_constructor_is_only_registered(self):
        self.assertIn("bool js_demo_Hand_constructor(se::State& s);\n"
                      "SE_BIND_CTOR(js_demo_Hand_constructor, __jsb_pellum2d_demo_Hand_class, "
                      "js_pellum2d_demo_Hand_finalize)", self.source)
        self.assertNotIn("static bool js_demo_Hand_constructor", self.source)
        self.assertIn('se::Class::create("Hand", obj, nullptr, js_demo_Hand_constructorRegistry)', self.source)

    def test_script_subclasses_get_ctor_and_extend(self):
        self.assertIn("SE_BIND_SUB_CLS_CTOR(js_demo_Base_ctor, __jsb_pellum2d_demo_Base_class, "
                      "js_pellum2d_demo_Base_finalize)", self.source)
        self.assertIn('cls->defineFunction("ctor", js_demo_Base_ctorRegistry);', self.source)
        self.assertIn('jsb_set_extend_property("demo", "Base");', self.source)
        self.assertIn('#include "manual/jsb_global.h"', self.source)
        self.assertNotIn('jsb_set_extend_property("demo", "Pool")', self.source)

    def test_typed_arrays_and_refusing_calls(self):
        share = body(self.source, "js_demo_Base_share")
        self.assertIn("args[0].toObject()->isTypedArray()", share)
        self.assertIn("ok &= cobj->share(arg0);", share)
        self.assertEqual(share.count('"js_demo_Base_share : Error processing arguments"'), 2)

    def test_refusals_worded_by_the_native_side_change_nothing_and_report_no_argument_error(self):
        cases = [("js_demo_Pool_keep", "arg0", "cobj->keep(arg0);"),
                 ("js_demo_Pool_set_keeper", "value", "cobj->keeper = value;")]
        for name, var, assign in cases:
            with self.subTest(name=name):
                fn = body(self.source, name)
                refusal = fn.index("if (declines(cobj, %s)) {" % var)
                self.assertRegex(fn[refusal:], r"^if \(declines\(cobj, %s\)\) \{\n\s*return true;\n\s*\}" % var)
                self.assertLess(fn.index("Error processing"), refusal)
                self.assertLess(refusal, fn.index(assign))
                self.assertEqual(fn.count("Error processing"), 1)

    def test_arguments_that_may_be_left_out(self):
        draw = body(self.source, "js_demo_Node_draw")
        self.assertIn("if (argc >= 2 && argc <= 3) {", draw)
        self.assertIn("ok &= (argc <= 2 || args[2].isNullOrUndefined());", draw)
        self.assertIn("ok &= seval_to_native_ptr(args[0], &arg0);", draw)
        self.assertIn("was expecting %d\", (int)argc, 3);", draw)

    def test_callbacks_called_on_their_owner(self):
        listener = body(self.source, "js_demo_Pool_setListener")
        self.assertIn("std::function<void(int32_t, uint32_t)> arg0;", listener)
        # The owner's script object keeps the function (the callback roots it only when the
        # adapter cannot attach it); the receiver is held without a root.
        self.assertIn("se::Value arg0Func = pellum2d::jsbinternal::keepFunction(s.thisObject(), args[0].toObject());",
                      listener)
        self.assertIn("se::Value arg0This(s.thisObject());", listener)
        self.assertNotIn("root", listener)
        self.assertIn("int32_to_seval(p0, &cbArgs[0]);", listener)
        self.assertIn("uint32_to_seval(p1, &cbArgs[1]);", listener)
        self.assertIn("callAttachedFunction(arg0Func, arg0This, cbArgs);", listener)
        self.assertIn("cobj->setListener(arg0);", listener)
        self.assertIn('#include "manual/jsb_script_function.h"', self.source)

    def test_matrix_results_fail_on_null(self):
        self.assertIn("ok &= result != nullptr && Mat4_to_seval(*result, &s.rval());",
                      body(self.source, "js_demo_Pool_matrix"))

    def test_refusals(self):
        def with_change(change):
            table = feature_table()
            change(table)
            return table
        cases = [
            (lambda t: t["classes"][0]["methods"][0].update(ret="bool"), "refusing call has no result"),
            (lambda t: t["classes"][1].update(extend=True, constructor=False), "extend needs"),
            (lambda t: t["classes"][2].update(constructor={"args": [{"kind": "size", "default": "0"}],
                                                          "check": "isValid"}), "cannot take defaults"),
            (lambda t: t["classes"][2].update(constructor={"args": ["TextureSubImage"], "check": "isValid"}),
             "TextureSubImage"),
            (lambda t: t["classes"][1]["methods"][1].update(args=["attached function(Node)"]),
             "unknown kind 'Node'"),
            (lambda t: t["classes"][3]["methods"].append({"name": "made", "manual": True, "refusedIf": "no()"}),
             "written by hand takes no \"refusedIf\""),
            (lambda t: t["classes"][1]["methods"].append({"name": "mixed", "overloads": [{"args": []}],
                                                          "refusedIf": "no()"}),
             "overloads takes no \"refusedIf\""),
        ]
        for change, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(bindgen.TableError) as caught:
                    bindgen.generate(with_change(change))
                self.assertIn(text, str(caught.exception))


class ConventionTest(unittest.TestCase):
    """Properties every generated body must have, checked on the real gfx table."""

    def setUp(self):
        self.header, self.source = generate_real("gfx")

    def test_every_method_checks_its_native_object_and_count(self):
        self.assertIn('"js_gfx_IndexBuffer_setCount : Invalid Native Object"', self.source)
        self.assertIn('"js_gfx_IndexBuffer_setCount : Error processing arguments"', self.source)
        self.assertIn("SE_BIND_FUNC(js_gfx_IndexBuffer_setCount)", self.source)
        # Static functions have no native this to check.
        self.assertNotIn("js_gfx_DeviceGraphics_getInstance : Invalid Native Object", self.source)

    def test_class_globals_are_named_after_the_native_classes(self):
        for native in ["GraphicsHandle", "RenderTarget", "RenderBuffer", "VertexBuffer",
                       "DeviceGraphics", "Texture", "Program", "Texture2D", "IndexBuffer",
                       "FrameBuffer"]:
            self.assertIn("extern se::Class* __jsb_pellum2d_renderer_%s_class;" % native, self.header)
            self.assertIn("extern se::Object* __jsb_pellum2d_renderer_%s_proto;" % native, self.header)
            self.assertIn("bool js_register_gfx_%s(se::Object* obj);" % native, self.header)

    def test_the_device_has_neither_constructor_nor_finalizer(self):
        self.assertIn('se::Class::create("Device", obj, nullptr, nullptr)', self.source)
        self.assertNotIn("js_pellum2d_renderer_DeviceGraphics_finalize", self.source)
        self.assertNotIn("js_gfx_Texture_constructor", self.source)


class CanvasTableTest(unittest.TestCase):
    """The canvas table: a lenient plain (non-Ref) constructor, optional trailing arguments,
    byte-buffer arguments, size results and no register_all of its own."""

    def setUp(self):
        self.header, self.source = generate_real("canvas")

    def body(self, name):
        start = self.source.index("static bool %s(se::State& s)" % name)
        return self.source[start:self.source.index("SE_BIND_", start)]

    def test_plain_objects_belong_to_the_script_object_only_when_a_constructor_made_them(self):
        ctor = self.body("js_engine_CanvasRenderingContext2D_constructor")
        self.assertIn("bool ok = argc >= 2;", ctor)
        self.assertIn("new (std::nothrow) pellum2d::CanvasRenderingContext2D(arg0, arg1);", ctor)
        self.assertIn("se::NonRefNativePtrCreatedByCtorMap::emplace(cobj);", ctor)
        self.assertIn('"js_engine_CanvasRenderingContext2D_constructor : Error processing arguments"', ctor)
        # Bad arguments print only the argument error; the script's _ctor runs either way.
        self.assertNotIn("SE_PRECONDITION2", ctor)
        self.assertGreater(ctor.index('"_ctor"'), ctor.index("Error processing arguments"))
        fin = self.body("js_pellum2d_CanvasRenderingContext2D_finalize")
        self.assertIn("NonRefNativePtrCreatedByCtorMap::find", fin)
        self.assertIn("delete static_cast<pellum2d::CanvasRenderingContext2D*>", fin)
        self.assertNotIn("release()", fin)

    def test_optional_arguments_buffers_and_sizes(self):
        text = self.body("js_engine_CanvasRenderingContext2D_fillText")
        self.assertIn("if (argc >= 3 && argc <= 4) {", text)
        self.assertIn("float arg3 = -1.0f;", text)
        self.assertIn("ok &= (argc <= 3 || seval_to_float(args[3], &arg3));", text)
        self.assertIn("was expecting %d\", (int)argc, 4);", text)
        self.assertIn("ok &= seval_to_Data(args[0], &arg0);",
                      self.body("js_engine_CanvasRenderingContext2D__fillImageData"))
        self.assertIn("Size_to_seval(static_cast<pellum2d::Size>(cobj->measureText(arg0))",
                      self.body("js_engine_CanvasRenderingContext2D_measureText"))
        self.assertIn("native_ptr_to_seval<pellum2d::CanvasGradient>(result, __jsb_pellum2d_CanvasGradient_class",
                      self.body("js_engine_CanvasRenderingContext2D_createLinearGradient"))

    def test_the_table_binds_every_canvas_member_with_its_argument_count(self):
        table = bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", "canvas.json"))
        counts = {cls["script"]: {m["name"]: len(m["args"]) for m in cls["methods"]}
                  for cls in table["classes"]}
        self.assertEqual(counts["CanvasGradient"], {"addColorStop": 2})
        expected = dict.fromkeys(["restore", "save", "beginPath", "closePath", "stroke", "fill"], 0)
        expected.update(dict.fromkeys(["moveTo", "lineTo", "translate", "scale"], 2))
        expected.update(dict.fromkeys(["rect", "fillRect", "clearRect", "createLinearGradient"], 4))
        expected.update(dict.fromkeys(["transform", "setTransform"], 6))
        expected.update({"rotate": 1, "setPremultiply": 1, "measureText": 1, "fillText": 4, "strokeText": 4,
                         "_fillImageData": 5})
        self.assertEqual(counts["CanvasRenderingContext2D"], expected)

    def test_no_register_all_of_its_own(self):
        self.assertNotIn("register_all_engine", self.header + self.source)
        self.assertIn("bool js_register_engine_CanvasGradient(se::Object* obj);", self.header)
        self.assertIn("bool js_register_engine_CanvasRenderingContext2D(se::Object* obj);", self.header)


class EngineTableTest(unittest.TestCase):
    """jsb.Device and jsb.FileUtils from the engine table: the eleven static device queries in
    order, the file service's members with the hand-written ones registered in their places."""

    def setUp(self):
        self.header, self.source = generate_real("engine")

    def test_device_statics_in_order(self):
        names = [m["name"] for m in bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", "engine.json"))
                 ["classes"][0]["static"]]
        self.assertEqual(names, ["getDevicePixelRatio", "setAccelerometerEnabled", "setAccelerometerInterval",
                                 "vibrate", "setKeepScreenOn", "getNetworkType", "getBatteryLevel",
                                 "getDeviceRotation", "getDPI", "getSafeAreaEdge", "getDeviceModel"])
        self.assertIn('se::Class::create("Device", obj, nullptr, nullptr)', self.source)
        self.assertIn("Vec4_to_seval(static_cast<pellum2d::Vec4>(pellum2d::Device::getSafeAreaEdge()), &s.rval())",
                      self.source)

    def test_file_service_members(self):
        self.assertEqual(self.source.count('    cls->defineFunction("'), 42)
        self.assertIn("bool js_engine_FileUtils_getValueMapFromData(se::State& s);\n"
                      "SE_BIND_FUNC(js_engine_FileUtils_getValueMapFromData)", self.source)
        self.assertIn('cls->defineStaticFunction("setDelegate", js_engine_FileUtils_setDelegateRegistry);',
                      self.source)
        self.assertIn("ok &= long_to_seval(static_cast<int64_t>(cobj->getFileSize(arg0)), &s.rval());", self.source)
        fin = self.source[self.source.index("static bool js_pellum2d_FileUtils_finalize"):]
        self.assertIn("NonRefNativePtrCreatedByCtorMap::find", fin[:400])
        add = self.source[self.source.index("static bool js_engine_FileUtils_addSearchPath"):]
        self.assertIn("if (argc >= 1 && argc <= 2) {", add)
        self.assertIn("was expecting %d\", (int)argc, 2);", add)


if __name__ == "__main__":
    unittest.main()
