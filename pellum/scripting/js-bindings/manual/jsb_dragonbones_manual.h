// Hand-written additions to the `dragonBones` script namespace: what the generated classes cannot
// express (container-valued properties, displays and textures passed by pointer, an atlas parsed
// over an engine texture), and the two hooks that keep script objects and the DragonBones runtime
// consistent: the runtime's recycle-or-destroy callback, which detaches the script object of every
// pooled object the runtime recycles or deletes, and a hook after each script-engine cleanup that
// empties the runtime. The module registry installs them right after the generated classes.
#pragma once

namespace se {
class Object;
class State;
} // namespace se

// Register callback: always after register_all_pellum2dx_dragonbones.
bool register_all_dragonbones_manual(se::Object* global);

// Members of the generated classes written here (their arguments do not fit a table); each class
// registers its own in its place.
bool js_pellum2dx_dragonbones_BaseFactory_parseDragonBonesData(se::State& s);
bool js_pellum2dx_dragonbones_TextureData_setFrame(se::State& s);
bool js_pellum2dx_dragonbones_SlotData_setColor(se::State& s);
bool js_pellum2dx_dragonbones_WorldClock_contains(se::State& s);
bool js_pellum2dx_dragonbones_WorldClock_setClock(se::State& s);
bool js_pellum2dx_dragonbones_Slot_setChildArmature(se::State& s);
bool js_pellum2dx_dragonbones_Armature_getAnimatable(se::State& s);
bool js_pellum2dx_dragonbones_Armature_getEventDispatcher(se::State& s);
bool js_pellum2dx_dragonbones_Armature_getProxy(se::State& s);
bool js_pellum2dx_dragonbones_PMArmatureDisplay_addDBEventListener(se::State& s);
bool js_pellum2dx_dragonbones_PMArmatureDisplay_removeDBEventListener(se::State& s);
