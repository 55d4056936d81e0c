#!/usr/bin/env bash
# The hardening steps of CI; exits non-zero on any finding.
#   1. ThreadSanitizer: the thread tests and the unit tests (tsan preset; it
#      leaves out the tests labelled exhaustive, single-threaded streams and
#      comparisons that cost TSan minutes and race nothing).
#   2. valgrind memcheck over the native test programs and the host test of
#      the shared library: any error or any definite or indirect leak fails.
#      The companion's own tests stay out (about 100 s under valgrind for
#      code that is not the library's).
#   3. A bounded smoke run of every libFuzzer target (FUZZ_SECONDS each,
#      default 20, two at a time); scripts/fuzz-long.sh runs them for hours.
# Times measured on 15 cores: tsan build ~20 s and tests ~5 s; valgrind ~30 s;
# fuzz build ~5 s and smoke 20 s a target, two at a time (~100 s for ten);
# about 2.5 minutes in all.  Expect about 8 minutes on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh

step() { echo "=== hardening: $*"; }

step "ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan

step "valgrind memcheck over the native tests"
cmake --preset native >/dev/null
cmake --build --preset native
# The unit tests bring their own operator new (to exhaust the heap on
# demand): valgrind must leave it in place and watch malloc beneath it.
# Shorter translation blocks: the converter's unrolled AVX2 loops otherwise
# exhaust VEX's fixed scratch pool under --track-origins ("the 'impossible'
# happened").
memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --show-leak-kinds=definite,indirect --track-origins=yes --soname-synonyms=somalloc=nouserintercepts
          --vex-guest-max-insns=25)
# Left out, by the test labels of tests/CMakeLists.txt: the exhaustive
# tests (minutes under valgrind; their code runs in the smaller tests too)
# and the tests of the host's SSE control register, whose flush-to-zero and
# denormals-are-zero bits valgrind does not model.
not_under_valgrind="$(cat build/native/test-labels/exhaustive.filter):$(cat build/native/test-labels/host_fpu.filter)"
for program in vantrel_tests vantrel_fault_tests vantrel_thread_tests; do
  [ -x "build/native/bin/$program" ] || continue
  echo "--- $program"
  "${memcheck[@]}" "build/native/bin/$program" --gtest_brief=1 --gtest_filter="-$not_under_valgrind"
done
echo "--- vantrel_host_test"
"${memcheck[@]}" build/native/bin/vantrel_host_test build/native/lib/libvantrel.so

step "fuzz smoke, ${FUZZ_SECONDS:-20} s a target"
JOBS=${JOBS:-2} ./scripts/fuzz-long.sh all "${FUZZ_SECONDS:-20}"
