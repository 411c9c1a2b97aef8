#include "gltfcheck.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>

namespace tendral {

namespace {

using nlohmann::json;

uint32_t le32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

std::string bytes(double n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, n < 1e15 ? "%.0f" : "%g", n);
    return std::string(buf) + (n == 1 ? " byte" : " bytes");
}

int hexDigit(char c) {
    return std::isdigit(uint8_t(c)) ? c - '0' : std::tolower(uint8_t(c)) - 'a' + 10;
}

// How many bytes a data uri holds.
uint64_t dataUriSize(std::string_view uri) {
    const size_t comma = uri.find(',');
    if (comma == std::string_view::npos) return 0;
    const std::string_view head = uri.substr(0, comma);
    std::string_view payload = uri.substr(comma + 1);
    if (head.size() >= 7 && head.substr(head.size() - 7) == ";base64") {
        while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
        return uint64_t(payload.size()) * 3 / 4;
    }
    return decodeUri(payload).size();
}

// The buffers the JSON declares. The rest of the document is dropped as it is read, so that
// the check holds little more than the buffers' uris.
json declaredBuffers(std::string_view text) {
    json::parser_callback_t onlyBuffers = [](int depth, json::parse_event_t event, json& parsed) {
        return depth != 1 || event != json::parse_event_t::key || parsed == "buffers";
    };
    json doc = json::parse(text.begin(), text.end(), onlyBuffers, false);
    if (!doc.is_object() || !doc.contains("buffers")) return json();
    return doc["buffers"];
}

// The bytes one buffer's source holds (the binary chunk `chunk` of a binary glTF for a buffer
// without uri), and what to call that source; nullopt when unknown.
std::optional<uint64_t> heldBy(const json& buffer, std::optional<uint64_t> chunk,
                               const UriSize& uriSize, std::string& source) {
    const auto uri = buffer.find("uri");
    if (uri == buffer.end()) {
        source = chunk ? "the file's binary chunk" : "the file (it has no binary chunk)";
        return chunk.value_or(0);
    }
    if (!uri->is_string()) return std::nullopt;
    const std::string& text = uri->get_ref<const std::string&>();
    if (text.rfind("data:", 0) == 0) {
        source = "its data uri";
        return dataUriSize(text);
    }
    source = "'" + text + "'";
    return uriSize(decodeUri(text));
}

std::string bufferProblem(const json& buffers, std::optional<uint64_t> chunk,
                          const UriSize& uriSize) {
    if (!buffers.is_array()) return std::string();
    for (size_t index = 0; index < buffers.size(); ++index) {
        const json& b = buffers[index];
        if (!b.is_object()) continue;
        const auto length = b.find("byteLength");
        if (length == b.end() || !length->is_number()) continue;
        const double declared = length->get<double>();
        std::string source;
        const std::optional<uint64_t> held = heldBy(b, chunk, uriSize, source);
        if (held && declared > double(*held))
            return "buffer " + std::to_string(index) + " declares " + bytes(declared) + ", but " +
                   source + " holds " + bytes(double(*held));
    }
    return std::string();
}

// Version 2: a 12-byte header (magic, version, length), then chunks of an 8-byte header
// (length, type) and their bytes: JSON, then optionally the binary chunk.
std::string glb2Problem(std::string_view f, uint32_t length, const UriSize& uriSize) {
    std::string_view text;
    std::optional<uint64_t> binary;
    size_t at = 12;
    for (int chunk = 0; chunk < 2 && at + 8 <= length; ++chunk) {
        const uint32_t size = le32(f, at);
        if (size > length - at - 8)
            return std::string("its ") + (chunk == 0 ? "JSON" : "binary") + " chunk declares " +
                   bytes(size) + ", but the file holds " + bytes(double(length - at - 8)) +
                   " after the chunk's header";
        if (chunk == 0)
            text = f.substr(at + 8, size);
        else
            binary = size;
        at += 8 + size;
    }
    return bufferProblem(declaredBuffers(text), binary, uriSize);
}

} // namespace

std::string gltfSizeProblem(std::string_view file, const UriSize& uriSize) {
    if (file.substr(0, 4) != "glTF")
        return bufferProblem(declaredBuffers(file), std::nullopt, uriSize);
    // Shorter than a header and a chunk's, or of a version the library does not read, it
    // declares nothing the library would allocate.
    if (file.size() < 20 || le32(file, 4) != 2) return std::string();
    const uint32_t length = le32(file, 8);
    if (length > file.size())
        return "its header declares " + bytes(length) + ", but the file has " +
               bytes(double(file.size()));
    return glb2Problem(file, length, uriSize);
}

std::string decodeUri(std::string_view uri) {
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(uint8_t(uri[i + 1])) &&
            std::isxdigit(uint8_t(uri[i + 2]))) {
            out += char(hexDigit(uri[i + 1]) * 16 + hexDigit(uri[i + 2]));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

} // namespace tendral
