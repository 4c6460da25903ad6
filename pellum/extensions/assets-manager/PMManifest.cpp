// Manifest parsing, version comparison, diffs, resume lists and saving.
#include "extensions/assets-manager/PMManifest.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>

#include "base/PMAtomicFile.h"
#include "base/PMLog.h"
#include "extensions/assets-manager/PMAssetPath.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace extension {

namespace {

// Reads a manifest's JSON into fields and an asset map, compares two manifests, and writes the
// JSON back. The parse methods fill _json first and then pass it to loadManifest, or to
// loadVersion when only the version part is wanted. Saving writes _json and not the fields, so
// setUpdating and setAssetDownloadState change both. A download state saved this way is read again
// by a later parse, and genResumeAssetsList uses it to pick what is still to be fetched.
// loadManifest also notes where each asset sits in the document, which spares a search whenever a
// state is recorded.
constexpr const char* KeyManifestUrl = "remoteManifestUrl";
constexpr const char* KeyVersionUrl = "remoteVersionUrl";
constexpr const char* KeyVersion = "version";
constexpr const char* KeyGroupVersions = "groupVersions";
constexpr const char* KeyEngineVersion = "engineVersion";
constexpr const char* KeyUpdating = "updating";
constexpr const char* KeyPackageUrl = "packageUrl";
constexpr const char* KeyAssets = "assets";
constexpr const char* KeySearchPaths = "searchPaths";
constexpr const char* KeyMd5 = "md5";
constexpr const char* KeyPath = "path";
constexpr const char* KeyCompressed = "compressed";
constexpr const char* KeySize = "size";
constexpr const char* KeyDownloadState = "downloadState";

// Leaves `out` untouched when the key is missing or not a string, so a default set beforehand
// survives; parseAsset relies on this for the path.
bool readString(const rapidjson::Value& json, const char* key, std::string* out) {
    auto it = json.FindMember(key);
    if (it == json.MemberEnd() || !it->value.IsString()) {
        return false;
    }
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

} // namespace

int cmpVersion(const std::string& a, const std::string& b) {
    int va[4] = {0, 0, 0, 0};
    int vb[4] = {0, 0, 0, 0};
    const int ra = std::sscanf(a.c_str(), "%d.%d.%d.%d", &va[0], &va[1], &va[2], &va[3]);
    const int rb = std::sscanf(b.c_str(), "%d.%d.%d.%d", &vb[0], &vb[1], &vb[2], &vb[3]);
    // sscanf gives EOF for an empty text: that counts as 0.0.0.0, not as text.
    if (ra == 0 || rb == 0) {
        return std::strcmp(a.c_str(), b.c_str());
    }
    for (int i = 0; i < 4; ++i) {
        if (va[i] != vb[i]) {
            return va[i] > vb[i] ? 1 : -1;
        }
    }
    return 0;
}

// A file that is missing or does not parse to an object raises no error here; isLoaded() then
// stays false, and callers have to ask it.
Manifest::Manifest(const std::string& manifestUrl) : _fileUtils(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) {
        parseFile(manifestUrl);
    }
}

Manifest::Manifest(const std::string& content, const std::string& manifestRoot)
    : _fileUtils(FileUtils::getInstance()) {
    if (!content.empty()) {
        parseJSONString(content, manifestRoot);
    }
}

// The root is the path up to and including its last separator: "a/b/project.manifest" gives
// "a/b/". A path without a separator leaves the root as it was.
void Manifest::parseFile(const std::string& path) {
    loadJson(path);
    if (!_json.HasParseError() && _json.IsObject()) {
        const size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos) {
            _manifestRoot = path.substr(0, slash + 1);
        }
        loadManifest(_json);
    }
}

// Does not call clear(), unlike parseFile: groups, assets and search paths are added to those of
// an earlier parse.
void Manifest::parseJSONString(const std::string& content, const std::string& manifestRoot) {
    loadJsonFromString(content);
    if (!_json.HasParseError() && _json.IsObject()) {
        _manifestRoot = manifestRoot;
        loadManifest(_json);
    }
}

// Afterwards isVersionLoaded() is true but isLoaded() is not, since loadJson cleared it and
// loadVersion does not set it. setUpdating does nothing in that state.
void Manifest::parseVersion(const std::string& path) {
    loadJson(path);
    if (!_json.HasParseError() && _json.IsObject()) {
        loadVersion(_json);
    }
}

void Manifest::setUpdating(bool updating) {
    if (!_loaded || !_json.IsObject()) {
        return;
    }
    auto it = _json.FindMember(KeyUpdating);
    if (it != _json.MemberEnd() && it->value.IsBool()) {
        it->value.SetBool(updating);
    } else {
        // A value that is not a bool is taken out, so that the member added below is the one a
        // later read finds. Removal may reorder the top-level members, but asset slots count
        // positions inside "assets" and stay right.
        if (it != _json.MemberEnd()) {
            _json.RemoveMember(it);
        }
        // StringRef stores the pointer without copying; that works because the key constants
        // outlive every document.
        _json.AddMember(rapidjson::StringRef(KeyUpdating), rapidjson::Value(updating), _json.GetAllocator());
    }
    _updating = updating;
}

void Manifest::setAssetDownloadState(const std::string& key, DownloadState state) {
    auto slot = _assetSlots.find(key);
    if (slot != _assetSlots.end()) {
        setSlotDownloadState(slot->second, key, state);
        return;
    }
    // An asset kept from an earlier document (a parse that did not clear the map): searched for.
    auto found = _assets.find(key);
    if (found != _assets.end()) {
        // The largest SizeType is never below MemberCount(), so setSlotDownloadState skips the
        // position and finds the member by name.
        setSlotDownloadState(AssetSlot{&*found, std::numeric_limits<rapidjson::SizeType>::max()}, key, state);
    }
}

// The map entry is set first and in every case; the document follows only if it has an object for
// this key. slot.asset must not be null.
void Manifest::setSlotDownloadState(const AssetSlot& slot, std::string_view key, DownloadState state) {
    slot.asset->second.downloadState = static_cast<int>(state);
    if (!_json.IsObject()) {
        return;
    }
    auto assets = _json.FindMember(KeyAssets);
    if (assets == _json.MemberEnd() || !assets->value.IsObject()) {
        return;
    }
    rapidjson::Value* entry = nullptr;
    // The position is only a hint: it is used if it lies in range and the member there has the
    // same name. FindMember walks the members one by one, which for every asset of a large
    // manifest would add up to quadratic work.
    if (slot.member < assets->value.MemberCount()) {
        auto member = assets->value.MemberBegin() + slot.member;
        if (member->name.GetStringLength() == key.size() &&
            std::memcmp(member->name.GetString(), key.data(), key.size()) == 0) {
            entry = &member->value;
        }
    }
    if (entry == nullptr) {
        // Not where the slot says: the document is not the one the assets were read from.
        auto member = assets->value.FindMember(
            rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size())));
        if (member == assets->value.MemberEnd()) {
            return;
        }
        entry = &member->value;
    }
    // An asset given as something other than an object has nowhere to keep a state, so only the
    // map holds it.
    if (!entry->IsObject()) {
        return;
    }
    auto member = entry->FindMember(KeyDownloadState);
    if (member != entry->MemberEnd() && member->value.IsInt()) {
        member->value.SetInt(static_cast<int>(state));
        return;
    }
    // Reading takes the first member of the name: every one that is there (not a number, or given
    // twice) goes, so that the file read back holds the state just recorded.
    while (member != entry->MemberEnd()) {
        entry->EraseMember(member);
        member = entry->FindMember(KeyDownloadState);
    }
    entry->AddMember(rapidjson::StringRef(KeyDownloadState), rapidjson::Value(static_cast<int>(state)),
                     _json.GetAllocator());
}

// Assets are not compared. The group lists must match in order too: "a", "b" against "b", "a" is
// unequal even when each group has the same version.
bool Manifest::versionEquals(const Manifest* b) const {
    if (_version != b->_version || _groups != b->_groups) {
        return false;
    }
    for (const auto& group : _groups) {
        auto mine = _groupVer.find(group);
        auto theirs = b->_groupVer.find(group);
        if (mine == _groupVer.end() || theirs == b->_groupVer.end() || mine->second != theirs->second) {
            return false;
        }
    }
    return true;
}

// A given handle replaces cmpVersion entirely, and only the sign of its result counts.
bool Manifest::versionGreater(const Manifest* b, const VersionCompare& handle) const {
    const int result = handle ? handle(_version, b->_version) : cmpVersion(_version, b->_version);
    return result > 0;
}

bool Manifest::versionGreaterOrEquals(const Manifest* b, const VersionCompare& handle) const {
    const int result = handle ? handle(_version, b->_version) : cmpVersion(_version, b->_version);
    return result >= 0;
}

// Describes the way from this manifest to `b`: Deleted carries this one's asset, Added and
// Modified carry the one from `b`. With md5 values a=1, b=2 here and b=3, c=4 there, a is Deleted,
// b is Modified with md5 3 and c is Added. Only the md5 decides, so a changed path or size alone
// gives no entry.
std::unordered_map<std::string, Manifest::AssetDiff> Manifest::genDiff(const Manifest* b) const {
    std::unordered_map<std::string, AssetDiff> diff;
    const auto& theirs = b->getAssets();
    diff.reserve(std::max(_assets.size(), theirs.size()));
    for (const auto& [key, asset] : _assets) {
        auto other = theirs.find(key);
        if (other == theirs.end()) {
            diff.emplace(key, AssetDiff{asset, AssetDiff::DiffType::Deleted});
        } else if (other->second.md5 != asset.md5) {
            diff.emplace(key, AssetDiff{other->second, AssetDiff::DiffType::Modified});
        }
    }
    for (const auto& [key, asset] : theirs) {
        if (_assets.find(key) == _assets.end()) {
            diff.emplace(key, AssetDiff{asset, AssetDiff::DiffType::Added});
        }
    }
    return diff;
}

void Manifest::genResumeAssetsList(DownloadUnits* units) const {
    for (const auto& [key, asset] : _assets) {
        // An asset without a recorded state has the default 3, Unmarked, and is not fetched.
        // NotStarted and Downloading are listed, the latter because a download cut short has to be
        // done again.
        if (asset.downloadState == static_cast<int>(DownloadState::Succeeded) ||
            asset.downloadState == static_cast<int>(DownloadState::Unmarked)) {
            continue;
        }
        // A unit already in the table for this key is kept as it is.
        auto [entry, added] = units->try_emplace(key);
        if (!added) {
            continue;
        }
        DownloadUnit& unit = entry->second;
        // Built by appending in place, so the text goes straight into the table's memory without a
        // temporary string. loadManifest ends a non-empty package URL with "/", so the path can
        // follow directly.
        unit.url.reserve(_packageUrl.size() + asset.path.size());
        unit.url.append(_packageUrl).append(asset.path);
        unit.storagePath.reserve(_manifestRoot.size() + asset.path.size());
        unit.storagePath.append(_manifestRoot).append(asset.path);
        unit.key = key;
        unit.size = asset.size;
    }
}

// "res" under the root "a/" gives "a/res/"; an empty path gives the root alone.
std::string Manifest::joinSearchPath(const std::string& path) const {
    std::string full = _manifestRoot + path;
    if (!path.empty() && path.back() != '/') {
        full += '/';
    }
    return full;
}

// The root comes first, then the manifest's paths from last to first: "A", "B" gives root, B, A.
std::vector<std::string> Manifest::getSearchPaths() const {
    std::vector<std::string> paths{_manifestRoot};
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        paths.push_back(joinSearchPath(*it));
    }
    return paths;
}

void Manifest::prependSearchPaths() {
    std::vector<std::string> paths = _fileUtils->getSearchPaths();
    bool changed = false;
    if (std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        paths.insert(paths.begin(), _manifestRoot);
        changed = true;
    }
    // Walked backwards because each path goes in at the front: "A", "B" inserts B, then A, and
    // ends as A, B, followed by the older paths.
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        // A downloaded manifest must not add folders outside its own root to file lookup.
        if (!isSafeRelativePath(*it)) {
            pellum2d::log("Manifest : search path refused: %s", it->c_str());
            continue;
        }
        paths.insert(paths.begin(), joinSearchPath(*it));
        changed = true;
    }
    if (changed) {
        _fileUtils->setSearchPaths(paths);
    }
}

bool Manifest::saveToFile(const std::string& path, bool durable) {
    // A new file renamed over the old one: a run that dies while saving leaves the last whole
    // save, where a file written over in place would be neither, and would be dropped with all the
    // downloads it records. Written through a small buffer rather than built whole first: the
    // manifest of a large update is tens of megabytes of text.
    const auto write = [this](int fd) {
        // fclose closes the descriptor under its stream, so the stream gets a copy and `fd` stays
        // open for writeFileAtomically.
        const int copy = ::dup(fd);
        FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
        if (file == nullptr) {
            // A failed fdopen leaves the descriptor open, so the copy has to be closed here.
            if (copy >= 0) {
                ::close(copy);
            }
            return false;
        }
        char buffer[64 * 1024];
        rapidjson::FileWriteStream stream(file, buffer, sizeof(buffer));
        rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer(stream);
        writer.SetIndent(' ', 4);
        _json.Accept(writer);
        stream.Put('\n');
        // Bytes still in `buffer`, the newline among them, reach the file only through this call.
        stream.Flush();
        // The rapidjson stream does not report a failed write, so the error flag of the FILE is
        // what shows a full disk.
        const bool written = std::ferror(file) == 0;
        // fclose stands first so that it runs even after a failed write. It also writes out what
        // stdio still holds, so its own result counts as well.
        return std::fclose(file) == 0 && written;
    };
    int error = 0;
    if (!writeFileAtomically(_fileUtils->getSuitableFOpen(path), write, durable, &error)) {
        pellum2d::log("Manifest : could not save %s: %s", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

void Manifest::clear() {
    if (!_versionLoaded && !_loaded) {
        return;
    }
    _groups.clear();
    _groupVer.clear();
    _remoteManifestUrl.clear();
    _remoteVersionUrl.clear();
    _version.clear();
    _engineVer.clear();
    _versionLoaded = false;
    if (_loaded) {
        // The slots hold views of the asset map's keys, and both containers hold pointers to its
        // entries, so they are emptied before the map they refer to.
        _assetSlots.clear();
        _assetsInOrder.clear();
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

void Manifest::loadJson(const std::string& path) {
    clear();
    if (_fileUtils->isFileExist(path)) {
        const std::string content = _fileUtils->getStringFromFile(path);
        if (!content.empty()) {
            loadJsonFromString(content);
        }
    }
}

void Manifest::loadJsonFromString(const std::string& content) {
    if (!content.empty()) {
        // Parse copies the strings into the document's own memory, so `content` may go away
        // afterwards. The callers check HasParseError() before they use the result.
        _json.Parse(content.c_str(), content.size());
    }
}

void Manifest::loadVersion(const rapidjson::Document& json) {
    readString(json, KeyManifestUrl, &_remoteManifestUrl);
    readString(json, KeyVersionUrl, &_remoteVersionUrl);
    readString(json, KeyVersion, &_version);
    auto groups = json.FindMember(KeyGroupVersions);
    if (groups != json.MemberEnd() && groups->value.IsObject()) {
        for (auto it = groups->value.MemberBegin(); it != groups->value.MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            // A group whose version is not a string, such as the number 3, still counts as a
            // group, with version "0".
            const std::string ver =
                it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength()) : "0";
            // Keeps the document's order, which versionEquals compares.
            _groups.push_back(name);
            _groupVer[name] = ver;
        }
    }
    readString(json, KeyEngineVersion, &_engineVer);
    auto updating = json.FindMember(KeyUpdating);
    if (updating != json.MemberEnd() && updating->value.IsBool()) {
        _updating = updating->value.GetBool();
    }
    _versionLoaded = true;
}

void Manifest::loadManifest(const rapidjson::Document& json) {
    loadVersion(json);
    // The closing "/" is added here once, so that URLs are made by plain appending; an empty URL
    // stays empty.
    if (readString(json, KeyPackageUrl, &_packageUrl) && !_packageUrl.empty() && _packageUrl.back() != '/') {
        _packageUrl += '/';
    }
    // Slots and order describe one document only and are rebuilt for each; _assets itself is not
    // emptied here.
    _assetSlots.clear();
    _assetsInOrder.clear();
    auto assets = json.FindMember(KeyAssets);
    if (assets != json.MemberEnd() && assets->value.IsObject()) {
        // Saves rehashing while the map fills. The pointers taken below do not depend on it, since
        // a rehash leaves the entries where they are.
        _assets.reserve(_assets.size() + assets->value.MemberCount());
        _assetSlots.reserve(assets->value.MemberCount());
        _assetsInOrder.reserve(assets->value.MemberCount());
        rapidjson::SizeType index = 0;
        for (auto it = assets->value.MemberBegin(); it != assets->value.MemberEnd(); ++it, ++index) {
            // The first member of a key decides; a later one of the same key is left out.
            auto [found, added] = _assets.try_emplace(std::string(it->name.GetString(), it->name.GetStringLength()));
            if (added) {
                found->second = parseAsset(found->first, it->value);
            }
            // The positions are used on _json, so those of another document would be of no use.
            if (&json == &_json) {
                // Whether the key is new to this document is asked of the slots and not of
                // `added`, which is also false for an asset kept from an earlier parse. Members a,
                // b, a give the slots a=0 and b=1 and the order a, b, null.
                const bool first = _assetSlots.emplace(std::string_view(found->first), AssetSlot{&*found, index}).second;
                _assetsInOrder.push_back(first ? &*found : nullptr);
            }
        }
    }
    auto paths = json.FindMember(KeySearchPaths);
    if (paths != json.MemberEnd() && paths->value.IsArray()) {
        for (const auto& path : paths->value.GetArray()) {
            if (path.IsString()) {
                // Kept as written; prependSearchPaths checks each one before it is used for file
                // lookup.
                _searchPaths.emplace_back(path.GetString(), path.GetStringLength());
            }
        }
    }
    _loaded = true;
}

// Every field is optional: one that is missing or of the wrong type keeps its default, and the
// path falls back to the key. An entry that is not an object still gives an asset, with that path
// alone.
ManifestAsset Manifest::parseAsset(const std::string& key, const rapidjson::Value& json) const {
    ManifestAsset asset;
    asset.path = key;
    if (!json.IsObject()) {
        return asset;
    }
    readString(json, KeyMd5, &asset.md5);
    readString(json, KeyPath, &asset.path);
    auto compressed = json.FindMember(KeyCompressed);
    if (compressed != json.MemberEnd() && compressed->value.IsBool()) {
        asset.compressed = compressed->value.GetBool();
    }
    auto size = json.FindMember(KeySize);
    // Whole numbers up to 4294967295 are taken; a fraction, a negative number below the int range
    // or a larger number leaves the size at 0. 3000000000 is too big for an int and goes through
    // GetUint. A float is exact only up to 16777216, so larger sizes may be rounded.
    if (size != json.MemberEnd() && (size->value.IsInt() || size->value.IsUint())) {
        asset.size = size->value.IsInt() ? static_cast<float>(size->value.GetInt())
                                         : static_cast<float>(size->value.GetUint());
    }
    auto state = json.FindMember(KeyDownloadState);
    if (state != json.MemberEnd() && state->value.IsInt()) {
        asset.downloadState = state->value.GetInt();
    }
    return asset;
}

} // namespace extension
} // namespace pellum2d
