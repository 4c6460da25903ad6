// Fixture reading for the DragonBones tests, and emptying the object pools at the end of a run.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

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

namespace {

// Recycled objects wait in the pools' static map, which is destroyed before the leak check
// runs at exit; empty the pools while the map still holds them.
class EmptyPoolsAtExit : public ::testing::Environment {
public:
    void TearDown() override { dragonBones::BaseObject::clearPool(); }
};

const ::testing::Environment* const s_emptyPools = ::testing::AddGlobalTestEnvironment(new EmptyPoolsAtExit);

} // namespace

} // namespace dbtest
