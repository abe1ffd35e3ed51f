// Sprite: draws one picture (a texture, a rectangle of one, or a sprite frame) as a textured
// quad with the node's transform, colour and opacity. Its content size is the picture's
// untrimmed source size, so trimmed and rotated atlas frames line up like the originals.
#pragma once

#include <string>

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
  public:
    // An empty sprite: draws nothing until given a texture or frame.
    static Sprite* create();
    // A missing image or frame still yields a sprite (it draws nothing) after one log line
    // naming what was missing, so a scene with a lost asset keeps working.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rectInPixels);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rectInPixels,
                                     bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);

    bool init() override;
    bool initWithFile(const std::string& filename);
    bool initWithTexture(Texture2D* texture);
    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithSpriteFrameName(const std::string& frameName);
    ~Sprite() override;

    // Shows the whole texture (or image file); keeps nothing of a previous frame.
    void setTexture(Texture2D* texture);
    void setTexture(const std::string& filename);
    Texture2D* getTexture() const { return _texture; }
    // The rectangle of the texture shown, in pixels (y down from the top).
    void setTextureRect(const Rect& rectInPixels);
    void setTextureRect(const Rect& rectInPixels, bool rotated, const Size& untrimmedSizeInPixels);
    const Rect& getTextureRect() const { return _rectInPixels; }
    bool isTextureRectRotated() const { return _rectRotated; }

    void setSpriteFrame(SpriteFrame* frame);
    // Logs one line naming the frame and keeps the current picture when it is unknown.
    void setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    bool isFrameDisplayed(SpriteFrame* frame) const { return frame && frame == _spriteFrame; }

    void setFlippedX(bool flipped) {
        _flippedX = flipped;
        _localQuadDirty = true;
    }
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flipped) {
        _flippedY = flipped;
        _localQuadDirty = true;
    }
    bool isFlippedY() const { return _flippedY; }

    // Whether the picture is drawn at a point of the node's own space (its content box, y up):
    // false on its transparent parts, trimmed-away margins and outside it. Hit tests by shape.
    bool coversPoint(const Vec2& local) const;

    // The quad this sprite draws for a given transform (corners BL, BR, TR, TL); empty
    // (all zero) when the sprite has no texture.
    Quad computeQuad(const AffineTransform& nodeToWorld) const;

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

  protected:
    Sprite() = default;
    void setTextureWithoutFrame(Texture2D* texture);

    // Drawing reads the texture and the kept quad first, so they sit together.
    Texture2D* _texture = nullptr;

  private:
    // The picture's corners in node space and their texture coordinates, kept until the
    // picture, its flips or the content scale change: drawing then only maps four points.
    struct LocalQuad {
        float contentScale = 0;
        bool empty = true;
        RectQuad quad;
    };
    const LocalQuad& localQuad() const;
    void updateLocalQuad() const;
    [[gnu::noinline]] void drawEmpty(Renderer* renderer);

    mutable bool _localQuadDirty = true;
    mutable LocalQuad _localQuad;

  protected:
    SpriteFrame* _spriteFrame = nullptr;
    Rect _rectInPixels;
    bool _rectRotated = false;
    Vec2 _offsetInPixels;  // trimmed picture's centre relative to the source centre, y up
    Size _untrimmedSizeInPixels;
    bool _flippedX = false;
    bool _flippedY = false;
};

}  // namespace engine
