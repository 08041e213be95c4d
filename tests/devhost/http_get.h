/*
 * Performs one blocking transfer per call and hands back transport result, status and body
 * together. Get and Post only choose the method and whether a body is passed; Request builds a
 * fresh handle, runs it and frees it, so no connection or cookie carries over between calls.
 */
#pragma once
// Plain HTTP requests for the host's tests, on libcurl's easy interface.
// Every request is bounded by `timeoutMs`.

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

namespace devhost::test {

// An HTTP error such as 404 still leaves code at CURLE_OK, so a test has to look at both code and
// status.
struct HttpResult {
  CURLcode code = CURLE_OK;  // transport outcome
  long status = 0;           // HTTP status, 0 when none arrived
  std::string body;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// libcurl may call this several times per response, so it appends. Returning any count other than
// size * count would abort the transfer with a write error.
inline std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

inline HttpResult Request(const std::string& method, const std::string& url,
                          const Headers& headers = {}, const std::string* body = nullptr,
                          long timeoutMs = 5000) {
  HttpResult result;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers)
    list = curl_slist_append(list, (name + ": " + value).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  if (body) {
    // libcurl keeps this pointer without copying, so the body must outlive the perform call. The
    // explicit size lets bodies contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // The handle refers to this list during the transfer, so it is freed only after perform.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

inline HttpResult Get(const std::string& url, const Headers& headers = {}, long timeoutMs = 5000) {
  return Request("GET", url, headers, nullptr, timeoutMs);
}

inline HttpResult Post(const std::string& url, const Headers& headers, const std::string& body,
                       long timeoutMs = 5000) {
  return Request("POST", url, headers, &body, timeoutMs);
}

}  // namespace devhost::test
