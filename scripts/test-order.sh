# Sourced by the test scripts: every test program runs its tests in shuffled order, so that a test
# that leans on what an earlier one left behind fails. The seed is printed; TEST_SEED=n replays an
# order (GoogleTest takes seeds 1 to 99999).
seed="${TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}"
echo "Every test program runs its tests shuffled with seed $seed (TEST_SEED=$seed replays this order)"
export GTEST_SHUFFLE=1
export GTEST_RANDOM_SEED="$seed"
