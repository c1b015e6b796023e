#pragma once
// The interstitial advertising service: loads one full-screen advertisement for an ad unit and
// shows it over a scene. A backend may be missing (the Platform's `ads` slot is then null); the
// game goes on without advertisements.
#include <functional>
#include <memory>
#include <string>

namespace valcor {

class Scene;

// Targeting of a request. The game asks with an empty one.
struct AdRequest {};

// One loaded advertisement, bound to the scene it was loaded for. It must not outlive that scene.
class Interstitial {
public:
    virtual ~Interstitial() = default;
    // Loaded, not yet shown and nothing in the way: show() would put it on screen now.
    virtual bool can_show() const = 0;
    // Puts it over the scene and returns at once; the user closes it.
    virtual void show() = 0;
    virtual bool showing() const = 0;
    // The device's back key while it is on screen closes it; returns whether it took the key.
    virtual bool handle_back() = 0;
    // Takes it off screen (if shown) and frees what it holds; it can no longer be shown.
    virtual void destroy() = 0;
};
using InterstitialPtr = std::shared_ptr<Interstitial>;

// Called once per load: an advertisement and an empty error, or no advertisement and why.
using InterstitialLoaded = std::function<void(InterstitialPtr ad, const std::string& error)>;

class AdService {
public:
    virtual ~AdService() = default;
    // Starts loading; the answer comes on a later frame from a task of `scene`, so it is never
    // delivered after the scene has ended.
    virtual void load_interstitial(Scene& scene, const std::string& unit, const AdRequest& request,
                                   InterstitialLoaded on_loaded) = 0;
};

}  // namespace valcor
