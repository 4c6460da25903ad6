// The web view's rule for the local files a page names: any text after the game folder's file URL
// is decoded and checked against a small tree with links out of the game; a file the rule lets
// through must really lie inside the game folder, however the loader reads its path.
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "widgets/FileConfinement.h"

namespace {

std::string g_game;      // the game folder as given, with a link in its path
std::string g_gameReal;  // and resolved, ending with "/"

bool inside(const std::string& path)
{
    const std::string real = pellum2d::widgets::realPathOf(path);
    return real.empty() || (real + "/").compare(0, g_gameReal.size(), g_gameReal) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/fuzz-file-url-XXXXXX";
    if (!mkdtemp(folder)) abort();
    const std::string base = folder;
    mkdir((base + "/real").c_str(), 0755);
    mkdir((base + "/real/sub").c_str(), 0755);
    mkdir((base + "/outside").c_str(), 0755);
    std::ofstream(base + "/real/page.html") << "x";
    std::ofstream(base + "/outside/secret.js") << "x";
    if (symlink((base + "/real").c_str(), (base + "/game").c_str()) != 0) abort();
    if (symlink((base + "/outside").c_str(), (base + "/real/dirlink").c_str()) != 0) abort();
    if (symlink((base + "/outside/secret.js").c_str(), (base + "/real/filelink.js").c_str()) != 0) abort();
    g_game = base + "/game/";
    g_gameReal = base + "/real/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string url = "file://" + g_game + std::string(reinterpret_cast<const char*>(data), size);
    if (!pellum2d::widgets::fileURLInsideFolders(url, {g_game})) return 0;
    std::string raw;
    if (!pellum2d::widgets::rawPathFromFileURL(url, &raw)) abort();
    if (!inside(raw) || !inside(pellum2d::widgets::lexicallyNormal(raw))) abort();
    return 0;
}
