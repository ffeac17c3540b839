// gmEntityTable: the entities of one kind, stored contiguously by id.
//
// Entity i lives at index i (index 0 stays unused, ids start at 1). Storage is
// a directory of equal blocks sized once from the largest possible id; blocks
// are allocated as ids reach them, so memory follows the entities actually
// registered, and nothing already stored ever moves. A large table has about
// 16 blocks, or blocks of whole huge pages once the table is big enough.
#ifndef QSTLGEO_MESH_GMENTITYTABLE_H
#define QSTLGEO_MESH_GMENTITYTABLE_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "mesh/gmBlock.h"
#include "mesh/gmPrefetch.h"

template <class Entity>
class gmEntityTable {
 public:
  gmEntityTable() = default;
  gmEntityTable(const gmEntityTable&) = delete;
  gmEntityTable& operator=(const gmEntityTable&) = delete;
  ~gmEntityTable() {
    if constexpr (!std::is_trivially_destructible_v<Entity>) {
      for (std::int32_t id = 1; id <= count_; ++id) (*this)[id].~Entity();
    }
  }

  // Room for ids 1 .. entries - 1. Throws std::bad_alloc.
  void Alloc(std::int64_t entries) {
    if (entries < 1 || entries > std::int64_t{INT32_MAX} + 1) {
      throw std::length_error("gmEntityTable: entry count out of range");
    }
    // A table of at least four blocks of whole huge pages gets such blocks;
    // a smaller one about 16 blocks of 16 entities or more.
    shift_ = kHugeShift;
    if (entries < (std::int64_t{4} << kHugeShift)) {
      shift_ = 4;
      while ((std::int64_t{1} << shift_) * 16 < entries) ++shift_;
    }
    mask_ = (std::int32_t{1} << shift_) - 1;
    blocks_ = std::make_unique<gmBlock[]>(static_cast<std::size_t>((entries + mask_) >> shift_));
    capacity_ = entries;
  }

  bool Allocated() const noexcept { return capacity_ > 0; }

  // The highest id given so far, which is the number of entities.
  std::int32_t Count() const noexcept { return count_; }

  // `id` is one already given: 1 .. Count().
  Entity& operator[](std::int32_t id) noexcept {
    assert(id >= 1 && id <= count_);
    return *std::launder(reinterpret_cast<Entity*>(BlockOf(id)[Offset(id)].bytes));
  }
  const Entity& operator[](std::int32_t id) const noexcept {
    return const_cast<gmEntityTable&>(*this)[id];
  }

  // Starts loading the entity under `id`, an id already given (both of its
  // cache lines when it straddles two).
  void Prefetch(std::int32_t id) const noexcept {
    assert(id >= 1 && id <= count_);
    const unsigned char* entity = BlockOf(id)[Offset(id)].bytes;
    gmPrefetch(entity);
    gmPrefetch(entity + sizeof(Entity) - 1);
  }

  // Builds an entity from `args` under the next id and returns it. Throws
  // std::bad_alloc or std::length_error with the table unchanged.
  template <class... Args>
  Entity& Add(Args&&... args) {
    const std::int32_t id = count_ + 1;
    if (id >= capacity_) throw std::length_error("gmEntityTable: full");
    gmBlock& block = blocks_[Block(id)];
    // Raw storage until an entity is built in a slot.
    if (!block) block = gmBlock(sizeof(Slot) << shift_);
    Slot* slots = static_cast<Slot*>(block.get());
    Entity* entity = ::new (slots[Offset(id)].bytes) Entity(std::forward<Args>(args)...);
    entity->id = id;
    count_ = id;
    return *entity;
  }

 private:
  struct Slot {
    alignas(Entity) unsigned char bytes[sizeof(Entity)];
  };
  // 2^kHugeShift slots make a whole number of huge pages.
  static constexpr std::int32_t kHugeShift = [] {
    std::int32_t shift = 0;
    while (((sizeof(Slot) << shift) % gmBlock::kHugePage) != 0) ++shift;
    return shift;
  }();

  Slot* BlockOf(std::int32_t id) const noexcept { return static_cast<Slot*>(blocks_[Block(id)].get()); }

  std::size_t Block(std::int32_t id) const noexcept {
    return static_cast<std::size_t>(id) >> shift_;
  }
  std::size_t Offset(std::int32_t id) const noexcept {
    return static_cast<std::size_t>(id & mask_);
  }

  std::unique_ptr<gmBlock[]> blocks_;
  std::int64_t capacity_ = 0;
  std::int32_t count_ = 0;
  std::int32_t shift_ = 4;
  std::int32_t mask_ = 15;
};

#endif  // QSTLGEO_MESH_GMENTITYTABLE_H
