# Sourced by the scripts: the sanitizer build in build-sanitize/ — clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, the fuzz targets on. Only the logic libraries, their
# tests and the fuzz targets are built there; none of them needs the browser engine.

configure_sanitize_build() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DORVANE_SANITIZE=address,undefined -DORVANE_LOGIC_ONLY=ON -DORVANE_FUZZ=ON -DORVANE_WERROR=ON -DBUILD_TESTING=ON \
    -DORVANE_BENCHMARKS=OFF -DORVANE_DEMO_SITE=OFF >/dev/null
}

# Reports name the source line; a leak or an undefined operation fails the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
