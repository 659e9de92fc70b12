# The sanitizers' options for every run of a sanitizer build: the suite, the fuzzers, a test run
# by hand. Source it from the repository's root or a script that set ROOT to it:
#     . scripts/sanitizer-env.sh
# Leaks are errors, except those of tests/sanitizer/lsan.supp; undefined behaviour stops the run.
_root=${ROOT:-$(pwd)}
[ -f "$_root/tests/sanitizer/lsan.supp" ] || { echo "sanitizer-env.sh: no tests/sanitizer/lsan.supp in $_root" >&2; return 1; }
# The leak check's tracer reads the dynamic TLS of modules opened at run time through its
# __tls_get_addr hook, and crashes on an entry of the help page's run (a passed test then fails
# with "Tracer caught signal 11"): that hook stays off.
# The web engine's library (Chromium, built without the sanitizers) frees some objects with a
# size other than the one they were made with; that check cannot be suppressed by library, so it
# is off. Everything else stays on.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0:new_delete_type_mismatch=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$_root/tests/sanitizer/lsan.supp:print_suppressions=0"
unset _root
