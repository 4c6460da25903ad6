// Install plans: what is written reads back the same; a text that is not such a plan, or that
// names a path outside a plain relative file path, is refused whole.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "extensions/assets-manager/PMInstallPlan.h"

using namespace pellum2d::extension;

// The moves hold double quotes and a line break, so the plan reads back equal if the writer
// escapes them and the parser undoes the escaping.
TEST(InstallPlan, WrittenPlanReadsBackTheSame) {
    InstallPlan plan;
    plan.version = "2.0.0";
    plan.moves = {"a.txt", "sub/b \"quoted\".txt", "z/line\nbreak.txt"};
    plan.deletes = {"gone.txt"};
    InstallPlan read;
    ASSERT_TRUE(parseInstallPlan(formatInstallPlan(plan), &read));
    EXPECT_EQ(read.version, plan.version);
    EXPECT_EQ(read.moves, plan.moves);
    EXPECT_EQ(read.deletes, plan.deletes);
}

TEST(InstallPlan, OtherTextsAreRefusedWhole) {
    const std::string head = R"({"pellum2d-install": 1, "version": "2", )";
    const char* texts[] = {
        "",
        "{not json",
        R"(["a.txt"])",
        R"({"pellum2d-install": 2, "version": "2", "moves": [], "deletes": []})",
        R"({"version": "2", "moves": [], "deletes": []})",
        R"({"pellum2d-install": 1, "moves": [], "deletes": []})",
        R"({"pellum2d-install": 1, "version": "2", "moves": []})",
    };
    // Each tail is joined to head, which already supplies a valid marker and version, so the
    // refusal has to come from the lists: a parent step, a leading slash, a trailing slash, a
    // number among strings, a "." segment, and a string in place of an array.
    const char* tails[] = {
        R"("moves": ["../out.txt"], "deletes": []})",
        R"("moves": ["/etc/passwd"], "deletes": []})",
        R"("moves": ["folder/"], "deletes": []})",
        R"("moves": ["a.txt", 7], "deletes": []})",
        R"("moves": [], "deletes": ["a/./b"]})",
        R"("moves": "a.txt", "deletes": []})",
    };
    std::vector<std::string> cases(std::begin(texts), std::end(texts));
    for (const char* tail : tails) cases.push_back(head + tail);
    for (const auto& text : cases) {
        InstallPlan plan;
        // The plan is filled beforehand to expose a parser that stores as it reads. With ["a.txt",
        // 7] the first entry is good and the second is not, yet moves must still be {"kept.txt"}
        // afterwards.
        plan.version = "kept";
        plan.moves = {"kept.txt"};
        EXPECT_FALSE(parseInstallPlan(text, &plan)) << text;
        EXPECT_EQ(plan.version, "kept") << text;
        EXPECT_EQ(plan.moves, std::vector<std::string>{"kept.txt"}) << text;
    }
}
