// gmEntityTable: the entities of one kind, stored contiguously by id.
//
// Entity i lives at index i (index 0 stays unused, ids start at 1). Storage is
// a directory of 256 equal blocks sized once from the largest possible id. The
// first blocks, as many as the caller expects to fill, are carved from the
// call's arena; the others are allocated only as ids reach them, so memory
// follows the entities actually registered, and nothing already stored ever
// moves.
#ifndef QSTLGEO_MESH_GMENTITYTABLE_H
#define QSTLGEO_MESH_GMENTITYTABLE_H

#include <cassert>
#include <algorithm>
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

  // Room for ids 1 .. entries - 1, the first `expected` of the entries
  // (rounded up to whole blocks) from `arena` when it has room for them.
  // Throws std::bad_alloc.
  void Alloc(std::int64_t entries, gmArena* arena = nullptr, std::int64_t expected = 0) {
    if (entries < 1 || entries > std::int64_t{INT32_MAX} + 1) {
      throw std::length_error("gmEntityTable: entry count out of range");
    }
    shift_ = 4;
    while ((std::int64_t{1} << shift_) * kBlocks < entries) ++shift_;
    mask_ = (std::int32_t{1} << shift_) - 1;
    const auto blocks = static_cast<std::size_t>((entries + mask_) >> shift_);
    starts_ = std::make_unique<Slot*[]>(blocks);
    owned_ = std::make_unique<gmBlock[]>(blocks);
    run_ = nullptr;
    runEnd_ = 0;
    const std::size_t fromArena =
        std::min(blocks, static_cast<std::size_t>((std::max<std::int64_t>(expected, 0) + mask_) >> shift_));
    if (arena != nullptr && fromArena != 0) {
      if (auto* slots = static_cast<Slot*>(arena->Take(ArenaBytes(entries, expected)))) {
        for (std::size_t b = 0; b < fromArena; ++b) starts_[b] = slots + (b << shift_);
        run_ = slots;
        runEnd_ = static_cast<std::int64_t>(fromArena) << shift_;
      }
    }
    capacity_ = entries;
  }

  // What Alloc takes from the arena for these arguments.
  static std::size_t ArenaBytes(std::int64_t entries, std::int64_t expected) noexcept {
    std::int32_t shift = 4;
    while ((std::int64_t{1} << shift) * kBlocks < entries) ++shift;
    const std::int64_t blockEntries = std::int64_t{1} << shift;
    const std::int64_t wanted = std::min(std::max<std::int64_t>(expected, 0), entries);
    const std::int64_t blocks = (wanted + blockEntries - 1) / blockEntries;
    return static_cast<std::size_t>(blocks * blockEntries) * sizeof(Slot);
  }

  bool Allocated() const noexcept { return capacity_ > 0; }

  // The highest id given so far, which is the number of entities.
  std::int32_t Count() const noexcept { return count_; }

  // `id` is one already given: 1 .. Count().
  Entity& operator[](std::int32_t id) noexcept {
    assert(id >= 1 && id <= count_);
    return *std::launder(reinterpret_cast<Entity*>(SlotOf(id).bytes));
  }
  const Entity& operator[](std::int32_t id) const noexcept {
    return const_cast<gmEntityTable&>(*this)[id];
  }

  // Starts loading the entity under `id`, an id already given (both of its
  // cache lines when it straddles two).
  void Prefetch(std::int32_t id) const noexcept {
    assert(id >= 1 && id <= count_);
    const unsigned char* entity = SlotOf(id).bytes;
    gmPrefetch(entity);
    gmPrefetch(entity + sizeof(Entity) - 1);
  }

  // Builds an entity from `args` under the next id and returns it. Throws
  // std::bad_alloc or std::length_error with the table unchanged.
  template <class... Args>
  Entity& Add(Args&&... args) {
    const std::int32_t id = count_ + 1;
    if (id >= capacity_) throw std::length_error("gmEntityTable: full");
    // Raw storage until an entity is built in a slot.
    Slot* slot = id < runEnd_ ? &run_[id] : nullptr;
    if (slot == nullptr) {
      Slot*& slots = starts_[Block(id)];
      if (slots == nullptr) {
        gmBlock& block = owned_[Block(id)];
        block = gmBlock(sizeof(Slot) << shift_);
        slots = static_cast<Slot*>(block.get());
      }
      slot = &slots[Offset(id)];
    }
    Entity* entity = ::new (slot->bytes) Entity(std::forward<Args>(args)...);
    entity->id = id;
    count_ = id;
    return *entity;
  }

 private:
  struct Slot {
    alignas(Entity) unsigned char bytes[sizeof(Entity)];
  };
  static constexpr std::int64_t kBlocks = 256;

  // The slot of `id`: within the arena's run of blocks straight from its
  // start, which spares the directory's load on nearly every lookup.
  Slot& SlotOf(std::int32_t id) const noexcept {
    return id < runEnd_ ? run_[id] : BlockOf(id)[Offset(id)];
  }
  Slot* BlockOf(std::int32_t id) const noexcept { return starts_[Block(id)]; }

  std::size_t Block(std::int32_t id) const noexcept {
    return static_cast<std::size_t>(id) >> shift_;
  }
  std::size_t Offset(std::int32_t id) const noexcept {
    return static_cast<std::size_t>(id & mask_);
  }

  std::unique_ptr<Slot*[]> starts_;   // null for a block not yet allocated
  std::unique_ptr<gmBlock[]> owned_;  // the blocks not in the arena
  // The blocks taken from the arena lie one after another: ids below
  // runEnd_ are at run_[id].
  Slot* run_ = nullptr;
  std::int64_t runEnd_ = 0;
  std::int64_t capacity_ = 0;
  std::int32_t count_ = 0;
  std::int32_t shift_ = 4;
  std::int32_t mask_ = 15;
};

#endif  // QSTLGEO_MESH_GMENTITYTABLE_H
