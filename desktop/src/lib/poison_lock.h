#pragma once

// A mutual-exclusion lock around a value that is poisoned when a holder leaves
// by an exception: the value may be half-changed, so every later taker is told
// instead of being handed it.

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace nimbrel {

inline constexpr char kPoisonedLock[] = "poisoned lock: another task failed inside";

template <class T>
class PoisonLock {
   public:
    template <class... Args>
    explicit PoisonLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

    class Guard {
       public:
        Guard(PoisonLock& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&&) = default;
        ~Guard() {
            if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

       private:
        PoisonLock* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    // The guard, or nothing when the lock is poisoned (the lock is then released at once).
    std::optional<Guard> lock() {
        Guard guard(*this);
        if (poisoned_) return std::nullopt;
        return std::optional<Guard>(std::move(guard));
    }

    bool is_poisoned() const { return poisoned_; }

   private:
    std::mutex mutex_;
    bool poisoned_ = false;  // written and read only while mutex_ is held
    T value_;
};

}  // namespace nimbrel
