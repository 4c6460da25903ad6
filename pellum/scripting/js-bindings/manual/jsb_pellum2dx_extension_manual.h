// Hand-written parts of the hot-update script classes: the constructors of `jsb.AssetsManager`
// and `jsb.EventAssetsManager` and the manager's three callback setters.
#pragma once

namespace se {
class Object;
}

bool register_all_pellum2dx_extension_manual(se::Object* global);
