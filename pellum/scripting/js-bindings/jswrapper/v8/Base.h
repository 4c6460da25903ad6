// The V8 headers the se layer is written against, in one place.
#pragma once

#include <v8.h>
#include <libplatform/libplatform.h>
