// Sutherland-Hodgman clipping of triangles against convex pieces of the clipping polygon.
#include "spine/SkeletonClipping.h"

#include "spine/Attachments.h"
#include "spine/Slot.h"

namespace spine {

SkeletonClipping::SkeletonClipping() : _clipAttachment(nullptr), _clippingPolygons(nullptr)
{
    _clipOutput.reserve(128);
    _clippedVertices.reserve(128);
    _clippedTriangles.reserve(128);
    _clippedUVs.reserve(128);
}

SkeletonClipping::~SkeletonClipping() = default;

size_t SkeletonClipping::clipStart(Slot& slot, ClippingAttachment* clip)
{
    if (_clipAttachment) return 0;
    _clipAttachment = clip;

    size_t n = clip->getWorldVerticesLength();
    _clippingPolygon.setSize(n, 0);
    clip->computeWorldVertices(slot, 0, n, _clippingPolygon, 0, 2);
    makeClockwise(_clippingPolygon);
    _clippingPolygons = &_triangulator.decompose(_clippingPolygon, _triangulator.triangulate(_clippingPolygon));

    for (size_t i = 0; i < _clippingPolygons->size(); ++i) {
        Vector<float>* polygonP = (*_clippingPolygons)[i];
        Vector<float>& polygon = *polygonP;
        makeClockwise(polygon);
        polygon.add(polygon[0]);
        polygon.add(polygon[1]);
    }
    return _clippingPolygons->size();
}

void SkeletonClipping::clipEnd(Slot& slot)
{
    if (_clipAttachment && _clipAttachment->getEndSlot() == &slot.getData()) clipEnd();
}

void SkeletonClipping::clipEnd()
{
    if (!_clipAttachment) return;
    _clipAttachment = nullptr;
    _clippingPolygons = nullptr;
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    _clippingPolygon.clear();
}

bool SkeletonClipping::isClipping() { return _clipAttachment != nullptr; }

void SkeletonClipping::clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs,
                                     size_t stride)
{
    Vector<float>& clipOutput = _clipOutput;
    Vector<float>& clippedVertices = _clippedVertices;
    Vector<unsigned short>& clippedTriangles = _clippedTriangles;
    clippedVertices.clear();
    _clippedUVs.clear();
    clippedTriangles.clear();
    if (!_clippingPolygons) return;
    Vector<Vector<float>*>& polygons = *_clippingPolygons;
    size_t polygonsCount = polygons.size();

    size_t index = 0;
    for (size_t i = 0; i + 2 < trianglesLength; i += 3) {
        size_t vertexOffset = triangles[i] * stride;
        float x1 = vertices[vertexOffset], y1 = vertices[vertexOffset + 1];
        float u1 = uvs[vertexOffset], v1 = uvs[vertexOffset + 1];

        vertexOffset = triangles[i + 1] * stride;
        float x2 = vertices[vertexOffset], y2 = vertices[vertexOffset + 1];
        float u2 = uvs[vertexOffset], v2 = uvs[vertexOffset + 1];

        vertexOffset = triangles[i + 2] * stride;
        float x3 = vertices[vertexOffset], y3 = vertices[vertexOffset + 1];
        float u3 = uvs[vertexOffset], v3 = uvs[vertexOffset + 1];

        for (size_t p = 0; p < polygonsCount; p++) {
            size_t s = clippedVertices.size();
            if (clip(x1, y1, x2, y2, x3, y3, polygons[p], &clipOutput)) {
                size_t clipOutputLength = clipOutput.size();
                if (clipOutputLength == 0) continue;
                float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
                float d = 1 / (d0 * d2 + d1 * (y1 - y3));

                size_t clipOutputCount = clipOutputLength >> 1;
                clippedVertices.setSize(s + clipOutputCount * 2, 0);
                _clippedUVs.setSize(s + clipOutputCount * 2, 0);
                for (size_t ii = 0; ii < clipOutputLength; ii += 2) {
                    float x = clipOutput[ii], y = clipOutput[ii + 1];
                    clippedVertices[s] = x;
                    clippedVertices[s + 1] = y;
                    float c0 = x - x3, c1 = y - y3;
                    float a = (d0 * c0 + d1 * c1) * d;
                    float b = (d4 * c0 + d2 * c1) * d;
                    float c = 1 - a - b;
                    _clippedUVs[s] = u1 * a + u2 * b + u3 * c;
                    _clippedUVs[s + 1] = v1 * a + v2 * b + v3 * c;
                    s += 2;
                }

                if (clipOutputCount >= 3) {
                    s = clippedTriangles.size();
                    clippedTriangles.setSize(s + 3 * (clipOutputCount - 2), 0);
                    for (size_t ii = 1; ii + 1 < clipOutputCount; ii++) {
                        clippedTriangles[s] = static_cast<unsigned short>(index);
                        clippedTriangles[s + 1] = static_cast<unsigned short>(index + ii);
                        clippedTriangles[s + 2] = static_cast<unsigned short>(index + ii + 1);
                        s += 3;
                    }
                }
                index += clipOutputCount;
            } else {
                clippedVertices.setSize(s + 3 * 2, 0);
                _clippedUVs.setSize(s + 3 * 2, 0);
                clippedVertices[s] = x1;
                clippedVertices[s + 1] = y1;
                clippedVertices[s + 2] = x2;
                clippedVertices[s + 3] = y2;
                clippedVertices[s + 4] = x3;
                clippedVertices[s + 5] = y3;

                _clippedUVs[s] = u1;
                _clippedUVs[s + 1] = v1;
                _clippedUVs[s + 2] = u2;
                _clippedUVs[s + 3] = v2;
                _clippedUVs[s + 4] = u3;
                _clippedUVs[s + 5] = v3;

                s = clippedTriangles.size();
                clippedTriangles.setSize(s + 3, 0);
                clippedTriangles[s] = static_cast<unsigned short>(index);
                clippedTriangles[s + 1] = static_cast<unsigned short>(index + 1);
                clippedTriangles[s + 2] = static_cast<unsigned short>(index + 2);
                index += 3;
                break;
            }
        }
    }
}

bool SkeletonClipping::clip(float x1, float y1, float x2, float y2, float x3, float y3, Vector<float>* clippingArea,
                            Vector<float>* output)
{
    Vector<float>* originalOutput = output;
    bool clipped = false;
    if (clippingArea->size() < 6) {
        // Not a polygon: nothing lies inside it.
        originalOutput->clear();
        return true;
    }

    Vector<float>* input;
    if (clippingArea->size() % 4 >= 2) {
        input = output;
        output = &_scratch;
    } else {
        input = &_scratch;
    }

    input->clear();
    input->add(x1);
    input->add(y1);
    input->add(x2);
    input->add(y2);
    input->add(x3);
    input->add(y3);
    input->add(x1);
    input->add(y1);
    output->clear();

    Vector<float>& clippingVertices = *clippingArea;
    size_t clippingVerticesLast = clippingArea->size() - 4;
    for (size_t i = 0;; i += 2) {
        float edgeX = clippingVertices[i], edgeY = clippingVertices[i + 1];
        float edgeX2 = clippingVertices[i + 2], edgeY2 = clippingVertices[i + 3];
        float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;

        Vector<float>& inputVertices = *input;
        size_t inputVerticesLength = input->size() - 2, outputStart = output->size();
        for (size_t ii = 0; ii < inputVerticesLength; ii += 2) {
            float inputX = inputVertices[ii], inputY = inputVertices[ii + 1];
            float inputX2 = inputVertices[ii + 2], inputY2 = inputVertices[ii + 3];
            bool side2 = deltaX * (inputY2 - edgeY2) - deltaY * (inputX2 - edgeX2) > 0;
            bool side1 = deltaX * (inputY - edgeY2) - deltaY * (inputX - edgeX2) > 0;
            if (side1 && side2) {
                output->add(inputX2);
                output->add(inputY2);
                continue;
            }
            if (side1 || side2) {
                float c0 = inputY2 - inputY, c2 = inputX2 - inputX;
                float s = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
                if (MathUtil::abs(s) > 0.000001f) {
                    float ua = (c2 * (edgeY - inputY) - c0 * (edgeX - inputX)) / s;
                    output->add(edgeX + (edgeX2 - edgeX) * ua);
                    output->add(edgeY + (edgeY2 - edgeY) * ua);
                } else {
                    output->add(edgeX);
                    output->add(edgeY);
                }
                if (side2) {
                    output->add(inputX2);
                    output->add(inputY2);
                }
            }
            clipped = true;
        }

        if (outputStart == output->size()) {
            // All edges have been clipped.
            originalOutput->clear();
            return true;
        }

        output->add((*output)[0]);
        output->add((*output)[1]);

        if (i >= clippingVerticesLast) break;
        Vector<float>* temp = output;
        output = input;
        output->clear();
        input = temp;
    }

    if (originalOutput != output) {
        originalOutput->clear();
        for (size_t i = 0, n = output->size() - 2; i < n; ++i) originalOutput->add((*output)[i]);
    } else {
        originalOutput->setSize(originalOutput->size() - 2, 0);
    }

    return clipped;
}

void SkeletonClipping::makeClockwise(Vector<float>& polygon)
{
    size_t verticesLength = polygon.size();
    if (verticesLength < 4) return;

    float area = polygon[verticesLength - 2] * polygon[1] - polygon[0] * polygon[verticesLength - 1];
    float p1x, p1y, p2x, p2y;
    for (size_t i = 0, n = verticesLength - 3; i < n; i += 2) {
        p1x = polygon[i];
        p1y = polygon[i + 1];
        p2x = polygon[i + 2];
        p2y = polygon[i + 3];
        area += p1x * p2y - p2x * p1y;
    }
    if (area < 0) return;

    for (size_t i = 0, lastX = verticesLength - 2, n = verticesLength >> 1; i < n; i += 2) {
        float x = polygon[i], y = polygon[i + 1];
        size_t other = lastX - i;
        polygon[i] = polygon[other];
        polygon[i + 1] = polygon[other + 1];
        polygon[other] = x;
        polygon[other + 1] = y;
    }
}

} // namespace spine
