#pragma once
// Files of the report and the offline stores: owner-only (0600) in
// owner-only folders (0700), UTF-8 text without byte-order mark.
// Thread: any; no shared state.

#include <string>

namespace pawnstride {

// Creates `folder` and missing parents (new ones 0700). False with `error`.
bool EnsureFolder(const std::string& folder, std::string* error = nullptr);
// Writes `text` to `path`, replacing a file of that name (0600 when new;
// an existing file is set to 0600). False with `error`.
bool WriteOwnerOnly(const std::string& path, const std::string& text, std::string* error = nullptr);
// Writes `text` to `base`, or, when that name is taken, to the first free
// of `base`_1, `base`_2, ...; never replaces a file. The path written, or
// empty with `error`.
std::string WriteNewOwnerOnly(const std::string& base, const std::string& text,
                              std::string* error = nullptr);
// The whole file; false with `error` when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

}  // namespace pawnstride
