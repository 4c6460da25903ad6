// Effects: techniques, the active one, and deep copies.
#include "renderer/renderer/PMEffect.h"

namespace pellum2d {
namespace renderer {

void Effect::init(const Vector<Technique*>& techniques)
{
    _techniques = techniques;
    _activeTechnique = _techniques.front();
}

void Effect::switchTechnique(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= _techniques.size()) return;
    _activeTechnique = _techniques.at(static_cast<size_t>(index));
}

void Effect::clear()
{
    _techniques.clear();
    _activeTechnique = nullptr;
}

void Effect::copy(const Effect* other)
{
    if (other == nullptr) return;
    // Copied from a snapshot, so that copying an effect onto itself doubles it and ends.
    Vector<Technique*> source = other->_techniques;
    for (Technique* technique : source) {
        auto* copy = new Technique();
        copy->copy(*technique);
        _techniques.pushBack(copy);
        copy->release();
    }
    _activeTechnique = _techniques.front();
}

Vector<Pass*>& Effect::getPasses()
{
    return _activeTechnique != nullptr ? _activeTechnique->getPasses() : _noPasses;
}

const Vector<Pass*>& Effect::getPasses() const
{
    return _activeTechnique != nullptr ? _activeTechnique->getPasses() : _noPasses;
}

} // namespace renderer
} // namespace pellum2d
