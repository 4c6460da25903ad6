// Hand-written additions to the `renderer` script namespace: the members of the effect classes
// whose arguments the generated bindings cannot read (`self` and `init` of EffectNative,
// `setProperty` of EffectBase), the class `Config` and the functions `addStage`, `stageIDs` and
// `stageID` that number stage names, and the members of `View`, `Camera` and `Light` that fill
// script objects or read a script node's proxy. The module registry installs them right after the generated
// `renderer` classes, whose prototypes they extend.
#pragma once

namespace se {
class Object;
}

// Register callback: always after register_all_renderer.
bool jsb_register_renderer_manual(se::Object* global);
