#pragma once
// A small least-recently-used map bounded by a total cost (bytes of pixels, usually). Entries
// carry the stamp (a frame number, say) of their last use: those used at the current stamp are
// never evicted to make room, so a working set larger than the bound does not thrash.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>

namespace valcor::sdl {

template <class Key, class Value>
class LruCache {
public:
    explicit LruCache(std::size_t max_cost, std::size_t max_entries = 4096)
        : max_cost_(max_cost), max_entries_(max_entries) {}

    // Uses from now on carry this stamp; stamps only grow. Until the first, 0, nothing is
    // protected but the newest entry, which stays even when it alone is over the bound.
    void set_stamp(std::uint64_t stamp) { stamp_ = stamp; }
    void set_max_cost(std::size_t max_cost) {
        max_cost_ = max_cost;
        trim();
    }

    // The value, marked as just used; nullptr when absent.
    Value* find(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, it->second);
        it->second->stamp = stamp_;
        return &it->second->value;
    }

    Value& put(const Key& key, Value value, std::size_t cost) {
        erase(key);
        entries_.push_front(Entry{key, std::move(value), cost, stamp_});
        index_[key] = entries_.begin();
        cost_ += cost;
        trim();
        return entries_.front().value;
    }

    void erase(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        cost_ -= it->second->cost;
        entries_.erase(it->second);
        index_.erase(it);
    }

    // Drops every entry last used before `stamp`.
    void erase_used_before(std::uint64_t stamp) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->stamp >= stamp) {
                ++it;
                continue;
            }
            cost_ -= it->cost;
            index_.erase(it->key);
            it = entries_.erase(it);
        }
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
        std::uint64_t stamp;
    };

    void trim() {
        // The least recently used go first; the list is in order of use, so once the last entry
        // was used at the current stamp, all were.
        while ((cost_ > max_cost_ || entries_.size() > max_entries_) && entries_.size() > 1 &&
               (stamp_ == 0 || entries_.back().stamp != stamp_)) {
            cost_ -= entries_.back().cost;
            index_.erase(entries_.back().key);
            entries_.pop_back();
        }
    }

    std::size_t max_cost_, max_entries_;
    std::size_t cost_ = 0;
    std::uint64_t stamp_ = 0;
    std::list<Entry> entries_;
    std::map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace valcor::sdl
