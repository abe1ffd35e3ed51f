// FolderLock: serialises background writers of one content folder (an archive install
// swapping the folder, a button image written into it), which otherwise run in parallel. A
// hold may end on another thread than the one that took it: an install takes it before it
// stages and lets go once the flush it shares with others has swapped it in.
#pragma once

#include <string>
#include <utility>

namespace FolderLock {

class Holder {
  public:
    Holder() = default;
    Holder(Holder&& other) noexcept;
    Holder& operator=(Holder&& other) noexcept;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder();

  private:
    friend Holder lock(const std::string& folder);
    explicit Holder(std::string key) : _key(std::move(key)), _held(true) {}
    void release();

    std::string _key;
    bool _held = false;
};

// Held while the folder (a trailing slash does not matter) is being written; waits while
// another holder has it.
Holder lock(const std::string& folder);

}  // namespace FolderLock
