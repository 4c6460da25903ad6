// The native side of a script label: reads its shared blocks and its fontPath and string
// properties when the script asks it to render, lays the text out again only when the flags say
// so, and fills the node's custom assembler with the glyph quads.
#pragma once

#include <string>

#include "base/PMRef.h"

namespace se {
class Object;
}

namespace pellum2d {

namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer

class LabelLayout;
struct LabelLayoutInfo;
struct LabelRendererConfig;

class LabelRenderer : public Ref {
public:
    LabelRenderer();
    ~LabelRenderer() override;

    // The blocks live inside the script label's array buffers and stay valid while it keeps them.
    void bindSharedBlock(se::Object* scriptLabel, void* cfg, void* info);
    void setJsComponent(se::Object* component);
    se::Object* getJsComponent() const { return _jsComponent; }
    void bindNodeProxy(renderer::NodeProxy* node);
    // Sets the effect-changed flag; the blocks must be bound first.
    void setEffect(renderer::EffectVariant* effect);
    void render();

    LabelLayout* getLayout() const { return _labelLayout; }
    // Calls node.setContentSize(width, height) of the script component, when it has one.
    void setNodeContentSize(float width, float height);

private:
    std::string readString(const char* name) const;
    void genStringLayout();
    void renderIfChange();
    void doRender();

    LabelLayout* _labelLayout = nullptr;
    se::Object* _scriptLabel = nullptr;
    se::Object* _jsComponent = nullptr;
    LabelRendererConfig* _cfgBlock = nullptr;
    LabelLayoutInfo* _infoBlock = nullptr;
    renderer::NodeProxy* _node = nullptr;
    renderer::EffectVariant* _effect = nullptr;
};

} // namespace pellum2d
