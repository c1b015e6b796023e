#pragma once
// A small multipart/form-data reader for the picture upload form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valcor::server {

struct MultipartPart {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string data;
};

// nullopt when the content type has no boundary or the body is not well formed.
std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view content_type, std::string_view body);

}  // namespace valcor::server
