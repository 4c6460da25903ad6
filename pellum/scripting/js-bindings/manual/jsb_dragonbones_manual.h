// Hand-written additions to the `dragonBones` script namespace: what the generated classes cannot
// express (container-valued properties, displays and textures passed by pointer, an atlas parsed
// over an engine texture), and the two hooks that keep script objects and the DragonBones runtime
// consistent: the runtime's recycle-or-destroy callback, which detaches the script object of every
// pooled object the runtime recycles or deletes, and a hook after each script-engine cleanup that
// empties the runtime. The module registry installs them right after the generated classes.
#pragma once

namespace se {
class Object;
}

// Register callback: always after register_all_pellum2dx_dragonbones.
bool register_all_dragonbones_manual(se::Object* global);
