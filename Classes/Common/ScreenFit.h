// ScreenFit: keeps full-screen art whole and unstretched in a window of any shape. The design
// area is fitted into the window with borders (the game is laid out for landscape); a
// background is scaled evenly to cover the borders as well, cropped at its centre, and again
// whenever the window changes size.
#pragma once

namespace engine {
class Node;
}

namespace ScreenFit {

// Scales `background` evenly so that its content covers the whole frame and centres it on the
// frame, in the space of its parent (call it once the node has its parent). While the node
// lives it follows every window resize. Call once per node.
void coverFrame(engine::Node* background);

// The cover, once, without following resizes.
void applyCover(engine::Node* background);

}  // namespace ScreenFit
