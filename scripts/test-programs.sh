# Sourced by the stages: the test programs whose tests each build must list
# (scripts/expect-tests.sh), so that one dropped from a build fails its stage.
# The main build and the AddressSanitizer build: every program but the
# end-to-end tests.
host_test_programs=(blocks_tests trace_tests relay_tests app_core_tests app_log_tests
  app_form_tests app_placement_tests process_tests fuzz_seed_tests stages-test.sh
  node-modules-test.sh ctest-calls-test.sh)
# The ThreadSanitizer build: the threaded programs.
threaded_test_programs=(relay_tests app_core_tests app_log_tests app_form_tests app_placement_tests)
# The 64-bit Windows build, under Wine.
windows_test_programs=(blocks_tests trace_tests relay_tests app_core_tests app_win32_tests)
