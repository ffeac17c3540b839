// gmEntityTable: the entities of one kind, stored contiguously by id.
//
// Entity i lives at index i (index 0 stays unused, ids start at 1). Storage is
// a directory of equal blocks sized once from the largest possible id; blocks
// are allocated as ids reach them, so memory follows the entities actually
// registered, and nothing already stored ever moves.
#ifndef QSTLGEO_MESH_GMENTITYTABLE_H
#define QSTLGEO_MESH_GMENTITYTABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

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
    // About 64 blocks for a large table, no block over 16k entities and no
    // tiny blocks for a tiny mesh.
    shift_ = 4;
    while (shift_ < 14 && (std::int64_t{1} << shift_) * 64 < entries) ++shift_;
    mask_ = (std::int32_t{1} << shift_) - 1;
    blockCount_ = static_cast<std::size_t>((entries + mask_) >> shift_);
    blocks_ = std::make_unique<std::unique_ptr<Slot[]>[]>(blockCount_);
    capacity_ = entries;
  }

  bool Allocated() const noexcept { return capacity_ > 0; }

  // The highest id given so far, which is the number of entities.
  std::int32_t Count() const noexcept { return count_; }

  Entity& operator[](std::int32_t id) noexcept {
    return *std::launder(reinterpret_cast<Entity*>(blocks_[Block(id)][Offset(id)].bytes));
  }
  const Entity& operator[](std::int32_t id) const noexcept {
    return const_cast<gmEntityTable&>(*this)[id];
  }

  // Starts loading the entity under `id`, an id already given (both of its
  // cache lines when it straddles two).
  void Prefetch(std::int32_t id) const noexcept {
    const unsigned char* entity = blocks_[Block(id)][Offset(id)].bytes;
    gmPrefetch(entity);
    gmPrefetch(entity + sizeof(Entity) - 1);
  }

  // Builds an entity from `args` under the next id and returns it. Throws
  // std::bad_alloc or std::length_error with the table unchanged.
  template <class... Args>
  Entity& Add(Args&&... args) {
    const std::int32_t id = count_ + 1;
    if (id >= capacity_) throw std::length_error("gmEntityTable: full");
    std::unique_ptr<Slot[]>& block = blocks_[Block(id)];
    // Default-initialised: slots are raw storage until an entity is built.
    if (!block) block.reset(new Slot[std::size_t{1} << shift_]);
    Entity* entity = ::new (block[Offset(id)].bytes) Entity(std::forward<Args>(args)...);
    entity->id = id;
    count_ = id;
    return *entity;
  }

 private:
  struct Slot {
    alignas(Entity) unsigned char bytes[sizeof(Entity)];
  };

  std::size_t Block(std::int32_t id) const noexcept {
    return static_cast<std::size_t>(id) >> shift_;
  }
  std::size_t Offset(std::int32_t id) const noexcept {
    return static_cast<std::size_t>(id & mask_);
  }

  std::unique_ptr<std::unique_ptr<Slot[]>[]> blocks_;
  std::size_t blockCount_ = 0;
  std::int64_t capacity_ = 0;
  std::int32_t count_ = 0;
  std::int32_t shift_ = 4;
  std::int32_t mask_ = 15;
};

#endif  // QSTLGEO_MESH_GMENTITYTABLE_H
