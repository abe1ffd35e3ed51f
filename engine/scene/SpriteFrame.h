// SpriteFrame: one picture inside a texture (usually a cell of a sprite sheet): its rectangle
// in texture pixels, whether it is stored rotated, and how it sits in its untrimmed source.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
  public:
    // The whole texture of `filename`, or a rectangle of it (pixels, y down from the top).
    static SpriteFrame* create(const std::string& filename);
    static SpriteFrame* create(const std::string& filename, const Rect& rectInPixels);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels);
    // `rectInPixels` is the frame's width and height as the picture is seen (before the sheet
    // turned it); a rotated frame occupies (height x width) pixels of the texture, turned 90
    // degrees clockwise. `offsetInPixels` is the trimmed picture's centre relative to the source
    // centre (y up); `originalSizeInPixels` the untrimmed source size.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels,
                                          bool rotated, const Vec2& offsetInPixels,
                                          const Size& originalSizeInPixels);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);  // retains it

    const Rect& getRectInPixels() const { return _rectInPixels; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    // The same in design units (pixels divided by the director's content scale factor).
    Rect getRect() const;
    Vec2 getOffset() const;
    Size getOriginalSize() const;

  private:
    SpriteFrame() = default;

    Texture2D* _texture = nullptr;
    Rect _rectInPixels;
    bool _rotated = false;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
};

}  // namespace engine
