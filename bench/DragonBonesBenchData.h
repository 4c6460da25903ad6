// The DragonBones benchmarks' data: one armature "chain" of `bones` bones (each child of the
// bone at half its index), two looping animations of 24 frames with two key frames per bone;
// with `withSlots`, every bone also carries a slot showing the image "img".
#pragma once

#include <sstream>
#include <string>

namespace pellum2d {
namespace bench {

inline std::string dragonBonesChainData(int bones, bool withSlots)
{
    std::ostringstream json;
    json << R"({"version":"5.5","name":"bench","frameRate":24,"armature":[{"name":"chain","bone":[)";
    for (int i = 0; i < bones; ++i) {
        json << (i ? "," : "") << R"({"name":"b)" << i << '"';
        if (i > 0) json << R"(,"parent":"b)" << (i - 1) / 2 << '"';
        json << R"(,"transform":{"x":10,"rotate":)" << i << "}}";
    }
    json << "]";
    if (withSlots) {
        json << R"(,"slot":[)";
        for (int i = 0; i < bones; ++i) json << (i ? "," : "") << R"({"name":"s)" << i << R"(","parent":"b)" << i << R"("})";
        json << R"(],"skin":[{"slot":[)";
        for (int i = 0; i < bones; ++i) json << (i ? "," : "") << R"({"name":"s)" << i << R"(","display":[{"name":"img"}]})";
        json << "]}]";
    }
    json << R"(,"animation":[)";
    for (int a = 0; a < 2; ++a) {
        json << (a ? "," : "") << R"({"name":"anim)" << a << R"(","duration":24,"playTimes":0,"bone":[)";
        for (int i = 0; i < bones; ++i) {
            json << (i ? "," : "") << R"({"name":"b)" << i << R"(","frame":[)"
                 << R"({"duration":12,"tweenEasing":0,"transform":{"x":0,"rotate":0}},)"
                 << R"({"duration":12,"tweenEasing":0,"transform":{"x":)" << (a + 1) * 5 << R"(,"rotate":)" << (a + 1) * 30
                 << R"(,"scX":1.5}}]})";
        }
        json << "]}";
    }
    json << "]}]}";
    return json.str();
}

} // namespace bench
} // namespace pellum2d
