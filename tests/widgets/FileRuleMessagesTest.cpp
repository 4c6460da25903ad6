// Which replies of a page's process say the file rule is in force there: only the module's own
// answer carrying the token this game gave it.
#include <gtest/gtest.h>

#include "widgets/FileRuleMessages.h"

using namespace pellum2d::widgets;

TEST(FileRuleMessages, OnlyTheAnswerWithTheGamesTokenVouches)
{
    const std::string token = "0123456789abcdef0123456789abcdef";
    const struct {
        const char* name;
        const char* token;
        bool vouches;
    } cases[] = {
        {kFileRuleAnswer, token.c_str(), true},
        // A module of another run or build answers with a token of its own.
        {kFileRuleAnswer, "fedcba9876543210fedcba9876543210", false},
        {kFileRuleAnswer, "0123456789abcdef", false},
        {kFileRuleAnswer, "", false},
        {kFileRuleAnswer, nullptr, false},
        // The question sent back, or any other message, is no answer.
        {kFileRuleQuery, token.c_str(), false},
        {"pellum.file-rule", token.c_str(), false},
        {nullptr, token.c_str(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isFileRuleAnswer(c.name, c.token, token), c.vouches)
            << (c.name ? c.name : "(no name)") << " " << (c.token ? c.token : "(no token)");
    }
    // A game without a token trusts no answer, not even an empty one.
    EXPECT_FALSE(isFileRuleAnswer(kFileRuleAnswer, "", ""));
}
