// An ordered list that owns its items: deleting an entry, clearing the list or
// destroying it frees the items. Positions are 0-based and without gaps.
// Items and Delete throw EListError "List index out of bounds (<n>)" for a
// position outside 0..Count()-1 and then leave the list unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"

template <class T>
class TObjectList {
 public:
  TObjectList() = default;
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  ~TObjectList() { Clear(); }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

  // The item stays owned by the list.
  T* Items(int32_t index) const {
    Check(index);
    return items_[static_cast<size_t>(index)].get();
  }

  // The entries the list has room for without moving any.
  int32_t Capacity() const { return static_cast<int32_t>(items_.capacity()); }

  // Room for `count` entries in all, so that appending up to that many moves
  // no entry; a list that has the room already stays as it is. Throws
  // std::bad_alloc.
  void Reserve(int32_t count) {
    if (count > 0) items_.reserve(static_cast<size_t>(count));
  }

  // Takes ownership; the item's position is the former count.
  void Add(std::unique_ptr<T> item) { items_.push_back(std::move(item)); }

  // Removes the entry, moves the later ones down, then frees the item.
  void Delete(int32_t index) {
    Check(index);
    auto it = items_.begin() + index;
    std::unique_ptr<T> item = std::move(*it);
    items_.erase(it);
  }

  // Frees every item, the last first.
  void Clear() {
    while (!items_.empty()) items_.pop_back();
  }

 private:
  void Check(int32_t index) const {
    if (index < 0 || index >= Count()) {
      throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
  }

  std::vector<std::unique_ptr<T>> items_;
};
