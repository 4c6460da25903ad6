// Script class jsb.Device: static functions over the platform's device queries. Generated from
// tools/bindgen/tables/engine.json; this header names its class handles and installer.
#pragma once

#include "auto/jsb_pellum2dx_auto.h"
