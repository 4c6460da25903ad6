// Hand-written parts of the hot-update script classes: the constructors of `jsb.AssetsManager`
// and `jsb.EventAssetsManager`, and the script form of a manifest asset.
#pragma once

#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "jswrapper/SeApi.h"

// A plain object with "md5", "path", "compressed", "size" and "downloadState".
bool ManifestAsset_to_seval(const pellum2d::extension::ManifestAsset& asset, se::Value* ret);

bool register_all_pellum2dx_extension_manual(se::Object* global);
