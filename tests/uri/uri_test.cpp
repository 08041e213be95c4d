/*
 * Checks how a reference is resolved against a base address. A table of references and expected
 * targets runs through one loop with a single base; a second test uses a folder as the base and
 * also reads the authority and the scheme out of an address.
 */
#include "platform/uri/uri.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* reference;
  const char* target;
};

// The normal and abnormal examples of RFC 3986 section 5.4.
constexpr const char* kBase = "http://a/b/c/d;p?q";
constexpr Case kCases[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

TEST(UriResolve, ResolvesEveryExampleOfTheStandard) {
  for (const Case& c : kCases) {
    // An expectation and not an assertion, so one wrong pair doesn't hide the results of the rest.
    EXPECT_EQ(ps::uri::Resolve(kBase, c.reference), c.target)
        << "reference \"" << c.reference << "\"";
  }
}

TEST(UriResolve, LanguageFoldersOfAVoicesStore) {
  // The closing slash matters: without it the last folder would count as the segment to replace,
  // and "ro/voices" would land directly under /media/.
  const char* base = "https://host.example/media/voicesbundlesstorage/";
  EXPECT_EQ(ps::uri::Resolve(base, "ro/voices"),
            "https://host.example/media/voicesbundlesstorage/ro/voices");
  // No language stored: the reference starts with "/" and leaves the store's path.
  EXPECT_EQ(ps::uri::Resolve(base, "/voices"), "https://host.example/voices");
  // A reference that names another host keeps that host; callers check it.
  EXPECT_EQ(ps::uri::AuthorityOf(ps::uri::Resolve(base, "//evil.example/x")), "evil.example");
  // Schemes are returned in lower case, so callers can compare them with a plain string.
  EXPECT_EQ(ps::uri::SchemeOf("HTTPS://h/"), "https");
}

}  // namespace
