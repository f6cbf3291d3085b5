// The merge passes once more, with the conversion report's counters.
#define QUILMO_COUNTING_PASS
#include "engine/merge_pass.cpp"
