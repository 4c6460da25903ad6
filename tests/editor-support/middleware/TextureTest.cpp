// Middleware textures and sprite frames: the parameter callback, the held renderer texture and
// the references they keep.
#include <gtest/gtest.h>

#include <vector>

#include "base/PMAutoreleasePool.h"
#include "editor-support/middleware/SpriteFrame.h"
#include "editor-support/middleware/Texture2D.h"
#include "renderer/gfx/PMTexture2D.h"

namespace middlewaretest {
namespace {

using pellum2d::middleware::SpriteFrame;
using pellum2d::middleware::Texture2D;

// The texture starts with one reference, which belongs to the test and is given back by release()
// at the end. The parameters are passed along only while a callback is set, so the test calls
// setTexParameters before one is set, while it is set and after it is removed.
TEST(MiddlewareTextureTest, ParametersGoToTheCallbackWithTheScriptIndex)
{
    auto* texture = new Texture2D();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_EQ(texture->getPixelsWide(), 0);
    EXPECT_EQ(texture->getNativeTexture(), nullptr);
    // No callback: nothing happens.
    texture->setTexParameters({0x2601, 0x2600, 0x812F, 0x2901});

    // The lambda writes into this vector by reference. Putting the script index first and the four
    // parameters after it lets one comparison check both the values and their order.
    std::vector<uint32_t> seen;
    texture->setRealTextureIndex(7);
    texture->setPixelsWide(256);
    texture->setPixelsHigh(128);
    texture->setTexParamCallback([&](int index, uint32_t minF, uint32_t magF, uint32_t s, uint32_t t) {
        seen = {static_cast<uint32_t>(index), minF, magF, s, t};
    });
    texture->setTexParameters({0x2601, 0x2600, 0x812F, 0x2901});
    EXPECT_EQ(seen, (std::vector<uint32_t>{7, 0x2601, 0x2600, 0x812F, 0x2901}));
    EXPECT_EQ(texture->getPixelsWide(), 256);
    EXPECT_EQ(texture->getPixelsHigh(), 128);

    // Without this clear the five values of the earlier call would still be here, and the empty
    // check below could not show that the removed callback stayed silent.
    seen.clear();
    texture->setTexParamCallback(nullptr);
    texture->setTexParameters({1, 2, 3, 4});
    EXPECT_TRUE(seen.empty());
    texture->release();
}

// Reference counts are the probe here: each renderer texture starts at 1 for the test and stands
// at 2 while the middleware texture holds it.
TEST(MiddlewareTextureTest, HoldsItsRendererTextureOnce)
{
    auto* first = new pellum2d::renderer::Texture2D();
    auto* second = new pellum2d::renderer::Texture2D();
    auto* texture = new Texture2D();
    texture->setNativeTexture(first);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // Setting the texture already held must leave the count at 2. A count of 3 would mean a
    // reference that is never given back.
    texture->setNativeTexture(first);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    texture->setNativeTexture(second);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    EXPECT_EQ(texture->getNativeTexture(), second);
    texture->setNativeTexture(nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(texture->getNativeTexture(), nullptr);

    // Attached again so that the destructor has something to give back: first goes from 1 to 2
    // here and returns to 1 on release. The test's own reference keeps it alive for the check.
    texture->setNativeTexture(first);
    texture->release();  // releases first exactly once
    EXPECT_EQ(first->getReferenceCount(), 1u);
    first->release();
    second->release();
}

TEST(MiddlewareSpriteFrameTest, KeepsItsRegionAndHoldsItsTexture)
{
    auto* texture = new Texture2D();
    {
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, pellum2d::Rect(2, 4, 30, 40), true,
                                                            pellum2d::Vec2(0, 0), pellum2d::Size(30, 40));
        frame->retain();
        // The created frame belongs to the autorelease pool, and the retain above adds the test's
        // reference. Clearing the pool drops the pool's share at once, so the count is 1 and the
        // release below is the last.
        pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(frame->getReferenceCount(), 1u);
        EXPECT_EQ(texture->getReferenceCount(), 2u);
        EXPECT_EQ(frame->getTexture(), texture);
        EXPECT_TRUE(frame->isRotated());
        EXPECT_EQ(frame->getRect().origin.y, 4.0f);
        EXPECT_EQ(frame->getRect().size.width, 30.0f);
        EXPECT_EQ(frame->getOriginalSize().height, 40.0f);
        frame->release();
        EXPECT_EQ(texture->getReferenceCount(), 1u);
    }
    // A null texture is accepted: initialisation still succeeds and the offset is still stored.
    auto* empty = new SpriteFrame();
    EXPECT_TRUE(empty->initWithTexture(nullptr, pellum2d::Rect(), false, pellum2d::Vec2(1, 1), pellum2d::Size()));
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(empty->getOffset().x, 1.0f);
    empty->release();
    texture->release();
}

} // namespace
} // namespace middlewaretest
