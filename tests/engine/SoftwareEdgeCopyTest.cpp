// Scaled pictures that reach past the frame's edge are drawn by the software backend through a
// kept scratch target instead of SDL's per-copy temporary; the frame must show exactly what
// SDL's own copy shows, tinted, faded and clipped alike. Blended pictures wholly inside take the
// same two steps, so a picture shows the same pixels wherever it is; opaque full-screen art is
// scaled once into a copy, which must show what SDL's own scaling shows.
#include <SDL.h>

#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

constexpr int kFrameWidth = 64, kFrameHeight = 48;  // the fixture's frame
constexpr int kSide = 8;                            // the picture's size in pixels
constexpr float kScale = 1.5f;

// Every texel its own colour and some see-through, so a shifted sample or a lost blend shows.
Image gradient() {
    Image image = Image::blank(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            image.setPixel(x, y,
                           Color4B(static_cast<uint8_t>(30 * x), static_cast<uint8_t>(31 * y),
                                   static_cast<uint8_t>(200 - 9 * x * y),
                                   static_cast<uint8_t>((x + y) % 3 == 0 ? 120 : 255)));
    }
    return image;
}

// The same picture drawn by a plain SDL software renderer over a frame of the same size.
class PlainSdlFrame {
  public:
    explicit PlainSdlFrame(const Image& image) {
        _frame = SDL_CreateRGBSurfaceWithFormat(0, kFrameWidth, kFrameHeight, 32,
                                                SDL_PIXELFORMAT_ARGB8888);
        _renderer = SDL_CreateSoftwareRenderer(_frame);
        SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(image.rgba.data()), image.width, image.height, 32, image.width * 4,
            SDL_PIXELFORMAT_RGBA32);
        // The engine's textures keep the frame's own order.
        SDL_Surface* ordered = SDL_ConvertSurfaceFormat(pixels, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(pixels);
        _texture = SDL_CreateTextureFromSurface(_renderer, ordered);
        SDL_FreeSurface(ordered);
        SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
    }
    ~PlainSdlFrame() {
        SDL_DestroyTexture(_texture);
        SDL_DestroyRenderer(_renderer);
        SDL_FreeSurface(_frame);
    }
    PlainSdlFrame(const PlainSdlFrame&) = delete;
    PlainSdlFrame& operator=(const PlainSdlFrame&) = delete;

    SDL_Texture* texture() const { return _texture; }

    // Clears to `clear`, then copies the whole picture to the box (top-left origin), tinted
    // and faded by `color`, inside `clip` when given.
    void draw(const Color4B& clear, const SDL_FRect& box, const Color4B& color,
              const SDL_Rect* clip) {
        SDL_RenderSetClipRect(_renderer, nullptr);
        SDL_SetRenderDrawColor(_renderer, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderClear(_renderer);
        SDL_RenderSetClipRect(_renderer, clip);
        SDL_SetTextureColorMod(_texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(_texture, color.a);
        SDL_RenderCopyF(_renderer, _texture, nullptr, &box);
        SDL_RenderFlush(_renderer);
    }

    Color4B pixel(int x, int y) const {
        Uint8 r, g, b, a;
        const auto* row = static_cast<const uint8_t*>(_frame->pixels) + y * _frame->pitch;
        SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], _frame->format, &r, &g, &b, &a);
        return Color4B(r, g, b, a);
    }

  private:
    SDL_Surface* _frame = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Texture* _texture = nullptr;
};

}  // namespace

TEST_F(DrawingTest, ScaledCopiesPastTheEdgeShowWhatSdlsOwnCopyShows) {
    ASSERT_EQ(kWidth, kFrameWidth);
    ASSERT_EQ(kHeight, kFrameHeight);
    const Image image = gradient();
    writePng("gradient.png", image);
    PlainSdlFrame plain(image);
    Uint32 ours = 0, theirs = 0;
    SDL_QueryTexture(TextureCache::getInstance()->addImage("gradient.png")->getSdlTexture(), &ours,
                     nullptr, nullptr, nullptr);
    SDL_QueryTexture(plain.texture(), &theirs, nullptr, nullptr, nullptr);
    ASSERT_EQ(ours, theirs) << "both sides must scale the same pixel format";

    const Color4B kClear(0, 0, 0, 255);
    const int side = static_cast<int>(kSide * kScale);
    const struct {
        const char* what;
        int x, y;  // the picture's bottom-left corner, y up
        Color4B color;
        bool clipped;
    } cases[] = {
        {"past the left edge", -5, 10, Color4B::WHITE, false},
        {"past the right edge, tinted", kWidth - 7, 20, Color4B(200, 120, 255, 255), false},
        {"past the top, faded", 30, kHeight - 4, Color4B(255, 255, 255, 140), false},
        {"past the bottom-left corner", -3, -6, Color4B(90, 255, 160, 200), false},
        {"past the left edge, clipped", -5, 10, Color4B::WHITE, true},
        {"wholly inside", 20, 20, Color4B(255, 200, 100, 180), false},
    };
    // The clip box in design units (y up) and as SDL's rectangle (y down).
    const int clipX = 0, clipY = 12, clipW = 4, clipH = 6;
    const SDL_Rect sdlClip{clipX, kHeight - (clipY + clipH), clipW, clipH};
    for (const auto& c : cases) {
        scene->removeAllChildren();
        Sprite* sprite = Sprite::create("gradient.png");
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setScale(kScale);
        sprite->setPosition(static_cast<float>(c.x), static_cast<float>(c.y));
        sprite->setColor(Color3B(c.color.r, c.color.g, c.color.b));
        sprite->setOpacity(c.color.a);
        if (c.clipped) {
            LayerColor* stencil = LayerColor::create(Color4B::WHITE, clipW, clipH);
            stencil->setPosition(clipX, clipY);
            ClippingNode* clip = ClippingNode::create(stencil);
            clip->addChild(sprite);
            scene->addChild(clip);
        } else {
            scene->addChild(sprite);
        }
        for (int frame = 0; frame < 2; ++frame) {  // the scratch is made, then reused
            step();
            const SDL_FRect box{static_cast<float>(c.x), static_cast<float>(kHeight - (c.y + side)),
                                static_cast<float>(side), static_cast<float>(side)};
            plain.draw(kClear, box, c.color, c.clipped ? &sdlClip : nullptr);
            int differing = 0;
            std::string first;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const std::string got = rgba(view->readPixel(x, y));
                    const std::string want = rgba(plain.pixel(x, y));
                    if (got != want && differing++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + ": " + got +
                                " instead of " + want;
                }
            }
            EXPECT_EQ(differing, 0) << c.what << ", frame " << frame << "; first at " << first;
        }
    }
}

// Sliding in from the left edge, an untinted see-through picture keeps its pixels as it clears
// the edge: SDL's one-step scaled blend, which it uses only for copies wholly inside, would
// sample and round it differently.
TEST_F(DrawingTest, AScaledPictureShowsTheSamePixelsInsideTheFrameAsPastItsEdge) {
    writePng("gradient.png", gradient());
    const int side = static_cast<int>(kSide * kScale);
    const int bottom = 10, top = kHeight - (bottom + side);
    auto drawnAt = [&](int x) {
        scene->removeAllChildren();
        Sprite* sprite = Sprite::create("gradient.png");
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setScale(kScale);
        sprite->setPosition(static_cast<float>(x), static_cast<float>(bottom));
        scene->addChild(sprite);
        step();
    };
    constexpr int kInside = 20, kPast = -5;
    drawnAt(kInside);
    std::vector<std::string> inside;
    for (int y = top; y < top + side; ++y)
        for (int x = 0; x < side; ++x)
            inside.push_back(rgba(view->readPixel(kInside + x, y)));
    drawnAt(kPast);
    int differing = 0;
    for (int y = top; y < top + side; ++y)
        for (int x = -kPast; x < side; ++x)
            differing += rgba(view->readPixel(kPast + x, y)) != inside[(y - top) * side + x];
    EXPECT_EQ(differing, 0) << "pixels of the picture that changed as it crossed the edge";
}

// Full-screen opaque art is scaled straight onto the frame in the first frame of a scene and
// from a kept copy after, the last scene's copy reused when it is of the same size: every frame
// shows the new art as SDL's own scaling shows it, never the art that left.
TEST_F(DrawingTest, FullScreenArtShowsItsOwnPixelsFromTheFirstFrameAndAfterACopyIsReused) {
    constexpr int kArtWidth = 80, kArtHeight = 60;  // drawn at 0.8: the whole frame
    auto art = [](int seed) {
        Image image = Image::blank(kArtWidth, kArtHeight);
        for (int y = 0; y < kArtHeight; ++y)
            for (int x = 0; x < kArtWidth; ++x)
                image.setPixel(x, y,
                               Color4B(static_cast<uint8_t>(seed * 70 + 3 * x),
                                       static_cast<uint8_t>(5 * y + seed),
                                       static_cast<uint8_t>((x * y + seed * 40) % 256), 255));
        return image;
    };
    const Color4B kClear(0, 0, 0, 255);
    const SDL_FRect whole{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    for (int seed = 0; seed < 2; ++seed) {
        const std::string name = "art" + std::to_string(seed) + ".png";
        writePng(name, art(seed));
        PlainSdlFrame plain(art(seed));
        SDL_SetTextureBlendMode(plain.texture(), SDL_BLENDMODE_NONE);
        plain.draw(kClear, whole, Color4B::WHITE, nullptr);
        scene->removeAllChildren();
        Sprite* sprite = Sprite::create(name);
        ASSERT_TRUE(sprite->getTexture()->isOpaque());
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setScale(0.8f);
        scene->addChild(sprite);
        for (int frame = 0; frame < 3; ++frame) {
            step();
            int differing = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    differing += rgba(view->readPixel(x, y)) != rgba(plain.pixel(x, y));
            EXPECT_EQ(differing, 0) << name << ", frame " << frame;
        }
    }
}

// Full-screen art drawn from its kept copy alone lets its own pixels go; drawing it any other
// way brings them back (and keeps them), as does asking for the picture again or a device
// reset, and every frame shows what SDL's own drawing shows.
TEST_F(DrawingTest, FullScreenArtLetsItsPixelsGoWhileItsCopyIsAllThatIsDrawn) {
    constexpr int kArtWidth = 80, kArtHeight = 60;  // drawn at 0.8: the whole frame
    Image art = Image::blank(kArtWidth, kArtHeight);
    for (int y = 0; y < kArtHeight; ++y)
        for (int x = 0; x < kArtWidth; ++x)
            art.setPixel(x, y,
                         Color4B(static_cast<uint8_t>(3 * x), static_cast<uint8_t>(4 * y),
                                 static_cast<uint8_t>(x * y % 256), 255));
    writePng("wide.png", art);
    const Color4B kClear(0, 0, 0, 255);
    const SDL_FRect whole{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    PlainSdlFrame plain(art);
    SDL_SetTextureBlendMode(plain.texture(), SDL_BLENDMODE_NONE);
    auto differing = [&] {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                count += rgba(view->readPixel(x, y)) != rgba(plain.pixel(x, y));
        return count;
    };
    Sprite* sprite = Sprite::create("wide.png");
    Texture2D* texture = sprite->getTexture();
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setScale(0.8f);
    scene->addChild(sprite);
    plain.draw(kClear, whole, Color4B::WHITE, nullptr);
    for (int frame = 0; frame < 4; ++frame) {
        step();
        EXPECT_EQ(differing(), 0) << "frame " << frame;
    }
    EXPECT_TRUE(texture->arePixelsLetGo());

    // Asked for again, the picture is decoded into the same texture before it is handed out.
    Texture2D* handed = nullptr;
    TextureCache* cache = TextureCache::getInstance();
    cache->addImageAsync("wide.png", [&](Texture2D* t) { handed = t; });
    cache->waitForAsyncImages();
    EXPECT_EQ(handed, texture);
    EXPECT_FALSE(texture->arePixelsLetGo());
    step();
    step();
    EXPECT_TRUE(texture->arePixelsLetGo()) << "still drawn from its copy alone";
    EXPECT_EQ(cache->reloadAll(true), cache->getTextureCount());
    EXPECT_FALSE(texture->arePixelsLetGo());
    step();
    step();
    ASSERT_TRUE(texture->arePixelsLetGo());

    // Tinted, it is drawn from its own pixels, which come back and then stay.
    const Color4B kTint(200, 150, 100, 255);
    sprite->setColor(Color3B(kTint.r, kTint.g, kTint.b));
    plain.draw(kClear, whole, kTint, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        step();
        EXPECT_EQ(differing(), 0) << "tinted, frame " << frame;
        EXPECT_FALSE(texture->arePixelsLetGo());
    }
    sprite->setColor(Color3B(255, 255, 255));
    plain.draw(kClear, whole, Color4B::WHITE, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        step();
        EXPECT_EQ(differing(), 0) << "white again, frame " << frame;
        EXPECT_FALSE(texture->arePixelsLetGo()) << "a picture drawn other ways keeps its pixels";
    }
}
