// A 2D texture: creation, whole-texture updates with sampling settings, and uploads of one
// mip level or one sub-rectangle.
#pragma once

#include "renderer/gfx/PMTexture.h"

namespace pellum2d {
namespace renderer {

class Texture2D : public Texture {
public:
    Texture2D() = default;
    ~Texture2D() override = default;

    // Creates the GL texture and uploads the options. An empty image list gets one empty
    // level, appended to the caller's options. False, without a GL texture, for a null device.
    bool init(DeviceGraphics* device, Options& options);
    void update(const Options& options);
    void updateImage(const ImageOption& option);
    void updateSubImage(const SubImageOption& option);

private:
    void setImage(const ImageOption& option);
    void setSubImage(const SubImageOption& option);
    void setTexInfo();
    void restoreDeviceTexture();
};

} // namespace renderer
} // namespace pellum2d
