// The start-up's thin wrapper around the crash reporter. The reporter is found at run time
// as a host class by name; when none is registered, both calls do nothing.
#pragma once

namespace pellum2d {

class CrashReport {
public:
    enum CRLogLevel { Off = 0, Error = 1, Warning = 2, Info = 3, Debug = 4, Verbose = 5 };

    static void initCrashReport(const char* appId);
    static void initCrashReport(const char* appId, bool debugMode, CRLogLevel level);
    static void reportException(int category, const char* name, const char* reason, const char* stackTrace);
    static void reportException(int category, const char* name, const char* reason, const char* stackTrace,
                                bool terminateApp);

    static bool initialized;

    // The reporter's class and selectors as the host registers them.
    static const char* const kAgentClassName;
    static const char* const kStartWithLevelSelector;
    static const char* const kStartSelector;
    static const char* const kReportSelector;
};

// Registers the default reporter: one JSON file per reported exception under the writable
// folder's "crash-reports/".
void registerFileCrashReporter();

} // namespace pellum2d
