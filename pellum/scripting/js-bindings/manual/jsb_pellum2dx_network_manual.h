// Hand-written member of the script `jsb.Downloader` class: file tasks.
#pragma once

namespace se {
class Object;
}

bool register_all_pellum2dx_network_manual(se::Object* global);
