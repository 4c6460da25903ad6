// Readies this thread's heap for the burst of allocation that brings up the first frame: the GL
// driver's view buffers and its first shader compiles, which otherwise take fresh memory from the
// system a page fault at a time.
#pragma once

#include <cstddef>
#include <functional>

namespace pellum2d {

// Makes the next `bytes` of this thread's heap (at most 30 MiB) come from huge pages where the
// system gives them on request, and touches the first `touchBytes` of it ahead, asking `stop`
// after every 256 KiB whether to leave the rest to whoever allocates it. Returns how many
// bytes it touched.
size_t prepareStartupHeap(size_t bytes, size_t touchBytes, const std::function<bool()>& stop);

// Whether the system gives huge pages to memory that asks for them.
bool hugePagesOnRequest();

} // namespace pellum2d
