// Shared helpers of the image tests: fixture access and a device-capability set that each test
// installs, so that the compressed readers do not depend on the GL driver of the machine.
#pragma once

#include "platform/image/PMImage.h"
#include "platform/image/PMImageDeviceSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pellum2d {
namespace test {

inline std::string imageFixture(const std::string& name)
{
    return std::string(PELLUM_SOURCE_DIR) + "/tests/platform/image/fixtures/" + name;
}

inline std::vector<unsigned char> readImageFixture(const std::string& name)
{
    std::ifstream in(imageFixture(name), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A device that takes PVRTC, ETC2 and ASTC but not BGRA8888, ETC1 or S3TC.
inline ImageDeviceSupport capableDevice()
{
    ImageDeviceSupport support;
    support.pvrtc = true;
    support.etc2 = true;
    support.astc = true;
    return support;
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { useDevice(capableDevice()); }
    void TearDown() override
    {
        setImageDeviceSupport(nullptr);
        Image::PNG_PREMULTIPLIED_ALPHA_ENABLED = false;
    }

    static void useDevice(const ImageDeviceSupport& support) { setImageDeviceSupport(&support); }

    // Decodes a fixture from memory.
    static bool decode(Image& image, const std::string& name)
    {
        const std::vector<unsigned char> bytes = readImageFixture(name);
        EXPECT_FALSE(bytes.empty()) << name;
        return image.initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()));
    }

    static bool decodeBytes(Image& image, const std::vector<unsigned char>& bytes)
    {
        return image.initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()));
    }
};

} // namespace test
} // namespace pellum2d
