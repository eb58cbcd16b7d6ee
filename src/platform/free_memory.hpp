#pragma once
// Hands the allocator's free memory back to the system.

namespace vellumry::platform {

// The C library keeps memory freed by large work (a notebook of many megabytes read, parsed,
// written and answered) in its arenas, one per thread that allocated, and the program's
// resident size stays at its peak. This returns the free pages of every arena. It walks
// every arena, so it belongs after large work, not after each call. Cannot fail.
void return_free_memory();

// Gives every buffer of 1 MB or more a mapping of its own, returned to the system when it
// is freed. Call once at start, before any thread. Cannot fail.
void map_large_buffers_apart();

}  // namespace vellumry::platform
