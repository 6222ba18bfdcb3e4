/*
 * Backs the run's buffers with the C heap and withdraws an ending context from the dump written at
 * exit.
 */
#include "statmon/context.h"

#include <cstdlib>

#include "statmon/capture.h"

namespace statmon {

void* HeapAllocator::Allocate(size_t size) { return std::malloc(size); }
void HeapAllocator::Release(void* block) { std::free(block); }

// The exit handler keeps a bare pointer, which would otherwise dangle.
Context::~Context() { ForgetDumpAtExit(*this); }

}  // namespace statmon
