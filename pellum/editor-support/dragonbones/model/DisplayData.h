// What a skin puts into a slot: images, child armatures, meshes with their vertices and
// weights, and bounding boxes with their hit tests; and the texture atlas descriptions.
#pragma once

#include "../core/BaseObject.h"
#include "../core/DragonBones.h"
#include "../geom/Geometry.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

// Holds the contents of skins: a display is an image, a child armature, a mesh or a bounding box,
// told apart by its type field so that callers can cast it. Images and meshes point at regions
// that a TextureAtlasData owns, whereas a box display owns its box. The box classes answer hit
// tests in local coordinates. Clearing an object returns or deletes what it owns before the
// pointers are nulled, and restores the defaults that a reused object needs.
class ActionData;
class ArmatureData;
class BoneData;
class DragonBonesData;
class SkinData;
class TextureAtlasData;

class TextureData : public BaseObject {
public:
    static Rectangle* createRectangle() { return new Rectangle(); }

    bool rotated = false;
    std::string name;
    Rectangle region;
    // Owned, so it must come from new, as createRectangle gives it. Null when no frame was set.
    Rectangle* frame = nullptr;
    TextureAtlasData* parent = nullptr;

    Rectangle* getRegion() { return &region; }
    const Rectangle* getFrame() const { return frame; }
    void setFrame(Rectangle* value) { frame = value; }
    const TextureAtlasData* getParent() const { return parent; }
    void setParent(TextureAtlasData* value) { parent = value; }

protected:
    void _onClear() override
    {
        delete frame;
        rotated = false;
        name.clear();
        region.clear();
        frame = nullptr;
        parent = nullptr;
    }
};

class TextureAtlasData : public BaseObject {
public:
    bool autoSearch = false;
    TextureFormat format = TextureFormat::DEFAULT;
    unsigned width = 0, height = 0;
    float scale = 1.0f;
    std::string name;
    std::string imagePath;
    // Owns its regions: clearing the atlas returns them to the pool. addTexture keeps the first
    // region of a name and ignores later ones.
    std::map<std::string, TextureData*> textures;

    // Lets the subclass decide which kind of TextureData its atlas holds.
    virtual TextureData* createTexture() const = 0;
    virtual void addTexture(TextureData* value);
    TextureData* getTexture(const std::string& textureName) const
    {
        const auto it = textures.find(textureName);
        return it != textures.end() ? it->second : nullptr;
    }

protected:
    void _onClear() override;
};

class WeightData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(WeightData)
public:
    unsigned count = 0;
    unsigned offset = 0;
    // Not owned: clearing forgets the bones without returning them.
    std::vector<BoneData*> bones;

    WeightData() { _onClear(); }
    ~WeightData() override { _onClear(); }
    void addBone(BoneData* value) { bones.push_back(value); }

protected:
    void _onClear() override
    {
        count = 0;
        offset = 0;
        bones.clear();
    }
};

class VerticesData {
public:
    // True when weight belongs to another VerticesData. Only an unshared weight goes back to the
    // pool in clear(); otherwise it would be returned once for each sharer.
    bool isShared = false;
    bool inheritDeform = false;
    unsigned offset = 0;
    DragonBonesData* data = nullptr;
    WeightData* weight = nullptr;

    void clear()
    {
        // Has to come before the reset of isShared, or a shared weight would look like an owned
        // one.
        if (!isShared && weight != nullptr) weight->returnToPool();
        isShared = false;
        inheritDeform = false;
        offset = 0;
        data = nullptr;
        weight = nullptr;
    }
    // Takes over the offset and the weight pointer without copying vertices, and leaves
    // inheritDeform and data as they are. The weight lasts only until its owner is cleared, so the
    // sharer must not use it after that.
    void shareFrom(const VerticesData& value)
    {
        isShared = true;
        offset = value.offset;
        weight = value.weight;
    }
};

class DisplayData : public BaseObject {
public:
    DisplayType type = DisplayType::Image;
    std::string name;
    std::string path;
    Transform transform;
    SkinData* parent = nullptr;

    int getType() const { return static_cast<int>(type); }
    void setType(int value) { type = static_cast<DisplayType>(value); }
    Transform* getTransform() { return &transform; }
    SkinData* getParent() const { return parent; }
    void setParent(SkinData* value) { parent = value; }

protected:
    // Leaves type alone; the subclasses here set their own after calling this.
    void _onClear() override
    {
        name.clear();
        path.clear();
        transform.identity();
        parent = nullptr;
    }
};

class ImageDisplayData : public DisplayData {
    DRAGONBONES_TYPE_INDEX(ImageDisplayData)
public:
    Point pivot;
    // A region owned by its atlas, so clearing the display only drops the pointer.
    TextureData* texture = nullptr;

    ImageDisplayData() { _onClear(); }
    ~ImageDisplayData() override { _onClear(); }

protected:
    void _onClear() override
    {
        DisplayData::_onClear();
        type = DisplayType::Image;
        pivot = Point();
        texture = nullptr;
    }
};

class ArmatureDisplayData : public DisplayData {
    DRAGONBONES_TYPE_INDEX(ArmatureDisplayData)
public:
    bool inheritAnimation = false;
    // Owned: these actions go back to the pool with the display, unlike the armature data below.
    std::vector<ActionData*> actions;
    ArmatureData* armature = nullptr;

    ArmatureDisplayData() { _onClear(); }
    ~ArmatureDisplayData() override { _onClear(); }
    void addAction(ActionData* value) { actions.push_back(value); }

protected:
    void _onClear() override;
};

class MeshDisplayData : public DisplayData {
    DRAGONBONES_TYPE_INDEX(MeshDisplayData)
public:
    VerticesData vertices;
    TextureData* texture = nullptr;

    MeshDisplayData() { _onClear(); }
    ~MeshDisplayData() override { _onClear(); }

protected:
    void _onClear() override
    {
        DisplayData::_onClear();
        type = DisplayType::Mesh;
        vertices.clear();
        texture = nullptr;
    }
};

class BoundingBoxData : public BaseObject {
public:
    BoundingBoxType type = BoundingBoxType::Rectangle;
    unsigned color = 0;
    float width = 0.0f, height = 0.0f;

    virtual bool containsPoint(float pX, float pY) = 0;
    // Returns 0 for a miss. Rectangles and ellipses return -1 when the whole segment is inside, 1
    // when only B is inside, 2 when only A is, and 3 when it passes through. A polygon returns 1
    // for one crossing, and for more their number plus 1. normalRadians holds two angles, not a
    // vector: x for the first point and y for the second.
    virtual int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                                  Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) = 0;

    int getType() const { return static_cast<int>(type); }
    void setType(int value) { type = static_cast<BoundingBoxType>(value); }

protected:
    void _onClear() override
    {
        color = 0;
        width = height = 0.0f;
    }
};

// Centred on the origin, so a width of 20 spans -10 to 10, borders included.
class RectangleBoundingBoxData : public BoundingBoxData {
    DRAGONBONES_TYPE_INDEX(RectangleBoundingBoxData)
public:
    // Takes any rectangle by its corners, which lets the polygon box use it as a quick first test.
    static int rectangleIntersectsSegment(float xA, float yA, float xB, float yB, float xMin, float yMin,
                                          float xMax, float yMax, Point* intersectionPointA = nullptr,
                                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr);

    RectangleBoundingBoxData() { _onClear(); }
    ~RectangleBoundingBoxData() override { _onClear(); }
    bool containsPoint(float pX, float pY) override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) override;

protected:
    void _onClear() override
    {
        BoundingBoxData::_onClear();
        type = BoundingBoxType::Rectangle;
    }
};

// Centred on the origin too, with width and height as full diameters; the static test takes half
// of each.
class EllipseBoundingBoxData : public BoundingBoxData {
    DRAGONBONES_TYPE_INDEX(EllipseBoundingBoxData)
public:
    static int ellipseIntersectsSegment(float xA, float yA, float xB, float yB, float xC, float yC,
                                        float widthH, float heightH, Point* intersectionPointA = nullptr,
                                        Point* intersectionPointB = nullptr, Point* normalRadians = nullptr);

    EllipseBoundingBoxData() { _onClear(); }
    ~EllipseBoundingBoxData() override { _onClear(); }
    bool containsPoint(float pX, float pY) override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) override;

protected:
    void _onClear() override
    {
        BoundingBoxData::_onClear();
        type = BoundingBoxType::Ellipse;
    }
};

class PolygonBoundingBoxData : public BoundingBoxData {
    DRAGONBONES_TYPE_INDEX(PolygonBoundingBoxData)
public:
    static int polygonIntersectsSegment(float xA, float yA, float xB, float yB, const std::vector<float>& vertices,
                                        Point* intersectionPointA = nullptr, Point* intersectionPointB = nullptr,
                                        Point* normalRadians = nullptr);

    // Corner with the smallest x and y of the polygon's bounding rectangle, which spans width and
    // height from here. Both hit tests reject by that rectangle first, so it must enclose all the
    // vertices.
    float x = 0.0f, y = 0.0f;
    // x and y of each vertex in turn, with the last vertex joined to the first. The hit tests
    // ignore a number left over at the end.
    std::vector<float> vertices;
    WeightData* weight = nullptr;

    PolygonBoundingBoxData() { _onClear(); }
    ~PolygonBoundingBoxData() override { _onClear(); }
    bool containsPoint(float pX, float pY) override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) override;
    std::vector<float>* getVertices() { return &vertices; }

protected:
    void _onClear() override
    {
        // The weight is owned here, with no sharing as in VerticesData, so it must not be given to
        // two polygons.
        if (weight != nullptr) weight->returnToPool();
        BoundingBoxData::_onClear();
        type = BoundingBoxType::Polygon;
        x = y = 0.0f;
        vertices.clear();
        weight = nullptr;
    }
};

class BoundingBoxDisplayData : public DisplayData {
    DRAGONBONES_TYPE_INDEX(BoundingBoxDisplayData)
public:
    BoundingBoxData* boundingBox = nullptr;

    BoundingBoxDisplayData() { _onClear(); }
    ~BoundingBoxDisplayData() override { _onClear(); }

protected:
    void _onClear() override
    {
        // The display owns its box, so one box must not be put into two displays.
        if (boundingBox != nullptr) boundingBox->returnToPool();
        DisplayData::_onClear();
        type = DisplayType::BoundingBox;
        boundingBox = nullptr;
    }
};

} // namespace dragonBones
