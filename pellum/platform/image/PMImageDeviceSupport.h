// Which GPU texture formats the image readers may keep compressed. By default the answers come
// from Configuration (the GL context's capabilities); a host without a GL context, or a test,
// can install its own answers instead.
#pragma once

namespace pellum2d {

struct ImageDeviceSupport {
    bool npot = true;
    bool pvrtc = false;
    bool etc = false;
    bool etc2 = false;
    bool astc = false;
    bool s3tc = false;
    bool bgra8888 = false;
};

// The answers in force: the installed ones, or Configuration's.
ImageDeviceSupport getImageDeviceSupport();
// Installs answers that replace Configuration's; null goes back to Configuration. Set it
// before any decode starts: the readers only read it.
void setImageDeviceSupport(const ImageDeviceSupport* support);

} // namespace pellum2d
