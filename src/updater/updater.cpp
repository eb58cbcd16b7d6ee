/*
 * Builds a fixed error status with nothing available or queued, without needing any Updater or
 * saved state to fill it.
 */
#include "updater/updater.hpp"

namespace vellumry::updater {

Json fallback_update_status() {
  return Json{{"version", kReleaseVersion},
              {"channel", "stable"},
              {"phase", "error"},
              {"availableVersion", nullptr},
              {"progress", 0},
              {"message", "Saved update state could not be verified. Your notebook is kept."},
              {"queued", false}};
}

}  // namespace vellumry::updater
