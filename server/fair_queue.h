#pragma once

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

namespace mnemara::server {

// Work items of many owners, taken in turns: one item of each owner that has any, in the
// order the owners first queued, so one owner's long queue never holds back another's.
// Not synchronised; its user holds the lock.
template <typename Item>
class FairQueue {
public:
    void push(const std::string &owner, Item item)
    {
        auto &items = byOwner_[owner];
        if (items.empty())
            turns_.push_back(owner);
        items.push_back(std::move(item));
    }

    bool empty() const { return turns_.empty(); }

    // The next item: the first of the owner whose turn it is, who then goes to the back.
    std::optional<Item> pop()
    {
        if (turns_.empty())
            return std::nullopt;
        const std::string owner = turns_.front();
        turns_.pop_front();
        auto found = byOwner_.find(owner);
        Item item = std::move(found->second.front());
        found->second.pop_front();
        if (found->second.empty())
            byOwner_.erase(found);
        else
            turns_.push_back(owner);
        return item;
    }

private:
    std::deque<std::string> turns_;
    std::unordered_map<std::string, std::deque<Item>> byOwner_;
};

} // namespace mnemara::server
