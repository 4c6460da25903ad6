// The question the game asks a web page's process before a file page loads there, and the answer
// by which the module WebKit loads into that process says the file rule is in force. Shared by
// the game and the module; plain C++ with no engine services.
#pragma once

#include <string>

namespace pellum2d {
namespace widgets {

// The game's question, sent to the page in the process that is about to load a file page.
constexpr const char* kFileRuleQuery = "pellum.file-rule.query";
// The module's answer; its one string parameter is the token the game gave the module when
// the process started, so that a module of another build (or anyone else's) cannot vouch.
constexpr const char* kFileRuleAnswer = "pellum.file-rule.in-force";

// Whether a reply (its name, and its string parameter or null) says the rule is in force in the
// process that sent it: our answer carrying `token`, which is never empty.
inline bool isFileRuleAnswer(const char* name, const char* answeredToken, const std::string& token)
{
    return name && answeredToken && !token.empty() && std::string(name) == kFileRuleAnswer && token == answeredToken;
}

} // namespace widgets
} // namespace pellum2d
