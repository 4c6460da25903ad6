// The host event script: what each line means, and which lines are refused.
#include <gtest/gtest.h>

#include "platform/linux/PMHostEventScript.h"

using namespace pellum2d;

// Checks a line-based script in which each line holds a frame number, an event name and that
// event's arguments. Parsing either fails with a message or yields a list ordered by frame, which
// can be read whole through events() or drained frame by frame through take(). Every test parses
// into a script of its own, so no state is shared.
TEST(HostEventScript, ParsesEveryKindOfEvent)
{
    HostEventScript script;
    std::string error;
    ASSERT_TRUE(script.parse("# comment\n\n"
                             "3 touch began 7 10 20.5 8 -1 2\n"
                             "2 pause\n"
                             "3 resume\n"
                             "4 resize 320 480\n"
                             "4 orientation landscape-left\n"
                             "5 memory-warning\n"
                             "5 text hello  world \n"
                             "6 confirm\n"
                             "9 quit\r\n",
                             &error))
        << error;
    // Eleven lines give nine events, because the comment and the blank line produce none.
    const auto& events = script.events();
    ASSERT_EQ(events.size(), 9u);
    // Sorted by frame, file order kept within a frame.
    EXPECT_EQ(events[0].type, HostEvent::Type::Pause);
    // The touch comes first in the text but carries frame 3, so the pause of frame 2 moves ahead
    // of it, while the resume of frame 3 stays behind it.
    EXPECT_EQ(events[1].type, HostEvent::Type::TouchBegan);
    // Fingers are triples of id, x and y: "7 10 20.5 8 -1 2" is finger 7 at (10, 20.5) and finger
    // 8 at (-1, 2). Negative positions are accepted.
    ASSERT_EQ(events[1].fingers.size(), 2u);
    EXPECT_EQ(events[1].fingers[0].id, 7);
    EXPECT_FLOAT_EQ(events[1].fingers[0].y, 20.5f);
    EXPECT_FLOAT_EQ(events[1].fingers[1].x, -1.0f);
    EXPECT_EQ(events[2].type, HostEvent::Type::Resume);
    EXPECT_EQ(events[3].width, 320);
    EXPECT_EQ(events[3].height, 480);
    EXPECT_EQ(events[4].orientation, 3);
    EXPECT_EQ(events[5].type, HostEvent::Type::MemoryWarning);
    // The text runs to the end of the line, so the double space inside and the single space at the
    // end both survive.
    EXPECT_EQ(events[6].text, "hello  world ");
    EXPECT_EQ(events[7].type, HostEvent::Type::Confirm);
    // This line ends in a carriage return and newline, and the carriage return must not count as
    // part of the word.
    EXPECT_EQ(events[8].type, HostEvent::Type::Quit);
}

TEST(HostEventScript, RefusesBadLinesNamingTheLine)
{
    // Among the refusals are a finger id used twice in one touch, a size of zero or beyond the
    // limit, non-finite numbers, too few or too many values, and words left over after a complete
    // event.
    const char* bad[] = {
        "x pause", "-1 pause", "1", "1 jump", "1 pause now", "1 touch", "1 touch began",
        "1 touch began 1 2", "1 touch began a 1 2", "1 touch began 1 2 nan", "1 touch began 1 1 1 1 2 2",
        "1 touch pressed 1 1 1", "1 resize 0 10", "1 resize 10", "1 resize 99999 10", "1 orientation sideways",
        "1 message", "1 message plain", "1 confirm now", "1 message \"open", "1 message \"a\" \"b\"", "1 message 12",
        "1 motion 1 2 3", "1 motion 1 2 3 4 5 6 7 8 9 10", "1 motion 1 2 3 4 5 6 7 8 x", "1 accelerometer 1 2",
        "1 accelerometer 1 2 inf",
    };
    for (const char* line : bad) {
        HostEventScript script;
        std::string error;
        EXPECT_FALSE(script.parse(std::string("1 pause\n") + line + "\n", &error)) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << line << ": " << error;
    }
}

TEST(HostEventScript, MotionSamplesKeepTheirNumbersInOrder)
{
    HostEventScript script;
    std::string error;
    ASSERT_TRUE(script.parse("2 motion 0.1 0.2 0.3 0 -1 0 1 -2 0.5\n3 accelerometer 0 0 -1\n", &error)) << error;
    ASSERT_EQ(script.events().size(), 2u);
    EXPECT_EQ(script.events()[0].type, HostEvent::Type::Motion);
    const float motion[9] = {0.1f, 0.2f, 0.3f, 0, -1, 0, 1, -2, 0.5f};
    // The comparison is exact, so each number must parse to the same float as its literal.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(script.events()[0].motion[i], motion[i]) << i;
    EXPECT_EQ(script.events()[1].type, HostEvent::Type::Accelerometer);
    // An accelerometer line fills the first three slots of the same array that a motion line fills
    // with nine.
    EXPECT_EQ(script.events()[1].motion[2], -1);
}

TEST(HostEventScript, MessageIsOneJsonStringSoAnyTextCanBeWritten)
{
    HostEventScript script;
    std::string error;
    // Two layers of escaping apply: the compiler removes one, and the JSON reader the other. The
    // escape for U+00E9 must come out as the two UTF-8 bytes C3 A9.
    ASSERT_TRUE(script.parse("3 message \"it's \\\"q\\\" \\\\ a\\nb\\u00e9\"\n", &error)) << error;
    ASSERT_EQ(script.events().size(), 1u);
    EXPECT_EQ(script.events()[0].type, HostEvent::Type::Message);
    EXPECT_EQ(script.events()[0].text, "it's \"q\" \\ a\nb\xc3\xa9");
}

TEST(HostEventScript, TakeDeliversEachEventOnceInFrameOrder)
{
    HostEventScript script;
    // The error pointer may be null when the caller does not want the message.
    ASSERT_TRUE(script.parse("0 pause\n2 resume\n2 quit\n5 pause\n", nullptr));
    EXPECT_EQ(script.take(1).size(), 1u);   // frame 0 comes with the first frame
    EXPECT_TRUE(script.take(1).empty());
    auto two = script.take(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].type, HostEvent::Type::Resume);
    EXPECT_EQ(two[1].type, HostEvent::Type::Quit);
    EXPECT_TRUE(script.take(4).empty());
    // A take returns everything due up to its frame that was not delivered before, so the event of
    // frame 5 still arrives when frames 5 to 8 are skipped.
    EXPECT_EQ(script.take(9).size(), 1u);
}

TEST(HostEventScript, MissingFileIsAnError)
{
    HostEventScript script;
    std::string error;
    EXPECT_FALSE(script.load("/nonexistent/events.txt", &error));
    EXPECT_NE(error.find("/nonexistent/events.txt"), std::string::npos);
}
