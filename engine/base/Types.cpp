/*
 * Defines the shared geometry and colour constants and the heavier rectangle and transform
 * operations. The rectangle results are bounding boxes built from the smallest and largest corner
 * coordinates, so they come out with sizes that are not negative.
 */
#include "engine/base/Types.h"

#include <algorithm>

namespace engine {

const Vec2 Vec2::ZERO{0, 0};
// Anchors are fractions of width and height, with y = 1 at the top.
const Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
const Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0, 0};
const Vec2 Vec2::ANCHOR_TOP_LEFT{0, 1};
const Vec2 Vec2::ANCHOR_BOTTOM_RIGHT{1, 0};
const Vec2 Vec2::ANCHOR_TOP_RIGHT{1, 1};
const Vec2 Vec2::ANCHOR_MIDDLE_LEFT{0, 0.5f};
const Vec2 Vec2::ANCHOR_MIDDLE_RIGHT{1, 0.5f};
const Vec2 Vec2::ANCHOR_MIDDLE_TOP{0.5f, 1};
const Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM{0.5f, 0};

const Size Size::ZERO{0, 0};
const Rect Rect::ZERO{0, 0, 0, 0};

const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color3B Color3B::GRAY{166, 166, 166};
const Color3B Color3B::RED{255, 0, 0};
const Color3B Color3B::GREEN{0, 255, 0};
const Color3B Color3B::BLUE{0, 0, 255};
const Color3B Color3B::YELLOW{255, 255, 0};
const Color3B Color3B::ORANGE{255, 127, 0};
const Color4B Color4B::WHITE{255, 255, 255, 255};
const Color4B Color4B::BLACK{0, 0, 0, 255};

const AffineTransform AffineTransform::IDENTITY{};

// Nothing is skipped for being empty: a union with Rect::ZERO stretches the result to include the
// point (0, 0).
Rect Rect::unionWithRect(const Rect& r) const {
    // Min/max of both corners, so rectangles with negative sizes still give a proper union.
    const float minX = std::min({getMinX(), getMaxX(), r.getMinX(), r.getMaxX()});
    const float maxX = std::max({getMinX(), getMaxX(), r.getMinX(), r.getMaxX()});
    const float minY = std::min({getMinY(), getMaxY(), r.getMinY(), r.getMaxY()});
    const float maxY = std::max({getMinY(), getMaxY(), r.getMinY(), r.getMaxY()});
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform AffineTransform::inverse() const {
    const float det = a * d - b * c;
    // A degenerate transform (a node scaled to zero) has no inverse; identity keeps callers sane.
    if (det == 0 || !std::isfinite(det)) {
        return IDENTITY;
    }
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The offset is undone after the inverse linear part. With a = 2, d = 4, tx = 10, ty = 8 the
    // determinant is 8 and the new offset (-5, -2), so (10, 8) maps back to (0, 0).
    r.tx = (c * ty - d * tx) / det;
    r.ty = (b * tx - a * ty) / det;
    return r;
}

Rect AffineTransform::applyToRect(const Rect& rect) const {
    // All four corners are needed because a rotation can make any of them the extreme one. A
    // quarter turn (a = 0, b = 1, c = -1, d = 0) takes a 4 by 2 rectangle at the origin to
    // Rect(-2, 0, 2, 4).
    const Vec2 corners[4] = {
        apply({rect.getMinX(), rect.getMinY()}),
        apply({rect.getMaxX(), rect.getMinY()}),
        apply({rect.getMinX(), rect.getMaxY()}),
        apply({rect.getMaxX(), rect.getMaxY()}),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace engine
