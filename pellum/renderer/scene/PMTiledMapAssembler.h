// TiledMapAssembler: draws a tiled layer whose input assemblers are groups of tiles (rows), and
// draws the child nodes registered for group i just before that group, so that objects standing
// on the map sit between the rows they stand in. Children registered for the index equal to the
// number of groups are drawn before all tiles.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "renderer/scene/PMAssembler.h"

namespace pellum2d {
namespace renderer {

class TiledMapAssembler : public Assembler {
public:
    TiledMapAssembler() = default;
    ~TiledMapAssembler() override = default;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void beforeFillBuffers(size_t index) override;

    void updateNodes(size_t index, const std::vector<std::string>& ids) { _nodes[index] = ids; }
    void clearNodes(size_t index) { _nodes.erase(index); }
    // Draws the children registered for index through the render flow's self-updating walk.
    void renderNodes(size_t index);

private:
    std::map<size_t, std::vector<std::string>> _nodes;
    // Valid only while the layer is being walked.
    NodeProxy* _node = nullptr;
    ModelBatcher* _batcher = nullptr;
};

} // namespace renderer
} // namespace pellum2d
