"""The tables of the Spine runtime's script classes (pellum2dx_spine_*.json): every class binds
the functions its documentation lists, in that registration order, with the statics and
properties it names; only the functions listed below are written by hand."""

import glob
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from support import TABLES, bound_by_tables  # noqa: E402

import bindgen  # noqa: E402

# Script class -> its functions in registration order.
FUNCTIONS = {
    "Animation": "getTimelines hasTimeline getName getDuration setDuration",
    "TrackEntry": (
        "getNext getAttachmentThreshold setTimeScale getMixDuration setAnimationEnd "
        "setEventThreshold getMixingTo setTrackEnd getMixBlend getTrackEnd setDelay "
        "getAnimationEnd setAttachmentThreshold setMixTime isComplete getMixingFrom setAlpha "
        "getDrawOrderThreshold getMixTime setTrackTime setMixDuration resetRotationDirections "
        "setHoldPrevious getLoop getTrackTime getAnimationStart getAnimationLast "
        "setAnimationStart setLoop getTrackIndex getTimeScale getDelay getAnimation "
        "getHoldPrevious getAnimationTime getEventThreshold setDrawOrderThreshold "
        "setAnimationLast getAlpha setMixBlend"
    ),
    "AnimationState": (
        "getData addAnimation setEmptyAnimations getCurrent enableQueue clearTracks update "
        "disableQueue setEmptyAnimation setTimeScale getTracks clearTrack setAnimation "
        "addEmptyAnimation getTimeScale"
    ),
    "AnimationStateData": "getMix getDefaultMix setMix setDefaultMix getSkeletonData",
    "Bone": (
        "setD setAppliedRotation setAScaleY setAScaleX getB getC getD getWorldScaleY getX getY "
        "getChildren setWorldX setAppliedValid getRotation getAShearX getAShearY "
        "getWorldRotationY isAppliedValid getScaleY getScaleX setToSetupPose "
        "getWorldToLocalRotationX getWorldToLocalRotationY getAScaleX getA setRotation getAX "
        "getData setShearX setShearY setScaleY setScaleX setA setB getAScaleY getWorldScaleX "
        "getWorldRotationX getShearX update getShearY setAShearX setAShearY setActive setC "
        "setWorldY setX setY setAX setAY isActive getAY rotateWorld getParent getAppliedRotation "
        "updateWorldTransform getWorldY getWorldX getSkeleton"
    ),
    "BoneData": (
        "getX getY getRotation isSkinRequired getIndex getScaleY getScaleX getLength getName "
        "setLength setRotation setShearX setShearY setScaleY setScaleX getShearX getShearY setX "
        "setY setSkinRequired getParent getTransformMode setTransformMode"
    ),
    "Attachment": "getRefCount reference getName dereference copy",
    "VertexAttachment": (
        "getVertices getDeformAttachment getId copyTo setDeformAttachment getWorldVerticesLength "
        "setWorldVerticesLength"
    ),
    "BoundingBoxAttachment": "copy",
    "ClippingAttachment": "setEndSlot copy getEndSlot",
    "Color": "clamp",
    "MeshAttachment": (
        "setRegionOriginalHeight setRegionOffsetY setRegionOffsetX copy getRegionOriginalWidth "
        "getWidth setParentMesh setWidth setRegionRotate setRegionDegrees getUVs getRegionDegrees "
        "getRegionHeight getRegionU2 getHeight getPath setRegionV2 setRegionWidth setRegionV "
        "setPath setRegionU setHullLength getColor getRegionOriginalHeight getEdges getRegionUVs "
        "getRegionV2 getRegionWidth setHeight setRegionOriginalWidth newLinkedMesh updateUVs "
        "setRegionU2 getHullLength setRegionHeight getTriangles getRegionOffsetY getRegionOffsetX "
        "getRegionV getRegionRotate getParentMesh getRegionU"
    ),
    "Timeline": "getPropertyId",
    "CurveTimeline": "setCurve getPropertyId setLinear getFrameCount setStepped getCurvePercent getCurveType",
    "AttachmentTimeline": (
        "getAttachmentNames setSlotIndex getPropertyId setFrame getSlotIndex getFrameCount "
        "getFrames"
    ),
    "ColorTimeline": "setSlotIndex getPropertyId setFrame getSlotIndex getFrames",
    "DeformTimeline": "setSlotIndex getPropertyId getSlotIndex getAttachment setAttachment getFrames",
    "DrawOrderTimeline": "getPropertyId getFrameCount getFrames",
    "EventTimeline": "getPropertyId setFrame getFrameCount getFrames getEvents",
    "ConstraintData": "setOrder getName setSkinRequired getOrder isSkinRequired",
    "IkConstraint": (
        "getMix getStretch getCompress setStretch setActive getBones setTarget setBendDirection "
        "update getTarget setCompress getBendDirection getOrder getSoftness setMix getData "
        "setSoftness isActive"
    ),
    "IkConstraintData": (
        "getMix setUniform setStretch getUniform getBones setTarget getTarget setCompress "
        "getBendDirection setBendDirection getSoftness getStretch setMix getCompress setSoftness"
    ),
    "IkConstraintTimeline": "getPropertyId setFrame",
    "Event": (
        "getFloatValue getIntValue getStringValue getTime getBalance setFloatValue setIntValue "
        "getVolume setBalance getData setStringValue setVolume"
    ),
    "EventData": (
        "getAudioPath getIntValue getStringValue getFloatValue getName setFloatValue setIntValue "
        "getVolume setBalance setVolume setStringValue getBalance setAudioPath"
    ),
    "PathAttachment": "isConstantSpeed isClosed setConstantSpeed setClosed getLengths copy",
    "PathConstraint": (
        "setSpacing setRotateMix getRotateMix setActive getBones setTarget getTranslateMix update "
        "getTarget getSpacing getOrder isActive apply setPosition getData getPosition "
        "setTranslateMix"
    ),
    "PathConstraintData": (
        "setOffsetRotation setSpacing getOffsetRotation setSpacingMode getRotateMix "
        "getPositionMode getBones setTarget getTranslateMix getSpacing getTarget getRotateMode "
        "setRotateMode getSpacingMode setRotateMix setPosition setPositionMode getPosition "
        "setTranslateMix"
    ),
    "PathConstraintMixTimeline": "getPropertyId",
    "PathConstraintPositionTimeline": "getPropertyId setFrame",
    "PathConstraintSpacingTimeline": "getPropertyId",
    "PointAttachment": "getX getY getRotation setRotation copy setX setY",
    "RegionAttachment": (
        "setRegionOriginalHeight setRegionOffsetY setRegionOffsetX getRegionOriginalWidth setUVs "
        "getWidth getY getRotation setWidth setRegionWidth getUVs getRegionHeight getScaleY "
        "getScaleX getHeight getPath setRotation setPath getRegionWidth setScaleY setScaleX "
        "setRegionOriginalWidth getColor copy setX setY setHeight getX getOffset setRegionHeight "
        "updateOffset getRegionOriginalHeight getRegionOffsetY getRegionOffsetX"
    ),
    "RotateTimeline": "getPropertyId setFrame getFrames setBoneIndex getBoneIndex",
    "TranslateTimeline": "getPropertyId setFrame",
    "ScaleTimeline": "getPropertyId",
    "ShearTimeline": "getPropertyId",
    "TwoColorTimeline": "setSlotIndex getPropertyId setFrame getSlotIndex",
    "Skeleton": (
        "setToSetupPose getSkin getX findTransformConstraint setAttachment setScaleX "
        "findIkConstraint setBonesToSetupPose getY getScaleY getScaleX findBoneIndex "
        "setSlotsToSetupPose getDrawOrder getTime getColor getIkConstraints getData "
        "getUpdateCacheList setScaleY removeChangeSkin getPathConstraints getSlots "
        "printUpdateCache update getAttachment setTime setPosition setX setY findPathConstraint "
        "addChangeSkin getBones getRootBone updateCache findSlotIndex getTransformConstraints "
        "setSkin findSlot updateWorldTransform findBone"
    ),
    "SkeletonBounds": (
        "getHeight aabbintersectsSegment getWidth aabbcontainsPoint intersectsSegment "
        "containsPoint getPolygon"
    ),
    "Polygon": "",
    "SkeletonData": (
        "findEvent findAnimation getX findTransformConstraint setFps findIkConstraint getFps "
        "getSkins setWidth setVersion setHash findBoneIndex getDefaultSkin getHeight "
        "setDefaultSkin getHash getAnimations setImagesPath getIkConstraints getImagesPath "
        "getEvents findBone setName getPathConstraints getAudioPath getVersion setX setY "
        "setHeight getWidth getSlots findSkin getY getBones findPathConstraintIndex findSlotIndex "
        "getTransformConstraints findSlot setAudioPath findPathConstraint getName"
    ),
    "Skin": (
        "findNamesForSlot getConstraints removeAttachment getBones getName getAttachment addSkin "
        "setAttachment copySkin findAttachmentsForSlot"
    ),
    "Slot": (
        "getBone setAttachmentTime getDarkColor getColor setToSetupPose getAttachment "
        "getAttachmentTime setAttachment hasDarkColor getDeform getSkeleton getData"
    ),
    "SlotData": (
        "getIndex getDarkColor getAttachmentName getColor getName setBlendMode getBlendMode "
        "hasDarkColor setHasDarkColor setAttachmentName getBoneData"
    ),
    "TransformConstraint": (
        "setActive getScaleMix setRotateMix getRotateMix getBones setTarget getTranslateMix "
        "setShearMix update getTarget setScaleMix getOrder getShearMix apply getData isActive "
        "setTranslateMix"
    ),
    "TransformConstraintData": (
        "getOffsetRotation getRotateMix isLocal getBones isRelative getTranslateMix getTarget "
        "getOffsetScaleX getOffsetScaleY getOffsetShearY getOffsetY getOffsetX getShearMix "
        "getScaleMix"
    ),
    "TransformConstraintTimeline": "getPropertyId setFrame",
    "VertexEffect": "",
    "JitterVertexEffect": "setJitterX setJitterY getJitterX getJitterY",
    "SwirlVertexEffect": (
        "setRadius getAngle getCenterY getCenterX setAngle setWorldX setWorldY getWorldY "
        "getWorldX setCenterY setCenterX getRadius"
    ),}

STATIC = {"Bone": ["isYDown", "setYDown"]}
PROPERTIES = {"Color": ["r", "g", "b", "a"]}

# Written by hand (manual/jsb_spine_runtime_manual.cpp): results that are references to objects
# living apart from the receiver, the counts scripts may add to and give back, and the setters
# and adders that refuse objects of another skeleton or skeleton data.
MANUAL = {
    ("Attachment", "reference"), ("Attachment", "dereference"), ("Bone", "getData"), ("Bone", "getSkeleton"),
    ("Slot", "getBone"), ("Slot", "getSkeleton"), ("Slot", "getData"), ("SlotData", "getBoneData"),
    ("IkConstraint", "getData"), ("PathConstraint", "getData"), ("TransformConstraint", "getData"),
    ("Event", "getData"),
    ("Skeleton", "setSkin"), ("Skeleton", "addChangeSkin"), ("SkeletonData", "setDefaultSkin"),
    ("Skin", "addSkin"), ("Skin", "copySkin"), ("IkConstraint", "setTarget"), ("IkConstraintData", "setTarget"),
    ("TransformConstraint", "setTarget"), ("PathConstraint", "setTarget"), ("PathConstraintData", "setTarget"),
    ("AnimationStateData", "setMix"),
}


def runtime_tables():
    return {os.path.basename(p)[:-5]: bindgen.load_table(p)
            for p in sorted(glob.glob(os.path.join(TABLES, "pellum2dx_spine_*.json")))}


class SpineRuntimeTablesTest(unittest.TestCase):
    def setUp(self):
        self.tables = runtime_tables()
        self.classes = {}
        for table in self.tables.values():
            for cls in table["classes"]:
                self.classes[cls["script"]] = cls

    def test_every_class_binds_its_functions_in_order(self):
        self.assertEqual(sorted(self.classes), sorted(FUNCTIONS))
        for name, expected in FUNCTIONS.items():
            cls = self.classes[name]
            self.assertEqual([m["name"] for m in cls.get("methods", [])], expected.split(), name)
            self.assertEqual([m["name"] for m in cls.get("static", [])], STATIC.get(name, []), name)
            self.assertEqual([p["name"] for p in cls.get("properties", [])], PROPERTIES.get(name, []), name)
            self.assertNotIn("constructor", cls, name)
            self.assertNotIn("finalizer", cls, name)

    def test_only_the_listed_functions_are_hand_written(self):
        manual = {(name, m["name"]) for name, cls in self.classes.items()
                  for m in cls.get("methods", []) if m.get("manual")}
        self.assertEqual(manual, MANUAL)

    def test_tables_share_one_module_and_generate(self):
        sources = set()
        for name, table in self.tables.items():
            self.assertEqual((table["module"], table["namespace"], table["scriptNamespace"]),
                             ("pellum2dx_spine", "spine", "spine"), name)
            self.assertFalse(table["register_all"], name)
            self.assertTrue(table["source"].endswith("/jsb_pellum2dx_spine_auto"), name)
            sources.add(table["source"])
            header, source = bindgen.generate(table, bound_by_tables())
            self.assertIn("js_register_pellum2dx_spine_", header)
            self.assertNotIn("register_all_pellum2dx_spine", source)
        self.assertEqual(len(sources), len(self.tables))

    def test_refusals_of_unsound_arguments(self):
        _, source = bindgen.generate(self.tables["pellum2dx_spine_timelines"], bound_by_tables())
        body = source[source.index("js_pellum2dx_spine_EventTimeline_setFrame(se::State& s)"):]
        body = body[:body.index("SE_BIND_FUNC")]
        self.assertIn("arg1 != nullptr", body)
        self.assertIn("eventFrameLimit(cobj, arg0, arg1)", body)
        _, source = bindgen.generate(self.tables["pellum2dx_spine_skeleton"], bound_by_tables())
        body = source[source.index("js_pellum2dx_spine_Skin_setAttachment(se::State& s)"):]
        self.assertIn("skinSlotLimit(cobj)", body[:body.index("SE_BIND_FUNC")])
        _, source = bindgen.generate(self.tables["pellum2dx_spine_animation"], bound_by_tables())
        for name in ("setAnimation", "addAnimation"):
            body = source[source.index("js_pellum2dx_spine_AnimationState_%s(se::State& s)" % name):]
            self.assertIn("animationTrackLimit(cobj, arg1)", body[:body.index("SE_BIND_FUNC")], name)


if __name__ == "__main__":
    unittest.main()
