// The native side of a script label: reads its shared blocks and its fontPath and string
// properties when the script asks it to render, lays the text out again only when the flags say
// so, and fills the node's custom assembler with the glyph quads.
#pragma once

#include <string>
#include <vector>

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

    // The blocks live inside the script label's array buffers; holdSharedBlocks keeps those
    // buffers alive for as long as this renderer (or a layout built on them) uses them, whatever
    // the script does with its properties.
    void bindSharedBlock(se::Object* scriptLabel, void* cfg, void* info);
    void holdSharedBlocks(se::Object* cfgBuffer, se::Object* layoutBuffer);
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
    void renderOnce();
    void genStringLayout();
    void renderIfChange();
    void doRender();
    // Deletes the layout and lets go of the blocks only it still used.
    void deleteLayout();

    LabelLayout* _labelLayout = nullptr;
    se::Object* _scriptLabel = nullptr;
    se::Object* _jsComponent = nullptr;
    LabelRendererConfig* _cfgBlock = nullptr;
    LabelLayoutInfo* _infoBlock = nullptr;
    renderer::NodeProxy* _node = nullptr;
    renderer::EffectVariant* _effect = nullptr;
    // The buffers of the two blocks, rooted and counted; and earlier ones the layout may still
    // read, kept until it is deleted.
    se::Object* _cfgBuffer = nullptr;
    se::Object* _layoutBuffer = nullptr;
    std::vector<se::Object*> _retiredBuffers;
    // Set while render runs: a render started from script called out of it (a node's
    // setContentSize handler) is refused, so that the running layout stays.
    bool _rendering = false;
};

} // namespace pellum2d
