// A map from chunk keys (type and number as one 64-bit value) to small
// values, for the document's index and the merge's renumber map. Open
// addressing with linear probing in one flat array: no allocation per key,
// which matters with hundreds of thousands of chunks. Keys are never
// removed; a count that drops to zero simply stays.
#ifndef SPLICEWELL_CHUNKY_KEY_MAP_H_
#define SPLICEWELL_CHUNKY_KEY_MAP_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace splicewell {

template <typename Value>
class KeyMap {
 public:
  // The value stored for `key`, or null.
  const Value* find(uint64_t key) const {
    if (key == kFree) return hasFreeKey_ ? &freeKeyValue_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      const Slot& slot = slots_[i];
      if (slot.key == key) return &slot.value;
      if (slot.key == kFree) return nullptr;
    }
  }
  Value* find(uint64_t key) { return const_cast<Value*>(std::as_const(*this).find(key)); }

  // Asks the processor for the place where `key` would be, ahead of a lookup:
  // lookups whose places are asked for together wait for memory together.
  void prefetch(uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(key)]);
  }

  // The value slot for `key`, holding `value` if the key was absent, and
  // whether it was absent. The pointer lasts until the next insertion.
  std::pair<Value*, bool> insert(uint64_t key, const Value& value = Value()) {
    if (key == kFree) {
      const bool added = !hasFreeKey_;
      if (added) freeKeyValue_ = value;
      hasFreeKey_ = true;
      return {&freeKeyValue_, added};
    }
    if ((size_ + 1) * 4 > slots_.size() * 3) grow(slots_.empty() ? 16 : slots_.size() * 2);
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& slot = slots_[i];
      if (slot.key == key) return {&slot.value, false};
      if (slot.key == kFree) {
        slot = Slot{key, value};
        ++size_;
        return {&slot.value, true};
      }
    }
  }

  // Makes room for `count` keys at once.
  void reserve(size_t count) {
    size_t capacity = 16;
    while (capacity * 3 < count * 4) capacity *= 2;
    if (capacity > slots_.size()) grow(capacity);
  }

  // Drops every key and releases the memory.
  void clear() {
    std::vector<Slot>().swap(slots_);
    size_ = 0;
    hasFreeKey_ = false;
    freeKeyValue_ = Value();
  }

  size_t size() const { return size_ + (hasFreeKey_ ? 1 : 0); }

  // Calls `visit(value)` for every key's value, in no particular order.
  template <typename Visit>
  void forEachValue(Visit visit) {
    for (Slot& slot : slots_) {
      if (slot.key != kFree) visit(slot.value);
    }
    if (hasFreeKey_) visit(freeKeyValue_);
  }

 private:
  // A slot is free while it holds this key. The one real key equal to it
  // is kept beside the table, so that a slot needs no flag of its own: for
  // the document's index that makes a slot 16 bytes instead of 24, and a
  // third more slots fit in each cache line.
  static constexpr uint64_t kFree = ~uint64_t{0};

  struct Slot {
    uint64_t key = kFree;
    Value value = Value();
  };

  size_t mask() const { return slots_.size() - 1; }
  // Fibonacci hashing spreads keys that differ only in their low bits.
  size_t home(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask();
  }

  void grow(size_t capacity) {
    std::vector<Slot> old;
    reserveLarge(old, capacity);
    old.resize(capacity);
    old.swap(slots_);
    size_ = 0;
    for (const Slot& slot : old) {
      if (slot.key != kFree) insert(slot.key, slot.value);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most three quarters used
  size_t size_ = 0;          // keys in the slots
  bool hasFreeKey_ = false;
  Value freeKeyValue_ = Value();
};

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_KEY_MAP_H_
