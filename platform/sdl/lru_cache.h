#pragma once
// A small least-recently-used map bounded by a total cost (bytes of pixels, usually).
#include <cstddef>
#include <list>
#include <map>
#include <utility>

namespace valcor::sdl {

template <class Key, class Value>
class LruCache {
public:
    explicit LruCache(std::size_t max_cost, std::size_t max_entries = 4096)
        : max_cost_(max_cost), max_entries_(max_entries) {}

    // The value, marked as just used; nullptr when absent.
    Value* find(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, it->second);
        return &it->second->value;
    }

    Value& put(const Key& key, Value value, std::size_t cost) {
        erase(key);
        entries_.push_front(Entry{key, std::move(value), cost});
        index_[key] = entries_.begin();
        cost_ += cost;
        // The newest entry stays even when it alone is over the bound.
        while ((cost_ > max_cost_ || entries_.size() > max_entries_) && entries_.size() > 1) {
            cost_ -= entries_.back().cost;
            index_.erase(entries_.back().key);
            entries_.pop_back();
        }
        return entries_.front().value;
    }

    void erase(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        cost_ -= it->second->cost;
        entries_.erase(it->second);
        index_.erase(it);
    }

    void clear() {
        index_.clear();
        entries_.clear();
        cost_ = 0;
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t cost() const { return cost_; }

    // Visits every entry, most recently used first.
    template <class F>
    void for_each(F&& visit) {
        for (auto& entry : entries_) visit(entry.key, entry.value);
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };
    std::size_t max_cost_, max_entries_;
    std::size_t cost_ = 0;
    std::list<Entry> entries_;
    std::map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace valcor::sdl
