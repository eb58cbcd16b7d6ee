# Installs the front end's packages with `npm ci`, unless node_modules already holds those of
# the lock file (npm writes its own copy of the lock there after installing; a newer lock file
# means the packages changed): `scripts/setup.sh --tests` has just installed them, and npm ci
# replaces node_modules wholesale. Run as: cmake -DNPM= -DNOTES= -P this.
set(installed "${NOTES}/node_modules/.package-lock.json")
if(EXISTS "${installed}" AND NOT "${NOTES}/package-lock.json" IS_NEWER_THAN "${installed}")
  message(STATUS "The front end's packages match package-lock.json.")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env CI=true ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY "${NOTES}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${NOTES} (above).")
endif()
