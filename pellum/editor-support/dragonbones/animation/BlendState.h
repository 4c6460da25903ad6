// How the animation states that act on one bone in a frame share it by layer and weight.
#pragma once

namespace dragonBones {

class BlendState {
public:
    bool dirty = false;
    int layer = 0;
    float leftWeight = 0.0f;
    float layerWeight = 0.0f;
    float blendWeight = 0.0f;

    // 1: the caller assigns its pose; 2: it adds its pose; 0: nothing is left for it.
    int update(float weight, int p_layer)
    {
        if (!dirty) {
            dirty = true;
            layer = p_layer;
            layerWeight = weight;
            leftWeight = 1.0f;
            blendWeight = weight;
            return 1;
        }
        if (leftWeight <= 0.0f) return 0;
        if (layer != p_layer) {
            if (layerWeight >= leftWeight) {
                leftWeight = 0.0f;
                return 0;
            }
            layer = p_layer;
            leftWeight -= layerWeight;
            layerWeight = 0.0f;
        }
        blendWeight = weight * leftWeight;
        layerWeight += blendWeight;
        return 2;
    }

    void clear()
    {
        dirty = false;
        layer = 0;
        leftWeight = layerWeight = blendWeight = 0.0f;
    }
};

} // namespace dragonBones
