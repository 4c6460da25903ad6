"""The registry of value kinds: how a script value becomes a native argument and how a native
value becomes a script value. Every kind a table may name is one entry here (a fixed name, or a
family such as "rooted:<Class>"), so that a new kind is one entry and the emitter has no special
cases of its own.

A kind knows:
- its C++ type (`ctype`),
- as an argument: the declaration of the converted variable, the conversion expression (a bool:
  false reports "Error processing arguments"), the lines that must follow the conversion and the
  expression the native call receives;
- as a result (or a callback parameter, or a property value): the lines and the conversion into
  a script value, and whether a failed conversion is reported (the result test);
- whether it may take a default value, and the C++ parameter type a native callback passes it as.
"""

import re


class KindError(Exception):
    """A kind name that names no kind, or a kind used where it cannot be."""


class ArgCode:
    """What one argument contributes to a body: declarations, the conversion (None: it never
    fails and needs no expression), lines after all conversions, the expression passed on, and
    the checks (C++ bools) that refuse converted values."""

    def __init__(self, decls, convert, posts, passed, checks=None, builds=None, still=None, held=False):
        self.decls = decls
        self.convert = convert
        self.posts = posts
        self.passed = passed
        self.checks = checks or []
        # Lines that run with the conversions, before their outcome is tested.
        self.builds = builds or []
        # For a native object: a C++ bool, true while the argument's script object still carries
        # it (a later conversion may run script that frees it).
        self.still = still
        # The conversion reads native objects from values inside the argument (array elements,
        # properties) and holds them for the call (seval_to_held_native_ptr): the body asks
        # HELD_STILL once after its last conversion.
        self.held = held


class Ctx:
    """What kinds need from the table they appear in: the native namespace, the classes that
    have a script class (qualified names), the classes of this table, and where the kind is
    used (for error messages)."""

    ABSOLUTE = ("::", "pellum2d::", "std::", "spine::", "dragonBones::", "se::")

    def __init__(self, namespace, bound=(), local=None, class_global=None):
        self.namespace = namespace
        self.bound = set(bound)
        self.local = local or {}
        self.class_global = class_global

    def qualify(self, name):
        name = name.strip()
        if name.startswith(self.ABSOLUTE) or name.startswith(self.namespace + "::"):
            return name
        return self.namespace + "::" + name

    def require_bound(self, native, kind):
        qualified = self.qualify(native)
        if qualified not in self.bound:
            raise KindError("%s: %s has no script class (bind it in a table, list it under "
                            "\"external\", or use null:%s for a pointer scripts cannot see)"
                            % (kind, qualified, native.strip()))
        return qualified


# -- the kind classes ------------------------------------------------------------------------


# The test that a native-object argument outlived the conversions after it.
NATIVE_STILL = "seval_still_native_ptr({src}, {var})"
# The same for every native object the conversions read from inside their arguments.
HELD_STILL = "seval_held_natives_live()"


def stills_of(codes):
    """The tests a body makes after its last conversion: each native-object argument, then (once)
    the native objects read from inside arguments."""
    stills = [code.still for code in codes if code.still]
    if any(code.held for code in codes):
        stills.append(HELD_STILL)
    return stills


def value_ref(dest):
    """The se::Value a pointer expression such as "&s.rval()" points at."""
    return dest[1:] if dest.startswith("&") else "(*%s)" % dest


class Kind:
    """A value kind. Subclasses override what differs; plain entries only fill the fields."""

    def __init__(self, name, ctype, arg=None, init=None, result=None, tested=True, cast=True,
                 passed="{var}", param=None, defaults=True, header=None, still=None, held=False, inside=None):
        self.name = name
        self.still = still        # "seval_still_native_ptr({src}, {var})" for a native object
        self.held = held          # reads native objects from inside the argument (ArgCode.held)
        # What the conversion takes from values inside the argument and holds for the call
        # ("bytes" of typed arrays, "natives" of bound objects), None when it takes nothing there:
        # the tests that free such values during a call find every kind to try by it.
        self.inside = inside if inside is not None else ("natives" if held else None)
        self.header = header      # the header whose converters the kind calls, when not jsb_conversions.h
        self.ctype = ctype
        self.arg = arg            # "seval_to_x({src}, &{var})"
        self.init = init          # initial value of the declared variable
        self.result = result      # "x_to_seval({value}, {dest})"
        self.tested = tested      # a failed result conversion is reported
        self.cast = cast          # the result is cast to ctype before conversion
        self.passed = passed
        self.param_type = param   # C++ parameter type in a native callback
        self.defaults = defaults

    # arguments

    def takes_arguments(self):
        return self.arg is not None

    def arg_code(self, var, src, ctx):
        if self.arg is None:
            raise KindError("%s cannot be an argument" % self.name)
        decl = "%s %s%s;" % (self.ctype, var, " = " + self.init if self.init is not None else "")
        still = self.still.format(src=src, var=var) if self.still else None
        return ArgCode([decl], self.arg.format(src=src, var=var), [], self.passed.format(var=var), still=still,
                       held=self.held)

    # results

    def gives_results(self):
        return self.result is not None

    def to_script(self, value, dest, ctx, owner="nullptr", cast=True):
        """(lines, conversion expression or None) that put `value` into the se::Value* `dest`.
        `owner` is the object a member result belongs to; `cast` is false where `value` already
        has the kind's type (a callback parameter)."""
        if self.result is None:
            raise KindError("%s cannot be a result" % self.name)
        if self.cast and cast:
            value = "static_cast<%s>(%s)" % (self.ctype, value)
        return [], self.result.format(value=value, dest=dest)

    def callback_param(self):
        if self.param_type:
            return self.param_type
        return self.ctype


class PointerArg(Kind):
    """A pointer to a bound class ("<Class>*"): an object whose script class is that class or a
    subclass, or null/undefined for a null pointer."""

    def __init__(self, name, native):
        Kind.__init__(self, name, native + "*", arg="seval_to_native_ptr({src}, &{var})",
                      init="nullptr", result=None, still=NATIVE_STILL)


class NullArg(Kind):
    """"null:<Class>": a pointer of a class scripts cannot see; only null and undefined convert.
    As a result: the native call runs and the script receives null."""

    def __init__(self, name, native):
        Kind.__init__(self, name, native + "*", arg="{src}.isNullOrUndefined()", init="nullptr", tested=False)

    def gives_results(self):
        return True

    def to_script(self, value, dest, ctx, owner="nullptr", cast=True):
        return ["(void)%s;" % value, "%s.setNull();" % value_ref(dest)], None


class HandleResult(Kind):
    """"handle:<Class>": as a result, a pointer of a class scripts cannot see, given to scripts as
    an object without members that stands for it (the same object for the same pointer while
    scripts hold it; it carries no native pointer), or null."""

    def __init__(self, name, native):
        Kind.__init__(self, name, native + "*", result="", cast=False, header=HANDLES)

    def to_script(self, value, dest, ctx, owner="nullptr", cast=True):
        return ["auto* result = %s;" % value], "native_ptr_to_handle_seval(result, %s)" % dest


class ObjectResult(Kind):
    """Native objects handed to scripts: plain wrappers (object:, with the class of the object's
    dynamic type; object!: with the named class), rooted wrappers (rooted:), members (member:) and
    new script objects (new:)."""

    def __init__(self, name, native, form):
        Kind.__init__(self, name, native + "*", result="", cast=False)
        self.native = native
        self.form = form

    def to_script(self, value, dest, ctx, owner="nullptr", cast=True):
        if self.form == "object":
            return ["auto* result = %s;" % value], "native_ptr_to_seval<%s>(result, %s)" % (self.native, dest)
        if self.form == "object!":
            return (["auto* result = %s;" % value],
                    "native_ptr_to_seval<%s>(result, %s, %s)" % (self.native, ctx.class_global(self.native), dest))
        if self.form == "rooted":
            return ["auto* result = %s;" % value], "native_ptr_to_rooted_seval<%s>(result, %s)" % (self.native, dest)
        if self.form == "member":
            # A member of the receiver (or, from a static function, a static instance): its
            # wrapper is rooted and detached with its owner.
            return (["static_assert(pellum2d::jsbinternal::isMemberResult<decltype((%s))>(),"
                     " \"a member result is a reference or a pointer into its owner\");" % value,
                     "auto&& result = %s;" % value],
                    "pellum2d::jsbinternal::member_to_rooted_seval<%s>(%s, pellum2d::jsbinternal::addressOf(result), %s)"
                    % (self.native, owner, dest))
        if self.form == "new":
            return (["auto* result = %s;" % value],
                    "native_ptr_to_new_seval<%s>(result, %s, %s)" % (self.native, ctx.class_global(self.native), dest))
        raise KindError(self.name)

    def callback_param(self):
        return self.native + "*"


class ObjectList(Kind):
    """"objects:<Class>": a list of pointers as a new script array of plain wrappers;
    "objects:null:<Class>" (a class scripts cannot see): an array of as many nulls."""

    def __init__(self, name, native, unseen=False):
        Kind.__init__(self, name, "", result="", cast=False)
        self.native = native
        self.unseen = unseen

    def to_script(self, value, dest, ctx, owner="nullptr", cast=True):
        if self.unseen:
            return [
                "const auto& result = %s;" % value,
                "se::HandleObject array(se::Object::createArrayObject(result.size()));",
                "ok &= !array.isEmpty();",
                "for (uint32_t index = 0; ok && index < result.size(); ++index) {",
                "    ok &= array->setArrayElement(index, se::Value::Null);",
                "}",
                "if (ok) {",
                "    %s.setObject(array);" % value_ref(dest),
                "}",
            ], None
        return [
            "const auto& result = %s;" % value,
            "se::HandleObject array(se::Object::createArrayObject(result.size()));",
            "ok &= !array.isEmpty();",
            "uint32_t index = 0;",
            "for (auto* item : result) {",
            "    if (!ok) {",
            "        break;",
            "    }",
            "    se::Value element;",
            "    ok &= native_ptr_to_seval<%s>(item, &element);" % self.native,
            "    ok &= array->setArrayElement(index++, element);",
            "}",
            "if (ok) {",
            "    %s.setObject(array);" % value_ref(dest),
            "}",
        ], None


class Fixed(Kind):
    """A kind whose result is made by fixed lines. With `last_is_test`, the last line is the
    conversion expression; otherwise lines that test themselves update `ok`."""

    def __init__(self, name, ctype, lines=None, tested=False, last_is_test=False, arg=None, init=None):
        Kind.__init__(self, name, ctype, arg=arg, init=init, result="" if lines is not None else None,
                      tested=tested)
        self.lines = lines
        self.last_is_test = last_is_test

    def to_script(self, value, dest, ctx, owner="nullptr", cast=True):
        if self.lines is None:
            raise KindError("%s cannot be a result" % self.name)
        lines = [line.format(value=value, dest=dest, ref=value_ref(dest)) for line in self.lines]
        if self.last_is_test:
            return lines[:-1], lines[-1]
        return lines, None


class CastArg(Kind):
    """"<kind> as <Native type>": the converted value cast to a native enumeration."""

    def __init__(self, base, target):
        Kind.__init__(self, base.name + " as " + target, base.ctype, arg=base.arg, init=base.init)
        self.base = base
        self.target = target

    def arg_code(self, var, src, ctx):
        code = self.base.arg_code(var, src, ctx)
        code.passed = "static_cast<%s>(%s)" % (self.target, var)
        return code


class RefuseNull(Kind):
    """"<pointer kind> refuse-null": null and undefined are refused ("Error processing
    arguments", no native call)."""

    def __init__(self, base):
        Kind.__init__(self, base.name + " refuse-null", base.ctype, arg=base.arg, init=base.init, inside=base.inside)
        self.base = base

    def arg_code(self, var, src, ctx):
        code = self.base.arg_code(var, src, ctx)
        code.checks.append("%s != nullptr" % var)
        return code


class NativeObjProperty(Kind):
    """"_nativeObj:<Class>": an object whose property "_nativeObj" holds a <Class> (the script
    side's wrapper objects keep their native object there), held for the call."""

    def __init__(self, name, native):
        Kind.__init__(self, name, native + "*", arg="seval_to_native_obj_property({src}, &{var})",
                      init="nullptr", held=True)


class TextureSubImage(Kind):
    """One typed array: a sub-image header followed by its pixels, checked against the array's
    real length by the texture (a header that claims more than the array holds uploads nothing)."""

    def __init__(self):
        Kind.__init__(self, "TextureSubImage", "pellum2d::renderer::Texture::SubImageOption",
                      arg="", defaults=False)

    def arg_code(self, var, src, ctx):
        decl = ["uint8_t* %sBytes = nullptr;" % var, "size_t %sLength = 0;" % var]
        convert = ("%s.isObject() && %s.toObject()->isTypedArray() && "
                   "%s.toObject()->getTypedArrayData(&%sBytes, &%sLength)" % (src, src, src, var, var))
        post = [
            "pellum2d::renderer::Texture::SubImageOption %s;" % var,
            "// Checked against the array's real length: a header that claims more pixels",
            "// than the array holds uploads nothing (the reader prints why).",
            "if (!pellum2d::renderer::Texture::readSubImageOption(%sBytes, %sLength, &%s)) {" % (var, var, var),
            "    return true;",
            "}",
        ]
        return ArgCode(decl, convert, post, var)


# -- callbacks -------------------------------------------------------------------------------


CALLBACK = re.compile(r"^(function|attached function|listener)\((.*)\)\s*(?:->\s*(\w+))?\s*(unroots this)?$")

# What a callback may give back to native code: how the script's result is read.
CALLBACK_RESULTS = {
    "int32": ("int32_t", "0", [
        "int32_t value = 0;",
        "if ((!{result}.isNumber() && !{result}.isBoolean()) || !seval_to_int32({result}, &value)) {{",
        '    SE_LOGE("lambda function : Error processing return value with type int\\n");',
        "    return 0;",
        "}}",
        "return value;",
    ]),
    "bool": ("bool", "false", ["return {result}.toBoolean();"]),
}


class Callback(Kind):
    """A script function kept by native code and called back later.
    - "function(P...)": held (rooted) by the callback itself, called without `this`;
    - "attached function(P...)": kept by the receiver's script object (attachObject) and called
      with it as `this`; the callback holds both without rooting, unless the adapter cannot
      attach (no jsb.registerNativeRef): then the callback roots the function (keepFunction);
    - "listener(P...)": kept by the receiver's script object and rooted while the callback lives
      (a copy of the argument); called with the receiver as `this`, inside a handle scope, with
      pending exceptions cleared before and after; a parameter that does not convert skips the
      call. "-> int32" or "-> bool" reads the function's result; "unroots this" drops one root of
      the receiver's script object after each call.
    Any value that is not a function gives an empty callback; nothing fails."""

    def __init__(self, name, style, params, ret, unroots):
        Kind.__init__(self, name, "", arg="", defaults=False)
        self.style = style
        self.params = params
        self.ret = ret
        self.unroots = unroots

    def param_code(self, ctx, lookup):
        ctypes, lambda_params, converts = [], [], []
        for i, param in enumerate(self.params):
            keeps = False
            if param.endswith(" keeps this"):
                keeps = True
                param = param[:-len(" keeps this")].strip()
            kind = lookup(param)
            if not kind.gives_results():
                raise KindError("%s cannot be a callback parameter" % param)
            ptype = kind.callback_param()
            if ptype == "std::string":
                ptype = "const std::string&"
            elif not ptype.endswith("*") and "::" in ptype:
                ptype = "const %s&" % ptype
            ctypes.append(ptype)
            lambda_params.append("%s p%d" % (ptype, i))
            lines, expr = kind.to_script("p%d" % i, "&cbArgs[%d]" % i, ctx, cast=False)
            converts.append((lines, expr, keeps))
        return ctypes, lambda_params, converts


def parse_callback(kind):
    match = CALLBACK.match(kind)
    if not match:
        return None
    style, params, ret, unroots = match.groups()
    params = [p.strip() for p in params.split(",") if p.strip()]
    if ret and style != "listener":
        raise KindError("%s: only a listener gives a result back" % kind)
    if ret and ret not in CALLBACK_RESULTS:
        raise KindError("%s: a callback result is one of %s" % (kind, ", ".join(sorted(CALLBACK_RESULTS))))
    if unroots and style != "listener":
        raise KindError("%s: only a listener unroots its receiver" % kind)
    return Callback(kind, style, params, ret, bool(unroots))


# -- the fixed kinds -------------------------------------------------------------------------


def _scalar(name, ctype, init, to_native, to_script, param=None):
    return Kind(name, ctype, arg=(to_native + "({src}, &{var})") if to_native else None, init=init,
                result=(to_script + "({value}, {dest})") if to_script else None, param=param)


def _record(name, ctype, to_native, to_script, cast=True, inside=None):
    return Kind(name, ctype, arg=(to_native + "({src}, &{var})") if to_native else None,
                result=(to_script + "({value}, {dest})") if to_script else None, cast=cast, inside=inside)


FIXED = {}

SPINE = "manual/jsb_spine_conversions.h"
HANDLES = "manual/jsb_handle_objects.h"


def _add(kind):
    FIXED[kind.name] = kind


for _k in [
    # Numbers and flags.
    _scalar("int8", "int8_t", "0", "seval_to_int8", None),
    _scalar("uint8", "uint8_t", "0", "seval_to_uint8", "uint8_to_seval"),
    _scalar("int16", "uint16_t", None, None, "int16_to_seval"),
    _scalar("uint16", "uint16_t", "0", "seval_to_uint16", "uint32_to_seval"),
    _scalar("int32", "int32_t", "0", "seval_to_int32", "int32_to_seval"),
    _scalar("uint32", "uint32_t", "0", "seval_to_uint32", "uint32_to_seval"),
    _scalar("int64", "int64_t", None, None, "long_to_seval"),
    _scalar("size", "size_t", "0", "seval_to_size", None),
    # A position in a list: a whole number from 0 to 2^53.
    _scalar("index", "size_t", "0", "seval_to_index", None),
    _scalar("bool", "bool", "false", "seval_to_boolean", "boolean_to_seval"),
    _scalar("float", "float", "0", "seval_to_float", "float_to_seval"),
    _scalar("double", "double", "0", "seval_to_double", "double_to_seval"),
    # Text: any value in its string form; a result is never tested.
    Kind("string", "std::string", arg="seval_to_std_string({src}, &{var})", result="std_string_to_seval({value}, {dest})"),
    Kind("cstring", "std::string", arg="seval_to_std_string({src}, &{var})", passed="{var}.c_str()"),
    # Records and lists, read whole from one script value.
    _record("Data", "pellum2d::Data", "seval_to_Data", "Data_to_seval", cast=False),
    _record("TextureOptions", "pellum2d::renderer::Texture::Options", "seval_to_TextureOptions", None,
            inside="bytes"),
    _record("TextureImageOption", "pellum2d::renderer::Texture::ImageOption", "seval_to_TextureImageOption", None,
            inside="bytes"),
    _record("Value", "pellum2d::Value", "seval_to_pmvalue", None),
    _record("ValueVector", "pellum2d::ValueVector", "seval_to_pmvaluevector", "pmvaluevector_to_seval", cast=False),
    _record("ValueMap", "pellum2d::ValueMap", "seval_to_pmvaluemap", "pmvaluemap_to_seval", cast=False),
    _record("DownloaderHints", "pellum2d::network::DownloaderHints", "seval_to_DownloaderHints", None),
    _record("DownloadTask", "pellum2d::network::DownloadTask", None, "DownloadTask_to_seval", cast=False),
    Kind("ManifestAsset", "pellum2d::extension::ManifestAsset", result="ManifestAsset_to_seval({value}, {dest})",
         cast=False, param="pellum2d::extension::ManifestAsset", header="manual/jsb_pellum2dx_extension_manual.h"),
    _record("ProgramLibTemplates", "std::vector<pellum2d::renderer::ProgramLib::Template>",
            "seval_to_std_vector_ProgramLib_Template", None),
    _record("strings", "std::vector<std::string>", "seval_to_std_vector_string", "std_vector_string_to_seval"),
    _record("floats", "std::vector<float>", "seval_to_std_vector_float", "std_vector_float_to_seval", cast=False),
    _record("ints", "std::vector<int>", None, "std_vector_int_to_seval", cast=False),
    _record("Mat4", "pellum2d::Mat4", "seval_to_Mat4", "Mat4_to_seval"),
    _record("Vec2", "pellum2d::Vec2", "seval_to_Vec2", "Vec2_to_seval"),
    _record("Vec3", "pellum2d::Vec3", "seval_to_Vec3", "Vec3_to_seval"),
    _record("Vec4", "pellum2d::Vec4", None, "Vec4_to_seval"),
    _record("Size", "pellum2d::Size", None, "Size_to_seval"),
    _record("Rect", "pellum2d::Rect", None, "Rect_to_seval"),
    _record("Color3F", "pellum2d::Color3F", None, "Color3F_to_seval"),
    _record("Color4B", "pellum2d::Color4B", "seval_to_Color4B", None),
    TextureSubImage(),
    # Script objects themselves.
    Fixed("typedarray", "se::Object*",
          arg="({src}.isObject() && {src}.toObject()->isTypedArray() && ({var} = {src}.toObject()) != nullptr)",
          init="nullptr"),
    Fixed("jsobject", "se::Object*", [
        "se::Object* result = {value};",
        "if (result == nullptr) {{",
        "    {ref}.setNull();",
        "}} else {{",
        "    {ref}.setObject(result);",
        "}}",
    ], arg="({src}.isNullOrUndefined() || ({src}.isObject() && ({var} = {src}.toObject()) != nullptr))",
        init="nullptr"),
    # Pointers to values: null gives null.
    Fixed("Mat4*", "const pellum2d::Mat4*", [
        "const pellum2d::Mat4* result = {value};",
        "result != nullptr && Mat4_to_seval(*result, {dest})",
    ], tested=True, last_is_test=True),
    Fixed("pmvalue*", "const pellum2d::Value*", [
        "const pellum2d::Value* result = {value};",
        "if (result == nullptr) {{",
        "    {ref}.setNull();",
        "}} else {{",
        "    ok &= pmvalue_to_seval(*result, {dest});",
        "}}",
    ], tested=True),
    Fixed("floats*", "const std::vector<float>*", [
        "const std::vector<float>* result = {value};",
        "result == nullptr ? ({ref}.setNull(), true) : std_vector_float_to_seval(*result, {dest})",
    ], tested=True, last_is_test=True),
    Fixed("ints*", "const std::vector<int>*", [
        "const std::vector<int>* result = {value};",
        "result == nullptr ? ({ref}.setNull(), true) : std_vector_int_to_seval(*result, {dest})",
    ], tested=True, last_is_test=True),
    # The Spine runtime's text and lists. A string argument is the forced string of any value;
    # a string result without characters gives null. Lists are copied at call time.
    Kind("spine::String", "spine::String", arg="seval_to_spine_String({src}, &{var})",
         result="spine_String_to_seval({value}, {dest})", tested=False, cast=False,
         param="const spine::String&", header=SPINE),
    Kind("spine::Vector<String>", "spine::Vector<spine::String>", arg="seval_to_spine_Vector_String({src}, &{var})",
         result="spine_Vector_String_to_seval({value}, {dest})", cast=False, header=SPINE),
    Kind("spine::Vector<float>", "spine::Vector<float>", arg="seval_to_spine_Vector_T({src}, &{var})",
         result="spine_Vector_T_to_seval({value}, {dest})", cast=False, header=SPINE),
    Kind("spine::Vector<unsigned short>", "spine::Vector<unsigned short>", arg="seval_to_spine_Vector_T({src}, &{var})",
         result="spine_Vector_T_to_seval({value}, {dest})", cast=False, header=SPINE),
]:
    _add(_k)


# -- families: kinds named after a class -------------------------------------------------------


def _pointer(match, ctx, text):
    native = ctx.require_bound(match.group(1), text)
    return PointerArg(text, native)


def _opaque(match, ctx, text):
    # Any object that carries a native pointer, whatever its class: only where a Part asks.
    return Kind(text, ctx.qualify(match.group(1)) + "*", arg="seval_to_native_ptr({src}, &{var})", init="nullptr",
                still=NATIVE_STILL)


def _null(match, ctx, text):
    return NullArg(text, ctx.qualify(match.group(1)))


def _handle(match, ctx, text):
    return HandleResult(text, ctx.qualify(match.group(1)))


class Unconvertible(Kind):
    """"unconvertible:<Type>": a native record no script value converts to; the call always
    reports its arguments."""

    def __init__(self, name, ctype):
        Kind.__init__(self, name, ctype, arg="false", defaults=False)

    def arg_code(self, var, src, ctx):
        return ArgCode(["[[maybe_unused]] %s %s{};" % (self.ctype, var)], "false", [], var)


def _unconvertible(match, ctx, text):
    return Unconvertible(text, ctx.qualify(match.group(1)))


def _object(form):
    def make(match, ctx, text):
        native = ctx.require_bound(match.group(1), text)
        if form in ("object!", "new") and native not in ctx.local:
            raise KindError("%s: %s must be a class of this table" % (text, native))
        return ObjectResult(text, native, form)
    return make


def _objects(match, ctx, text):
    if match.group(1).startswith("null:"):
        return ObjectList(text, ctx.qualify(match.group(1)[5:]), unseen=True)
    return ObjectList(text, ctx.require_bound(match.group(1), text))


def _spine_pointers(match, ctx, text):
    native = ctx.require_bound(match.group(1), text)
    return Kind(text, "spine::Vector<%s*>" % native, arg="seval_to_spine_Vector_T_ptr({src}, &{var})",
                result="spine_Vector_T_ptr_to_seval({value}, {dest})", cast=False, header=SPINE, held=True)


def _native_obj(match, ctx, text):
    return NativeObjProperty(text, ctx.require_bound(match.group(1), text))


FAMILIES = [
    (re.compile(r"^spine::Vector<\s*([\w:]+)\s*\*\s*>$"), _spine_pointers),
    (re.compile(r"^null:([\w:]+)$"), _null),
    (re.compile(r"^handle:([\w:]+)$"), _handle),
    (re.compile(r"^opaque:([\w:]+)$"), _opaque),
    (re.compile(r"^unconvertible:([\w:]+)$"), _unconvertible),
    (re.compile(r"^object:([\w:]+)$"), _object("object")),
    (re.compile(r"^object!:([\w:]+)$"), _object("object!")),
    (re.compile(r"^rooted:([\w:]+)$"), _object("rooted")),
    (re.compile(r"^member:([\w:]+)$"), _object("member")),
    (re.compile(r"^new:([\w:]+)$"), _object("new")),
    (re.compile(r"^objects:((?:null:)?[\w:]+)$"), _objects),
    (re.compile(r"^_nativeObj:([\w:]+)$"), _native_obj),
    (re.compile(r"^([\w:]+)\s*\*$"), _pointer),
]


def lookup(text, ctx):
    """The kind a table names. Raises KindError for a name that names none."""
    text = " ".join(str(text).split())
    if text.endswith(" refuse-null"):
        base = lookup(text[:-len(" refuse-null")], ctx)
        if not base.ctype.endswith("*") or base.arg is None:
            raise KindError("%s: only a pointer argument can refuse null" % text)
        return RefuseNull(base)
    callback = parse_callback(text)
    if callback is not None:
        return callback
    if " as " in text:
        base, target = [part.strip() for part in text.split(" as ", 1)]
        kind = lookup(base, ctx)
        if kind.arg is None or kind.init is None:
            raise KindError("%s: only a number or a flag can be cast" % text)
        return CastArg(kind, ctx.qualify(target))
    if text in FIXED:
        return FIXED[text]
    for pattern, make in FAMILIES:
        match = pattern.match(text)
        if match:
            return make(match, ctx, text)
    raise KindError("unknown kind %r" % text)
