// Fixture reading for the DragonBones tests.
#include "DragonBonesTestSupport.h"

#include <fstream>
#include <sstream>

namespace dbtest {

std::string readFixture(const char* name)
{
    std::ifstream file(std::string(PELLUM_TEST_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace dbtest
