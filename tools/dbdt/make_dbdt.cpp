// make_dbdt IN.json OUT.dbbin: writes DragonBones JSON data in its binary form.
#include "DbdtWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Converts one file and reports the outcome as an exit code: 2 for wrong arguments, 1 for refused
// data, otherwise 0. The output is opened only after conversion succeeds, so refused data leaves
// an existing file untouched.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_dbdt IN.json OUT.dbbin\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto binary = dbdt::writeDbdt(text.str());
    if (binary.empty()) {
        std::fprintf(stderr, "make_dbdt: %s is not accepted DragonBones data\n", argv[1]);
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary) << binary;
    return 0;
}
