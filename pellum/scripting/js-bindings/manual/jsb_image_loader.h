// Image loading for `jsb.loadImage`: pictures are decoded on a pool of worker threads and handed
// to the script's callback on the main thread.
#pragma once

#include <string>

namespace se {
class Value;
} // namespace se

// Opens the decoders for the engine being started; the engine's cleanup closes them again
// (loads still under way then never reach the old engine's scripts).
void jsb_open_image_loader();

// Starts loading an image for jsb.loadImage: a remote URL, a base64 "data:" URL, a "file://"
// URL or a file name. The callback later gets the decoded picture, an error object or nothing,
// on the main thread; an empty path calls it at once without arguments. False (and no
// callback ever) for undecodable inline data or a missing file.
bool jsb_global_load_image(const std::string& path, const se::Value& callbackVal);
