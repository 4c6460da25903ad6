// Small helpers shared by every engine module: safe delete/release and the engine's log.
#pragma once

#include "base/PMLog.h"

#define PM_SAFE_DELETE(p) do { delete (p); (p) = nullptr; } while (0)
#define PM_SAFE_DELETE_ARRAY(p) do { delete[] (p); (p) = nullptr; } while (0)
#define PM_SAFE_FREE(p) do { if (p) { free(p); (p) = nullptr; } } while (0)
#define PM_SAFE_RELEASE(p) do { if (p) { (p)->release(); } } while (0)
#define PM_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define PM_SAFE_RETAIN(p) do { if (p) { (p)->retain(); } } while (0)
