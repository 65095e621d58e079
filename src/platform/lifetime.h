#pragma once

#include <exception>
#include <memory>

namespace mnemara {

// Thrown inside a task whose object was destroyed while the task waited. Detached tasks
// end with it quietly; awaiting callers learn that no result will come.
class ObjectGone final : public std::exception {
public:
    const char *what() const noexcept override { return "the object of this task is gone"; }
};

// Lets a task that outlives a co_await see whether its object still exists. An object
// holds one Lifetime as its last member (destroyed first, before anything a resumed task
// could touch); a task takes a watch before its first co_await and checks it after each:
//
//     const auto alive = lifetime_.watch();
//     co_await something;
//     alive.check();   // throws ObjectGone when the object is gone
class Lifetime {
public:
    class Watch {
    public:
        bool alive() const { return !token_.expired(); }
        void check() const
        {
            if (token_.expired())
                throw ObjectGone();
        }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const char> token) : token_(std::move(token)) {}
        std::weak_ptr<const char> token_;
    };

    Lifetime() = default;
    // A copy or move of the owner is a different object with a lifetime of its own.
    Lifetime(const Lifetime &) : Lifetime() {}
    Lifetime &operator=(const Lifetime &) { return *this; }

    Watch watch() const { return Watch(token_); }
    // Ends the lifetime early, for a destructor that wakes its own waiting tasks.
    void end() { token_.reset(); }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

} // namespace mnemara
