// SoftwareGeometry: hands one batch of triangles to SDL's software renderer in a form it draws
// faithfully. SDL 2.26's software triangle rasteriser samples a texture one texel short of the
// edge it is given and overflows (reading outside the texture) on large triangles, so here
// quads that show an upright rectangle of a texture become texture copies (exact, and fast when
// they are not turned) and upright solid quads rectangle fills; other triangles get texel
// coordinates that undo the shortening and are cut small before drawing.
#pragma once

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {

// True when `renderer` draws in software (headless, or a window without acceleration).
bool isSoftwareRenderer(SDL_Renderer* renderer);

// Draws the indexed triangles like SDL_RenderGeometry would on an accelerated renderer.
// Returns 0, or -1 after an SDL error (SDL_GetError() says which).
int renderGeometryInSoftware(SDL_Renderer* renderer, SDL_Texture* texture,
                             const SDL_Vertex* vertices, int vertexCount, const int* indices,
                             int indexCount);

}  // namespace engine
