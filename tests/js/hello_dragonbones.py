"""The sample's DragonBones robots as hello_screenshot.py checks them: the torso, head and
skirt of the live robot and of its cached copy, at the places samples/hello/main.js gives
(robotsAt, robotsGap, robotScale) in the colours samples/hello/res/dragonbones/make_robot.py
paints. Points are at the middle of each part, clear of the bob of the torso and of the arm."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "hello", "res",
                                "dragonbones"))
import make_robot as robot  # noqa: E402


def expectations(w, h):
    """(name, x, y from the bottom, colour) for a w x h pixel screen."""
    scale = 0.1 * h / 44
    out = []
    for name, x in (("robot", 0.2 * w), ("cached robot", 0.8 * w)):
        y = 0.45 * h
        # In the data's units above the feet: the torso's middle 22 up, the head's 37, the skirt's 6.
        out += [
            ("%s torso" % name, int(x), int(y + 22 * scale), robot.TORSO),
            ("%s head" % name, int(x), int(y + 37 * scale), robot.HEAD),
            ("%s skirt" % name, int(x), int(y + 6 * scale), robot.SKIRT),
        ]
    return out
