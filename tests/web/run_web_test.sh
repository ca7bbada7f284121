#!/usr/bin/env bash
# Runs tests/web/web_test.js (page_test.js for its modes), or skips it
# (exit 0, "SKIPPED: why") where this machine cannot: no chromium, no web
# build, no puppeteer-core.
#   [FARM_WEB_TEST=app_test.js] run_web_test.sh SOURCE BUILD_WEB MODE OUT [FARM FILE]
set -uo pipefail
src=$1 web=$2 mode=$3 out=$4
shift 4
[ -x /usr/bin/chromium ] || { echo "SKIPPED: no /usr/bin/chromium (scripts/setup installs it)"; exit 0; }
[ -f "$web/farm.wasm" ] && [ -f "$web/index.html" ] && [ -f "$web/site.txt" ] ||
  { echo "SKIPPED: no web build in $web (scripts/web builds it)"; exit 0; }
modules=$("$src/scripts/web" --node 2>&1) ||
  { echo "SKIPPED: no puppeteer-core ($modules; scripts/setup installs it)"; exit 0; }
# FARM_WEB_TEST names another test script of tests/web (the app tests).
script=${FARM_WEB_TEST:-web_test.js}
case $mode in return|store|tabs|limits) script=page_test.js ;; esac
NODE_PATH=$modules exec node "$src/tests/web/$script" "$mode" "$src" "$web" "$out" "$@"
