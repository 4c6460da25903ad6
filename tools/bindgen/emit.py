"""Writes the C++ of one checked table: a header with the class globals and installers, and one
source per group of classes (so that a large table compiles in parallel). Every bound function
follows the engine's calling convention: native `this` check, exact argument count (or overload
selection), argument conversion, refusals, the native call, the result conversion, and the fixed
error texts. What a value kind converts to and from is the kind registry's (kinds.py)."""

import re

import kinds
from table import TableError, check, table_name


DEFAULT_MEMBERS_PER_SOURCE = 120

BOUND = re.compile(r"^\s*arg(\d+)\s*<\s*(.+?)\s*$")


def split_arg(arg):
    """(kind, default or None) of one argument entry."""
    if isinstance(arg, dict):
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


class Generator:
    def __init__(self, table, bound=()):
        check(table)
        self.table = table
        self.name = table_name(table)
        self.module = table["module"]
        self.namespace = table["namespace"]
        self.source = table["source"]
        self.classes = table["classes"]
        self.includes = table.get("includes", [])
        self.register_all = table.get("register_all", True)
        self.binding_names = table.get("bindingNames", "script")
        self.members_per_source = table.get("membersPerSource", DEFAULT_MEMBERS_PER_SOURCE)
        self.ns_prefix = self.namespace.replace("::", "_")
        self.ctx = kinds.Ctx(self.namespace, bound, {}, self.class_global_of_qualified)
        self.by_native = {}
        for cls in self.classes:
            native = cls["native"]
            if native in self.by_native:
                raise TableError("%s: class %s appears twice" % (self.name, native))
            parent = cls.get("parent")
            if parent and parent not in self.by_native:
                raise TableError("%s: class %s: parent %s must come before it" % (self.name, native, parent))
            self.by_native[native] = cls
            self.ctx.local[self.qualify(native)] = cls
        self.ctx.bound |= set(self.ctx.local)
        for ext in table.get("external", []):
            self.ctx.bound.add(self.qualify(ext))
        # Filled while bodies are written: what the sources must include.
        self.uses = set()
        self.headers = set()

    # -- names -------------------------------------------------------------------------------

    def qualify(self, name):
        return self.ctx.qualify(name)

    def class_global(self, native):
        return "__jsb_%s_%s_class" % (self.ns_prefix, native)

    def class_global_of_qualified(self, qualified):
        return self.class_global(self.ctx.local[qualified]["native"])

    def proto_global(self, native):
        return "__jsb_%s_%s_proto" % (self.ns_prefix, native)

    def body_name(self, native, binding):
        return "js_%s_%s_%s" % (self.module, native, binding)

    def finalize_name(self, native):
        return "js_%s_%s_finalize" % (self.ns_prefix, native)

    def register_name(self, native):
        return "js_register_%s_%s" % (self.module, native)

    def binding_of(self, fn):
        """The name of a function's bound body, printed in its messages: the table's "binding",
        else the native member's name where the table says so, else the script name."""
        if "binding" in fn:
            return fn["binding"]
        call = fn.get("call")
        if self.binding_names == "native" and isinstance(call, str):
            return call
        return fn["name"]

    def kind(self, text, where):
        try:
            return self.lookup(text)
        except kinds.KindError as err:
            raise TableError("%s: %s: %s" % (self.name, where, err))

    def lookup(self, text):
        kind = kinds.lookup(text, self.ctx)
        if kind.header:
            self.headers.add(kind.header)
        return kind

    # -- arguments ---------------------------------------------------------------------------

    def arg_code(self, index, text, where, in_overload):
        var = "arg%d" % index
        src = "args[%d]" % index
        kind = self.kind(text, where)
        if isinstance(kind, kinds.Callback):
            return self.callback_code(var, src, kind, where)
        if not kind.takes_arguments():
            raise TableError("%s: %s: %s cannot be an argument" % (self.name, where, text))
        if isinstance(kind, kinds.TextureSubImage) and in_overload:
            raise TableError("%s: %s: TextureSubImage cannot take part in an overload" % (self.name, where))
        return kind.arg_code(var, src, self.ctx)

    def callback_code(self, var, src, kind, where):
        """The lines that build a native callback over a script function."""
        try:
            ctypes, lambda_params, converts = kind.param_code(self.ctx, self.lookup)
        except kinds.KindError as err:
            raise TableError("%s: %s: %s" % (self.name, where, err))
        self.uses.add("callbacks")
        rtype = "void"
        if kind.ret:
            rtype = kinds.CALLBACK_RESULTS[kind.ret][0]
        decl = ["std::function<%s(%s)> %s;" % (rtype, ", ".join(ctypes), var)]
        if kind.style == "function":
            post = [
                "if (%s.isObject() && %s.toObject()->isFunction()) {" % (src, src),
                "    auto %sFunc = std::make_shared<pellum2d::jsbinternal::HeldScriptFunction>(%s.toObject());"
                % (var, src),
                "    %s = [%sFunc](%s) {" % (var, var, ", ".join(lambda_params)),
                "        se::ValueArray cbArgs(%d);" % len(converts),
            ]
            post += ["        " + line for line in self.plain_param_lines(converts)]
            post += ["        %sFunc->call(cbArgs);" % var, "    };", "}"]
            return kinds.ArgCode(decl, None, post, var)
        if kind.style == "attached function":
            post = [
                "if (%s.isObject() && %s.toObject()->isFunction() && s.thisObject() != nullptr) {" % (src, src),
                "    se::Value %sFunc = pellum2d::jsbinternal::keepFunction(s.thisObject(), %s.toObject());"
                % (var, src),
                "    se::Value %sThis(s.thisObject());" % var,
                "    %s = [%sFunc, %sThis](%s) {" % (var, var, var, ", ".join(lambda_params)),
                "        se::ValueArray cbArgs(%d);" % len(converts),
            ]
            post += ["        " + line for line in self.plain_param_lines(converts)]
            post += [
                "        pellum2d::jsbinternal::callAttachedFunction(%sFunc, %sThis, cbArgs);" % (var, var),
                "    };",
                "}",
            ]
            return kinds.ArgCode(decl, None, post, var)
        # A listener: built with the conversions, so that the function is attached even when
        # another argument then fails.
        self.uses.add("support")
        fail = "return;"
        if kind.ret:
            fail = "return %s;" % kinds.CALLBACK_RESULTS[kind.ret][1]
        body = [
            "pellum2d::jsbinternal::ListenerCall call;",
            "if (!call.ready()) {",
            "    " + fail,
            "}",
            "se::ValueArray cbArgs(%d);" % len(converts),
            "bool cbOk = true;",
        ]
        for i, (lines, expr, keeps) in enumerate(converts):
            block = list(lines)
            if expr is not None:
                block.append("cbOk &= %s;" % expr)
            body += ["{"] + ["    " + line for line in block] + ["}"] if lines else block
            if keeps:
                body += [
                    "// The object keeps the receiver's script object while a script holds it.",
                    "if (cbOk && cbArgs[%d].isObject() && %sThis.isObject()) {" % (i, var),
                    "    cbArgs[%d].toObject()->attachObject(%sThis.toObject());" % (i, var),
                    "}",
                ]
        if kind.ret:
            body += [
                "se::Value result;",
                "const bool called = cbOk && call.invoke(%sFunc, %sThis, cbArgs, &result);" % (var, var),
            ]
        else:
            body += ["const bool called = cbOk && call.invoke(%sFunc, %sThis, cbArgs, nullptr);" % (var, var)]
        if kind.unroots:
            body += ["call.unroot(%sThis);" % var]
        if kind.ret:
            body += ["if (!called) {", "    " + fail, "}"]
            body += [line.format(result="result") for line in kinds.CALLBACK_RESULTS[kind.ret][2]]
        else:
            body += ["(void)called;"]
        build = [
            "if (%s.isObject() && %s.toObject()->isFunction() && s.thisObject() != nullptr) {" % (src, src),
            "    // Kept by the receiver's script object; rooted while the native side keeps it.",
            "    s.thisObject()->attachObject(%s.toObject());" % src,
            "    se::Value %sFunc(%s);" % (var, src),
            "    se::Value %sThis(s.thisObject());" % var,
            "    %s = [%sFunc, %sThis](%s)%s {" % (var, var, var, ", ".join(lambda_params),
                                                 " -> %s" % rtype if kind.ret else ""),
        ]
        build += ["        " + line for line in body]
        build += ["    };", "}"]
        return kinds.ArgCode(decl, None, [], var, builds=build)

    @staticmethod
    def plain_param_lines(converts):
        """Parameter conversions of the older callback forms: results not looked at."""
        out = []
        for i, (lines, expr, _) in enumerate(converts):
            if lines:
                raise TableError("only a listener can pass objects to its function")
            out.append("%s;" % expr)
        return out

    def checks_of(self, sig, codes, where):
        checks = []
        for code in codes:
            checks += code.checks
        bounds = sig.get("bound", [])
        if isinstance(bounds, str):
            bounds = [bounds]
        for text in bounds:
            match = BOUND.match(text)
            if not match or int(match.group(1)) >= len(codes):
                raise TableError("%s: %s: \"bound\" %r must read \"argN < expression\" for an argument N"
                                 % (self.name, where, text))
            self.uses.add("support")
            checks.append("pellum2d::jsbinternal::inBounds(arg%s, %s)" % (match.group(1), match.group(2)))
        conditions = sig.get("check", [])
        if isinstance(conditions, str):
            conditions = [conditions]
        checks += list(conditions)
        return checks

    @staticmethod
    def joined(checks):
        """The checks as one condition, each compound one in parentheses."""
        return " && ".join("(%s)" % c if "&&" in c or "||" in c else c for c in checks)

    # -- results -----------------------------------------------------------------------------

    def result_code(self, call, ret, owner, where):
        """Lines that run the call and convert its result into s.rval(), and whether a failed
        conversion is reported."""
        if ret in (None, "void"):
            return [call + ";"], False
        kind = self.kind(ret, where)
        if not kind.gives_results():
            raise TableError("%s: %s: %s cannot be a result" % (self.name, where, ret))
        if isinstance(kind, kinds.ObjectResult) and kind.form in ("member", "new"):
            self.uses.add("support")
        if isinstance(kind, kinds.ObjectResult) and kind.form == "rooted":
            # An object that lives apart from the receiver, returned by pointer or by reference.
            self.uses.add("support")
            call = "pellum2d::jsbinternal::addressOf(%s)" % call
        try:
            lines, expr = kind.to_script(call, "&s.rval()", self.ctx, owner=owner)
        except kinds.KindError as err:
            raise TableError("%s: %s: %s" % (self.name, where, err))
        if expr is not None:
            lines = lines + (["ok &= %s;" % expr] if kind.tested else ["%s;" % expr])
        return lines, kind.tested

    def call_expr(self, cls, fn, passed, static):
        target = self.qualify(cls["native"]) + "::" if static else "cobj->"
        if "via" in fn:
            if static or "field" in fn:
                raise TableError("%s: %s: \"via\" calls a free function with the receiver: not for a"
                                 " static function or a field" % (self.name, fn["name"]))
            return "%s(%s)" % (fn["via"], ", ".join(["cobj"] + list(passed)))
        if "field" in fn:
            if len(passed) > 1:
                raise TableError("%s: %s: a field is read with no argument or written with one"
                                 % (self.name, fn["name"]))
            if passed:
                return "%s%s = %s" % (target, fn["field"], passed[0])
            return target + fn["field"]
        return "%s%s(%s)" % (target, fn.get("call", fn["name"]), ", ".join(passed))

    @staticmethod
    def refusal_lines(condition):
        """A refusal the native side words itself: the condition logs why, and the call changes
        nothing and reports no argument error."""
        if not condition:
            return []
        return ["if (%s) {" % condition, "    return true;", "}"]

    def detach_lines(self, fn, passed):
        lines = []
        detach = fn.get("detach")
        if detach:
            self.uses.add("support")
            target = {"this": "cobj"}.get(detach, detach)
            lines.append("// The call frees this native object: its script object lets go of it first.")
            lines.append("pellum2d::jsbinternal::detachScriptObject(%s);" % target)
        each = fn.get("detachEach")
        if each:
            self.uses.add("support")
            lines += [
                "// The call frees these native objects: their script objects let go of them first.",
                "for (auto* item : %s) {" % each,
                "    pellum2d::jsbinternal::detachScriptObject(item);",
                "}",
            ]
        return lines

    # -- bodies ------------------------------------------------------------------------------

    def signature_block(self, cls, fn, static, fname, where):
        """The branch for one signature of a single-signature method."""
        args = fn.get("args", [])
        least = self.required(args, where)
        if least == len(args):
            out = ["    if (argc == %d) {" % len(args)]
        elif least == 0:
            out = ["    if (argc <= %d) {" % len(args)]
        else:
            out = ["    if (argc >= %d && argc <= %d) {" % (least, len(args))]
        decls, converts, builds, posts, passed, codes = [], [], [], [], [], []
        for i, arg in enumerate(args):
            text, default = split_arg(arg)
            code = self.arg_code(i, text, where, False)
            if default is not None:
                code = self.with_default(code, i, text, default, where)
            codes.append(code)
            decls += code.decls
            if code.convert is not None:
                converts.append(code.convert)
            builds += code.builds
            posts += code.posts
            passed.append(code.passed)
        checks = self.checks_of(fn, codes, where)
        stills = kinds.stills_of(codes)
        uses_ok = bool(converts) or bool(checks)
        body = list(decls)
        for c in converts:
            body.append("ok &= %s;" % c)
        body += builds
        if args:
            body += self.still_lines(static, stills, fname)
        if checks:
            body.append("ok = ok && %s;" % self.joined(checks))
        if converts or checks:
            body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fname)
        body += posts
        body += self.refusal_lines(fn.get("refusedIf"))
        body += self.detach_lines(fn, passed)
        if "call" in fn and fn["call"] is None:
            # Nothing native to call; a result of a type scripts cannot see is null, as when called.
            if str(fn.get("ret", "")).startswith("null:"):
                body.append("s.rval().setNull();")
        elif fn.get("refuses"):
            if fn.get("ret") not in (None, "void"):
                raise TableError("%s: %s: a refusing call has no result" % (self.name, where))
            body.append("// The native side refuses what it cannot take safely, changing nothing.")
            body.append("ok &= %s;" % self.call_expr(cls, fn, passed, static))
            body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fname)
            uses_ok = True
        else:
            call = self.call_expr(cls, fn, passed, static)
            lines, tested = self.result_code(call, fn.get("ret"), "nullptr" if static else "cobj", where)
            body += lines
            if tested:
                uses_ok = True
                body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fname)
        body.append("return true;")
        out += ["        " + line for line in body]
        out.append("    }")
        return out, uses_ok

    @staticmethod
    def still_lines(static, stills, fname, overload=False):
        """After the conversions, which may run script (toString, array element getters) that
        frees the receiver or an object argument: the receiver is looked up again before
        anything touches it, and each object argument must still carry its native object."""
        lines = []
        if not static:
            lines += [
                "// The conversions may have run script that freed the receiver.",
                'SE_PRECONDITION2(s.nativeThisStillLive(), false, "%s : Invalid Native Object");' % fname,
            ]
        if stills:
            test = " && ".join(stills)
            if overload:
                lines.append('SE_PRECONDITION2(%s, false, "%s : Error processing arguments");' % (test, fname))
            else:
                lines.append("ok = ok && %s;" % test)
        return lines

    def required(self, args, where):
        try:
            return required_count(args)
        except TableError as err:
            raise TableError("%s: %s: %s" % (self.name, where, err))

    def with_default(self, code, i, text, default, where):
        kind = self.kind(text, where)
        if not kind.defaults or not code.decls or code.convert is None:
            raise TableError("%s: %s: argument kind %r cannot take a default" % (self.name, where, text))
        code.decls[-1] = code.decls[-1].split(" = ")[0].rstrip(";") + " = " + default + ";"
        code.convert = "(argc <= %d || %s)" % (i, code.convert)
        return code

    def method_body(self, cls, fn, static):
        native = cls["native"]
        fname = self.body_name(native, self.binding_of(fn))
        where = "class %s, %s \"%s\"" % (native, "static function" if static else "method", fn["name"])
        if fn.get("manual"):
            for key in ("args", "ret", "overloads", "call", "field", "bound", "check", "via", "detach", "detachEach",
                        "refuses", "refusedIf"):
                if key in fn:
                    raise TableError("%s: %s: a function written by hand takes no \"%s\"" % (self.name, where, key))
            return [
                "// Written by hand (in a manual binding source): its arguments do not fit a table.",
                "bool %s(se::State& s);" % fname,
                "SE_BIND_FUNC(%s)" % fname,
            ]
        lines = ["static bool %s(se::State& s)" % fname, "{"]
        if not static:
            lines.append("    auto* cobj = static_cast<%s*>(s.nativeThisObject());" % self.qualify(native))
            lines.append('    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object");' % fname)
        lines.append("    const auto& args = s.args();")
        lines.append("    size_t argc = args.size();")
        if "overloads" in fn:
            for i, sig in enumerate(fn["overloads"]):
                merged = {"name": fn["name"], "call": fn.get("call", fn["name"])}
                merged.update(sig)
                lines += self.overload_block(cls, merged, static, fname, "%s, overload %d" % (where, i))
            lines.append('    SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);')
        else:
            block, uses_ok = self.signature_block(cls, fn, static, fname, where)
            if uses_ok:
                lines.append("    bool ok = true;")
            lines += block
            lines.append('    SE_REPORT_ERROR("wrong number of arguments: %%d, was expecting %%d", (int)argc, %d);'
                         % len(fn.get("args", [])))
        lines.append("    return false;")
        lines.append("}")
        lines.append("SE_BIND_FUNC(%s)" % fname)
        return lines

    def overload_block(self, cls, sig, static, fname, where):
        """One argument list of an overloaded method: tried when the count fits; the first
        conversion that fails abandons it for the next list."""
        args = sig.get("args", [])
        least = self.required(args, where)
        body, passed, codes = [], [], []
        for i, arg in enumerate(args):
            text, default = split_arg(arg)
            code = self.arg_code(i, text, where, True)
            if default is not None:
                code = self.with_default(code, i, text, default, where)
            codes.append(code)
            body += code.decls
            if code.convert is None:
                body += code.builds + code.posts
            else:
                body.append("if (!%s) {" % code.convert)
                body.append("    break;")
                body.append("}")
                body += code.builds
            passed.append(code.passed)
        checks = self.checks_of(sig, codes, where)
        if args:
            body += self.still_lines(static, kinds.stills_of(codes), fname, overload=True)
        if checks:
            # The list is chosen; what it refuses ends the call.
            body.append('SE_PRECONDITION2(%s, false, "%s : Error processing arguments");'
                        % (self.joined(checks), fname))
        for code in codes:
            if code.convert is not None:
                body += code.posts
        call = self.call_expr(cls, sig, passed, static)
        result, tested = self.result_code(call, sig.get("ret"), "nullptr" if static else "cobj", where)
        if tested:
            body.append("bool ok = true;")
            body += result
            body.append('SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fname)
        else:
            body += result
        body.append("return true;")
        if least == len(args):
            test = "argc == %d" % len(args)
        else:
            test = "argc >= %d && argc <= %d" % (least, len(args))
        out = ["    do {", "        if (%s) {" % test]
        out += ["            " + line for line in body]
        out += ["        }", "    } while (false);"]
        return out

    CALL_CTOR_FUNCTION = [
        "    se::Value ctorVal;",
        '    if (s.thisObject()->getProperty("_ctor", &ctorVal) && ctorVal.isObject() &&',
        "        ctorVal.toObject()->isFunction()) {",
        "        ctorVal.toObject()->call(s.args(), s.thisObject());",
        "    }",
    ]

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
        if isinstance(ctor, dict) and ctor.get("args"):
            return self.checked_constructor_body(cls, ctor)
        if ctor is not True:
            raise TableError("%s: unknown constructor form for %s" % (self.name, cls["native"]))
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

    def overloaded_constructor_body(self, cls, ctor):
        """Tries each argument list in turn; none that fits leaves the object without native."""
        native = cls["native"]
        fn = self.body_name(native, "constructor")
        where = "class %s, constructor" % native
        lines = ["static bool %s(se::State& s)" % fn, "{",
                 "    const auto& args = s.args();",
                 "    size_t argc = args.size();",
                 "    %s* cobj = nullptr;" % self.qualify(native)]
        for sig in ctor["overloads"]:
            args = sig.get("args", [])
            body = []
            passed = []
            codes = []
            for i, arg in enumerate(args):
                text, default = split_arg(arg)
                if default is not None:
                    raise TableError("%s: %s: an overload cannot take defaults" % (self.name, where))
                code = self.arg_code(i, text, where, True)
                if code.convert is None:
                    raise TableError("%s: %s: %s cannot be a constructor argument" % (self.name, where, text))
                body += code.decls
                body += ["if (!%s) {" % code.convert, "    break;", "}"]
                passed.append(code.passed)
                codes.append(code)
            stills = kinds.stills_of(codes)
            if stills:
                # A later conversion may have run script that freed an object argument.
                body += ["if (!(%s)) {" % " && ".join(stills), "    break;", "}"]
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

    def constructor_args(self, cls, args):
        """The conversion lines of a constructor's arguments (into `ok`) and what the native
        constructor receives."""
        where = "class %s, constructor" % cls["native"]
        lines, passed, codes = [], [], []
        for i, arg in enumerate(args):
            text, default = split_arg(arg)
            if default is not None:
                raise TableError("%s: %s: a constructor cannot take defaults" % (self.name, where))
            code = self.arg_code(i, text, where, False)
            if code.posts or code.convert is None or code.builds:
                raise TableError("%s: %s: %s cannot be a constructor argument" % (self.name, where, text))
            lines += ["    " + line for line in code.decls]
            lines.append("    ok = ok && %s;" % code.convert)
            passed.append(code.passed)
            codes.append(code)
        stills = kinds.stills_of(codes)
        if stills:
            lines.append("    // A later conversion may have run script that freed an object argument.")
            lines.append("    ok = ok && %s;" % " && ".join(stills))
        return lines, passed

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
        converts, passed = self.constructor_args(cls, args)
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

    def checked_constructor_body(self, cls, ctor):
        """A Ref native built from arguments (missing ones report the count); with "check", one
        that fails its check is given back. With "lenient", a missing argument fails like one
        that does not convert, and the script's _ctor runs on the object left without native."""
        native = cls["native"]
        fn = self.body_name(native, "constructor")
        args = ctor.get("args", [])
        lines = ["static bool %s(se::State& s)" % fn, "{",
                 "    const auto& args = s.args();",
                 "    size_t argc = args.size();"]
        if ctor.get("lenient"):
            if "check" in ctor:
                raise TableError("%s: %s: a lenient constructor takes no check" % (self.name, native))
            lines.append("    bool ok = argc >= %d;" % len(args))
        else:
            lines += ["    if (argc < %d) {" % len(args),
                      '        SE_REPORT_ERROR("wrong number of arguments: %%d, was expecting %%d", (int)argc, %d);'
                      % len(args),
                      "        return false;",
                      "    }",
                      "    bool ok = true;"]
        converts, passed = self.constructor_args(cls, args)
        lines += converts
        if ctor.get("lenient"):
            lines += [
                "    if (!ok) {",
                '        SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\\n", __FILE__, __LINE__, __FUNCTION__);',
                '        SE_LOGE("%s : Error processing arguments");' % fn,
            ] + ["    " + line for line in self.CALL_CTOR_FUNCTION] + [
                "        return false;",
                "    }",
            ]
        else:
            lines.append('    SE_PRECONDITION2(ok, false, "%s : Error processing arguments");' % fn)
        lines += [
            "    auto* cobj = new (std::nothrow) %s(%s);" % (self.qualify(native), ", ".join(passed)),
        ]
        if "check" in ctor:
            lines += [
                "    if (cobj != nullptr && !cobj->%s()) {" % ctor["check"],
                "        cobj->release();",
                '        SE_PRECONDITION2(false, false, "%s : Error processing arguments");' % fn,
                "    }",
            ]
        lines += [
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
            raise TableError("%s: %s: extend needs a plain constructor and a finalizer" % (self.name, cls["native"]))
        lines = self.constructor_body(cls)
        old = self.body_name(cls["native"], "constructor")
        new = self.body_name(cls["native"], "ctor")
        lines = [line.replace(old, new) for line in lines]
        lines[-1] = lines[-1].replace("SE_BIND_CTOR(", "SE_BIND_SUB_CLS_CTOR(")
        return lines

    def finalize_body(self, cls):
        native = cls["native"]
        fn = self.finalize_name(native)
        ctor = cls.get("constructor")
        form = cls.get("finalizer")
        if form == "empty":
            return [
                "// Deletes nothing: the native object outlives its script object.",
                "static bool %s(se::State& s)" % fn,
                "{",
                "    return true;",
                "}",
                "SE_BIND_FINALIZE_FUNC(%s)" % fn,
            ]
        if form == "nonref" or (isinstance(ctor, dict) and ctor.get("nonref")):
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

    def property_kinds(self, cls, prop, where):
        get_text = prop.get("get", prop.get("kind"))
        set_text = prop.get("set", prop.get("kind"))
        if prop.get("readonly"):
            set_text = None
        if get_text is None and set_text is None:
            raise TableError("%s: %s: a property needs a getter or a setter" % (self.name, where))
        get_kind = self.kind(get_text, where) if get_text is not None else None
        set_kind = self.kind(set_text, where) if set_text is not None else None
        if get_kind is not None and not get_kind.gives_results():
            raise TableError("%s: %s: %s cannot be read" % (self.name, where, get_text))
        if set_kind is not None and (not set_kind.takes_arguments() or isinstance(set_kind, kinds.Callback)):
            raise TableError("%s: %s: %s cannot be assigned" % (self.name, where, set_text))
        return get_kind, set_kind

    def accessor_names(self, cls, prop):
        names = prop.get("bindings", {})
        native = cls["native"]
        return (self.body_name(native, names.get("get", "get_" + prop["name"])),
                self.body_name(native, names.get("set", "set_" + prop["name"])))

    def property_bodies(self, cls, prop):
        native = cls["native"]
        where = "class %s, property \"%s\"" % (native, prop["name"])
        get_kind, set_kind = self.property_kinds(cls, prop, where)
        getter, setter = self.accessor_names(cls, prop)
        field = prop.get("field", prop["name"])
        this_line = "    auto* cobj = static_cast<%s*>(s.nativeThisObject());" % self.qualify(native)
        out = []
        if get_kind is not None:
            value = "cobj->%s()" % prop["getter"] if "getter" in prop else "cobj->%s" % field
            lines, expr = get_kind.to_script(value, "&s.rval()", self.ctx, owner="cobj")
            if isinstance(get_kind, kinds.ObjectResult) and get_kind.form == "member":
                self.uses.add("support")
            body = [this_line, '    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object");' % getter]
            if get_kind.tested:
                if expr is not None:
                    body += ["    " + line for line in lines]
                    body.append("    bool ok = %s;" % expr)
                else:
                    body.append("    bool ok = true;")
                    body += ["    " + line for line in lines]
                body.append('    SE_PRECONDITION2(ok, false, "%s : Error processing the value");' % getter)
            else:
                body += ["    " + line for line in lines]
                if expr is not None:
                    body.append("    %s;" % expr)
            out += ["static bool %s(se::State& s)" % getter, "{"] + body + [
                "    return true;", "}", "SE_BIND_PROP_GET(%s)" % getter]
        if set_kind is not None:
            if out:
                out.append("")
            code = set_kind.arg_code("value", "s.args()[0]", self.ctx)
            bad = prop.get("badValue", "%s : Error processing new value" % setter)
            body = [this_line, '    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object");' % setter]
            body += ["    " + line for line in code.decls]
            test = code.convert
            if code.checks:
                test = "%s && %s" % (test, " && ".join(code.checks))
            body.append("    bool ok = %s;" % test)
            # The value is the only conversion: only what it read from inside the value is looked
            # at again.
            held = [kinds.HELD_STILL] if code.held else []
            body += ["    " + line for line in self.still_lines(False, held, setter)]
            body.append('    SE_PRECONDITION2(ok, false, "%s");' % bad)
            body += ["    " + line for line in code.posts]
            body += ["    " + line for line in self.refusal_lines(prop.get("refusedIf"))]
            if "setter" in prop:
                body.append("    cobj->%s(%s);" % (prop["setter"], code.passed))
            else:
                body.append("    cobj->%s = %s;" % (field, code.passed))
            out += ["static bool %s(se::State& s)" % setter, "{"] + body + [
                "    return true;", "}", "SE_BIND_PROP_SET(%s)" % setter]
        return out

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
            get_kind, set_kind = self.property_kinds(cls, prop, "class %s, property" % native)
            getter, setter = self.accessor_names(cls, prop)
            lines.append('    cls->defineProperty("%s", %s, %s);'
                         % (prop["name"], getter + "Registry" if get_kind else "nullptr",
                            setter + "Registry" if set_kind else "nullptr"))
        if cls.get("extend"):
            lines.append('    cls->defineFunction("ctor", %sRegistry);' % self.body_name(native, "ctor"))
        for method in cls.get("methods", []):
            lines.append('    cls->defineFunction("%s", %sRegistry);'
                         % (method["name"], self.body_name(native, self.binding_of(method))))
        for method in cls.get("static", []):
            lines.append('    cls->defineStaticFunction("%s", %sRegistry);'
                         % (method["name"], self.body_name(native, self.binding_of(method))))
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

    # -- grouping ----------------------------------------------------------------------------

    @staticmethod
    def member_count(cls):
        count = len(cls.get("methods", [])) + len(cls.get("static", [])) + 2 * len(cls.get("properties", []))
        return count + (1 if cls.get("constructor") else 0) + (1 if cls.get("finalizer") else 0) + 1

    def groups(self):
        """Classes in table order, packed into groups of at most membersPerSource members (a
        larger class is a group of its own)."""
        groups, current, size = [], [], 0
        for cls in self.classes:
            count = self.member_count(cls)
            if current and size + count > self.members_per_source:
                groups.append(current)
                current, size = [], 0
            current.append(cls)
            size += count
        groups.append(current)
        return groups

    def source_paths(self):
        """Paths of the generated sources, relative to the output folder's "auto/". The first
        group is <source>.cpp; later groups keep that file name in folders of their own, so that
        every message names the module's binding source."""
        count = len(self.groups())
        return ["%s.cpp" % self.source] + ["%s.part%d/%s.cpp" % (self.source, k + 1, self.source)
                                            for k in range(1, count)]

    def reported_path(self):
        """The source path error reports give for every generated binding of this module: the
        module's binding source, also for a table whose sources live in a folder of their own."""
        return "pellum/scripting/js-bindings/auto/%s.cpp" % self.source.split("/")[-1]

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

    def group_source(self, classes, last):
        self.uses = set()
        self.headers = set()
        body = []
        for cls in classes:
            native = cls["native"]
            body.append("se::Object* %s = nullptr;" % self.proto_global(native))
            body.append("se::Class* %s = nullptr;" % self.class_global(native))
            body.append("")
            for prop in cls.get("properties", []):
                body += self.property_bodies(cls, prop)
                body.append("")
            names = set()
            for method in cls.get("methods", []) + cls.get("static", []):
                binding = self.binding_of(method)
                if binding in names:
                    raise TableError("%s: class %s: two functions are bound as %s; give one a \"binding\""
                                     % (self.name, native, binding))
                names.add(binding)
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
        if last and self.register_all:
            body += self.register_all_body()
        else:
            body.pop()

        lines = [
            "// Generated by tools/bindgen from the %s table; do not edit." % self.module,
            '#include "auto/%s.h"' % self.source,
            "",
        ]
        if "callbacks" in self.uses:
            lines += ["#include <functional>", "#include <memory>"]
        lines += [
            "#include <new>",
            "#include <utility>",
            "#include <vector>",
            "",
            '#include "base/PMLog.h"',
        ]
        if "support" in self.uses:
            lines.append('#include "manual/jsb_binding_support.h"')
        lines.append('#include "manual/jsb_conversions.h"')
        for header in sorted(self.headers):
            lines.append('#include "%s"' % header)
        if "callbacks" in self.uses:
            lines.append('#include "manual/jsb_script_function.h"')
        if any(cls.get("extend") for cls in classes):
            lines.append('#include "manual/jsb_global.h"')
        for inc in self.includes:
            lines.append('#include "%s"' % inc)
        lines.append("")
        # Error reports name the module's binding source as it lives in the tree, whichever
        # group file or build folder the code was compiled from; line numbers stay the file's own.
        lines.append('#line %d "%s"' % (len(lines) + 2, self.reported_path()))
        lines += body
        return "\n".join(lines) + "\n"

    def sources(self):
        """[(path relative to auto/, text)] of every generated source."""
        groups = self.groups()
        paths = self.source_paths()
        return [(paths[i], self.group_source(group, i == len(groups) - 1)) for i, group in enumerate(groups)]
