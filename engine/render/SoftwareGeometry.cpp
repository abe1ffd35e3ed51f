#include "engine/render/SoftwareGeometry.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/Texture2D.h"

namespace engine {

namespace {

// SDL multiplies a triangle's doubled, fixed-point area by a texel coordinate in 32 bits;
// triangles are cut until that product stays well inside the range.
constexpr double kMaxAreaTimesTexel = 1 << 29;
// Vertices beyond this many pixels off the target make SDL's edge products overflow.
constexpr float kMaxCoordinate = 8192;
constexpr int kMaxSplitDepth = 16;
constexpr float kSame = 1e-3f;

bool near(float a, float b) {
    return std::fabs(a - b) <= kSame;
}

bool sameColor(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

struct Target {
    float width = 0;
    float height = 0;
};

Target targetSize(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer)) {
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    } else {
        SDL_GetRendererOutputSize(renderer, &w, &h);
    }
    return {static_cast<float>(w), static_cast<float>(h)};
}

class Submitter {
  public:
    Submitter(SDL_Renderer* renderer, SDL_Texture* texture)
        : _renderer(renderer), _texture(texture), _target(targetSize(renderer)) {
        if (texture)
            SDL_QueryTexture(texture, nullptr, nullptr, &_texW, &_texH);
        _opaque = Texture2D::isOpaqueSdlTexture(texture);
    }

    ~Submitter() {
        if (_texture && _modulated) {
            SDL_SetTextureColorMod(_texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(_texture, 255);
            SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
        }
    }

    // Two triangles that share a diagonal and make one rectangle of one colour, showing an
    // upright rectangle of the texture (turned, mirrored or scaled in any way), are drawn as
    // one copy or fill. False when they are anything else.
    bool tryRectangle(const SDL_Vertex* v, const int* first, const int* second) {
        int corners[4];
        int count = 0;
        for (int i = 0; i < 3; ++i)
            corners[count++] = first[i];
        for (int i = 0; i < 3; ++i) {
            if (std::find(corners, corners + count, second[i]) == corners + count) {
                if (count == 4)
                    return false;
                corners[count++] = second[i];
            }
        }
        if (count != 4)
            return false;
        const SDL_Color& color = v[corners[0]].color;
        for (int c : corners) {
            if (!sameColor(v[c].color, color))
                return false;
        }
        return _texture ? copyRectangle(v, corners) : fillRectangle(v, corners);
    }

    void addTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c, int depth) {
        float minX = std::min({a.position.x, b.position.x, c.position.x});
        float maxX = std::max({a.position.x, b.position.x, c.position.x});
        float minY = std::min({a.position.y, b.position.y, c.position.y});
        float maxY = std::max({a.position.y, b.position.y, c.position.y});
        if (offTarget(minX, minY, maxX, maxY))
            return;
        double area = std::fabs((static_cast<double>(b.position.x) - a.position.x) *
                                    (static_cast<double>(c.position.y) - a.position.y) -
                                (static_cast<double>(c.position.x) - a.position.x) *
                                    (static_cast<double>(b.position.y) - a.position.y));
        double texelMax = 1 + std::max(_texW, _texH);
        bool tooLarge = area * 4 * texelMax > kMaxAreaTimesTexel;
        bool tooFar = std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY),
                                std::fabs(maxY)}) > kMaxCoordinate;
        if ((tooLarge || tooFar) && depth < kMaxSplitDepth) {
            splitLongestEdge(a, b, c, depth);
            return;
        }
        if (tooLarge || tooFar)
            return;  // degenerate beyond repair: drop rather than misdraw
        SDL_Vertex triangle[3] = {a, b, c};
        if (_texture)
            correctTexelCoordinates(triangle);
        _triangles.insert(_triangles.end(), triangle, triangle + 3);
    }

    void flushTriangles() {
        if (_triangles.empty())
            return;
        if (_texture && _modulated) {
            SDL_SetTextureColorMod(_texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(_texture, 255);
            SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
            _modulated = false;
        }
        // One triangle per call: SDL reads two triangles in one call that form a rectangle as
        // a plain copy and then ignores texture axes that are turned against the screen's.
        for (std::size_t i = 0; i + 2 < _triangles.size(); i += 3)
            _status |= SDL_RenderGeometry(_renderer, _texture, &_triangles[i], 3, nullptr, 0);
        _triangles.clear();
    }

    int status() const { return _status == 0 ? 0 : -1; }

  private:
    bool offTarget(float minX, float minY, float maxX, float maxY) const {
        return maxX < 0 || maxY < 0 || minX > _target.width || minY > _target.height;
    }

    // Solid rectangles that stand upright become a rectangle fill; turned ones stay triangles.
    bool fillRectangle(const SDL_Vertex* v, const int* corners) {
        float minX = v[corners[0]].position.x, maxX = minX;
        float minY = v[corners[0]].position.y, maxY = minY;
        for (int i = 0; i < 4; ++i) {
            minX = std::min(minX, v[corners[i]].position.x);
            maxX = std::max(maxX, v[corners[i]].position.x);
            minY = std::min(minY, v[corners[i]].position.y);
            maxY = std::max(maxY, v[corners[i]].position.y);
        }
        for (int i = 0; i < 4; ++i) {
            const SDL_FPoint& p = v[corners[i]].position;
            if ((!near(p.x, minX) && !near(p.x, maxX)) || (!near(p.y, minY) && !near(p.y, maxY)))
                return false;
        }
        if (offTarget(minX, minY, maxX, maxY))
            return true;
        flushTriangles();
        const SDL_Color& color = v[corners[0]].color;
        SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
        SDL_FRect dst{minX, minY, maxX - minX, maxY - minY};
        _status |= SDL_RenderFillRectF(_renderer, &dst);
        return true;
    }

    bool copyRectangle(const SDL_Vertex* v, const int* corners) {
        // The corners must sit on two texture columns and two texture rows.
        float u[2] = {v[corners[0]].tex_coord.x, -1}, w[2] = {v[corners[0]].tex_coord.y, -1};
        for (int i = 1; i < 4; ++i) {
            const SDL_FPoint& t = v[corners[i]].tex_coord;
            if (!near(t.x, u[0])) {
                if (u[1] >= 0 && !near(t.x, u[1]))
                    return false;
                u[1] = t.x;
            }
            if (!near(t.y, w[0])) {
                if (w[1] >= 0 && !near(t.y, w[1]))
                    return false;
                w[1] = t.y;
            }
        }
        if (u[1] < 0 || w[1] < 0)
            return true;  // no area of the texture: nothing to draw
        const float uMin = std::min(u[0], u[1]), uMax = std::max(u[0], u[1]);
        const float vMin = std::min(w[0], w[1]), vMax = std::max(w[0], w[1]);
        // Screen corners of the texture rectangle's top-left, top-right and bottom-left.
        const SDL_FPoint* at[2][2] = {};
        for (int i = 0; i < 4; ++i) {
            const SDL_Vertex& corner = v[corners[i]];
            const SDL_FPoint** slot =
                &at[near(corner.tex_coord.y, vMax)][near(corner.tex_coord.x, uMax)];
            if (*slot)
                return false;
            *slot = &corner.position;
        }
        bool mirrored;
        SDL_FPoint origin, ex, ey;
        {
            SDL_FPoint p00 = *at[0][0], p01 = *at[0][1], p10 = *at[1][0], p11 = *at[1][1];
            ex = {p01.x - p00.x, p01.y - p00.y};
            ey = {p10.x - p00.x, p10.y - p00.y};
            // A rectangle: the fourth corner closes the parallelogram, the sides are square.
            if (!near(p00.x + ex.x + ey.x, p11.x) || !near(p00.y + ex.y + ey.y, p11.y))
                return false;
            float lengths = std::hypot(ex.x, ex.y) * std::hypot(ey.x, ey.y);
            if (lengths <= kSame)
                return true;  // no area on screen
            if (std::fabs(ex.x * ey.x + ex.y * ey.y) > 1e-4f * lengths)
                return false;
            // Screen y runs down, so an unmirrored picture has a positive cross product.
            mirrored = ex.x * ey.y - ex.y * ey.x < 0;
            origin = p00;
            if (mirrored) {  // seen from its right edge, the mirrored picture is unmirrored
                origin = p01;
                ex = {-ex.x, -ex.y};
            }
        }
        const float width = std::hypot(ex.x, ex.y), height = std::hypot(ey.x, ey.y);
        const SDL_FPoint centre{origin.x + (ex.x + ey.x) / 2, origin.y + (ex.y + ey.y) / 2};
        const float reach = (width + height) / 2;
        if (offTarget(centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach))
            return true;

        auto texel = [](float coordinate, int size) {
            return static_cast<int>(std::lround(std::clamp(coordinate, 0.0f, 1.0f) * size));
        };
        const int x0 = texel(uMin, _texW), x1 = texel(uMax, _texW);
        const int y0 = texel(vMin, _texH), y1 = texel(vMax, _texH);
        if (x1 <= x0 || y1 <= y0)
            return true;
        const SDL_Rect src{x0, y0, x1 - x0, y1 - y0};
        const SDL_FRect dst{centre.x - width / 2, centre.y - height / 2, width, height};
        double angle = std::atan2(ex.y, ex.x) * 180.0 / M_PI;
        double quarter = std::round(angle / 90) * 90;
        if (std::fabs(angle - quarter) < 1e-3)
            angle = quarter;  // exact turns stay exact
        if (angle <= -180 + 1e-9)
            angle += 360;

        flushTriangles();
        modulate(v[corners[0]].color);
        if (angle == 0 && !mirrored) {
            _status |= SDL_RenderCopyF(_renderer, _texture, &src, &dst);
        } else {
            _status |= SDL_RenderCopyExF(_renderer, _texture, &src, &dst, angle, nullptr,
                                         mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        }
        return true;
    }

    void modulate(const SDL_Color& color) {
        SDL_SetTextureColorMod(_texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(_texture, color.a);
        // An opaque picture drawn unfaded looks the same unblended, and copies far faster
        // (a plain stretch instead of a per-pixel blend).
        SDL_SetTextureBlendMode(
            _texture, _opaque && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        _modulated = true;
    }

    static SDL_Vertex midpoint(const SDL_Vertex& p, const SDL_Vertex& q) {
        auto mix = [](Uint8 x, Uint8 y) { return static_cast<Uint8>((x + y + 1) / 2); };
        SDL_Vertex m;
        m.position = {(p.position.x + q.position.x) / 2, (p.position.y + q.position.y) / 2};
        m.color = {mix(p.color.r, q.color.r), mix(p.color.g, q.color.g), mix(p.color.b, q.color.b),
                   mix(p.color.a, q.color.a)};
        m.tex_coord = {(p.tex_coord.x + q.tex_coord.x) / 2, (p.tex_coord.y + q.tex_coord.y) / 2};
        return m;
    }

    void splitLongestEdge(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                          int depth) {
        auto length = [](const SDL_Vertex& p, const SDL_Vertex& q) {
            float dx = p.position.x - q.position.x, dy = p.position.y - q.position.y;
            return dx * dx + dy * dy;
        };
        float ab = length(a, b), bc = length(b, c), ca = length(c, a);
        if (ab >= bc && ab >= ca) {
            SDL_Vertex m = midpoint(a, b);
            addTriangle(a, m, c, depth + 1);
            addTriangle(m, b, c, depth + 1);
        } else if (bc >= ca) {
            SDL_Vertex m = midpoint(b, c);
            addTriangle(a, b, m, depth + 1);
            addTriangle(a, m, c, depth + 1);
        } else {
            SDL_Vertex m = midpoint(c, a);
            addTriangle(a, b, m, depth + 1);
            addTriangle(m, b, c, depth + 1);
        }
    }

    // SDL truncates each vertex's texel coordinate and pulls the largest one in by a texel
    // before interpolating; handing it the largest plus one makes it sample the texels the
    // coordinates name. At the texture's own last column or row that cannot be done (SDL takes
    // no coordinate beyond 1), so such triangles sample one texel short there.
    void correctTexelCoordinates(SDL_Vertex* triangle) const {
        auto correct = [&](float SDL_FPoint::*axis, int size) {
            if (size <= 0)
                return;
            float texels[3];
            for (int i = 0; i < 3; ++i)
                texels[i] = triangle[i].tex_coord.*axis * size;
            float low = std::min({texels[0], texels[1], texels[2]});
            float high = std::max({texels[0], texels[1], texels[2]});
            for (int i = 0; i < 3; ++i) {
                float texel = std::floor(texels[i] + 0.5f);
                if (high - low >= 1 && near(texels[i], high) && texel < size)
                    texel += 1;
                // SDL refuses coordinates beyond 1; half a texel in keeps truncation exact.
                triangle[i].tex_coord.*axis =
                    texel >= static_cast<float>(size)
                        ? 1.0f
                        : (std::max(texel, 0.0f) + 0.5f) / static_cast<float>(size);
            }
        };
        correct(&SDL_FPoint::x, _texW);
        correct(&SDL_FPoint::y, _texH);
    }

    SDL_Renderer* _renderer;
    SDL_Texture* _texture;
    Target _target;
    int _texW = 0;
    int _texH = 0;
    bool _modulated = false;
    bool _opaque = false;
    int _status = 0;
    std::vector<SDL_Vertex> _triangles;
};

}  // namespace

bool isSoftwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return renderer && SDL_GetRendererInfo(renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

int renderGeometryInSoftware(SDL_Renderer* renderer, SDL_Texture* texture,
                             const SDL_Vertex* vertices, int vertexCount, const int* indices,
                             int indexCount) {
    if (!renderer || !vertices || !indices || vertexCount <= 0 || indexCount < 3)
        return 0;
    Submitter submitter(renderer, texture);
    // A transform gone wrong (a NaN scale from a broken file) must not reach SDL, whose
    // integer conversions of such values are undefined.
    auto finite = [&](const int* triangle) {
        for (int i = 0; i < 3; ++i) {
            const SDL_Vertex& v = vertices[triangle[i]];
            if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) ||
                !std::isfinite(v.tex_coord.x) || !std::isfinite(v.tex_coord.y))
                return false;
        }
        return true;
    };
    const int triangles = indexCount / 3;
    for (int t = 0; t < triangles; ++t) {
        const int* first = indices + 3 * t;
        if (!finite(first))
            continue;
        if (t + 1 < triangles && !finite(first + 3)) {
            submitter.addTriangle(vertices[first[0]], vertices[first[1]], vertices[first[2]], 0);
            ++t;
            continue;
        }
        if (t + 1 < triangles && submitter.tryRectangle(vertices, first, first + 3)) {
            ++t;
            continue;
        }
        submitter.addTriangle(vertices[first[0]], vertices[first[1]], vertices[first[2]], 0);
    }
    submitter.flushTriangles();
    return submitter.status();
}

}  // namespace engine
