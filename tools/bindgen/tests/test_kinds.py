"""The kinds and keys the skeletal-animation bindings need: each as a small table in and the C++
it must give out, the schema's refusals, the refused pointer kinds, and the grouping of a large
table into several sources. tests/js/bindgen-kinds runs the same kinds through the real program."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402


def table(methods=(), static=(), properties=(), extra_classes=(), **keys):
    """A table of one class Node (namespace spine, like the runtime bindings) plus Bone and Color,
    which have script classes."""
    t = {
        "module": "pellum2dx_spine", "namespace": "spine", "source": "jsb_pellum2dx_spine_auto",
        "scriptNamespace": "spine", "includes": ["spine/spine.h"],
        "classes": [
            {"script": "Color", "native": "Color", "parent": None,
             "properties": [{"name": "r", "kind": "float"}]},
            {"script": "Bone", "native": "Bone", "parent": None, "methods": []},
            {"script": "Node", "native": "Node", "parent": None, "constructor": True, "finalizer": True,
             "methods": list(methods), "static": list(static), "properties": list(properties)},
        ] + list(extra_classes),
    }
    t.update(keys)
    return t


def source(t):
    return bindgen.generate(t)[1]


def body(src, name):
    start = src.index("static bool %s(se::State& s)" % name)
    return src[start:src.index("\nSE_BIND", start)]


def refused(t):
    try:
        bindgen.generate(t)
    except bindgen.TableError as err:
        return str(err)
    raise AssertionError("the table was accepted")


class NewKindsTest(unittest.TestCase):
    """One row per kind or key: (method entry, function body, texts the body must hold)."""

    CASES = [
        # 1. rooted wrappers
        ({"name": "getBone", "args": [], "ret": "rooted:Bone"}, "js_pellum2dx_spine_Node_getBone",
         ["auto* result = pellum2d::jsbinternal::addressOf(cobj->getBone());",
          "ok &= native_ptr_to_rooted_seval<spine::Bone>(result, &s.rval());",
          '"js_pellum2dx_spine_Node_getBone : Error processing arguments"']),
        # 2. Spine lists and strings, copied at call time; string results are not tested
        ({"name": "getBones", "args": [], "ret": "spine::Vector<Bone*>"}, "js_pellum2dx_spine_Node_getBones",
         ["ok &= spine_Vector_T_ptr_to_seval(cobj->getBones(), &s.rval());"]),
        ({"name": "setBones", "args": ["spine::Vector<Bone*>"]}, "js_pellum2dx_spine_Node_setBones",
         ["spine::Vector<spine::Bone*> arg0;", "ok &= seval_to_spine_Vector_T_ptr(args[0], &arg0);"]),
        ({"name": "getVertices", "args": [], "ret": "spine::Vector<float>"}, "js_pellum2dx_spine_Node_getVertices",
         ["ok &= spine_Vector_T_to_seval(cobj->getVertices(), &s.rval());"]),
        ({"name": "getTriangles", "args": [], "ret": "spine::Vector<unsigned short>"},
         "js_pellum2dx_spine_Node_getTriangles", ["spine_Vector_T_to_seval(cobj->getTriangles(), &s.rval())"]),
        ({"name": "setNames", "args": ["spine::Vector<String>"]}, "js_pellum2dx_spine_Node_setNames",
         ["spine::Vector<spine::String> arg0;", "seval_to_spine_Vector_String(args[0], &arg0)"]),
        ({"name": "setName", "args": ["spine::String"]}, "js_pellum2dx_spine_Node_setName",
         ["spine::String arg0;", "ok &= seval_to_spine_String(args[0], &arg0);", "cobj->setName(arg0);"]),
        ({"name": "getName", "args": [], "ret": "spine::String"}, "js_pellum2dx_spine_Node_getName",
         ["        spine_String_to_seval(cobj->getName(), &s.rval());\n        return true;"]),
        # 3. the address of a member, tied to its owner
        ({"name": "getColor", "args": [], "ret": "member:Color"}, "js_pellum2dx_spine_Node_getColor",
         ["static_assert(pellum2d::jsbinternal::isMemberResult<decltype((cobj->getColor()))>(),",
          "auto&& result = cobj->getColor();",
          "member_to_rooted_seval<spine::Color>(cobj, pellum2d::jsbinternal::addressOf(result), &s.rval())"]),
        # 4. a callback with objects
        ({"name": "setListener", "args": ["listener(rooted:Bone, string)"]}, "js_pellum2dx_spine_Node_setListener",
         ["std::function<void(spine::Bone*, const std::string&)> arg0;",
          "s.thisObject()->attachObject(args[0].toObject());",
          "se::Value arg0Func(args[0]);",
          "se::Value arg0This(s.thisObject());",
          "cbOk &= native_ptr_to_rooted_seval<spine::Bone>(result, &cbArgs[0]);",
          "call.invoke(arg0Func, arg0This, cbArgs, nullptr);"]),
        ({"name": "setCompare", "args": ["listener(string, string) -> int32 unroots this"]},
         "js_pellum2dx_spine_Node_setCompare",
         ["std::function<int32_t(const std::string&, const std::string&)> arg0;",
          "-> int32_t {", "call.unroot(arg0This);",
          '"lambda function : Error processing return value with type int\\n"']),
        ({"name": "setDone", "args": ["listener(object:Node keeps this)"]}, "js_pellum2dx_spine_Node_setDone",
         ["cbArgs[0].toObject()->attachObject(arg0This.toObject());"]),
        # 6. overloads mixing counts and defaulted trailing arguments
        ({"name": "setMix", "overloads": [
            {"args": ["Bone*", "Bone*", {"kind": "float", "default": "0"}]},
            {"args": ["string", "string", {"kind": "float", "default": "0"}]}]},
         "js_pellum2dx_spine_Node_setMix",
         ["if (argc >= 2 && argc <= 3) {", "if (!(argc <= 2 || seval_to_float(args[2], &arg2))) {",
          'SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);']),
        # 8. a non-null pointer and a bounded index: refused with the argument message
        ({"name": "attach", "args": ["Bone* refuse-null", "int32"], "bound": "arg1 < cobj->getCount()"},
         "js_pellum2dx_spine_Node_attach",
         ["ok = ok && arg0 != nullptr && pellum2d::jsbinternal::inBounds(arg1, cobj->getCount());",
          'SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_Node_attach : Error processing arguments");\n'
          "        cobj->attach(arg0, arg1);"]),
        # conditions on the receiver and the arguments, refused like a failed conversion; in an
        # overload they end the call once the list is chosen
        ({"name": "setTarget", "args": ["Bone*"], "check": "!arg0 || ownsBone(cobj, arg0)"},
         "js_pellum2dx_spine_Node_setTarget",
         ["ok = ok && (!arg0 || ownsBone(cobj, arg0));",
          'SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_Node_setTarget : Error processing arguments");\n'
          "        cobj->setTarget(arg0);"]),
        ({"name": "setSkin", "overloads": [{"args": ["Bone* refuse-null"], "check": ["a(cobj) || b(arg0)", "c(arg0)"]},
                                           {"args": ["spine::String"]}]},
         "js_pellum2dx_spine_Node_setSkin",
         ['SE_PRECONDITION2(arg0 != nullptr && (a(cobj) || b(arg0)) && c(arg0), false,'
          ' "js_pellum2dx_spine_Node_setSkin : Error processing arguments");']),
        # a free function in place of the native member, here one that may refuse
        ({"name": "dereference", "args": [], "via": "spine::giveBack", "refuses": True},
         "js_pellum2dx_spine_Node_dereference",
         ["ok &= spine::giveBack(cobj);",
          'SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_Node_dereference : Error processing arguments");']),
        ({"name": "grow", "args": ["int32"], "via": "spine::grow"}, "js_pellum2dx_spine_Node_grow",
         ["spine::grow(cobj, arg0);"]),
        # 9. kinds whose converters exist
        ({"name": "getBox", "args": [], "ret": "Rect"}, "js_pellum2dx_spine_Node_getBox",
         ["Rect_to_seval(static_cast<pellum2d::Rect>(cobj->getBox()), &s.rval())"]),
        ({"name": "getEdge", "args": [], "ret": "Vec4"}, "js_pellum2dx_spine_Node_getEdge", ["Vec4_to_seval("]),
        ({"name": "getInts", "args": [], "ret": "ints"}, "js_pellum2dx_spine_Node_getInts",
         ["std_vector_int_to_seval(cobj->getInts(), &s.rval())"]),
        ({"name": "getFloats", "args": [], "ret": "floats"}, "js_pellum2dx_spine_Node_getFloats",
         ["std_vector_float_to_seval(cobj->getFloats(), &s.rval())"]),
        ({"name": "getSize", "args": [], "ret": "int64"}, "js_pellum2dx_spine_Node_getSize",
         ["long_to_seval(static_cast<int64_t>(cobj->getSize()), &s.rval())"]),
        ({"name": "setColor4", "args": ["Color4B"]}, "js_pellum2dx_spine_Node_setColor4",
         ["pellum2d::Color4B arg0;", "seval_to_Color4B(args[0], &arg0)"]),
        ({"name": "setMap", "args": ["ValueMap"], "ret": "ValueMap"}, "js_pellum2dx_spine_Node_setMap",
         ["seval_to_pmvaluemap(args[0], &arg0)", "pmvaluemap_to_seval(cobj->setMap(arg0), &s.rval())"]),
        # 10. a binding name that differs from the script name
        ({"name": "setTrackCompleteListenerNative", "call": "setTrackCompleteListener",
          "binding": "setTrackCompleteListener", "args": ["int32"]},
         "js_pellum2dx_spine_Node_setTrackCompleteListener", ["cobj->setTrackCompleteListener(arg0);"]),
        # results of a class scripts cannot see, fields read as functions
        ({"name": "getAtlas", "args": [], "ret": "null:Atlas"}, "js_pellum2dx_spine_Node_getAtlas",
         ["(void)cobj->getAtlas();", "s.rval().setNull();"]),
        ({"name": "getAtlas", "args": [], "ret": "handle:Atlas"}, "js_pellum2dx_spine_Node_getAtlas",
         ["auto* result = cobj->getAtlas();", "native_ptr_to_handle_seval(result, &s.rval())"]),
        ({"name": "getTimeline", "field": "timeline", "args": [], "ret": "rooted:Bone"},
         "js_pellum2dx_spine_Node_getTimeline", ["auto* result = pellum2d::jsbinternal::addressOf(cobj->timeline);"]),
        ({"name": "setTimeline", "field": "timeline", "args": ["Bone*"]},
         "js_pellum2dx_spine_Node_setTimeline", ["cobj->timeline = arg0;"]),
        ({"name": "release", "args": [], "detach": "this"}, "js_pellum2dx_spine_Node_release",
         ["pellum2d::jsbinternal::detachScriptObject(cobj);\n        cobj->release();"]),
    ]

    def test_each_kind_and_key(self):
        for method, name, texts in self.CASES:
            with self.subTest(method=method["name"]):
                fn = body(source(table([method])), name)
                for text in texts:
                    self.assertIn(text, fn)

    def test_registration_uses_the_script_name_and_the_binding(self):
        src = source(table([{"name": "setTrackCompleteListenerNative", "call": "setTrackCompleteListener",
                             "args": []}], bindingNames="native"))
        self.assertIn('cls->defineFunction("setTrackCompleteListenerNative", '
                      "js_pellum2dx_spine_Node_setTrackCompleteListenerRegistry);", src)
        self.assertIn('"js_pellum2dx_spine_Node_setTrackCompleteListener : Invalid Native Object"', src)

    def test_create_always_makes_a_new_script_object(self):
        fn = body(source(table(static=[{"name": "create", "args": [], "ret": "new:Node"}])),
                  "js_pellum2dx_spine_Node_create")
        self.assertIn("native_ptr_to_new_seval<spine::Node>(result, __jsb_spine_Node_class, &s.rval())", fn)

    def test_member_of_a_static_function_has_no_owner(self):
        fn = body(source(table(static=[{"name": "white", "args": [], "ret": "member:Color"}])),
                  "js_pellum2dx_spine_Node_white")
        self.assertIn("member_to_rooted_seval<spine::Color>(nullptr,", fn)

    def test_properties_beyond_fields(self):
        src = source(table(properties=[
            {"name": "bone", "get": "rooted:Bone", "set": "Bone*"},
            {"name": "count", "kind": "int32", "getter": "getCount", "readonly": True},
            {"name": "_usage", "kind": "uint16 as Usage", "get": "uint16", "getter": "getUsage", "setter": "setUsage",
             "bindings": {"get": "prop_getUsage", "set": "prop_setUsage"}, "badValue": "Convert arg0 offset failed!"},
            {"name": "_format", "get": None, "set": "_nativeObj:Bone", "setter": "setFormat"},
        ]))
        self.assertIn("ok = native_ptr_to_rooted_seval<spine::Bone>(result, &s.rval());",
                      body(src, "js_pellum2dx_spine_Node_get_bone"))
        self.assertIn("cobj->bone = value;", body(src, "js_pellum2dx_spine_Node_set_bone"))
        self.assertIn('cls->defineProperty("count", js_pellum2dx_spine_Node_get_countRegistry, nullptr);', src)
        self.assertIn("int32_to_seval(static_cast<int32_t>(cobj->getCount()), &s.rval())", src)
        setter = body(src, "js_pellum2dx_spine_Node_prop_setUsage")
        self.assertIn('SE_PRECONDITION2(ok, false, "Convert arg0 offset failed!");', setter)
        self.assertIn("cobj->setUsage(static_cast<spine::Usage>(value));", setter)
        self.assertIn("uint32_to_seval(static_cast<uint16_t>(cobj->getUsage())",
                      body(src, "js_pellum2dx_spine_Node_prop_getUsage"))
        self.assertIn('cls->defineProperty("_format", nullptr, js_pellum2dx_spine_Node_set__formatRegistry);', src)
        self.assertIn("bool ok = seval_to_native_obj_property(s.args()[0], &value);",
                      body(src, "js_pellum2dx_spine_Node_set__format"))

    def test_finalizer_forms(self):
        empty = table()
        empty["classes"][2].update(constructor={"args": [], "nonref": True}, finalizer="empty")
        fin = body(source(empty), "js_spine_Node_finalize")
        self.assertNotIn("delete", fin)
        self.assertNotIn("release", fin)
        nonref = table()
        nonref["classes"][2].update(constructor=False, finalizer="nonref")
        self.assertIn("NonRefNativePtrCreatedByCtorMap::find", body(source(nonref), "js_spine_Node_finalize"))

    def test_constructor_of_a_ref_class_with_arguments(self):
        t = table()
        t["classes"][2]["constructor"] = {"args": ["string", "bool"]}
        ctor = body(source(t), "js_pellum2dx_spine_Node_constructor")
        self.assertIn("if (argc < 2) {", ctor)
        self.assertIn("new (std::nothrow) spine::Node(arg0, arg1);", ctor)
        self.assertNotIn("release", ctor)

    def test_lenient_constructor_reports_missing_arguments_as_bad_ones(self):
        t = table()
        t["classes"][2]["constructor"] = {"args": ["string", "bool"], "lenient": True}
        ctor = body(source(t), "js_pellum2dx_spine_Node_constructor")
        self.assertIn("bool ok = argc >= 2;", ctor)
        self.assertNotIn("wrong number of arguments", ctor)
        refused = ctor[ctor.index("if (!ok) {"):ctor.index("new (std::nothrow)")]
        self.assertIn('SE_LOGE("js_pellum2dx_spine_Node_constructor : Error processing arguments");', refused)
        self.assertIn('getProperty("_ctor", &ctorVal)', refused)
        self.assertIn("return false;", refused)

    def test_defaults_of_text_and_results_without_a_call(self):
        fn = body(source(table([{"name": "play", "args": [{"kind": "string", "default": "\"\""},
                                                          {"kind": "int32", "default": "-1"}]}])),
                  "js_pellum2dx_spine_Node_play")
        self.assertIn("if (argc <= 2) {", fn)
        self.assertIn('std::string arg0 = "";', fn)
        self.assertIn('SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);', fn)
        fn = body(source(table(static=[{"name": "make", "call": None, "args": [], "ret": "null:Atlas"}])),
                  "js_pellum2dx_spine_Node_make")
        self.assertIn("s.rval().setNull();", fn)


class HeldNativesTest(unittest.TestCase):
    """Native objects read from inside an argument (list elements, "_nativeObj") are looked at
    once after the body's last conversion, with its other object arguments, before the call:
    (table of Node with these members, body, lines that must come in this order)."""

    BONES = "spine::Vector<Bone*>"
    CASES = [
        # a method: after the receiver's second look, into ok, before the conversions' verdict
        (table([{"name": "setBones", "args": [BONES, "spine::String"]}]), "js_pellum2dx_spine_Node_setBones",
         ["ok &= seval_to_spine_Vector_T_ptr(args[0], &arg0);", "ok &= seval_to_spine_String(args[1], &arg1);",
          'SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_pellum2dx_spine_Node_setBones : Invalid Native Object");',
          "ok = ok && seval_held_natives_live();",
          'SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_Node_setBones : Error processing arguments");',
          "cobj->setBones(arg0, arg1);"]),
        # once, after the object arguments' own tests
        (table([{"name": "link", "args": [BONES, "Bone*", BONES]}]), "js_pellum2dx_spine_Node_link",
         ["ok = ok && seval_still_native_ptr(args[1], arg1) && seval_held_natives_live();",
          'SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_Node_link : Error processing arguments");',
          "cobj->link(arg0, arg1, arg2);"]),
        # a static function has no receiver to look at
        (table(static=[{"name": "count", "args": [BONES], "ret": "int32"}]), "js_pellum2dx_spine_Node_count",
         ["ok &= seval_to_spine_Vector_T_ptr(args[0], &arg0);", "ok = ok && seval_held_natives_live();",
          "spine::Node::count(arg0)"]),
        # an overload refuses at once
        (table([{"name": "put", "overloads": [{"args": ["int32"]}, {"args": [BONES]}]}]), "js_pellum2dx_spine_Node_put",
         ["if (!seval_to_spine_Vector_T_ptr(args[0], &arg0)) {",
          'SE_PRECONDITION2(seval_held_natives_live(), false, "js_pellum2dx_spine_Node_put : Error processing arguments");',
          "cobj->put(arg0);"]),
        # a setter reading "_nativeObj": its bad-value text
        (table(properties=[{"name": "_format", "get": None, "set": "_nativeObj:Bone", "setter": "setFormat",
                            "badValue": "Convert arg0 offset failed!"}]), "js_pellum2dx_spine_Node_set__format",
         ["bool ok = seval_to_native_obj_property(s.args()[0], &value);", "ok = ok && seval_held_natives_live();",
          'SE_PRECONDITION2(ok, false, "Convert arg0 offset failed!");', "cobj->setFormat(value);"]),
        # a constructor
        (table(extra_classes=[{"script": "Set", "native": "Set", "parent": None, "finalizer": True,
                               "constructor": {"args": [BONES], "nonref": True}}]), "js_pellum2dx_spine_Set_constructor",
         ["ok = ok && seval_to_spine_Vector_T_ptr(args[0], &arg0);", "ok = ok && seval_held_natives_live();",
          'SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_Set_constructor : Error processing arguments");',
          "new (std::nothrow) spine::Set(arg0)"]),
    ]

    def test_held_natives_are_looked_at_after_the_last_conversion(self):
        for t, name, lines in self.CASES:
            with self.subTest(body=name):
                fn = body(source(t), name)
                at = 0
                for line in lines:
                    found = fn.find(line, at)
                    self.assertGreaterEqual(found, 0, "%r not found after position %d in:\n%s" % (line, at, fn))
                    at = found + len(line)
                self.assertEqual(fn.count("seval_held_natives_live()"), 1, fn)

    def test_bodies_that_read_no_inner_natives_do_not_ask(self):
        src = source(table([{"name": "setBone", "args": ["Bone*", "spine::String"]},
                            {"name": "setNames", "args": ["spine::Vector<String>"]}]))
        self.assertNotIn("seval_held_natives_live", src)


class RefusalTest(unittest.TestCase):
    """What the generator refuses, with the table, class and key named."""

    def test_schema(self):
        cases = [
            (lambda t: t["classes"][2]["methods"].append({"name": "f", "args": [], "rett": "int32"}),
             'class Node, method "f": unknown key "rett" (did you mean "ret"?)'),
            (lambda t: t["classes"][2].update(finalizr=True),
             'class Node: unknown key "finalizr" (did you mean "finalizer"?)'),
            (lambda t: t.update(clases=[]), 'unknown key "clases"'),
            (lambda t: t["classes"][0]["properties"][0].update(feild="r"),
             'class Color, property "r": unknown key "feild" (did you mean "field"?)'),
            (lambda t: t["classes"][2]["methods"].append({"name": "f", "args": "int32"}),
             'method "f": "args" must be a list'),
            (lambda t: t["classes"][2].update(finalizer="sometimes"), '"finalizer" must be'),
            (lambda t: t["classes"][2]["methods"].append({"name": "f", "args": [], "overloads": []}),
             '"args" belongs in each overload'),
            (lambda t: t.pop("source"), 'lacks "source"'),
        ]
        for change, text in cases:
            with self.subTest(text=text):
                t = table()
                change(t)
                message = refused(t)
                self.assertIn(text, message)
                self.assertTrue(message.startswith("table pellum2dx_spine"), message)

    def test_pointer_kinds_need_a_script_class(self):
        cases = [
            ({"name": "f", "args": ["Atlas*"]}, "spine::Atlas has no script class"),
            ({"name": "f", "args": [], "ret": "rooted:Atlas"}, "spine::Atlas has no script class"),
            ({"name": "f", "args": [], "ret": "objects:Atlas"}, "spine::Atlas has no script class"),
            ({"name": "f", "args": ["spine::Vector<Atlas*>"]}, "spine::Atlas has no script class"),
            ({"name": "f", "args": [], "ret": "new:Bone2"}, "spine::Bone2 has no script class"),
            ({"name": "f", "args": ["listener(rooted:Atlas)"]}, "spine::Atlas has no script class"),
            ({"name": "f", "args": ["int32 refuse-null"]}, "only a pointer argument can refuse null"),
            ({"name": "f", "args": ["int32"], "bound": "arg3 < 2"}, '"bound" \'arg3 < 2\' must read'),
            ({"name": "f", "args": ["function(int32) -> bool"]}, "only a listener gives a result back"),
            ({"name": "f", "args": ["listener(int32) -> Bone"]}, "a callback result is one of"),
            ({"name": "f", "args": [], "ret": "spine::Vector<String> refuse-null"}, "only a pointer argument"),
        ]
        for method, text in cases:
            with self.subTest(method=method):
                self.assertIn(text, refused(table([method])))

    def test_marked_pointers_are_accepted(self):
        src = source(table([{"name": "f", "args": ["null:Atlas", "opaque:Atlas"]}], external=["Skin"]))
        self.assertIn("ok &= args[0].isNullOrUndefined();", src)
        self.assertIn("spine::Atlas* arg1 = nullptr;", src)
        self.assertIn("seval_to_native_ptr(args[1], &arg1)", src)
        source(table([{"name": "g", "args": ["Skin*"]}], external=["Skin"]))

    def test_two_functions_bound_under_one_name(self):
        t = table([{"name": "a", "call": "f", "args": []}, {"name": "b", "call": "f", "args": []}], bindingNames="native")
        self.assertIn("two functions are bound as f", refused(t))


class GroupingTest(unittest.TestCase):
    """A table larger than membersPerSource gives one source per group of classes, each with its
    own includes; the header and the register_all stay one."""

    def big_table(self):
        classes = []
        for i in range(5):
            classes.append({"script": "C%d" % i, "native": "C%d" % i, "parent": "C0" if i else None,
                            "methods": [{"name": "m%d" % k, "args": ["int32"]} for k in range(10)]})
        classes[3]["methods"].append({"name": "bones", "args": [], "ret": "spine::Vector<C0*>"})
        return {"module": "big", "namespace": "spine", "source": "jsb_big_auto", "membersPerSource": 25,
                "classes": classes}

    def test_sources_per_group(self):
        files = bindgen.generate_files(self.big_table())
        self.assertEqual(sorted(files), ["jsb_big_auto.cpp", "jsb_big_auto.h", "jsb_big_auto.part2/jsb_big_auto.cpp",
                                         "jsb_big_auto.part3/jsb_big_auto.cpp"])
        first, second, third = (files["jsb_big_auto.cpp"], files["jsb_big_auto.part2/jsb_big_auto.cpp"],
                                files["jsb_big_auto.part3/jsb_big_auto.cpp"])
        self.assertIn("bool js_register_big_C1(se::Object* obj)", first)
        self.assertIn("bool js_register_big_C3(se::Object* obj)", second)
        self.assertIn("jsb_spine_conversions.h", second)
        self.assertNotIn("jsb_spine_conversions.h", first + third)
        self.assertIn("bool register_all_big(se::Object* obj)", third)
        self.assertEqual(sum(text.count("se::Class* __jsb_spine_C") for text in (first, second, third)), 5)
        for text in (first, second, third):
            self.assertIn('#include "auto/jsb_big_auto.h"', text)

    def test_command_line_lists_and_writes_the_files(self):
        with tempfile.TemporaryDirectory() as out:
            path = os.path.join(out, "big.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(self.big_table(), f)
            listed = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "bindgen.py"),
                                     "--outputs", path], capture_output=True, text=True, check=True).stdout.split()
            subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "bindgen.py"), path,
                            os.path.join(out, "auto")], check=True)
            for name in listed:
                self.assertTrue(os.path.exists(os.path.join(out, "auto", name)), name)
            self.assertEqual(len(listed), 4)
            # A table that shrinks leaves no sources of groups it no longer has.
            smaller = self.big_table()
            smaller["membersPerSource"] = 1000
            with open(path, "w", encoding="utf-8") as f:
                json.dump(smaller, f)
            subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "bindgen.py"), path,
                            os.path.join(out, "auto")], check=True)
            self.assertEqual(sorted(os.listdir(os.path.join(out, "auto"))), ["jsb_big_auto.cpp", "jsb_big_auto.h"])

    def test_sibling_tables_bind_classes_for_each_other(self):
        with tempfile.TemporaryDirectory() as out:
            other = copy.deepcopy(self.big_table())
            with open(os.path.join(out, "big.json"), "w", encoding="utf-8") as f:
                json.dump(other, f)
            user = table([{"name": "f", "args": ["C2*"]}])
            user_path = os.path.join(out, "user.json")
            with open(user_path, "w", encoding="utf-8") as f:
                json.dump(user, f)
            self.assertIn("spine::C2", bindgen.sibling_classes(user_path))
            result = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "bindgen.py"),
                                     user_path, os.path.join(out, "auto")], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
