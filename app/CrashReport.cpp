// Crash reporting: the wrapper the start-up calls, and the default file-based reporter.
#include "app/CrashReport.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/PMAtomicFile.h"
#include "base/PMLog.h"
#include "platform/PMFileUtils.h"
#include "platform/linux/PMHostClassRegistry.h"

namespace pellum2d {

// Passes exception reports to a crash reporter looked up by class name in HostClassRegistry, and
// supplies a default reporter that writes JSON files. registerFileCrashReporter has to run before
// the first initCrashReport, which looks for a reporter only once. Starting the default reporter
// stores the app id in a shared state; a later reportException goes through the registry to
// writeReport, which reads that id back and puts the report in a file of its own.
bool CrashReport::initialized = false;
const char* const CrashReport::kAgentClassName = "PMCrashReportAgent";
const char* const CrashReport::kStartWithLevelSelector = "startWithAppID:isDebug:logLevel:";
const char* const CrashReport::kStartSelector = "startWithAppID:isDebug:";
const char* const CrashReport::kReportSelector = "reportException:name:reason:callStack:extraInfo:terminateApp:";

namespace {

HostValue textOrNil(const char* text)
{
    return text ? HostValue::fromString(text) : HostValue::nil();
}

} // namespace

void CrashReport::initCrashReport(const char* appId)
{
    initCrashReport(appId, false, Off);
}

void CrashReport::initCrashReport(const char* appId, bool debugMode, CRLogLevel level)
{
    // Later calls return here, so the first call's app id, debug flag and level stay in force.
    if (initialized) return;
    auto* registry = HostClassRegistry::getInstance();
    if (!registry->hasClass(kAgentClassName)) {
        // Set even though nothing was started: a reporter registered after this point is not
        // started by a later call.
        initialized = true;
        return;
    }
    if (registry->findClassMethod(kAgentClassName, kStartWithLevelSelector)) {
        registry->call(kAgentClassName, kStartWithLevelSelector,
                       {textOrNil(appId), HostValue::fromBool(debugMode), HostValue::fromInt(level, 'i')});
    } else if (registry->findClassMethod(kAgentClassName, kStartSelector)) {
        registry->call(kAgentClassName, kStartSelector, {textOrNil(appId), HostValue::fromBool(debugMode)});
    }
    initialized = true;
}

void CrashReport::reportException(int category, const char* name, const char* reason, const char* stackTrace)
{
    reportException(category, name, reason, stackTrace, false);
}

void CrashReport::reportException(int category, const char* name, const char* reason, const char* stackTrace,
                                  bool terminateApp)
{
    auto* registry = HostClassRegistry::getInstance();
    // Only the method's presence counts here, not initialized, so a report can go out before any
    // start.
    if (!registry->findClassMethod(kAgentClassName, kReportSelector)) return;
    // The order follows the selector's six parts, and writeReport reads them by index; the nil at
    // index 4 is extraInfo.
    registry->call(kAgentClassName, kReportSelector,
                   {HostValue::fromInt(category, 'q'), textOrNil(name), textOrNil(reason), textOrNil(stackTrace),
                    HostValue::nil(), HostValue::fromBool(terminateApp)});
}

namespace {

struct FileReporterState {
    std::string appId;
    bool debug = false;
    int level = 0;
    // Atomic, so reports written at the same time from different threads draw different numbers.
    std::atomic<unsigned> count{0};
};

FileReporterState& reporterState()
{
    static FileReporterState state;
    return state;
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* key, const HostValue& value)
{
    writer.Key(key);
    // A text that was null arrives as nil and becomes JSON null, which keeps it distinct from an
    // empty text.
    if (value.kind == HostValue::Kind::String) writer.String(value.string.c_str(), static_cast<rapidjson::SizeType>(value.string.size()));
    else writer.Null();
}

HostValue writeReport(const std::vector<HostValue>& args)
{
    FileReporterState& state = reporterState();
    std::string folder = FileUtils::getInstance()->getWritablePath() + "crash-reports/";
    if (!FileUtils::getInstance()->createDirectory(folder)) {
        log("CrashReport: cannot create %s; report dropped", folder.c_str());
        return HostValue::nil();
    }
    auto now = std::chrono::system_clock::now().time_since_epoch();
    long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("appId");
    writer.String(state.appId.c_str());
    writer.Key("category");
    writer.Int64(args[0].toInt());
    writeString(writer, "name", args[1]);
    writeString(writer, "reason", args[2]);
    writeString(writer, "callStack", args[3]);
    writer.Key("terminateApp");
    // The flag is only recorded; this reporter does not end the process.
    writer.Bool(args[5].toBool());
    writer.Key("time");
    writer.Int64(millis);
    writer.EndObject();

    unsigned serial = ++state.count;
    char name[96];
    // The process id separates processes and the serial separates reports of one millisecond: the
    // first report of process 4242 could be report-1700000000000-4242-1.json.
    snprintf(name, sizeof(name), "report-%lld-%d-%u.json", millis, static_cast<int>(getpid()), serial);
    // Written whole or not at all, so a reader never sees half a report.
    std::string path = folder + name;
    if (!writeFileAtomically(path, buffer.GetString(), buffer.GetSize())) {
        log("CrashReport: cannot write %s", path.c_str());
    }
    // nil comes back whether or not the file was written; the log is the only sign of a failure.
    return HostValue::nil();
}

} // namespace

// Only the start selector with a level is registered, so initCrashReport takes its first branch
// with this reporter.
void registerFileCrashReporter()
{
    auto* registry = HostClassRegistry::getInstance();
    HostMethod start;
    start.selector = CrashReport::kStartWithLevelSelector;
    start.argumentTypes = {"@", "B", "i"};
    start.invoke = [](const std::vector<HostValue>& args) {
        FileReporterState& state = reporterState();
        state.appId = args[0].string;
        state.debug = args[1].toBool();
        state.level = static_cast<int>(args[2].toInt());
        return HostValue::nil();
    };
    registry->registerClassMethod(CrashReport::kAgentClassName, start, HostClassReach::NativeOnly);

    HostMethod report;
    report.selector = CrashReport::kReportSelector;
    // One type per argument, in the order reportException sends them; "q" matches the tag given to
    // the category there.
    report.argumentTypes = {"q", "@", "@", "@", "@", "B"};
    report.invoke = writeReport;
    registry->registerClassMethod(CrashReport::kAgentClassName, report, HostClassReach::NativeOnly);
}

} // namespace pellum2d
