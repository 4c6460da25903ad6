#!/usr/bin/env python3
"""Script-binding generator: turns one module table (JSON) into the C++ of that module's
generated bindings, a header and a source file named after the table's "source".

Every bound function follows the engine's calling convention: native `this` check, exact
argument count (or overload selection), argument conversion with the seval_to_* helpers,
the native call, result conversion, and the fixed error texts. The build runs this script;
its output is never edited by hand.

Usage: bindgen.py TABLE.json OUTPUT_DIR

Table: {"module", "namespace" (native, e.g. "pellum2d::renderer"), "source" (output file
stem), "includes" (native headers), "classes": [...]}, classes in registration order (a base
before its subclasses). A class: {"script" name, "native" name, "parent" (native name or null),
"constructor", "finalizer", "extend", "methods", "static"}.
"constructor": true (no arguments) or {"args": [...], "check": native validity method}: at
least that many arguments are read; a constructed object failing the check is given back and
the constructor reports its arguments. "finalizer": true or "release" (Ref classes: the
finalizer releases) or "delete" (plain classes: the constructor records the object and the
finalizer deletes what a script constructor made). "extend": true adds the "ctor" function
for script subclasses and the script-side `extend`.
A function: {"name" (script name), "call" (native name when it differs; null: nothing to
call), "args" (argument kinds), "optional" (how many trailing arguments may be left out; they
keep their initial values), "refuses" (the native call returns false when it refuses its
arguments), "ret" (result kind), "detach" (native class whose script objects lose their native
object before the call)} or {"name", "overloads": [{"args", "ret"}]}.
Argument kinds: the keys of SCALAR_ARGS and RECORD_ARGS, "TextureSubImage", "<Native>*",
"typedarray" (the script typed array itself, as se::Object*), "null:<Native>" (a pointer to a
class scripts cannot make yet: only null and undefined convert);
"<kind> as <Native enum>" casts the converted value. Result kinds: the keys of
SCALAR_RESULTS, "object:<Native>" (class found from the object), "object!:<Native>" (that
class), "Mat4*" (a matrix pointer, null failing), or none.
"""

import json
import os
import sys

# Scalar argument kinds: C++ type, initial value, conversion helper.
SCALAR_ARGS = {
    "int8": ("int8_t", "0", "seval_to_int8"),
    "uint8": ("uint8_t", "0", "seval_to_uint8"),
    "int32": ("int32_t", "0", "seval_to_int32"),
    "uint16": ("uint16_t", "0", "seval_to_uint16"),
    "uint32": ("uint32_t", "0", "seval_to_uint32"),
    "size": ("size_t", "0", "seval_to_size"),
    "bool": ("bool", "false", "seval_to_boolean"),
    "float": ("float", "0", "seval_to_float"),
    "double": ("double", "0", "seval_to_double"),
    "string": ("std::string", None, "seval_to_std_string"),
    "cstring": ("std::string", None, "seval_to_std_string"),
}

# Option records read from one script object; the record starts from its native defaults.
RECORD_ARGS = {
    "TextureOptions": ("pellum2d::renderer::Texture::Options", "seval_to_TextureOptions"),
    "TextureImageOption": ("pellum2d::renderer::Texture::ImageOption", "seval_to_TextureImageOption"),
}

# Result kinds: C++ type the result is cast to, conversion helper.
SCALAR_RESULTS = {
    "int32": ("int32_t", "int32_to_seval"),
    "uint32": ("uint32_t", "uint32_to_seval"),
    "int16": ("uint16_t", "int16_to_seval"),
    "uint8": ("uint8_t", "uint8_to_seval"),
    "bool": ("bool", "boolean_to_seval"),
    "float": ("float", "float_to_seval"),
    "double": ("double", "double_to_seval"),
    "string": ("std::string", "std_string_to_seval"),
}


# Emitted once into a source whose table has a call that frees native objects ("detach").
DETACH_HELPER = [
    "namespace {",
    "",
    "// Cuts every script object of cls loose from its native object (private data and map",
    "// entry), so that later calls on it report an invalid native object instead of reaching",
    "// freed memory.",
    "void detachScriptObjects(se::Class* cls)",
    "{",
    "    auto* map = se::NativePtrToObjectMap::instance();",
    "    if (map == nullptr || cls == nullptr) {",
    "        return;",
    "    }",
    "    std::vector<std::pair<void*, se::Object*>> found;",
    "    for (const auto& entry : *map) {",
    "        if (entry.second->_getClass() == cls) {",
    "            found.emplace_back(entry.first, entry.second);",
    "        }",
    "    }",
    "    for (const auto& entry : found) {",
    "        se::NativePtrToObjectMap::erase(entry.first);",
    "        entry.second->clearPrivateData(false);",
    "        // The map entry held the object's creation reference.",
    "        entry.second->decRef();",
    "    }",
    "}",
    "",
    "} // namespace",
]


class TableError(Exception):
    """A table that cannot be turned into bindings."""


class Generator:
    def __init__(self, table):
        self.table = table
        try:
            self.module = table["module"]
            self.namespace = table["namespace"]
            self.source = table["source"]
            self.classes = table["classes"]
        except KeyError as missing:
            raise TableError("table lacks %s" % missing)
        self.includes = table.get("includes", [])
        self.ns_prefix = self.namespace.replace("::", "_")
        self.by_native = {}
        for cls in self.classes:
            native = cls.get("native")
            if not native or not cls.get("script"):
                raise TableError("every class needs \"script\" and \"native\"")
            if native in self.by_native:
                raise TableError("class %s appears twice" % native)
            parent = cls.get("parent")
            if parent and parent not in self.by_native:
                raise TableError("parent %s of %s must come before it" % (parent, native))
            self.by_native[native] = cls

    # -- names -------------------------------------------------------------------------------

    def qualify(self, name):
        if name.startswith("::") or name.startswith("pellum2d::") or name.startswith("std::"):
            return name
        return self.namespace + "::" + name

    def class_global(self, native):
        return "__jsb_%s_%s_class" % (self.ns_prefix, native)

    def proto_global(self, native):
        return "__jsb_%s_%s_proto" % (self.ns_prefix, native)

    def body_name(self, native, method):
        return "js_%s_%s_%s" % (self.module, native, method)

    def finalize_name(self, native):
        return "js_%s_%s_finalize" % (self.ns_prefix, native)

    def register_name(self, native):
        return "js_register_%s_%s" % (self.module, native)

    # -- arguments ---------------------------------------------------------------------------

    def arg_code(self, index, kind, in_overload):
        """Declaration lines, conversion expression, post-check lines and the expression the
        native call receives, for argument `index` of kind `kind`."""
        var = "arg%d" % index
        src = "args[%d]" % index
        cast = None
        if " as " in kind:
            kind, cast = [part.strip() for part in kind.split(" as ", 1)]
        if kind == "typedarray":
            decl = ["se::Object* %s = nullptr;" % var]
            convert = ("(%s.isObject() && %s.toObject()->isTypedArray() && (%s = %s.toObject()) != nullptr)"
                       % (src, src, var, src))
            return decl, convert, [], var
        if kind.startswith("null:"):
            ctype = self.qualify(kind[5:].strip()) + "*"
            return ["%s %s = nullptr;" % (ctype, var)], "%s.isNullOrUndefined()" % src, [], var
        if kind.endswith("*"):
            ctype = self.qualify(kind[:-1].strip()) + "*"
            decl = ["%s %s = nullptr;" % (ctype, var)]
            return decl, "seval_to_native_ptr(%s, &%s)" % (src, var), [], var
        if kind in SCALAR_ARGS:
            ctype, init, helper = SCALAR_ARGS[kind]
            decl = ["%s %s%s;" % (ctype, var, " = " + init if init else "")]
            passed = var
            if kind == "cstring":
                passed = var + ".c_str()"
            if cast:
                passed = "static_cast<%s>(%s)" % (self.qualify(cast), var)
            return decl, "%s(%s, &%s)" % (helper, src, var), [], passed
        if kind in RECORD_ARGS:
            ctype, helper = RECORD_ARGS[kind]
            return ["%s %s;" % (ctype, var)], "%s(%s, &%s)" % (helper, src, var), [], var
        if kind == "TextureSubImage":
            if in_overload:
                raise TableError("TextureSubImage cannot take part in an overload")
            decl = ["uint8_t* %sBytes = nullptr;" % var, "size_t %sLength = 0;" % var]
            convert = ("%s.isObject() && %s.toObject()->isTypedArray() && "
                       "%s.toObject()->getTypedArrayData(&%sBytes, &%sLength)"
                       % (src, src, src, var, var))
            post = [
                "pellum2d::renderer::Texture::SubImageOption %s;" % var,
                "// Checked against the array's real length: a header that claims more pixels",
                "// than the array holds uploads nothing (the reader prints why).",
                "if (!pellum2d::renderer::Texture::readSubImageOption(%sBytes, %sLength, &%s)) {"
                % (var, var, var),
                "    return true;",
                "}",
            ]
            return decl, convert, post, var
        raise TableError("unknown argument kind %r" % kind)

    # -- results -----------------------------------------------------------------------------

    def result_code(self, call, ret):
        """Lines that run the call and convert its result into s.rval()."""
        if ret in (None, "void"):
            return [call + ";"], False
        if ret in SCALAR_RESULTS:
            ctype, helper = SCALAR_RESULTS[ret]
            return ["ok &= %s(static_cast<%s>(%s), &s.rval());" % (helper, ctype, call)], True
        if ret == "Mat4*":
            return ["const pellum2d::Mat4* result = %s;" % call,
                    "ok &= result != nullptr && Mat4_to_seval(*result, &s.rval());"], True
        if ret.startswith("object:") or ret.startswith("object!:"):
            explicit = ret.startswith("object!:")
            native = ret.split(":", 1)[1]
            ctype = self.qualify(native)
            lines = ["auto* result = %s;" % call]
            if explicit:
                lines.append("ok &= native_ptr_to_seval<%s>(result, %s, &s.rval());"
                             % (ctype, self.class_global(native)))
            else:
                lines.append("ok &= native_ptr_to_seval<%s>(result, &s.rval());" % ctype)
            return lines, True
        raise TableError("unknown result kind %r" % ret)

    def call_expr(self, cls, method, passed, static):
        target = method.get("call", method["name"])
        if static:
            return "%s::%s(%s)" % (self.qualify(cls["native"]), target, ", ".join(passed))
        return "cobj->%s(%s)" % (target, ", ".join(passed))

    # -- bodies ------------------------------------------------------------------------------

    def signature_block(self, cls, method, sig, static, fn):
        """The branch for one signature of a single-signature method."""
        args = sig.get("args", [])
        optional = sig.get("optional", 0)
        if optional < 0 or optional > len(args):
            raise TableError("%s: optional must be between 0 and the number of arguments" % sig["name"])
        if optional:
            out = ["    if (argc >= %d && argc <= %d) {" % (len(args) - optional, len(args))]
        else:
            out = ["    if (argc == %d) {" % len(args)]
        decls, converts, posts, passed = [], [], [], []
        for i, kind in enumerate(args):
            d, c, p, e = self.arg_code(i, kind, False)
            decls += d
            if i >= len(args) - optional:
                c = "(argc <= %d || %s)" % (i, c)
            converts.append(c)
            posts += p
            passed.append(e)
        uses_ok = bool(converts)
        body = []
        body += decls
        for c in converts:
            body.append("ok &= %s;" % c)
        if converts:
            body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn)
        body += posts
        if sig.get("detach"):
            body.append("// The call frees the native objects behind this class's script objects.")
            body.append("detachScriptObjects(%s);" % self.class_global(sig["detach"]))
        if "call" in sig and sig["call"] is None:
            pass  # nothing native to call
        elif sig.get("refuses"):
            if sig.get("ret") not in (None, "void"):
                raise TableError("%s: a refusing call has no result" % sig["name"])
            body.append("// The native side refuses arrays it cannot read safely, storing nothing.")
            body.append("ok &= %s;" % self.call_expr(cls, sig, passed, static))
            body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn)
            uses_ok = True
        else:
            call = self.call_expr(cls, sig, passed, static)
            lines, converts_result = self.result_code(call, sig.get("ret"))
            body += lines
            if converts_result:
                uses_ok = True
                body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn)
        body.append("return true;")
        out += ["        " + line for line in body]
        out.append("    }")
        return out, uses_ok

    def method_body(self, cls, method, static):
        native = cls["native"]
        fn = self.body_name(native, method["name"])
        lines = ["static bool %s(se::State& s)" % fn, "{"]
        if not static:
            lines.append("    auto* cobj = static_cast<%s*>(s.nativeThisObject());" % self.qualify(native))
            lines.append('    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object");' % fn)
        lines.append("    const auto& args = s.args();")
        lines.append("    size_t argc = args.size();")
        if "overloads" in method:
            for sig in method["overloads"]:
                merged = {"name": method["name"], "call": method.get("call", method["name"])}
                merged.update(sig)
                lines += self.overload_block(cls, merged, static, fn)
            lines.append('    SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);')
        else:
            block, uses_ok = self.signature_block(cls, method, method, static, fn)
            if uses_ok:
                lines.append("    bool ok = true;")
            lines += block
            lines.append('    SE_REPORT_ERROR("wrong number of arguments: %%d, was expecting %%d", (int)argc, %d);'
                         % len(method.get("args", [])))
        lines.append("    return false;")
        lines.append("}")
        lines.append("SE_BIND_FUNC(%s)" % fn)
        return lines

    def overload_block(self, cls, sig, static, fn):
        args = sig.get("args", [])
        body = []
        passed = []
        for i, kind in enumerate(args):
            d, c, _, e = self.arg_code(i, kind, True)
            body += d
            body.append("if (!%s) {" % c)
            body.append("    break;")
            body.append("}")
            passed.append(e)
        call = self.call_expr(cls, sig, passed, static)
        result, converts_result = self.result_code(call, sig.get("ret"))
        if converts_result:
            body.append("bool ok = true;")
            body += result
            body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn)
        else:
            body += result
        body.append("return true;")
        out = ["    do {", "        if (argc == %d) {" % len(args)]
        out += ["            " + line for line in body]
        out += ["        }", "    } while (false);"]
        return out

    def finalizer_kind(self, cls):
        kind = cls.get("finalizer")
        if kind in (None, False):
            return None
        if kind in (True, "release"):
            return "release"
        if kind == "delete":
            return "delete"
        raise TableError("unknown finalizer %r of %s" % (kind, cls["native"]))

    def constructor_spec(self, cls):
        ctor = cls.get("constructor")
        if ctor in (None, False):
            return None
        if ctor is True:
            return {"args": []}
        if isinstance(ctor, dict):
            return ctor
        raise TableError("unknown constructor %r of %s" % (ctor, cls["native"]))

    def construct_lines(self, cls, fn):
        """The body shared by the script constructor and the "ctor" of script subclasses."""
        native = cls["native"]
        spec = self.constructor_spec(cls)
        args = spec.get("args", [])
        plain = self.finalizer_kind(cls) == "delete"
        if not args and not spec.get("check") and not plain:
            return [
                "    // A failed allocation leaves the object without native data: its calls then",
                "    // report an invalid native object instead of crashing.",
                "    auto* cobj = new (std::nothrow) %s();" % self.qualify(native),
                "    s.thisObject()->setPrivateData(cobj);",
            ]
        lines = []
        passed = []
        if args:
            lines += [
                "    const auto& args = s.args();",
                "    size_t argc = args.size();",
                "    if (argc < %d) {" % len(args),
                '        SE_REPORT_ERROR("wrong number of arguments: %%d, was expecting %%d", (int)argc, %d);'
                % len(args),
                "        return false;",
                "    }",
                "    bool ok = true;",
            ]
            converts = []
            for i, kind in enumerate(args):
                d, c, p, e = self.arg_code(i, kind, True)
                if p:
                    raise TableError("%s cannot be a constructor argument" % kind)
                lines += ["    " + line for line in d]
                converts.append(c)
                passed.append(e)
            lines += ["    ok &= %s;" % c for c in converts]
            lines.append('    SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn)
        lines.append("    auto* cobj = new (std::nothrow) %s(%s);" % (self.qualify(native), ", ".join(passed)))
        if spec.get("check"):
            dispose = "delete cobj;" if plain else "cobj->release();"
            lines += [
                "    if (cobj != nullptr && !cobj->%s()) {" % spec["check"],
                "        %s" % dispose,
                '        SE_PRECONDITION2(false, false, "%s : Error processing arguments");' % fn,
                "    }",
            ]
        lines += [
            "    // A failed allocation leaves the object without native data: its calls then",
            "    // report an invalid native object instead of crashing.",
            "    s.thisObject()->setPrivateData(cobj);",
        ]
        if plain:
            lines += [
                "    if (cobj != nullptr) {",
                "        se::NonRefNativePtrCreatedByCtorMap::emplace(cobj);",
                "    }",
            ]
        return lines

    def constructor_body(self, cls, name="constructor", macro="SE_BIND_CTOR"):
        native = cls["native"]
        fn = self.body_name(native, name)
        lines = ["static bool %s(se::State& s)" % fn, "{"]
        lines += self.construct_lines(cls, fn)
        lines += [
            "    se::Value ctorVal;",
            '    if (s.thisObject()->getProperty("_ctor", &ctorVal) && ctorVal.isObject() &&',
            "        ctorVal.toObject()->isFunction()) {",
            "        ctorVal.toObject()->call(s.args(), s.thisObject());",
            "    }",
            "    return true;",
            "}",
            "%s(%s, %s, %s)" % (macro, fn, self.class_global(native), self.finalize_name(native)),
        ]
        return lines

    def finalize_body(self, cls):
        native = cls["native"]
        fn = self.finalize_name(native)
        if self.finalizer_kind(cls) == "delete":
            body = [
                "    // Only objects a script constructor made belong to their script object.",
                "    auto iter = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());",
                "    if (iter != se::NonRefNativePtrCreatedByCtorMap::end()) {",
                "        se::NonRefNativePtrCreatedByCtorMap::erase(iter);",
                "        delete static_cast<%s*>(s.nativeThisObject());" % self.qualify(native),
                "    }",
            ]
        else:
            body = [
                "    auto* cobj = static_cast<%s*>(s.nativeThisObject());" % self.qualify(native),
                "    cobj->release();",
            ]
        return ["static bool %s(se::State& s)" % fn, "{"] + body + [
            "    return true;",
            "}",
            "SE_BIND_FINALIZE_FUNC(%s)" % fn,
        ]

    def register_body(self, cls):
        native = cls["native"]
        parent = cls.get("parent")
        ctor = "%sRegistry" % self.body_name(native, "constructor") if cls.get("constructor") else "nullptr"
        base = self.proto_global(parent) if parent else "nullptr"
        lines = [
            "bool %s(se::Object* obj)" % self.register_name(native),
            "{",
            '    auto* cls = se::Class::create("%s", obj, %s, %s);' % (cls["script"], base, ctor),
            "    if (cls == nullptr) {",
            '        pellum2d::log("%s: the script class %s could not be created");'
            % (self.register_name(native), cls["script"]),
            "        return false;",
            "    }",
        ]
        if cls.get("extend"):
            lines.append('    cls->defineFunction("ctor", %sRegistry);' % self.body_name(native, "ctor"))
        for method in cls.get("methods", []):
            lines.append('    cls->defineFunction("%s", %sRegistry);'
                         % (method["name"], self.body_name(native, method["name"])))
        for method in cls.get("static", []):
            lines.append('    cls->defineStaticFunction("%s", %sRegistry);'
                         % (method["name"], self.body_name(native, method["name"])))
        if cls.get("finalizer"):
            lines.append("    cls->defineFinalizeFunction(%sRegistry);" % self.finalize_name(native))
        lines += [
            "    cls->install();",
            "    JSBClassType::registerClass<%s>(cls);" % self.qualify(native),
            "    %s = cls->getProto();" % self.proto_global(native),
            "    %s = cls;" % self.class_global(native),
        ]
        if cls.get("extend"):
            lines.append('    jsb_set_extend_property("%s", "%s");' % (self.module, cls["script"]))
        lines += [
            "    se::ScriptEngine::getInstance()->clearException();",
            "    return true;",
            "}",
        ]
        return lines

    def register_all_body(self):
        ns_name = self.module
        lines = [
            "bool register_all_%s(se::Object* obj)" % self.module,
            "{",
            "    se::Value nsVal;",
            '    if (!obj->getProperty("%s", &nsVal) || !nsVal.isObject()) {' % ns_name,
            "        se::HandleObject jsobj(se::Object::createPlainObject());",
            "        if (jsobj.isEmpty()) {",
            "            return false;",
            "        }",
            "        nsVal.setObject(jsobj);",
            '        obj->setProperty("%s", nsVal);' % ns_name,
            "    }",
            "    se::Object* ns = nsVal.toObject();",
            "    bool ok = true;",
        ]
        for cls in self.classes:
            lines.append("    ok = %s(ns) && ok;" % self.register_name(cls["native"]))
        lines += ["    return ok;", "}"]
        return lines

    def uses_detach(self):
        for cls in self.classes:
            for method in cls.get("methods", []) + cls.get("static", []):
                if method.get("detach"):
                    if method["detach"] not in self.by_native:
                        raise TableError("detach names the unknown class %s" % method["detach"])
                    return True
        return False

    # -- files -------------------------------------------------------------------------------

    def header(self):
        lines = [
            "// Generated by tools/bindgen from the %s table; do not edit." % self.module,
            "// The script classes of the `%s` namespace: their class handles and prototypes, and"
            % self.module,
            "// the registration the module registry calls.",
            "#pragma once",
            "",
            '#include "jswrapper/SeApi.h"',
            "",
        ]
        for cls in self.classes:
            lines.append("extern se::Object* %s;" % self.proto_global(cls["native"]))
            lines.append("extern se::Class* %s;" % self.class_global(cls["native"]))
            lines.append("bool %s(se::Object* obj);" % self.register_name(cls["native"]))
            lines.append("")
        lines.append("bool register_all_%s(se::Object* obj);" % self.module)
        return "\n".join(lines) + "\n"

    def source_file(self):
        lines = [
            "// Generated by tools/bindgen from the %s table; do not edit." % self.module,
            '#include "auto/%s.h"' % self.source,
            "",
            "#include <new>",
            "#include <utility>",
            "#include <vector>",
            "",
            '#include "base/PMLog.h"',
            '#include "manual/jsb_conversions.h"',
        ]
        if any(cls.get("extend") for cls in self.classes):
            lines.append('#include "manual/jsb_global.h"')
        for inc in self.includes:
            lines.append('#include "%s"' % inc)
        lines.append("")
        if self.uses_detach():
            lines += DETACH_HELPER
            lines.append("")
        for cls in self.classes:
            native = cls["native"]
            lines.append("se::Object* %s = nullptr;" % self.proto_global(native))
            lines.append("se::Class* %s = nullptr;" % self.class_global(native))
            lines.append("")
            for method in cls.get("methods", []):
                lines += self.method_body(cls, method, False)
                lines.append("")
            for method in cls.get("static", []):
                lines += self.method_body(cls, method, True)
                lines.append("")
            if cls.get("finalizer"):
                lines += self.finalize_body(cls)
                lines.append("")
            if cls.get("constructor"):
                lines += self.constructor_body(cls)
                lines.append("")
            if cls.get("extend"):
                if not cls.get("constructor") or not cls.get("finalizer"):
                    raise TableError("%s: extend needs a constructor and a finalizer" % native)
                lines += self.constructor_body(cls, "ctor", "SE_BIND_SUB_CLS_CTOR")
                lines.append("")
            lines += self.register_body(cls)
            lines.append("")
        lines += self.register_all_body()
        return "\n".join(lines) + "\n"


def load_table(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def generate(table):
    """(header text, source text) for a loaded table."""
    gen = Generator(table)
    return gen.header(), gen.source_file()


def write_if_changed(path, text):
    # Unchanged output keeps its time stamp, so nothing recompiles for nothing.
    if os.path.exists(path):
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: bindgen.py TABLE.json OUTPUT_DIR\n")
        return 2
    try:
        table = load_table(argv[1])
        header, source = generate(table)
    except (OSError, ValueError, TableError) as err:
        sys.stderr.write("bindgen: %s: %s\n" % (argv[1], err))
        return 1
    os.makedirs(argv[2], exist_ok=True)
    write_if_changed(os.path.join(argv[2], table["source"] + ".h"), header)
    write_if_changed(os.path.join(argv[2], table["source"] + ".cpp"), source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
