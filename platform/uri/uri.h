#pragma once
// Links as the RFC 3986 generic syntax reads them: splitting into components
// and resolving a relative reference against a base address (section 5.2),
// dot segments removed. Pure text functions; no percent-decoding, no
// normalisation of case beyond what resolution needs.

#include <optional>
#include <string>
#include <string_view>

namespace ps::uri {

struct Parts {
  std::optional<std::string> scheme;     // without ":"
  std::optional<std::string> authority;  // without "//"
  std::string path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
};

// Splits by the regular expression of RFC 3986 appendix B; never fails.
Parts Split(std::string_view reference);
std::string Join(const Parts& parts);

// Section 5.2.4.
std::string RemoveDotSegments(std::string_view path);

// The target of `reference` resolved against the absolute `base` (section
// 5.2.2, strict: a reference with a scheme is taken as it stands).
std::string Resolve(std::string_view base, std::string_view reference);

// Scheme (lower case) and authority of a link, for checks that a resolved
// link stays on the host it was meant for. Empty when absent.
std::string SchemeOf(std::string_view link);
std::string AuthorityOf(std::string_view link);

}  // namespace ps::uri
