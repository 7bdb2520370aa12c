#!/bin/sh
# Runs a test program with the tests matching $1 (GoogleTest patterns joined by ':') left out, on top of
# whatever filter the environment already gives: GTEST_FILTER is positive patterns, then '-' and negative
# ones, and a second '-' would not be read.
#   RunExcluding.sh PATTERNS PROGRAM [ARGUMENTS...]
exclude=$1
shift
case ${GTEST_FILTER:-} in
  "") filter="-$exclude" ;;
  *-*) filter="$GTEST_FILTER:$exclude" ;;
  *) filter="$GTEST_FILTER-$exclude" ;;
esac
GTEST_FILTER=$filter exec "$@"
