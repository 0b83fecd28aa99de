#include "import/FormatDetection.h"

#include <nlohmann/json.hpp>

namespace host {

SceneFileKind detectSceneFileKind(std::string_view head) {
    if (head.substr(0, 4) == "glTF") return SceneFileKind::GltfBinary;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);  // a UTF-8 byte order mark
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && head[first] == '{') return SceneFileKind::Json;
    return SceneFileKind::Other;
}

namespace {

// Walks the JSON events and stops at the first top-level "asset" key, or
// at the first syntax error (the reader chosen next reports it properly).
class AssetKeyFinder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool found = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth_, true; }
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_, true; }
    bool end_array() override { return --depth_, true; }
    bool key(string_t& name) override {
        found = depth_ == 1 && name == "asset";
        return !found;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int depth_ = 0;
};

}  // namespace

bool isGltfJson(const std::string& text) {
    AssetKeyFinder finder;
    nlohmann::json::sax_parse(text, &finder, nlohmann::json::input_format_t::json, false);
    return finder.found;
}

}  // namespace host
