// Moves and rotates a chain of bones along the path attachment of a target slot.
#pragma once

#include "spine/ConstraintData.h"
#include "spine/Updatable.h"
#include "spine/Vector.h"

namespace spine {

// The constraint's position, spacing and two mixes start from its data and can be set until
// update() reads them. Its bones and target belong to the skeleton, which frees them. The float
// vectors are work space that update() refills.
class Skeleton;
class Bone;
class Slot;
class PathAttachment;

class PathConstraint : public Updatable {
    friend class Skeleton;
    RTTI_DECL

public:
    PathConstraint(PathConstraintData& data, Skeleton& skeleton);

    void apply();
    void update() override;
    virtual int getOrder();

    PathConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Slot* getTarget() { return _target; }
    void setTarget(Slot* v) { _target = v; }
    float getPosition() { return _position; }
    void setPosition(float v) { _position = v; }
    float getSpacing() { return _spacing; }
    void setSpacing(float v) { _spacing = v; }
    float getRotateMix() { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }
    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    Vector<float>& computeWorldPositions(PathAttachment& path, int spacesCount, bool tangents, bool percentPosition,
                                         bool percentSpacing);
    static void addBeforePosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o);
    static void addAfterPosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o);
    static void addCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2,
                                 float y2, Vector<float>& output, int o, bool tangents);

    PathConstraintData& _data;
    Vector<Bone*> _bones;
    Slot* _target;
    float _position, _spacing, _rotateMix, _translateMix;
    // Gap before each point; a percentage until it is multiplied by the path length.
    Vector<float> _spaces;
    // x, y, rotation for each point, then two spare floats.
    Vector<float> _positions;
    Vector<float> _world;
    // Running totals of curve lengths in the current pose, used at constant speed.
    Vector<float> _curves;
    // World length of each bone, filled in chain scale mode.
    Vector<float> _lengths;
    Vector<float> _segments;
    // Decided by Skeleton::sortPathConstraint(), which keeps an inactive constraint out of the
    // update cache; update() itself does not ask.
    bool _active;
};

} // namespace spine
