// Hand-written additions to the engine-core script API, installed right after the generated
// engine classes.
#pragma once

namespace se {
class Object;
}

bool register_all_pellum2dx_manual(se::Object* global);
