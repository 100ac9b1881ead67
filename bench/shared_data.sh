# Sourced by the shared-store benchmarks (bench/shared_compare,
# bench/workstations): the article folders of bench/compare, and the same
# articles in the shared store of ARPK_TEST_PG (scripts/with-test-postgres),
# one schema for each size (bench_SIZE), loaded once per server with
# `artfile copy-to-shared` and analysed.
#
# Expects: build (the build folder), artfile, make_articles, data (the
# folder of the article folders). Defines:
#   articles SIZE           the folder of SIZE articles, made when missing
#   shared_conninfo SIZE    the connection string of SIZE's schema
#   shared_load SIZE        SIZE articles in that schema; prints its file_id

articles() {
  local size=$1
  local dir=$data/$size
  if [ ! -e "$dir/.made" ]; then
    echo "bench: making $size articles in $dir" >&2
    rm -rf "$dir"
    mkdir -p "$dir"
    "$make_articles" "$size" "$dir"
    touch "$dir/.made"
  fi
  echo "$dir"
}

shared_conninfo() { echo "$ARPK_TEST_PG options='-csearch_path=bench_$1'"; }

shared_load() {
  local size=$1 conninfo count dir
  conninfo=$(shared_conninfo "$size")
  psql -X -q -v ON_ERROR_STOP=1 "$ARPK_TEST_PG" -c "SET client_min_messages = warning" \
    -c "CREATE SCHEMA IF NOT EXISTS bench_$size" >/dev/null
  count=$(psql -X -At "$conninfo" -c "SELECT count(*) FROM arpk_records" 2>/dev/null || echo 0)
  if [ "$count" != "$size" ]; then
    dir=$(articles "$size")
    echo "bench: copying $size articles into the shared store (schema bench_$size)" >&2
    (cd "$dir" && ARPK_SHARED_STORE=$conninfo "$artfile" copy-to-shared >/dev/null)
    # The planner's statistics, as autovacuum would gather them before long:
    # without them the peer's plan is far from what a server in use runs.
    psql -X -q -v ON_ERROR_STOP=1 "$conninfo" -c "ANALYZE arpk_records" >/dev/null
  fi
  psql -X -At "$conninfo" -c "SELECT file_id FROM arpk_files WHERE name = 'DATA\\D36_AART.XTR'"
}

# The server's processor time so far, in seconds: the postmaster's and its
# children's, those that ended (reaped into the postmaster's) included.
server_cpu() {
  local pid ticks
  pid=$(head -n 1 "$ARPK_TEST_PG_DATA/postmaster.pid")
  ticks=$(getconf CLK_TCK)
  {
    awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pid/stat"
    for child in $(ps --ppid "$pid" -o pid=); do
      awk '{ print $14 + $15 }' "/proc/$child/stat" 2>/dev/null || true
    done
  } | awk -v t="$ticks" '{ s += $1 } END { printf "%.2f", s / t }'
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
