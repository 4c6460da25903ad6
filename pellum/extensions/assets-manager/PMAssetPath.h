// Checks for relative paths that come from a downloaded manifest or archive before they are
// joined to a local folder, so that a remote file can never be written outside that folder.
// The checks themselves are the downloads' own (network/PMStoragePath.h).
#pragma once

#include "network/PMStoragePath.h"

namespace pellum2d {
namespace extension {

using network::isConfinedPath;
using network::isSafeRelativePath;

} // namespace extension
} // namespace pellum2d
