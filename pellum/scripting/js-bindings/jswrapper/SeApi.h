// The se script layer: everything a binding needs to talk to the embedded V8 engine —
// values, objects, classes, call states, the engine singleton, the native-pointer tables and
// the wrapper macros. Bindings include this one header.
#pragma once

#include "scripting/js-bindings/jswrapper/HandleObject.h"
#include "scripting/js-bindings/jswrapper/HeldValues.h"
#include "scripting/js-bindings/jswrapper/JSBClassType.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/RefCounter.h"
#include "scripting/js-bindings/jswrapper/State.h"
#include "scripting/js-bindings/jswrapper/Value.h"
#include "scripting/js-bindings/jswrapper/v8/Base.h"
#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/v8/Utils.h"
