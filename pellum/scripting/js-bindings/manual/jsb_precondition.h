// Precondition reports for binding bodies shared by several bound functions. A shared body
// cannot use SE_PRECONDITION2, which names the function it is written in; these print the
// same two parts (the location line, then the message) in the name of the bound function the
// body runs for, so every error line still names the call the script made.
#pragma once

#include "jswrapper/SeApi.h"

// The location line alone, naming `function`.
inline void jsb_report_location(const char* file, int line, const char* function) {
    SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", file, line, function);
}

// SE_PRECONDITION2 (returning false) in the name of `function`.
#define JSB_PRECONDITION_IN(function, condition, ...)                  \
    do {                                                               \
        if (!(condition)) {                                            \
            jsb_report_location(__FILE__, __LINE__, (function));       \
            SE_LOGE(__VA_ARGS__);                                      \
            return false;                                              \
        }                                                              \
    } while (0)
