#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with (.ci/packages). Runs apt-get
# directly as root, through sudo otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
run() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo DEBIAN_FRONTEND=noninteractive "$@"; fi
}
run apt-get update
# shellcheck disable=SC2046
run apt-get install -y --no-install-recommends $(cat .ci/packages)
