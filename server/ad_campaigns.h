#pragma once
// House-ad campaigns, one folder per ad unit in the data folder:
//   ads/<unit>/campaign.txt   the link, on its first line
//   ads/<unit>/picture.png    (or picture.jpg) the full-screen picture
// Files are read on each request, so a campaign starts or ends without a restart.
//
//   /Valcor/ads/interstitial?unit=U  200 "<link>...</link><picture>/Valcor/ads/picture?unit=U</picture>",
//                                    204 with no body when no campaign runs for U
//   /Valcor/ads/picture?unit=U       the picture's bytes, 404 when none
#include <string>
#include <string_view>

#include "server/game_service.h"

namespace valcor::server {

class AdCampaigns {
public:
    static constexpr std::size_t max_picture_bytes = 4 * 1024 * 1024;
    static constexpr std::size_t max_unit_chars = 64;

    explicit AdCampaigns(std::string data_dir);

    // `endpoint` is the path after "/Valcor/ads/".
    Reply handle(std::string_view endpoint, std::string_view query) const;

    // Links we hand to phones: https, or plain http to the server's own machine for local campaigns.
    static bool link_acceptable(const std::string& link);

private:
    Reply interstitial(const std::string& unit) const;
    Reply picture(const std::string& unit) const;
    std::string folder(const std::string& unit) const;

    std::string data_dir_;
};

}  // namespace valcor::server
