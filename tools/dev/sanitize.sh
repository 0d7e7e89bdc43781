#!/bin/sh
# The music player under sanitizers, and its fuzzer.
#   tools/dev/sanitize.sh            all of it (make test): unit tests, xmrender on the
#                                real modules and their damaged copies under
#                                ASan+UBSan, playback tests under TSan, a 60-second
#                                fuzz run over XM, MOD, S3M and IT seeds (and 30 s of the
#                                C interface's call sequences)
#   tools/dev/sanitize.sh asan|tsan  one of the sanitizer runs
#   tools/dev/sanitize.sh fuzz [S]   many more damaged copies under ASan+UBSan, then
#                                the fuzzer for S seconds (default 60)
# Build folders: build-asan, build-tsan, build-fuzz (override with SANITIZE_DIR).
# The real modules are the ones the install step of make test fetched into
# MODULES (default build/modules); tools/dev/fetch-modules.sh is quick when they
# are there.
set -e
root="$(cd "$(dirname "$0")/../.." && pwd)"
base="${SANITIZE_DIR:-$root}"
modules="${MODULES:-$root/build/modules}"
jobs="$(nproc 2>/dev/null || echo 2)"
what="${1:-all}"

configure() { # DIR FLAGS [CMAKE OPTIONS]
  dir="$1" flags="$2"
  shift 2
  cmake -S "$root" -B "$dir" -DESCAPEMENT_INTRO=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "-DESCAPEMENT_MODULES_DIR=$modules" \
    "-DCMAKE_CXX_FLAGS=$flags -fno-omit-frame-pointer" "$@" >/dev/null
}

asan() {
  dir="$base/build-asan"
  configure "$dir" "-fsanitize=address,undefined -fno-sanitize-recover=all"
  cmake --build "$dir" -j "$jobs" --target music_tests music_playback_tests music_path_tests music_damage_tests xmrender_tests xmrender >/dev/null
  "$root/tools/dev/fetch-modules.sh" "$modules"
  for t in music/music_tests music/music_playback_tests music/music_path_tests music/music_damage_tests tools/xmrender_tests; do
    echo "asan+ubsan: $t"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$dir/tests/$t" --gtest_brief=1
  done
}

tsan() {
  dir="$base/build-tsan"
  configure "$dir" "-fsanitize=thread"
  cmake --build "$dir" -j "$jobs" --target music_playback_tests >/dev/null
  echo "tsan: music_playback_tests"
  TSAN_OPTIONS=halt_on_error=1 "$dir/tests/music/music_playback_tests" --gtest_brief=1
}

# The damaged copies of the real modules, all structural cases and many random
# ones, rendered longer (the short version runs in asan above).
damage() {
  dir="$base/build-asan"
  configure "$dir" "-fsanitize=address,undefined -fno-sanitize-recover=all"
  cmake --build "$dir" -j "$jobs" --target music_damage_tests >/dev/null
  "$root/tools/dev/fetch-modules.sh" "$modules"
  echo "asan+ubsan: damaged modules, all structural cases, 200 random ones per module, 5 s each"
  DAMAGE_STRUCTURAL=0 DAMAGE_CASES=200 DAMAGE_SECONDS=5 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/tests/music/music_damage_tests" --gtest_brief=1
}

# The fuzzer and the corpus writer from the music library's own target,
# built with libFuzzer's instrumentation and the sanitizers.
fuzz() {
  seconds="${1:-60}"
  dir="$base/build-fuzz"
  configure "$dir" "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" -DESCAPEMENT_FUZZ=ON
  cmake --build "$dir" -j "$jobs" --target fuzz_player fuzz_player_api fuzz_make_corpus >/dev/null
  mkdir -p "$dir/corpus" "$dir/seeds"
  "$dir/tests/fuzz/fuzz_make_corpus" "$dir/seeds"
  # Real modules small enough for the fuzzer's input size are seeds too.
  "$root/tools/dev/fetch-modules.sh" "$modules"
  find "$modules" -maxdepth 1 \( -name '*.xm' -o -name '*.mod' -o -name '*.s3m' -o -name '*.it' \) -size -64k -exec cp {} "$dir/seeds/" \;
  # The C interface's seeds: each module behind a sequence of calls (facts,
  # ticks, kept state, renders at two rates and kinds, the state, length and
  # loop target, a seek, a mute, the subsongs), by each rule set.
  mkdir -p "$dir/api-corpus" "$dir/api-seeds"
  calls='\021\000\000\000\016\001\000\000\014\044\000\000\000\020\000\000\015\012\010\000\006\003\000\000\007\003\000\000\001\010\010\000\023\001\000\000\000\020\000\011\002\004\001\000\010\003\000\000\011\002\000\000\000\010\000\000'
  for seed in "$dir/seeds"/*; do
    for rules in 0 1; do
      { printf "\\00$rules\\016"; printf "$calls"; cat "$seed"; } >"$dir/api-seeds/$rules-${seed##*/}"
    done
  done
  echo "fuzz: the fixtures of past findings"
  if ls "$root"/tests/fuzz/fixtures/*.* >/dev/null 2>&1; then
    "$dir/tests/fuzz/fuzz_player" "$root"/tests/fuzz/fixtures/*.* 2>&1 | tail -1
  fi
  if ls "$root"/tests/fuzz/fixtures/api/* >/dev/null 2>&1; then
    "$dir/tests/fuzz/fuzz_player_api" "$root"/tests/fuzz/fixtures/api/* 2>&1 | tail -1
  fi
  echo "fuzz: $seconds seconds"
  "$dir/tests/fuzz/fuzz_player" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds" 2>"$dir/fuzz.log" || {
    tail -40 "$dir/fuzz.log"
    echo "fuzz: finding saved in $dir (make it a fixture in tests/fuzz/fixtures)"
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/fuzz.log" || true
  api_seconds=$(( (seconds + 1) / 2 ))
  echo "fuzz: the C interface's calls, $api_seconds seconds"
  "$dir/tests/fuzz/fuzz_player_api" -max_total_time="$api_seconds" -max_len=65792 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/api-" "$dir/api-corpus" "$dir/api-seeds" 2>"$dir/fuzz-api.log" || {
    tail -40 "$dir/fuzz-api.log"
    echo "fuzz: finding saved in $dir (make it a fixture in tests/fuzz/fixtures/api)"
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/fuzz-api.log" || true
}

case "$what" in
  all) asan; tsan; fuzz 60 ;;
  asan) asan ;;
  tsan) tsan ;;
  fuzz) damage; fuzz "$2" ;;
  *) echo "usage: tools/dev/sanitize.sh [all|asan|tsan|fuzz [SECONDS]]" >&2; exit 2 ;;
esac
echo "sanitize: $what passed"
