/*
 * Splits links into components, joins them again, and builds the target of a relative reference.
 * Resolve runs both texts through Split, picks each component from the reference or the base, and
 * hands the result to Join. Absent and empty components are kept apart throughout, so "a?" keeps
 * its question mark and "a" gains none.
 */
#include "platform/uri/uri.h"

#include <cctype>

namespace ps::uri {

Parts Split(std::string_view s) {
  // ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
  Parts p;
  std::size_t i = 0;
  // A colon ends a scheme only if it comes before any of "/?#" and isn't the first character:
  // "a/b:c" and ":x" are all path.
  const std::size_t schemeEnd = s.find_first_of(":/?#");
  if (schemeEnd != std::string_view::npos && schemeEnd > 0 && s[schemeEnd] == ':') {
    p.scheme = std::string(s.substr(0, schemeEnd));
    i = schemeEnd + 1;
  }
  if (s.substr(i, 2) == "//") {
    const std::size_t start = i + 2;
    const std::size_t end = s.find_first_of("/?#", start);
    const std::size_t stop = end == std::string_view::npos ? s.size() : end;
    p.authority = std::string(s.substr(start, stop - start));
    i = stop;
  }
  const std::size_t pathEnd = s.find_first_of("?#", i);
  const std::size_t pathStop = pathEnd == std::string_view::npos ? s.size() : pathEnd;
  p.path = std::string(s.substr(i, pathStop - i));
  i = pathStop;
  if (i < s.size() && s[i] == '?') {
    const std::size_t end = s.find('#', i + 1);
    const std::size_t stop = end == std::string_view::npos ? s.size() : end;
    p.query = std::string(s.substr(i + 1, stop - i - 1));
    i = stop;
  }
  if (i < s.size() && s[i] == '#') p.fragment = std::string(s.substr(i + 1));
  return p;
}

std::string Join(const Parts& p) {
  std::string out;
  if (p.scheme) out += *p.scheme + ":";
  if (p.authority) out += "//" + *p.authority;
  out += p.path;
  if (p.query) out += "?" + *p.query;
  if (p.fragment) out += "#" + *p.fragment;
  return out;
}

std::string RemoveDotSegments(std::string_view path) {
  std::string in(path);
  std::string out;
  // Takes the slash along with the segment: "/a/b" becomes "/a". Without a slash the whole output
  // goes.
  auto dropLastSegment = [&out] {
    const std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  // For "/a/b/../c", "/a" and "/b" move to the output, then "/../" drops "/b", leaving "/a/c".
  // Surplus ".." at the top vanish: "/../x" gives "/x".
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0) {
      // Removes three characters, not four, so the slash that starts the next segment stays.
      in.erase(0, 3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // Move the first segment (with its leading "/", if any) to the output.
      const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      const std::size_t n = next == std::string::npos ? in.size() : next;
      out += in.substr(0, n);
      in.erase(0, n);
    }
  }
  return out;
}

namespace {

// Replaces what follows the base path's last slash: "/a/b" with "c" gives "/a/c". After an
// authority with an empty path a slash is added, or host and path would run together.
std::string Merge(const Parts& base, const std::string& refPath) {
  if (base.authority && base.path.empty()) return "/" + refPath;
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return refPath;
  return base.path.substr(0, slash + 1) + refPath;
}

}  // namespace

std::string Resolve(std::string_view baseText, std::string_view refText) {
  const Parts base = Split(baseText);
  const Parts ref = Split(refText);
  Parts t;
  if (ref.scheme) {
    t.scheme = ref.scheme;
    t.authority = ref.authority;
    t.path = RemoveDotSegments(ref.path);
    t.query = ref.query;
  } else {
    if (ref.authority) {
      t.authority = ref.authority;
      t.path = RemoveDotSegments(ref.path);
      t.query = ref.query;
    } else {
      if (ref.path.empty()) {
        t.path = base.path;
        // Even an empty query in the reference, a lone "?", replaces the base's.
        t.query = ref.query ? ref.query : base.query;
      } else {
        t.path = ref.path[0] == '/' ? RemoveDotSegments(ref.path)
                                    : RemoveDotSegments(Merge(base, ref.path));
        t.query = ref.query;
      }
      t.authority = base.authority;
    }
    t.scheme = base.scheme;
  }
  // The base's fragment is not inherited.
  t.fragment = ref.fragment;
  return Join(t);
}

std::string SchemeOf(std::string_view link) {
  std::string s = Split(link).scheme.value_or("");
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returned as written: case is kept, and so are a port and user part, which matters when comparing
// with a bare host.
std::string AuthorityOf(std::string_view link) {
  return Split(link).authority.value_or("");
}

}  // namespace ps::uri
