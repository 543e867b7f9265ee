#ifndef VELK_GMPALLOCATION_H
#define VELK_GMPALLOCATION_H

#include <cstddef>

namespace velk {

// The allocation functions the library gives GMP (through mp_set_memory_functions, GMP's
// documented way of replacing malloc, realloc and free): every Double and Z, the temporaries of
// each expression included, takes and gives back blocks of the same few sizes, so a block
// given back is kept in a list of its thread, by size, and handed out again by the next request
// of that size without going through malloc.
//
// Every block is a block of malloc of exactly the size GMP asked for, and a block given back is
// kept or passed to free: the blocks are those GMP's own functions would make, so values never
// depend on the functions in use. A thread's lists hold at most kMostHeldPerSize blocks of each
// size and are handed back to free when the thread ends; after that (the main thread's lists
// end before the static objects of the process), its blocks go straight to free.
//
// The functions are installed before any other initialisation of a program that links the
// library (so before any GMP object exists, as GMP requires), and are on in every build.
namespace gmpAllocation {

// Blocks kept per size and thread, at most.
constexpr unsigned kMostHeldPerSize = 256;
// Sizes kept: multiples of a limb up to this many bytes (values of up to some 4,000 bits).
constexpr std::size_t kLargestKeptBytes = 512;

// Whether GMP allocates through the functions of this file in this process.
// Returned:  bool  true once installed (before main); false after a program put others in place
bool inUse();

// The blocks the calling thread's lists hold.
// Returned:  size_t  number of blocks, of every size
std::size_t heldByThisThread();

// The blocks handed back to free by the lists of threads that ended, since the process began.
// Returned:  size_t  number of blocks
std::size_t releasedAtThreadExit();

}  // namespace gmpAllocation

}  // namespace velk

#endif
