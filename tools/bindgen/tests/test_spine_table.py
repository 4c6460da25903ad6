"""The spine table: the 60 classes of the `spine` namespace in their installation order with their
script names and parents, and the engine's classes (renderer, effect delegate, animation, cached
animation, managers, attach utilities) with the functions, argument counts and results scripts
are promised."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from support import TABLES, generate_real, real_table  # noqa: E402

REGISTRATION = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))), "pellum", "scripting",
                            "js-bindings", "manual", "jsb_spine_runtime_manual.cpp")

# (native class, script name, script parent) in installation order.
ORDER = [
    ("Slot", "Slot", None), ("AttachUtilBase", "AttachUtilBase", None),
    ("RealTimeAttachUtil", "RealTimeAttachUtil", "AttachUtilBase"), ("ConstraintData", "ConstraintData", None),
    ("Polygon", "Polygon", None), ("SkeletonCacheAnimation", "SkeletonCacheAnimation", None),
    ("Attachment", "Attachment", None), ("VertexAttachment", "VertexAttachment", "Attachment"),
    ("SkeletonDataMgr", "SkeletonDataMgr", None), ("VertexEffect", "VertexEffect", None),
    ("JitterVertexEffect", "JitterVertexEffect", "VertexEffect"), ("SkeletonCacheMgr", "SkeletonCacheMgr", None),
    ("Timeline", "Timeline", None), ("CurveTimeline", "CurveTimeline", "Timeline"),
    ("IkConstraintTimeline", "IkConstraintTimeline", "CurveTimeline"), ("SkeletonRenderer", "Skeleton", None),
    ("Animation", "Animation", None), ("MeshAttachment", "MeshAttachment", "VertexAttachment"),
    ("TranslateTimeline", "TranslateTimeline", "CurveTimeline"), ("ShearTimeline", "ShearTimeline", "TranslateTimeline"),
    ("AttachmentTimeline", "AttachmentTimeline", "Timeline"),
    ("PathConstraintMixTimeline", "PathConstraintMixTimeline", "CurveTimeline"),
    ("PathConstraintPositionTimeline", "PathConstraintPositionTimeline", "CurveTimeline"),
    ("PathConstraintSpacingTimeline", "PathConstraintSpacingTimeline", "PathConstraintPositionTimeline"),
    ("SkeletonAnimation", "SkeletonAnimation", "SkeletonRenderer"),
    ("IkConstraintData", "IkConstraintData", "ConstraintData"), ("SwirlVertexEffect", "SwirlVertexEffect", "VertexEffect"),
    ("AnimationStateData", "AnimationStateData", None), ("PointAttachment", "PointAttachment", "Attachment"),
    ("AnimationState", "AnimationState", None), ("TrackEntry", "TrackEntry", None), ("BoneData", "BoneData", None),
    ("ScaleTimeline", "ScaleTimeline", "TranslateTimeline"), ("SkeletonData", "SkeletonData", None),
    ("PathAttachment", "PathAttachment", "VertexAttachment"), ("TransformConstraint", "TransformConstraint", None),
    ("BoundingBoxAttachment", "BoundingBoxAttachment", "VertexAttachment"),
    ("ClippingAttachment", "ClippingAttachment", "VertexAttachment"),
    ("DeformTimeline", "DeformTimeline", "CurveTimeline"), ("SkeletonBounds", "SkeletonBounds", None),
    ("TransformConstraintData", "TransformConstraintData", "ConstraintData"),
    ("ColorTimeline", "ColorTimeline", "CurveTimeline"), ("PathConstraint", "PathConstraint", None),
    ("TransformConstraintTimeline", "TransformConstraintTimeline", "CurveTimeline"), ("Bone", "Bone", None),
    ("EventTimeline", "EventTimeline", "Timeline"), ("Skeleton", "Skeleton", None),
    ("TwoColorTimeline", "TwoColorTimeline", "CurveTimeline"), ("Color", "Color", None),
    ("DrawOrderTimeline", "DrawOrderTimeline", "Timeline"), ("RegionAttachment", "RegionAttachment", "Attachment"),
    ("IkConstraint", "IkConstraint", None), ("RotateTimeline", "RotateTimeline", "CurveTimeline"),
    ("SlotData", "SlotData", None), ("CacheModeAttachUtil", "CacheModeAttachUtil", "AttachUtilBase"),
    ("Skin", "Skin", None), ("VertexEffectDelegate", "VertexEffectDelegate", None), ("EventData", "EventData", None),
    ("Event", "Event", None), ("PathConstraintData", "PathConstraintData", "ConstraintData"),
]

# Script name -> (least, most) argument count, in installation order, per engine class.
FUNCTIONS = {
    "VertexEffectDelegate": [
        ("getEffectType", 0, 0), ("initSwirlWithPowOut", 2, 2), ("initSwirlWithPow", 2, 2), ("initJitter", 2, 2),
        ("getSwirlVertexEffect", 0, 0), ("getVertexEffect", 0, 0), ("getJitterVertexEffect", 0, 0), ("clear", 0, 0)],
    "SkeletonRenderer": [
        ("setUseTint", 1, 1), ("setTimeScale", 1, 1), ("render", 1, 1), ("initWithUUID", 1, 1), ("setAttachUtil", 1, 1),
        ("setOpacityModifyRGB", 1, 1), ("paused", 1, 1), ("destroy", 0, 0), ("setAttachment", 2, 2),
        ("setBonesToSetupPose", 0, 0), ("onEnable", 0, 0), ("setEffect", 1, 1), ("stopSchedule", 0, 0),
        ("isOpacityModifyRGB", 0, 0), ("setDebugSlotsEnabled", 1, 1), ("initWithJsonFile", 2, 3),
        ("setToSetupPose", 0, 0), ("setSlotsToSetupPose", 0, 0), ("initWithBinaryFile", 2, 3),
        ("initWithSkeleton", 1, 4), ("getBoundingBox", 0, 0), ("getDebugData", 0, 0), ("findBone", 1, 1),
        ("update", 1, 1), ("getAttachment", 2, 2), ("setDebugMeshEnabled", 1, 1), ("beginSchedule", 0, 0),
        ("initialize", 0, 0), ("setDebugBonesEnabled", 1, 1), ("getTimeScale", 0, 0), ("setSlotsRange", 2, 2),
        ("onDisable", 0, 0), ("setColor", 1, 1), ("bindNodeProxy", 1, 1), ("setBatchEnabled", 1, 1), ("setSkin", 1, 1),
        ("findSlot", 1, 1), ("updateWorldTransform", 0, 0), ("getSkeleton", 0, 0), ("setVertexEffectDelegate", 1, 1)],
    "SkeletonAnimation": [
        ("setAnimation", 3, 3), ("findAnimation", 1, 1), ("setTrackEventListener", 2, 2), ("setMix", 3, 3),
        ("setTrackStartListener", 2, 2), ("addEmptyAnimation", 2, 3), ("setDisposeListener", 1, 1),
        ("setTrackInterruptListener", 2, 2), ("setTrackCompleteListenerNative", 2, 2), ("setAnimationStateData", 1, 1),
        ("setEndListener", 1, 1), ("destroy", 0, 0), ("getState", 0, 0), ("setCompleteListenerNative", 1, 1),
        ("setTrackDisposeListener", 2, 2), ("getCurrent", 0, 1), ("setEventListener", 1, 1),
        ("setEmptyAnimation", 2, 2), ("clearTrack", 0, 1), ("setInterruptListener", 1, 1), ("addAnimation", 3, 4),
        ("setEmptyAnimations", 1, 1), ("clearTracks", 0, 0), ("setTrackEndListener", 2, 2), ("setStartListener", 1, 1)],
    "SkeletonCacheAnimation": [
        ("setUseTint", 1, 1), ("setTimeScale", 1, 1), ("findAnimation", 1, 1), ("setAttachUtil", 1, 1),
        ("paused", 1, 1), ("destroy", 0, 0), ("setAttachment", 2, 2), ("setAnimation", 2, 2),
        ("setBonesToSetupPose", 0, 0), ("onEnable", 0, 0), ("setStartListener", 1, 1), ("setEffect", 1, 1),
        ("isOpacityModifyRGB", 0, 0), ("setToSetupPose", 0, 0), ("setOpacityModifyRGB", 1, 1),
        ("setSlotsToSetupPose", 0, 0), ("setEndListener", 1, 1), ("beginSchedule", 0, 0),
        ("updateAllAnimationCache", 0, 0), ("addAnimation", 2, 3), ("update", 1, 1), ("getAttachment", 2, 2),
        ("setCompleteListener", 1, 1), ("updateAnimationCache", 1, 1), ("getTimeScale", 0, 0), ("findBone", 1, 1),
        ("onDisable", 0, 0), ("setColor", 1, 1), ("bindNodeProxy", 1, 1), ("setBatchEnabled", 1, 1), ("setSkin", 1, 1),
        ("findSlot", 1, 1), ("getSkeleton", 0, 0), ("stopSchedule", 0, 0)],
    "SkeletonDataMgr": [("setDestroyCallback", 1, 1)],
    "SkeletonCacheMgr": [("removeSkeletonCache", 1, 1), ("buildSkeletonCache", 1, 1)],
    "AttachUtilBase": [("associateAttachedNode", 2, 2)],
    "RealTimeAttachUtil": [],
    "CacheModeAttachUtil": [],
}
STATIC = {
    "SkeletonAnimation": [("createWithBinaryFile", 2, 3), ("create", 0, 0), ("createWithJsonFile", 2, 3),
                          ("setGlobalTimeScale", 1, 1)],
    "SkeletonDataMgr": [("getInstance", 0, 0)],
    "SkeletonCacheMgr": [("destroyInstance", 0, 0), ("getInstance", 0, 0)],
}


def counts(fn):
    """(least, most) arguments of a table function, over its overloads."""
    signatures = fn.get("overloads", [fn])
    least, most = 99, 0
    for sig in signatures:
        args = sig.get("args", [])
        required = sum(1 for a in args if not (isinstance(a, dict) and "default" in a))
        least, most = min(least, required), max(most, len(args))
    return least, most


def body(source, name):
    start = source.index("static bool %s(se::State& s)" % name)
    return source[start:source.index("\nSE_BIND", start)]


class SpineTableTest(unittest.TestCase):
    def setUp(self):
        self.table = real_table("pellum2dx_spine")
        self.classes = {c["native"]: c for c in self.table["classes"]}
        self.header, self.source = generate_real("pellum2dx_spine")

    def test_classes_in_installation_order(self):
        # The runtime's classes come from tables of their own; the module's registration
        # (manual/jsb_spine_runtime_manual.cpp) installs all of them in one order.
        found = {}
        for name in sorted(os.listdir(TABLES)):
            if name.startswith("pellum2dx_spine") and name.endswith(".json"):
                for cls in real_table(name[:-5])["classes"]:
                    found[cls["native"]] = (cls["native"], cls["script"], cls["parent"])
        self.assertEqual(sorted(found.values()), sorted(ORDER))
        with open(REGISTRATION, encoding="utf-8") as f:
            source = f.read()
        register = source[source.index("bool register_all_pellum2dx_spine(se::Object* global)"):]
        calls = [line.split("js_register_pellum2dx_spine_")[1].split("(")[0]
                 for line in register.splitlines() if "js_register_pellum2dx_spine_" in line]
        self.assertEqual(calls, [native for native, _, _ in ORDER])
        self.assertIn('global->getProperty("spine", &nsVal)', register)

    def test_engine_classes_bind_what_scripts_are_promised(self):
        for native, expected in FUNCTIONS.items():
            cls = self.classes[native]
            got = [(m["name"],) + counts(m) for m in cls.get("methods", [])]
            self.assertEqual(got, expected, native)
            got_static = [(m["name"],) + counts(m) for m in cls.get("static", [])]
            self.assertEqual(got_static, STATIC.get(native, []), native)

    def test_names_and_globals_follow_the_native_classes(self):
        self.assertIn("extern se::Class* __jsb_spine_SkeletonRenderer_class;", self.header)
        self.assertIn("extern se::Object* __jsb_spine_SkeletonAnimation_proto;", self.header)
        self.assertIn('se::Class::create("Skeleton", obj, nullptr, js_pellum2dx_spine_SkeletonRenderer_constructorRegistry)',
                      self.source)
        self.assertIn('jsb_set_extend_property("spine", "SkeletonAnimation");', self.source)
        self.assertIn("js_pellum2dx_spine_SkeletonAnimation_setTrackCompleteListener : Invalid Native Object",
                      self.source)
        self.assertIn("js_pellum2dx_spine_SkeletonAnimation_setCompleteListener : Invalid Native Object", self.source)

    def test_text_forms_win_and_results_are_rooted(self):
        skin = body(self.source, "js_pellum2dx_spine_SkeletonRenderer_setSkin")
        self.assertIn("cobj->setSkin(arg0.c_str())", skin)
        self.assertIn('SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);', skin)
        find = body(self.source, "js_pellum2dx_spine_SkeletonRenderer_findBone")
        self.assertIn("native_ptr_to_rooted_seval<spine::Bone>", find)
        create = body(self.source, "js_pellum2dx_spine_SkeletonAnimation_create")
        self.assertIn("native_ptr_to_new_seval<spine::SkeletonAnimation>", create)
        cache = body(self.source, "js_pellum2dx_spine_SkeletonCacheMgr_buildSkeletonCache")
        self.assertIn("native_ptr_to_seval<spine::SkeletonAnimation>", cache)


if __name__ == "__main__":
    unittest.main()
