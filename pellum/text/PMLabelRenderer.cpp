// Label rendering driven by the change flags of the configuration block.
#include "text/PMLabelRenderer.h"

#include "jswrapper/SeApi.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMNodeProxy.h"
#include "text/PMLabelLayout.h"
#include "text/PMLabelLayoutInfo.h"

namespace pellum2d {

namespace {

// Redraws a script label when render is called, doing as much work as the change flags in the
// shared configuration block ask for. A layout or effect change replaces the LabelLayout, while a
// content change lays the text out again in the existing one; either way the rows then fill the
// node's custom assembler. The text and font path are read from the script object at each render.
// The layout keeps a raw pointer into the shared layout block, so the buffers behind it are held
// until that layout is gone.
void holdBuffer(se::Object* buffer)
{
    if (buffer != nullptr) {
        buffer->root();
        buffer->incRef();
    }
}

void letGoOfBuffer(se::Object* buffer)
{
    if (buffer != nullptr) {
        buffer->unroot();
        buffer->decRef();
    }
}

} // namespace

LabelRenderer::LabelRenderer() = default;

LabelRenderer::~LabelRenderer()
{
    if (_effect != nullptr) _effect->release();
    if (_node != nullptr) _node->release();
    if (_jsComponent != nullptr) _jsComponent->decRef();
    // Comes before the buffers are let go, since the layout still points into one of them.
    deleteLayout();
    letGoOfBuffer(_cfgBuffer);
    letGoOfBuffer(_layoutBuffer);
}

void LabelRenderer::holdSharedBlocks(se::Object* cfgBuffer, se::Object* layoutBuffer)
{
    // The new buffers are held before the old ones are let go, so passing the same buffer again
    // never drops its last reference.
    holdBuffer(cfgBuffer);
    holdBuffer(layoutBuffer);
    // A layout built on the blocks held so far keeps reading them until it is replaced.
    for (se::Object* old : {_cfgBuffer, _layoutBuffer}) {
        if (old == nullptr) continue;
        if (_labelLayout != nullptr) {
            _retiredBuffers.push_back(old);
        } else {
            letGoOfBuffer(old);
        }
    }
    _cfgBuffer = cfgBuffer;
    _layoutBuffer = layoutBuffer;
}

void LabelRenderer::deleteLayout()
{
    // The layout goes first; only then does nothing read the retired buffers.
    delete _labelLayout;
    _labelLayout = nullptr;
    for (se::Object* buffer : _retiredBuffers) {
        letGoOfBuffer(buffer);
    }
    _retiredBuffers.clear();
}

void LabelRenderer::bindSharedBlock(se::Object* scriptLabel, void* cfg, void* info)
{
    // These are plain pointers with no reference taken; holdSharedBlocks is what keeps the blocks'
    // memory alive.
    _scriptLabel = scriptLabel;
    _cfgBlock = static_cast<LabelRendererConfig*>(cfg);
    _infoBlock = static_cast<LabelLayoutInfo*>(info);
}

void LabelRenderer::setJsComponent(se::Object* component)
{
    if (component == _jsComponent) return;
    if (_jsComponent != nullptr) _jsComponent->decRef();
    _jsComponent = component;
    if (_jsComponent != nullptr) _jsComponent->incRef();
}

void LabelRenderer::bindNodeProxy(renderer::NodeProxy* node)
{
    if (node == _node) return;
    if (_node != nullptr) _node->release();
    _node = node;
    if (_node != nullptr) _node->retain();
}

void LabelRenderer::setEffect(renderer::EffectVariant* effect)
{
    if (effect == _effect) return;
    if (_effect != nullptr) _effect->release();
    _effect = effect;
    if (_effect != nullptr) _effect->retain();
    if (_cfgBlock != nullptr) {
        // The next render then builds a new layout and fills the assembler with the new effect.
        _cfgBlock->updateFlags |= LabelRendererConfig::UPDATE_EFFECT;
    }
}

std::string LabelRenderer::readString(const char* name) const
{
    if (_scriptLabel == nullptr) return std::string();
    se::Value value;
    if (!_scriptLabel->getProperty(name, &value) || !value.isString()) return std::string();
    return value.toString();
}

void LabelRenderer::render()
{
    // Laying out can call the node's setContentSize in script, which may call render again.
    // Without the _rendering check, that inner call could delete the layout whose updateContent is
    // still running.
    if (_cfgBlock == nullptr || _infoBlock == nullptr || _rendering) return;
    _rendering = true;
    renderOnce();
    _rendering = false;
}

void LabelRenderer::renderOnce()
{
    const std::string text = readString("string");
    const std::string fontPath = readString("fontPath");
    // Returns with the flags untouched, so the pending changes are handled once the effect, text
    // and font are there.
    if (_effect == nullptr || text.empty() || fontPath.empty()) return;
    if (_labelLayout == nullptr) {
        genStringLayout();
        // The layout just built has the current settings, so these bits would only make
        // renderIfChange build it twice. Flags of 7 become 1, and the content branch draws it.
        _cfgBlock->updateFlags &= ~(LabelRendererConfig::UPDATE_LAYOUT | LabelRendererConfig::UPDATE_EFFECT);
    }
    renderIfChange();
}

void LabelRenderer::genStringLayout()
{
    if (_labelLayout != nullptr) return;
    const std::string text = readString("string");
    const std::string fontPath = readString("fontPath");
    if (text.empty() || fontPath.empty()) return;
    // Stored before init, because init may already call into script to resize the node.
    _labelLayout = new LabelLayout(this);
    _labelLayout->init(fontPath, text, _cfgBlock->fontSize, _cfgBlock->fontSizeRetina, _infoBlock);
}

void LabelRenderer::renderIfChange()
{
    if (_labelLayout == nullptr) return;
    const int32_t flags = _cfgBlock->updateFlags;
    // Tested before the content bit because a rebuild reads the current text as well.
    if ((flags & (LabelRendererConfig::UPDATE_LAYOUT | LabelRendererConfig::UPDATE_EFFECT)) != 0) {
        deleteLayout();
        genStringLayout();
        // If the text or font path now reads as empty there is no layout, and doRender returns at
        // once.
        doRender();
    } else if ((flags & LabelRendererConfig::UPDATE_CONTENT) != 0) {
        const std::string text = readString("string");
        if (_labelLayout->isInitialised()) {
            _labelLayout->setString(text, true);
            doRender();
        }
    }
    _cfgBlock->updateFlags = 0;
}

void LabelRenderer::doRender()
{
    if (_labelLayout == nullptr || _effect == nullptr || _node == nullptr) return;
    // Labels draw through a custom assembler; a node given another kind has nothing to fill.
    auto* assembler = dynamic_cast<renderer::CustomAssembler*>(_node->getAssembler());
    if (assembler == nullptr) return;
    _labelLayout->fillAssembler(assembler, _effect);
}

void LabelRenderer::setNodeContentSize(float width, float height)
{
    if (_jsComponent == nullptr) return;
    se::Value nodeVal;
    if (!_jsComponent->getProperty("node", &nodeVal) || !nodeVal.isObject()) return;
    se::Object* node = nodeVal.toObject();
    se::Value func;
    // The size is set through the script node's own method, with the node as its receiver; a
    // missing or non-callable property leaves the size as it was.
    if (!node->getProperty("setContentSize", &func) || !func.isObject() || !func.toObject()->isFunction()) return;
    se::ValueArray args;
    args.emplace_back(width);
    args.emplace_back(height);
    func.toObject()->call(args, node);
}

} // namespace pellum2d
