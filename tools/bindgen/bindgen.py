#!/usr/bin/env python3
"""Script-binding generator: turns one module table (JSON) into the C++ of that module's
generated bindings, a header and a source file named after the table's "source".

Every bound function follows the engine's calling convention: native `this` check, exact
argument count (or overload selection), argument conversion with the seval_to_* helpers,
the native call, result conversion, and the fixed error texts. The build runs this script;
its output is never edited by hand.

Usage: bindgen.py TABLE.json OUTPUT_DIR

Table: {"module", "namespace" (native, e.g. "pellum2d::renderer"), "source" (output file
stem), "includes" (native headers), "scriptNamespace" (the global object the classes go on;
the module name when absent), "register_all" (false: no register_all_<module>; the caller
registers the classes one by one into its own namespace object), "classes": [...]}, classes in
registration order (a base before its subclasses). A class: {"script" name, "native" name,
"parent" (native name or null), "constructor", "finalizer" (Ref classes: the finalizer
releases), "properties" ([{"name", "kind", "field" (native member when it differs)}]: getter and
setter of a member; "get" and "set" give the getter's result kind and the setter's argument kind
when they differ), "methods", "static"}.
A function: {"name" (script name), "call" (native name when it differs; null: nothing to
call), "args" (argument kinds), "ret" (result kind), "detach" (native class whose script
objects lose their native object before the call), "detachEngineOwned" (the same for the
script objects that no script constructor made)} or {"name", "overloads": [{"args", "ret"}]}.
Argument kinds: the keys of SCALAR_ARGS and RECORD_ARGS, "TextureSubImage", "<Native>*",
"function(<result kind>, ...)" (a script function called back later, or an empty callback for
any other value), "attached function(<result kind>, ...)" (the same, kept by the receiver's script
object and called with it as `this`); "<kind> as <Native enum>" casts the converted value. An argument may also be {"kind", "default"}:
it and every argument after it may be left out, and then the native call gets the default (a C++
expression of the converted type); too many arguments report the most the function takes.
Result kinds: the keys of SCALAR_RESULTS, "object:<Native>" (class found from the object),
"object!:<Native>" (that class), "objects:<Native>" (a list of pointers as a new script array),
"pmvalue*" (a Value pointer as its script value, null for none), or none.
"constructor": true builds the native with no arguments; {"manual": true} registers the
hand-written function js_<module>_<Native>_constructor (defined in a manual binding source); {"overloads": [{"args"}]} tries each
argument list as methods do (with "nonref": true the made native is owned as below); {"args", "nonref": true} builds a plain (non-Ref) native with the
arguments (missing ones fail), owned by the script object that made it, which the finalizer then
deletes (nothing else is deleted by it); with "lenient": true missing or unconvertible arguments
only print the argument error: the object stays without native and the script's _ctor still runs.
{"args", "check": <native method>} builds a Ref native with the arguments (missing ones report
the count) and gives it back when the check fails, reporting its arguments. "extend": true adds the "ctor" function for script subclasses
and the script-side `extend`. Further argument kinds: "typedarray" (the script typed array
itself, as se::Object*) and "null:<Native>" (a pointer to a class scripts cannot make yet: only
null and undefined convert), "jsobject" (any script object as se::Object*, null and undefined as
nullptr) and "unconvertible:<Native>" (a native record no script value converts to: the call
always reports its arguments). "refuses": true on a function means the native call returns false
when it refuses its arguments (reported as such). Result kind "Mat4*": a matrix pointer as a
script array, null failing; "jsobject": an se::Object* as that object, nullptr as null.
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
    "index": ("size_t", "0", "seval_to_index"),
    "bool": ("bool", "false", "seval_to_boolean"),
    "float": ("float", "0", "seval_to_float"),
    "double": ("double", "0", "seval_to_double"),
    "string": ("std::string", None, "seval_to_std_string"),
    "cstring": ("std::string", None, "seval_to_std_string"),
}

# Values built from one script value: option records (starting from their native defaults) and
# byte buffers.
RECORD_ARGS = {
    "Data": ("pellum2d::Data", "seval_to_Data"),
    "TextureOptions": ("pellum2d::renderer::Texture::Options", "seval_to_TextureOptions"),
    "TextureImageOption": ("pellum2d::renderer::Texture::ImageOption", "seval_to_TextureImageOption"),
    "Value": ("pellum2d::Value", "seval_to_pmvalue"),
    "ValueVector": ("pellum2d::ValueVector", "seval_to_pmvaluevector"),
    "DownloaderHints": ("pellum2d::network::DownloaderHints", "seval_to_DownloaderHints"),
    "ProgramLibTemplates": ("std::vector<pellum2d::renderer::ProgramLib::Template>",
                            "seval_to_std_vector_ProgramLib_Template"),
    "strings": ("std::vector<std::string>", "seval_to_std_vector_string"),
    "Mat4": ("pellum2d::Mat4", "seval_to_Mat4"),
    "Vec3": ("pellum2d::Vec3", "seval_to_Vec3"),
    "floats": ("std::vector<float>", "seval_to_std_vector_float"),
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
    "Size": ("pellum2d::Size", "Size_to_seval"),
    "strings": ("std::vector<std::string>", "std_vector_string_to_seval"),
    "Mat4": ("pellum2d::Mat4", "Mat4_to_seval"),
    "Vec3": ("pellum2d::Vec3", "Vec3_to_seval"),
    "Color3F": ("pellum2d::Color3F", "Color3F_to_seval"),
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


# Emitted once into a source whose table has a "detachEngineOwned" call.
DETACH_ENGINE_OWNED_HELPER = [
    "namespace {",
    "",
    "// Cuts the script objects of cls that wrap a native object the engine owns (none that a",
    "// script constructor made) loose from it, before the engine frees it.",
    "void detachEngineOwnedScriptObjects(se::Class* cls)",
    "{",
    "    auto* map = se::NativePtrToObjectMap::instance();",
    "    if (map == nullptr || cls == nullptr) {",
    "        return;",
    "    }",
    "    std::vector<std::pair<void*, se::Object*>> found;",
    "    for (const auto& entry : *map) {",
    "        if (entry.second->_getClass() == cls &&",
    "            se::NonRefNativePtrCreatedByCtorMap::find(entry.first) == se::NonRefNativePtrCreatedByCtorMap::end()) {",
    "            found.emplace_back(entry.first, entry.second);",
    "        }",
    "    }",
    "    for (const auto& entry : found) {",
    "        se::NativePtrToObjectMap::erase(entry.first);",
    "        entry.second->clearPrivateData(false);",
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
        self.uses_callbacks = False
        self.register_all = table.get("register_all", True)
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
        if kind.startswith("function(") and kind.endswith(")"):
            return self.callback_arg(var, src, kind)
        if kind.startswith("attached function(") and kind.endswith(")"):
            return self.attached_callback_arg(var, src, kind)
        if " as " in kind:
            kind, cast = [part.strip() for part in kind.split(" as ", 1)]
        if kind == "typedarray":
            decl = ["se::Object* %s = nullptr;" % var]
            convert = ("(%s.isObject() && %s.toObject()->isTypedArray() && (%s = %s.toObject()) != nullptr)"
                       % (src, src, var, src))
            return decl, convert, [], var
        if kind == "jsobject":
            decl = ["se::Object* %s = nullptr;" % var]
            convert = ("(%s.isNullOrUndefined() || (%s.isObject() && (%s = %s.toObject()) != nullptr))"
                       % (src, src, var, src))
            return decl, convert, [], var
        if kind.startswith("unconvertible:"):
            ctype = self.qualify(kind[len("unconvertible:"):].strip())
            return ["[[maybe_unused]] %s %s{};" % (ctype, var)], "false", [], var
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

    def callback_arg(self, var, src, kind):
        """A script function wrapped as a native callback: no conversion expression, only the
        lines that build it. Any other value gives an empty callback; nothing fails. The
        function stays rooted while the callback lives (the engine may call it at any later
        frame) and is let go with it or at script-engine cleanup."""
        ctypes, lambda_params, converts = self.callback_params(kind)
        self.uses_callbacks = True
        decl = ["std::function<void(%s)> %s;" % (", ".join(ctypes), var)]
        post = [
            "if (%s.isObject() && %s.toObject()->isFunction()) {" % (src, src),
            "    auto %sFunc = std::make_shared<pellum2d::jsbinternal::HeldScriptFunction>(%s.toObject());"
            % (var, src),
            "    %s = [%sFunc](%s) {" % (var, var, ", ".join(lambda_params)),
            "        se::ValueArray cbArgs(%d);" % len(converts),
        ]
        post += ["        " + c for c in converts]
        post += [
            "        %sFunc->call(cbArgs);" % var,
            "    };",
            "}",
        ]
        return decl, None, post, var

    def callback_params(self, kind):
        """C++ parameter types, lambda parameters and argument conversions of a callback kind."""
        params = [p.strip() for p in kind[kind.index("(") + 1:-1].split(",") if p.strip()]
        ctypes, lambda_params, converts = [], [], []
        for i, param in enumerate(params):
            if param not in SCALAR_RESULTS:
                raise TableError("unknown callback argument kind %r" % param)
            ctype, helper = SCALAR_RESULTS[param]
            ptype = "const std::string&" if ctype == "std::string" else ctype
            ctypes.append(ptype)
            lambda_params.append("%s p%d" % (ptype, i))
            converts.append("%s(p%d, &cbArgs[%d]);" % (helper, i, i))
        return ctypes, lambda_params, converts

    def attached_callback_arg(self, var, src, kind):
        """A script function the receiver's script object keeps (attachObject), called back with
        that object as `this`. The callback holds both unrooted, so that a native object that
        keeps the callback does not keep its own script object from collection. Any other value
        gives an empty callback; nothing fails."""
        ctypes, lambda_params, converts = self.callback_params(kind)
        self.uses_callbacks = True
        decl = ["std::function<void(%s)> %s;" % (", ".join(ctypes), var)]
        post = [
            "if (%s.isObject() && %s.toObject()->isFunction() && s.thisObject() != nullptr) {" % (src, src),
            "    s.thisObject()->attachObject(%s.toObject());" % src,
            "    se::Value %sFunc(%s.toObject());" % (var, src),
            "    se::Value %sThis(s.thisObject());" % var,
            "    %s = [%sFunc, %sThis](%s) {" % (var, var, var, ", ".join(lambda_params)),
            "        se::ValueArray cbArgs(%d);" % len(converts),
        ]
        post += ["        " + c for c in converts]
        post += [
            "        pellum2d::jsbinternal::callAttachedFunction(%sFunc, %sThis, cbArgs);" % (var, var),
            "    };",
            "}",
        ]
        return decl, None, post, var

    # -- results -----------------------------------------------------------------------------

    def result_code(self, call, ret):
        """Lines that run the call and convert its result into s.rval()."""
        if ret in (None, "void"):
            return [call + ";"], False
        if ret in SCALAR_RESULTS:
            ctype, helper = SCALAR_RESULTS[ret]
            return ["ok &= %s(static_cast<%s>(%s), &s.rval());" % (helper, ctype, call)], True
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
        if ret.startswith("objects:"):
            ctype = self.qualify(ret.split(":", 1)[1])
            return [
                "const auto& result = %s;" % call,
                "se::HandleObject array(se::Object::createArrayObject(result.size()));",
                "ok &= !array.isEmpty();",
                "uint32_t index = 0;",
                "for (auto* item : result) {",
                "    if (!ok) {",
                "        break;",
                "    }",
                "    se::Value element;",
                "    ok &= native_ptr_to_seval<%s>(item, &element);" % ctype,
                "    ok &= array->setArrayElement(index++, element);",
                "}",
                "if (ok) {",
                "    s.rval().setObject(array);",
                "}",
            ], True
        if ret == "jsobject":
            return [
                "se::Object* result = %s;" % call,
                "if (result == nullptr) {",
                "    s.rval().setNull();",
                "} else {",
                "    s.rval().setObject(result);",
                "}",
            ], False
        if ret == "Mat4*":
            return ["const pellum2d::Mat4* result = %s;" % call,
                    "ok &= result != nullptr && Mat4_to_seval(*result, &s.rval());"], True
        if ret == "pmvalue*":
            return [
                "const pellum2d::Value* result = %s;" % call,
                "if (result == nullptr) {",
                "    s.rval().setNull();",
                "} else {",
                "    ok &= pmvalue_to_seval(*result, &s.rval());",
                "}",
            ], True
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
        least = required_count(args)
        if least == len(args):
            out = ["    if (argc == %d) {" % len(args)]
        elif least == 0:
            out = ["    if (argc <= %d) {" % len(args)]
        else:
            out = ["    if (argc >= %d && argc <= %d) {" % (least, len(args))]
        decls, converts, posts, passed = [], [], [], []
        for i, arg in enumerate(args):
            kind, default = split_arg(arg)
            d, c, p, e = self.arg_code(i, kind, False)
            if default is not None:
                if not d or " = " not in d[-1] or c is None:
                    raise TableError("argument kind %r cannot take a default" % kind)
                d[-1] = d[-1].split(" = ")[0] + " = " + default + ";"
                c = "(argc <= %d || %s)" % (i, c)
            decls += d
            if c is not None:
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
        if sig.get("detachEngineOwned"):
            body.append("// The call frees the engine's own native objects of this class.")
            body.append("detachEngineOwnedScriptObjects(%s);" % self.class_global(sig["detachEngineOwned"]))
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
        for i, arg in enumerate(args):
            kind, default = split_arg(arg)
            if default is not None:
                raise TableError("an overload cannot take defaults")
            d, c, p, e = self.arg_code(i, kind, True)
            body += d
            if c is None:
                body += p
            else:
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

    def constructor_body(self, cls):
        ctor = cls.get("constructor")
        if isinstance(ctor, dict) and ctor.get("manual"):
            return self.manual_constructor_body(cls)
        if isinstance(ctor, dict) and "overloads" in ctor:
            return self.overloaded_constructor_body(cls, ctor)
        if isinstance(ctor, dict) and ctor.get("nonref"):
            return self.nonref_constructor_body(cls, ctor)
        if isinstance(ctor, dict) and "check" in ctor:
            return self.checked_constructor_body(cls, ctor)
        if ctor is not True:
            raise TableError("unknown constructor form for %s" % cls["native"])
        native = cls["native"]
        fn = self.body_name(native, "constructor")
        return [
            "static bool %s(se::State& s)" % fn,
            "{",
            "    // A failed allocation leaves the object without native data: its calls then",
            "    // report an invalid native object instead of crashing.",
            "    auto* cobj = new (std::nothrow) %s();" % self.qualify(native),
            "    s.thisObject()->setPrivateData(cobj);",
            "    se::Value ctorVal;",
            '    if (s.thisObject()->getProperty("_ctor", &ctorVal) && ctorVal.isObject() &&',
            "        ctorVal.toObject()->isFunction()) {",
            "        ctorVal.toObject()->call(s.args(), s.thisObject());",
            "    }",
            "    return true;",
            "}",
            "SE_BIND_CTOR(%s, %s, %s)" % (fn, self.class_global(native), self.finalize_name(native)),
        ]

    def manual_constructor_body(self, cls):
        """A constructor written by hand (in a manual binding source): only its registration."""
        native = cls["native"]
        fn = self.body_name(native, "constructor")
        return [
            "// Written by hand: its arguments do not fit a table.",
            "bool %s(se::State& s);" % fn,
            "SE_BIND_CTOR(%s, %s, %s)" % (fn, self.class_global(native), self.finalize_name(native)),
        ]

    CALL_CTOR_FUNCTION = [
        "    se::Value ctorVal;",
        '    if (s.thisObject()->getProperty("_ctor", &ctorVal) && ctorVal.isObject() &&',
        "        ctorVal.toObject()->isFunction()) {",
        "        ctorVal.toObject()->call(s.args(), s.thisObject());",
        "    }",
    ]

    def overloaded_constructor_body(self, cls, ctor):
        """Tries each argument list in turn; none that fits leaves the object without native."""
        native = cls["native"]
        fn = self.body_name(native, "constructor")
        lines = ["static bool %s(se::State& s)" % fn, "{",
                 "    const auto& args = s.args();",
                 "    size_t argc = args.size();",
                 "    %s* cobj = nullptr;" % self.qualify(native)]
        for sig in ctor["overloads"]:
            args = sig.get("args", [])
            body = []
            passed = []
            for i, arg in enumerate(args):
                kind, default = split_arg(arg)
                if default is not None:
                    raise TableError("an overload cannot take defaults")
                d, c, _, e = self.arg_code(i, kind, True)
                body += d
                body += ["if (!%s) {" % c, "    break;", "}"]
                passed.append(e)
            body.append("cobj = new (std::nothrow) %s(%s);" % (self.qualify(native), ", ".join(passed)))
            lines += ["    do {", "        if (argc == %d) {" % len(args)]
            lines += ["            " + line for line in body]
            lines += ["        }", "    } while (false);"]
        lines += [
            "    if (cobj == nullptr) {",
            '        SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);',
            "        return false;",
            "    }",
            "    s.thisObject()->setPrivateData(cobj);",
        ]
        if ctor.get("nonref"):
            lines += ["    // Only what a script constructor made is deleted by the finalizer.",
                      "    se::NonRefNativePtrCreatedByCtorMap::emplace(cobj);"]
        lines += self.CALL_CTOR_FUNCTION
        lines += ["    return true;", "}",
                  "SE_BIND_CTOR(%s, %s, %s)" % (fn, self.class_global(native), self.finalize_name(native))]
        return lines

    def constructor_args(self, args):
        """The conversion lines of a constructor's arguments (into `ok`) and what the native
        constructor receives."""
        lines, passed = [], []
        for i, arg in enumerate(args):
            kind, default = split_arg(arg)
            if default is not None:
                raise TableError("a constructor cannot take defaults")
            d, c, p, e = self.arg_code(i, kind, False)
            if p:
                raise TableError("%s cannot be a constructor argument" % kind)
            lines += ["    " + line for line in d]
            lines.append("    ok = ok && %s;" % c)
            passed.append(e)
        return lines, passed

    def checked_constructor_body(self, cls, ctor):
        """A Ref native built from arguments; one that fails its check is given back."""
        native = cls["native"]
        fn = self.body_name(native, "constructor")
        args = ctor.get("args", [])
        lines = ["static bool %s(se::State& s)" % fn, "{",
                 "    const auto& args = s.args();",
                 "    size_t argc = args.size();",
                 "    if (argc < %d) {" % len(args),
                 '        SE_REPORT_ERROR("wrong number of arguments: %%d, was expecting %%d", (int)argc, %d);'
                 % len(args),
                 "        return false;",
                 "    }",
                 "    bool ok = true;"]
        converts, passed = self.constructor_args(args)
        lines += converts
        lines += [
            '    SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn,
            "    auto* cobj = new (std::nothrow) %s(%s);" % (self.qualify(native), ", ".join(passed)),
            "    if (cobj != nullptr && !cobj->%s()) {" % ctor["check"],
            "        cobj->release();",
            '        SE_PRECONDITION2(false, false, "%s : Error processing arguments");' % fn,
            "    }",
            "    // A failed allocation leaves the object without native data: its calls then",
            "    // report an invalid native object instead of crashing.",
            "    s.thisObject()->setPrivateData(cobj);",
        ]
        lines += self.CALL_CTOR_FUNCTION
        lines += ["    return true;", "}",
                  "SE_BIND_CTOR(%s, %s, %s)" % (fn, self.class_global(native), self.finalize_name(native))]
        return lines

    def subclass_ctor_body(self, cls):
        """The "ctor" function script subclasses call: the constructor's body on their object."""
        ctor = cls.get("constructor")
        if ctor is not True or not cls.get("finalizer"):
            raise TableError("%s: extend needs a plain constructor and a finalizer" % cls["native"])
        lines = self.constructor_body(cls)
        old = self.body_name(cls["native"], "constructor")
        new = self.body_name(cls["native"], "ctor")
        lines = [line.replace(old, new) for line in lines]
        lines[-1] = lines[-1].replace("SE_BIND_CTOR(", "SE_BIND_SUB_CLS_CTOR(")
        return lines

    def nonref_constructor_body(self, cls, ctor):
        native = cls["native"]
        fn = self.body_name(native, "constructor")
        args = ctor.get("args", [])
        lines = ["static bool %s(se::State& s)" % fn, "{"]
        if args:
            lines += ["    const auto& args = s.args();",
                      "    size_t argc = args.size();",
                      "    bool ok = argc >= %d;" % len(args)]
        else:
            lines.append("    bool ok = true;")
        converts, passed = self.constructor_args(args)
        lines += converts
        create = [
            "auto* cobj = new (std::nothrow) %s(%s);" % (self.qualify(native), ", ".join(passed)),
            "if (cobj == nullptr) {",
            "    return false;",
            "}",
            "s.thisObject()->setPrivateData(cobj);",
            "// Only what a script constructor made is deleted by the finalizer.",
            "se::NonRefNativePtrCreatedByCtorMap::emplace(cobj);",
        ]
        if ctor.get("lenient"):
            lines += [
                "    if (ok) {",
            ] + ["        " + line for line in create] + [
                "    } else {",
                "        // The object stays without native; the script's own _ctor still runs.",
                '        SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\\n", __FILE__, __LINE__, __FUNCTION__);',
                '        SE_LOGE("%s : Error processing arguments");' % fn,
                "    }",
            ]
        else:
            lines.append('    SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn)
            lines += ["    " + line for line in create]
        lines += self.CALL_CTOR_FUNCTION
        lines += ["    return true;", "}",
                  "SE_BIND_CTOR(%s, %s, %s)" % (fn, self.class_global(native), self.finalize_name(native))]
        return lines

    def finalize_body(self, cls):
        native = cls["native"]
        fn = self.finalize_name(native)
        ctor = cls.get("constructor")
        if isinstance(ctor, dict) and ctor.get("nonref"):
            return [
                "static bool %s(se::State& s)" % fn,
                "{",
                "    void* ptr = s.nativeThisObject();",
                "    auto iter = se::NonRefNativePtrCreatedByCtorMap::find(ptr);",
                "    if (iter != se::NonRefNativePtrCreatedByCtorMap::end()) {",
                "        se::NonRefNativePtrCreatedByCtorMap::erase(iter);",
                "        delete static_cast<%s*>(ptr);" % self.qualify(native),
                "    }",
                "    return true;",
                "}",
                "SE_BIND_FINALIZE_FUNC(%s)" % fn,
            ]
        return [
            "static bool %s(se::State& s)" % fn,
            "{",
            "    auto* cobj = static_cast<%s*>(s.nativeThisObject());" % self.qualify(native),
            "    cobj->release();",
            "    return true;",
            "}",
            "SE_BIND_FINALIZE_FUNC(%s)" % fn,
        ]

    def property_bodies(self, cls, prop):
        native = cls["native"]
        get_kind = prop.get("get", prop.get("kind"))
        set_kind = prop.get("set", prop.get("kind"))
        if set_kind not in SCALAR_ARGS or get_kind not in SCALAR_RESULTS:
            raise TableError("unknown property kind %r" % prop.get("kind"))
        field = prop.get("field", prop["name"])
        getter = self.body_name(native, "get_" + prop["name"])
        setter = self.body_name(native, "set_" + prop["name"])
        rtype, to_helper = SCALAR_RESULTS[get_kind]
        atype, init, from_helper = SCALAR_ARGS[set_kind]
        this_line = "    auto* cobj = static_cast<%s*>(s.nativeThisObject());" % self.qualify(native)
        return [
            "static bool %s(se::State& s)" % getter,
            "{",
            this_line,
            '    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object");' % getter,
            "    bool ok = %s(static_cast<%s>(cobj->%s), &s.rval());" % (to_helper, rtype, field),
            '    SE_PRECONDITION2(ok, false, "%s : Error processing the value");' % getter,
            "    return true;",
            "}",
            "SE_BIND_PROP_GET(%s)" % getter,
            "",
            "static bool %s(se::State& s)" % setter,
            "{",
            this_line,
            '    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object");' % setter,
            "    %s value%s;" % (atype, " = " + init if init else ""),
            "    bool ok = %s(s.args()[0], &value);" % from_helper,
            '    SE_PRECONDITION2(ok, false, "%s : Error processing new value");' % setter,
            "    cobj->%s = value;" % field,
            "    return true;",
            "}",
            "SE_BIND_PROP_SET(%s)" % setter,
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
        for prop in cls.get("properties", []):
            lines.append('    cls->defineProperty("%s", %sRegistry, %sRegistry);'
                         % (prop["name"], self.body_name(native, "get_" + prop["name"]),
                            self.body_name(native, "set_" + prop["name"])))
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
            lines.append('    jsb_set_extend_property("%s", "%s");'
                         % (self.table.get("scriptNamespace", self.module), cls["script"]))
        lines += [
            "    se::ScriptEngine::getInstance()->clearException();",
            "    return true;",
            "}",
        ]
        return lines

    def register_all_body(self):
        ns_name = self.table.get("scriptNamespace", self.module)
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

    def uses_detach_engine_owned(self):
        for cls in self.classes:
            for method in cls.get("methods", []) + cls.get("static", []):
                owned = method.get("detachEngineOwned")
                if owned:
                    if owned not in self.by_native:
                        raise TableError("detachEngineOwned names the unknown class %s" % owned)
                    return True
        return False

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
        if self.register_all:
            lines.append("bool register_all_%s(se::Object* obj);" % self.module)
        else:
            lines.pop()
        return "\n".join(lines) + "\n"

    def source_file(self):
        # The bodies first: whether they take script callbacks decides an include.
        body = []
        for cls in self.classes:
            native = cls["native"]
            body.append("se::Object* %s = nullptr;" % self.proto_global(native))
            body.append("se::Class* %s = nullptr;" % self.class_global(native))
            body.append("")
            for prop in cls.get("properties", []):
                body += self.property_bodies(cls, prop)
                body.append("")
            for method in cls.get("methods", []):
                body += self.method_body(cls, method, False)
                body.append("")
            for method in cls.get("static", []):
                body += self.method_body(cls, method, True)
                body.append("")
            if cls.get("finalizer"):
                body += self.finalize_body(cls)
                body.append("")
            if cls.get("constructor"):
                body += self.constructor_body(cls)
                body.append("")
            if cls.get("extend"):
                body += self.subclass_ctor_body(cls)
                body.append("")
            body += self.register_body(cls)
            body.append("")
        if self.register_all:
            body += self.register_all_body()
        else:
            body.pop()

        lines = [
            "// Generated by tools/bindgen from the %s table; do not edit." % self.module,
            '#include "auto/%s.h"' % self.source,
            "",
        ]
        if self.uses_callbacks:
            lines += ["#include <functional>", "#include <memory>"]
        lines += [
            "#include <new>",
            "#include <utility>",
            "#include <vector>",
            "",
            '#include "base/PMLog.h"',
            '#include "manual/jsb_conversions.h"',
        ]
        if self.uses_callbacks:
            lines.append('#include "manual/jsb_script_function.h"')
        if any(cls.get("extend") for cls in self.classes):
            lines.append('#include "manual/jsb_global.h"')
        for inc in self.includes:
            lines.append('#include "%s"' % inc)
        lines.append("")
        if self.uses_detach():
            lines += DETACH_HELPER
            lines.append("")
        if self.uses_detach_engine_owned():
            lines += DETACH_ENGINE_OWNED_HELPER
            lines.append("")
        lines += body
        return "\n".join(lines) + "\n"


def split_arg(arg):
    """(kind, default or None) of one argument entry."""
    if isinstance(arg, dict):
        if "kind" not in arg:
            raise TableError("an argument object needs \"kind\"")
        return arg["kind"], arg.get("default")
    return arg, None


def required_count(args):
    """How many leading arguments must be given; after the first default all are optional."""
    for i, arg in enumerate(args):
        if split_arg(arg)[1] is not None:
            for later in args[i:]:
                if split_arg(later)[1] is None:
                    raise TableError("an argument without default follows one with a default")
            return i
    return len(args)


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
