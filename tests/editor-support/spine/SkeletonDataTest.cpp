// Skeleton data defaults, lookups by name, what traces to its data, and skins: buckets, reference
// counts, merging and copying.
#include <gtest/gtest.h>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

// Builds small skeleton data and skins in code and checks how they store, find and release what
// they are given. The first two tests deal with setup values, name lookups and which data an
// object belongs to. The others work on a skin, whose entries are reached by slot index plus name,
// and follow reference counts to see who keeps an attachment alive. Each test makes its own
// objects, but the steps inside a test build on one another, so their order matters.
TEST(SpineSkeletonData, DefaultsAndLookups)
{
    SkeletonData data;
    EXPECT_EQ(0u, data.getBones().size());
    EXPECT_EQ(nullptr, data.getDefaultSkin());
    EXPECT_EQ(0.0f, data.getFps());

    BoneData* root = addBone(data, "root", nullptr);
    // Two bones share a name at indices 1 and 2, so the lookup below shows that the first match
    // wins. A missing name gives -1 from an index lookup and null from a pointer lookup.
    addBone(data, "arm", root);
    addBone(data, "arm", root);
    EXPECT_EQ(1.0f, root->getScaleX());
    EXPECT_EQ(1.0f, root->getScaleY());
    EXPECT_EQ(TransformMode_Normal, root->getTransformMode());
    EXPECT_EQ(-1, data.findBoneIndex(String("nope")));
    EXPECT_EQ(1, data.findBoneIndex(String("arm")));
    EXPECT_EQ(nullptr, data.findBone(String("nope")));

    SlotData* slot = addSlot(data, "body", root);
    EXPECT_EQ(1.0f, slot->getColor().r);
    EXPECT_EQ(1.0f, slot->getColor().a);
    EXPECT_EQ(0.0f, slot->getDarkColor().a);
    EXPECT_FALSE(slot->hasDarkColor());
    EXPECT_EQ(0, data.findSlotIndex(String("body")));

    // Constraint and event data are allocated with new and not deleted here, because the data owns
    // whatever is added to its lists.
    auto* ik = new IkConstraintData(String("ik"));
    data.getIkConstraints().add(ik);
    EXPECT_EQ(1, ik->getBendDirection());
    EXPECT_EQ(1.0f, ik->getMix());
    EXPECT_EQ(ik, data.findIkConstraint(String("ik")));
    auto* event = new EventData(String("step"));
    data.getEvents().add(event);
    EXPECT_EQ(1.0f, event->getVolume());
    EXPECT_EQ(event, data.findEvent(String("step")));
    auto* path = new PathConstraintData(String("path"));
    data.getPathConstraints().add(path);
    EXPECT_EQ(0, data.findPathConstraintIndex(String("path")));
    EXPECT_EQ(-1, data.findPathConstraintIndex(String("other")));
}

TEST(SpineSkeletonData, ConstraintsAndSetupDataTraceToTheirData)
{
    SkeletonData a, b;
    BoneData* boneA = addBone(a, "root", nullptr);
    BoneData* boneB = addBone(b, "root", nullptr);
    SlotData* slotA = addSlot(a, "slot", boneA);
    SlotData* slotB = addSlot(b, "slot", boneB);
    auto* ik = new IkConstraintData(String("ik"));
    a.getIkConstraints().add(ik);
    auto* transform = new TransformConstraintData(String("transform"));
    a.getTransformConstraints().add(transform);
    auto* path = new PathConstraintData(String("path"));
    b.getPathConstraints().add(path);
    IkConstraintData loose(String("loose"));

    // owning() gets only the constraint and must find the data by itself. Spreading the three over
    // a and b shows that it does not just answer with one fixed data.
    EXPECT_EQ(&a, SkeletonData::owning(ik));
    EXPECT_EQ(&a, SkeletonData::owning(transform));
    EXPECT_EQ(&b, SkeletonData::owning(path));
    // This constraint was never added to a data, so there is nothing to trace it to and the answer
    // is null.
    EXPECT_EQ(nullptr, SkeletonData::owning(&loose));
    EXPECT_EQ(nullptr, SkeletonData::owning(static_cast<ConstraintData*>(nullptr)));
    EXPECT_TRUE(a.holds(boneA));
    EXPECT_FALSE(a.holds(boneB));
    EXPECT_TRUE(b.holds(slotB));
    EXPECT_FALSE(b.holds(slotA));
    // Both bones and slots can be asked about, so the cast says which kind of null is meant.
    EXPECT_FALSE(a.holds(static_cast<BoneData*>(nullptr)));
    // Same index, same name, another data.
    EXPECT_FALSE(a.holds(slotB));
}

TEST(SpineSkin, BucketsGrowOnStoreNotOnLookup)
{
    Skin skin(String("s"));
    Attachment* a = point("a");
    skin.setAttachment(5, String("a"), a);
    EXPECT_EQ(1, a->getRefCount());
    EXPECT_EQ(a, skin.getAttachment(5, String("a")));
    // Only slot 5 has an entry. Index 6 lies past it and index 4 below it, and both must answer
    // null instead of reading out of range.
    EXPECT_EQ(nullptr, skin.getAttachment(6, String("a")));
    EXPECT_EQ(nullptr, skin.getAttachment(4, String("a")));

    Vector<String> names;
    names.add(String("kept"));
    // Names are appended and the caller's vector is not cleared: slots 3 and 9 add nothing, "kept"
    // stays at index 0, and slot 5 puts "a" at index 1.
    skin.findNamesForSlot(3, names);
    skin.findNamesForSlot(9, names);
    ASSERT_EQ(1u, names.size());
    skin.findNamesForSlot(5, names);
    ASSERT_EQ(2u, names.size());
    EXPECT_STREQ("a", names[1].buffer());
}

TEST(SpineSkin, ReplacingAndRemovingDropReferences)
{
    Skin skin(String("s"));
    Attachment* first = point("first");
    Attachment* second = point("second");
    // This reference keeps the attachment readable after the skin lets go. The count runs 1 here,
    // 2 once stored, and 1 again after removal.
    second->reference(); // held by the test as well
    skin.setAttachment(0, String("key"), first);
    // Storing the same attachment under its own key must leave the count at 1. Releasing the old
    // entry before taking the new one would drop it to 0 and delete the very object being stored.
    skin.setAttachment(0, String("key"), first);
    EXPECT_EQ(1, first->getRefCount());
    skin.setAttachment(0, String("key"), second); // deletes first
    EXPECT_EQ(2, second->getRefCount());
    Vector<Attachment*> attachments;
    skin.findAttachmentsForSlot(0, attachments);
    ASSERT_EQ(1u, attachments.size());
    EXPECT_EQ(second, attachments[0]);
    skin.removeAttachment(0, String("key"));
    skin.removeAttachment(0, String("absent"));
    EXPECT_EQ(1, second->getRefCount());
    EXPECT_EQ(nullptr, skin.getAttachment(0, String("key")));
    // Dropping the last reference only lowers the count, so the delete has to follow separately.
    second->dereference();
    delete second;
}

TEST(SpineSkin, EntriesAreFoundAfterRemovalsMoveTheirNeighbours)
{
    Skin skin(String("s"));
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const char* name : names) skin.setAttachment(1, String(name), point(name));
    skin.setAttachment(1, String(""), point("empty"));
    // Each removal shifts the later entries down: c goes from index 2 to 1 and then to 0. A lookup
    // that relied on old positions would now return a neighbour.
    skin.removeAttachment(1, String("b"));
    skin.removeAttachment(1, String("a"));
    for (const char* name : {"c", "d", "e"}) {
        Attachment* found = skin.getAttachment(1, String(name));
        ASSERT_NE(nullptr, found) << name;
        EXPECT_STREQ(name, found->getName().buffer());
    }
    EXPECT_STREQ("empty", skin.getAttachment(1, String(""))->getName().buffer());
    EXPECT_EQ(nullptr, skin.getAttachment(1, String("a")));
    EXPECT_EQ(nullptr, skin.getAttachment(0, String("c")));
    // Replacing keeps the entry's place.
    skin.setAttachment(1, String("d"), point("d2"));
    // Six entries less two leaves four. The list holds keys, not attachment names, so the second
    // is still "d" although its attachment is now called "d2".
    Vector<String> order;
    skin.findNamesForSlot(1, order);
    ASSERT_EQ(4u, order.size());
    EXPECT_STREQ("c", order[0].buffer());
    EXPECT_STREQ("d", order[1].buffer());
    EXPECT_STREQ("d2", skin.getAttachment(1, String("d"))->getName().buffer());
}

TEST(SpineSkin, EntriesVisitBucketsInSlotOrder)
{
    Skin skin(String("s"));
    // Slots 2 and 0 are filled in turn. Iteration must give slot 0's a and b, pass over the empty
    // slot 1, then give c and d, each slot keeping its order of insertion.
    skin.setAttachment(2, String("c"), point("c"));
    skin.setAttachment(0, String("a"), point("a"));
    skin.setAttachment(2, String("d"), point("d"));
    skin.setAttachment(0, String("b"), point("b"));
    std::string order;
    Skin::AttachmentMap::Entries entries = skin.getAttachments();
    while (entries.hasNext()) order += entries.next()._name.buffer();
    EXPECT_EQ("abcd", order);
}

TEST(SpineSkin, AddSkinSharesCopySkinCopies)
{
    SkeletonData data;
    BoneData* bone = addBone(data, "root", nullptr);
    Skin* source = addSkin(data, "source");
    source->getBones().add(bone);
    auto* mesh = new MeshAttachment(String("mesh"));
    mesh->getEdges().add(1);
    source->setAttachment(0, String("mesh"), mesh);
    Attachment* shared = point("p");
    source->setAttachment(1, String("p"), shared);

    Skin* added = addSkin(data, "added");
    added->addSkin(source);
    // Adding the same skin twice must change nothing: the bone is listed once, and the shared
    // point counts 2 references, one for each skin, not 3.
    added->addSkin(source);
    EXPECT_EQ(1u, added->getBones().size());
    EXPECT_EQ(shared, added->getAttachment(1, String("p")));
    EXPECT_EQ(2, shared->getRefCount());
    source->removeAttachment(1, String("p"));
    EXPECT_EQ(1, shared->getRefCount());
    EXPECT_EQ(shared, added->getAttachment(1, String("p")));

    Skin* copied = addSkin(data, "copied");
    // Copying makes new attachments. A mesh becomes a linked mesh with the source mesh as its
    // parent, so the geometry is still shared.
    copied->copySkin(source);
    auto* linked = static_cast<MeshAttachment*>(copied->getAttachment(0, String("mesh")));
    ASSERT_NE(nullptr, linked);
    EXPECT_NE(mesh, linked);
    EXPECT_EQ(mesh, linked->getParentMesh());
    Skin* copiedAgain = addSkin(data, "copiedAgain");
    // Copying a copy links to the original mesh, not to the link in between, so chains of parents
    // do not build up.
    copiedAgain->copySkin(copied);
    auto* linkedAgain = static_cast<MeshAttachment*>(copiedAgain->getAttachment(0, String("mesh")));
    EXPECT_EQ(mesh, linkedAgain->getParentMesh());

    Skin* plain = addSkin(data, "plain");
    plain->setAttachment(0, String("p"), point("p"));
    Skin* plainCopy = addSkin(data, "plainCopy");
    plainCopy->copySkin(plain);
    Attachment* pointCopy = plainCopy->getAttachment(0, String("p"));
    ASSERT_NE(nullptr, pointCopy);
    EXPECT_NE(plain->getAttachment(0, String("p")), pointCopy);
    EXPECT_TRUE(pointCopy->getRTTI().isExactly(PointAttachment::rtti));
}

TEST(SpineSkin, AttachmentsOutliveTheirSkinsWhileShownOrShared)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    addSlot(data, "s", root, "a");
    Skin* skin = addSkin(data, "default");
    skin->setAttachment(0, String("a"), point("a"));
    auto* mesh = new MeshAttachment(String("mesh"));
    mesh->getVertices().add(1);
    skin->setAttachment(1, String("mesh"), mesh);
    MeshAttachment* linked = mesh->newLinkedMesh();
    skin->setAttachment(1, String("linked"), linked);
    {
        // The inner scope destroys the skeleton while the data and skin still exist, which is
        // needed to test what happens to an attachment it still shows.
        Skeleton skeleton(&data);
        skeleton.setToSetupPose();
        Slot* slot = skeleton.getSlots()[0];
        Attachment* shown = slot->getAttachment();
        ASSERT_NE(nullptr, shown);
        // The slot still shows it: the skin's release leaves it alive until the slot moves on.
        skin->removeAttachment(0, String("a"));
        // The count covers holders such as skins, not the slot that shows the attachment, so 0
        // does not yet mean deleted.
        EXPECT_EQ(0, shown->getRefCount());
        EXPECT_STREQ("a", shown->getName().buffer());
        // Emptying the slot ends the attachment's life, so shown must not be read after this.
        slot->setAttachment(nullptr);
        // One the skeleton still shows when it goes is deleted with it.
        skin->setAttachment(0, String("b"), point("b"));
        slot->setAttachment(skin->getAttachment(0, String("b")));
        skin->removeAttachment(0, String("b"));
    }
    // A linked mesh keeps the mesh whose geometry it shares.
    skin->removeAttachment(1, String("mesh"));
    Attachment* copy = linked->copy();
    EXPECT_EQ(mesh, static_cast<MeshAttachment*>(copy)->getParentMesh());
    EXPECT_EQ(1u, static_cast<MeshAttachment*>(copy)->getVertices().size());
    // The copy was never stored in a skin, so the test has to delete it.
    delete copy;
    // A mesh is not its own parent.
    mesh->setParentMesh(mesh);
    EXPECT_EQ(nullptr, mesh->getParentMesh());
}

TEST(SpineSkin, NullArgumentsAreRefused)
{
    Skin skin(String("s"));
    skin.setAttachment(0, String("p"), point("p"));
    EXPECT_FALSE(skin.addSkin(nullptr));
    EXPECT_FALSE(skin.copySkin(nullptr));
    EXPECT_TRUE(skin.addSkin(&skin));
    // Adding a skin to itself succeeds without taking a second reference.
    EXPECT_EQ(1, skin.getAttachment(0, String("p"))->getRefCount());
    MeshAttachment mesh(String("m"));
    mesh.getVertices().add(3);
    EXPECT_FALSE(mesh.copyTo(nullptr));
    // Copying a mesh onto itself must not clear the target first, since that would lose the one
    // vertex value it is about to read.
    EXPECT_TRUE(mesh.copyTo(&mesh));
    EXPECT_EQ(1u, mesh.getVertices().size());
}
