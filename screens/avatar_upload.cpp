/*
 * Prepares what an upload of the user's photo needs, namely the square picture, the two form
 * fields and the address, and leaves the sending to the caller.
 */
#include "screens/avatar_upload.h"

namespace valcor {

PicturePtr TexToTex2(PictureCodec& codec, const Picture& tex) { return codec.render(tex, upload_side, upload_side); }

std::vector<FormPart> avatar_upload_form(const std::string& device_id, std::string jpeg) {
    return {FormPart{"device_id", device_id, "", ""}, FormPart{"UserPic", std::move(jpeg), "avatar.jpg", "image/jpg"}};
}

std::string avatar_upload_url(const std::string& server_url) { return server_url + "/Valcor/image_upload.php"; }

}  // namespace valcor
