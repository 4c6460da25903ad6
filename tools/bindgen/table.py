"""Reading and checking binding tables. A table is JSON; every key is checked against the schema
below, so that a misspelt key ("rett", "finalizr") is an error naming the table, the class and
the key instead of being ignored. Kinds are checked by the emitter, against the kind registry."""

import difflib
import json
import os

import kinds


class TableError(Exception):
    """A table that cannot be turned into bindings."""


STR = "a string"
BOOL = "true or false"
LIST = "a list"
INT = "a number"

# key: (what its value must be, required)
TABLE_KEYS = {
    "module": (STR, True),              # module name: js_<module>_<Class>_<method>
    "namespace": (STR, True),           # native namespace the class names are in
    "source": (STR, True),              # output file stem
    "includes": (LIST, False),          # native headers
    "scriptNamespace": (STR, False),    # script object the classes go on (default: module)
    "register_all": (BOOL, False),      # false: no register_all_<module>
    "bindingNames": (("script", "native"), False),  # what binding names follow by default
    "membersPerSource": (INT, False),   # bound members per generated .cpp
    "external": (LIST, False),          # native classes bound by hand elsewhere
    "classes": (LIST, True),
}

CLASS_KEYS = {
    "script": (STR, True),
    "native": (STR, True),
    "parent": ((STR, None), False),
    "constructor": ((BOOL, dict), False),
    "finalizer": ((BOOL, "nonref", "empty"), False),
    "extend": (BOOL, False),
    "properties": (LIST, False),
    "methods": (LIST, False),
    "static": (LIST, False),
}

METHOD_KEYS = {
    "name": (STR, True),                # script name
    "call": ((STR, None), False),       # native member (null: nothing to call)
    "binding": (STR, False),            # name of the bound function and of its messages
    "field": (STR, False),              # reads (no argument) or writes (one) a native field
    "args": (LIST, False),
    "ret": ((STR, None), False),
    "overloads": (LIST, False),
    "bound": ((STR, LIST), False),      # "argN < expression": out of range is refused
    "check": ((STR, LIST), False),      # C++ conditions on cobj and argN: false is refused
    "via": (STR, False),                # free function called with cobj and the arguments
    "detach": (STR, False),             # pointer whose script object is detached before the call
    "detachEach": (STR, False),         # the same for each pointer of a range
    "refuses": (BOOL, False),           # the native call returns false when it refuses
    "refusedIf": (STR, False),          # C++ condition on cobj and argN: true ends the call quietly
    "manual": (BOOL, False),            # written by hand (in a manual source): only registered here
}

OVERLOAD_KEYS = {
    "args": (LIST, False),
    "ret": ((STR, None), False),
    "call": ((STR, None), False),
    "bound": ((STR, LIST), False),
    "check": ((STR, LIST), False),
}

ARG_KEYS = {
    "kind": (STR, True),
    "default": (STR, False),            # a C++ expression of the converted type
}

PROPERTY_KEYS = {
    "name": (STR, True),
    "kind": (STR, False),               # kind of both accessors
    "get": ((STR, None), False),        # getter's result kind (null: no getter)
    "set": ((STR, None), False),        # setter's argument kind (null: no setter)
    "field": (STR, False),              # native member when it differs from the name
    "getter": (STR, False),             # native method the getter calls instead of reading the field
    "setter": (STR, False),             # native method the setter calls instead of writing the field
    "readonly": (BOOL, False),
    "bindings": (dict, False),          # {"get": name, "set": name} of the accessor bodies
    "badValue": (STR, False),           # the setter's text when the value does not convert
    "refusedIf": (STR, False),          # C++ condition on cobj and value: true leaves the field alone
}

CONSTRUCTOR_KEYS = {
    "manual": (BOOL, False),
    "overloads": (LIST, False),
    "args": (LIST, False),
    "nonref": (BOOL, False),
    "lenient": (BOOL, False),
    "check": (STR, False),
}


def _fits(value, what):
    if isinstance(what, tuple):
        return any(_fits(value, w) for w in what)
    if what is None:
        return value is None
    if what == STR:
        return isinstance(value, str)
    if what == BOOL:
        return isinstance(value, bool)
    if what == LIST:
        return isinstance(value, list)
    if what == INT:
        return isinstance(value, int) and not isinstance(value, bool) and value > 0
    if what is dict:
        return isinstance(value, dict)
    return value == what


def _describe(what):
    if isinstance(what, tuple):
        return " or ".join(_describe(w) for w in what)
    if what is None:
        return "null"
    if what is dict:
        return "an object"
    if what in (STR, BOOL, LIST, INT):
        return what
    return json.dumps(what)


class Checker:
    def __init__(self, name):
        self.name = name

    def fail(self, where, text):
        raise TableError("%s: %s%s" % (self.name, where + ": " if where else "", text))

    def keys(self, obj, schema, where):
        if not isinstance(obj, dict):
            self.fail(where, "must be an object")
        for key, value in obj.items():
            if key.startswith("__"):
                continue  # added by the reader
            if key not in schema:
                close = difflib.get_close_matches(key, list(schema), n=1, cutoff=0.7)
                hint = " (did you mean \"%s\"?)" % close[0] if close else ""
                self.fail(where, "unknown key \"%s\"%s" % (key, hint))
            what, _ = schema[key]
            if not _fits(value, what):
                self.fail(where, "\"%s\" must be %s" % (key, _describe(what)))
        for key, (_, required) in schema.items():
            if required and key not in obj:
                self.fail(where, "lacks \"%s\"" % key)

    def args(self, args, where):
        for i, arg in enumerate(args):
            if isinstance(arg, dict):
                self.keys(arg, ARG_KEYS, "%s, argument %d" % (where, i))
            elif not isinstance(arg, str):
                self.fail(where, "argument %d must be a kind or an object with \"kind\"" % i)

    def function(self, fn, where):
        if isinstance(fn, dict) and isinstance(fn.get("name"), str):
            where = "%s \"%s\"" % (where, fn["name"])
        self.keys(fn, METHOD_KEYS, where)
        if "overloads" in fn:
            for key in ("args", "ret", "bound", "check", "field", "via"):
                if key in fn:
                    self.fail(where, "\"%s\" belongs in each overload" % key)
            if "refusedIf" in fn:
                self.fail(where, "a function with overloads takes no \"refusedIf\"")
            for i, sig in enumerate(fn["overloads"]):
                self.keys(sig, OVERLOAD_KEYS, "%s, overload %d" % (where, i))
                self.args(sig.get("args", []), "%s, overload %d" % (where, i))
        else:
            self.args(fn.get("args", []), where)

    def check(self, table):
        self.keys(table, TABLE_KEYS, "")
        for cls in table["classes"]:
            if not isinstance(cls, dict):
                self.fail("", "every class must be an object")
            where = "class %s" % cls.get("native", cls.get("script", "?"))
            self.keys(cls, CLASS_KEYS, where)
            ctor = cls.get("constructor")
            if isinstance(ctor, dict):
                self.keys(ctor, CONSTRUCTOR_KEYS, where + ", constructor")
                self.args(ctor.get("args", []), where + ", constructor")
                for i, sig in enumerate(ctor.get("overloads", [])):
                    self.keys(sig, {"args": (LIST, False)}, "%s, constructor overload %d" % (where, i))
                    self.args(sig.get("args", []), "%s, constructor overload %d" % (where, i))
            for prop in cls.get("properties", []):
                pwhere = where + ", property"
                if isinstance(prop, dict) and isinstance(prop.get("name"), str):
                    pwhere += " \"%s\"" % prop["name"]
                self.keys(prop, PROPERTY_KEYS, pwhere)
                if "bindings" in prop:
                    self.keys(prop["bindings"], {"get": (STR, False), "set": (STR, False)},
                              "%s, property \"%s\", bindings" % (where, prop["name"]))
            for fn in cls.get("methods", []):
                self.function(fn, where + ", method")
            for fn in cls.get("static", []):
                self.function(fn, where + ", static function")


def check(table):
    """Raises TableError when the table breaks the schema."""
    if not isinstance(table, dict):
        raise TableError("a table must be a JSON object")
    Checker(table_name(table)).check(table)


def load_table(path):
    with open(path, "r", encoding="utf-8") as f:
        table = json.load(f)
    if isinstance(table, dict):
        table.setdefault("__file__", os.path.basename(path))
    return table


def table_name(table):
    return table.get("__file__") or "table %s" % table.get("module", "?")


def qualified_classes(table):
    """The native classes a table binds, with their namespaces, and those it says are bound
    elsewhere."""
    ctx = kinds.Ctx(table.get("namespace", ""))
    names = set()
    for cls in table.get("classes", []):
        if isinstance(cls, dict) and isinstance(cls.get("native"), str):
            names.add(ctx.qualify(cls["native"]))
    for ext in table.get("external", []):
        if isinstance(ext, str):
            names.add(ctx.qualify(ext))
    return names


def sibling_classes(path):
    """The classes bound by every table in the folder of `path` (the tables of one build)."""
    folder = os.path.dirname(os.path.abspath(path))
    names = set()
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".json"):
            try:
                names |= qualified_classes(load_table(os.path.join(folder, entry)))
            except (OSError, ValueError):
                continue  # a broken neighbour is reported when it is generated itself
    return names
