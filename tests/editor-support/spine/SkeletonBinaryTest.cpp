// The binary skeleton reader: the fixture made by make_skel.py from hero.json must read to the same
// data as the JSON, and damaged or truncated input must fail cleanly.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// Returns the fixture's raw contents, so that a test can cut them before handing them to the
// reader.
std::vector<unsigned char> readBytes(const char* name)
{
    int length = 0;
    char* bytes = SpineExtension::readFile(String(fixture(name).c_str()), &length);
    std::vector<unsigned char> out(bytes, bytes + length);
    // The buffer came from the extension's allocator and has to go back through it, not through
    // delete. The vector already holds its own copy by now.
    SpineExtension::free(bytes, __FILE__, __LINE__);
    return out;
}

// Both readers share one loader over one atlas, so the same region names resolve to the same
// regions, and a difference in the results comes from reading the two formats. Data returned by
// either reader belongs to the caller, which deletes it.
struct Readers {
    Readers() : atlas(String(fixture("hero.atlas").c_str()), nullptr, false), loader(&atlas), json(&loader), binary(&loader)
    {
    }
    SkeletonData* readBinary(const std::vector<unsigned char>& bytes)
    {
        // An empty vector may give a null pointer here, with a length of 0; the first cut in the
        // truncation test is such a call.
        return binary.readSkeletonData(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Members are built in the order they are declared, whatever the initializer list says, and
    // each one below takes the address of one above. Keep the atlas before the loader and the
    // loader before the two readers.
    Atlas atlas;
    AtlasAttachmentLoader loader;
    SkeletonJson json;
    SkeletonBinary binary;
};

// Puts a comma after each value and brackets around the run, so the number of values shows as
// well: 1 and 2.5 give "[1,2.5,]", no values give "[]".
void floats(std::ostream& out, Vector<float>& values)
{
    out << "[";
    for (size_t i = 0; i < values.size(); ++i) out << values[i] << ",";
    out << "]";
}

// A text as written out: a string that was never set shows apart from an empty one.
const char* text(const String& s) { return s.buffer() ? s.buffer() : "<unset>"; }

void color(std::ostream& out, const Color& c) { out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")"; }

// The setup data, written out field by field.
std::string describeSetup(SkeletonData& data)
{
    // The stream keeps its default of six significant digits, so 0.12345671 and 0.12345674 both
    // come out as 0.123457 and count as equal. Only what is written below takes part in the
    // comparison; a new field has to be added here to be compared.
    std::ostringstream out;
    out << text(data.getHash()) << " " << text(data.getVersion()) << " " << data.getX() << " " << data.getWidth()
        << " " << data.getFps() << " " << text(data.getImagesPath()) << "\n";
    // Bones go out in list order, so a bone read into the wrong place shows even if its own fields
    // are right. A bone without a parent gets "-" for the parent's name.
    for (size_t i = 0; i < data.getBones().size(); ++i) {
        BoneData* b = data.getBones()[i];
        out << "bone " << text(b->getName()) << " " << (b->getParent() ? text(b->getParent()->getName()) : "-")
            << " " << b->getX() << " " << b->getY() << " " << b->getRotation() << " " << b->getScaleX() << " "
            << b->getShearY() << " " << b->getLength() << " " << b->getTransformMode() << " " << b->isSkinRequired()
            << "\n";
    }
    for (size_t i = 0; i < data.getSlots().size(); ++i) {
        SlotData* s = data.getSlots()[i];
        out << "slot " << text(s->getName()) << " " << text(s->getBoneData().getName()) << " "
            << text(s->getAttachmentName()) << " " << s->getBlendMode() << " " << s->hasDarkColor();
        color(out, s->getColor());
        if (s->hasDarkColor()) color(out, s->getDarkColor());
        out << "\n";
    }
    // The bend direction and the three flags run together: direction 1 with only stretch set reads
    // "1010". The target must be present, since its name is written.
    for (size_t i = 0; i < data.getIkConstraints().size(); ++i) {
        IkConstraintData* c = data.getIkConstraints()[i];
        out << "ik " << text(c->getName()) << " " << c->getOrder() << " " << text(c->getTarget()->getName()) << " "
            << c->getMix() << " " << c->getSoftness() << " " << c->getBendDirection() << c->getCompress()
            << c->getStretch() << c->getUniform() << " " << c->getBones().size() << "\n";
    }
    for (size_t i = 0; i < data.getTransformConstraints().size(); ++i) {
        TransformConstraintData* c = data.getTransformConstraints()[i];
        out << "transform " << text(c->getName()) << " " << c->getOrder() << " " << c->getOffsetRotation() << " "
            << c->getOffsetX() << " " << c->getOffsetScaleX() << " " << c->getOffsetShearY() << " " << c->isLocal()
            << c->isRelative() << " " << c->getRotateMix() << " " << c->getShearMix() << "\n";
    }
    for (size_t i = 0; i < data.getPathConstraints().size(); ++i) {
        PathConstraintData* c = data.getPathConstraints()[i];
        out << "path " << text(c->getName()) << " " << text(c->getTarget()->getName()) << " "
            << c->getPositionMode() << c->getSpacingMode() << c->getRotateMode() << " " << c->getPosition() << " "
            << c->getSpacing() << " " << c->getRotateMix() << " " << c->getTranslateMix() << "\n";
    }
    // The default skin is told by pointer, so the mark shows which entry of the list the data uses
    // as its default, not merely which one bears that name.
    for (size_t i = 0; i < data.getSkins().size(); ++i) {
        Skin* skin = data.getSkins()[i];
        out << "skin " << text(skin->getName()) << " " << skin->getBones().size() << " "
            << skin->getConstraints().size() << (skin == data.getDefaultSkin() ? " default" : "") << "\n";
        // Going through the slots by index fixes the order of the lines across slots. Within a
        // slot the names stay in the order the skin gives them, so both readers must lead to the
        // same order there.
        for (size_t slot = 0; slot < data.getSlots().size(); ++slot) {
            Vector<String> names;
            skin->findNamesForSlot(slot, names);
            for (size_t n = 0; n < names.size(); ++n) {
                // The name an attachment is looked up by and the attachment's own name can differ,
                // so both are written.
                Attachment* a = skin->getAttachment(slot, names[n]);
                out << "  " << slot << " " << text(names[n]) << " " << a->getRTTI().getClassName() << " "
                    << text(a->getName());
                if (a->getRTTI().isExactly(RegionAttachment::rtti)) {
                    auto* r = static_cast<RegionAttachment*>(a);
                    out << " " << text(r->getPath()) << " " << r->getX() << " " << r->getRotation() << " "
                        << r->getWidth();
                    color(out, r->getColor());
                    floats(out, r->getOffset());
                }
                // This test takes derived types too, unlike the exact ones around it. A mesh, path
                // or clipping attachment writes its vertices here and then adds its own fields in
                // a block below.
                if (a->getRTTI().instanceOf(VertexAttachment::rtti)) {
                    auto* v = static_cast<VertexAttachment*>(a);
                    out << " w" << v->getWorldVerticesLength() << " b" << v->getBones().size();
                    floats(out, v->getVertices());
                }
                if (a->getRTTI().isExactly(MeshAttachment::rtti)) {
                    auto* m = static_cast<MeshAttachment*>(a);
                    // "self" means the mesh follows deform keys made for itself, "inherits" that
                    // it follows those of another attachment. A linked mesh can be either, so the
                    // two marks are separate.
                    out << " " << text(m->getPath()) << " h" << m->getHullLength() << " t"
                        << m->getTriangles().size() << " e" << m->getEdges().size() << " " << m->getWidth()
                        << (m->getParentMesh() ? " linked" : "")
                        << (m->getDeformAttachment() == m ? " self" : " inherits");
                    floats(out, m->getUVs());
                }
                if (a->getRTTI().isExactly(PathAttachment::rtti)) {
                    auto* p = static_cast<PathAttachment*>(a);
                    out << " " << p->isClosed() << p->isConstantSpeed();
                    floats(out, p->getLengths());
                }
                if (a->getRTTI().isExactly(PointAttachment::rtti)) {
                    auto* p = static_cast<PointAttachment*>(a);
                    out << " " << p->getX() << " " << p->getY() << " " << p->getRotation();
                }
                if (a->getRTTI().isExactly(ClippingAttachment::rtti))
                    out << " end " << text(static_cast<ClippingAttachment*>(a)->getEndSlot()->getName());
                out << "\n";
            }
        }
    }
    for (size_t i = 0; i < data.getEvents().size(); ++i) {
        EventData* e = data.getEvents()[i];
        out << "event " << text(e->getName()) << " " << e->getIntValue() << " " << e->getFloatValue() << " "
            << text(e->getStringValue()) << " " << text(e->getAudioPath()) << " " << e->getVolume() << " "
            << e->getBalance() << "\n";
    }
    return out.str();
}

// Every animation applied at a run of times, the pose written out after each.
std::string describeAnimations(SkeletonData& data)
{
    // Poses one skeleton through all the animations and records local values only; world
    // transforms are not computed. The skeleton refers to the data, which must outlive it.
    std::ostringstream out;
    Skeleton skeleton(&data);
    // Attachment names are sought in this skin first and then in the default one, so keys on
    // either skin's attachments can take effect.
    skeleton.setSkin("armored");
    for (size_t a = 0; a < data.getAnimations().size(); ++a) {
        Animation* animation = data.getAnimations()[a];
        out << "animation " << text(animation->getName()) << " " << animation->getDuration() << " "
            << animation->getTimelines().size() << "\n";
        // Deform identifiers hold the attachment's process-wide serial, so only their kind is compared.
        for (size_t t = 0; t < animation->getTimelines().size(); ++t) {
            Timeline* timeline = animation->getTimelines()[t];
            // The shift drops the low 24 bits of a deform identifier. Other identifiers are
            // written whole, so what they say about their bone, slot or constraint is compared
            // too.
            out << " " << timeline->getRTTI().getClassName() << ":"
                << (timeline->getRTTI().isExactly(DeformTimeline::rtti) ? timeline->getPropertyId() >> 24
                                                                          : timeline->getPropertyId());
        }
        out << "\n";
        // Clears what the animation before left behind. Within one animation the pose is kept from
        // one time to the next.
        skeleton.setToSetupPose();
        // Event keys fire when they lie after the last time and up to the present one. Starting at
        // -1 lets a key at 0 fire in the first step; starting at 0 would lose it.
        float last = -1;
        for (float time : {0.0f, 0.1f, 0.3f, 0.5f, 0.6f, 0.75f, 1.0f, 1.2f, 1.7f, 2.5f}) {
            // A new list for each step, so an event is written only at the time that fired it.
            Vector<Event*> events;
            // At 0.7 with replace, a value moves 70% of the way from the present pose to the key:
            // from 0 towards 10 it gets to 7, and to 9.1 if applied again. Each pose thus depends
            // on the steps before it, and the times must keep their order.
            for (size_t t = 0; t < animation->getTimelines().size(); ++t)
                animation->getTimelines()[t]->apply(skeleton, last, time, &events, 0.7f, MixBlend_Replace,
                                                    MixDirection_In);
            last = time;
            out << time << ":";
            for (size_t i = 0; i < skeleton.getBones().size(); ++i) {
                Bone* b = skeleton.getBones()[i];
                out << " " << b->getRotation() << "," << b->getX() << "," << b->getY() << "," << b->getScaleX() << ","
                    << b->getShearX();
            }
            for (size_t i = 0; i < skeleton.getSlots().size(); ++i) {
                Slot* s = skeleton.getSlots()[i];
                out << " " << (s->getAttachment() ? text(s->getAttachment()->getName()) : "-");
                color(out, s->getColor());
                color(out, s->getDarkColor());
                floats(out, s->getDeform());
            }
            // The slot loop above keeps the setup order, so a change of drawing order shows only
            // here.
            for (size_t i = 0; i < skeleton.getDrawOrder().size(); ++i)
                out << " " << text(skeleton.getDrawOrder()[i]->getData().getName());
            // Only the first constraint of each kind is written, and it is taken without a look at
            // the size: the fixture must have at least one IK, one transform and one path
            // constraint.
            IkConstraint* ik = skeleton.getIkConstraints()[0];
            out << " ik " << ik->getMix() << "," << ik->getSoftness() << "," << ik->getBendDirection()
                << ik->getCompress() << ik->getStretch();
            TransformConstraint* tc = skeleton.getTransformConstraints()[0];
            out << " tc " << tc->getRotateMix() << "," << tc->getTranslateMix() << "," << tc->getScaleMix() << ","
                << tc->getShearMix();
            PathConstraint* pc = skeleton.getPathConstraints()[0];
            out << " pc " << pc->getPosition() << "," << pc->getSpacing() << "," << pc->getRotateMix() << ","
                << pc->getTranslateMix();
            for (size_t i = 0; i < events.size(); ++i)
                out << " event " << text(events[i]->getData().getName()) << "," << events[i]->getIntValue() << ","
                    << text(events[i]->getStringValue()) << "," << events[i]->getVolume();
            out << "\n";
        }
    }
    return out.str();
}

} // namespace

// Both documents are loaded in the same process and compared as text, so a mismatch prints the two
// descriptions. The assertions on the pointers stop the test before a failed read is dereferenced.
TEST(SpineSkeletonBinary, ReadsTheSameDataAsTheJson)
{
    Readers readers;
    SkeletonData* fromJson = readers.json.readSkeletonDataFile(fixture("hero.json").c_str());
    ASSERT_NE(nullptr, fromJson) << text(readers.json.getError());
    SkeletonData* fromBinary = readers.binary.readSkeletonDataFile(fixture("hero.skel").c_str());
    ASSERT_NE(nullptr, fromBinary) << text(readers.binary.getError());
    EXPECT_EQ(describeSetup(*fromJson), describeSetup(*fromBinary));
    EXPECT_EQ(describeAnimations(*fromJson), describeAnimations(*fromBinary));
    // The file holds half the hull length.
    EXPECT_EQ(4, static_cast<MeshAttachment*>(fromBinary->getDefaultSkin()->getAttachment(1, "arm"))->getHullLength());
    delete fromJson;
    delete fromBinary;
}

TEST(SpineSkeletonBinary, Primitives)
{
    // Each byte carries seven bits, lowest group first, and its top bit says that another follows:
    // 0x80 0x01 is 0 + (1 << 7) = 128. Five bytes fill all 32 bits, which read as -1. Without the
    // positive flag the lowest bit holds the sign, so 1 stands for -1 and 2 for 1.
    const struct {
        std::vector<unsigned char> bytes;
        bool positive;
        int value;
    } varints[] = {
        {{0x7F}, true, 127}, {{0x80, 0x01}, true, 128}, {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, -1},
        {{0x01}, false, -1}, {{0x02}, false, 1},
    };
    for (const auto& c : varints) {
        SkeletonBinary::DataInput input(c.bytes.data(), c.bytes.data() + c.bytes.size());
        EXPECT_EQ(c.value, input.readVarint(c.positive));
        EXPECT_FALSE(input._failed);
    }
    // A string starts with its length plus one: 0 is no string, 1 an empty one, 4 three
    // characters. The reads below share one input and each goes on where the last stopped, so
    // their order must match the bytes.
    const unsigned char strings[] = {0x00, 0x01, 0x04, 'a', 'b', 'c', 0x09, 'x'};
    SkeletonBinary::DataInput input(strings, strings + sizeof(strings));
    EXPECT_EQ(nullptr, input.readString());
    char* empty = input.readString();
    EXPECT_STREQ("", empty);
    char* abc = input.readString();
    EXPECT_STREQ("abc", abc);
    SpineExtension::free(empty, __FILE__, __LINE__);
    SpineExtension::free(abc, __FILE__, __LINE__);
    EXPECT_EQ(nullptr, input.readString()); // claims 8 bytes, has 1
    // Null alone is also the proper answer for a length byte of 0, as in the first read; the flag
    // is what tells a failure apart.
    EXPECT_TRUE(input._failed);
}

TEST(SpineSkeletonBinary, RefusesTheOldVersion)
{
    // An empty string, then one of 7 - 1 = 6 characters, "3.8.75". Nothing follows, so the exact
    // message below shows that the version was refused, rather than the input found too short.
    const unsigned char bytes[] = {0x01, 0x07, '3', '.', '8', '.', '7', '5'};
    Readers readers;
    EXPECT_EQ(nullptr, readers.binary.readSkeletonData(bytes, sizeof(bytes)));
    EXPECT_EQ(std::string("Unsupported skeleton data, please export with a newer version of Spine."),
              text(readers.binary.getError()));
}

// One set of readers serves all the cuts, and the whole file is read with it at the end: a failed
// read must not spoil the next.
TEST(SpineSkeletonBinary, EveryTruncationFailsCleanly)
{
    std::vector<unsigned char> bytes = readBytes("hero.skel");
    Readers readers;
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Each cut gets a vector of its own, so a read past its end cannot quietly find the rest
        // of the file there.
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        SkeletonData* data = readers.readBinary(cut);
        // An expectation, not an assertion, so the remaining lengths are still tried, and the
        // number printed tells which cut was accepted.
        EXPECT_EQ(nullptr, data) << length;
        delete data;
        EXPECT_FALSE(readers.binary.getError().isEmpty()) << length;
    }
    SkeletonData* whole = readers.readBinary(bytes);
    EXPECT_NE(nullptr, whole);
    delete whole;
}

// The message must carry the path as it was given, and the path must name no existing file.
TEST(SpineSkeletonBinary, UnreadableFile)
{
    Readers readers;
    EXPECT_EQ(nullptr, readers.binary.readSkeletonDataFile("/nonexistent/x.skel"));
    EXPECT_EQ(std::string("Unable to read skeleton file: /nonexistent/x.skel"), text(readers.binary.getError()));
}
