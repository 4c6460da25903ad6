// Shared by the test programs that draw: one headless GL ES 3 context current for the whole
// program, a reset of the GL state a test may leave behind, and pixel read-back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace pellum2d {

class GLContextLinux;

namespace test {

// Makes one GL ES 3 context current for the whole program (the same headless context the game
// makes: surfaceless when the driver offers it, else a small pbuffer); tests draw into their own
// framebuffers. Without a context no test can mean anything, so the program stops with a
// message. Programs register it (or a subclass that adds their own set-up) with
// ::testing::AddGlobalTestEnvironment.
class HeadlessGLEnvironment : public ::testing::Environment {
public:
    HeadlessGLEnvironment();
    ~HeadlessGLEnvironment() override;
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<GLContextLinux> _context;
};

// Puts back the GL state that tests change and the next one must not inherit: vertex
// attributes, buffer, framebuffer and program bindings, blending, the colour mask, pixel
// store alignments, pending errors, and the engine's GL state cache.
void resetGLState();

using RGBA = std::array<int, 4>;

// RGBA of one pixel of the bound read framebuffer. The pack settings a test may have changed
// are set aside for the read and put back after it.
RGBA readPixel(int x, int y);

} // namespace test
} // namespace pellum2d
