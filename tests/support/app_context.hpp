#pragma once
// The program's own application context, over the tests' fixture asset table.
#include "main/app_config.hpp"

namespace vellumry::assets {
const AssetTable& fixture_assets();
}

namespace vellumry::test_support {

inline shell::AppContext test_app_context() { return build_app_context(assets::fixture_assets()); }

}  // namespace vellumry::test_support
