// Writing and reading install plans as JSON.
#include "extensions/assets-manager/PMInstallPlan.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "extensions/assets-manager/PMAssetPath.h"

namespace pellum2d {
namespace extension {

namespace {

// Names the format, so that a file of another kind at the plan's name is never taken for one.
constexpr const char* KeyFormat = "pellum2d-install";
// Written as the value of KeyFormat; parseInstallPlan refuses any other number, so changing it
// makes plans already on disk unreadable.
constexpr int Format = 1;
constexpr const char* KeyVersion = "version";
constexpr const char* KeyMoves = "moves";
constexpr const char* KeyDeletes = "deletes";

void writePaths(rapidjson::Writer<rapidjson::StringBuffer>* writer, const char* key,
                const std::vector<std::string>& paths) {
    writer->Key(key);
    writer->StartArray();
    for (const auto& path : paths) {
        writer->String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
    }
    writer->EndArray();
}

// Fails on a missing key, while an empty array is fine. Paths are appended as they are read, so
// after a failure the list may hold some of them; parseInstallPlan passes lists it then throws
// away.
bool readPaths(const rapidjson::Document& json, const char* key, std::vector<std::string>* paths) {
    auto member = json.FindMember(key);
    if (member == json.MemberEnd() || !member->value.IsArray()) {
        return false;
    }
    for (const auto& value : member->value.GetArray()) {
        if (!value.IsString()) {
            return false;
        }
        std::string path(value.GetString(), value.GetStringLength());
        // A trailing "/" would name a folder. One bad path refuses the whole plan, not just its
        // own entry.
        if (!isSafeRelativePath(path) || path.back() == '/') {
            return false;
        }
        paths->push_back(std::move(path));
    }
    return true;
}

} // namespace

// A plan for "1.2" that moves a.png and deletes nothing becomes
// {"pellum2d-install":1,"version":"1.2","moves":["a.png"],"deletes":[]} and a newline. Both lists
// are written even when empty, because readPaths requires them.
std::string formatInstallPlan(const InstallPlan& plan) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(KeyFormat);
    writer.Int(Format);
    writer.Key(KeyVersion);
    writer.String(plan.version.c_str(), static_cast<rapidjson::SizeType>(plan.version.size()));
    writePaths(&writer, KeyMoves, plan.moves);
    writePaths(&writer, KeyDeletes, plan.deletes);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool parseInstallPlan(const std::string& text, InstallPlan* plan) {
    rapidjson::Document json;
    json.Parse(text.c_str(), text.size());
    if (json.HasParseError() || !json.IsObject()) {
        return false;
    }
    auto format = json.FindMember(KeyFormat);
    auto version = json.FindMember(KeyVersion);
    if (format == json.MemberEnd() || !format->value.IsInt() || format->value.GetInt() != Format ||
        version == json.MemberEnd() || !version->value.IsString()) {
        return false;
    }
    // Filled on the side and moved out only after both lists were read, which keeps the caller's
    // plan unchanged on failure.
    InstallPlan read;
    read.version.assign(version->value.GetString(), version->value.GetStringLength());
    if (!readPaths(json, KeyMoves, &read.moves) || !readPaths(json, KeyDeletes, &read.deletes)) {
        return false;
    }
    *plan = std::move(read);
    return true;
}

std::string temporaryFolderOf(const std::string& storagePath) {
    // With an empty text, size() - 1 below would wrap around to a huge position and insert would
    // throw.
    if (storagePath.empty()) {
        return "";
    }
    std::string temporary = storagePath;
    // Goes in just before the final "/": "data/" has 5 characters, so the insert at 4 gives
    // "data_temp/".
    temporary.insert(storagePath.size() - 1, "_temp");
    return temporary;
}

} // namespace extension
} // namespace pellum2d
