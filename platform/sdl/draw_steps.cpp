#include "platform/sdl/draw_steps.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace valcor::sdl {

namespace {

// Two rectangles closer than this many pixels of waste are redrawn as one.
constexpr long long merge_slack = 64 * 64;
// Beyond this many changed places they are redrawn as one rectangle around them all.
constexpr std::size_t max_rects = 256;

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool same_box(const PixelBox& a, const PixelBox& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
long long area(const SDL_Rect& r) { return static_cast<long long>(r.w) * r.h; }
bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

class Hash {
public:
    void add(std::uint64_t v) { hash_ = (hash_ ^ v) * 0x100000001b3ull + (hash_ >> 29); }
    void add(float v) { add(std::uint64_t{std::bit_cast<std::uint32_t>(v)}); }
    void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
    void add(const SDL_Rect& r) {
        add(r.x), add(r.y), add(r.w), add(r.h);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::uint64_t look_hash(const DrawStep& s) {
    Hash h;
    h.add(static_cast<int>(s.kind));
    h.add(s.clip);
    h.add(s.bounds);
    h.add(s.box.x), h.add(s.box.y), h.add(s.box.w), h.add(s.box.h);
    h.add(s.radius), h.add(s.gap), h.add(s.thickness);
    h.add(std::uint64_t{s.colour.r} << 24 | std::uint64_t{s.colour.g} << 16 | std::uint64_t{s.colour.b} << 8 | s.colour.a);
    h.add(s.texture_serial);
    h.add(s.dest);
    return h.value();
}

void merge(std::vector<SDL_Rect>& rects) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size();) {
                SDL_Rect both{};
                SDL_UnionRect(&rects[i], &rects[j], &both);
                if (area(both) <= area(rects[i]) + area(rects[j]) + merge_slack) {
                    rects[i] = both;
                    rects[j] = rects.back();
                    rects.pop_back();
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
}

// Marks the matched steps that are not in a longest run of increasing old positions: those are the
// ones whose order among the rest changed.
void mark_reordered(const std::vector<int>& old_index, std::vector<bool>& changed) {
    std::vector<int> order;  // positions in `now` of matched steps
    for (std::size_t i = 0; i < old_index.size(); ++i)
        if (old_index[i] >= 0) order.push_back(static_cast<int>(i));
    std::vector<int> tails;  // tails[k]: position (in `order`) ending the best run of length k + 1
    std::vector<int> previous(order.size(), -1);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int value = old_index[order[k]];
        const auto at = std::lower_bound(tails.begin(), tails.end(), value,
                                         [&](int tail, int v) { return old_index[order[tail]] < v; });
        if (at != tails.begin()) previous[k] = *(at - 1);
        if (at == tails.end()) {
            tails.push_back(static_cast<int>(k));
        } else {
            *at = static_cast<int>(k);
        }
    }
    std::vector<bool> kept(order.size(), false);
    for (int k = tails.empty() ? -1 : tails.back(); k >= 0; k = previous[k]) kept[k] = true;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (!kept[k]) changed[order[k]] = true;
}

}  // namespace

bool same_look(const DrawStep& a, const DrawStep& b) {
    return a.kind == b.kind && same_rect(a.clip, b.clip) && same_rect(a.bounds, b.bounds) && same_box(a.box, b.box) &&
           a.radius == b.radius && a.gap == b.gap && a.thickness == b.thickness && a.colour == b.colour &&
           a.texture_serial == b.texture_serial && same_rect(a.dest, b.dest) && a.scaled == b.scaled;
}

std::vector<SDL_Rect> changed_rects(const std::vector<DrawStep>& before, const std::vector<DrawStep>& now,
                                    const SDL_Rect& target) {
    // Each new step takes the first unused old step of the same look.
    std::vector<std::pair<std::uint64_t, int>> old_looks;
    old_looks.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) old_looks.emplace_back(look_hash(before[i]), static_cast<int>(i));
    std::sort(old_looks.begin(), old_looks.end());
    std::vector<bool> old_used(before.size(), false);
    std::vector<int> old_index(now.size(), -1);
    std::vector<bool> changed(now.size(), false);
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::uint64_t hash = look_hash(now[i]);
        for (auto it = std::lower_bound(old_looks.begin(), old_looks.end(), std::pair{hash, -1});
             it != old_looks.end() && it->first == hash; ++it) {
            if (!old_used[it->second] && same_look(before[it->second], now[i])) {
                old_used[it->second] = true;
                old_index[i] = it->second;
                break;
            }
        }
        if (old_index[i] < 0) changed[i] = true;
    }
    mark_reordered(old_index, changed);

    std::vector<SDL_Rect> rects;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (changed[i]) rects.push_back(now[i].bounds);
    // A step that moved in the order is at the same place in both frames; one that went is only in the old.
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!old_used[i]) rects.push_back(before[i].bounds);
    if (rects.empty()) return rects;
    if (rects.size() > max_rects) {
        // So many changes (a long list scrolling, say): merging them costs more than it saves.
        SDL_Rect all = rects.front();
        for (const SDL_Rect& r : rects) {
            SDL_Rect both{};
            SDL_UnionRect(&all, &r, &both);
            all = both;
        }
        rects.assign(1, all);
    }
    merge(rects);
    for (bool grew = true; grew;) {
        grew = false;
        for (SDL_Rect& rect : rects) {
            for (const DrawStep& step : now) {
                if (!step.scaled || !SDL_HasIntersection(&rect, &step.bounds) || contains(rect, step.bounds)) continue;
                SDL_Rect whole{};
                SDL_UnionRect(&rect, &step.bounds, &whole);
                rect = whole;
                grew = true;
            }
        }
        if (grew) merge(rects);
    }
    long long total = 0;
    for (SDL_Rect& rect : rects) {
        SDL_Rect inside{0, 0, 0, 0};
        SDL_IntersectRect(&rect, &target, &inside);
        rect = inside;
        total += area(rect);
    }
    // Mostly changed: one pass over the whole costs less than many over its parts.
    if (4 * total > 3 * area(target)) return {target};
    std::erase_if(rects, [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; });
    return rects;
}

}  // namespace valcor::sdl
