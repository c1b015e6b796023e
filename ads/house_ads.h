#pragma once
// Our own advertisements, served by the game server: the campaign of an ad unit is a link and a
// picture. The picture is shown full-screen over the scene with an "Ad" mark and a close button;
// a tap on it opens the link in the browser when the link is one we agree to open.
//
//   GET <server>/Valcor/ads/interstitial?unit=<unit>
//     200 "<link>https://...</link><picture>/Valcor/ads/picture?unit=<unit></picture>"
//     204 (empty) when no campaign runs for the unit
//   GET <server><picture path>  -> the PNG or JPEG bytes
#include <string>

#include "platform/ad_service.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/pictures.h"
#include "platform/system.h"

namespace valcor {

class HouseAdService final : public AdService {
public:
    // A bigger picture is refused; a full-screen house ad needs far less.
    static constexpr std::size_t max_picture_bytes = 4 * 1024 * 1024;

    HouseAdService(HttpClient& http, PictureCodec& codec, System& system, Log& log, std::string server_url);

    void load_interstitial(Scene& scene, const std::string& unit, const AdRequest& request,
                           InterstitialLoaded on_loaded) override;

    // The address asked for an ad unit.
    std::string interstitial_url(const std::string& unit) const;

private:
    HttpClient& http_;
    PictureCodec& codec_;
    System& system_;
    Log& log_;
    std::string server_url_;
};

}  // namespace valcor
