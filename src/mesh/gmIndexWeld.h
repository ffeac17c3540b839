// gmIndexWeld: caller node indices as dense ids, equal indices, and only
// they, sharing an id.
//
// Indices that span no more values than there are corners become their
// offsets from the smallest one, and no table is needed; others are merged
// through a hash table and numbered in order of first occurrence.
//
// The indices are the caller's and may change while they are read (another
// thread writing the array): each is read at most twice, the ids go to an
// array of the weld's own, and an id made from an index that changed between
// the two reads is bounded, so it may be a wrong node but never indexes any
// table of the call past its end.
#ifndef QSTLGEO_MESH_GMINDEXWELD_H
#define QSTLGEO_MESH_GMINDEXWELD_H

#include <cstddef>
#include <cstdint>

#include "mesh/gmHash.h"

class gmIndexWeld {
 public:
  // The ids of the `count` (at least 1) indices at `indices`, into ids[0 ..
  // count). Throws std::bad_alloc (the hash table).
  gmIndexWeld(const std::int32_t* indices, std::size_t count, const gmHashFactors& factors,
              std::uint32_t* ids);

  // The number of ids: every id is below it.
  std::uint32_t Count() const noexcept { return count_; }

 private:
  void Weld(const std::int32_t* indices, std::size_t count, std::uint64_t factor, std::uint32_t* ids);

  std::uint32_t count_ = 0;
};

#endif  // QSTLGEO_MESH_GMINDEXWELD_H
