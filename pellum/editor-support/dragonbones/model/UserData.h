// Free-form values attached to actions and events, and the action records of armatures.
#pragma once

#include "../core/BaseObject.h"
#include "../core/DragonBones.h"

#include <string>
#include <vector>

namespace dragonBones {

// Pooled records for what an action or event carries. UserData keeps three independent lists,
// appended to by type and read by index, while ActionData joins an action type and name to a bone,
// a slot and one optional UserData. Both reset through _onClear, which their constructors and
// destructors also run.
class BoneData;
class SlotData;

class UserData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(UserData)
public:
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;

    UserData() { _onClear(); }
    ~UserData() override { _onClear(); }

    void addInt(int value) { ints.push_back(value); }
    void addFloat(float value) { floats.push_back(value); }
    void addString(const std::string& value) { strings.push_back(value); }
    // A missing value reads the same as a stored 0: with ints holding {5}, getInt(1) returns 0.
    int getInt(unsigned index = 0) const { return index < ints.size() ? ints[index] : 0; }
    float getFloat(unsigned index = 0) const { return index < floats.size() ? floats[index] : 0.0f; }
    std::string getString(unsigned index = 0) const { return index < strings.size() ? strings[index] : std::string(); }
    const std::vector<int>& getInts() const { return ints; }
    const std::vector<float>& getFloats() const { return floats; }
    const std::vector<std::string>& getStrings() const { return strings; }

protected:
    void _onClear() override
    {
        ints.clear();
        floats.clear();
        strings.clear();
    }
};

class ActionData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(ActionData)
public:
    ActionType type = ActionType::Play;
    std::string name;
    const BoneData* bone = nullptr;
    const SlotData* slot = nullptr;
    // Owned: _onClear hands it back to the pool. The null initializer matters because the
    // constructor runs _onClear, which tests this pointer first.
    UserData* data = nullptr;

    ActionData() { _onClear(); }
    ~ActionData() override { _onClear(); }

protected:
    void _onClear() override
    {
        if (data != nullptr) data->returnToPool();
        type = ActionType::Play;
        name.clear();
        bone = nullptr;
        slot = nullptr;
        data = nullptr;
    }
};

} // namespace dragonBones
