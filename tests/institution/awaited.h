#pragma once
// A write of the institution's books awaited to its end, as a screen awaits it.

#include "../support/await.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace kavlo_test {

template <typename T>
T awaited(QCoro::Task<T> task) {
    std::optional<T> value = await(std::move(task));
    if (!value) throw std::runtime_error("the write did not finish");
    return std::move(*value);
}

}  // namespace kavlo_test
