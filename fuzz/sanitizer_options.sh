# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by every run of the sanitizer tree (the test command's fuzz and test runs, the
# fuzzing campaign): undefined behaviour stops the process with its report, so a run that
# printed one is never counted clean. Reports inside the framework that were read and found
# harmless are listed, each with its reason, in the suppression files beside this (one for
# each sanitizer, as their formats differ).
_quorvel_fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=$_quorvel_fuzz_dir/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="suppressions=$_quorvel_fuzz_dir/asan.supp${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
unset _quorvel_fuzz_dir
