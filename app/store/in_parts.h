#pragma once
// Work over [0, count) cut in parts run on several threads, the caller's thread taking the first.

#include <algorithm>
#include <cstddef>
#include <future>
#include <thread>
#include <vector>

namespace store {

// body(from, to) over [0, count), in parts on several threads for a long list (each part's rows
// are only its own). A shop's 100,000 sales are parsed at every load and encoded at every save.
// `bytes`, when known, is the rows' text size: a few long rows (a book's accounts of many entries
// each) are as much work as many short ones.
template <class Body>
void inParts(std::size_t count, Body body, std::size_t bytes = 0) {
    constexpr std::size_t kRowsPerThreadFrom = 2000;
    constexpr std::size_t kBytesPerThreadFrom = 512 * 1024;
    const std::size_t wanted = std::max(count / kRowsPerThreadFrom, bytes / kBytesPerThreadFrom) + 1;
    const std::size_t threads =
        std::min({std::size_t{std::max(1u, std::thread::hardware_concurrency())}, wanted, std::max<std::size_t>(count, 1)});
    if (threads <= 1) {
        body(std::size_t{0}, count);
        return;
    }
    const std::size_t step = (count + threads - 1) / threads;
    std::vector<std::future<void>> parts;
    for (std::size_t from = step; from < count; from += step)
        parts.push_back(std::async(std::launch::async, body, from, std::min(count, from + step)));
    body(std::size_t{0}, std::min(count, step));
    for (auto& part : parts) part.get();  // rethrows a part's error
}

}  // namespace store
