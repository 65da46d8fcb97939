#pragma once
// A small map that iterates in insertion order. Car block tables use it: the order in which a
// car's blocks come out decides the creation string's record order, the first seat found, and
// the order of wheels and lights, so it must not depend on hashing.
//
// Replacing the value of an existing key keeps the key's place; removing a key closes the gap.
// Look-ups go through a hash index, iteration (read-only, keys are the index) through the
// entry list.
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    int Count() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    bool ContainsKey(const K& key) const { return index_.find(key) != index_.end(); }

    // The value stored under the key, or nullptr.
    V* Find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    const V* Find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }

    // Stores the value; an existing key keeps its place in the order.
    void Set(const K& key, V value) {
        if (V* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
    }
    // Adds only when the key is new; false when it was already there (nothing changes).
    bool TryAdd(const K& key, V value) {
        if (ContainsKey(key)) return false;
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
        return true;
    }
    bool Remove(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        const size_t at = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        for (size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return true;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<K, size_t, Hash, Eq> index_;
};
