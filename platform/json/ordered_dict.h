#pragma once
// A dictionary from text keys that keeps its keys in insertion order, for
// records whose key order is part of their format (a report's per-category
// counters follow the category list). As a JSON field it is written as an
// object in that order and read in the document's order (a repeated key
// keeps its first place and its last value).
//
// Look-up is linear: these dictionaries hold a handful of keys.
// Thread: like any value.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ps::json {

template <class T>
class OrderedDict {
 public:
  using Entry = std::pair<std::string, T>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedDict() = default;
  OrderedDict(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) Set(e.first, e.second);
  }

  // The value under `key`, added at the end (value-initialised) if new.
  T& operator[](std::string_view key) {
    if (auto it = Find(key); it != entries_.end()) return it->second;
    entries_.emplace_back(std::string(key), T{});
    return entries_.back().second;
  }
  // Replaces the value; a new key goes to the end.
  void Set(std::string_view key, T value) { (*this)[key] = std::move(value); }
  bool Contains(std::string_view key) const { return Find(key) != entries_.end(); }
  // nullptr when absent.
  const T* Get(std::string_view key) const {
    auto it = Find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool Erase(std::string_view key) {
    auto it = Find(key);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool operator==(const OrderedDict&) const = default;

 private:
  iterator Find(std::string_view key) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [key](const Entry& e) { return e.first == key; });
  }
  const_iterator Find(std::string_view key) const {
    return std::find_if(entries_.begin(), entries_.end(),
                        [key](const Entry& e) { return e.first == key; });
  }

  std::vector<Entry> entries_;
};

}  // namespace ps::json
