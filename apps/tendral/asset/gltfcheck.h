// The sizes a glTF file declares, checked against what it holds before the asset library reads
// it: the library allocates what a header or a buffer declares before it reads that much, so
// a binary glTF of 48 bytes that declares a 4 GB chunk would take 4 GB.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tendral {

// The size of a file a glTF names by a uri (decoded, as written in the file); nullopt when
// there is no such file to be had.
using UriSize = std::function<std::optional<uint64_t>(const std::string& uri)>;

// What is wrong with the declared sizes of a glTF file, binary when it starts with "glTF", as
// the end of a line "... cannot be read: WHY"; empty when they fit within the file. A file the
// check cannot make out (not JSON, say) passes: the asset library then says what it makes of
// it.
std::string gltfSizeProblem(std::string_view file, const UriSize& uriSize);

// A uri with its percent escapes decoded ("a%20b.bin" is "a b.bin").
std::string decodeUri(std::string_view uri);

} // namespace tendral
