// Lexical path handling shared by the file explorer and the file
// operations: names are joined with "/" and cleaned without asking the
// file system.
#pragma once

#include <string>
#include <string_view>

namespace densora {

// Runs of "/" become one, "." elements go, ".." removes the element before
// it (and is dropped right after a leading "/"), no trailing "/". An empty
// path cleans to ".".
std::string CleanPath(std::string_view path);

// Joins the non-empty parts with "/" and cleans the result; two empty parts
// give the empty path. A name beginning with "/" still lands below root.
std::string JoinPath(std::string_view root, std::string_view name);

}  // namespace densora
