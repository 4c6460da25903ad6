#!/usr/bin/env python3
"""Writes the sample's DragonBones robot (run once; the files are kept): the armature data
robot_ske.json, its texture atlas robot_tex.json and the atlas picture robot_tex.png. Given the
path of the make_dbdt program (built with the tests: build/default/tests/make_dbdt), it also
writes robot_ske.dbbin, the armature data in binary form.

The robot stands on its root bone: a torso with a head, an arm of two bones bent by an IK chain
towards a target bone, and a skirt that is a mesh weighted between the root and the torso. It
plays "idle" (the torso bobs, the hand rests) and "wave" (the target goes up, the arm follows).
The colours here are the ones tests/js/hello_dragonbones.py expects on screen: keep the two in
step."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from make_images import png  # noqa: E402

# RGBA colours of the regions; bright, so that none counts as a glyph pixel of the label.
TORSO = (250, 120, 30, 255)
HEAD = (120, 230, 250, 255)
ARM = (60, 220, 60, 255)
SKIRT = (200, 60, 200, 255)

ATLAS_SIZE = 64
# name: (x, y, width, height, colour)
REGIONS = {
    "torso": (0, 0, 16, 20, TORSO),
    "head": (16, 0, 12, 10, HEAD),
    "upper_arm": (32, 0, 12, 5, ARM),
    "lower_arm": (32, 8, 12, 5, ARM),
    "skirt": (0, 24, 32, 16, SKIRT),
}


def armature():
    """The robot in the data's own units (y down): it is 44 units tall above its root bone."""
    # The skirt: a 2 x 3 grid of vertices, 20 wide and 12 high, its top row on the torso's
    # bone, its bottom row on the root: each vertex weighted by its height.
    vertices, uvs, weights = [], [], []
    for row in range(3):
        for col in range(2):
            x, y = -10 + 20 * col, -12 + 6 * row
            vertices += [x, y]
            uvs += [col, row / 2]
            torso = 1 - row / 2
            weights += [2, 0, 1 - torso, 1, torso]
    triangles = [0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4]
    return {
        "name": "robot",
        "type": "Armature",
        "frameRate": 24,
        "aabb": {"x": -16, "y": -44, "width": 40, "height": 44},
        "bone": [
            {"name": "root"},
            {"name": "torso", "parent": "root", "length": 20, "transform": {"y": -12}},
            {"name": "upper_arm", "parent": "torso", "length": 12, "transform": {"x": 6, "y": -18}},
            {"name": "lower_arm", "parent": "upper_arm", "length": 12, "transform": {"x": 12}},
            {"name": "target", "parent": "root", "transform": {"x": 22, "y": -20}},
        ],
        "ik": [{"name": "reach", "bone": "lower_arm", "target": "target", "chain": 1, "bendPositive": False}],
        "slot": [
            {"name": "skirt", "parent": "root"},
            {"name": "torso", "parent": "torso"},
            {"name": "head", "parent": "torso"},
            {"name": "upper_arm", "parent": "upper_arm"},
            {"name": "lower_arm", "parent": "lower_arm"},
        ],
        "skin": [{"name": "default", "slot": [
            {"name": "skirt", "display": [{
                "name": "skirt", "type": "mesh", "vertices": vertices, "uvs": uvs, "triangles": triangles,
                "slotPose": [1, 0, 0, 1, 0, 0],
                "bonePose": [0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, -12],
                "weights": weights}]},
            {"name": "torso", "display": [{"name": "torso", "transform": {"y": -10}}]},
            {"name": "head", "display": [{"name": "head", "transform": {"y": -25}}]},
            {"name": "upper_arm", "display": [{"name": "upper_arm", "transform": {"x": 6}}]},
            {"name": "lower_arm", "display": [{"name": "lower_arm", "transform": {"x": 6}}]},
        ]}],
        "animation": [
            {"name": "idle", "duration": 24, "playTimes": 0,
             "bone": [{"name": "torso", "translateFrame": [
                 {"duration": 12, "tweenEasing": 0, "y": 0},
                 {"duration": 12, "tweenEasing": 0, "y": -1},
                 {"duration": 0, "y": 0}]}]},
            {"name": "wave", "duration": 24, "playTimes": 0,
             "bone": [{"name": "target", "translateFrame": [
                 {"duration": 12, "tweenEasing": 0, "x": 0, "y": -14},
                 {"duration": 12, "tweenEasing": 0, "x": 4, "y": -18},
                 {"duration": 0, "x": 0, "y": -14}]}]},
        ],
        "defaultActions": [{"gotoAndPlay": "idle"}],
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    data = {"version": "5.5", "name": "robot", "frameRate": 24, "armature": [armature()]}
    skeleton = os.path.join(here, "robot_ske.json")
    with open(skeleton, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")
    atlas = {"name": "robot", "imagePath": "robot_tex.png", "width": ATLAS_SIZE, "height": ATLAS_SIZE,
             "SubTexture": [{"name": name, "x": x, "y": y, "width": w, "height": h}
                            for name, (x, y, w, h, _) in REGIONS.items()]}
    with open(os.path.join(here, "robot_tex.json"), "w") as f:
        json.dump(atlas, f, indent=1)
        f.write("\n")

    def texel(x, y):
        for rx, ry, rw, rh, colour in REGIONS.values():
            if rx <= x < rx + rw and ry <= y < ry + rh:
                return colour
        return (0, 0, 0, 0)
    png(os.path.join(here, "robot_tex.png"), ATLAS_SIZE, ATLAS_SIZE, texel)
    if len(sys.argv) > 1:
        subprocess.run([sys.argv[1], skeleton, os.path.join(here, "robot_ske.dbbin")], check=True)


if __name__ == "__main__":
    main()
