// Script binding of local storage: the object sys.localStorage with the web storage members.
#pragma once

namespace se {
class Object;
}

// Installs sys.localStorage on the global object (creating sys when missing), opens the store
// in the writable folder as "jsb.sqlite" and closes it again at the next script-engine
// cleanup. Returns true.
bool jsb_register_local_storage(se::Object* global);
