#pragma once
// Where a running copy of the program holds its lock on the notebook it has open
// (vault/notebook/notebook_lock.hpp takes it). It is no part of the notebook's content: a move
// neither copies nor counts it.
#include <string_view>

namespace vellumry {

inline constexpr std::string_view kNotebookLockFolder = ".quorvale";
inline constexpr std::string_view kNotebookLockName = "notebook.lock";

}  // namespace vellumry
