#!/usr/bin/env python3
"""Writes the sample's Spine skeleton (run once; the files are kept): hopper.json (bones, region
and mesh attachments, one IK constraint, a walk and a wave animation), its atlas text
hopper.atlas and the atlas page hopper.png of four solid colour blocks. The colours and the
geometry here are what tests/js/hello_screenshot.py expects on screen: keep the two in step."""
import json
import os

from make_images import png

# RGBA colours of the page's 8 x 8 blocks, left to right.
BODY = (235, 120, 40, 255)
HEAD = (250, 205, 60, 255)
LIMB = (90, 170, 235, 255)
EYE = (255, 255, 255, 255)
BLOCKS = [("body", BODY), ("head", HEAD), ("limb", LIMB), ("eye", EYE)]

# Geometry in skeleton units: the hip stands HIP_Y above the root, the torso points straight up
# from it, the head's centre lies HEAD_CENTRE along the torso.
HIP_Y = 40
TORSO_LENGTH = 30
HEAD_CENTRE = TORSO_LENGTH + 12
TORSO_CENTRE = 17
# A point of the torso mesh clear of the arm and the legs, along the torso from the hip.
TORSO_POINT = 10


def atlas():
    lines = ["", "hopper.png", "size: 32,8", "format: RGBA8888", "filter: Nearest,Nearest", "repeat: none"]
    for i, (name, _) in enumerate(BLOCKS):
        # One texel in from each side, so that no sample reaches the next block.
        lines += [name, "  rotate: false", "  xy: %d, 1" % (8 * i + 1), "  size: 6, 6", "  orig: 6, 6",
                  "  offset: 0, 0", "  index: -1"]
    return "\n".join(lines) + "\n"


def skeleton():
    limb = lambda length, width: {"path": "limb", "x": length / 2, "width": length, "height": width}
    return {
        "skeleton": {"hash": "hopper", "spine": "3.8.99", "width": 80, "height": 100},
        "bones": [
            {"name": "root"},
            {"name": "hip", "parent": "root", "y": HIP_Y},
            {"name": "torso", "parent": "hip", "rotation": 90, "length": TORSO_LENGTH},
            {"name": "head", "parent": "torso", "x": TORSO_LENGTH},
            {"name": "upper", "parent": "torso", "x": 22, "rotation": -110, "length": 18},
            {"name": "lower", "parent": "upper", "x": 18, "length": 16},
            {"name": "aim", "parent": "root", "x": 34, "y": 52},
            {"name": "legL", "parent": "hip", "rotation": -100, "length": 38},
            {"name": "legR", "parent": "hip", "rotation": -80, "length": 38},
        ],
        "slots": [
            {"name": "legL", "bone": "legL", "attachment": "leg"},
            {"name": "legR", "bone": "legR", "attachment": "leg"},
            {"name": "torso", "bone": "torso", "attachment": "torso"},
            {"name": "upper", "bone": "upper", "attachment": "upper"},
            {"name": "lower", "bone": "lower", "attachment": "lower"},
            {"name": "head", "bone": "head", "attachment": "head"},
            {"name": "eye", "bone": "head", "attachment": "eye"},
        ],
        "ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "aim", "mix": 1, "bendPositive": False}],
        "skins": [{"name": "default", "attachments": {
            "legL": {"leg": limb(38, 8)},
            "legR": {"leg": limb(38, 8)},
            # A mesh fanned around the torso's middle, wider at the shoulders.
            "torso": {"torso": {"type": "mesh", "path": "body", "hull": 5,
                                "uvs": [0.5, 0.5, 0, 0, 0, 1, 1, 1, 1, 0, 0.5, 0],
                                "triangles": [0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1],
                                "vertices": [TORSO_CENTRE, 0, 0, 11, 0, -11, 34, -15, 34, 15, 20, 16]}},
            "upper": {"upper": limb(18, 7)},
            "lower": {"lower": limb(16, 6)},
            "head": {"head": {"path": "head", "x": 12, "width": 24, "height": 24}},
            "eye": {"eye": {"path": "eye", "x": 14, "y": -5, "width": 6, "height": 6}},
        }}],
        "animations": {
            # The hip bobs and the legs swing, 0.8 s a step.
            "walk": {"bones": {
                "hip": {"translate": [{"time": 0, "y": 0}, {"time": 0.4, "y": 3}, {"time": 0.8, "y": 0}]},
                "legL": {"rotate": [{"time": 0, "angle": 15}, {"time": 0.4, "angle": -15}, {"time": 0.8, "angle": 15}]},
                "legR": {"rotate": [{"time": 0, "angle": -15}, {"time": 0.4, "angle": 15}, {"time": 0.8, "angle": -15}]},
            }},
            # The hand follows the aim up and down (through the IK constraint).
            "wave": {"bones": {
                "aim": {"translate": [{"time": 0, "y": 0}, {"time": 0.5, "y": 14}, {"time": 1, "y": 0}]},
            }},
        },
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(here, "hopper.png"), 32, 8, lambda x, y: BLOCKS[x // 8][1])
    with open(os.path.join(here, "hopper.atlas"), "w") as f:
        f.write(atlas())
    with open(os.path.join(here, "hopper.json"), "w") as f:
        json.dump(skeleton(), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
