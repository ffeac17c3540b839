// gmPrefetch: a hint that `address` will be read soon. Lookups in a large
// hash table miss the cache; issued some corners ahead, the misses of
// several lookups overlap instead of queueing one behind another.
#ifndef QSTLGEO_MESH_GMPREFETCH_H
#define QSTLGEO_MESH_GMPREFETCH_H

inline void gmPrefetch(const void* address) noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  // As an asm statement: GCC's dead-code elimination drops a
  // __builtin_prefetch whose address comes from a load it deems unused.
  __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

#endif  // QSTLGEO_MESH_GMPREFETCH_H
