/*
 * Serves Allocator from the C heap, so a failed malloc reaches the caller as nullptr.
 */
#include "statmon/context.h"

#include <cstdlib>

namespace statmon {

void* HeapAllocator::Allocate(size_t size) { return std::malloc(size); }
void HeapAllocator::Release(void* block) { std::free(block); }

}  // namespace statmon
