#pragma once
// Giving big buffers back to the system without holding up the other threads.
//
// Freeing a buffer of many megabytes unmaps its pages in one go, and while the kernel does that
// every other thread of the process that needs its memory map (a page fault, an allocation that
// maps memory, a timer's wake-up that touches a fresh page) waits; for a 150 MB list text that is
// tens of milliseconds on the UI thread even when the free runs on a worker. Handing the pages
// back a few megabytes at a time first (which needs no exclusive hold) leaves the final unmap
// with nothing to do.

#include <cstddef>
#include <memory>
#include <string>

namespace store {

// Buffers from this size on are handed back in steps.
inline constexpr std::size_t kReleaseInStepsFrom = std::size_t{1} << 20;

// Hands back the whole pages inside [data, data + size) in steps; their contents read as zeros
// afterwards, so call it only on memory about to be freed. Smaller buffers are left alone.
void releasePages(void* data, std::size_t size);

// Frees the text's memory, a big one in steps.
void releaseText(std::string& text);

// A text shared between threads whose memory goes back in steps when its last holder lets go.
std::shared_ptr<const std::string> sharedText(std::string text);

}  // namespace store
