// The assets manager against a real HTTP server on 127.0.0.1 (hotupdate_peer.py, which also
// makes the scenarios: manifests, assets and zips). The test thread plays the main thread,
// draining the scheduler that carries the downloader's and the task pool's results.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "PeerProcess.h"
#include "base/PMAsyncTaskPool.h"
#include "base/PMScheduler.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "extensions/assets-manager/PMFileMd5.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

// Runs hot-update scenarios end to end and judges them by three things: the events a manager
// reports, the requests the server logged and the files left on disk. One peer serves the whole
// suite from a temporary folder, where a scenario's shipped manifest lies under local/ and its
// storage under store/. A test makes a manager, starts an update and pumps the scheduler until the
// event it waits for is recorded. The kill tests run the install in a child process that dies at
// step N, then let a manager in this process recover the storage. Limits, search paths and the
// writable folder belong to the process, so tests that change them put them back.
extern char** environ;

using namespace pellum2d;
using namespace pellum2d::extension;
using Code = EventAssetsManagerEx::EventCode;
using State = AssetsManagerEx::State;

namespace {

// One event's values, copied inside the callback so that tests need not keep the event pointer.
// code1 comes from getCURLECode() and code2 from getCURLMCode(); a cancelled transfer, for
// example, is recorded with -3 and -4.
struct Seen {
    Code code;
    std::string assetId;
    std::string message;
    int code1;
    int code2;
};

// A missing or unreadable file gives an empty string rather than an error, so a comparison with
// the expected contents fails by itself.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) { return FileUtils::getInstance()->isFileExist(path); }

// A run of the hot-update program (programs/HotUpdateRun.cpp): its wait status and what it printed.
struct Ran {
    // Stays -1 when the pipe or the spawn fails. The wait macros read that as neither exited nor
    // signalled, so exitedWell() and killed() are both false for a run that did not start.
    int status = -1;
    std::string out;

    bool exitedWell() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    // Only SIGKILL counts: a crash by another signal leaves both this and exitedWell() false, so
    // the step loops report it instead of taking it for a planned kill.
    bool killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
    // Whether it printed this line.
    bool said(const std::string& line) const { return ("\n" + out).find("\n" + line + "\n") != std::string::npos; }
};

// Runs the program with `args`, its environment that of the test plus `env`, to its end.
Ran runUpdateProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    Ran ran;
    int out[2];
    // Close-on-exec keeps the child from inheriting the two pipe ends under their own numbers. The
    // copy that dup2 makes at descriptor 1 does not carry the flag, so the child's standard output
    // stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return ran;
    std::vector<std::string> words{HOTUPDATE_RUN};
    words.insert(words.end(), args.begin(), args.end());
    // posix_spawn wants writable, null-terminated pointer arrays. The pointers are taken only once
    // words has its full size, since a growing vector would move its strings and leave them
    // dangling.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables(env);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, HOTUPDATE_RUN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading. While it stays open the pipe still
    // has a writer, so read() would not return 0 after the child ends and the loop would hang.
    close(out[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof(buffer))) > 0) ran.out.append(buffer, static_cast<size_t>(n));
        // Waiting comes after reading to the end: a child that fills the pipe blocks until someone
        // reads, and would not exit if the parent waited first.
        waitpid(pid, &ran.status, 0);
    }
    close(out[0]);
    return ran;
}

// Each version's files as storage must hold them (relative path → md5), from the peer.
using Versions = std::map<std::string, std::map<std::string, std::string>>;

// Expects an object of objects, version to file to md5. A missing file or broken JSON gives an
// empty map, which the callers' size check or the lookup in wholeVersion() turns into a failure. A
// version that lists no files gets no entry, because entries are made in the inner loop.
Versions readVersions(const std::string& path) {
    Versions versions;
    rapidjson::Document json;
    json.Parse(readFile(path).c_str());
    if (!json.IsObject()) return versions;
    for (const auto& version : json.GetObject()) {
        for (const auto& file : version.value.GetObject()) {
            versions[version.name.GetString()][file.name.GetString()] = file.value.GetString();
        }
    }
    return versions;
}

// The version that `storage` holds: its manifest's, when besides the manifest it holds exactly
// that version's files, each whole. Empty otherwise, with what is wrong in `why`.
std::string wholeVersion(const std::string& storage, const Versions& versions, std::string* why) {
    auto* manifest = new Manifest(storage + "project.manifest");
    // A manifest that did not load counts as version "" and so ends in the unknown-version answer
    // below. The version is copied out before release() may destroy the manifest.
    const std::string version = manifest->isLoaded() ? manifest->getVersion() : "";
    manifest->release();
    const auto expected = versions.find(version);
    if (expected == versions.end()) {
        *why = "no manifest of a known version in " + storage;
        return "";
    }
    std::map<std::string, std::string> held;
    std::vector<std::string> files;
    FileUtils::getInstance()->listFilesRecursively(storage, &files);
    for (const auto& file : files) {
        // Cuts the storage prefix by length, so storage must end with a slash: with storage /s/
        // the file /s/b/c.txt becomes b/c.txt, the form the versions map uses as its key.
        const std::string relative = file.substr(storage.size());
        // Listed folders end with a slash and are skipped, so an empty folder left behind does not
        // make a version incomplete. The manifest is left out because it names the version and is
        // not among the files the peer lists for it.
        if (file.back() != '/' && relative != "project.manifest") held[relative] = fileMd5Hex(file);
    }
    // One map comparison covers a missing file, an extra file and a file with other bytes. The
    // message then lists what is held and marks the last two kinds; a missing file shows only by
    // its absence from that list.
    if (held != expected->second) {
        *why = "the manifest says " + version + " but storage holds:";
        for (const auto& [path, sum] : held) {
            const auto want = expected->second.find(path);
            *why += " " + path + (want == expected->second.end() ? " (not of it)" : want->second == sum ? "" : " (other bytes)");
        }
        return "";
    }
    return version;
}

// A fresh copy of the installed update of the "install" scenario at `storage`, no temporary folder.
void freshStorage(const std::string& pristine, const std::string& storage) {
    FileUtils::getInstance()->removeDirectory(storage);
    // Drops the closing slash to name the sibling: /x/run/ gives /x/run_temp/. A temporary folder
    // left by the run before could be resumed, and the kill steps would then no longer count from
    // the same starting point.
    FileUtils::getInstance()->removeDirectory(storage.substr(0, storage.size() - 1) + "_temp/");
    // Storage must be gone by now: without an overwrite option the copy throws when it meets an
    // existing file.
    std::filesystem::copy(pristine, storage, std::filesystem::copy_options::recursive);
}

// Exposes the unpacking step for direct tests.
class Unpacker : public AssetsManagerEx {
public:
    using AssetsManagerEx::decompress;
};

// The peer, its address and its folder are static and shared by the suite, while the scheduler,
// the saved paths and the recorded events belong to one test. Because the folder is shared, files
// that one test leaves in store/ are seen by later ones, which is why tests that reuse a scenario
// give it another storage name.
class AssetsManagerTest : public ::testing::Test {
protected:
    static network::PeerProcess s_peer;
    static std::string s_base;
    static std::string s_dir;

    static void SetUpTestSuite() {
        char folder[] = "/tmp/pm-hotupdate-XXXXXX";
        // On failure s_dir and s_base stay empty. SetUp() then fails each test with a message, and
        // TearDownTestSuite() finds no folder to remove.
        if (mkdtemp(folder) == nullptr) return;
        s_dir = std::string(folder) + "/";
        const std::string script = std::string(PELLUM_SOURCE_DIR) + "/tests/extensions/assets-manager/hotupdate_peer.py";
        s_base = s_peer.start(script, {s_dir}, 60.0);
    }

    static void TearDownTestSuite() {
        s_peer.stop();
        if (!s_dir.empty()) FileUtils::getInstance()->removeDirectory(s_dir);
    }

    void SetUp() override {
        ASSERT_FALSE(s_base.empty()) << "the hot-update peer did not start";
        // The application and the task pool must be given this same scheduler, because it is the
        // one pumpUntil() updates; results queued on another would not reach the test.
        _scheduler = std::make_shared<Scheduler>();
        Application::_scheduler = _scheduler;
        AsyncTaskPool::setScheduler(_scheduler);
        // FileUtils is a singleton and an install changes its search paths, so the values found
        // here are kept for TearDown().
        _searchPaths = FileUtils::getInstance()->getSearchPaths();
        // The writable folder of the programs these tests start (XDG_DATA_HOME, see dataHome()).
        _writable = FileUtils::getInstance()->getWritablePath();
        // Sharing this folder with the child programs lets finishBegunInstalls(), called in this
        // process, find the installs that a killed child had begun.
        FileUtils::getInstance()->setWritablePath(dataHome() + "/pellum2d/");
        // Empties the server's request log, so that the checks on /__log see this test's requests
        // and not those of the tests before it.
        serverGet("/__reset");
    }

    void TearDown() override {
        FileUtils::getInstance()->setWritablePath(_writable);
        FileUtils::getInstance()->setSearchPaths(_searchPaths);
        AsyncTaskPool::setScheduler(nullptr);
        Application::_scheduler.reset();
    }

    // A manager for one scenario, its events recorded; the test holds its one reference.
    AssetsManagerEx* make(const std::string& scenario, const std::string& storage = "") {
        // The scenario picks the shipped manifest and storage only the target: make("zip",
        // "zip-dropped") reads local/zip/ but installs into store/zip-dropped, apart from the test
        // that uses store/zip. The local manifest is read during construction, so state and
        // version can be checked right after this call.
        auto* manager = new AssetsManagerEx(s_dir + "local/" + scenario + "/project.manifest",
                                            store(storage.empty() ? scenario : storage));
        // The callback writes to the fixture through this, so a manager must have stopped
        // reporting before the test object goes away.
        manager->setEventCallback([this](EventAssetsManagerEx* e) {
            _events.push_back({e->getEventCode(), e->getAssetId(), e->getMessage(), e->getCURLECode(),
                               e->getCURLMCode()});
        });
        return manager;
    }

    static std::string store(const std::string& scenario) { return s_dir + "store/" + scenario; }
    static std::string dataHome() { return s_dir + "data"; }

    // Tests wait through this rather than by sleeping, because results are delivered only while
    // the scheduler is updated. A round updates first and asks done() afterwards, so at least one
    // update normally runs even when the condition already holds. The deadline uses the steady
    // clock, which a change of the system time does not move, and done() is asked once more after
    // it.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 15.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            _scheduler->update(0.016f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // An event recorded before the call satisfies this too, so a test that waits for the same code
    // again has to clear _events first.
    bool pumpUntilEvent(Code code, double seconds = 15.0) {
        return pumpUntil([&] { return has(code); }, seconds);
    }

    bool has(Code code) const {
        for (const auto& e : _events)
            if (e.code == code) return true;
        return false;
    }

    // Keeps the order of arrival, so element 0 is the first event with this code. Check the size
    // before indexing, since no match gives an empty list.
    std::vector<Seen> of(Code code) const {
        std::vector<Seen> out;
        for (const auto& e : _events)
            if (e.code == code) out.push_back(e);
        return out;
    }

    // Requests the server saw, without its own statistics requests.
    static std::string serverGet(const std::string& path) {
        // A plain blocking socket keeps these queries apart from the downloader under test: they
        // need no pumping and add nothing to its results.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return "";
        // Limits a read to five seconds, so a silent server makes the query end instead of hanging
        // the test.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(atoi(s_base.substr(s_base.rfind(':') + 1).c_str())));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string response;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            // With HTTP/1.0 and no keep-alive the server closes the connection after its answer,
            // which is what ends the read loop below; no content length is parsed.
            const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
                char buffer[4096];
                ssize_t n;
                while ((n = read(fd, buffer, sizeof(buffer))) > 0) response.append(buffer, static_cast<size_t>(n));
            }
        }
        close(fd);
        // The body starts four bytes after the header's end. A failed connection and a response
        // without a blank line both give "", the same as an empty body.
        const size_t body = response.find("\r\n\r\n");
        return body == std::string::npos ? "" : response.substr(body + 4);
    }

    // Sorted because the order of a folder walk is not fixed, and two listings are compared with
    // ==. Entries are full paths, and folders end with a slash.
    static std::vector<std::string> listing(const std::string& folder) {
        std::vector<std::string> files;
        FileUtils::getInstance()->listFilesRecursively(folder, &files);
        std::sort(files.begin(), files.end());
        return files;
    }

    std::shared_ptr<Scheduler> _scheduler;
    std::vector<std::string> _searchPaths;
    std::string _writable;
    std::vector<Seen> _events;
};

network::PeerProcess AssetsManagerTest::s_peer;
std::string AssetsManagerTest::s_base;
std::string AssetsManagerTest::s_dir;

} // namespace

TEST_F(AssetsManagerTest, DownloadCapStopsAnEndlessAssetWithoutSize) {
    const uint64_t cap = AssetsManagerEx::getDownloadLimit();
    EXPECT_EQ(cap, uint64_t(512) * 1024 * 1024);
    // 64 * 1024 is the 65536 in the message checked below, so the endless file is cut off after a
    // short transfer rather than after 512 MiB. The limit is static and applies to other managers
    // too, hence the restore right after the wait.
    AssetsManagerEx::setDownloadLimit(64 * 1024);
    auto* manager = make("capped");
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFailed));
    AssetsManagerEx::setDownloadLimit(cap);
    const auto errors = of(Code::AssetError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].assetId, "endless.bin");
    EXPECT_EQ(errors[0].code1, -3);
    EXPECT_NE(errors[0].message.find("larger than the 65536 bytes"), std::string::npos) << errors[0].message;
    // The partial endless.bin must be gone, while the temporary manifest stays, since an
    // unfinished update can be resumed from it.
    EXPECT_EQ(listing(store("capped_temp/")), std::vector<std::string>{store("capped_temp/project.manifest.temp")});
    EXPECT_LE(manager->getDownloadedBytes(), 64.0 * 1024);
    manager->release();
}

TEST_F(AssetsManagerTest, RelativeStoragePathLivesInTheWritableFolder) {
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    FileUtils::getInstance()->setWritablePath(s_dir + "writable/");
    AssetsManagerEx inside("", "rel/upd");
    EXPECT_EQ(inside.getStoragePath(), s_dir + "writable/rel/upd/");
    EXPECT_TRUE(FileUtils::getInstance()->isDirectoryExist(s_dir + "writable/rel/upd_temp/"));
    // From s_dir/writable/ two steps up lead to the folder that holds s_dir. A relative path that
    // leaves the writable folder is refused: the storage path stays empty and no folder is made
    // there.
    AssetsManagerEx climbing("", "../../pm-hotupdate-climb");
    EXPECT_EQ(climbing.getStoragePath(), "");
    EXPECT_FALSE(FileUtils::getInstance()->isDirectoryExist(s_dir + "../pm-hotupdate-climb"));
    FileUtils::getInstance()->setWritablePath(writable);
}

TEST_F(AssetsManagerTest, StoragePathGetsSlashAndTemporarySibling) {
    AssetsManagerEx manager("", store("paths/upd"));
    EXPECT_EQ(manager.getStoragePath(), store("paths/upd/"));
    EXPECT_TRUE(FileUtils::getInstance()->isDirectoryExist(store("paths/upd_temp/")));
    // An empty manifest path loads nothing, so the manager stays Uninitialised; with a usable
    // local manifest it begins as NotChecked.
    EXPECT_EQ(manager.getState(), State::Uninitialised);
    manager.checkUpdate();
    ASSERT_EQ(_events.size(), 0u) << "no callback set yet";
}

TEST_F(AssetsManagerTest, EqualOrOlderVersionFileIsUpToDateWithoutManifestRequest) {
    auto* manager = make("uptodate");
    ASSERT_EQ(manager->getState(), State::NotChecked);
    manager->checkUpdate();
    ASSERT_TRUE(pumpUntilEvent(Code::AlreadyUpToDate));
    EXPECT_EQ(manager->getState(), State::UpToDate);
    const std::string log = serverGet("/__log") + "\n";
    EXPECT_NE(log.find("/uptodate/version.manifest"), std::string::npos) << log;
    // Version parts compare as numbers. Compared as text, 1.2.9 would rank above the local 1.2.10,
    // and the manager would go on to request the project manifest.
    EXPECT_EQ(log.find("/uptodate/project.manifest"), std::string::npos) << "1.2.10 is newer than 1.2.9: " << log;
    EXPECT_FALSE(FileUtils::getInstance()->isDirectoryExist(store("uptodate_temp/")));
    manager->release();
}

TEST_F(AssetsManagerTest, ManifestFailures) {
    // The expected state depends on where the check fails. Without a URL or with unreadable JSON
    // it returns to NotChecked, while a failed transfer ends in UpdateFailed and is the only case
    // with an asset id and the code -3.
    struct Case {
        const char* scenario;
        Code code;
        const char* assetId;
        int code1;
        State state;
    } cases[] = {
        {"nourl", Code::ManifestDownloadError, "", 0, State::NotChecked},
        {"m404", Code::ManifestDownloadError, "@manifest", -3, State::UpdateFailed},
        {"badjson", Code::ManifestParseError, "", 0, State::NotChecked},
    };
    for (const auto& c : cases) {
        _events.clear();
        auto* manager = make(c.scenario);
        manager->checkUpdate();
        ASSERT_TRUE(pumpUntil([&] { return has(c.code); })) << c.scenario;
        const Seen e = of(c.code)[0];
        EXPECT_EQ(e.assetId, c.assetId) << c.scenario;
        EXPECT_EQ(e.code1, c.code1) << c.scenario;
        EXPECT_EQ(manager->getState(), c.state) << c.scenario;
        manager->release();
    }
}

TEST_F(AssetsManagerTest, FullUpdateInstallsChangedFilesAndRemovesDeletedOnes) {
    auto* manager = make("full");
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFinished));
    EXPECT_EQ(manager->getState(), State::UpToDate);

    // The start message comes before NewVersionFound: the download starts as soon as the
    // manifest is parsed.
    size_t start = _events.size(), found = _events.size();
    // The list's size stands for "not seen": the ASSERT_LT below fails when the start message is
    // missing. Only the first NewVersionFound is kept.
    for (size_t i = 0; i < _events.size(); ++i) {
        if (_events[i].message == "Start to update 2 files from remote package.") start = i;
        if (_events[i].code == Code::NewVersionFound && found == _events.size()) found = i;
    }
    ASSERT_LT(start, _events.size());
    EXPECT_LT(start, found);
    EXPECT_EQ(of(Code::AssetUpdated).size(), 2u);
    EXPECT_TRUE(of(Code::AssetError).empty());
    EXPECT_EQ(_events.back().code, Code::UpdateFinished);

    // The added newline gives the last log line an ending like the others, so the searches below
    // can match to the end of a line. Without that, a request for a.txt with a longer query would
    // pass as well.
    const std::string log = serverGet("/__log") + "\n";
    EXPECT_NE(log.find("GET /full/a.txt?md5=" + fileMd5Hex(s_dir + "www/full/a.txt") + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /full/b/c.txt?md5=" + fileMd5Hex(s_dir + "www/full/b/c.txt") + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("/full/same.txt"), std::string::npos) << "unchanged assets are not fetched: " << log;

    EXPECT_EQ(readFile(store("full/a.txt")), "a version two\n");
    EXPECT_EQ(readFile(store("full/b/c.txt")), "c is new\n");
    EXPECT_FALSE(exists(store("full/old.txt"))) << "a deleted asset is removed";
    // The installed manifest no longer says an update is running.
    auto* cached = new Manifest(store("full/project.manifest"));
    EXPECT_TRUE(cached->isLoaded());
    EXPECT_FALSE(cached->isUpdating());
    cached->release();
    EXPECT_FALSE(FileUtils::getInstance()->isDirectoryExist(store("full_temp/")));
    // The install puts storage in front of the search paths, res/ before the storage root, so a
    // lookup meets updated files before shipped ones.
    const auto paths = FileUtils::getInstance()->getSearchPaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], store("full/res/"));
    EXPECT_EQ(paths[1], store("full/"));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.2.10");
    EXPECT_EQ(manager->getLocalManifest()->getManifestRoot(), store("full/"));
    manager->release();

    // The next start finds the installed update as its local manifest.
    _events.clear();
    auto* again = make("full");
    EXPECT_EQ(again->getLocalManifest()->getVersion(), "1.2.10");
    again->release();
}

TEST_F(AssetsManagerTest, NewVersionWithoutNewFilesInstallsAtOnce) {
    // Equal assets: installed while the update is prepared. Only a dropped asset: an update of
    // no files runs and deletes it. Both end before NewVersionFound, nothing fetched.
    struct Case {
        const char* scenario;
        bool started;
    } cases[] = {{"sameassets", false}, {"deleteonly", true}};
    for (const auto& c : cases) {
        _events.clear();
        auto* manager = make(c.scenario);
        manager->update();
        ASSERT_TRUE(pumpUntilEvent(Code::NewVersionFound)) << c.scenario;
        EXPECT_EQ(manager->getState(), State::UpToDate) << c.scenario;
        ASSERT_GE(_events.size(), 2u);
        // NewVersionFound is the last event here, so the one before it must be UpdateFinished.
        EXPECT_EQ(_events[_events.size() - 2].code, Code::UpdateFinished) << c.scenario;
        bool started = false;
        for (const auto& e : _events) started |= e.message == "Start to update 0 files from remote package.";
        EXPECT_EQ(started, c.started) << c.scenario;
        EXPECT_TRUE(of(Code::AssetUpdated).empty()) << c.scenario;
        EXPECT_EQ(readFile(store(std::string(c.scenario) + "/same.txt")), "same\n") << c.scenario;
        EXPECT_FALSE(exists(store(std::string(c.scenario) + "/old.txt"))) << c.scenario;
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.2.10") << c.scenario;
        manager->release();
    }
    // Covers both scenarios, because the log was last emptied in SetUp() and not between the
    // rounds.
    const std::string log = serverGet("/__log") + "\n";
    EXPECT_EQ(log.find("same.txt"), std::string::npos) << "nothing is fetched: " << log;
}

TEST_F(AssetsManagerTest, PreparedUnitsDoNotDependOnTheOrderOfAssets) {
    // The local asset is looked for at the remote one's place in the document first; wherever
    // the two documents disagree (shifted, reordered, a key given twice) the result is the same.
    using Assets = std::vector<std::pair<const char*, const char*>>;
    // The JSON is put together from a list of pairs because the order of keys and repeated keys
    // are what is tested; a map would sort the keys and drop the repeats.
    auto text = [](const char* version, const Assets& assets) {
        std::string json = std::string("{\"packageUrl\": \"http://127.0.0.1:9/\", \"version\": \"") + version +
                           "\", \"assets\": {";
        for (size_t i = 0; i < assets.size(); ++i) {
            json += std::string(i ? ", \"" : "\"") + assets[i].first + "\": {\"md5\": \"" + assets[i].second + "\"}";
        }
        return json + "}}";
    };
    // In the second case n stands in front, so the remote assets sit one place later than the
    // local ones: remote b is at index 2, where the local document has c. Lookup by key must still
    // find b unchanged, leaving c (md5 1 to 2) and the new n to fetch.
    struct Case {
        Assets local;
        // A key given twice counts by its first value. In the fourth case local a is 1 and remote
        // a is 2, so a is fetched, while b is 1 on both sides and is not. Taking the last values
        // would give the reverse: a equal at 2, b changed from 1 to 2.
        Assets remote;
        // Must be written in sorted order, as the marked keys are sorted before the comparison.
        // Dropped assets do not belong here: the last case loses c and still fetches only a.
        std::vector<std::string> fetched;
    } cases[] = {
        {{{"a", "1"}, {"b", "1"}, {"c", "1"}}, {{"a", "1"}, {"b", "2"}, {"c", "1"}}, {"b"}},
        {{{"a", "1"}, {"b", "1"}, {"c", "1"}}, {{"n", "1"}, {"a", "1"}, {"b", "1"}, {"c", "2"}}, {"c", "n"}},
        {{{"a", "1"}, {"b", "1"}, {"c", "1"}}, {{"c", "1"}, {"b", "1"}, {"a", "2"}}, {"a"}},
        {{{"a", "1"}, {"a", "2"}, {"b", "1"}}, {{"a", "2"}, {"b", "1"}, {"b", "2"}}, {"a"}},
        {{{"a", "1"}, {"b", "1"}, {"c", "1"}}, {{"b", "1"}, {"a", "2"}}, {"a"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string name = "order" + std::to_string(index++);
        FileUtils::getInstance()->createDirectory(s_dir + "local/" + name);
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the manager below reads it.
        std::ofstream(s_dir + "local/" + name + "/project.manifest") << text("1.0", c.local);
        auto* manager = new AssetsManagerEx(s_dir + "local/" + name + "/project.manifest", store(name));
        // The remote manifest is parsed from text and handed to the manager directly, so preparing
        // the update needs neither the server nor the scheduler.
        auto* remote = new Manifest(text("2.0", c.remote), store(name) + "_temp/");
        ASSERT_TRUE(manager->loadRemoteManifest(remote)) << name;
        manager->prepareUpdate();
        EXPECT_EQ(manager->getState(), State::UpdatePrepared) << name;
        EXPECT_EQ(manager->getTotalFiles(), static_cast<int>(c.fetched.size())) << name;
        std::vector<std::string> marked;
        for (const auto& [key, asset] : remote->getAssets()) {
            // NotStarted is how prepareUpdate() marks an asset to fetch. The marks are read from
            // the remote manifest itself, so this must come before its release.
            if (asset.downloadState == static_cast<int>(Manifest::DownloadState::NotStarted)) marked.push_back(key);
        }
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(marked, c.fetched) << name;
        remote->release();
        manager->release();
    }
}

TEST_F(AssetsManagerTest, FailedAssetIsRetriedAlone) {
    auto* manager = make("retry");
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFailed));
    ASSERT_EQ(of(Code::AssetError).size(), 1u);
    EXPECT_EQ(of(Code::AssetError)[0].assetId, "flaky.txt");
    EXPECT_EQ(of(Code::AssetError)[0].code1, -3);
    EXPECT_EQ(manager->getState(), State::UpdateFailed);
    // Emptying the log here limits the check on x.txt to the second attempt; its request from the
    // first attempt would otherwise still be found.
    serverGet("/__reset");
    _events.clear();
    manager->downloadFailedAssets();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFinished));
    const std::string log = serverGet("/__log") + "\n";
    EXPECT_NE(log.find("/retry/flaky.txt"), std::string::npos);
    EXPECT_EQ(log.find("/retry/x.txt"), std::string::npos) << log;
    EXPECT_EQ(readFile(store("retry/flaky.txt")), "flaky\n");
    // x.txt was not requested again, so it comes from the first attempt, which kept the finished
    // file outside storage until the whole update could be installed.
    EXPECT_EQ(readFile(store("retry/x.txt")), "x\n");
    manager->release();
}

TEST_F(AssetsManagerTest, ZipIsUnpackedAndRemoved) {
    auto* manager = make("zip");
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFinished));
    EXPECT_EQ(readFile(store("zip/z/one.txt")), "one\n");
    EXPECT_EQ(readFile(store("zip/plain.txt")), "plain\n");
    // The archive is only a carrier: its files and the plain assets reach storage, while the zip
    // and the .unpacked file beside the manifest do not.
    EXPECT_FALSE(exists(store("zip/pack.zip")));
    EXPECT_FALSE(exists(store("zip/project.manifest.unpacked")));
    manager->release();
}

TEST_F(AssetsManagerTest, DroppedManagerLivesUntilItsUnpackingEnds) {
    auto* manager = make("zip", "zip-dropped");
    bool zipVerified = false;
    // The callback is asked before the archive is unpacked, so the flag marks the moment just
    // before that work. Returning true lets the unpacking go ahead.
    manager->setVerifyCallback([&](const std::string, ManifestAsset asset) {
        zipVerified |= asset.compressed;
        return true;
    });
    manager->update();
    ASSERT_TRUE(pumpUntil([&] { return zipVerified; }));
    // The unpacking task now holds the only other reference; its completion still reports.
    manager->release();
    // The manager pointer must not be used after the release, so the test watches only the
    // recorded events. Had the release destroyed the manager at once, the event for pack.zip would
    // not arrive.
    EXPECT_TRUE(pumpUntil([&] {
        for (const auto& e : _events)
            if (e.code == Code::AssetUpdated && e.assetId == "pack.zip") return true;
        return false;
    }));
}

TEST_F(AssetsManagerTest, ResumesFromTemporaryManifestAndInstallsOnlyListedFiles) {
    // The scenario's temporary folder already holds an unfinished update with r1.txt done and
    // r2.txt missing. One file therefore remains, only r2.txt is requested, and r1.txt is
    // installed from what was there.
    auto* manager = make("resume");
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFinished));
    bool resumed = false;
    for (const auto& e : _events)
        resumed |= e.message == "Resuming from previous unfinished update, 1 files remains to be finished.";
    EXPECT_TRUE(resumed);
    const std::string log = serverGet("/__log") + "\n";
    EXPECT_NE(log.find("GET /resume/r2.txt\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("/resume/r1.txt"), std::string::npos) << log;
    EXPECT_EQ(readFile(store("resume/r1.txt")), "resume one\n");
    EXPECT_EQ(readFile(store("resume/r2.txt")), "resume two\n");
    EXPECT_FALSE(exists(store("resume/stray.tmp"))) << "only listed files are installed";
    manager->release();
}

TEST_F(AssetsManagerTest, RefusedManifestsLeaveStorageUntouched) {
    struct Case {
        const char* scenario;
        Code first;
    } cases[] = {
        {"dotdot", Code::AssetError},   {"absolute", Code::AssetError},  {"zipescape", Code::DecompressError},
        {"ziplink", Code::DecompressError}, {"md5", Code::AssetError}, {"badcrc", Code::DecompressError},
        {"zipdup", Code::DecompressError},  {"zipclash", Code::DecompressError},
        {"ziplate", Code::DecompressError},
    };
    for (const auto& c : cases) {
        _events.clear();
        // Taken before the manager exists, so that changes made during its construction would also
        // show up in the comparison after the failure.
        const auto before = listing(store(c.scenario));
        auto* manager = make(c.scenario);
        manager->update();
        ASSERT_TRUE(pumpUntilEvent(Code::UpdateFailed)) << c.scenario;
        EXPECT_TRUE(has(c.first)) << c.scenario;
        EXPECT_EQ(manager->getState(), State::UpdateFailed) << c.scenario;
        EXPECT_EQ(listing(store(c.scenario)), before) << c.scenario;
        if (c.first == Code::DecompressError) {
            // Neither the zip nor anything it unpacked before failing is left for a later install.
            EXPECT_EQ(listing(store(c.scenario) + "_temp/"),
                      std::vector<std::string>{store(c.scenario) + "_temp/project.manifest.temp"})
                << c.scenario;
        }
        manager->release();
    }
    // A file written outside would not appear in the listing of storage, so the places that the
    // climbing and absolute paths lead to are checked one by one.
    EXPECT_FALSE(exists(s_dir + "store/escape.txt"));
    EXPECT_FALSE(exists(s_dir + "store/zipescape_temp/../zipescape.txt"));
    EXPECT_FALSE(exists("/tmp/pm-hotupdate-absolute.txt"));
}

TEST_F(AssetsManagerTest, VerifyCallbackDecides) {
    auto* manager = make("verify");
    std::string checked;
    manager->setVerifyCallback([&](const std::string path, ManifestAsset asset) {
        checked = path + "|" + asset.path;
        // Refusing the file fails its asset and with it the update. The path handed over still
        // lies in the temporary folder, so a refused file has not touched storage.
        return false;
    });
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFailed));
    EXPECT_EQ(checked, store("verify_temp/v.txt") + "|v.txt");
    ASSERT_EQ(of(Code::AssetError).size(), 1u);
    EXPECT_EQ(of(Code::AssetError)[0].message, "Asset file verification failed after downloaded");
    EXPECT_FALSE(exists(store("verify/v.txt")));
    manager->release();
}

TEST_F(AssetsManagerTest, CancelEndsRunningTransfersAsFailures) {
    auto* manager = make("cancel");
    manager->update();
    // Waits for Updating so that the cancel meets transfers under way and not the manifest check
    // before them.
    ASSERT_TRUE(pumpUntil([&] { return manager->getState() == State::Updating; }));
    manager->cancelUpdate();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFailed));
    const auto errors = of(Code::AssetError);
    // Cancelling is reported per transfer: both assets must fail with the same codes and message,
    // and the update as a whole ends in UpdateFailed.
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.code1, -3);
        EXPECT_EQ(e.code2, -4);
        EXPECT_EQ(e.message, "downloadFile:fail abort");
    }
    manager->release();
}

TEST_F(AssetsManagerTest, ZipCapsRefuseWholeArchive) {
    // The zip fixture of the "zip" scenario: two entries, one of 400 bytes.
    const std::string zip = s_dir + "www/zip/pack.zip";
    struct Case {
        // One limit at a time is too small. With {1, 1 << 20, 1000} the two entries exceed 1 while
        // the byte limit is ample; with {10, 100, 1000} the count fits but the 400-byte entry
        // exceeds 100. The third number is the same in both, so it does not decide.
        ZipLimits limits;
        bool ok;
    } cases[] = {
        {ZipLimits{}, true},
        {ZipLimits{1, 1 << 20, 1000}, false},
        {ZipLimits{10, 100, 1000}, false},
    };
    const ZipLimits saved = AssetsManagerEx::getZipLimits();
    int n = 0;
    for (const auto& c : cases) {
        // Archives unpack into the folder they lie in, so a case works on a copy in a folder of
        // its own. Otherwise files from the accepted first case would be found by the checks of
        // the refused ones.
        const std::string dir = s_dir + "caps" + std::to_string(n++) + "/";
        FileUtils::getInstance()->createDirectory(dir);
        const std::string copy = dir + "pack.zip";
        std::ofstream(copy, std::ios::binary) << readFile(zip);
        AssetsManagerEx::setZipLimits(c.limits);
        std::vector<std::string> unpacked;
        EXPECT_EQ(Unpacker::decompress(copy, &unpacked), c.ok) << n;
        EXPECT_EQ(exists(dir + "z/one.txt"), c.ok) << "a refused archive writes nothing";
        if (c.ok) {
            EXPECT_EQ(unpacked, (std::vector<std::string>{"z/one.txt", "z/two.txt"}));
        }
    }
    AssetsManagerEx::setZipLimits(saved);
}

TEST_F(AssetsManagerTest, FailedUnpackTakesBackOnlyWhatItWrote) {
    // The "ziplate" zip writes w/one.txt and the folder w/deep/ before its second entry fails;
    // the folder w/ and the file keep.txt were there before and stay.
    const std::string dir = s_dir + "undo/";
    FileUtils::getInstance()->createDirectory(dir + "w/");
    std::ofstream(dir + "keep.txt") << "kept\n";
    std::ofstream(dir + "l.zip", std::ios::binary) << readFile(s_dir + "www/ziplate/l.zip");
    std::vector<std::string> unpacked;
    EXPECT_FALSE(Unpacker::decompress(dir + "l.zip", &unpacked));
    // After a failure the list is empty, so it names no file that has been taken back again.
    EXPECT_TRUE(unpacked.empty());
    EXPECT_EQ(listing(dir), (std::vector<std::string>{dir + "keep.txt", dir + "l.zip", dir + "w/"}));
}

// The install killed at each of its steps (each rename or removal in storage or its temporary
// folder after the last download, in a process of its own): the next start, offline, settles on
// one whole version, the old or the new one, and the next update ends on the whole new one.
TEST_F(AssetsManagerTest, InstallKilledAtAnyStepLeavesOneWholeVersion) {
    const Versions versions = readVersions(s_dir + "www/install/versions.json");
    ASSERT_EQ(versions.size(), 2u);
    const std::string local = s_dir + "local/install/project.manifest";
    const std::string storage = store("install-run") + "/";
    const std::string plan = store("install-run_temp") + "/project.manifest.install";
    bool begun = false;
    bool mixed = false;
    // Raising the step by one walks the kill through the whole install. No step count is fixed
    // here: the loop ends with the first run that gets past its last step and exits by itself, and
    // the limit of 100 only stops a test in which that does not happen.
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_LT(step, 100) << "the install never ends";
        freshStorage(store("install"), storage);
        // The kill settings travel in the child's environment, so this process is not affected.
        // XDG_DATA_HOME points the child at dataHome(), whose pellum2d/ folder SetUp() made the
        // writable folder here too.
        const Ran killed = runUpdateProgram({"update", local, storage},
                                            {"PM_KILL_AT_STEP=" + std::to_string(step), "PM_KILL_UNDER=" + s_dir,
                                             "XDG_DATA_HOME=" + dataHome()});
        std::string why;
        if (!killed.killed()) {
            // Past the last step: the run ended by itself.
            ASSERT_TRUE(killed.exitedWell()) << killed.out;
            EXPECT_TRUE(killed.said("finished version 2.0.0")) << killed.out;
            EXPECT_EQ(wholeVersion(storage, versions, &why), "2.0.0") << why;
            EXPECT_FALSE(FileUtils::getInstance()->isDirectoryExist(store("install-run_temp/")));
            EXPECT_FALSE(exists(dataHome() + "/pellum2d/installs-begun")) << "an ended install stays listed";
            break;
        }
        // The plan file marks an install under way. A kill in that time may leave files of both
        // versions in storage, for which wholeVersion() gives "" and mixed turns true. Both flags
        // gather over the loop, and one such step is enough to show that the kills reached the
        // critical part.
        begun |= exists(plan);
        mixed |= wholeVersion(storage, versions, &why).empty();
        // Every other time, the game's start-up step comes first, as in gameapp: before any
        // manager is made (a game may search storage from its first script), storage must
        // already hold one whole version. The other times the manager alone settles it.
        if (step % 2 == 1) {
            // Takes no storage path: the begun installs are found through the list in the writable
            // folder, so this works before a manager for that storage exists.
            AssetsManagerEx::finishBegunInstalls();
            EXPECT_FALSE(wholeVersion(storage, versions, &why).empty()) << why;
            EXPECT_FALSE(exists(plan));
        }

        serverGet("/__reset");
        _events.clear();
        // The log is emptied before this line and the version read after it, because construction
        // itself settles an interrupted install. Whatever version it settles on must match the
        // files and the loaded manifest alike.
        auto* manager = make("install", "install-run");
        const std::string version = wholeVersion(storage, versions, &why);
        ASSERT_FALSE(version.empty()) << why;
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), version);
        EXPECT_FALSE(exists(plan));
        EXPECT_EQ(serverGet("/__log"), "") << "a start asks the server nothing";

        manager->update();
        // A kill late in the install may settle on 2.0.0, leaving nothing to update; a kill before
        // that leaves 1.0.0, and the update has to run to its end.
        const Code ending = version == "2.0.0" ? Code::AlreadyUpToDate : Code::UpdateFinished;
        // Also stops on UpdateFailed, so a failing update is reported at once instead of after the
        // 60 seconds.
        ASSERT_TRUE(pumpUntil([&] { return has(ending) || has(Code::UpdateFailed); }, 60.0));
        EXPECT_TRUE(has(ending));
        EXPECT_EQ(wholeVersion(storage, versions, &why), "2.0.0") << why;
        manager->release();
        // A manager for installed files changes the search paths; without this reset the next
        // steps would start from a list changed by earlier ones.
        FileUtils::getInstance()->setSearchPaths(_searchPaths);
    }
    EXPECT_TRUE(begun) << "no kill fell inside the install";
    EXPECT_TRUE(mixed) << "no kill fell between two moves";
}

// A shipped package newer than the installed update empties storage at start-up; killed at each
// step of that, the next start still finds no file of the old update.
TEST_F(AssetsManagerTest, DiscardKilledAtAnyStepLeavesNoOldFile) {
    FileUtils::getInstance()->createDirectory(s_dir + "local/discard/");
    std::ofstream(s_dir + "local/discard/project.manifest") << R"({"version": "9.0.0", "assets": {}})";
    const std::string storage = store("discard-run") + "/";
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_LT(step, 100) << "the start never ends";
        freshStorage(store("install"), storage);
        // PM_KILL_UNDER has no closing slash here, so the text is also the beginning of
        // discard-run_discarded/, the sibling folder checked below.
        const Ran killed = runUpdateProgram({"start", s_dir + "local/discard/project.manifest", storage},
                                            {"PM_KILL_AT_STEP=" + std::to_string(step), "PM_KILL_UNDER=" + store("discard-run"),
                                             "XDG_DATA_HOME=" + dataHome()});
        if (killed.killed()) {
            // Only after a kill is a second manager made: its construction has to finish the
            // interrupted discard. A run that ended by itself must have emptied storage without
            // such help.
            auto* manager = make("discard", "discard-run");
            EXPECT_EQ(manager->getLocalManifest()->getVersion(), "9.0.0");
            manager->release();
        } else {
            ASSERT_TRUE(killed.exitedWell()) << killed.out;
            EXPECT_TRUE(killed.said("version 9.0.0")) << killed.out;
        }
        EXPECT_TRUE(listing(storage).empty());
        EXPECT_FALSE(FileUtils::getInstance()->isDirectoryExist(store("discard-run_discarded/")));
        // Leaves the loop only after the checks above, so the run that was not killed is held to
        // the same end state.
        if (!killed.killed()) break;
    }
}

// An install that cannot begin (here the manifest cannot be put beside the files) leaves
// storage as it was and ends in UpdateFailed with no failed asset; downloadFailedAssets() then
// installs it.
TEST_F(AssetsManagerTest, InstallThatCannotBeginChangesNothingAndIsRetried) {
    const Versions versions = readVersions(s_dir + "www/install/versions.json");
    const std::string storage = store("install-blocked") + "/";
    freshStorage(store("install"), storage);
    const auto before = listing(storage);
    auto* manager = make("install", "install-blocked");
    // Takes the place of the callback from make(), so it has to record the events itself as well.
    manager->setEventCallback([this](EventAssetsManagerEx* e) {
        if (e->getMessage().rfind("Start to update", 0) == 0) {
            // A folder with the manifest's name blocks the place where the file has to go. It is
            // made on the start message, which comes after the update is prepared and before the
            // install begins.
            FileUtils::getInstance()->createDirectory(store("install-blocked_temp/project.manifest/"));
        }
        _events.push_back({e->getEventCode(), e->getAssetId(), e->getMessage(), e->getCURLECode(), e->getCURLMCode()});
    });
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFailed));
    // The downloads themselves succeeded, so no asset is marked as failed; only the install could
    // not begin.
    EXPECT_TRUE(of(Code::AssetError).empty());
    EXPECT_EQ(manager->getState(), State::UpdateFailed);
    EXPECT_EQ(listing(storage), before);
    std::string why;
    EXPECT_EQ(wholeVersion(storage, versions, &why), "1.0.0") << why;

    FileUtils::getInstance()->removeDirectory(store("install-blocked_temp/project.manifest/"));
    // With no failed asset left to fetch, this call goes on to the install, which can begin now
    // that the blocking folder is gone.
    manager->downloadFailedAssets();
    ASSERT_TRUE(pumpUntilEvent(Code::UpdateFinished));
    EXPECT_EQ(wholeVersion(storage, versions, &why), "2.0.0") << why;
    EXPECT_FALSE(manager->getLocalManifest()->isUpdating());
    manager->release();
}
