// AdCard: what a simulated ad looks like on the desktop. A full-screen card (interstitial or
// video) dims the running scene, names the network and counts down; after the countdown a
// click on its close box closes it. A banner card is a strip at the bottom edge that closes
// only when the game hides it, and follows window resizes. The card swallows every touch while
// it is modal.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Types.h"
#include "engine/scene/Node.h"

namespace engine {
class EventListenerTouchOneByOne;
class Label;
class LayerColor;
}  // namespace engine

class AdCard : public engine::Node {
  public:
    enum class Kind { Video, Interstitial, Banner };

    // `onClose` runs once, when the user closes a full-screen card.
    static AdCard* create(Kind kind, const std::string& network, double closeCountdown,
                          const engine::Size& bannerSize, std::function<void()> onClose);
    ~AdCard() override;

    // Counts the countdown down by `delta` seconds (the platform side's clock).
    void advance(double delta);
    bool isClosable() const { return m_kind != Kind::Banner && m_remaining <= 0; }
    double getRemaining() const { return m_remaining; }
    Kind getKind() const { return m_kind; }
    const std::string& getNetwork() const { return m_network; }
    // The close box, in world coordinates (empty for banners).
    engine::Rect getCloseBox() const;
    // Closes as a click on the close box would; false while the countdown runs.
    bool close();
    bool isClosed() const { return m_closed; }

    // A banner's strip and its caption (nothing for full-screen cards).
    engine::LayerColor* getBannerStrip() const { return m_strip; }
    engine::Label* getBannerCaption() const { return m_caption; }

    // The font the card writes with, when the resources have it.
    static constexpr const char* kFont = "fonts/Font_2-export.fnt";

  private:
    AdCard() = default;
    bool initCard(Kind kind, const std::string& network, double closeCountdown,
                  const engine::Size& bannerSize, std::function<void()> onClose);
    void refreshCountdown();
    // Sizes and places the banner strip for the window as it is now.
    void layoutBanner();

    Kind m_kind = Kind::Interstitial;
    std::string m_network;
    double m_remaining = 0;
    bool m_closed = false;
    std::function<void()> m_onClose;
    engine::LayerColor* m_closeBox = nullptr;
    engine::Size m_bannerSize;
    engine::LayerColor* m_strip = nullptr;
    engine::Label* m_caption = nullptr;
    engine::Label* m_countdown = nullptr;
    engine::EventListenerTouchOneByOne* m_listener = nullptr;
};
